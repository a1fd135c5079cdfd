#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "ember/core/AffineTransform.h"
#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/Scheduler.h"
#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/ProgramStateSource.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/scene/NodeColdState.h"
#include "ember/scene/NodeStore.h"

namespace ember {

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Scheduler;

// The element of the scene graph: an ordered list of retained children, a
// parent (not retained), a tag and a name, the enter/exit life cycle, and the
// transform, colour and visiting state.
class Node : public Ref, public ProgramStateSource {
public:
    // Visit flags passed from parent to child.
    enum {
        FLAGS_TRANSFORM_DIRTY = 1 << 0,
        FLAGS_CONTENT_SIZE_DIRTY = 1 << 1,
        FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
    };

    static Node* create();

    // Nodes start on a cache line, so that the vtable and the store slot, which a frame reads
    // of every node, share one line.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* node) noexcept;
    static void operator delete(void* node, const std::nothrow_t&) noexcept;

    virtual ~Node();
    virtual std::string getDescription() const;

    // Ordering
    virtual void setLocalZOrder(int localZOrder);
    virtual void setZOrder(int localZOrder) { setLocalZOrder(localZOrder); }
    virtual void storeLocalZOrder(int localZOrder);
    virtual int getLocalZOrder() const {
        return static_cast<int32_t>(static_cast<uint64_t>(nodeState().localZOrderAndArrival) >> 32);
    }
    virtual int getZOrder() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return nodeState().globalZOrder; }
    void updateOrderOfArrival();
    unsigned int getOrderOfArrival() const { return static_cast<uint32_t>(nodeState().localZOrderAndArrival); }
    int64_t getOrderKey() const { return nodeState().localZOrderAndArrival; }

    // Scale
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return nodeState().scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return nodeState().scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return nodeState().scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return nodeState().scaleX; }
    virtual void setScale(float scaleX, float scaleY);

    // Position
    virtual void setPosition(const Vec2& position);
    virtual void setPositionNormalized(const Vec2& position);
    virtual void setNormalizedPosition(const Vec2& position) { setPositionNormalized(position); }
    virtual const Vec2& getPosition() const { return nodeState().position; }
    virtual const Vec2& getPositionNormalized() const;
    virtual const Vec2& getNormalizedPosition() const { return getPositionNormalized(); }
    // Inline: moving nodes is what a frame does most.
    virtual void setPosition(float x, float y) {
        NodeState& state = nodeState();
        if (state.position.x == x && state.position.y == y) return;
        state.position.x = x;
        state.position.y = y;
        state.transformDirty = state.inverseDirty = state.transformUpdated = true;
        state.usingNormalizedPosition = false;
    }
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return nodeState().position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return nodeState().position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const;
    virtual void setPositionZ(float positionZ);
    virtual void setVertexZ(float vertexZ) { setPositionZ(vertexZ); }
    virtual float getPositionZ() const { return nodeState().positionZ; }
    virtual float getVertexZ() const { return getPositionZ(); }

    // Skew, anchor, size, visibility
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return nodeState().skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return nodeState().skewY; }
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return nodeState().anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return nodeState().anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return nodeState().contentSize; }
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return nodeState().visible; }

    // Rotation (degrees)
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return nodeState().rotationSkewX; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const;
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return nodeState().rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual void setRotationX(float rotationX) { setRotationSkewX(rotationX); }
    virtual float getRotationSkewX() const { return nodeState().rotationSkewX; }
    virtual float getRotationX() const { return getRotationSkewX(); }
    virtual void setRotationSkewY(float rotationY);
    virtual void setRotationY(float rotationY) { setRotationSkewY(rotationY); }
    virtual float getRotationSkewY() const { return nodeState().rotationSkewY; }
    virtual float getRotationY() const { return getRotationSkewY(); }
    // The 3D angles about the X and Y axes (the getters above return the skews).
    float getRotation3DX() const { return _cold ? _cold->rotationX : 0.f; }
    float getRotation3DY() const { return _cold ? _cold->rotationY : 0.f; }

    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual void ignoreAnchorPointForPosition(bool ignore) { setIgnoreAnchorPointForPosition(ignore); }
    virtual bool isIgnoreAnchorPointForPosition() const { return nodeState().ignoreAnchorPointForPosition; }

    // Children
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    template <typename T>
    T getChildByTag(int tag) const {
        return static_cast<T>(getChildByTag(tag));
    }
    template <typename T>
    T getChildByName(const std::string& name) const {
        return static_cast<T>(getChildByName(name));
    }
    virtual void enumerateChildren(const std::string& name, std::function<bool(Node* node)> callback) const;
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual size_t getChildrenCount() const { return _children.size(); }
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();

    // Tag, name, user data
    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const;
    virtual void setName(const std::string& name);
    virtual void* getUserData() { return _cold ? _cold->userData : nullptr; }
    virtual const void* getUserData() const { return _cold ? _cold->userData : nullptr; }
    virtual void setUserData(void* userData);
    virtual Ref* getUserObject() { return _cold ? _cold->userObject : nullptr; }
    virtual const Ref* getUserObject() const { return _cold ? _cold->userObject : nullptr; }
    virtual void setUserObject(Ref* userObject);

    // Program state
    virtual void setGLProgram(GLProgram* program);
    virtual void setGLProgramState(GLProgramState* glProgramState);
    GLProgramState* getGLProgramState() const override { return nodeState().glProgramState; }
    GLProgram* getGLProgram() const;

    // Life cycle
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();

    // Drawing
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visit();
    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;
    virtual Rect boundingBox() const { return getBoundingBox(); }

    // Event dispatcher, actions, scheduler
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    virtual Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag);

    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(SEL_SCHEDULE selector);
    void schedule(SEL_SCHEDULE selector, float interval);
    void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllCallbacks();
    virtual void resume();
    virtual void pause();
    virtual void update(float delta);
    virtual void updateTransform();

    // Transforms
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform nodeToParentTransform() const { return getNodeToParentAffineTransform(); }
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform parentToNodeTransform() const { return getParentToNodeAffineTransform(); }
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform nodeToWorldTransform() const { return getNodeToWorldAffineTransform(); }
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform worldToNodeTransform() const { return getWorldToNodeAffineTransform(); }
    void setAdditionalTransform(const Mat4* additionalTransform);
    void setAdditionalTransform(const Mat4& additionalTransform);
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    const Mat4& getModelViewTransform() const { return modelViewTransform(); }

    // Components
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    Component* getComponent(const std::string& name);

    // Colour and opacity
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual void setOpacityModifyRGB(bool value) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return nodeState().cameraMask; }

    virtual bool init();

    // Steps of the visit, public for containers that override it.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    Mat4 transform(const Mat4& parentTransform);
    bool isVisitableByVisitingCamera() const;

    // Class-wide order-of-arrival counter (the first arrival gets 1).
    static unsigned int getGlobalOrderOfArrival() { return s_globalOrderOfArrival; }
    static void resetGlobalOrderOfArrival() { s_globalOrderOfArrival = 0; }

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Drawables rewrite their vertex colours here.
    virtual void updateColor() {}

