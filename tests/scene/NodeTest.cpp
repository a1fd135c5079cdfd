/*
 * Exercises nodes through their public calls: ordering, lookup, pattern search, life cycle,
 * transforms, visiting, colour cascades and ownership. Nodes from create() belong to the
 * autorelease pool, so tests use plain pointers and retain only what must be counted or kept
 * longer; objects made with new are released by hand. Life cycle and drawing tests let recording
 * nodes write to one shared journal and compare its exact order, clearing it between stages. Time
 * passes only when a test updates the scheduler itself.
 */
#include "ember/scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ember/core/Scheduler.h"
#include "ember/scene/Action.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Scene.h"
#include "tests/scene/SceneFixture.h"

using namespace ember;
using scene_test::apply;
using scene_test::Journal;
using scene_test::RecordingNode;

namespace {

class NodeTest : public scene_test::SceneFixture {};

// Returns the new child, so calls can be nested to build a chain: the inner call makes the parent
// that the outer call adds to. The parent must not be null.
Node* named(const std::string& name, Node* parent, int z = 0) {
    Node* node = Node::create();
    parent->addChild(node, z, name);
    return node;
}

// Reads the list in its present order without sorting it, so a test can look at it both before and
// after sortAllChildren().
std::vector<std::string> namesOf(const Node* parent) {
    std::vector<std::string> names;
    for (Node* child : parent->getChildren()) names.push_back(child->getName());
    return names;
}

// Path of a node below the root, e.g. "a1/b1".
std::string pathOf(const Node* node, const Node* root) {
    std::string path = node->getName();
    // Walks upwards and puts each ancestor's name in front, leaving the root out. The null check
    // ends the walk for a node that does not hang below the root.
    for (const Node* p = node->getParent(); p && p != root; p = p->getParent()) path = p->getName() + "/" + path;
    return path;
}

} // namespace

// ---------------------------------------------------------------------------
// Ordering

TEST_F(NodeTest, ArrivalCounterAdvancesOnEveryAddAndReorder) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    // The counter is shared by all nodes, including those of earlier tests, so the expected
    // numbers are relative to this reading.
    unsigned int before = Node::getGlobalOrderOfArrival();
    parent->addChild(a);
    parent->addChild(b);
    EXPECT_EQ(a->getOrderOfArrival(), before + 1);
    EXPECT_EQ(b->getOrderOfArrival(), before + 2);
    // The z stays 0, yet reorderChild still draws a new arrival number, the third since the
    // reading above.
    parent->reorderChild(a, 0);
    EXPECT_EQ(a->getOrderOfArrival(), before + 3);
    EXPECT_EQ(Node::getGlobalOrderOfArrival(), before + 3);
}

TEST_F(NodeTest, ChildrenSortByZThenArrival) {
    Node* parent = Node::create();
    named("z0-first", parent, 0);
    named("zneg1-first", parent, -1);
    named("z0-second", parent, 0);
    named("z2", parent, 2);
    named("zneg1-second", parent, -1);
    named("zneg5", parent, -5);
    // Sorting is lazy: the list keeps arrival order until it is asked to sort.
    EXPECT_EQ(namesOf(parent).front(), "z0-first");
    parent->sortAllChildren();
    EXPECT_EQ(namesOf(parent),
              (std::vector<std::string>{"zneg5", "zneg1-first", "zneg1-second", "z0-first", "z0-second", "z2"}));
}

