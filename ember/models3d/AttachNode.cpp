/*
 * Places a node relative to a bone by putting the bone's world matrix in front of the node's own
 * transform.
 */
#include "ember/models3d/AttachNode.h"

#include <new>

#include "ember/models3d/Bone3D.h"

namespace ember {

AttachNode* AttachNode::create(Bone3D* attachBone) {
    auto* node = new (std::nothrow) AttachNode();
    if (!node) return nullptr;
    // Stored without a null check or a retain: the bone must exist and outlive the node.
    node->_attachBone = attachBone;
    node->autorelease();
    return node;
}

const Mat4& AttachNode::getNodeToParentTransform() const {
    const Mat4& own = Node::getNodeToParentTransform();
    // Kept in a member because a reference is returned; the next call overwrites it. With no
    // rotation or scale, a bone at x 5 and a node at x 2 give 7.
    _transformCache = _attachBone->getWorldMat() * own;
    return _transformCache;
}

Mat4 AttachNode::getNodeToWorldTransform() const { return Node::getNodeToWorldTransform(); }

Mat4 AttachNode::getWorldToNodeTransform() const {
    const Mat4 local = _attachBone->getWorldMat() * Node::getNodeToParentTransform();
    if (_parent) return _parent->getWorldToNodeTransform() * local;
    return local;
}

void AttachNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // The bone moves every frame: the model-view transform is rebuilt each visit.
    Node::visit(renderer, parentTransform, FLAGS_DIRTY_MASK);
}

} // namespace ember
