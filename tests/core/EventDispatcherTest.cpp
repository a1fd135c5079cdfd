/*
 * Drives the event dispatcher through registration, ordering, dispatch and removal, and checks
 * which callbacks ran and who still holds a listener. Listeners built by the helpers push short
 * tags into one journal, so a call order is compared as a list of strings. The dispatcher belongs
 * to the director and outlives a test, so whatever a test registers has to come off again at
 * tear-down: fixed listeners are remembered in a list for this, scene-graph listeners are found
 * through the scene's tree. Touch tests send lists of touches that the fixture owns until then.
 */
#include "ember/core/EventDispatcher.h"

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/EventAcceleration.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventListenerAcceleration.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/core/EventListenerMouse.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/EventTouch.h"
#include "ember/core/Touch.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Node.h"
#include "ember/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ember;

namespace {

using Journal = std::vector<std::string>;

// Each test runs inside a freshly running scene on the director's own dispatcher.
class EventDispatcherTest : public testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        dispatcher = director->getEventDispatcher();
        // Saved because the dispatcher is shared beyond this test; TearDown puts the value back,
        // even after a test that switched delivery off.
        wasEnabled = dispatcher->isEnabled();
        dispatcher->setEnabled(true);
        scene = Scene::create();
        director->replaceScene(scene);
        // Drawing one frame makes the replacement scene the running one. Without this, listeners
        // on nodes added below it would stay paused and the journals would miss their tags.
        director->drawScene();
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    void TearDown() override {
        // Listeners come off before anything else is torn down, because several callbacks capture
        // locals of the finished test body by reference and must not run again. The list may hold
        // listeners that were refused or already removed, for which the removal has no effect;
        // their pointers are still valid because the pool is cleared only further down.
        for (EventListener* listener : fixedListeners) dispatcher->removeEventListener(listener);
        dispatcher->removeEventListenersForTarget(scene, true);
        dispatcher->setEnabled(wasEnabled);
        // Gives up the reference each touch was created with. This follows the removal of the
        // listeners, which may still list claimed touches.
        for (Touch* touch : touches) touch->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        director->end();
        director->mainLoop();
    }

    // Leaves the nodes owned only by their parents, so removing one destroys it.
    void dropAutoreleased() { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // The new node is held by both the pool and its parent, so the returned pointer outlives a
    // removal from the parent unless the pool was cleared before.
    Node* addNode(Node* parent, int localZOrder = 0) {
        Node* node = Node::create();
        parent->addChild(node, localZOrder);
        return node;
    }

    // The tag is captured by value because the callback runs long after the argument is gone. The
    // listener comes back unregistered; the caller chooses fixed or scene-graph priority.
    EventListenerCustom* recorder(const std::string& eventName, const std::string& tag) {
        return EventListenerCustom::create(eventName, [this, tag](EventCustom*) { journal.push_back(tag); });
    }

    // Remembers the listener even if the dispatcher refuses it. A test that clears the pool early
    // must therefore leave only registered listeners in this list, since the list itself retains
    // nothing.
    void addFixed(EventListener* listener, int priority) {
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        fixedListeners.push_back(listener);
    }

    // Touches are not pooled: the reference from new is the fixture's own, so they survive
    // dropAutoreleased and can be sent again in a later phase of the same gesture.
    Touch* newTouch(int id, float x, float y) {
        auto* touch = new Touch();
        touch->setTouchInfo(id, x, y);
        touches.push_back(touch);
        return touch;
    }

    void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& list) {
        // A new event for each call, so a stop requested in one phase does not carry over into the
        // next.
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(list);
        dispatcher->dispatchEvent(&event);
    }

