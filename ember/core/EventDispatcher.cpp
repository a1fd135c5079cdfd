/*
 * Keeps listeners by id and hands each event to those registered for its id. An id has two lists,
 * one for fixed priorities and one for listeners tied to scene nodes; an event visits negative
 * fixed priorities, then the scene's listeners, then positive ones, until a handler stops it.
 * Registration and node changes only set dirty flags, and a list is sorted when it is next
 * dispatched to. During a dispatch the lists keep their entries: additions and removals wait until
 * updateListeners applies them at the end of the outermost dispatch. The dispatcher holds one
 * reference for each listener it has taken in.
 */
#include "ember/core/EventDispatcher.h"

#include <algorithm>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/SceneGraph.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/EventTouch.h"

namespace ember {

namespace {
EventDispatcher* s_currentEventDispatcher = nullptr;
} // namespace

EventDispatcher* EventDispatcher::getCurrent() {
    // The result can still be null, when no bootstrap is installed or when it is already running.
    if (!s_currentEventDispatcher) runEngineBootstrap();
    return s_currentEventDispatcher;
}

void EventDispatcher::setCurrent(EventDispatcher* instance) { s_currentEventDispatcher = instance; }

namespace {

const char* const kTouchOneByOneId = "__em_touch_one_by_one";
const char* const kTouchAllAtOnceId = "__em_touch_all_at_once";

// The registered test matters during a dispatch: a removed listener is still in its list then and
// must be passed over.
bool isCallable(const EventListener* listener) {
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// Dispatches nest; the depth is taken back on every way out.
class DispatchGuard {
public:
    // Refers to the dispatcher's own counter, so that an early return or an exception in a handler
    // lowers it too. A depth left above zero would keep later additions waiting in the queue.
    explicit DispatchGuard(int& depth) : _depth(depth) { ++_depth; }
    ~DispatchGuard() { --_depth; }

private:
    int& _depth;
};

// Removes the first match only and reports whether there was one; cleanToRemovedListeners relies
// on this when a listener stands in a list twice.
template <typename T>
bool erase(std::vector<T*>& items, T* item) {
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) return false;
    items.erase(found);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// EventListenerVector

EventDispatcher::EventListenerVector::~EventListenerVector() {
    // Deletes the lists but does not release the listeners in them; whoever deletes the vector
    // must have given those references back before.
    delete _sceneGraphListeners;
    delete _fixedListeners;
}

size_t EventDispatcher::EventListenerVector::size() const {
    return (_sceneGraphListeners ? _sceneGraphListeners->size() : 0) + (_fixedListeners ? _fixedListeners->size() : 0);
}

bool EventDispatcher::EventListenerVector::empty() const {
    return (!_sceneGraphListeners || _sceneGraphListeners->empty()) && (!_fixedListeners || _fixedListeners->empty());
}

void EventDispatcher::EventListenerVector::push_back(EventListener* listener) {
    // Priority 0 is the mark of a scene-graph listener, so it alone chooses the list. The
    // reference to the pointer lets the missing list be created in place.
    Listeners*& target = listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners;
    if (!target) {
        target = new Listeners();
        target->reserve(100);
    }
    target->push_back(listener);
}

void EventDispatcher::EventListenerVector::clearSceneGraphListeners() {
    delete _sceneGraphListeners;
    _sceneGraphListeners = nullptr;
}

void EventDispatcher::EventListenerVector::clearFixedListeners() {
    delete _fixedListeners;
    _fixedListeners = nullptr;
    // The index counted entries of the deleted list; a list made later starts from 0 until it is
    // sorted.
    _gt0Index = 0;
}

// ---------------------------------------------------------------------------
// Registration

EventDispatcher::EventDispatcher() {
    _toAddedListeners.reserve(50);
    _toRemovedListeners.reserve(50);
    // Listeners under these ids survive removeAllEventListeners.
    _internalCustomListenerIDs = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
}

EventDispatcher::~EventDispatcher() {
    // Emptied first, so that removeAllEventListeners spares nothing here and the listeners'
    // references are given back before the vectors are deleted.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
    for (auto& entry : _listenerMap) delete entry.second;
    _listenerMap.clear();
    for (auto& entry : _nodeListenersMap) delete entry.second;
    _nodeListenersMap.clear();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || !listener->checkAvailable()) return;
    listener->setAssociatedNode(node);
    // Selects the scene-graph list in push_back; the order inside it comes from the node, not from
    // a number.
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    // `fixedPriority` must not be 0: push_back would file such a listener with the scene-graph
    // ones, though it has no node.
    if (!listener || !listener->checkAvailable()) return;
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // No node stands behind this listener to resume it, so a pause left from earlier use is lifted
    // here.
    listener->setPaused(false);
    addEventListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Priority 1 places the listener after the scene-graph ones.
    if (listener) addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::addEventListener(EventListener* listener) {
    // The dispatcher's one reference is taken here for both paths, so forceAddEventListener must
    // not retain again when it later files a queued listener.
    listener->retain();
    if (_inDispatch == 0) {
        forceAddEventListener(listener);
    } else {
        _toAddedListeners.push_back(listener);
    }
}

void EventDispatcher::forceAddEventListener(EventListener* listener) {
    const EventListener::ListenerID& id = listener->getListenerID();
    // The reference into the map lets a missing vector be created in its slot; getListeners, by
    // contrast, leaves the map unchanged.
    EventListenerVector*& listeners = _listenerMap[id];
    if (!listeners) listeners = new EventListenerVector();
    listeners->push_back(listener);

    if (listener->getFixedPriority() != 0) {
        setDirty(id, FIXED_PRIORITY);
        return;
    }
    setDirty(id, SCENE_GRAPH_PRIORITY);
    Node* node = listener->getAssociatedNode();
    associateNodeAndEventListener(node, listener);
    // A listener whose node is not in the running scene starts paused, and
    // resumeEventListenersForTarget wakes it later. Otherwise it would receive events for a node
    // that is not shown.
    if (!_sceneGraph || !_sceneGraph->isRunning(node)) listener->setPaused(true);
}

EventDispatcher::EventListenerVector* EventDispatcher::getListeners(const EventListener::ListenerID& listenerID) const {
    auto found = _listenerMap.find(listenerID);
    return found == _listenerMap.end() ? nullptr : found->second;
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const {
    EventListenerVector* listeners = getListeners(listenerID);
    // Looks at the lists alone: a listener still queued for addition does not count, while one
    // removed during the current dispatch counts until it is swept out.
    return listeners && !listeners->empty();
}

// Lists the callable one-by-one touch listeners in the order of a dispatch: negative priorities,
// scene graph, then positive ones. With fixed priorities -2 and 3 and one scene listener S, the
// result is -2, S, 3. Cameras are not considered here.
std::vector<EventListener*> EventDispatcher::touchListenersInOrder() {
    std::vector<EventListener*> ordered;
    sortEventListeners(kTouchOneByOneId);
    EventListenerVector* listeners = getListeners(kTouchOneByOneId);
    if (!listeners) return ordered;
    Listeners* fixed = listeners->getFixedPriorityListeners();
    Listeners* sceneGraph = listeners->getSceneGraphPriorityListeners();
    const size_t negatives = fixed ? std::min(listeners->getGt0Index(), fixed->size()) : 0;
    for (size_t i = 0; i < negatives; ++i)
        if (isCallable((*fixed)[i])) ordered.push_back((*fixed)[i]);
    if (sceneGraph)
        for (EventListener* listener : *sceneGraph)
            if (isCallable(listener)) ordered.push_back(listener);
    for (size_t i = negatives; fixed && i < fixed->size(); ++i)
        if (isCallable((*fixed)[i])) ordered.push_back((*fixed)[i]);
    return ordered;
}

void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener) {
    Listeners*& listeners = _nodeListenersMap[node];
    if (!listeners) listeners = new Listeners();
    listeners->push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener) {
    auto found = _nodeListenersMap.find(node);
    if (found == _nodeListenersMap.end()) return;
    erase(*found->second, listener);
    // Empty lists are dropped so that a node's presence in the map means it has listeners;
    // setDirtyForNode and visitTarget test just that.
    if (found->second->empty()) {
        delete found->second;
        _nodeListenersMap.erase(found);
    }
}

// ---------------------------------------------------------------------------
// Removal

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    // Already removed during this dispatch and waiting for the sweep; a second pass would queue it
    // twice and upset the reference count.
    if (std::find(_toRemovedListeners.begin(), _toRemovedListeners.end(), listener) != _toRemovedListeners.end()) {
        return;
    }

    auto removeFrom = [this, listener](Listeners* listeners) {
        if (!listeners) return false;
        auto found = std::find(listeners->begin(), listeners->end(), listener);
        if (found == listeners->end()) return false;
        // This extra reference keeps the listener alive until the end of the function. Outside a
        // dispatch two releases follow, one for the list entry and one for this retain. During a
        // dispatch only the latter follows, and the entry's own reference is released when the
        // queue is applied.
        listener->retain();
        listener->setRegistered(false);
        if (Node* node = listener->getAssociatedNode()) {
            dissociateNodeAndEventListener(node, listener);
            listener->setAssociatedNode(nullptr);
        }
        if (_inDispatch == 0) {
            listeners->erase(found);
            listener->release();
        } else {
            // Stays in place, unregistered, until the outermost dispatch ends.
            _toRemovedListeners.push_back(listener);
        }
        return true;
    };

    bool isFound = false;
    for (auto entry = _listenerMap.begin(); entry != _listenerMap.end();) {
        EventListenerVector* listeners = entry->second;
        if (removeFrom(listeners->getSceneGraphPriorityListeners())) {
            isFound = true;
            // Sorting again is also what recounts the negative priorities after a fixed listener
            // has gone, so both kinds of removal set their flag.
            setDirty(entry->first, SCENE_GRAPH_PRIORITY);
        } else if (removeFrom(listeners->getFixedPriorityListeners())) {
            isFound = true;
            setDirty(entry->first, FIXED_PRIORITY);
        }

        // The flag must go with the vector, and the flag's key is read from the entry, so it is
        // erased before the entry is. During a dispatch a vector that still holds the unregistered
        // listener is not empty and stays.
        if (listeners->empty()) {
            _priorityDirtyFlagMap.erase(entry->first);
            delete listeners;
            entry = _listenerMap.erase(entry);
        } else {
            ++entry;
        }

        if (isFound) {
            listener->release();
            return;
        }
    }

    // Not in any list, so it may have been added during the current dispatch and still be queued.
    // Taking it from the queue cancels the addition and gives back the reference from
    // addEventListener.
    auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (pending != _toAddedListeners.end()) {
        listener->setRegistered(false);
        _toAddedListeners.erase(pending);
        listener->release();
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    // The maps hold bare node pointers, so a node about to be destroyed must be forgotten here.
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);

    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        // removeEventListener takes entries out of this very list and deletes it with the last
        // one, so the loop runs over a copy.
        Listeners copied = *found->second;
        for (EventListener* listener : copied) removeEventListener(listener);
    }