TEST_F(NodeTest, ReorderWithSameZMovesBehindButSetLocalZOrderWithSameZDoesNothing) {
    Node* parent = Node::create();
    Node* a = named("a", parent);
    named("b", parent);
    named("c", parent);
    parent->sortAllChildren();

    unsigned int arrival = a->getOrderOfArrival();
    // The z is already 0, so the setter returns before touching the arrival number. reorderChild
    // below has no such shortcut: it gives "a" the newest number, which places it behind "b" and
    // "c".
    a->setLocalZOrder(0);
    EXPECT_EQ(a->getOrderOfArrival(), arrival);
    parent->sortAllChildren();
    EXPECT_EQ(namesOf(parent), (std::vector<std::string>{"a", "b", "c"}));

    parent->reorderChild(a, 0);
    parent->sortAllChildren();
    EXPECT_EQ(namesOf(parent), (std::vector<std::string>{"b", "c", "a"}));

    // A new z through the child reaches the parent's reorder.
    a->setLocalZOrder(-3);
    EXPECT_EQ(a->getLocalZOrder(), -3);
    parent->sortAllChildren();
    EXPECT_EQ(namesOf(parent), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(NodeTest, OrderKeyHoldsNegativeZInHighHalf) {
    Node* node = Node::create();
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int; a
    // literal of a wider type would stop the braced list from having one element type.
    for (int z : {-1, 0, 1, -2147483647 - 1, 2147483647}) {
        node->storeLocalZOrder(z);
        EXPECT_EQ(node->getLocalZOrder(), z);
    }
    // With -1 in the high half the key is negative whatever arrival number the other half holds.
    // Comparing keys as signed numbers therefore orders by z first and by arrival among equal z.
    node->storeLocalZOrder(-1);
    node->updateOrderOfArrival();
    EXPECT_LT(node->getOrderKey(), 0);
    EXPECT_EQ(node->getOrderOfArrival(), Node::getGlobalOrderOfArrival());
}

// ---------------------------------------------------------------------------
// Names, tags, removal

TEST_F(NodeTest, TagAndNameForms) {
    Node* parent = Node::create();
    Node* byName = Node::create();
    byName->setTag(3);
    parent->addChild(byName, 0, "hero");
    EXPECT_EQ(byName->getTag(), 3); // the name form leaves the tag

    Node* byTag = Node::create();
    byTag->setName("old");
    parent->addChild(byTag, 0, 7);
    EXPECT_EQ(byTag->getName(), ""); // the tag form clears the name

    Node* untagged = named("plain", parent);
    EXPECT_EQ(parent->getChildByTag(7), byTag);
    // A node that was never given a tag reads as -1. The other two children carry 3 and 7, so this
    // search can only find the plain one.
    EXPECT_EQ(parent->getChildByTag(-1), untagged);
    EXPECT_EQ(parent->getChildByName("hero"), byName);
    EXPECT_EQ(parent->getChildByName("her"), nullptr);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);
    EXPECT_EQ(byTag->getDescription(), "<Node | Tag = 7");
}

TEST_F(NodeTest, RemovingAbsentChildrenChangesNothing) {
    Node* parent = Node::create();
    Node* child = named("kid", parent);
    Node* stranger = Node::create();
    parent->removeChild(stranger);
    parent->removeChildByTag(42);
    parent->removeChildByName("nobody");
    EXPECT_EQ(parent->getChildrenCount(), 1u);

    // The count is now 3: the pool's reference, the parent's and this one. Removal gives back the
    // parent's, which leaves the 2 checked below.
    child->retain();
    parent->removeChildByName("kid");
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getReferenceCount(), 2u); // ours and the pool's
    EXPECT_EQ(child->getName(), "kid");        // a removed child keeps its name
    child->release();
}

TEST_F(NodeTest, GetSceneFindsOnlyASceneRoot) {
    Scene* scene = Scene::create();
    Node* layer = named("layer", scene);
    Node* leaf = named("leaf", layer);
    EXPECT_EQ(leaf->getScene(), scene);
    // A scene is not inside itself, so callers that may hold the scene node have to expect null.
    EXPECT_EQ(scene->getScene(), nullptr);

    // The topmost node here is a plain Node, so the search ends in null instead of returning
    // whatever root it reached.
    Node* root = Node::create();
    Node* orphan = named("orphan", root);
    EXPECT_EQ(orphan->getScene(), nullptr);
}

// ---------------------------------------------------------------------------
// Pattern search

TEST_F(NodeTest, EnumerateChildrenPatterns) {
    // root ─ a1 ─ b1 ─ b1
    //      │    └ b2
    //      ├ a2 ─ b1
    //      └ x_y ─ b1
    Node* root = Node::create();
    Node* a1 = named("a1", root);
    // The inner call adds a1/b1 and the outer one hangs a second "b1" below it, which lets the
    // recursive patterns find a match beneath another match.
    named("b1", named("b1", a1));
    named("b2", a1);
    named("b1", named("a2", root));
    named("b1", named("x_y", root));

    struct Case {
        const char* pattern;
        std::vector<std::string> found;
    };
    // Paths are listed in callback order, so the cases also fix the walk: "//b1" reports a1/b1 and
    // then a1/b1/b1 before it moves on to a2. For "b1/.." the callback gets the "b1" nodes
    // themselves, not their parents, and x_y/b1 is absent because the underscore is not
    // alphanumeric.
    const Case cases[] = {
        {"a1", {"a1"}},
        {"a.*", {"a1", "a2"}},
        {"a", {}}, // the expression must match the whole name
        {"a1/b.*", {"a1/b1", "a1/b2"}},
        {".*/b1", {"a1/b1", "a2/b1", "x_y/b1"}},
        {"a1/b1/b1", {"a1/b1/b1"}},
        {"//b1", {"a1/b1", "a1/b1/b1", "a2/b1", "x_y/b1"}},
        {"//b2", {"a1/b2"}},
        {"b1/..", {"a1/b1", "a2/b1"}}, // only under alphanumeric names
        {"//", {}},                    // too short to be recursive
        {"a1/", {}},                   // an empty rest matches only empty names
        {"a[", {}},                    // malformed expression: nothing, no throw
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        root->enumerateChildren(c.pattern, [&](Node* node) {
            found.push_back(pathOf(node, root));
            // False means keep searching, so every match is collected.
            return false;
        });
        EXPECT_EQ(found, c.found) << "pattern " << c.pattern;
    }
}

