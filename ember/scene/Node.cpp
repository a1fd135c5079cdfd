#include "ember/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <regex>

#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/core/math/Vec4.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Action.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Component.h"
#include "ember/scene/ComponentContainer.h"
#include "ember/scene/PlaneTransform.h"
#include "ember/scene/Scene.h"

namespace ember {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

size_t hashOfName(const std::string& name) { return std::hash<std::string>()(name); }

// The node-to-parent matrix of a node that rotates or skews: rotation, translation, scale, skew,
// then the anchor's offset.
void buildRotatedTransform(const NodeState& state, float x, float y, float z, Mat4* out) {
    Mat4& transform = *out;
    if (state.rotationQuat.isIdentity()) {
        transform = Mat4::IDENTITY;
    } else {
        Mat4::createRotation(state.rotationQuat, &transform);
    }

    if (state.rotationSkewX != state.rotationSkewY) {
        float radiansX = state.rotationSkewX * -kDegToRad;
        float radiansY = state.rotationSkewY * -kDegToRad;
        float cx = std::cos(radiansX), sx = std::sin(radiansX);
        float cy = std::cos(radiansY), sy = std::sin(radiansY);
        float* m = transform.m;
        for (int column = 0; column < 3; ++column) {
            float a = m[column * 4];
            float b = m[column * 4 + 1];
            m[column * 4] = cy * a - sx * b;
            m[column * 4 + 1] = sy * a + cx * b;
        }
    }
    // Translation times rotation: the rotation's last column is (0, 0, 0, 1),
    // so the product only sets the translation column.
    float* m = transform.m;
    m[12] = x;
    m[13] = y;
    m[14] = z;

    if (state.scaleX != 1.f) {
        m[0] *= state.scaleX;
        m[1] *= state.scaleX;
        m[2] *= state.scaleX;
    }
    if (state.scaleY != 1.f) {
        m[4] *= state.scaleY;
        m[5] *= state.scaleY;
        m[6] *= state.scaleY;
    }
    if (state.scaleZ != 1.f) {
        m[8] *= state.scaleZ;
        m[9] *= state.scaleZ;
        m[10] *= state.scaleZ;
    }

    if (state.skewX != 0.f || state.skewY != 0.f) {
        Mat4 skew;
        skew.m[1] = std::tan(state.skewY * kDegToRad);
        skew.m[4] = std::tan(state.skewX * kDegToRad);
        transform = transform * skew;
        m = transform.m;
    }

    if (state.anchorPointInPoints.x != 0.f || state.anchorPointInPoints.y != 0.f) {
        float ax = -state.anchorPointInPoints.x;
        float ay = -state.anchorPointInPoints.y;
        m[12] += m[0] * ax + m[4] * ay;
        m[13] += m[1] * ax + m[5] * ay;
        m[14] += m[2] * ax + m[6] * ay;
    }
}

const std::string kNoName;
const Vec2 kNoNormalizedPosition;
} // namespace

unsigned int Node::s_globalOrderOfArrival = 0;

Node::Node() : _store(NodeStore::get().acquire()) {
    _displayedColor = Color3B(255, 255, 255);
    _realColor = Color3B(255, 255, 255);
    _scheduler = Scheduler::getCurrent();
    safeRetain(_scheduler);
    _actionManager = ActionManager::getCurrent();
    safeRetain(_actionManager);
    _eventDispatcher = EventDispatcher::getCurrent();
    safeRetain(_eventDispatcher);
}

namespace {
constexpr size_t kCacheLine = 64;
size_t wholeLines(size_t size) { return (size + kCacheLine - 1) / kCacheLine * kCacheLine; }
} // namespace

void* Node::operator new(size_t size) {
    if (void* node = std::aligned_alloc(kCacheLine, wholeLines(size))) return node;
    throw std::bad_alloc();
}

void* Node::operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::aligned_alloc(kCacheLine, wholeLines(size));
}

void Node::operator delete(void* node) noexcept { std::free(node); }

void Node::operator delete(void* node, const std::nothrow_t&) noexcept { std::free(node); }

Node* Node::create() {
    Node* node = new (std::nothrow) Node();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool Node::init() { return true; }

Node::~Node() {
    if (_cold) safeRelease(_cold->userObject);
    safeRelease(nodeState().glProgramState);

    for (Node* child : _children) child->_parent = nullptr;

    removeAllComponents();
    if (_cold) {
        delete _cold->components;
        _cold->components = nullptr;
    }

    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    safeRelease(_actionManager);
    safeRelease(_scheduler);

    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this, false);
    safeRelease(_eventDispatcher);
    NodeStore::get().release(_store);
}

