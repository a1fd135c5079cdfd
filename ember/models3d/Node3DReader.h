#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace studio {

// Class "Node3D": a plain node with the 3D transform options, which every other 3D reader's
// table also starts with.
class Node3DReader : public ember::Ref, public NodeReaderProtocol {
public:
    static Node3DReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* node3DOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* node3DOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // The common node options of a 3D element.
    flatbuffers::Offset<flatbuffers::Table> createCommonOptions(const tinyxml2::XMLElement* objectData,
                                                                flatbuffers::FlatBufferBuilder* builder);
    // Also checks the table's common options.
    static bool verifyNode3DOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options);
};

// Gives the layout loader the five 3D readers (linking the library in already does) and
// registers them with the current class factory; the loader registers them with every later
// one (the factory goes down with the director).
void registerReaders3D();

} // namespace studio