TEST_F(NodeTest, EnumerateChildrenStopsWhenCallbackReturnsTrue) {
    Node* root = Node::create();
    // Three nodes called "b" at depths three, two and one, so stopping early has to work from
    // inside the recursion and not just in the root's own loop.
    named("b", named("a", named("x", root)));
    named("b", named("a", root));
    named("b", root);

    int calls = 0;
    // The second call returns true. The count stays at 2 only if that result is passed up through
    // all levels. The limit of 99 below is never reached, so all three matches are seen there.
    root->enumerateChildren("//b", [&](Node*) { return ++calls == 2; });
    EXPECT_EQ(calls, 2);

    calls = 0;
    root->enumerateChildren("//b", [&](Node*) { return ++calls == 99; });
    EXPECT_EQ(calls, 3);

    root->enumerateChildren("b", nullptr); // an empty callback is ignored
}

TEST_F(NodeTest, EnumerateChildrenCallbackMayRemoveWhatItFinds) {
    Node* root = Node::create();
    // Even indices become "drop" and odd ones "keep", so the list alternates. A walk over the live
    // list would have it change underneath while the callback removes nodes.
    for (int i = 0; i < 6; ++i) named(i % 2 ? "keep" : "drop", root);
    root->enumerateChildren("drop", [](Node* node) {
        node->removeFromParent();
        return false;
    });
    EXPECT_EQ(namesOf(root), (std::vector<std::string>{"keep", "keep", "keep"}));
}

// ---------------------------------------------------------------------------
// Life cycle

TEST_F(NodeTest, LifeCycleOrder) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    RecordingNode* child = RecordingNode::create("child", &journal);
    root->addChild(child);
    child->addChild(RecordingNode::create("grand", &journal));
    EXPECT_TRUE(journal.empty()); // adding under a node that is not running calls no hook

    // Each hook runs through the whole tree, parent first, before the call returns. That is why
    // the journal is grouped by hook and not by node.
    root->onEnter();
    root->onEnterTransitionDidFinish();
    EXPECT_TRUE(root->isRunning());
    EXPECT_TRUE(child->isRunning());
    root->onExitTransitionDidStart();
    root->onExit();
    root->cleanup();
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(journal, (Journal{"enter:root", "enter:child", "enter:grand", "enterDone:root", "enterDone:child",
                                "enterDone:grand", "exitStart:root", "exitStart:child", "exitStart:grand", "exit:root",
                                "exit:child", "exit:grand", "cleanup:root", "cleanup:child", "cleanup:grand"}));
}

TEST_F(NodeTest, ParentIsNotRunningWhileChildrenEnterOrExit) {
    struct Probe : Node {
        std::vector<bool> parentRunning;
        void onEnter() override {
            // Read before the base call, so this is the parent's flag at the moment it reaches its
            // children. It is set only after the children have entered and cleared before they
            // exit, hence false both times.
            parentRunning.push_back(getParent()->isRunning());
            Node::onEnter();
        }
        void onExit() override {
            parentRunning.push_back(getParent()->isRunning());
            Node::onExit();
        }
    };
    Node* parent = Node::create();
    // new leaves the test with one reference and addChild takes another. After the release below
    // the parent is the only owner, and the probe stays valid as long as the parent does.
    auto* probe = new Probe();
    parent->addChild(probe);
    probe->release();
    parent->onEnter();
    parent->onExit();
    EXPECT_EQ(probe->parentRunning, (std::vector<bool>{false, false}));
}

TEST_F(NodeTest, ChildEnteringMayAddSiblings) {
    // The first child grows its parent's list past its reserved room while
    // the parent walks that list.
    struct Spawner : Node {
        void onEnter() override {
            // The parent does not count as running yet, so addChild calls no hook on these nodes.
            // They start running only because the parent's walk also reaches children appended
            // during it.
            for (int i = 0; i < 8; ++i) getParent()->addChild(Node::create());
            Node::onEnter();
        }
    };
    Node* parent = Node::create();
    auto* spawner = new Spawner();
    parent->addChild(spawner);
    spawner->release();
    parent->addChild(Node::create());
    parent->onEnter();
    // The spawner, the plain sibling and the eight added nodes make 10.
    ASSERT_EQ(parent->getChildrenCount(), 10u);
    for (Node* child : parent->getChildren()) EXPECT_TRUE(child->isRunning());
    parent->onExit();
}