NodeColdState& Node::cold() const {
    if (!_cold) {
        _cold.reset(new NodeColdState());
        // As the empty name a node is found by.
        _cold->hashOfName = hashOfName(kNoName);
    }
    return *_cold;
}

std::string Node::getDescription() const {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "<Node | Tag = %d", _tag);
    return buffer;
}

// ---------------------------------------------------------------------------
// Ordering

void Node::setLocalZOrder(int localZOrder) {
    if (getLocalZOrder() == localZOrder) return;
    storeLocalZOrder(localZOrder);
    if (_parent) _parent->reorderChild(this, localZOrder);
    if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

void Node::storeLocalZOrder(int localZOrder) {
    uint64_t key = static_cast<uint64_t>(nodeState().localZOrderAndArrival) & 0xffffffffull;
    key |= static_cast<uint64_t>(static_cast<uint32_t>(localZOrder)) << 32;
    nodeState().localZOrderAndArrival = static_cast<int64_t>(key);
}

void Node::updateOrderOfArrival() {
    ++s_globalOrderOfArrival;
    uint64_t key = static_cast<uint64_t>(nodeState().localZOrderAndArrival) & 0xffffffff00000000ull;
    key |= s_globalOrderOfArrival;
    nodeState().localZOrderAndArrival = static_cast<int64_t>(key);
}

void Node::setGlobalZOrder(float globalZOrder) {
    if (nodeState().globalZOrder == globalZOrder) return;
    nodeState().globalZOrder = globalZOrder;
    if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

// ---------------------------------------------------------------------------
// Properties

void Node::setScaleX(float scaleX) {
    if (nodeState().scaleX == scaleX) return;
    nodeState().scaleX = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY) {
    if (nodeState().scaleY == scaleY) return;
    nodeState().scaleY = scaleY;
    markTransformDirty();
}

void Node::setScaleZ(float scaleZ) {
    if (nodeState().scaleZ == scaleZ) return;
    nodeState().scaleZ = scaleZ;
    markTransformDirty();
}

void Node::setScale(float scale) {
    NodeState& state = nodeState();
    if (state.scaleX == scale && state.scaleY == scale && state.scaleZ == scale) return;
    state.scaleX = state.scaleY = state.scaleZ = scale;
    markTransformDirty();
}

void Node::setScale(float scaleX, float scaleY) {
    NodeState& state = nodeState();
    if (state.scaleX == scaleX && state.scaleY == scaleY) return;
    state.scaleX = scaleX;
    state.scaleY = scaleY;
    markTransformDirty();
}

void Node::setPosition(const Vec2& position) { setPosition(position.x, position.y); }

void Node::getPosition(float* x, float* y) const {
    *x = nodeState().position.x;
    *y = nodeState().position.y;
}

void Node::setPositionX(float x) { setPosition(x, nodeState().position.y); }

void Node::setPositionY(float y) { setPosition(nodeState().position.x, y); }

const Vec2& Node::getPositionNormalized() const { return _cold ? _cold->normalizedPosition : kNoNormalizedPosition; }

void Node::setPositionNormalized(const Vec2& position) {
    if (getPositionNormalized().equals(position)) return;
    cold().normalizedPosition = position;
    nodeState().usingNormalizedPosition = true;
    nodeState().normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setPosition3D(const Vec3& position) {
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

Vec3 Node::getPosition3D() const { return Vec3(nodeState().position.x, nodeState().position.y, nodeState().positionZ); }

void Node::setPositionZ(float positionZ) {
    if (nodeState().positionZ == positionZ) return;
    nodeState().positionZ = positionZ;
    markTransformDirty();
}

void Node::setSkewX(float skewX) {
    if (nodeState().skewX == skewX) return;
    nodeState().skewX = skewX;
    markTransformDirty();
    noteRotationAndSkew();
}

void Node::setSkewY(float skewY) {
    if (nodeState().skewY == skewY) return;
    nodeState().skewY = skewY;
    markTransformDirty();
    noteRotationAndSkew();
}

void Node::setAnchorPoint(const Vec2& anchorPoint) {
    NodeState& state = nodeState();
    if (anchorPoint.equals(state.anchorPoint)) return;
    state.anchorPoint = anchorPoint;
    state.anchorPointInPoints.x = state.contentSize.width * state.anchorPoint.x;
    state.anchorPointInPoints.y = state.contentSize.height * state.anchorPoint.y;
    markTransformDirty();
}

void Node::setContentSize(const Size& contentSize) {
    NodeState& state = nodeState();
    if (contentSize.equals(state.contentSize)) return;
    state.contentSize = contentSize;
    state.anchorPointInPoints.x = state.contentSize.width * state.anchorPoint.x;
    state.anchorPointInPoints.y = state.contentSize.height * state.anchorPoint.y;
    state.contentSizeDirty = true;
    markTransformDirty();
}

void Node::setVisible(bool visible) {
    NodeState& state = nodeState();
    if (visible == state.visible) return;
    state.visible = visible;
    if (state.visible) markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == nodeState().ignoreAnchorPointForPosition) return;
    nodeState().ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

// ---------------------------------------------------------------------------
// Rotation

void Node::setRotation(float rotation) {
    NodeState& state = nodeState();
    if (state.rotationSkewX == rotation) return;
    state.rotationSkewX = state.rotationSkewY = rotation;
    markTransformDirty();
    updateRotationQuat();
    noteRotationAndSkew();
}

void Node::setRotationSkewX(float rotationX) {
    if (nodeState().rotationSkewX == rotationX) return;
    nodeState().rotationSkewX = rotationX;
    markTransformDirty();
    updateRotationQuat();
    noteRotationAndSkew();
}

void Node::setRotationSkewY(float rotationY) {
    if (nodeState().rotationSkewY == rotationY) return;
    nodeState().rotationSkewY = rotationY;
    markTransformDirty();
    updateRotationQuat();
    noteRotationAndSkew();
}

void Node::setRotation3D(const Vec3& rotation) {
    NodeState& state = nodeState();
    if (getRotation3DX() == rotation.x && getRotation3DY() == rotation.y && state.rotationSkewX == rotation.z) return;
    markTransformDirty();
    if (_cold || rotation.x != 0.f || rotation.y != 0.f) {
        cold().rotationX = rotation.x;
        _cold->rotationY = rotation.y;
    }
    state.rotationSkewX = state.rotationSkewY = rotation.z;
    updateRotationQuat();
    noteRotationAndSkew();
}

Vec3 Node::getRotation3D() const { return Vec3(getRotation3DX(), getRotation3DY(), nodeState().rotationSkewX); }

void Node::setRotationQuat(const Quaternion& quat) {
    nodeState().rotationQuat = quat;
    updateRotation3D();
    markTransformDirty();
    noteRotationAndSkew();
}

void Node::noteRotationAndSkew() {
    NodeState& state = nodeState();
    state.rotatesOrSkews = !state.rotationQuat.isIdentity() || state.rotationSkewX != state.rotationSkewY ||
                           state.skewX != 0.f || state.skewY != 0.f;
}

void Node::updateRotationQuat() {
    NodeState& state = nodeState();
    // Differing skews leave Z out of the quaternion: the matrix build applies them.
    const float rotationX = getRotation3DX();
    const float rotationY = getRotation3DY();
    if (rotationX == 0.f && rotationY == 0.f) {
        // Plain 2D rotation (the usual case): the general form with cos 0 = 1, sin 0 = 0.
        float halfRadz = state.rotationSkewX == state.rotationSkewY ? state.rotationSkewX * 0.5f * -kDegToRad : 0.f;
        state.rotationQuat.x = 0.f;
        state.rotationQuat.y = 0.f;
        state.rotationQuat.z = std::sin(halfRadz);
        state.rotationQuat.w = std::cos(halfRadz);
        return;
    }
    float halfRadx = rotationX * 0.5f * kDegToRad;
    float halfRady = rotationY * 0.5f * kDegToRad;
    float halfRadz = state.rotationSkewX == state.rotationSkewY ? state.rotationSkewX * 0.5f * -kDegToRad : 0.f;
    float coshalfRadx = std::cos(halfRadx), sinhalfRadx = std::sin(halfRadx);
    float coshalfRady = std::cos(halfRady), sinhalfRady = std::sin(halfRady);
    float coshalfRadz = std::cos(halfRadz), sinhalfRadz = std::sin(halfRadz);
    state.rotationQuat.x = sinhalfRadx * coshalfRady * coshalfRadz - coshalfRadx * sinhalfRady * sinhalfRadz;
    state.rotationQuat.y = coshalfRadx * sinhalfRady * coshalfRadz + sinhalfRadx * coshalfRady * sinhalfRadz;
    state.rotationQuat.z = coshalfRadx * coshalfRady * sinhalfRadz - sinhalfRadx * sinhalfRady * coshalfRadz;
    state.rotationQuat.w = coshalfRadx * coshalfRady * coshalfRadz + sinhalfRadx * sinhalfRady * sinhalfRadz;
}

void Node::updateRotation3D() {
    NodeState& state = nodeState();
    float x = state.rotationQuat.x, y = state.rotationQuat.y, z = state.rotationQuat.z, w = state.rotationQuat.w;
    const float rotationX = std::atan2(2.f * (w * x + y * z), 1.f - 2.f * (x * x + y * y)) * kRadToDeg;
    float sy = 2.f * (w * y - z * x);
    sy = std::max(-1.f, std::min(1.f, sy));
    const float rotationY = std::asin(sy) * kRadToDeg;
    if (_cold || rotationX != 0.f || rotationY != 0.f) {
        cold().rotationX = rotationX;
        _cold->rotationY = rotationY;
    }
    state.rotationSkewX = std::atan2(2.f * (w * z + x * y), 1.f - 2.f * (y * y + z * z)) * -kRadToDeg;
    state.rotationSkewY = state.rotationSkewX;
}

// ---------------------------------------------------------------------------
// Children

void Node::childrenAlloc() { _children.reserve(4); }

void Node::addChild(Node* child) { addChild(child, child->getLocalZOrder(), child->getName()); }

void Node::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child->getName()); }

void Node::addChild(Node* child, int localZOrder, int tag) {
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    addChildHelper(child, localZOrder, -1, name, false);
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag) {
    NodeState& state = nodeState();
    if (_children.empty()) childrenAlloc();
    state.transformUpdated = true;
    state.reorderChildDirty = true;
    _children.pushBack(child);
    state.hasChildren = true;
    child->storeLocalZOrder(localZOrder);
    // The tag form carries an empty name, which replaces the child's own.
    if (setTag) child->setTag(tag);
    child->setName(name);
    child->setParent(this);
    child->updateOrderOfArrival();

    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) child->onEnterTransitionDidFinish();
    }

    if (_cascadeColorEnabled) updateCascadeColor();
    if (_cascadeOpacityEnabled) updateCascadeOpacity();
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    size_t hash = hashOfName(name);
    for (Node* child : _children) {
        const NodeColdState* cold = child->_cold.get();
        if (cold ? cold->hashOfName == hash && cold->name == name : name.empty()) return child;
    }
    return nullptr;
}

