/*
 * Implements the ownership and deep copying of script trees. Objects and properties own the nodes
 * in their lists, so deleting one deletes everything below it, and cloning one copies its lists
 * recursively through a shared helper.
 */
#include "ember/particles3d/script/PSAbstractNode.h"

#include <new>

namespace ember {

// Null entries do no harm, and the emptied list keeps no dangling pointers, so a second call does
// nothing.
void psDeleteNodes(PSAbstractNodeList& nodes) {
    for (PSAbstractNode* node : nodes) delete node;
    nodes.clear();
}

namespace {

// A fresh clone still points at its source's parent, so the link is moved to the new owner here. A
// child that could not be cloned is left out, which can make the copy's list shorter.
void cloneInto(const PSAbstractNodeList& from, PSAbstractNodeList& to, PSAbstractNode* parent) {
    for (const PSAbstractNode* node : from) {
        PSAbstractNode* copy = node->clone();
        if (!copy) continue;
        copy->parent = parent;
        to.push_back(copy);
    }
}

} // namespace

PSAtomAbstractNode::PSAtomAbstractNode(PSAbstractNode* parentNode) : PSAbstractNode(parentNode) {
    type = ABSTRACT_ATOM;
}

PSAbstractNode* PSAtomAbstractNode::clone() const {
    PSAtomAbstractNode* node = new (std::nothrow) PSAtomAbstractNode(parent);
    if (!node) return nullptr;
    node->file = file;
    node->line = line;
    node->value = value;
    return node;
}

PSObjectAbstractNode::PSObjectAbstractNode(PSAbstractNode* parentNode) : PSAbstractNode(parentNode) {
    type = ABSTRACT_OBJECT;
}

PSObjectAbstractNode::~PSObjectAbstractNode() {
    psDeleteNodes(children);
    psDeleteNodes(values);
    psDeleteNodes(overrides);
}

// The context pointer is copied as it is, so both nodes refer to the same runtime object.
PSAbstractNode* PSObjectAbstractNode::clone() const {
    PSObjectAbstractNode* node = new (std::nothrow) PSObjectAbstractNode(parent);
    if (!node) return nullptr;
    node->file = file;
    node->line = line;
    node->context = context;
    node->name = name;
    node->className = className;
    node->isAbstract = isAbstract;
    node->id = id;
    cloneInto(children, node->children, node);
    cloneInto(values, node->values, node);
    return node;
}

PSPropertyAbstractNode::PSPropertyAbstractNode(PSAbstractNode* parentNode) : PSAbstractNode(parentNode) {
    type = ABSTRACT_PROPERTY;
}

PSPropertyAbstractNode::~PSPropertyAbstractNode() { psDeleteNodes(values); }

PSAbstractNode* PSPropertyAbstractNode::clone() const {
    PSPropertyAbstractNode* node = new (std::nothrow) PSPropertyAbstractNode(parent);
    if (!node) return nullptr;
    node->file = file;
    node->line = line;
    node->name = name;
    node->id = id;
    cloneInto(values, node->values, node);
    return node;
}

} // namespace ember
