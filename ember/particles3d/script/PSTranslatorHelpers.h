#pragma once

#include "ember/particles3d/script/PSAbstractNode.h"

namespace ember {

inline PSObjectAbstractNode* psAsObject(PSAbstractNode* node) {
    return node && node->type == ABSTRACT_OBJECT ? static_cast<PSObjectAbstractNode*>(node) : nullptr;
}

inline PSPropertyAbstractNode* psAsProperty(PSAbstractNode* node) {
    return node && node->type == ABSTRACT_PROPERTY ? static_cast<PSPropertyAbstractNode*>(node) : nullptr;
}

// The runtime object built from the node's parent, or null.
template <typename T>
T* psParentContext(const PSAbstractNode* node) {
    return node && node->parent ? static_cast<T*>(node->parent->context) : nullptr;
}

// The parent's runtime object, only when the parent is an object of that class: an alias
// holds a system, not the component its children expect.
template <typename T>
T* psParentContextOfClass(const PSAbstractNode* node, const char* className) {
    const PSAbstractNode* parent = node ? node->parent : nullptr;
    if (!parent || parent->type != ABSTRACT_OBJECT) return nullptr;
    if (static_cast<const PSObjectAbstractNode*>(parent)->className != className) return nullptr;
    return static_cast<T*>(parent->context);
}

} // namespace ember
