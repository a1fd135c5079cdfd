/*
 * Steps action timelines by hand through a private ActionManager and checks the frame reached, the
 * node's position, the callbacks, cloning and reference counts. The fixture pairs a root node with
 * a ten-frame action whose timeline moves that node, so its x divided by ten is the frame last
 * applied. The action binds to nodes when run() adds it to the manager, after which a test picks a
 * range with a goto or play call. Time passes only through update(): at 60 frames per second, a
 * step of 1/30 s is two frames.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/Frame.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Node.h"

using namespace ember;
using namespace studio::timeline;

namespace {

const float kFrame = 1.0f / 60;

// A node carrying the action tag by which timelines find it.
Node* taggedNode(int actionTag) {
    // The action tag sits in a ComExtensionData component and is separate from the node's own tag.
    // A node without the component cannot be matched to a timeline.
    Node* node = Node::create();
    auto* data = studio::ComExtensionData::create();
    data->setActionTag(actionTag);
    node->addComponent(data);
    return node;
}

// x moves 10 points per frame from frame 0 to frame `end`: the x shows the frame applied.
Timeline* positionTimeline(int actionTag, unsigned int end = 10) {
    // The first frame keeps its defaults, index 0 and position (0, 0). With `end` 10 the second
    // lies at x = 100, so frame 4 shows as x = 40.
    Timeline* timeline = Timeline::create();
    timeline->setActionTag(actionTag);
    auto* from = PositionFrame::create();
    auto* to = PositionFrame::create();
    to->setFrameIndex(end);
    to->setPosition(Vec2(10.0f * end, 0));
    timeline->addFrame(from);
    timeline->addFrame(to);
    return timeline;
}

class ActionTimelineTest : public ::testing::Test {
protected:
    // Builds everything anew for each test, so no callback, range or binding carries over.
    void SetUp() override {
        // Called for its effect only: the director exists before the first node is made.
        Director::getInstance();
        manager = new ActionManager();
        root = taggedNode(1);
        // Unlike the action tag 1, so a test can tell which of the two tags the action takes over.
        root->setTag(900);
        root->setActionManager(manager);
        action = ActionTimeline::create();
        action->setDuration(10);
        action->addTimeline(positionTimeline(1));
    }
    // The order matters. Removing the actions lets go of the node, release() gives back the
    // reference that came from `new`, and clearing the pool frees the nodes, which then drop their
    // hold on the manager.
    void TearDown() override {
        // The manager holds the node that holds the manager.
        manager->removeAllActions();
        manager->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Starting the action on root is what binds its timelines, so a goto call made before this
    // moves no node.
    void run() { manager->addAction(action, root, false); }

    // Steps and notes the current frame after each.
    std::vector<int> steps(int count, float dt) {
        std::vector<int> frames;
        for (int i = 0; i < count; ++i) {
            manager->update(dt);
            frames.push_back(action->getCurrentFrame());
        }
        return frames;
    }

    // Owned through `new` and released in TearDown. The two pointers below are kept alive by the
    // autorelease pool and, once run, by the manager.
    ActionManager* manager = nullptr;
    Node* root = nullptr;
    ActionTimeline* action = nullptr;
};

} // namespace

// The target itself takes part, so the fixture's timeline with tag 1 binds to root. A parent is
// visited before its children: tag 3 binds to `first` and is then rebound to `second`. Tag 4
// matches no node and stays unbound.
TEST_F(ActionTimelineTest, StartingBindsTimelinesByActionTagAndTakesTheTargetsTag) {
    Node* plain = Node::create(); // no component: passed over, its children still visited
    Node* deep = taggedNode(2);
    Node* first = taggedNode(3);
    Node* second = taggedNode(3);
    root->addChild(plain);
    plain->addChild(deep);
    root->addChild(first);
    first->addChild(second);
    Timeline* deepLine = positionTimeline(2);
    Timeline* shared = positionTimeline(3);
    Timeline* unbound = positionTimeline(4);
    action->addTimeline(deepLine);
    action->addTimeline(shared);
    action->addTimeline(unbound);

    run();
    EXPECT_EQ(action->getTag(), 900);
    EXPECT_EQ(action->getTarget(), root);
    EXPECT_EQ(action->getTimelines().at(0)->getNode(), root);
    EXPECT_EQ(deepLine->getNode(), deep);
    EXPECT_EQ(shared->getNode(), second); // the last one visited stays bound
    // Frames keep a node pointer of their own, so rebinding has to reach them too, or they would
    // go on moving the earlier node.
    EXPECT_EQ(shared->getFrames().at(0)->getNode(), second);
    EXPECT_EQ(unbound->getNode(), nullptr);
}

TEST_F(ActionTimelineTest, PlaysOnceLandingOnWholeFramesAndStopsAtTheEnd) {
    std::vector<int> lastFrameAt;
    // Records the frame as seen from inside the callback, which proves that the current frame is
    // already 10 when it runs.
    action->setLastFrameCallFunc([&] { lastFrameAt.push_back(action->getCurrentFrame()); });
    run();
    action->gotoFrameAndPlay(0, 10, false);
    EXPECT_FLOAT_EQ(root->getPositionX(), 0);

    EXPECT_EQ(steps(5, 1.0f / 30), (std::vector<int>{2, 4, 6, 8, 10}));
    EXPECT_FLOAT_EQ(root->getPositionX(), 100);
    EXPECT_EQ(lastFrameAt, (std::vector<int>{10}));
    EXPECT_TRUE(action->isPlaying());

    // This step would reach frame 12. Only now does playing end, with frame and time held at 10
    // and no second last-frame call.
    steps(1, 1.0f / 30);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 10);
    // The product is taken in float and then widened. Working out 10.0 / 60 in double would differ
    // by more than this macro allows.
    EXPECT_DOUBLE_EQ(action->getTime(), double(kFrame * 10));
    steps(3, 1.0f / 30);
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_EQ(lastFrameAt.size(), 1u);
}

// The sixth step would reach frame 12 and goes back to 0, not to 2: what lies beyond the end is
// dropped, and counting resumes from the start frame.
TEST_F(ActionTimelineTest, LoopingRestartsAtTheStartFrame) {
    run();
    action->gotoFrameAndPlay(0, 10, true);
    steps(5, 1.0f / 30);
    EXPECT_EQ(steps(1, 1.0f / 30), (std::vector<int>{0}));
    EXPECT_FLOAT_EQ(root->getPositionX(), 0);
    EXPECT_TRUE(action->isPlaying());
    EXPECT_EQ(steps(2, 1.0f / 30), (std::vector<int>{2, 4}));
}

// No step lands on frame 10 here, yet the end frame must still be applied to the node and the
// last-frame callback must run exactly once.
TEST_F(ActionTimelineTest, PlayOnceFromFarBeforeTheEndSnapsToTheEndFrame) {
    int lastFrameCalls = 0;
    action->setLastFrameCallFunc([&] { ++lastFrameCalls; });
    run();
    action->gotoFrameAndPlay(0, 10, false);
    steps(1, 0.5f); // 30 frames in one step: past the end
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_FLOAT_EQ(root->getPositionX(), 100);
    EXPECT_EQ(lastFrameCalls, 1);
}

// Each part takes away one thing that stepping needs: the duration, the playing state, then the
// timelines. The steps of 0.1 s are six frames each, so any progress would show, and the time is
// checked because it must stand still as well.
TEST_F(ActionTimelineTest, DoesNothingWithoutDurationTimelinesOrPlay) {
    run();
    action->setDuration(0);
    action->gotoFrameAndPlay(0, 10, false);
    steps(3, 0.1f);
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_EQ(action->getTime(), 0.0);

    action->setDuration(10);
    action->pause();
    steps(3, 0.1f);
    EXPECT_EQ(action->getTime(), 0.0);
    action->resume();
    EXPECT_TRUE(action->isPlaying());
    action->stop();
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getTarget(), root); // stop only pauses
    // Since the action does not report itself done, the manager keeps it and it can be played
    // again after a stop.
    EXPECT_FALSE(action->isDone());

    ActionTimeline* empty = ActionTimeline::create();
    empty->setDuration(10);
    manager->addAction(empty, root, false);
    // Sets this action playing, so the lack of timelines is the only thing left to hold its time
    // at zero.
    empty->start();
    steps(3, 0.1f);
    EXPECT_EQ(empty->getTime(), 0.0);
}

// The marker x = -1 is a value the timeline never produces, so an unwanted apply would overwrite
// it. Half a frame leaves the frame at 0 and moves only the time. Adding 0.6 gives 1.1 frames,
// which applies whole frame 1 and x = 10, not 11.
TEST_F(ActionTimelineTest, StepsShorterThanAFrameOnlyAdvanceTime) {
    run();
    action->gotoFrameAndPlay(0, 10, false);
    root->setPositionX(-1);
    manager->update(kFrame * 0.5f);
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_FLOAT_EQ(root->getPositionX(), -1);
    EXPECT_NEAR(action->getTime(), kFrame * 0.5, 1e-9);
    manager->update(kFrame * 0.6f);
    EXPECT_EQ(action->getCurrentFrame(), 1);
    EXPECT_FLOAT_EQ(root->getPositionX(), 10);
}

TEST_F(ActionTimelineTest, TimeSpeedScalesTheDelta) {
    run();
    action->setTimeSpeed(2);
    action->gotoFrameAndPlay(0, 10, false);
    EXPECT_EQ(steps(2, kFrame), (std::vector<int>{2, 4}));
}

// A file's time speed may be any float. Far below the start the frame stops at an int's end;
// NaN and speeds past the end frame finish the play there.
TEST_F(ActionTimelineTest, TimeSpeedsOfAnySizeKeepTheFrameAnInt) {
    // Speed 2 is the ordinary case: one step of a frame's length lands on frame 2. The extreme
    // values give frame numbers no int can hold, where a plain conversion from floating point is
    // undefined in C++.
    const struct {
        float speed;
        int frame;
    } cases[] = {{2, 2}, {1e30f, 10}, {INFINITY, 10}, {NAN, 10}, {-1e30f, INT_MIN}, {-INFINITY, INT_MIN}};
    for (const auto& c : cases) {
        // Starts the same action afresh for each speed. The pool's reference keeps it alive after
        // the manager has dropped it at the end of a round.
        run();
        action->setTimeSpeed(c.speed);
        action->gotoFrameAndPlay(0, 10, false);
        EXPECT_EQ(steps(1, kFrame), (std::vector<int>{c.frame})) << c.speed;
        manager->removeAllActions();
    }
}

// Steps of two frames land on 2, 4, 6 and 8, so the callbacks on 3 and 5 stay silent. On one frame
// they run in order of name, "a" before "b", although "b" was added first. Adding under a frame
// and name already in use replaces the function, which is why "8 old" never appears.
TEST_F(ActionTimelineTest, FrameEndCallbacksRunOnlyOnFramesLandedOn) {
    std::vector<std::string> calls;
    action->addFrameEndCallFunc(3, "three", [&] { calls.push_back("3"); });
    action->addFrameEndCallFunc(5, "five", [&] { calls.push_back("5"); });
    action->addFrameEndCallFunc(4, "b", [&] { calls.push_back("4b"); });
    action->addFrameEndCallFunc(4, "a", [&] {
        calls.push_back("4a");
        action->removeFrameEndCallFunc(4, "b"); // the running copy still calls b
    });
    // A null function may be registered; frame 6 is landed on and must pass over it.
    action->addFrameEndCallFunc(6, "empty", nullptr);
    action->addFrameEndCallFunc(8, "x", [&] { calls.push_back("8 old"); });
    action->addFrameEndCallFunc(8, "x", [&] { calls.push_back("8"); });
    run();
    action->gotoFrameAndPlay(0, 10, false);
    steps(4, 1.0f / 30);
    EXPECT_EQ(calls, (std::vector<std::string>{"4a", "4b", "8"}));

    // The removal made during the first play takes effect here: "b" is gone, while "a" is still
    // registered.
    calls.clear();
    action->gotoFrameAndPlay(0, 10, false);
    steps(2, 1.0f / 30);
    EXPECT_EQ(calls, (std::vector<std::string>{"4a"}));

    calls.clear();
    action->removeFrameEndCallFuncs(4);
    action->clearFrameEndCallFuncs();
    action->gotoFrameAndPlay(0, 10, false);
    steps(5, 1.0f / 30);
    EXPECT_TRUE(calls.empty());
}

// An animation info is a named frame range, and its callback runs when playback lands on the
// range's last frame.
TEST_F(ActionTimelineTest, AnimationInfosPlayRangesAndCallTheirEnd) {
    std::vector<std::string> ends;
    action->addAnimationInfo(AnimationInfo("intro", 0, 4, [&] { ends.push_back("intro"); }));
    action->addAnimationInfo(AnimationInfo("intro", 2, 8, [&] { ends.push_back("second"); }));
    action->addAnimationInfo(AnimationInfo("outro", 6, 10));
    EXPECT_TRUE(action->hasAnimationInfo("intro"));
    EXPECT_EQ(action->getAnimationInfo("intro").endIndex, 4); // the first stays
    EXPECT_FALSE(action->hasAnimationInfo("idle"));
    run();

    action->play("outro", false);
    EXPECT_EQ(action->getStartFrame(), 6);
    EXPECT_EQ(action->getEndFrame(), 10);
    // play() applies the range's first frame at once, with no step in between: frame 6 gives x =
    // 60.
    EXPECT_FLOAT_EQ(root->getPositionX(), 60);
    action->play("idle", true); // unknown: nothing changes
    EXPECT_EQ(action->getStartFrame(), 6);

    action->play("intro", false);
    // The steps land on 2 and then on 4, where the callback runs; the third finds the range
    // finished and stops playing.
    steps(3, 1.0f / 30);
    EXPECT_EQ(ends, (std::vector<std::string>{"intro"}));
    EXPECT_FALSE(action->isPlaying());

    ends.clear();
    action->setAnimationEndCallFunc("outro", [&] { ends.push_back("outro"); });
    // No info has this name, so the function is not kept and never runs.
    action->setAnimationEndCallFunc("idle", [&] { ends.push_back("idle"); });
    action->play("outro", false);
    steps(2, 1.0f / 30);
    EXPECT_EQ(ends, (std::vector<std::string>{"outro"}));

    ends.clear();
    action->removeAnimationInfo("intro");
    action->removeAnimationInfo("idle");
    EXPECT_FALSE(action->hasAnimationInfo("intro"));
    // Plays the whole range without naming an animation. It lands on 4, where the removed "intro"
    // stays silent, and on 10, where "outro" still reports. The callback belongs to the frame, not
    // to a play() of that name.
    action->gotoFrameAndPlay(0, 10, false);
    steps(5, 1.0f / 30);
    EXPECT_EQ(ends, (std::vector<std::string>{"outro"}));
}

TEST_F(ActionTimelineTest, GotoFrameAndPauseShowsTheFrameAtOnce) {
    action->gotoFrameAndPause(4); // no target yet: nothing moves
    EXPECT_FLOAT_EQ(root->getPositionX(), 0);
    run();
    // Sets the action playing from frame 0, so that both the stop and the new start frame checked
    // below must come from the next call.
    action->gotoFrameAndPlay(0);
    action->gotoFrameAndPause(4);
    EXPECT_FLOAT_EQ(root->getPositionX(), 40);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 4);
    // Pausing at a frame also makes it the start of the range, now 4 to 10. That is why 7 is
    // accepted below while 2 and 11 are ignored.
    EXPECT_EQ(action->getStartFrame(), 4);
    EXPECT_EQ(action->getEndFrame(), 10);
    EXPECT_DOUBLE_EQ(action->getTime(), double(kFrame * 4));

    action->setCurrentFrame(7);
    EXPECT_EQ(action->getCurrentFrame(), 7);
    EXPECT_FLOAT_EQ(root->getPositionX(), 40); // moves no timeline
    action->setCurrentFrame(2);                // before the range
    action->setCurrentFrame(11);
    EXPECT_EQ(action->getCurrentFrame(), 7);
}

// With one argument the range runs from that frame to the action's duration. With four, the third
// is the frame to begin at inside the range, here 6 within 0 to 10. start() goes back to frame 0.
TEST_F(ActionTimelineTest, ShortPlayFormsForwardToTheFullOne) {
    run();
    action->gotoFrameAndPlay(3);
    EXPECT_EQ(action->getStartFrame(), 3);
    EXPECT_EQ(action->getEndFrame(), 10);
    EXPECT_FLOAT_EQ(root->getPositionX(), 30);
    action->gotoFrameAndPlay(0, 10, 6, true);
    EXPECT_EQ(action->getCurrentFrame(), 6);
    EXPECT_FLOAT_EQ(root->getPositionX(), 60);
    action->start();
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_TRUE(action->isPlaying());
}

// The action keeps a timeline in an ordered list and in a map by tag, each with its own reference.
// Adding it again must not raise the count, and removing it must clear both holders and the back
// pointer, leaving the pool's reference.
TEST_F(ActionTimelineTest, TimelinesAreAddedOnceAndRemovedFromBothLists) {
    Timeline* timeline = positionTimeline(5);
    action->addTimeline(timeline);
    action->addTimeline(timeline);
    EXPECT_EQ(action->getTimelines().size(), 2u);
    EXPECT_EQ(timeline->getActionTimeline(), action);
    EXPECT_EQ(timeline->getReferenceCount(), 3u); // pool, list, map entry

    action->removeTimeline(timeline);
    EXPECT_EQ(action->getTimelines().size(), 1u);
    EXPECT_EQ(timeline->getActionTimeline(), nullptr);
    EXPECT_EQ(timeline->getReferenceCount(), 1u);
    // Under tag 6 the action has no timelines at all, so the removal meets a tag it cannot find,
    // not just a timeline missing from a known group.
    timeline->setActionTag(6);
    action->removeTimeline(timeline); // not there: ignored
    EXPECT_EQ(action->getTimelines().size(), 1u);
}

// Events differ from frame-end callbacks: they are sent even when a step jumps over their frame,
// and each arrives once.
TEST_F(ActionTimelineTest, FrameEventsReachTheListener) {
    Timeline* events = Timeline::create();
    events->setActionTag(1);
    for (unsigned int index : {3u, 5u}) {
        auto* frame = EventFrame::create();
        frame->setFrameIndex(index);
        frame->setEvent("at" + std::to_string(index));
        events->addFrame(frame);
    }
    action->addTimeline(events);
    std::vector<std::string> seen;
    action->setFrameEventCallFunc([&](Frame* f) { seen.push_back(static_cast<EventFrame*>(f)->getEvent()); });
    run();
    action->gotoFrameAndPlay(0, 10, false);
    steps(3, 1.0f / 30); // frames 2, 4 (passes 3), 6 (passes 5)
    EXPECT_EQ(seen, (std::vector<std::string>{"at3", "at5"}));

    action->clearFrameEventCallFunc();
    action->gotoFrameAndPlay(0, 10, false);
    steps(3, 1.0f / 30);
    EXPECT_EQ(seen.size(), 2u);
}

// Duration, speed, timelines and animation infos are copied. The playing state, range, target,
// last-frame callback and directly added frame-end callbacks stay with the source.
TEST_F(ActionTimelineTest, CloneCopiesTimelinesInTagOrderAndAnimationInfosOnly) {
    ActionTimeline* source = ActionTimeline::create();
    source->setDuration(30);
    source->setTimeSpeed(0.5f);
    Timeline* five = positionTimeline(5);
    Timeline* two = positionTimeline(2);
    // Shares tag 5 with the first timeline but ends at frame 20, which lets the test see that
    // timelines of equal tag keep the order in which they were added.
    Timeline* fiveAgain = positionTimeline(5, 20);
    source->addTimeline(five);
    source->addTimeline(two);
    source->addTimeline(fiveAgain);
    int ends = 0;
    source->addAnimationInfo(AnimationInfo("walk", 1, 2, [&] { ++ends; }));
    source->setLastFrameCallFunc([&] { ++ends; });
    source->addFrameEndCallFunc(7, "direct", [&] { ++ends; });
    // Puts the source into a state unlike a fresh action's, so a start frame of 0 and a stopped
    // copy show that none of it was taken over.
    source->gotoFrameAndPlay(4, 9, true);

    ActionTimeline* copy = source->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDuration(), 30);
    EXPECT_EQ(copy->getTimeSpeed(), 0.5f);
    EXPECT_FALSE(copy->isPlaying());
    EXPECT_EQ(copy->getStartFrame(), 0);
    EXPECT_EQ(copy->getTarget(), nullptr);
    ASSERT_EQ(copy->getTimelines().size(), 3u);
    const int tags[] = {2, 5, 5};
    for (size_t i = 0; i < 3; ++i) {
        Timeline* t = copy->getTimelines().at(i);
        EXPECT_EQ(t->getActionTag(), tags[i]);
        EXPECT_EQ(t->getActionTimeline(), copy);
        EXPECT_NE(t, five);
        EXPECT_NE(t, two);
    }
    EXPECT_EQ(copy->getTimelines().at(2)->getFrames().back()->getFrameIndex(), 20u);
    ASSERT_TRUE(copy->hasAnimationInfo("walk"));

    // Only the info's clip-end callback came along.
    copy->gotoFrameAndPlay(0, 9, false);
    // Frame 2 ends "walk", so its copied callback raises the count to 1. Frame 7 had a callback
    // only on the source, and the copy must leave the count alone.
    copy->emitFrameEndCallFuncs(2);
    copy->emitFrameEndCallFuncs(7);
    EXPECT_EQ(ends, 1);
}

// The test holds its own reference to the timeline, so it survives the action, whose destruction
// must clear the pointer back to it.
TEST_F(ActionTimelineTest, TimelinesOutlivingTheirActionLoseTheBackPointer) {
    Timeline* kept = positionTimeline(8);
    kept->retain();
    {
        ActionTimeline* owner = ActionTimeline::create();
        owner->retain();
        owner->addTimeline(kept);
        owner->release();
    }
    // The pool has the last reference to `owner`, so the action is destroyed here. The fixture's
    // root and action go with it and must not be used after this line.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(kept->getActionTimeline(), nullptr);
    kept->release();
}