    // A one-by-one listener that writes "<tag>:<phase><touch id>" for every callback.
    EventListenerTouchOneByOne* oneByOne(const std::string& tag, bool claim, bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, tag, claim](Touch* t, Event*) {
            journal.push_back(tag + ":b" + std::to_string(t->getId()));
            // The return value decides whether this listener gets the later phases of the touch.
            // Swallowing takes effect only for a touch that is claimed.
            return claim;
        };
        listener->onTouchMoved = [this, tag](Touch* t, Event*) {
            journal.push_back(tag + ":m" + std::to_string(t->getId()));
        };
        listener->onTouchEnded = [this, tag](Touch* t, Event*) {
            journal.push_back(tag + ":e" + std::to_string(t->getId()));
        };
        return listener;
    }

    EventListenerTouchAllAtOnce* allAtOnce(const std::string& tag) {
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase. Keeping the bare phase pointer is fine because the
        // callers pass string literals. The ids are joined without a separator, so touches 0, 1
        // and 2 beginning together give "all:B012" for the tag "all", and one entry stands for one
        // call.
        auto note = [this, tag](const char* phase) {
            return [this, tag, phase](const std::vector<Touch*>& list, Event*) {
                std::string ids;
                for (Touch* t : list) ids += std::to_string(t->getId());
                journal.push_back(tag + ":" + phase + ids);
            };
        };
        listener->onTouchesBegan = note("B");
        listener->onTouchesMoved = note("M");
        listener->onTouchesEnded = note("E");
        return listener;
    }

    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    bool wasEnabled = false;
    Journal journal;
    // Plain pointers without a reference of their own; the pool or the dispatcher keeps the
    // listeners alive.
    std::vector<EventListener*> fixedListeners;
    // Owns one reference per touch, in order of creation.
    std::vector<Touch*> touches;
};

// Registered as 3, -5, 1 and scene, so the expected order can't come from registration: negative
// priorities run first in rising order, then the scene graph, then the positive ones.
TEST_F(EventDispatcherTest, NegativeFixedThenSceneGraphThenPositiveFixed) {
    addFixed(recorder("order", "3"), 3);
    addFixed(recorder("order", "-5"), -5);
    addFixed(recorder("order", "1"), 1);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("order", "scene"), addNode(scene));

    dispatcher->dispatchCustomEvent("order");
    EXPECT_EQ(journal, (Journal{"-5", "scene", "1", "3"}));
}

TEST_F(EventDispatcherTest, EqualFixedPrioritiesKeepRegistrationOrder) {
    // Three equal priorities require a stable order; a sort that may swap equal elements could
    // break this.
    for (const char* tag : {"a", "b", "c"}) addFixed(recorder("same", tag), 2);
    dispatcher->dispatchCustomEvent("same");
    EXPECT_EQ(journal, (Journal{"a", "b", "c"}));
}

TEST_F(EventDispatcherTest, FrontMostNodeIsCalledFirst) {
    Node* earlier = addNode(scene);
    Node* later = addNode(scene);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("front", "earlier"), earlier);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("front", "later"), later);

    dispatcher->dispatchCustomEvent("front");
    // Siblings with equal z-order are drawn in the order they were added, so the later one lies on
    // top and is called first.
    EXPECT_EQ(journal, (Journal{"later", "earlier"}));

    journal.clear();
    // Global z-order outranks the position in the tree: 5 against the sibling's default puts the
    // earlier node in front, and the next dispatch has to notice the change.
    earlier->setGlobalZOrder(5.0f);
    dispatcher->dispatchCustomEvent("front");
    EXPECT_EQ(journal, (Journal{"earlier", "later"}));
}

// Counts the scene-graph numbering passes that walk through it.
class CountingNode : public Node {
public:
    static CountingNode* create() {
        auto* node = new CountingNode();
        node->autorelease();
        return node;
    }
    // Counts before handing over to the base class, so a visit counts even when there is nothing
    // to sort. The base call is still needed, or the children would keep a stale order.
    void sortAllChildren() override {
        ++sorts;
        Node::sortAllChildren();
    }
    int sorts = 0;
};

TEST_F(EventDispatcherTest, SceneGraphOrderIsRebuiltOnlyWhenSomethingChanged) {
    CountingNode* counter = CountingNode::create();
    scene->addChild(counter);
    Node* a = addNode(counter);
    Node* b = addNode(counter);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("sort", "a"), a);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("sort", "b"), b);

    // The first numbering re-sorts the new children, which marks them dirty once more.
    dispatcher->dispatchCustomEvent("sort");
    dispatcher->dispatchCustomEvent("sort");
    // From here on the tree is unchanged, so neither another "sort" nor an event with a different
    // id may walk it again.
    int settled = counter->sorts;
    EXPECT_GT(settled, 0);
    dispatcher->dispatchCustomEvent("sort");
    dispatcher->dispatchCustomEvent("unrelated");
    EXPECT_EQ(counter->sorts, settled);

    // Moves a in front of b, which has z-order 0, and so makes the stored numbering stale.
    a->setLocalZOrder(3);
    dispatcher->dispatchCustomEvent("sort");
    EXPECT_GT(counter->sorts, settled);
    // Four "sort" dispatches leave four pairs. In the first three b leads because it was added
    // later; in the last a leads with z-order 3.
    EXPECT_EQ(journal, (Journal{"b", "a", "b", "a", "b", "a", "a", "b"}));
}

