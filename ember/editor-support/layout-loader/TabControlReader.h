#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

// Class "TabControl": the control, its headers and the page container of each tab.
class TabControlReader : public ember::Ref, public studio::NodeReaderProtocol {
public:
    static TabControlReader* getInstance();
    static ember::Ref* createInstance();
    // Puts "TabControlReader" into the object factory.
    static void registerClass();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* tabControlOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* tabControlOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};