void Node::enumerateChildren(const std::string& name, std::function<bool(Node*)> callback) const {
    if (!callback) return;
    size_t length = name.length();
    bool searchRecursively = length >= 3 && name[0] == '/' && name[1] == '/';
    bool searchUnderParent = length > 3 && name.compare(length - 3, 3, "/..") == 0;

    size_t start = searchRecursively ? 2 : 0;
    size_t end = searchUnderParent ? length - 3 : length;
    // "//.." keeps the two dots: the suffix overlaps the removed slashes.
    std::string pattern = end >= start ? name.substr(start, end - start) : name.substr(start);
    if (searchUnderParent) pattern.insert(0, "[[:alnum:]]+/");

    try {
        if (searchRecursively)
            doEnumerateRecursive(this, pattern, callback);
        else
            doEnumerate(pattern, callback);
    } catch (const std::regex_error&) {
        // A malformed expression ends the search instead of escaping to the caller.
        log("enumerateChildren: invalid pattern \"%s\"", name.c_str());
    }
}

bool Node::doEnumerateRecursive(const Node* node, const std::string& name,
                                const std::function<bool(Node*)>& callback) const {
    if (node->doEnumerate(name, callback)) return true;
    const Vector<Node*> children(node->_children);
    for (Node* child : children) {
        if (doEnumerateRecursive(child, name, callback)) return true;
    }
    return false;
}

