#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

// The header of a tab item; reached through TabControlReader, not registered itself.
class TabHeaderReader : public ember::Ref, public studio::NodeReaderProtocol {
public:
    static TabHeaderReader* getInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* tabHeaderOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* tabHeaderOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // "Normal" and "Default" are files, every other name a sprite frame.
    int parseResourceType(const std::string& typeName);
};
