#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

// Classes "BoneNode" and "SkeletonNode": bones of a layout skeleton, with their rack
// length and blend function (LybBoneOptions). The skeleton reader differs only in the
// node it creates.
class BoneNodeReader : public ember::Ref, public studio::NodeReaderProtocol {
public:
    static BoneNodeReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* boneOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* boneOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    // Reads the options into a node made by the caller.
    ember::Node* fill(ember::Node* node, const flatbuffers::Table* boneOptions);
};

class SkeletonNodeReader : public BoneNodeReader {
public:
    static SkeletonNodeReader* getInstance();
    static ember::Ref* createInstance();

    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* boneOptions) override;
};
