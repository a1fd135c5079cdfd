/*
 * Declares the shared converter that turns one tab item's XML into a FlatBuffers table through
 * createTabItemOptions, while its protocol overrides do nothing or return null.
 */
#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

// One editor tab item (header and page container); only converts, never builds.
class TabItemReader : public ember::Ref, public studio::NodeReaderProtocol {
public:
    static TabItemReader* getInstance();

    // Returns a null offset when either pointer is null; otherwise the table is written into the
    // given builder.
    flatbuffers::Offset<flatbuffers::Table> createTabItemOptions(const tinyxml2::XMLElement* objectData,
                                                                 flatbuffers::FlatBufferBuilder* builder);

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override {}
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override { return nullptr; }
};