TEST_F(NodeTest, AddAndRemoveUnderRunningNode) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    root->onEnter();

    // Transition not finished: enter only.
    root->addChild(RecordingNode::create("early", &journal));
    root->onEnterTransitionDidFinish();
    // The root has finished its transition, so a child added now gets both enter hooks at once.
    root->addChild(RecordingNode::create("late", &journal));
    EXPECT_EQ(journal, (Journal{"enter:root", "enter:early", "enterDone:root", "enterDone:early", "enter:late",
                                "enterDone:late"}));

    journal.clear();
    // The flag only decides whether cleanup follows; the two exit hooks are called either way.
    root->removeChildByName("early", false);
    root->removeChildByName("late", true);
    EXPECT_EQ(journal, (Journal{"exitStart:early", "exit:early", "exitStart:late", "exit:late", "cleanup:late"}));

    journal.clear();
    root->addChild(RecordingNode::create("x", &journal));
    root->addChild(RecordingNode::create("y", &journal));
    // Drops the enter entries of "x" and "y" so that only the removal is compared. Children are
    // removed one at a time: "x" gets both exit hooks before "y" gets its first.
    journal.clear();
    root->removeAllChildrenWithCleanup(false);
    EXPECT_EQ(journal, (Journal{"exitStart:x", "exit:x", "exitStart:y", "exit:y"}));
    root->onExit();
}

TEST_F(NodeTest, CallbacksArePausedUntilEnterAndDroppedByCleanup) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    RecordingNode* node = RecordingNode::create("n", &journal);
    node->retain();
    node->scheduleUpdate();
    node->schedule(EMBER_SCHEDULE_SELECTOR(RecordingNode::tick));

    // Both callbacks are registered but paused, and these updates do not start the timer's clock
    // either. That is why two updates after onEnter() give two update calls but only one tick.
    scheduler->update(0.016f);
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 0);
    EXPECT_EQ(node->ticks, 0);

    node->onEnter();
    scheduler->update(0.016f); // a timer's first update only starts its clock
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 2);
    EXPECT_EQ(node->ticks, 1);

    node->onExit(); // removal without cleanup keeps the callbacks, paused
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 2);
    // Entering again resumes the timer with its clock already started, so the next update ticks at
    // once and brings the count to 2.
    node->onEnter();
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 3);

    node->onExit();
    node->cleanup();
    // Entering resumes only what is still registered. Cleanup removed both callbacks, so the
    // counts stay at 3 and 2.
    node->onEnter();
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 3);
    EXPECT_EQ(node->ticks, 2);
    node->onExit();
    node->release();
}

TEST_F(NodeTest, ScheduleOnceRunsExactlyOnceAfterItsDelay) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    RecordingNode* node = RecordingNode::create("n", &journal);
    node->retain();
    node->onEnter();
    node->scheduleOnce(EMBER_SCHEDULE_SELECTOR(RecordingNode::tick), 0.05f);
    // The first update starts the clock and the next two add 0.02 each, so 0.04 has passed and the
    // delay of 0.05 is not reached. The fourth update brings it to 0.06 and fires; the nine after
    // that show it does not repeat.
    for (int i = 0; i < 3; ++i) scheduler->update(0.02f);
    EXPECT_EQ(node->ticks, 0);
    for (int i = 0; i < 10; ++i) scheduler->update(0.02f);
    EXPECT_EQ(node->ticks, 1);
    node->onExit();
    node->cleanup();
    node->release();
}

TEST_F(NodeTest, ActionsRunPausedUntilEnterAndStopOnCleanup) {
    struct Endless : Action {
        int steps = 0;
        void step(float) override { ++steps; }
        // Never done, so the action cannot end by itself and only pausing or cleanup can stop the
        // steps.
        bool isDone() const override { return false; }
    };
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    Node* node = Node::create();
    auto* action = new Endless();
    action->setTag(4);
    // The action gets its target and can be found by tag at once, even though it is paused and
    // takes no step before the node enters.
    node->runAction(action);
    EXPECT_EQ(action->getTarget(), node);
    EXPECT_EQ(node->getActionByTag(4), action);
    scheduler->update(0.016f);
    EXPECT_EQ(action->steps, 0);

    node->onEnter();
    scheduler->update(0.016f);
    EXPECT_EQ(action->steps, 1);
    node->onExit();
    scheduler->update(0.016f);
    EXPECT_EQ(action->steps, 1);

    node->cleanup();
    EXPECT_EQ(node->getActionByTag(4), nullptr);
    // Only the reference from new is left, so cleanup has given back the one taken when the action
    // was run.
    EXPECT_EQ(action->getReferenceCount(), 1u);
    action->release();
}