    // Listeners added for this node during the current dispatch are not in `_nodeListenersMap` yet
    // and have to be cancelled separately.
    for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();) {
        EventListener* listener = *pending;
        if (listener->getAssociatedNode() == target) {
            listener->setAssociatedNode(nullptr);
            listener->setRegistered(false);
            pending = _toAddedListeners.erase(pending);
            listener->release();
        } else {
            ++pending;
        }
    }

    if (recursive) {
        forEachChild(target, [this](Node* child) { removeEventListenersForTarget(child, true); });
    }
}

void EventDispatcher::removeEventListenersForListenerId(const EventListener::ListenerID& listenerID) {
    auto entry = _listenerMap.find(listenerID);
    if (entry != _listenerMap.end()) {
        EventListenerVector* listeners = entry->second;
        auto removeAll = [this](Listeners* vector) {
            if (!vector) return;
            for (auto it = vector->begin(); it != vector->end();) {
                EventListener* listener = *it;
                // Set even when the entry stays in place: during a dispatch this alone keeps the
                // listener from being called, until sweepUnregistered takes it out for this id.
                listener->setRegistered(false);
                if (Node* node = listener->getAssociatedNode()) {
                    dissociateNodeAndEventListener(node, listener);
                    listener->setAssociatedNode(nullptr);
                }
                if (_inDispatch == 0) {
                    it = vector->erase(it);
                    listener->release();
                } else {
                    ++it;
                }
            }
        };
        removeAll(listeners->getSceneGraphPriorityListeners());
        removeAll(listeners->getFixedPriorityListeners());

        _priorityDirtyFlagMap.erase(listenerID);
        // An outer walk may be reading this vector, so it is deleted only when no dispatch runs.
        // By then removeAll has released each listener in it.
        if (_inDispatch == 0) {
            delete listeners;
            _listenerMap.erase(entry);
        }
    }

    for (auto pending = _toAddedListeners.begin(); pending != _toAddedListeners.end();) {
        EventListener* listener = *pending;
        if (listener->getListenerID() == listenerID) {
            listener->setRegistered(false);
            pending = _toAddedListeners.erase(pending);
            listener->release();
        } else {
            ++pending;
        }
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName) {
    removeEventListenersForListenerId(customEventName);
}

void EventDispatcher::removeAllEventListeners() {
    bool cleanMap = true;
    // The ids are copied first, because removing an id erases its map entry, which would break the
    // loop over the map and leave the id argument pointing at a dead key.
    std::vector<EventListener::ListenerID> types;
    types.reserve(_listenerMap.size());
    for (const auto& entry : _listenerMap) {
        if (_internalCustomListenerIDs.count(entry.first)) {
            cleanMap = false;
        } else {
            types.push_back(entry.first);
        }
    }
    for (const auto& type : types) removeEventListenersForListenerId(type);

    // Vectors are deleted only when no protected id was found and no dispatch is walking them.
    if (!_inDispatch && cleanMap) {
        for (auto& entry : _listenerMap) delete entry.second;
        _listenerMap.clear();
    }
}

// ---------------------------------------------------------------------------
// Pausing and ordering

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        for (EventListener* listener : *found->second) listener->setPaused(true);
    }
    // Queued listeners are not in `_nodeListenersMap` yet. Without this loop a listener added and
    // paused within the same dispatch would wake up active.
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(true);
    }
    if (recursive) {
        forEachChild(target, [this](Node* child) { pauseEventListenersForTarget(child, true); });
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    if (!target) return;
    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        for (EventListener* listener : *found->second) listener->setPaused(false);
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) listener->setPaused(false);
    }
    // The drawing order may have changed while the node was paused, so its listeners are sorted
    // again at the next dispatch.
    setDirtyForNode(target);
    if (recursive) {
        forEachChild(target, [this](Node* child) { resumeEventListenersForTarget(child, true); });
    }
}

