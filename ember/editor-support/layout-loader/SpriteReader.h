#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Class "Sprite": a plain sprite node with its image and blend function.
class SpriteReader : public ember::Ref, public NodeReaderProtocol {
public:
    static SpriteReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* spriteOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* spriteOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // "Normal" and "Default" are files, every other name a sprite frame.
    static int parseResourceType(const std::string& typeName);
};

} // namespace studio