// ---------------------------------------------------------------------------
// Transforms

namespace {

// One row of the transform table: a point in node space and where it must land in parent space.
// setup is a plain function pointer, so the lambdas in the table cannot capture anything.
struct TransformCase {
    const char* what;
    void (*setup)(Node*);
    Vec3 in;
    Vec3 out;
};

// The tolerance covers rounding in the trigonometry, where a cosine of 90 degrees does not come
// out as exactly 0. The text names the failing row.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

} // namespace

TEST_F(NodeTest, NodeToParentTransformMapsPointsAsComputedByHand) {
    const float s30 = 0.5f, c30 = std::sqrt(3.f) / 2.f;
    const TransformCase cases[] = {
        {"translate by the position minus the anchor offset",
         [](Node* n) {
             // The anchor lies at (50, 25) in the node, so the node's corner lands at (10 - 50, 20
             // - 25) = (-40, -5).
             n->setContentSize(Size(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setPosition(10, 20);
         },
         {0, 0, 0},
         {-40, -5, 0}},
        {"rotation turns clockwise", [](Node* n) { n->setRotation(90); }, {1, 0, 0}, {0, -1, 0}},
        {"scale about the anchor",
         [](Node* n) {
             // The anchor (5, 5) sits on the position (0, 0). The point (10, 10) is (5, 5) away
             // from it, which scales to (10, 15).
             n->setContentSize(Size(10, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setScale(2, 3);
         },
         {10, 10, 0},
         {10, 15, 0}},
        {"scale Z", [](Node* n) { n->setScaleZ(4); }, {0, 0, 1}, {0, 0, 4}},
        {"skew X shears x by tan", [](Node* n) { n->setSkewX(45); }, {0, 1, 0}, {1, 1, 0}},
        {"skew Y shears y by tan", [](Node* n) { n->setSkewY(45); }, {1, 0, 0}, {1, 1, 0}},
        {"rotation skew X tilts the Y axis", [](Node* n) { n->setRotationSkewX(30); }, {0, 1, 0}, {s30, c30, 0}},
        {"rotation skew X keeps the X axis", [](Node* n) { n->setRotationSkewX(30); }, {1, 0, 0}, {1, 0, 0}},
        {"rotation skew Y tilts the X axis", [](Node* n) { n->setRotationSkewY(30); }, {1, 0, 0}, {c30, -s30, 0}},
        {"rotation about X lifts y into z", [](Node* n) { n->setRotation3D(Vec3(90, 0, 0)); }, {0, 1, 0}, {0, 0, 1}},
        {"rotation about Y pushes x into -z", [](Node* n) { n->setRotation3D(Vec3(0, 90, 0)); }, {1, 0, 0}, {0, 0, -1}},
        {"ignored anchor puts the corner at the position",
         [](Node* n) {
             // The corner would land at (-50, -25); ignoring the anchor adds that offset back.
             n->setContentSize(Size(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setIgnoreAnchorPointForPosition(true);
         },
         {0, 0, 0},
         {0, 0, 0}},
        {"ignored anchor still rotates about the anchor",
         [](Node* n) {
             // The corner is (-50, -25) from the anchor. A clockwise quarter turn maps (x, y) to
             // (y, -x), giving (-25, 50), and adding the anchor (50, 25) back gives (25, 75).
             n->setContentSize(Size(100, 50));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setIgnoreAnchorPointForPosition(true);
             n->setRotation(90);
         },
         {0, 0, 0},
         {25, 75, 0}},
        {"position Z", [](Node* n) { n->setPosition3D(Vec3(1, 2, 3)); }, {0, 0, 0}, {1, 2, 3}},
        {"all together: scale, rotate, then translate",
         [](Node* n) {
             // With the anchor at (2, 1), the point (4, 1) is (2, 0) away. Scaling gives (4, 0),
             // the turn (0, -4) and the position (100, 96). Another order of steps would end
             // elsewhere.
             n->setContentSize(Size(4, 2));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setScale(2);
             n->setRotation(90);
             n->setPosition(100, 100);
         },
         {4, 1, 0},
         {100, 96, 0}},
    };
    for (const TransformCase& c : cases) {
        Node* node = Node::create();
        c.setup(node);
        expectNear(apply(node->getNodeToParentTransform(), c.in.x, c.in.y, c.in.z), c.out, c.what);
        // The inverse maps back.
        expectNear(apply(node->getParentToNodeTransform(), c.out.x, c.out.y, c.out.z), c.in, c.what);
    }
}

TEST_F(NodeTest, DifferingRotationSkewsKeepZOutOfTheQuaternion) {
    Node* node = Node::create();
    node->setRotationSkewX(30);
    // Skew X is 30 and skew Y still 0, which is not a plain rotation about Z, so the quaternion
    // leaves Z out.
    EXPECT_FLOAT_EQ(node->getRotationQuat().z, 0.f);
    node->setRotationSkewY(30);
    // Both skews now agree and Z comes back in. A quaternion holds the sine of half the angle, so
    // 30 degrees gives sin(15) = 0.2588, negative because positive angles turn clockwise.
    EXPECT_NEAR(node->getRotationQuat().z, -std::sin(15.f * 0.017453292f), 1e-6f);
}

TEST_F(NodeTest, RotationSettersCompareWithSkewX) {
    Node* node = Node::create();
    node->setRotationSkewX(30);
    node->setRotation(30); // equal to skew X: nothing, skew Y stays 0
    EXPECT_EQ(node->getRotationSkewY(), 0.f);
    // The same comparison guards this setter. To make skew Y follow at an angle skew X already
    // has, it must be set through setRotationSkewY.
    node->setRotation3D(Vec3(0, 0, 30));
    EXPECT_EQ(node->getRotationSkewY(), 0.f);
    node->setRotation(45);
    EXPECT_EQ(node->getRotationSkewY(), 45.f);
}

TEST_F(NodeTest, RotationQuatGivesBackEulerAngles) {
    Node* source = Node::create();
    source->setRotation3D(Vec3(20, 10, 30));
    Node* node = Node::create();
    node->setRotationQuat(source->getRotationQuat());
    EXPECT_NEAR(node->getRotation3D().x, 20.f, 1e-3f);
    EXPECT_NEAR(node->getRotation3D().y, 10.f, 1e-3f);
    EXPECT_NEAR(node->getRotation(), 30.f, 1e-3f);
    // Both skews have to be written together, since differing ones would keep Z out of the
    // quaternion.
    EXPECT_EQ(node->getRotationSkewY(), node->getRotationSkewX());
    const Mat4& a = source->getNodeToParentTransform();
    const Mat4& b = node->getNodeToParentTransform();
    // Comparing the matrices checks the rotation itself, whatever angles were chosen to express
    // it.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << i;
}

TEST_F(NodeTest, TinyAnchorAndSizeChangesAreIgnored) {
    Node* node = Node::create();
    node->setContentSize(Size(100, 100));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setAnchorPoint(Vec2(0.5f + 1e-8f, 0.5f));
    node->setContentSize(Size(100 + 1e-8f, 100));
    EXPECT_EQ(node->getAnchorPoint().x, 0.5f);
    EXPECT_EQ(node->getAnchorPointInPoints(), Vec2(50, 50));
    // The anchor in points is derived from the size and must follow it: 0.5 * 200 = 100 and 0.5 *
    // 100 = 50.
    node->setContentSize(Size(200, 100));
    EXPECT_EQ(node->getAnchorPointInPoints(), Vec2(100, 50));
}

TEST_F(NodeTest, WorldConversionsWalkTheParents) {
    Node* root = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    root->addChild(parent);
    parent->addChild(child);
    root->setPosition(1000, 0);
    parent->setPosition(100, 0);
    parent->setScale(2);
    child->setPosition(10, 10);

    // The child moves (1, 0) to (11, 10), the parent scales that to (22, 20) and adds 100, and the
    // root adds 1000: (1122, 20).
    Vec2 world = child->convertToWorldSpace(Vec2(1, 0));
    EXPECT_FLOAT_EQ(world.x, 1000 + 100 + 2 * 11);
    EXPECT_FLOAT_EQ(world.y, 20);
    Vec2 local = child->convertToNodeSpace(world);
    EXPECT_NEAR(local.x, 1, 1e-4f);
    EXPECT_NEAR(local.y, 0, 1e-4f);

    // Up to but not including the ancestor.
    EXPECT_FLOAT_EQ(apply(child->getNodeToParentTransform(parent), 0, 0).x, 10);
    // The child's origin (10, 10) is doubled and shifted by the parent to x = 120. The root's own
    // 1000 is left out because the root is the ancestor asked for.
    Vec3 inRoot = apply(child->getNodeToParentTransform(root), 0, 0);
    EXPECT_FLOAT_EQ(inRoot.x, 100 + 20);
    AffineTransform affine = child->getNodeToParentAffineTransform(root);
    EXPECT_FLOAT_EQ(affine.tx, 120);
    EXPECT_FLOAT_EQ(affine.a, 2);
    AffineTransform inverse = child->getWorldToNodeAffineTransform();
    EXPECT_FLOAT_EQ(inverse.a, 0.5f);
}

TEST_F(NodeTest, BoundingBoxIsAxisAlignedInParentSpace) {
    Node* node = Node::create();
    node->setContentSize(Size(10, 20));
    node->setRotation(90);
    // With no anchor offset the corners turn about the origin: (10, 0) goes to (0, -10) and (0,
    // 20) to (20, 0). The box around them starts at (0, -10) and has width and height exchanged.
    Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 0, 1e-4f);
    EXPECT_NEAR(box.origin.y, -10, 1e-4f);
    EXPECT_NEAR(box.size.width, 20, 1e-4f);
    EXPECT_NEAR(box.size.height, 10, 1e-4f);
}

TEST_F(NodeTest, AdditionalTransformAppliesInNodeSpaceAndCanBeRemoved) {
    Node* node = Node::create();
    node->setScale(2);
    node->setPosition(5, 0);
    // The result is not used. The call builds the matrix first, so the check below covers adding
    // the extra transform to one that already exists.
    node->getNodeToParentTransform();
    Mat4 shift;
    Mat4::createTranslation(1, 0, 0, &shift);
    node->setAdditionalTransform(&shift);
    // The shift of 1 happens before the node's scale and so counts as 2 in the parent. Applied in
    // parent space it would give 6 instead of 7.
    EXPECT_FLOAT_EQ(apply(node->getNodeToParentTransform(), 0, 0).x, 5 + 2);
    node->setPosition(10, 0); // rebuilt matrices keep the extra transform
    EXPECT_FLOAT_EQ(apply(node->getNodeToParentTransform(), 0, 0).x, 10 + 2);
    // The inverse has to undo the shift too: (12 - 10) / 2 - 1 = 0.
    EXPECT_FLOAT_EQ(apply(node->getParentToNodeTransform(), 12, 0).x, 0);
    node->setAdditionalTransform(nullptr);
    EXPECT_FLOAT_EQ(apply(node->getNodeToParentTransform(), 0, 0).x, 10);
}

// ---------------------------------------------------------------------------
// Visiting

TEST_F(NodeTest, VisitDrawsNegativeZChildrenFirstAndSkipsHiddenSubtrees) {
    RecordingNode* parent = RecordingNode::create("parent", &journal);
    parent->addChild(RecordingNode::create("z1", &journal), 1);
    parent->addChild(RecordingNode::create("z0", &journal), 0);
    parent->addChild(RecordingNode::create("zneg1", &journal), -1);
    parent->addChild(RecordingNode::create("zneg2", &journal), -2);
    RecordingNode* hidden = RecordingNode::create("hidden", &journal);
    // This node is visible itself; it is missing from the journal only because the visit stops at
    // its hidden parent.
    hidden->addChild(RecordingNode::create("underHidden", &journal));
    parent->addChild(hidden, 5);
    hidden->setVisible(false);

    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(journal, (Journal{"draw:zneg2", "draw:zneg1", "draw:parent", "draw:z0", "draw:z1"}));
}

TEST_F(NodeTest, VisitComputesModelViewOnlyWhenSomethingChanged) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setPosition(10, 0);
    child->setPosition(1, 0);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // Element 12 is the x translation of a column-major matrix: 10 from the parent plus 1 from the
    // child.
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 11);

    // A new parent transform alone is not looked at when nothing is dirty.
    Mat4 moved;
    Mat4::createTranslation(100, 0, 0, &moved);
    parent->visit(nullptr, moved, 0);
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 11);
    // The flag tells the nodes that the transform above them changed, so they recompute: 100 + 10
    // + 1 = 111.
    parent->visit(nullptr, moved, Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 111);

    // Hiding does not dirty the transform; showing again does.
    parent->setVisible(false);
    parent->setVisible(true);
    // No flag is passed, so without the dirty mark from showing the parent the child would keep
    // its 111. The child was not touched itself; the parent's change reaches it during the visit.
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 11);
}

TEST_F(NodeTest, NormalizedPositionFollowsParentSize) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setContentSize(Size(200, 100));
    // Stores a fraction of the parent's size. The position is worked out from it during the visit,
    // so it is not up to date before that.
    child->setPositionNormalized(Vec2(0.5f, 0.5f));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));

    parent->setContentSize(Size(400, 300));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->getPosition(), Vec2(200, 150));
    // The new position is already in the matrix of the same visit, so it must be resolved before
    // the transform is computed.
    EXPECT_FLOAT_EQ(child->getModelViewTransform().m[12], 200);

    // Setting the current position changes nothing; a new one stops the tracking.
    child->setPosition(200, 150);
    // Tracking is still on, so the visit gives half of 40 by 30, which is (20, 15).
    parent->setContentSize(Size(40, 30));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->getPosition(), Vec2(20, 15));
    child->setPosition(1, 2);
    parent->setContentSize(Size(400, 300));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->getPosition(), Vec2(1, 2));
}