bool Node::doEnumerate(std::string name, const std::function<bool(Node*)>& callback) const {
    size_t slash = name.find('/');
    std::string head = name;
    bool hasRest = slash != std::string::npos;
    std::string rest;
    if (hasRest) {
        head = name.substr(0, slash);
        rest = name.substr(slash + 1);
    }
    // A callback may remove nodes: walk a retained copy of the list.
    const Vector<Node*> children(_children);
    for (Node* child : children) {
        std::regex expression(head);
        if (!std::regex_match(child->getName(), expression)) continue;
        if (!hasRest) {
            if (callback(child)) return true;
        } else if (child->doEnumerate(rest, callback)) {
            return true;
        }
    }
    return false;
}

void Node::setParent(Node* parent) {
    _parent = parent;
    markTransformDirty();
}

Scene* Node::getScene() const {
    if (!_parent) return nullptr;
    const Node* root = _parent;
    while (root->_parent) root = root->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (_children.empty()) return;
    ptrdiff_t index = _children.getIndex(child);
    if (index >= 0) detachChild(child, static_cast<size_t>(index), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    for (size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    _children.clear();
    nodeState().hasChildren = false;
}

void Node::detachChild(Node* child, size_t index, bool doCleanup) {
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->setParent(nullptr);
    // The exit hooks may have changed the list: erase the child where it now stands.
    if (index < _children.size() && _children.at(index) == child)
        _children.erase(index);
    else
        _children.eraseObject(child);
    nodeState().hasChildren = !_children.empty();
}

void Node::reorderChild(Node* child, int localZOrder) {
    nodeState().reorderChildDirty = true;
    child->updateOrderOfArrival();
    child->storeLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
    if (!nodeState().reorderChildDirty) return;
    std::sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        return a->nodeState().localZOrderAndArrival < b->nodeState().localZOrderAndArrival;
    });
    nodeState().reorderChildDirty = false;
    if (_eventDispatcher) _eventDispatcher->setDirtyForNode(this);
}

