/*
 * Declares a reader for plain nodes that turns editor XML into an options table and builds or
 * fills a node from such a table; callers reach it through the shared object of getInstance or, as
 * a Ref, createInstance.
 */
#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Class "SingleNode": a plain node whose table wraps the common options.
class SingleNodeReader : public ember::Ref, public NodeReaderProtocol {
public:
    static SingleNodeReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* singleNodeOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* singleNodeOptions) override;
};

} // namespace studio