void EventDispatcher::setDirtyForNode(Node* node) {
    if (!node) return;
    // Nodes without listeners are left out, but the walk goes on below them, since a child may
    // have some.
    if (_nodeListenersMap.count(node)) _dirtyNodes.insert(node);
    forEachChild(node, [this](Node* child) { setDirtyForNode(child); });
}

void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, int flag) {
    // Flags are combined, so a pending sort of one list is not lost when the other becomes dirty.
    _priorityDirtyFlagMap[listenerID] |= flag;
}

void EventDispatcher::updateDirtyFlagForSceneGraph() {
    // Translates dirty nodes into dirty ids, as sorting works per id. A node that lost its
    // listeners in the meantime is skipped.
    for (Node* node : _dirtyNodes) {
        auto found = _nodeListenersMap.find(node);
        if (found == _nodeListenersMap.end()) continue;
        for (EventListener* listener : *found->second) setDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
    }
    _dirtyNodes.clear();
}

void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID) {
    auto found = _priorityDirtyFlagMap.find(listenerID);
    if (found == _priorityDirtyFlagMap.end() || found->second == NONE) return;
    int dirtyFlag = found->second;
    // Cleared before sorting; the scene-graph bit is put back below if that sort cannot be done
    // yet.
    found->second = NONE;

    if (dirtyFlag & FIXED_PRIORITY) sortEventListenersOfFixedPriority(listenerID);
    if (dirtyFlag & SCENE_GRAPH_PRIORITY) {
        Node* rootNode = _sceneGraph ? _sceneGraph->getRoot() : nullptr;
        if (rootNode) {
            sortEventListenersOfSceneGraphPriority(listenerID, rootNode);
        } else {
            // Without a scene there is no drawing order yet: try again at the next dispatch.
            _priorityDirtyFlagMap[listenerID] |= SCENE_GRAPH_PRIORITY;
        }
    }
}

