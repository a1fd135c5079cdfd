#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace ember {
class CameraBackgroundSkyBoxBrush;
}

namespace studio {

// Class "GameNode3D": the root of a 3D scene layout; its sky box becomes the scene sky box.
class GameNode3DReader : public ember::Ref, public NodeReaderProtocol {
public:
    static GameNode3DReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    static int getResourceType(const char* text);
    // The brush cameras without a sky box of their own take; null when none.
    static ember::CameraBackgroundSkyBoxBrush* getSceneSkyBox();
    static void setSceneSkyBox(ember::CameraBackgroundSkyBoxBrush* brush);
};

} // namespace studio
