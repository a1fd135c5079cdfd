#pragma once

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/EventListener.h"
#include "ember/core/Ref.h"

namespace ember {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;
class SceneGraph;

// The engine's registry of listeners. Listeners of one id are ordered by fixed priority
// (negative ones first, positive ones last) or, in between, by the drawing order of their
// nodes, front-most first. Changes made during a dispatch are queued and applied when the
// outermost dispatch ends. Main thread only.
class EventDispatcher : public Ref {
public:
    // The dispatcher of the running engine (the director's).
    static EventDispatcher* getCurrent();
    static void setCurrent(EventDispatcher* instance);

    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // The priority must not be 0, which stands for scene-graph ordering.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Registered with priority 1; returned unregistered when its callback is empty.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForListenerId(const EventListener::ListenerID& listenerID);
    void removeCustomEventListeners(const std::string& customEventName);
    // Listeners of the internal custom ids (coming to foreground or background, renderer
    // recreated) survive.
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void setDirtyForNode(Node* node);

    // The graph whose drawing order ranks scene-graph listeners; the director installs it.
    void setSceneGraph(SceneGraph* sceneGraph) { _sceneGraph = sceneGraph; }

    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    bool hasEventListener(const EventListener::ListenerID& listenerID) const;
    // The callable one-by-one touch listeners in the order a touch is offered to them (fixed
    // negative priorities, the scene graph's front-most first, fixed positive), for tools that
    // tell which control a touch reaches.
    std::vector<EventListener*> touchListenersInOrder();

private:
    using Listeners = std::vector<EventListener*>;

    // The listeners of one id: fixed-priority ones sorted by priority, scene-graph ones by
    // their nodes' drawing order.
    class EventListenerVector {
    public:
        EventListenerVector() = default;
        ~EventListenerVector();
        EventListenerVector(const EventListenerVector&) = delete;
        EventListenerVector& operator=(const EventListenerVector&) = delete;

        size_t size() const;
        bool empty() const;
        void push_back(EventListener* listener);
        void clearSceneGraphListeners();
        void clearFixedListeners();

        Listeners* getFixedPriorityListeners() const { return _fixedListeners; }
        Listeners* getSceneGraphPriorityListeners() const { return _sceneGraphListeners; }
        // Number of fixed listeners with a negative priority; valid after sorting.
        size_t getGt0Index() const { return _gt0Index; }
        void setGt0Index(size_t index) { _gt0Index = index; }

    private:
        Listeners* _fixedListeners = nullptr;
        Listeners* _sceneGraphListeners = nullptr;
        size_t _gt0Index = 0;
    };

    enum DirtyFlag : int {
        NONE = 0,
        FIXED_PRIORITY = 1 << 0,
        SCENE_GRAPH_PRIORITY = 1 << 1,
    };

    using ListenerHandler = std::function<bool(EventListener*)>;

    void addEventListener(EventListener* listener);
    void forceAddEventListener(EventListener* listener);
    EventListenerVector* getListeners(const EventListener::ListenerID& listenerID) const;

    void associateNodeAndEventListener(Node* node, EventListener* listener);
    void dissociateNodeAndEventListener(Node* node, EventListener* listener);

    void setDirty(const EventListener::ListenerID& listenerID, int flag);
    void updateDirtyFlagForSceneGraph();
    void sortEventListeners(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID, Node* rootNode);
    void visitTarget(Node* node, bool isRootNode);
    void forEachChild(Node* node, const std::function<void(Node*)>& visit);

    void dispatchTouchEvent(EventTouch* event);
    void dispatchEventToListeners(EventListenerVector* listeners, const ListenerHandler& onEvent);
    void dispatchTouchEventToListeners(EventListenerVector* listeners, const ListenerHandler& onEvent);

    void updateListeners(Event* event);
    void sweepUnregistered(const EventListener::ListenerID& listenerID);
    void cleanToRemovedListeners();

    static const EventListener::ListenerID& listenerIdFor(Event* event);

    std::unordered_map<EventListener::ListenerID, EventListenerVector*> _listenerMap;
    std::unordered_map<EventListener::ListenerID, int> _priorityDirtyFlagMap;
    std::unordered_map<Node*, Listeners*> _nodeListenersMap;
    std::unordered_map<Node*, int> _nodePriorityMap;
    std::unordered_map<float, std::vector<Node*>> _globalZOrderNodeMap;
    Listeners _toAddedListeners;
    Listeners _toRemovedListeners;
    std::set<Node*> _dirtyNodes;
    int _inDispatch = 0;
    bool _isEnabled = false;
    int _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
    SceneGraph* _sceneGraph = nullptr;
};

} // namespace ember