// Children with a negative local z-order are drawn before their parent, the others after it.
TEST_F(EventDispatcherTest, DrawingOrderFollowsTheTreeWalk) {
    Node* parent = addNode(scene);
    Node* behind = addNode(parent, -1);
    Node* inFront = addNode(parent, 1);
    Node* grandchild = addNode(behind, 0);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("tree", "parent"), parent);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("tree", "behind"), behind);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("tree", "inFront"), inFront);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("tree", "grandchild"), grandchild);

    dispatcher->dispatchCustomEvent("tree");
    // Drawn from back to front the nodes are behind, grandchild, parent, inFront. Calls go the
    // other way round, which puts a child of the hidden node ahead of that node but after the
    // parent.
    EXPECT_EQ(journal, (Journal{"inFront", "parent", "grandchild", "behind"}));

    journal.clear();
    // With -2 the node is drawn before its sibling at -1, so it moves from the first call to the
    // last.
    inFront->setLocalZOrder(-2);
    dispatcher->dispatchCustomEvent("tree");
    EXPECT_EQ(journal, (Journal{"parent", "grandchild", "behind", "inFront"}));
}

TEST_F(EventDispatcherTest, ListenersOfNodesOutsideTheSceneArePausedUntilTheyEnter) {
    Node* outside = Node::create();
    Node* inside = addNode(scene);
    auto* listener = recorder("enter", "outside");
    dispatcher->addEventListenerWithSceneGraphPriority(listener, outside);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("enter", "inside"), inside);
    // Registration alone does not make a listener active: its node is not in the running scene
    // yet, so the dispatcher pauses it.
    EXPECT_TRUE(listener->isPaused());

    dispatcher->dispatchCustomEvent("enter");
    EXPECT_EQ(journal, (Journal{"inside"}));

    // Unpaused but still outside the running scene: it has no drawing number and comes last.
    journal.clear();
    listener->setPaused(false);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("enter", "inside2"), addNode(scene));
    dispatcher->dispatchCustomEvent("enter");
    EXPECT_EQ(journal, (Journal{"inside2", "inside", "outside"}));

    journal.clear();
    // Entering the scene resumes the listener. The node is now the newest child and therefore in
    // front, so its tag moves from last to first.
    scene->addChild(outside);
    EXPECT_FALSE(listener->isPaused());
    dispatcher->dispatchCustomEvent("enter");
    EXPECT_EQ(journal, (Journal{"outside", "inside2", "inside"}));

    journal.clear();
    // Without cleanup the node leaves the scene but its listener is only paused, ready for the
    // node to come back.
    outside->removeFromParentAndCleanup(false);
    EXPECT_TRUE(listener->isPaused());
    dispatcher->dispatchCustomEvent("enter");
    EXPECT_EQ(journal, (Journal{"inside2", "inside"}));
    // The node no longer hangs below the scene, so the sweep of the scene's tree in TearDown would
    // not reach its listener.
    dispatcher->removeEventListenersForTarget(outside);
}

