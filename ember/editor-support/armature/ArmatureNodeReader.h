#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

// Layout reader of armature nodes. Its option table, field by field: 0 the common node
// options, 1 the data file (a resource table), 2 loop, 3 auto-play (both true when
// absent), 4 the movement to play.
class ArmatureNodeReader : public ember::Ref, public studio::NodeReaderProtocol {
public:
    static ArmatureNodeReader* getInstance();
    static ember::Ref* createInstance();
    // Gives the layout loader this reader (linking the library in already does) and registers
    // it with the current class factory; the loader registers it with every later one.
    static void registerReader();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    static std::string armatureNameFromPath(const std::string& path);
};
