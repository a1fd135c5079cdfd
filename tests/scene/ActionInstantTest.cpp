/*
 * Checks that callback actions call their function once per run and then count as done. Some tests
 * queue the action on a manager and drive it with update(); others call startWithTarget() and
 * step() by hand with no manager involved. The lambdas count calls or collect nodes in locals
 * captured by reference, and the tests read what ran from those locals afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SceneFixture.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Node.h"

using namespace ember;

namespace {

class InstantActionTest : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneFixture::SetUp());
        manager = new ActionManager();
        node = Node::create();
    }
    void TearDown() override {
        manager->release();
        SceneFixture::TearDown();
    }

    ActionManager* manager = nullptr;
    Node* node = nullptr;
};

} // namespace

TEST_F(InstantActionTest, CallFuncRunsOnceInTheFirstPassAndIsRemoved) {
    int calls = 0;
    // Adding the action must not call the function yet; that waits for the first update().
    manager->addAction(CallFunc::create([&] { ++calls; }), node, false);
    manager->addAction(CallFunc::create(nullptr), node, false); // empty: runs and finishes
    EXPECT_EQ(calls, 0);
    manager->update(0.016f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    manager->update(0.016f);
    EXPECT_EQ(calls, 1);
}

TEST_F(InstantActionTest, CallBackMayRemoveItsOwnActions) {
    int calls = 0;
    CallFunc* action = CallFunc::create([&] {
        ++calls;
        manager->removeAllActionsFromTarget(node);
    });
    manager->addAction(action, node, false);
    manager->update(0.016f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(action->isDone()); // set before the call
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(InstantActionTest, CallFuncNReceivesTheNodeItRunsOn) {
    std::vector<Node*> seen;
    auto record = [&](Node* n) { seen.push_back(n); };
    manager->addAction(Sequence::create(DelayTime::create(0.5f), CallFuncN::create(record), nullptr), node, false);
    // An interval drops the delta of its first step, so this zero update uses that step up. The
    // 0.5 that follows then completes the delay and reaches the callback in the same pass.
    manager->update(0.0f);
    manager->update(0.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], node);

    CallFuncN* empty = CallFuncN::create(nullptr);
    empty->startWithTarget(node);
    empty->step(0.0f);
    EXPECT_TRUE(empty->isDone());
}

TEST_F(InstantActionTest, CloneAndReverseCopyTheFunction) {
    int calls = 0;
    CallFunc* plain = CallFunc::create([&] { ++calls; });
    std::vector<Node*> seen;
    CallFuncN* withNode = CallFuncN::create([&](Node* n) { seen.push_back(n); });

    for (CallFunc* copy : {plain->clone(), plain->reverse()}) {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, plain);
        copy->startWithTarget(node);
        EXPECT_FALSE(copy->isDone());
        copy->step(5.0f); // any delta: update(1)
        EXPECT_TRUE(copy->isDone());
    }
    // One call from each copy; plain itself was never started.
    EXPECT_EQ(calls, 2);

    for (CallFuncN* copy : {withNode->clone(), withNode->reverse()}) {
        ASSERT_NE(copy, nullptr);
        copy->startWithTarget(node);
        copy->step(0.0f);
    }
    // Both copies pass on the node given to startWithTarget(), in the order they were stepped.
    EXPECT_EQ(seen, (std::vector<Node*>{node, node}));
    EXPECT_FLOAT_EQ(plain->getDuration(), 0.0f);
}