void EventDispatcher::sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners || !listeners->getFixedPriorityListeners()) return;
    Listeners& fixed = *listeners->getFixedPriorityListeners();
    // The lowest number comes first, and the stable sort keeps equal priorities in the order in
    // which they were added.
    std::stable_sort(fixed.begin(), fixed.end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    // Counts the leading negatives, which run before the scene graph. Sorted priorities -5, -1, 1,
    // 3 give 2, so entries 0 and 1 go first and the rest last.
    size_t negatives = 0;
    while (negatives < fixed.size() && fixed[negatives]->getFixedPriority() < 0) ++negatives;
    listeners->setGt0Index(negatives);
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID,
                                                             Node* rootNode) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners || !listeners->getSceneGraphPriorityListeners()) return;
    Listeners& sceneGraph = *listeners->getSceneGraphPriorityListeners();

    // Numbers are assigned afresh for each sort, so entries of nodes that have left the scene do
    // not linger.
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    visitTarget(rootNode, true);

    // A node that got no number (outside the running scene) counts as 0: behind every drawn node.
    std::stable_sort(sceneGraph.begin(), sceneGraph.end(), [this](const EventListener* a, const EventListener* b) {
        return _nodePriorityMap[a->getAssociatedNode()] > _nodePriorityMap[b->getAssociatedNode()];
    });
}

