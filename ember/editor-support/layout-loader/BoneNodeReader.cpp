/*
 * Turns bone and skeleton entries of a layout into stored options and those options back into
 * nodes. On the way in, XML attributes become a LybBoneOptions table that wraps the common node
 * options. On the way out, a node is created and handed with that table to a shared fill step,
 * which applies the bone values and then the node values. The skeleton reader reuses all of this
 * and swaps only the instance and the node type.
 */
#include "ember/editor-support/layout-loader/BoneNodeReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/editor-support/layout-loader/BoneNode.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/SkeletonNode.h"
#include "ember/editor-support/layout-loader/schema/BoneOptions_generated.h"

namespace {

BoneNodeReader* s_boneReader = nullptr;
SkeletonNodeReader* s_skeletonReader = nullptr;

} // namespace

BoneNodeReader* BoneNodeReader::getInstance() {
    if (!s_boneReader) s_boneReader = new (std::nothrow) BoneNodeReader();
    return s_boneReader;
}

ember::Ref* BoneNodeReader::createInstance() { return getInstance(); }

flatbuffers::Offset<flatbuffers::Table> BoneNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Has to be finished before the bone table is begun below, because a FlatBufferBuilder cannot
    // build one table inside another; the bone table then stores only the offset.
    auto nodeOptions = studio::NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    const float length =
        static_cast<float>(std::atof(objectData->Attribute("Length") ? objectData->Attribute("Length") : "0"));
    // Kept when there is no BlendFunc element, and each half is kept when its attribute is
    // missing: Src="770" alone gives 770, 771.
    int src = 1, dst = 771; // GL_ONE, GL_ONE_MINUS_SRC_ALPHA
    if (const tinyxml2::XMLElement* blend = objectData->FirstChildElement("BlendFunc")) {
        if (const char* value = blend->Attribute("Src")) src = std::atoi(value);
        if (const char* value = blend->Attribute("Dst")) dst = std::atoi(value);
    }
    const studio::LybBlendFunc blendFunc(src, dst);
    studio::LybBoneOptionsBuilder options(*builder);
    options.add_blendFunc(&blendFunc);
    options.add_length(length);
    options.add_nodeOptions(flatbuffers::Offset<studio::LybWidgetOptions>(nodeOptions.o));
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void BoneNodeReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* boneOptions) {
    auto* bone = dynamic_cast<studio::timeline::BoneNode*>(node);
    auto* options = reinterpret_cast<const studio::LybBoneOptions*>(boneOptions);
    if (!bone || !options) return;
    bone->setDebugDrawLength(options->length());
    if (const studio::LybBlendFunc* blend = options->blendFunc())
        bone->setBlendFunc(ember::BlendFunc{static_cast<uint32_t>(blend->src()), static_cast<uint32_t>(blend->dst())});
}

// A null node comes back as null, while null options leave the node as it was created. The node
// options are applied last, so they win where both set the same property.
ember::Node* BoneNodeReader::fill(ember::Node* node, const flatbuffers::Table* boneOptions) {
    if (!node) return nullptr;
    setPropsWithFlatBuffers(node, boneOptions);
    if (auto* options = reinterpret_cast<const studio::LybBoneOptions*>(boneOptions))
        studio::NodeReader::getInstance()->setPropsWithFlatBuffers(
            node, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
    return node;
}

ember::Node* BoneNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* boneOptions) {
    return fill(studio::timeline::BoneNode::create(), boneOptions);
}

bool BoneNodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const studio::LybBoneOptions*>(options));
}

// Its own pointer keeps this from handing out the bone reader, whose createNodeWithFlatBuffers
// makes a plain bone.
SkeletonNodeReader* SkeletonNodeReader::getInstance() {
    if (!s_skeletonReader) s_skeletonReader = new (std::nothrow) SkeletonNodeReader();
    return s_skeletonReader;
}

ember::Ref* SkeletonNodeReader::createInstance() { return getInstance(); }

ember::Node* SkeletonNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* boneOptions) {
    return fill(studio::timeline::SkeletonNode::create(), boneOptions);
}