TEST_F(NodeTest, NormalizedPositionWithoutParentKeepsThePosition) {
    Node* node = Node::create();
    node->setPosition(3, 4);
    // There is no parent size to multiply by, so the visit leaves the last explicit position in
    // place.
    node->setPositionNormalized(Vec2(0.5f, 0.5f));
    node->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(node->getPosition(), Vec2(3, 4));
}

// ---------------------------------------------------------------------------
// Colour and opacity

TEST_F(NodeTest, OpacityCascadesOnlyWhileEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grand = Node::create();
    parent->addChild(child);
    child->addChild(grand);
    parent->setCascadeOpacityEnabled(true);
    child->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    child->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 64); // 128 * 128 / 255 = 64.25
    // The grandchild is combined with the child's displayed 64, not with its own setting of 128,
    // so the reduction carries down the tree.
    EXPECT_EQ(grand->getDisplayedOpacity(), 64); // 255 * 64 / 255

    // A child added later picks up the cascade.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);

    // Turning cascade off resets the node itself and its children.
    child->setCascadeOpacityEnabled(false);
    // The child returns to its own 128 although the parent still cascades, and the grandchild to
    // its own 255.
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grand->getDisplayedOpacity(), 255);
}

TEST_F(NodeTest, ColorCascadeOffKeepsOwnTintAndResetsChildren) {
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grand = Node::create();
    parent->addChild(child);
    child->addChild(grand);
    parent->setCascadeColorEnabled(true);
    child->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 128, 0));
    child->setColor(Color3B(128, 255, 255));
    // Each channel is multiplied and divided by 255: 255 * 128 / 255 = 128, 128 * 255 / 255 = 128
    // and 0 * 255 / 255 = 0. The child's own colour stays as it was set.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(grand->getDisplayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(child->getColor(), Color3B(128, 255, 255));

    child->setCascadeColorEnabled(false);
    // Unlike opacity, the node's displayed colour does not go back to its own (128, 255, 255): it
    // keeps the product from before. Only the children are reset.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(grand->getDisplayedColor(), Color3B(255, 255, 255));
}