// A one-by-one touch listener needs its began callback, since that is where a touch is claimed.
// For an all-at-once listener one callback of its set is enough. A custom listener without a
// callback is refused, while mouse and acceleration listeners are accepted without one.
TEST_F(EventDispatcherTest, IncompleteListenersAreRefused) {
    auto* noBegan = EventListenerTouchOneByOne::create();
    noBegan->onTouchEnded = [](Touch*, Event*) {};
    auto* onlyEnded = EventListenerTouchAllAtOnce::create();
    onlyEnded->onTouchesEnded = [](const std::vector<Touch*>&, Event*) {};
    auto* emptyAllAtOnce = EventListenerTouchAllAtOnce::create();
    auto* mouse = EventListenerMouse::create();
    auto* acceleration = EventListenerAcceleration::create(nullptr);
    auto* emptyCustom = EventListenerCustom::create("x", nullptr);

    struct Case {
        EventListener* listener;
        bool accepted;
    };
    for (const Case& c : {Case{noBegan, false}, Case{onlyEnded, true}, Case{emptyAllAtOnce, false}, Case{mouse, true},
                          Case{acceleration, true}, Case{emptyCustom, false}}) {
        addFixed(c.listener, 1);
        EXPECT_EQ(c.listener->isRegistered(), c.accepted) << c.listener->getListenerID();
        // One reference is the pool's. An accepted listener has a second one from the dispatcher;
        // a refused one must not gain any.
        EXPECT_EQ(c.listener->getReferenceCount(), c.accepted ? 2u : 1u);
    }

    // Removing a listener that was never accepted must not release a reference the dispatcher does
    // not hold.
    dispatcher->removeEventListener(noBegan);
    EXPECT_EQ(noBegan->getReferenceCount(), 1u);

    // The listener is returned even though it was refused, so a non-null result does not prove
    // registration.
    EventListenerCustom* returned = dispatcher->addCustomEventListener("nothing", nullptr);
    ASSERT_NE(returned, nullptr);
    EXPECT_FALSE(returned->isRegistered());
    EXPECT_FALSE(dispatcher->hasEventListener("nothing"));
}

TEST_F(EventDispatcherTest, ListenerAddedDuringDispatchWaitsForTheNextOne) {
    auto* late = recorder("grow", "late");
    auto* lateNode = recorder("grow", "lateNode");
    Node* node = addNode(scene);
    bool added = false;
    addFixed(EventListenerCustom::create("grow",
                                         [&](EventCustom*) {
                                             journal.push_back("first");
                                             // The callback runs again in the second dispatch;
                                             // without this guard it would register the same two
                                             // listeners twice.
                                             if (added) return;
                                             added = true;
                                             addFixed(late, 2);
                                             dispatcher->addEventListenerWithSceneGraphPriority(lateNode, node);
                                         }),
             1);

    dispatcher->dispatchCustomEvent("grow");
    EXPECT_EQ(journal, (Journal{"first"}));
    EXPECT_TRUE(late->isRegistered());

    journal.clear();
    dispatcher->dispatchCustomEvent("grow");
    // Once the additions apply, normal ordering holds: the scene-graph listener comes before the
    // positive priorities 1 and 2, although it was registered last.
    EXPECT_EQ(journal, (Journal{"lateNode", "first", "late"}));
}

TEST_F(EventDispatcherTest, ListenerRemovedDuringDispatchIsNotCalledAndReleasedAtTheEnd) {
    auto* victim = recorder("shrink", "victim");
    // An extra reference keeps the listener readable after the dispatcher has let go of it.
    victim->retain();
    addFixed(EventListenerCustom::create("shrink",
                                         [&](EventCustom*) {
                                             journal.push_back("remover");
                                             dispatcher->removeEventListener(victim);
                                             // The second removal of the same listener has to do
                                             // nothing, or the dispatcher's reference would be
                                             // released twice.
                                             dispatcher->removeEventListener(victim);
                                             // Still held by the dispatcher until the dispatch ends.
                                             EXPECT_GE(victim->getReferenceCount(), 2u);
                                         }),
             1);
    addFixed(victim, 2);
    ASSERT_EQ(victim->getReferenceCount(), 3u); // ours, the pool's and the dispatcher's

    dispatcher->dispatchCustomEvent("shrink");
    EXPECT_EQ(journal, (Journal{"remover"}));
    EXPECT_FALSE(victim->isRegistered());
    // Down from three: the dispatcher released its reference once the walk was over, leaving ours
    // and the pool's.
    EXPECT_EQ(victim->getReferenceCount(), 2u);
    victim->release();
}

