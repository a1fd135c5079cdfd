/*
 * Declares the reader that turns XML into an options table, verifies such a table, and builds a
 * sprite from it. createNodeWithFlatBuffers applies the properties itself, so a separate
 * setPropsWithFlatBuffers call is needed only for an existing sprite.
 */
#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace ember {
class CameraBackgroundSkyBoxBrush;
}

namespace studio {

// Class "Sprite3D": a 3D sprite of a model file, optionally looping the file's animation.
class Sprite3DReader : public ember::Ref, public NodeReaderProtocol {
public:
    static Sprite3DReader* getInstance();
    // Returns the shared getInstance object, not a new one.
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
