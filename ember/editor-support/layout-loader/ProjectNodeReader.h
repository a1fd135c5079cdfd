#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Class "ProjectNode", a nested layout. The layout loader builds the node itself; this
// reader converts the editor element and applies the common options.
class ProjectNodeReader : public ember::Ref, public NodeReaderProtocol {
public:
    static ProjectNodeReader* getInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* projectNodeOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* projectNodeOptions) override { return nullptr; }
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