TEST_F(EventDispatcherTest, ListenerRemovedFromAnotherIdDuringDispatchIsReleased) {
    auto* other = recorder("other", "other");
    other->retain();
    addFixed(other, 1);
    // The removed listener sits under a different id than the one being walked, so cleaning up
    // only the current list would leave it behind.
    addFixed(EventListenerCustom::create("main", [&](EventCustom*) { dispatcher->removeEventListener(other); }), 1);

    dispatcher->dispatchCustomEvent("main");
    // Ours and the pool's; the dispatcher's reference is gone as soon as "main" ends, without
    // waiting for an "other" event.
    EXPECT_EQ(other->getReferenceCount(), 2u);
    dispatcher->dispatchCustomEvent("other");
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(dispatcher->hasEventListener("other"));
    other->release();
}

TEST_F(EventDispatcherTest, StopPropagationEndsTheWalkButPendingChangesApply) {
    auto* late = recorder("stop", "late");
    auto* removed = recorder("stop", "removed");
    addFixed(removed, 5);
    addFixed(EventListenerCustom::create("stop",
                                         [&](EventCustom* event) {
                                             journal.push_back("stopper");
                                             // Priority 3 would come after the stopper in this
                                             // same walk, as would the listeners at 2 and 5. None
                                             // of them runs, yet the addition and the removal
                                             // still take effect when the dispatch ends.
                                             addFixed(late, 3);
                                             dispatcher->removeEventListener(removed);
                                             event->stopPropagation();
                                         }),
             1);
    addFixed(recorder("stop", "after"), 2);

    dispatcher->dispatchCustomEvent("stop");
    EXPECT_EQ(journal, (Journal{"stopper"}));
    EXPECT_TRUE(late->isRegistered());
    EXPECT_FALSE(removed->isRegistered());
}

TEST_F(EventDispatcherTest, NestedDispatchDefersChangesToTheOutermost) {
    auto* late = recorder("inner", "late");
    addFixed(EventListenerCustom::create("outer",
                                         [&](EventCustom*) {
                                             addFixed(late, 1);
                                             // The nested dispatch starts after late was added,
                                             // but it still runs inside the outer one. Changes are
                                             // applied when the outermost dispatch ends, so late
                                             // is missing here and appears in the separate
                                             // dispatch below.
                                             dispatcher->dispatchCustomEvent("inner");
                                             journal.push_back("outer-done");
                                         }),
             1);
    addFixed(recorder("inner", "inner"), 1);

    dispatcher->dispatchCustomEvent("outer");
    EXPECT_EQ(journal, (Journal{"inner", "outer-done"}));
    journal.clear();
    dispatcher->dispatchCustomEvent("inner");
    EXPECT_EQ(journal, (Journal{"inner", "late"}));
}

TEST_F(EventDispatcherTest, NothingIsDeliveredWhileDisabled) {
    addFixed(recorder("off", "fixed"), 1);
    dispatcher->setEnabled(false);
    dispatcher->dispatchCustomEvent("off");
    EXPECT_TRUE(journal.empty());
}

TEST_F(EventDispatcherTest, CustomEventCarriesUserDataAndTarget) {
    Node* node = addNode(scene);
    int payload = 7;
    void* seenData = nullptr;
    Node* seenTarget = nullptr;
    dispatcher->addEventListenerWithSceneGraphPriority(EventListenerCustom::create("data",
                                                                                   [&](EventCustom* event) {
                                                                                       // Both values are copied out inside the callback
                                                                                       // because the test passes only a name and a pointer
                                                                                       // and never gets hold of the event itself.
                                                                                       seenData = event->getUserData();
                                                                                       seenTarget =
                                                                                           event->getCurrentTarget();
                                                                                   }),
                                                       node);
    dispatcher->dispatchCustomEvent("data", &payload);
    EXPECT_EQ(seenData, &payload);
    EXPECT_EQ(seenTarget, node);
}

TEST_F(EventDispatcherTest, RemovalByTargetIdAndAll) {
    Node* parent = addNode(scene);
    Node* child = addNode(parent);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("r", "parent"), parent);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("r", "child"), child);
    addFixed(recorder("r", "fixed"), 1);

    // Without the recursive flag only the parent's own listener goes; the child's stays and runs
    // before the fixed one.
    dispatcher->removeEventListenersForTarget(parent, false);
    dispatcher->dispatchCustomEvent("r");
    EXPECT_EQ(journal, (Journal{"child", "fixed"}));

    journal.clear();
    // The parent has no listener left, but the walk must still go down to the child.
    dispatcher->removeEventListenersForTarget(parent, true);
    dispatcher->dispatchCustomEvent("r");
    EXPECT_EQ(journal, (Journal{"fixed"}));

    // Removal by id covers fixed listeners too, and no entry for the id may be reported
    // afterwards.
    dispatcher->removeCustomEventListeners("r");
    EXPECT_FALSE(dispatcher->hasEventListener("r"));
}

