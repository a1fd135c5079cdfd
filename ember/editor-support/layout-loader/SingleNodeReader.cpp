/*
 * Reads and writes a plain node whose table wraps the table of common options. Both directions
 * lean on NodeReader: createOptionsWithFlatBuffers wraps what it wrote, and
 * setPropsWithFlatBuffers unwraps the same field and hands it back.
 */
#include "ember/editor-support/layout-loader/SingleNodeReader.h"

#include <new>

#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/scene/Node.h"

namespace studio {

SingleNodeReader* SingleNodeReader::getInstance() {
    static SingleNodeReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) SingleNodeReader();
    return s_instance;
}

ember::Ref* SingleNodeReader::createInstance() { return getInstance(); }

flatbuffers::Offset<flatbuffers::Table> SingleNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // The inner table must be finished before the wrapping one is begun, since FlatBuffers tables
    // cannot be built nested.
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    auto options = CreateLybSingleNodeOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(nodeOptions.o));
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void SingleNodeReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* singleNodeOptions) {
    auto* options = reinterpret_cast<const LybSingleNodeOptions*>(singleNodeOptions);
    if (!options) return;
    NodeReader::getInstance()->setPropsWithFlatBuffers(
        node, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
}

// A null table leaves the new node with its default properties; a failed create comes back as
// null.
ember::Node* SingleNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* singleNodeOptions) {
    auto* node = ember::Node::create();
    if (node) setPropsWithFlatBuffers(node, singleNodeOptions);
    return node;
}

} // namespace studio
