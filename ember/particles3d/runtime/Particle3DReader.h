#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Class "Particle3D" of the layouts: a particle-script system loaded from its script file,
// placed by the 3D transform options and started. The 3D options are built and applied by
// the reader registered as "Node3DReader".
class Particle3DReader : public ember::Ref, public NodeReaderProtocol {
public:
    static Particle3DReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* particle3DOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* particle3DOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

// Gives the layout loader this reader (linking the library in already does) and registers it
// with the current class factory under "Particle3DReader"; the loader registers it with every
// later one.
void registerParticle3DReader();

} // namespace studio