protected:
    Node();

    // processParentFlags; ownTransform: the node's transform is this class's own (no override of
    // getNodeToParentTransform), so a node in the plane may skip building it.
    uint32_t updateVisitFlags(const Mat4& parentTransform, uint32_t parentFlags, bool ownTransform);
    // The node's model view under a parent in the plane, straight from its position, scale and
    // anchor, when it neither rotates nor skews: false, with nothing written, otherwise. The
    // node-to-parent matrix is left to be built when asked for.
    // parentInPlane: the parent said its model view lies in the plane.
    bool transformInPlane(const Mat4& parentTransform, bool parentInPlane, Mat4* out) const;
    // In the flags a visit hands its children: its model view lies in the plane (no depth, no
    // perspective). processParentFlags takes it off what it returns.
    static constexpr uint32_t kParentInPlane = 1u << 4;
    // Asks for the cache lines a visit reads of this node.
    void prefetchFrameState() const {
        NodeStore::Block* block = _store.block;
        __builtin_prefetch(&block->nodes[_store.index]);
        __builtin_prefetch(&block->modelView[_store.index], 1);
        if (const SpriteState* sprites = block->sprites.get()) {
            const auto* sprite = reinterpret_cast<const char*>(&sprites[_store.index]);
            __builtin_prefetch(sprite);
            __builtin_prefetch(sprite + 64);
        }
    }
    // Whether a child is visited before its parent draws (a negative z-order): the sign of its
    // order key, read without a virtual call.
    static bool visitedBeforeDraw(const Node* child) { return child->nodeState().localZOrderAndArrival < 0; }
    // Before visiting the child at index: brings in the children a few places after it.
    void prefetchAhead(size_t index) const;
    // Sets transform dirty, inverse dirty and transform updated.
    void markTransformDirty() {
        NodeState& state = nodeState();
        state.transformDirty = state.inverseDirty = state.transformUpdated = true;
    }
    // The node's cold record, made on first use.
    NodeColdState& cold() const;
    void updateRotationQuat();
    // Keeps the state's mark of a rotation or skew up to date after one of them changed.
    void noteRotationAndSkew();
    void updateRotation3D();
    void childrenAlloc();
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, size_t index, bool doCleanup);
    bool doEnumerate(std::string name, const std::function<bool(Node*)>& callback) const;
    bool doEnumerateRecursive(const Node* node, const std::string& name,
                              const std::function<bool(Node*)>& callback) const;

    // What a frame reads and writes of the node, in its slot of the scene graph's store.
    NodeState& nodeState() const { return _store.block->nodes[_store.index]; }
    Mat4& toParentTransform() const { return _store.block->toParent[_store.index]; }
    Mat4& modelViewTransform() const { return _store.block->modelView[_store.index]; }

    // First after the vtables: a visit reads it with them, in one cache line.
    NodeStore::Slot _store;
    Vector<Node*> _children;
    Node* _parent = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    mutable std::unique_ptr<NodeColdState> _cold;
    int _tag = -1;
    bool _running = false;
    bool _isTransitionFinished = false;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor;
    Color3B _realColor;

    static unsigned int s_globalOrderOfArrival;

private:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

// Whether a screen point hits a rectangle in a node's space under the camera.
bool isScreenPointInRect(const Vec2& pt, const Camera* camera, const Mat4& worldToNodeTransform, const Rect& rect,
                         Vec3* p);

} // namespace ember