TEST_F(EventDispatcherTest, DestroyedNodeTakesItsListenersAlong) {
    Node* node = addNode(scene);
    auto* listener = recorder("gone", "node");
    listener->retain();
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    // Must come before the removal: with the pool's reference still in place the node would only
    // leave the scene and not be destroyed. The listener is safe to inspect through the retain
    // above.
    dropAutoreleased();
    node->removeFromParent();

    EXPECT_FALSE(listener->isRegistered());
    // The listener outlives its node here, so its pointer to the node has to be cleared.
    EXPECT_EQ(listener->getAssociatedNode(), nullptr);
    dispatcher->dispatchCustomEvent("gone");
    EXPECT_TRUE(journal.empty());
    listener->release();
}

TEST_F(EventDispatcherTest, RemoveAllKeepsTheInternalIds) {
    auto* foreground = recorder("event_come_to_foreground", "foreground");
    auto* ordinary = recorder("ordinary", "ordinary");
    addFixed(foreground, 1);
    addFixed(ordinary, 1);
    foreground->retain();
    ordinary->retain();

    // The foreground id is one the engine reserves for itself, so its listener survives while the
    // ordinary one goes. It then has to be removed by pointer, as TearDown does.
    dispatcher->removeAllEventListeners();
    EXPECT_TRUE(foreground->isRegistered());
    EXPECT_FALSE(ordinary->isRegistered());
    dispatcher->dispatchCustomEvent("event_come_to_foreground");
    dispatcher->dispatchCustomEvent("ordinary");
    EXPECT_EQ(journal, (Journal{"foreground"}));
    foreground->release();
    ordinary->release();
}

TEST_F(EventDispatcherTest, AccelerationListenerGetsTheEventsOwnSample) {
    Acceleration sample;
    sample.x = 0.5;
    EventAcceleration event(sample);
    // Changed after the event was built: the listener must see 0.5, which shows that the event
    // keeps a copy instead of a reference to the sample.
    sample.x = 9.0;
    double seen = 0.0;
    addFixed(EventListenerAcceleration::create([&](Acceleration* a, Event*) { seen = a->x; }), 1);
    dispatcher->dispatchEvent(&event);
    EXPECT_DOUBLE_EQ(seen, 0.5);
}

// ---------------------------------------------------------------------------
// Touches

TEST_F(EventDispatcherTest, SwallowingHidesTheTouchFromEveryLaterListener) {
    struct Case {
        bool swallow;
        Journal expected;
    };
    // With swallowing, touch 0 is claimed by the front listener and stops there, while touch 1 is
    // not claimed and goes on to the others. Without it both listeners see both touches. The walk
    // finishes one touch with all one-by-one listeners before the next, and the all-at-once
    // listener then gets one call with what is left.
    for (const Case& c : {Case{true, {"front:b0", "front:b1", "back:b1", "all:B1"}},
                          Case{false, {"front:b0", "back:b0", "front:b1", "back:b1", "all:B01"}}}) {
        SCOPED_TRACE(c.swallow);
        journal.clear();
        Node* back = addNode(scene);
        Node* front = addNode(scene);
        // The front listener claims only touch 0.
        auto* frontListener = EventListenerTouchOneByOne::create();
        frontListener->setSwallowTouches(c.swallow);
        frontListener->onTouchBegan = [this](Touch* t, Event*) {
            journal.push_back("front:b" + std::to_string(t->getId()));
            return t->getId() == 0;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(frontListener, front);
        dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("back", false, false), back);
        addFixed(allAtOnce("all"), 1);

        dispatchTouches(EventTouch::EventCode::BEGAN, {newTouch(0, 1, 1), newTouch(1, 2, 2)});
        EXPECT_EQ(journal, c.expected);

        dispatcher->removeEventListenersForTarget(scene, true);
        // The last entry is the all-at-once listener of this round. It has to go before the next
        // case, or the second journal would contain its tag twice.
        dispatcher->removeEventListener(fixedListeners.back());
        fixedListeners.pop_back();
    }
}