void EventDispatcher::visitTarget(Node* node, bool isRootNode) {
    // Groups the nodes that have listeners by global z, keeping the drawing order inside each
    // group.
    _sceneGraph->visitInDrawingOrder(node, [this](Node* drawn, float globalZOrder) {
        if (_nodeListenersMap.count(drawn)) _globalZOrderNodeMap[globalZOrder].push_back(drawn);
    });

    if (!isRootNode) return;
    std::vector<float> globalZOrders;
    globalZOrders.reserve(_globalZOrderNodeMap.size());
    for (const auto& entry : _globalZOrderNodeMap) globalZOrders.push_back(entry.first);
    // Global z outranks the order of the visit. If A and B at z 0 are visited first and C at z -1
    // last, the numbers are C 1, A 2, B 3. The descending sort of the caller then puts B first, so
    // the node drawn on top gets the event before those beneath it.
    std::sort(globalZOrders.begin(), globalZOrders.end());
    for (float globalZOrder : globalZOrders) {
        for (Node* drawn : _globalZOrderNodeMap[globalZOrder]) _nodePriorityMap[drawn] = ++_nodePriorityIndex;
    }
    _globalZOrderNodeMap.clear();
}

void EventDispatcher::forEachChild(Node* node, const std::function<void(Node*)>& visit) {
    // Without a scene graph nothing is visited, so the recursive calls stop at the node itself.
    if (_sceneGraph) _sceneGraph->forEachChild(node, visit);
}

// ---------------------------------------------------------------------------
// Dispatching

// References to long-lived strings: a dispatch every frame makes no copy of its id.
const EventListener::ListenerID& EventDispatcher::listenerIdFor(Event* event) {
    static const EventListener::ListenerID touch = kTouchOneByOneId;
    static const EventListener::ListenerID keyboard = "__em_keyboard";
    static const EventListener::ListenerID acceleration = "__em_acceleration";
    static const EventListener::ListenerID mouse = "__em_mouse";
    static const EventListener::ListenerID focus = "__em_focus_event";
    static const EventListener::ListenerID controller = "__em_controller";
    static const EventListener::ListenerID none;
    switch (event->getType()) {
        case Event::Type::TOUCH:
            return touch;
        case Event::Type::KEYBOARD:
            return keyboard;
        case Event::Type::ACCELERATION:
            return acceleration;
        case Event::Type::MOUSE:
            return mouse;
        case Event::Type::FOCUS:
            return focus;
        case Event::Type::GAME_CONTROLLER:
            return controller;
        case Event::Type::CUSTOM:
            // This reference lives inside the event, so the id must not be used after the event is
            // gone.
            return static_cast<EventCustom*>(event)->getEventName();
    }
    return none;
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!_isEnabled || !event) return;
    // Must come before any sort, since it turns moved nodes into the flags that sortEventListeners
    // reads.
    updateDirtyFlagForSceneGraph();
    // From here on additions and removals are queued, until the guard goes out of scope.
    DispatchGuard guard(_inDispatch);

    // Touch events serve two listener ids and track claims, so they take their own path, which
    // also calls updateListeners itself.
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }

    const EventListener::ListenerID& listenerID = listenerIdFor(event);
    sortEventListeners(listenerID);
    if (EventListenerVector* listeners = getListeners(listenerID)) {
        auto onEvent = [event](EventListener* listener) {
            event->setCurrentTarget(listener->getAssociatedNode());
            listener->getCallback()(event);
            return event->isStopped();
        };
        // Mouse events take the camera-aware walk that touches use; the other kinds do not depend
        // on what a camera shows.
        if (event->getType() == Event::Type::MOUSE) {
            dispatchTouchEventToListeners(listeners, onEvent);
        } else {
            dispatchEventToListeners(listeners, onEvent);
        }
    }
    // Runs while the guard is still held, which is why updateListeners treats a depth of 1 as the
    // outermost dispatch.
    updateListeners(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData) {
    // The event lives on the stack, so listeners must not keep a pointer to it, or to its name,
    // after their callback returns.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners, const ListenerHandler& onEvent) {
    // Additions and removals are deferred during a dispatch, so the vectors keep their size
    // until a handler stops the walk.
    Listeners* fixed = listeners->getFixedPriorityListeners();
    Listeners* sceneGraph = listeners->getSceneGraphPriorityListeners();

    // Shared by both fixed loops: the second one continues where the negatives ended.
    size_t i = 0;
    if (fixed) {
        // The stored count dates from the last sort, so it is capped at the present size.
        size_t negatives = std::min(listeners->getGt0Index(), fixed->size());
        for (; i < negatives; ++i) {
            EventListener* listener = (*fixed)[i];
            if (isCallable(listener) && onEvent(listener)) return;
        }
    }
    if (sceneGraph) {
        for (size_t j = 0; j < sceneGraph->size(); ++j) {
            EventListener* listener = (*sceneGraph)[j];
            if (isCallable(listener) && onEvent(listener)) return;
        }
    }
    if (fixed) {
        for (; i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (isCallable(listener) && onEvent(listener)) return;
        }
    }
}

