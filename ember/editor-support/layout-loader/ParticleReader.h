#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Class "Particle": a particle system from its property list, or a plain node that
// keeps the common options when the file is missing.
class ParticleReader : public ember::Ref, public NodeReaderProtocol {
public:
    static ParticleReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* particleOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* particleOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