// ---------------------------------------------------------------------------
// Tag, name, user data, program state

const std::string& Node::getName() const { return _cold ? _cold->name : kNoName; }

void Node::setName(const std::string& name) {
    // Every tag-form addChild clears the name: no record for that.
    if (!_cold && name.empty()) return;
    cold().name = name;
    _cold->hashOfName = hashOfName(name);
}

void Node::setUserData(void* userData) {
    if (_cold || userData) cold().userData = userData;
}

void Node::setUserObject(Ref* userObject) {
    if (_cold || userObject) assignRetained(cold().userObject, userObject);
}

void Node::setGLProgramState(GLProgramState* glProgramState) {
    NodeState& state = nodeState();
    if (glProgramState == state.glProgramState) return;
    safeRelease(state.glProgramState);
    state.glProgramState = glProgramState;
    if (state.glProgramState) {
        state.glProgramState->retain();
        state.glProgramState->setNodeBinding(this);
    }
}

void Node::setGLProgram(GLProgram* program) {
    NodeState& state = nodeState();
    if (state.glProgramState && state.glProgramState->getGLProgram() == program) return;
    safeRelease(state.glProgramState);
    state.glProgramState = GLProgramState::getOrCreateWithGLProgram(program);
    if (state.glProgramState) {
        state.glProgramState->retain();
        state.glProgramState->setNodeBinding(this);
    }
}

GLProgram* Node::getGLProgram() const {
    return nodeState().glProgramState ? nodeState().glProgramState->getGLProgram() : nullptr;
}

// ---------------------------------------------------------------------------
// Life cycle

void Node::onEnter() {
    if (_cold && _cold->components && !_cold->components->isEmpty()) _cold->components->onEnter();
    _isTransitionFinished = false;
    // Indexes, not iterators: a child's hook may add to this list.
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->onEnter();
    resume();
    _running = true;
}

void Node::onEnterTransitionDidFinish() {
    _isTransitionFinished = true;
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->onExitTransitionDidStart();
}

void Node::onExit() {
    if (_cold && _cold->components && !_cold->components->isEmpty()) _cold->components->onExit();
    pause();
    _running = false;
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->onExit();
}

void Node::cleanup() {
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    for (size_t i = 0; i < _children.size(); ++i) _children.at(i)->cleanup();
}

// ---------------------------------------------------------------------------
// Visiting and drawing

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}

void Node::draw() { draw(Renderer::getCurrent(), modelViewTransform(), FLAGS_TRANSFORM_DIRTY); }

void Node::visit() {
    Renderer* renderer = Renderer::getCurrent();
    visit(renderer, renderer->getMatrixStack().get(MatrixStackType::MODELVIEW), FLAGS_TRANSFORM_DIRTY);
}

namespace {

// The node's transform under its parent's, written straight into out.
void transformInto(const Node& node, const Mat4& parentTransform, Mat4* out) {
    const Mat4& local = node.getNodeToParentTransform();
    const float* b = local.m;
    if (!plane::isAffine(parentTransform.m) || !plane::isAffine(b)) {
        Mat4::multiply(parentTransform, local, out);
        return;
    }
    // Most of a 2D scene: two columns of the parent weighted by the local matrix.
    plane::compose(parentTransform, b[0], b[1], b[4], b[5], b[12], b[13], out);
}

} // namespace

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    return updateVisitFlags(parentTransform, parentFlags, false);
}

bool Node::transformInPlane(const Mat4& parentTransform, bool parentInPlane, Mat4* out) const {
    const NodeState& state = nodeState();
    // A node-to-parent matrix already built may have been set from outside: it is the one to use.
    if (!state.transformDirty || state.rotatesOrSkews || state.hasAdditionalTransform ||
        !(parentInPlane || plane::isAffine(parentTransform.m)))
        return false;
    // The node-to-parent matrix would hold the scales on its diagonal, the position and the
    // anchor's offset in its translation: the product takes them straight from the state.
    float x = state.position.x;
    float y = state.position.y;
    const float ax = -state.anchorPointInPoints.x;
    const float ay = -state.anchorPointInPoints.y;
    if (state.ignoreAnchorPointForPosition) {
        x -= ax;
        y -= ay;
    }
    const float sx = state.scaleX;
    const float sy = state.scaleY;
    const float* p = parentTransform.m;
    const plane::Column px = plane::loadColumn(p), py = plane::loadColumn(p + 4);
    const plane::Column depth = plane::loadColumn(p + 8), origin = plane::loadColumn(p + 12);
    float* r = out->m;
    plane::storeColumn(r, px * sx + py * 0.f);
    plane::storeColumn(r + 4, px * 0.f + py * sy);
    plane::storeColumn(r + 8, depth * state.scaleZ);
    plane::storeColumn(
        r + 12, px * (x + (sx * ax + 0.f * ay)) + py * (y + (0.f * ax + sy * ay)) + depth * state.positionZ + origin);
    return true;
}