TEST_F(EventDispatcherTest, OneByOneListenerFollowsOnlyTheTouchesItClaimed) {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch* t, Event*) {
        journal.push_back("b" + std::to_string(t->getId()));
        // Claims only touch 1, so touch 0 gets a began call and nothing more.
        return t->getId() == 1;
    };
    listener->onTouchMoved = [this](Touch* t, Event*) { journal.push_back("m" + std::to_string(t->getId())); };
    listener->onTouchEnded = [this](Touch* t, Event*) { journal.push_back("e" + std::to_string(t->getId())); };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, addNode(scene));

    Touch* t0 = newTouch(0, 0, 0);
    Touch* t1 = newTouch(1, 5, 5);
    dispatchTouches(EventTouch::EventCode::BEGAN, {t0, t1});
    EXPECT_EQ(listener->getClaimedTouches(), (std::vector<Touch*>{t1}));
    dispatchTouches(EventTouch::EventCode::MOVED, {t0, t1});
    dispatchTouches(EventTouch::EventCode::ENDED, {t0, t1});
    // The end of touch 1 dropped the claim, so this move is not delivered although the touch
    // object is the same.
    dispatchTouches(EventTouch::EventCode::MOVED, {t1});
    EXPECT_EQ(journal, (Journal{"b0", "b1", "m1", "e1"}));
    EXPECT_TRUE(listener->getClaimedTouches().empty());

    // The same listener under a second name, not yet a copy; the copy is made by clone() below.
    auto* clone = static_cast<EventListenerTouchOneByOne*>(listener);
    dispatchTouches(EventTouch::EventCode::BEGAN, {t1});
    EventListenerTouchOneByOne* copy = clone->clone();
    ASSERT_NE(copy, nullptr);
    // The copy takes over the claims in progress but neither the registration nor the node, so it
    // receives nothing until it is added itself.
    EXPECT_EQ(copy->getClaimedTouches(), (std::vector<Touch*>{t1}));
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_EQ(copy->getAssociatedNode(), nullptr);
}

TEST_F(EventDispatcherTest, WithOnlyAllAtOnceListenersNothingIsSwallowed) {
    addFixed(allAtOnce("all"), 1);
    dispatchTouches(EventTouch::EventCode::BEGAN, {newTouch(0, 0, 0), newTouch(1, 0, 0), newTouch(2, 0, 0)});
    // Braced arguments are evaluated from left to right, so index 1 holds the touch with id 1.
    dispatchTouches(EventTouch::EventCode::ENDED, {touches[1]});
    EXPECT_EQ(journal, (Journal{"all:B012", "all:E1"}));
}

TEST_F(EventDispatcherTest, StoppedTouchSkipsRemainingTouchesAndAllAtOnce) {
    auto* stopper = EventListenerTouchOneByOne::create();
    stopper->onTouchBegan = [this](Touch* t, Event* event) {
        journal.push_back("stop:b" + std::to_string(t->getId()));
        event->stopPropagation();
        return false;
    };
    addFixed(stopper, -1);
    addFixed(oneByOne("later", true, false), 1);
    addFixed(allAtOnce("all"), 2);

    dispatchTouches(EventTouch::EventCode::BEGAN, {newTouch(0, 0, 0), newTouch(1, 0, 0)});
    // The stop during touch 0 ends the whole event: the later listener misses touch 0, touch 1 is
    // never offered, and the all-at-once pass is skipped.
    EXPECT_EQ(journal, (Journal{"stop:b0"}));
}

