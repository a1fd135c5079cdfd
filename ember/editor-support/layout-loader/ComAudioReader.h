#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

class ComAudio;

// Class "SimpleAudio": the layout loader makes a plain node and adds the component
// this reader builds.
class ComAudioReader : public ember::Ref, public NodeReaderProtocol {
public:
    static ComAudioReader* getInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* comAudioOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* comAudioOptions) override { return nullptr; }
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    ComAudio* createComAudioWithFlatBuffers(const flatbuffers::Table* comAudioOptions);
};

} // namespace studio