uint32_t Node::updateVisitFlags(const Mat4& parentTransform, uint32_t parentFlags, bool ownTransform) {
    NodeState& state = nodeState();
    if (state.usingNormalizedPosition && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || state.normalizedPositionDirty)) {
        // Without a parent there is no size to derive from: the position stays as it was.
        if (_parent) {
            const Size& size = _parent->getContentSize();
            const Vec2& normalized = getPositionNormalized();
            state.position.x = normalized.x * size.width;
            state.position.y = normalized.y * size.height;
            markTransformDirty();
            state.normalizedPositionDirty = false;
        }
    }

    // The parent's word on its model view is for this node only, not for its children.
    const bool parentInPlane = (parentFlags & kParentInPlane) != 0;
    parentFlags &= ~kParentInPlane;
    const Camera* camera = Camera::getVisitingCamera();
    if (camera && (camera->getCameraFlag() & state.cameraMask) == 0) return parentFlags;

    uint32_t flags = parentFlags;
    if (state.transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (state.contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    if ((flags & FLAGS_DIRTY_MASK) &&
        !(ownTransform && transformInPlane(parentTransform, parentInPlane, &modelViewTransform())))
        transformInto(*this, parentTransform, &modelViewTransform());
    state.transformUpdated = false;
    state.contentSizeDirty = false;
    return flags;
}

Mat4 Node::transform(const Mat4& parentTransform) {
    Mat4 result;
    transformInto(*this, parentTransform, &result);
    return result;
}

bool Node::isVisitableByVisitingCamera() const {
    const Camera* camera = Camera::getVisitingCamera();
    return camera ? (camera->getCameraFlag() & nodeState().cameraMask) != 0 : true;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    const Mat4& modelView = modelViewTransform();

    MatrixStack* stack = MatrixStack::getCurrent();
    stack->push(MatrixStackType::MODELVIEW, modelView);

    bool visibleByCamera = isVisitableByVisitingCamera();

    if (!_children.empty()) {
        sortAllChildren();
        // Whether this model view lies in the plane, told once to all the children.
        const uint32_t childFlags = plane::isAffine(modelView.m) ? flags | kParentInPlane : flags;
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child->nodeState().localZOrderAndArrival >= 0) break; // the sign of the key is that of the z-order
            prefetchAhead(i);
            child->visit(renderer, modelView, childFlags);
        }
        if (visibleByCamera) draw(renderer, modelView, flags);
        for (; i < _children.size(); ++i) {
            prefetchAhead(i);
            _children.at(i)->visit(renderer, modelView, childFlags);
        }
    } else if (visibleByCamera) {
        draw(renderer, modelView, flags);
    }

    stack->pop(MatrixStackType::MODELVIEW);
}

void Node::prefetchAhead(size_t index) const {
    // A child's object a few places ahead, and the state of the one before it, whose object
    // has come in by now: in a long list each visit then finds its lines in the cache.
    constexpr size_t kObjectsAhead = 8;
    constexpr size_t kStatesAhead = 4;
    const size_t count = _children.size();
    if (index + kObjectsAhead < count) __builtin_prefetch(_children.at(index + kObjectsAhead));
    if (index + kStatesAhead < count) _children.at(index + kStatesAhead)->prefetchFrameState();
}

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    nodeState().cameraMask = mask;
    if (applyChildren) {
        for (Node* child : _children) child->setCameraMask(mask, applyChildren);
    }
}

void Node::updateTransform() {
    for (Node* child : _children) child->updateTransform();
}

