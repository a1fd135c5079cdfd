/*
 * Gives a node a second list of children, kept apart from the ordinary ones, that still takes part
 * in drawing, life-cycle events, colour, opacity, camera mask and global z order. Adding or
 * reordering a child marks this list dirty, and the next visit sorts it and draws part of it
 * before the node and the rest after. The life-cycle overrides call the Node version first and
 * then pass the same event to the second list, so its children go through the same stages as
 * ordinary ones.
 */
#include "ember/scene/ProtectedNode.h"

#include "ember/renderer/MatrixStack.h"
#include "ember/scene/PlaneTransform.h"

#include <algorithm>
#include <new>

namespace ember {

ProtectedNode* ProtectedNode::create() {
    ProtectedNode* node = new (std::nothrow) ProtectedNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// Detaches the children while this node still exists, so that none is left with a parent pointer
// to a destroyed object.
ProtectedNode::~ProtectedNode() { removeAllProtectedChildrenWithCleanup(true); }

void ProtectedNode::addProtectedChild(Node* child) {
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder) {
    addProtectedChild(child, localZOrder, child->getTag());
}

// Both shorter overloads end here, having filled in the child's own z order or tag. The child
// takes over this node's global z order, so a value it had before is lost.
void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag) {
    if (_protectedChildren.empty()) _protectedChildren.reserve(4);
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    child->setGlobalZOrder(nodeState().globalZOrder);
    child->setParent(this);
    child->updateOrderOfArrival();

    // A child that joins a running node has missed the enter events, so they are replayed here.
    // While a transition is still going on the second one is left out, and
    // onEnterTransitionDidFinish below delivers it later.
    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) child->onEnterTransitionDidFinish();
    }

    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

Node* ProtectedNode::getProtectedChildByTag(int tag) {
    for (Node* child : _protectedChildren) {
        if (child->getTag() == tag) return child;
    }
    return nullptr;
}

// A child that is not in the list is left alone. Otherwise the order is exit events, cleanup,
// parent cleared and erase last, because the erase may drop the last reference and the child must
// not be touched after it.
void ProtectedNode::removeProtectedChild(Node* child, bool cleanup) {
    if (_protectedChildren.empty()) return;
    ptrdiff_t index = _protectedChildren.getIndex(child);
    if (index < 0) return;
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    _protectedChildren.eraseObject(child);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup) {
    if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren() { removeAllProtectedChildrenWithCleanup(true); }

// Goes through the same steps as removeProtectedChild but empties the list once at the end, so no
// index shifts during the loop.
void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup) {
    for (size_t i = 0; i < _protectedChildren.size(); ++i) {
        Node* child = _protectedChildren.at(i);
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    _protectedChildren.clear();
}

// Nothing moves yet: the new place takes effect when sortAllProtectedChildren next runs during a
// visit.
void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder) {
    _reorderProtectedChildDirty = true;
    child->updateOrderOfArrival();
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren() {
    if (!_reorderProtectedChildDirty) return;
    // std::sort does not keep equal elements in order, so siblings have a fixed order only as far
    // as their order keys differ.
    std::sort(_protectedChildren.begin(), _protectedChildren.end(),
              [](const Node* a, const Node* b) { return a->getOrderKey() < b->getOrderKey(); });
    _reorderProtectedChildDirty = false;
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    const Mat4& modelView = modelViewTransform();

    MatrixStack* stack = MatrixStack::getCurrent();
    stack->push(MatrixStackType::MODELVIEW, modelView);

    sortAllChildren();
    sortAllProtectedChildren();
    // As a plain node's visit: the children hear once whether this model view lies in the plane.
    const uint32_t childFlags = plane::isAffine(modelView.m) ? flags | kParentInPlane : flags;

    // Both lists are sorted, so the first child refused by visitedBeforeDraw ends the leading
    // part, and i and j remember where to go on. With one child accepted and one refused in each
    // list, the order is ordinary, protected, this node, protected, ordinary.
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (!visitedBeforeDraw(child)) break;
        child->visit(renderer, modelView, childFlags);
    }
    size_t j = 0;
    for (; j < _protectedChildren.size(); ++j) {
        Node* child = _protectedChildren.at(j);
        if (!visitedBeforeDraw(child)) break;
        child->visit(renderer, modelView, childFlags);
    }

    // The camera test covers only this node's own drawing; the children are visited whatever it
    // says.
    if (isVisitableByVisitingCamera()) draw(renderer, modelView, flags);

    for (; j < _protectedChildren.size(); ++j) _protectedChildren.at(j)->visit(renderer, modelView, childFlags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelView, childFlags);

    stack->pop(MatrixStackType::MODELVIEW);
}

void ProtectedNode::onEnter() {
    Node::onEnter();
    for (size_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->onEnter();
}

void ProtectedNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    for (size_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->onEnterTransitionDidFinish();
}

void ProtectedNode::onExitTransitionDidStart() {
    Node::onExitTransitionDidStart();
    for (size_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->onExitTransitionDidStart();
}

void ProtectedNode::onExit() {
    Node::onExit();
    for (size_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->onExit();
}

void ProtectedNode::cleanup() {
    Node::cleanup();
    for (size_t i = 0; i < _protectedChildren.size(); ++i) _protectedChildren.at(i)->cleanup();
}

void ProtectedNode::setGlobalZOrder(float globalZOrder) {
    Node::setGlobalZOrder(globalZOrder);
    for (Node* child : _protectedChildren) child->setGlobalZOrder(globalZOrder);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (applyChildren) {
        for (Node* child : _protectedChildren) child->setCameraMask(mask, true);
    }
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The product of two values up to 255 is scaled back and cut to a whole number: 128 under a
    // parent of 128 gives 64.25, stored as 64.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
    // Protected children follow the node's opacity even when cascading is off, unlike the ordinary
    // children above. The colour version below does the same.
    for (Node* child : _protectedChildren) child->updateDisplayedOpacity(_displayedOpacity);
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
    for (Node* child : _protectedChildren) child->updateDisplayedColor(_displayedColor);
}

void ProtectedNode::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    // 255 is the neutral value of the formula above, so a child that uses it shows its own opacity
    // again.
    for (Node* child : _children) child->updateDisplayedOpacity(255);
    for (Node* child : _protectedChildren) child->updateDisplayedOpacity(255);
}

void ProtectedNode::disableCascadeColor() {
    Color3B white(255, 255, 255);
    for (Node* child : _children) child->updateDisplayedColor(white);
    for (Node* child : _protectedChildren) child->updateDisplayedColor(white);
}

} // namespace ember