// ---------------------------------------------------------------------------
// Ownership

TEST_F(NodeTest, DestroyingAParentDetachesAndReleasesChildren) {
    Node* parent = Node::create();
    Node* child = Node::create();
    // Keeps the child alive past its parent so that it can be inspected afterwards.
    child->retain();
    parent->addChild(child);
    Ref* object = Node::create();
    object->retain();
    parent->setUserObject(object);
    EXPECT_EQ(object->getReferenceCount(), 3u); // ours, the pool's and the parent's
    // The test framework calls TearDown again after the body, so the fixture's version has to cope
    // with running twice.
    scene_test::SceneFixture::TearDown();       // frees the parent: the pool held its only reference
    EXPECT_EQ(child->getParent(), nullptr);
    // Before the teardown the count was 3; the pool and the parent have each given back theirs.
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(object->getReferenceCount(), 1u);
    child->release();
    object->release();
}

TEST_F(NodeTest, CameraMaskHidesOnlyTheNodeNotItsChildren) {
    Scene* scene = Scene::create();
    RecordingNode* parent = RecordingNode::create("parent", &journal);
    parent->addChild(RecordingNode::create("behind", &journal), -1);
    parent->addChild(RecordingNode::create("front", &journal), 1);
    scene->addChild(parent);
    // The false keeps the new mask from spreading, so both children stay on the default mask 1.
    // The default camera draws what shares a bit with its flag: 2 & 1 is 0, which hides the parent
    // alone.
    parent->setCameraMask(2, false);
    scene->onEnter();
    journal.clear();

    Renderer* renderer = Director::getInstance()->getRenderer();
    scene->render(renderer, Mat4::IDENTITY, nullptr);
    EXPECT_EQ(journal, (Journal{"draw:behind", "draw:front"}));
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr); // only set during a pass

    journal.clear();
    // Now 2 & 2 matches the parent while 1 & 2 is 0 for the children, so the picture is reversed.
    scene->getDefaultCamera()->setCameraFlag(2);
    scene->render(renderer, Mat4::IDENTITY, nullptr);
    EXPECT_EQ(journal, (Journal{"draw:parent"}));

    scene->onExit();
    scene->cleanup();
}