Rect Node::getBoundingBox() const {
    Rect rect(0, 0, nodeState().contentSize.width, nodeState().contentSize.height);
    return rectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

// ---------------------------------------------------------------------------
// Transforms

const Mat4& Node::getNodeToParentTransform() const {
    NodeState& state = nodeState();
    Mat4& transform = toParentTransform();
    if (state.transformDirty) {
        float x = state.position.x;
        float y = state.position.y;
        const float z = state.positionZ;
        if (state.ignoreAnchorPointForPosition) {
            x += state.anchorPointInPoints.x;
            y += state.anchorPointInPoints.y;
        }
        const float ax = -state.anchorPointInPoints.x;
        const float ay = -state.anchorPointInPoints.y;
        if (!state.rotatesOrSkews) {
            // No rotation and no skew, as most 2D nodes: the scales on the diagonal and the
            // anchor's offset in the translation, worked out in registers and stored once.
            const float sx = state.scaleX;
            const float sy = state.scaleY;
            float* m = transform.m;
            m[0] = sx, m[1] = 0.f, m[2] = 0.f, m[3] = 0.f;
            m[4] = 0.f, m[5] = sy, m[6] = 0.f, m[7] = 0.f;
            m[8] = 0.f, m[9] = 0.f, m[10] = state.scaleZ, m[11] = 0.f;
            m[12] = x + (sx * ax + 0.f * ay);
            m[13] = y + (0.f * ax + sy * ay);
            m[14] = z + (0.f * ax + 0.f * ay);
            m[15] = 1.f;
        } else {
            buildRotatedTransform(state, x, y, z, &transform);
        }
    }

    if (state.hasAdditionalTransform) {
        if (state.transformDirty) _cold->transformWithoutAdditional = transform;
        if (state.transformUpdated) transform = _cold->transformWithoutAdditional * _cold->additionalTransform;
    }

    state.transformDirty = false;
    return transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    AffineTransform result;
    convertMat4ToAffineTransform(getNodeToParentTransform(), &result);
    return result;
}

Mat4 Node::getNodeToParentTransform(Node* ancestor) const {
    Mat4 t(getNodeToParentTransform());
    for (Node* p = _parent; p != nullptr && p != ancestor; p = p->getParent()) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const {
    AffineTransform t(getNodeToParentAffineTransform());
    for (Node* p = _parent; p != nullptr && p != ancestor; p = p->getParent())
        t = affineTransformConcat(t, p->getNodeToParentAffineTransform());
    return t;
}

void Node::setNodeToParentTransform(const Mat4& transform) {
    NodeState& state = nodeState();
    toParentTransform() = transform;
    state.transformDirty = false;
    state.transformUpdated = true;
    state.inverseDirty = true;
    if (state.hasAdditionalTransform) _cold->transformWithoutAdditional = transform;
}

const Mat4& Node::getParentToNodeTransform() const {
    NodeColdState& record = cold();
    if (nodeState().inverseDirty) {
        record.inverse = getNodeToParentTransform().getInversed();
        nodeState().inverseDirty = false;
    }
    return record.inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    AffineTransform result;
    convertMat4ToAffineTransform(getParentToNodeTransform(), &result);
    return result;
}

Mat4 Node::getNodeToWorldTransform() const { return getNodeToParentTransform(nullptr); }

AffineTransform Node::getNodeToWorldAffineTransform() const { return getNodeToParentAffineTransform(nullptr); }

Mat4 Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }

AffineTransform Node::getWorldToNodeAffineTransform() const {
    return affineTransformInvert(getNodeToWorldAffineTransform());
}

void Node::setAdditionalTransform(const Mat4& additionalTransform) { setAdditionalTransform(&additionalTransform); }

void Node::setAdditionalTransform(const Mat4* additionalTransform) {
    NodeState& state = nodeState();
    if (additionalTransform == nullptr) {
        if (state.hasAdditionalTransform) {
            toParentTransform() = _cold->transformWithoutAdditional;
            state.hasAdditionalTransform = false;
        }
    } else {
        NodeColdState& record = cold();
        if (!state.hasAdditionalTransform) {
            record.transformWithoutAdditional = toParentTransform();
            state.hasAdditionalTransform = true;
        }
        record.additionalTransform = *additionalTransform;
    }
    state.transformUpdated = true;
    state.inverseDirty = true;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    Vec4 v(worldPoint.x, worldPoint.y, 0.f, 1.f);
    Vec4 out;
    getWorldToNodeTransform().transformVector(v, &out);
    return Vec2(out.x, out.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    Vec4 v(nodePoint.x, nodePoint.y, 0.f, 1.f);
    Vec4 out;
    getNodeToWorldTransform().transformVector(v, &out);
    return Vec2(out.x, out.y);
}

bool isScreenPointInRect(const Vec2& pt, const Camera* camera, const Mat4& worldToNodeTransform, const Rect& rect,
                         Vec3* p) {
    if (camera == nullptr || rect.size.width <= 0 || rect.size.height <= 0) return false;

    Vec3 nearPoint(pt.x, pt.y, -1.f);
    Vec3 farPoint(pt.x, pt.y, 1.f);
    nearPoint = camera->unprojectGL(nearPoint);
    farPoint = camera->unprojectGL(farPoint);
    worldToNodeTransform.transformVector(nearPoint.x, nearPoint.y, nearPoint.z, 1.f, &nearPoint);
    worldToNodeTransform.transformVector(farPoint.x, farPoint.y, farPoint.z, 1.f, &farPoint);

    Vec3 direction = farPoint - nearPoint;
    Vec3 a(rect.origin.x, rect.origin.y, 0.f);
    Vec3 b(rect.size.width, 0.f, 0.f);
    Vec3 c(0.f, rect.size.height, 0.f);
    Vec3 normal;
    Vec3::cross(b, c, &normal);

    float d = normal.dot(direction);
    if (d == 0.f) return false;
    float t = (normal.dot(a) - normal.dot(nearPoint)) / d;
    Vec3 hit = nearPoint + direction * t;
    if (p) *p = hit;
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

// ---------------------------------------------------------------------------
// Scheduler, actions, event dispatcher

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler) return;
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    safeRetain(scheduler);
    safeRelease(_scheduler);
    _scheduler = scheduler;
}

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority) { _scheduler->scheduleUpdate(this, priority, !_running); }

