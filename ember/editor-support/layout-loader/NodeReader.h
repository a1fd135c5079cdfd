#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Reads the common options of every node (`LybWidgetOptions`); the other readers of
// the family apply their field 0 through it.
class NodeReader : public ember::Ref, public NodeReaderProtocol {
public:
    static NodeReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* nodeOptions) override;
    void setLayoutComponentPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* nodeOptions);
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* nodeOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
