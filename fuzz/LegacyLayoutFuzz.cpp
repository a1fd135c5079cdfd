// A legacy binary layout from anywhere is refused or gives a tree whose every name,
// value and child list reads inside the body. Seeds: the legacy layouts the tests write.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

namespace {

size_t visit(studio::BinaryLayoutLoader& loader, studio::BinaryLayoutNode* node, int depth, size_t budget) {
    // The loader refuses loops; depth and budget only keep a deep file quick.
    if (!node || depth > 64 || budget == 0) return 0;
    size_t seen = 1;
    volatile size_t sink = 0;
    node->getType(&loader);
    if (const char* name = node->getName(&loader)) sink = sink + std::strlen(name);
    if (const char* value = node->getValue(&loader)) sink = sink + std::strlen(value);
    const int count = node->getChildCount(&loader);
    studio::BinaryLayoutNode* children = node->getChildren(&loader);
    for (int i = 0; children && i < count && seen < budget; ++i)
        seen += visit(loader, children + i, depth + 1, budget - seen);
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    studio::BinaryLayoutLoader loader;
    if (!loader.readBinaryBuffer(reinterpret_cast<const char*>(data), size)) return 0;
    visit(loader, loader.getRootNode(), 0, 100000);
    for (int type = -1; type < 8; ++type) {
        loader.objectTypeName(type);
        for (int attribute = -1; attribute < 8; ++attribute) {
            loader.attributeCode(type, attribute);
            loader.attributeName(type, attribute);
        }
    }
    return 0;
}