void EventDispatcher::dispatchTouchEventToListeners(EventListenerVector* listeners, const ListenerHandler& onEvent) {
    Listeners* fixed = listeners->getFixedPriorityListeners();
    Listeners* sceneGraph = listeners->getSceneGraphPriorityListeners();

    size_t i = 0;
    if (fixed) {
        size_t negatives = std::min(listeners->getGt0Index(), fixed->size());
        for (; i < negatives; ++i) {
            EventListener* listener = (*fixed)[i];
            if (isCallable(listener) && onEvent(listener)) return;
        }
    }

    if (sceneGraph && _sceneGraph && _sceneGraph->getRoot()) {
        // The callable listeners are collected once for all cameras. The bare pointers stay valid
        // because a listener removed by a handler keeps its list reference until the sweep. One
        // that is merely paused by an earlier handler is still called in this round.
        Listeners snapshot;
        snapshot.reserve(sceneGraph->size());
        for (EventListener* listener : *sceneGraph) {
            if (isCallable(listener)) snapshot.push_back(listener);
        }
        bool stopped = false;
        // The camera drawn last sees the touch first.
        _sceneGraph->forEachCamera([&](unsigned short cameraFlag) {
            for (EventListener* listener : snapshot) {
                // An earlier handler may have removed the listener and destroyed its node.
                if (!listener->isRegistered()) continue;
                Node* node = listener->getAssociatedNode();
                // The listener is called only for cameras that show its node. With mask 2 it is
                // skipped for camera flag 1 and called for flag 2; with mask 3 it is called for
                // both, unless a handler stops the walk.
                if (!node || (_sceneGraph->getCameraMask(node) & cameraFlag) == 0) continue;
                if (onEvent(listener)) {
                    stopped = true;
                    break;
                }
            }
            return stopped;
        });
        // Without this return, a touch stopped or swallowed in the scene would still reach the
        // positive fixed priorities.
        if (stopped) return;
    }

    if (fixed) {
        for (; i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (isCallable(listener) && onEvent(listener)) return;
        }
    }
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    sortEventListeners(kTouchOneByOneId);
    sortEventListeners(kTouchAllAtOnceId);

    EventListenerVector* oneByOneListeners = getListeners(kTouchOneByOneId);
    EventListenerVector* allAtOnceListeners = getListeners(kTouchAllAtOnceId);
    if (!oneByOneListeners && !allAtOnceListeners) return;

    // Swallowed touches need to be taken out only when all-at-once listeners exist to be spared
    // them.
    const bool isNeedsMutableSet = oneByOneListeners && allAtOnceListeners;
    // Copied, so the loop below walks its own list whatever handlers do to the event. The second
    // copy shrinks as touches are swallowed.
    const std::vector<Touch*> originalTouches = event->getTouches();
    std::vector<Touch*> mutableTouches(originalTouches);

    if (oneByOneListeners) {
        // Moves in step with the loop over `originalTouches`. For touches 1, 2, 3 with 2
        // swallowed, erase leaves the iterator on 3, and the all-at-once listeners later receive 1
        // and 3.
        auto mutableTouchesIter = mutableTouches.begin();
        for (Touch* touch : originalTouches) {
            bool isSwallowed = false;
            auto onTouchEvent = [&](EventListener* l) {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                if (!listener->isRegistered()) return false;
                event->setCurrentTarget(listener->getAssociatedNode());

                bool isClaimed = false;
                std::vector<Touch*>& claimed = listener->_claimedTouches;
                EventTouch::EventCode eventCode = event->getEventCode();
                if (eventCode == EventTouch::EventCode::BEGAN) {
                    if (listener->onTouchBegan) {
                        isClaimed = listener->onTouchBegan(touch, event);
                        // The handler may have removed its own listener, and a removed listener
                        // records no claim. A recorded claim is what lets the later moved, ended
                        // and cancelled events of this touch reach the listener.
                        if (isClaimed && listener->isRegistered()) claimed.push_back(touch);
                    }
                } else if (std::find(claimed.begin(), claimed.end(), touch) != claimed.end()) {
                    isClaimed = true;
                    switch (eventCode) {
                        case EventTouch::EventCode::MOVED:
                            if (listener->onTouchMoved) listener->onTouchMoved(touch, event);
                            break;
                        case EventTouch::EventCode::ENDED:
                            if (listener->onTouchEnded) listener->onTouchEnded(touch, event);
                            // The touch is over, so the claim is dropped, but only after the
                            // handler has run. With no handler set it is dropped as well, or it
                            // would stay in the list.
                            if (listener->isRegistered() || !listener->onTouchEnded) erase(claimed, touch);
                            break;
                        case EventTouch::EventCode::CANCELLED:
                            if (listener->onTouchCancelled) listener->onTouchCancelled(touch, event);
                            if (listener->isRegistered() || !listener->onTouchCancelled) erase(claimed, touch);
                            break;
                        default:
                            break;
                    }
                }

                if (event->isStopped()) {
                    // The early returns after a stop skip the updateListeners call at the end, so
                    // the queued changes are applied here. The lists may be altered now because
                    // returning true ends the walk at once.
                    updateListeners(event);
                    return true;
                }
                // Claiming alone does not hide a touch from others; the listener must also be set
                // to swallow. Returning true then ends the walk for this touch only, and the next
                // touch starts a new one.
                if (isClaimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    if (isNeedsMutableSet) {
                        mutableTouchesIter = mutableTouches.erase(mutableTouchesIter);
                        isSwallowed = true;
                    }
                    return true;
                }
                return false;
            };

            // A handler's removal may have deleted an empty entry: look it up afresh.
            if (EventListenerVector* current = getListeners(kTouchOneByOneId)) {
                dispatchTouchEventToListeners(current, onTouchEvent);
            }
            // A stopped event ends altogether: the remaining touches and the all-at-once listeners
            // get nothing.
            if (event->isStopped()) return;
            // After a swallow the iterator already stands on the next touch, so moving it again
            // would skip one.
            if (!isSwallowed) ++mutableTouchesIter;
        }
        // Handlers may have caused an empty entry to be deleted, so the pointer taken at the start
        // is not reused.
        allAtOnceListeners = getListeners(kTouchAllAtOnceId);
    }

    // With every touch swallowed there is nothing left to report, and the handlers are not called
    // with an empty list.
    if (allAtOnceListeners && !mutableTouches.empty()) {
        auto onTouchesEvent = [&](EventListener* l) {
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
            if (!listener->isRegistered()) return false;
            event->setCurrentTarget(listener->getAssociatedNode());
            switch (event->getEventCode()) {
                case EventTouch::EventCode::BEGAN:
                    if (listener->onTouchesBegan) listener->onTouchesBegan(mutableTouches, event);
                    break;
                case EventTouch::EventCode::MOVED:
                    if (listener->onTouchesMoved) listener->onTouchesMoved(mutableTouches, event);
                    break;
                case EventTouch::EventCode::ENDED:
                    if (listener->onTouchesEnded) listener->onTouchesEnded(mutableTouches, event);
                    break;
                case EventTouch::EventCode::CANCELLED:
                    if (listener->onTouchesCancelled) listener->onTouchesCancelled(mutableTouches, event);
                    break;
            }
            if (event->isStopped()) {
                updateListeners(event);
                return true;
            }
            return false;
        };
        dispatchTouchEventToListeners(allAtOnceListeners, onTouchesEvent);
        if (event->isStopped()) return;
    }

    updateListeners(event);
}