TEST_F(EventDispatcherTest, TouchesReachOnlyNodesTheirCameraSees) {
    Node* seen = addNode(scene);
    Node* hidden = addNode(scene);
    // The default camera does not see mask 2. This filters touches only; the custom event below
    // still reaches the node.
    hidden->setCameraMask(2);
    const Camera* visitingInHandler = nullptr;
    auto* seenListener = oneByOne("seen", false, false);
    auto began = seenListener->onTouchBegan;
    // Wraps the helper's callback to look at the visiting camera during the call. It is set for
    // the touch callbacks and must be null again once dispatching is over.
    seenListener->onTouchBegan = [&, began](Touch* t, Event* e) {
        visitingInHandler = Camera::getVisitingCamera();
        return began(t, e);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(seenListener, seen);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("hidden", false, false), hidden);
    dispatcher->addEventListenerWithSceneGraphPriority(recorder("plain", "hidden-custom"), hidden);

    dispatchTouches(EventTouch::EventCode::BEGAN, {newTouch(0, 0, 0)});
    dispatcher->dispatchCustomEvent("plain");
    EXPECT_EQ(journal, (Journal{"seen:b0", "hidden-custom"}));
    EXPECT_EQ(visitingInHandler, scene->getDefaultCamera());
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);
}

// A button that removes its own node when pressed must not leave the dispatcher with a
// dangling node or listener.
TEST_F(EventDispatcherTest, ListenerWhoseNodeIsDestroyedInItsCallback) {
    Node* button = addNode(scene);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    listener->onTouchEnded = [this, button](Touch*, Event*) {
        journal.push_back("clicked");
        // The pool no longer holds the node, so this destroys it and unregisters the listener
        // whose callback is still running. The listener itself has to live until the dispatch
        // ends, as the lambda is stored in it.
        button->removeFromParent();
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, button);
    dispatcher->addEventListenerWithSceneGraphPriority(oneByOne("under", true, false), addNode(scene, -1));
    addFixed(allAtOnce("all"), 1);

    // Registered listeners stay alive through the dispatcher and nodes through their parents; this
    // only removes the pool's share so that the button can really be destroyed.
    dropAutoreleased();
    Touch* touch = newTouch(0, 0, 0);
    dispatchTouches(EventTouch::EventCode::BEGAN, {touch});
    dispatchTouches(EventTouch::EventCode::ENDED, {touch});
    dispatchTouches(EventTouch::EventCode::BEGAN, {touch});
    // Unregistered by then, the button no longer swallows the end it was handling.
    EXPECT_EQ(journal, (Journal{"clicked", "all:E0", "under:b0", "all:B0"}));
}

// An entry emptied after a dispatch stays in the table until a later removal walk deletes
// it; that walk may run inside a touch callback.
TEST_F(EventDispatcherTest, TouchEntryDeletedByARemovalInsideATouchCallback) {
    auto* all = allAtOnce("all");
    addFixed(all, 1);
    addFixed(EventListenerCustom::create("drop", [&](EventCustom*) { dispatcher->removeEventListener(all); }), 1);
    // Leaves the all-at-once entry empty but still in the table when the touch below begins.
    dispatcher->dispatchCustomEvent("drop");

    auto* stranger = EventListenerCustom::create("never", [](EventCustom*) {});
    auto* listener = oneByOne("one", false, false);
    auto began = listener->onTouchBegan;
    listener->onTouchBegan = [&, began](Touch* t, Event* e) {
        // This listener was never registered, so the call removes nothing; what matters is the
        // walk it causes. The walk can delete the empty all-at-once entry before the pass that
        // would use it, so that pass must not rely on an entry looked up earlier.
        dispatcher->removeEventListener(stranger);
        return began(t, e);
    };
    addFixed(listener, 1);

    dispatchTouches(EventTouch::EventCode::BEGAN, {newTouch(0, 0, 0)});
    EXPECT_EQ(journal, (Journal{"one:b0"}));
}

TEST(Event, NewEventsAreNotStoppedAndHaveNoTarget) {
    EventCustom custom("name");
    EventTouch touch;
    // The casts give the braced list a single element type; the two different pointer types could
    // not be deduced together.
    for (Event* event : {static_cast<Event*>(&custom), static_cast<Event*>(&touch)}) {
        EXPECT_FALSE(event->isStopped());
        EXPECT_EQ(event->getCurrentTarget(), nullptr);
    }
    EXPECT_EQ(custom.getType(), Event::Type::CUSTOM);
    EXPECT_EQ(custom.getUserData(), nullptr);
    EXPECT_EQ(touch.getType(), Event::Type::TOUCH);
    EXPECT_EQ(touch.getEventCode(), EventTouch::EventCode::BEGAN);
}

} // namespace
