/*
 * Checks the actions that hold other actions: sequences, spawns and endless repeats. Probe
 * children write their starts, updates and stops into one journal owned by the fixture, so a test
 * can compare the exact order of calls across children. Most timing checks go through run(), which
 * starts an action and steps it by hand; a manager is used where finishing matters. Because the
 * journal is shared, a test clears it before the part it wants to look at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionProbe.h"
#include "SceneFixture.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Node.h"

using namespace ember;
using scene_test::ProbeAction;

namespace {

using Journal = std::vector<std::string>;

class SequenceTest : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneFixture::SetUp());
        node = Node::create();
    }

    // All probes of a test write to the same journal, which keeps the interleaving of their calls.
    // A clone's name gets a ' added and a reverse's name a ~.
    ProbeAction* probe(const std::string& name, float duration) { return ProbeAction::create(name, duration, &log); }

    // Starts the action and steps it once per delta, as the action manager would.
    void run(Action* action, const std::vector<float>& steps) {
        // The first step after a start counts no time whatever its delta, which is why the step
        // lists begin with 0.
        action->startWithTarget(node);
        for (float dt : steps) action->step(dt);
    }

    Node* node = nullptr;
    Journal log;
};

using scene_test::captureLog;

} // namespace

TEST_F(SequenceTest, ChildrenRunInOrderWithTheirShareOfTime) {
    struct Case {
        const char* name;
        float first, second;
        std::vector<float> steps;
        Journal expected;
    };
    // The split is the first child's share of the total duration, and each child sees progress
    // rescaled to its own part. With durations 1 and 3 the split is 0.25; after 2 of 4 seconds the
    // progress is 0.5, so B gets (0.5 - 0.25) / 0.75 = 0.333333. Before B starts, A is brought to
    // 1 and stopped even if the frame jumped over its end. No row ends in "B stop", because
    // stepping does not stop the sequence itself.
    const Case cases[] = {
        {"even split",
         1,
         1,
         {0, 0.5f, 1.0f, 0.5f},
         {"A start", "A 0", "A 0.5", "A 1", "A stop", "B start", "B 0.5", "B 1"}},
        {"uneven split", 1, 3, {0, 2.0f}, {"A start", "A 0", "A 1", "A stop", "B start", "B 0.333333"}},
        {"one frame covers both", 1, 1, {0, 5.0f}, {"A start", "A 0", "A 1", "A stop", "B start", "B 1"}},
        // split 0: the zero-length first child already runs on the first step
        {"zero-length first child", 0, 2, {0, 1.0f}, {"A start", "A 1", "A stop", "B start", "B 0", "B 0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's journal, so entries of the row before would spoil the
        // comparison.
        log.clear();
        Sequence* seq = Sequence::createWithTwoActions(probe("A", c.first), probe("B", c.second));
        ASSERT_NE(seq, nullptr);
        EXPECT_FLOAT_EQ(seq->getDuration(), c.first + c.second);
        run(seq, c.steps);
        EXPECT_EQ(log, c.expected);
    }
}

// The chain is built as ((A, B), C). A single ten-second step must still carry A and B through
// their end and stop before C starts, so no child's final state is skipped in a slow frame.
TEST_F(SequenceTest, NestedChainRunsEveryChildToItsEndInOneFrame) {
    Sequence* seq = Sequence::create(probe("A", 1), probe("B", 1), probe("C", 1), nullptr);
    ASSERT_NE(seq, nullptr);
    EXPECT_FLOAT_EQ(seq->getDuration(), 3.0f);
    run(seq, {0, 10.0f});
    const Journal expected = {"A start", "A 0", "A 1", "A stop", "B start", "B 1", "B stop", "C start", "C 1"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(seq->isDone());
}

TEST_F(SequenceTest, ProgressGoingBackRewindsTheSecondChild) {
    Sequence* seq = Sequence::createWithTwoActions(probe("A", 1), probe("B", 1));
    seq->startWithTarget(node);
    // With an even split, 0.75 is half-way through B; A has already been finished and stopped.
    seq->update(0.75f);
    log.clear();
    // Going back across the split, B is first set to 0 and stopped, then A starts afresh and gets
    // 0.25 / 0.5 = 0.5.
    seq->update(0.25f);
    const Journal expected = {"B 0", "B stop", "A start", "A 0.5"};
    EXPECT_EQ(log, expected);

    log.clear();
    seq->stop(); // stops the child of the latest update only
    EXPECT_EQ(log, Journal{"A stop"});
    EXPECT_EQ(seq->getTarget(), nullptr);
}

TEST_F(SequenceTest, InstantLastChildRunsOnceAndHoldsTheSequenceUntilItHasRun) {
    int calls = 0;
    auto* manager = new ActionManager();
    // The instant has no duration, so the split is 1 and its turn comes when progress reaches 1.
    Sequence* seq = Sequence::create(MoveBy::create(1, Vec2(10, 0)), CallFunc::create([&] { ++calls; }), nullptr);
    manager->addAction(seq, node, false);

    manager->update(0.5f); // first tick
    // The first tick counted no time, so progress is 0.5 now and the call is still to come.
    manager->update(0.5f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 1u);
    manager->update(0.5f); // progress reaches 1
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);

    // Driven again at its end, the instant does not run a second time.
    seq->startWithTarget(node);
    // A new start makes the instant due again, which brings the count to 2; the repeated update at
    // 1 leaves it there.
    seq->update(1.0f);
    EXPECT_EQ(calls, 2);
    seq->update(1.0f);
    EXPECT_EQ(calls, 2);
    manager->release();
}

TEST_F(SequenceTest, BuildingFromListsAndVectors) {
    // A single action is paired with a do-nothing partner.
    ProbeAction* only = probe("A", 2);
    Sequence* single = Sequence::create(only, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 2.0f);
    EXPECT_NE(dynamic_cast<ExtraAction*>(single->getSecondAction()), nullptr);
    single->startWithTarget(node);
    // The partner adds no time, so the first child's share is 2 / 2 = 1.
    EXPECT_FLOAT_EQ(single->getSplit(), 1.0f);

    // The cast gives the null first action its type; the second nullptr ends the argument list.
    // With no actions there is nothing to build, and the result is null.
    EXPECT_EQ(Sequence::create(static_cast<FiniteTimeAction*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
    EXPECT_EQ(Spawn::create(Vector<FiniteTimeAction*>()), nullptr);

    // Vectors are paired left to right: ((a, b), c).
    Vector<FiniteTimeAction*> three;
    three.pushBack(probe("A", 1));
    three.pushBack(probe("B", 2));
    three.pushBack(probe("C", 3));
    Sequence* seq = Sequence::create(three);
    ASSERT_NE(seq, nullptr);
    EXPECT_FLOAT_EQ(seq->getDuration(), 6.0f);
    EXPECT_EQ(seq->getSecondAction(), three.at(2));
    auto* inner = dynamic_cast<Sequence*>(seq->getFirstAction());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getFirstAction(), three.at(0));

    // The same three actions serve again, because just the structure is checked and neither group
    // is run. A spawn lasts as long as its longest child, 3, where the sequence lasts the sum, 6.
    Spawn* spawn = Spawn::create(three);
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);

    Vector<FiniteTimeAction*> one;
    one.pushBack(probe("D", 4));
    Spawn* lone = Spawn::create(one);
    ASSERT_NE(lone, nullptr);
    EXPECT_FLOAT_EQ(lone->getDuration(), 4.0f);
}

TEST_F(SequenceTest, MissingPartsAreLoggedAndRefused) {
    std::string out = captureLog([&] { EXPECT_EQ(Sequence::createWithTwoActions(probe("A", 1), nullptr), nullptr); });
    EXPECT_NE(out.find("Sequence::initWithTwoActions error: action is nullptr!!"), std::string::npos);

    out = captureLog([&] { EXPECT_EQ(Spawn::createWithTwoActions(nullptr, probe("A", 1)), nullptr); });
    EXPECT_NE(out.find("Spawn::initWithTwoActions error: action is nullptr!"), std::string::npos);

    out = captureLog([&] { EXPECT_EQ(RepeatForever::create(nullptr), nullptr); });
    EXPECT_NE(out.find("RepeatForever::initWithAction error:action is nullptr!"), std::string::npos);

    Sequence* seq = Sequence::createWithTwoActions(probe("A", 1), probe("B", 1));
    out = captureLog([&] { seq->startWithTarget(nullptr); });
    EXPECT_NE(out.find("Sequence::startWithTarget error: target is nullptr!"), std::string::npos);
    // A refused start leaves no trace: the original target is still null.
    EXPECT_EQ(seq->getOriginalTarget(), nullptr);

    Spawn* spawn = Spawn::createWithTwoActions(probe("A", 1), probe("B", 1));
    out = captureLog([&] { spawn->startWithTarget(nullptr); });
    EXPECT_NE(out.find("Spawn::startWithTarget error: target is nullptr!"), std::string::npos);
    EXPECT_EQ(spawn->getOriginalTarget(), nullptr);

    // A child without a reverse makes the reverse fail.
    Sequence* withMoveTo = Sequence::createWithTwoActions(MoveTo::create(1, Vec2(1, 1)), probe("B", 1));
    // MoveTo's reverse is null, and handing it to the pair constructor gives the same message as a
    // missing child.
    out = captureLog([&] { EXPECT_EQ(withMoveTo->reverse(), nullptr); });
    EXPECT_NE(out.find("Sequence::initWithTwoActions error: action is nullptr!!"), std::string::npos);
}

TEST_F(SequenceTest, CloneAndReverse) {
    Sequence* seq = Sequence::createWithTwoActions(probe("A", 1), probe("B", 2));

    Sequence* copy = seq->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<ProbeAction*>(copy->getFirstAction())->name(), "A'");
    EXPECT_EQ(static_cast<ProbeAction*>(copy->getSecondAction())->name(), "B'");
    EXPECT_FLOAT_EQ(copy->getDuration(), 3.0f);

    // Undoing a sequence means reversing the children and also swapping their order. The spawn
    // below keeps its order, since its children run side by side.
    Sequence* back = seq->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<ProbeAction*>(back->getFirstAction())->name(), "B~");
    EXPECT_EQ(static_cast<ProbeAction*>(back->getSecondAction())->name(), "A~");

    // Equal durations matter here: a shorter child would be wrapped in a padding sequence, and the
    // casts to ProbeAction would be wrong.
    Spawn* spawn = Spawn::createWithTwoActions(probe("A", 1), probe("B", 1));
    Spawn* spawnBack = spawn->reverse();
    ASSERT_NE(spawnBack, nullptr);
    EXPECT_EQ(static_cast<ProbeAction*>(spawnBack->getFirstAction())->name(), "A~");
    EXPECT_EQ(static_cast<ProbeAction*>(spawn->clone()->getSecondAction())->name(), "B'");

    DelayTime* delay = DelayTime::create(1.5f);
    EXPECT_FLOAT_EQ(delay->clone()->getDuration(), 1.5f);
    EXPECT_FLOAT_EQ(delay->reverse()->getDuration(), 1.5f);
    EXPECT_NE(ExtraAction::create()->reverse(), nullptr);
    EXPECT_FLOAT_EQ(ExtraAction::create()->getDuration(), 0.0f);
}

TEST_F(SequenceTest, SpawnRunsBothAndPadsTheShorter) {
    ProbeAction* a = probe("A", 1);
    ProbeAction* b = probe("B", 3);
    Spawn* spawn = Spawn::createWithTwoActions(a, b);
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3.0f);
    EXPECT_EQ(spawn->getSecondAction(), b); // the longer child stays as it is
    EXPECT_NE(dynamic_cast<Sequence*>(spawn->getFirstAction()), nullptr);

    // B starts with the spawn, while A waits inside its padding sequence, which starts its child
    // at the first update; hence "B start" comes first. After one of three seconds the padding
    // sequence reaches its split of 1/3, so A gets 1 and is stopped.
    run(spawn, {0, 1.0f, 1.0f});
    // The short child reaches its end at a third of the way and then idles.
    const Journal expected = {"B start", "A start", "A 0", "B 0", "A 1", "A stop", "B 0.333333", "B 0.666667"};
    EXPECT_EQ(log, expected);

    log.clear();
    spawn->stop();
    EXPECT_EQ(log, Journal{"B stop"}); // A was already stopped by its padding sequence
}

TEST_F(SequenceTest, RepeatForeverCarriesTheOvershoot) {
    struct Case {
        const char* name;
        std::vector<float> steps;
        int starts;
        float elapsed;
        bool innerDone;
    };
    // On reaching its end the inner action restarts and receives the time left over: 1.25 seconds
    // leave 0.25. A remainder longer than one duration is reduced by whole cycles, so 3 seconds
    // leave 2, which becomes 0. A remainder of exactly one duration is kept, so after 2 seconds
    // the restarted action stands at 1 and is already done; the next step of 0.5 restarts it
    // again.
    const Case cases[] = {
        {"not yet at the end", {0, 0.75f}, 1, 0.75f, false},
        {"exactly at the end", {0, 1.0f}, 2, 0.0f, false},
        {"overshoot carried", {0, 0.25f, 1.0f}, 2, 0.25f, false},
        {"two cycles over: remainder 0", {0, 3.0f}, 2, 0.0f, false},
        {"one cycle over: not reduced", {0, 2.0f}, 2, 1.0f, true},
        {"finished one restarts next step", {0, 2.0f, 0.5f}, 3, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeAction* inner = probe("A", 1);
        RepeatForever* repeat = RepeatForever::create(inner);
        ASSERT_NE(repeat, nullptr);
        run(repeat, c.steps);
        EXPECT_EQ(inner->starts, c.starts);
        EXPECT_FLOAT_EQ(inner->getElapsed(), c.elapsed);
        EXPECT_EQ(inner->isDone(), c.innerDone);
        // The repeat itself does not report done, even when its inner action does, so it goes on
        // until it is removed.
        EXPECT_FALSE(repeat->isDone());
    }
}

TEST_F(SequenceTest, RepeatForeverLeavesItsInnerActionAlone) {
    // A zero-length inner action runs once and is never restarted.
    DelayTime* zero = DelayTime::create(0);
    RepeatForever* once = RepeatForever::create(zero);
    run(once, {0, 1, 1});
    EXPECT_TRUE(zero->isDone());

    ProbeAction* inner = probe("A", 1);
    RepeatForever* repeat = RepeatForever::create(inner);
    run(repeat, {0, 0.5f});
    // Drops the entries from the run, so that whatever is in the journal afterwards comes from
    // stop().
    log.clear();
    repeat->stop();
    EXPECT_TRUE(log.empty()); // the inner action is not stopped
    EXPECT_EQ(repeat->getTarget(), nullptr);

    auto* back = repeat->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<ProbeAction*>(back->getInnerAction())->name(), "A~");
    EXPECT_EQ(static_cast<ProbeAction*>(repeat->clone()->getInnerAction())->name(), "A'");
}