// ---------------------------------------------------------------------------
// Applying the changes queued during a dispatch

void EventDispatcher::sweepUnregistered(const EventListener::ListenerID& listenerID) {
    EventListenerVector* listeners = getListeners(listenerID);
    if (!listeners) return;
    auto sweep = [this](Listeners* vector) {
        if (!vector) return;
        for (auto it = vector->begin(); it != vector->end();) {
            EventListener* listener = *it;
            if (listener->isRegistered()) {
                ++it;
                continue;
            }
            // Gives back the list's reference exactly once: the listener also leaves
            // `_toRemovedListeners`, so cleanToRemovedListeners does not release it again. The
            // release comes last because it may destroy the listener.
            it = vector->erase(it);
            erase(_toRemovedListeners, listener);
            listener->release();
        }
    };
    sweep(listeners->getSceneGraphPriorityListeners());
    sweep(listeners->getFixedPriorityListeners());
    if (listeners->getSceneGraphPriorityListeners() && listeners->getSceneGraphPriorityListeners()->empty()) {
        listeners->clearSceneGraphListeners();
    }
    if (listeners->getFixedPriorityListeners() && listeners->getFixedPriorityListeners()->empty()) {
        listeners->clearFixedListeners();
    }
}

void EventDispatcher::updateListeners(Event* event) {
    // The caller's guard is still active, so the depth is 1 in the outermost dispatch and 2 or
    // more in a nested one. A nested dispatch leaves the changes queued, because an outer walk is
    // still using the lists.
    if (_inDispatch > 1) return;

    if (event->getType() == Event::Type::TOUCH) {
        sweepUnregistered(kTouchOneByOneId);
        sweepUnregistered(kTouchAllAtOnceId);
    } else {
        sweepUnregistered(listenerIdFor(event));
    }

    // Vectors emptied by the sweep are deleted here, before the additions, which create a new
    // vector where one is needed.
    for (auto entry = _listenerMap.begin(); entry != _listenerMap.end();) {
        if (entry->second->empty()) {
            _priorityDirtyFlagMap.erase(entry->first);
            delete entry->second;
            entry = _listenerMap.erase(entry);
        } else {
            ++entry;
        }
    }

    if (!_toAddedListeners.empty()) {
        Listeners toAdd;
        // The queue is emptied by the swap before any listener is filed, so nothing in it can be
        // added twice.
        toAdd.swap(_toAddedListeners);
        for (EventListener* listener : toAdd) forceAddEventListener(listener);
    }

    // Handles removals that the sweep did not reach, such as listeners of other ids. It also
    // covers a listener removed and added again with the same kind of priority during one
    // dispatch: it counts as registered, so the sweep keeps its old entry, and one of the two
    // entries goes here.
    if (!_toRemovedListeners.empty()) cleanToRemovedListeners();
}

void EventDispatcher::cleanToRemovedListeners() {
    for (EventListener* listener : _toRemovedListeners) {
        EventListenerVector* listeners = getListeners(listener->getListenerID());
        if (listeners) {
            Listeners* sceneGraph = listeners->getSceneGraphPriorityListeners();
            Listeners* fixed = listeners->getFixedPriorityListeners();
            // Looks in the scene-graph list first and takes out a single entry, matching the
            // single release below.
            bool found = (sceneGraph && erase(*sceneGraph, listener)) || (fixed && erase(*fixed, listener));
            if (found) {
                if (sceneGraph && sceneGraph->empty()) listeners->clearSceneGraphListeners();
                if (fixed && fixed->empty()) listeners->clearFixedListeners();
            }
        }
        // This is the reference from addEventListener; the extra one taken in removeEventListener
        // was already given back there.
        listener->release();
    }
    _toRemovedListeners.clear();
}

} // namespace ember