void Node::unscheduleUpdate() { _scheduler->unscheduleUpdate(this); }

void Node::schedule(SEL_SCHEDULE selector) { schedule(selector, 0.f, REPEAT_FOREVER, 0.f); }

void Node::schedule(SEL_SCHEDULE selector, float interval) { schedule(selector, interval, REPEAT_FOREVER, 0.f); }

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay) {
    _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) { schedule(selector, 0.f, 0, delay); }

void Node::unschedule(SEL_SCHEDULE selector) {
    if (selector == nullptr) return;
    _scheduler->unschedule(selector, this);
}

void Node::unscheduleAllCallbacks() { _scheduler->unscheduleAllForTarget(this); }

void Node::resume() {
    if (_scheduler) _scheduler->resumeTarget(this);
    if (_actionManager) _actionManager->resumeTarget(this);
    if (_eventDispatcher) _eventDispatcher->resumeEventListenersForTarget(this, false);
}

void Node::pause() {
    if (_scheduler) _scheduler->pauseTarget(this);
    if (_actionManager) _actionManager->pauseTarget(this);
    if (_eventDispatcher) _eventDispatcher->pauseEventListenersForTarget(this, false);
}

void Node::update(float delta) {
    if (_cold && _cold->components && !_cold->components->isEmpty()) _cold->components->visit(delta);
}

void Node::setActionManager(ActionManager* actionManager) {
    if (actionManager == _actionManager) return;
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    safeRetain(actionManager);
    safeRelease(_actionManager);
    _actionManager = actionManager;
}

Action* Node::runAction(Action* action) {
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { _actionManager->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { _actionManager->removeAction(action); }

void Node::stopActionByTag(int tag) { _actionManager->removeActionByTag(tag, this); }

void Node::stopAllActionsByTag(int tag) { _actionManager->removeAllActionsByTag(tag, this); }

Action* Node::getActionByTag(int tag) { return _actionManager->getActionByTag(tag, this); }

void Node::setEventDispatcher(EventDispatcher* dispatcher) {
    if (dispatcher == _eventDispatcher) return;
    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this, false);
    safeRetain(dispatcher);
    safeRelease(_eventDispatcher);
    _eventDispatcher = dispatcher;
}

// ---------------------------------------------------------------------------
// Components

bool Node::addComponent(Component* component) {
    NodeColdState& record = cold();
    if (!record.components) record.components = new ComponentContainer(this);
    scheduleUpdate();
    return record.components->add(component);
}

bool Node::removeComponent(const std::string& name) {
    return _cold && _cold->components ? _cold->components->remove(name) : false;
}

bool Node::removeComponent(Component* component) {
    return _cold && _cold->components ? _cold->components->remove(component) : false;
}

void Node::removeAllComponents() {
    if (_cold && _cold->components) _cold->components->removeAll();
}

Component* Node::getComponent(const std::string& name) {
    return _cold && _cold->components ? _cold->components->get(name) : nullptr;
}

// ---------------------------------------------------------------------------
// Colour and opacity

void Node::setOpacity(uint8_t opacity) {
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    if (enabled)
        updateCascadeOpacity();
    else
        disableCascadeOpacity();
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color) {
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled)
        updateCascadeColor();
    else
        disableCascadeColor();
}

void Node::updateCascadeColor() {
    Color3B parentColor(255, 255, 255);
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor() {
    for (Node* child : _children) child->updateDisplayedColor(Color3B(255, 255, 255));
}

} // namespace ember
