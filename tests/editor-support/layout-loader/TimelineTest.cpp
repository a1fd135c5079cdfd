/*
 * Moves a Timeline by jumps and steps, edits and clones it, and compares what its frames were
 * asked to do, in order. RecordingFrame objects share a pointer to the fixture's journal and
 * append one line for each call, so a list of strings shows both the key frame chosen and the
 * percent passed. A test usually builds a timeline with timelineWith, moves it, then calls take,
 * which empties the journal so that the next comparison sees later calls alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/Frame.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/scene/Node.h"

using namespace ember;
using namespace studio::timeline;

namespace {

using Journal = std::vector<std::string>;

// Writes what the timeline asks of it: "enter <own>-><next>@<index>" and "apply <own> <percent>".
class RecordingFrame : public Frame {
public:
    // The frame comes back autoreleased, so a holder that needs it after the pool is cleared must
    // retain it. The journal is borrowed and has to outlive the frame. enterWhenPassed marks a
    // frame that a step enters even when it only passes over it.
    static RecordingFrame* create(unsigned int index, Journal* journal, bool enterWhenPassed = false) {
        auto* frame = new RecordingFrame();
        frame->setFrameIndex(index);
        frame->_journal = journal;
        frame->_enterWhenPassed = enterWhenPassed;
        frame->autorelease();
        return frame;
    }
    // next is dereferenced unchecked, so the timeline must pass a frame even at its end. There it
    // passes the last frame itself, which logs as "enter 20->20@25".
    void onEnter(Frame* next, int currentFrameIndex) override {
        _journal->push_back("enter " + std::to_string(getFrameIndex()) + "->" + std::to_string(next->getFrameIndex()) +
                            "@" + std::to_string(currentFrameIndex));
    }
    // The copy starts at index 0 and gets its real one from copyFrameProperties. It shares the
    // journal, so moves of a cloned timeline show up in the same list.
    Frame* clone() override {
        auto* copy = create(0, _journal, _enterWhenPassed);
        copy->copyFrameProperties(this);
        return copy;
    }

protected:
    // Two decimals keep float noise out of the string comparison.
    void onApply(float percent) override {
        char text[64];
        snprintf(text, sizeof text, "apply %u %.2f", getFrameIndex(), percent);
        _journal->push_back(text);
    }

    Journal* _journal = nullptr;
};

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    // Releases the test's autoreleased objects while the journal they point to still exists.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // The default passedIndex, the largest unsigned value, equals no index used here, so no frame
    // is flagged. Frames are added in the order given, which lets a test build an unsorted
    // timeline.
    Timeline* timelineWith(const std::vector<unsigned int>& indices, unsigned int passedIndex = ~0u) {
        Timeline* timeline = Timeline::create();
        for (unsigned int index : indices)
            timeline->addFrame(RecordingFrame::create(index, &journal, index == passedIndex));
        return timeline;
    }

    // The swap empties the journal in place. Its address stays the same, so frames created earlier
    // can go on writing to it.
    Journal take() {
        Journal out;
        out.swap(journal);
        return out;
    }

    Journal journal;
};

} // namespace

// The percent is (target - keyFrameIndex) / between: target 47 lies between 40 and 50, so (47 -
// 40) / 10 = 0.70. With no next key frame, between is 0 and the percent is 0.
TEST_F(TimelineTest, JumpsFindTheKeyFrameInForceAndTheWayToTheNext) {
    struct Case {
        std::vector<unsigned int> frames;
        int target;
        // keyFrame is the frame's own index and keyFrameIndex the start of the interval. They
        // differ before the first key frame: target 2 over {5, 10} holds frame 5 but counts from
        // 0, giving 2 / 5 = 0.40.
        unsigned int keyFrame, keyFrameIndex, between;
        Journal journal;
    } cases[] = {
        {{0, 10, 20}, 15, 10, 10, 10, {"enter 10->20@15", "apply 10 0.50"}},
        {{0, 10, 20}, 0, 0, 0, 10, {"enter 0->10@0", "apply 0 0.00"}},
        {{0, 10, 20}, 10, 10, 10, 10, {"enter 10->20@10", "apply 10 0.00"}},
        {{5, 10}, 2, 5, 0, 5, {"enter 5->5@2", "apply 5 0.40"}},
        {{0, 10, 20}, 25, 20, 20, 0, {"enter 20->20@25", "apply 20 0.00"}},
        {{0, 10, 20, 30, 40, 50, 60}, 47, 40, 40, 10, {"enter 40->50@47", "apply 40 0.70"}},
        {{0}, 9, 0, 0, 0, {"enter 0->0@9", "apply 0 0.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "goto " << c.target << " over " << c.frames.size());
        Timeline* timeline = timelineWith(c.frames);
        timeline->gotoFrame(c.target);
        ASSERT_NE(timeline->getCurrentKeyFrame(), nullptr);
        EXPECT_EQ(timeline->getCurrentKeyFrame()->getFrameIndex(), c.keyFrame);
        EXPECT_EQ(timeline->getCurrentKeyFrameIndex(), c.keyFrameIndex);
        EXPECT_EQ(timeline->getBetweenDuration(), c.between);
        EXPECT_EQ(take(), c.journal);
    }
}

TEST_F(TimelineTest, JumpsWithinTheSameKeyFrameOnlyApply) {
    Timeline* timeline = timelineWith({0, 10, 20});
    timeline->gotoFrame(12);
    take();
    // 18 is still between 10 and 20, so the frame is not entered again: (18 - 10) / 10 = 0.80.
    timeline->gotoFrame(18);
    EXPECT_EQ(take(), (Journal{"apply 10 0.80"}));
    // Going back before the first key frame enters it again.
    Timeline* late = timelineWith({5, 10});
    late->gotoFrame(7);
    late->gotoFrame(1);
    // 1 and 3 both lie in the interval from 0 to 5, so this jump applies 3 / 5 = 0.60 without a
    // new enter.
    late->gotoFrame(3);
    EXPECT_EQ(take(), (Journal{"enter 5->10@7", "apply 5 0.40", "enter 5->5@1", "apply 5 0.20", "apply 5 0.60"}));
}

TEST_F(TimelineTest, SteppingEntersEachKeyFrameOnceAndAppliesInBetween) {
    Timeline* timeline = timelineWith({0, 10, 20});
    Journal entered;
    for (int i = 0; i <= 25; ++i) {
        timeline->stepToFrame(i);
        // The percent changes with nearly every step, so only lines that begin with "enter" are
        // kept.
        for (const std::string& line : take())
            if (line.rfind("enter", 0) == 0) entered.push_back(line);
    }
    EXPECT_EQ(entered, (Journal{"enter 0->10@0", "enter 10->20@10", "enter 20->20@20"}));

    Timeline* again = timelineWith({0, 10, 20});
    again->stepToFrame(0);
    take();
    again->stepToFrame(4);
    EXPECT_EQ(take(), (Journal{"apply 0 0.40"}));
}

TEST_F(TimelineTest, SteppingBackWrapsThroughTheEndEnteringPassedFrames) {
    Timeline* timeline = timelineWith({0, 10, 20}, 20);
    timeline->stepToFrame(0);
    timeline->stepToFrame(15);
    take();
    // 3 lies behind 15, so the step runs on to the end and starts over. Flagged frame 20 is
    // entered at its own index with 0 as its next, then frame 0 at the target, with 3 / 10 = 0.30.
    timeline->stepToFrame(3);
    EXPECT_EQ(take(), (Journal{"enter 20->0@20", "enter 0->10@3", "apply 0 0.30"}));

    // A forward step over several key frames enters only flagged ones on the way.
    Timeline* skipping = timelineWith({0, 10, 20, 30}, 10);
    skipping->stepToFrame(0);
    take();
    // Frame 10 is passed and flagged, so it is entered at 10. Frame 20 is in force at 25 and is
    // entered there, flag or not.
    skipping->stepToFrame(25);
    EXPECT_EQ(take(), (Journal{"enter 10->20@10", "enter 20->30@25", "apply 20 0.50"}));
}

TEST_F(TimelineTest, SingleFrameAndEmptyTimelines) {
    Timeline* single = timelineWith({0});
    single->stepToFrame(4); // a fresh timeline already stands at its last key frame
    // A jump differs here: gotoFrame(9) over {0} enters and applies the frame.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(single->getCurrentKeyFrame(), nullptr);

    Timeline* empty = Timeline::create();
    empty->gotoFrame(3);
    empty->stepToFrame(3);
    EXPECT_EQ(empty->getCurrentKeyFrame(), nullptr);
}

TEST_F(TimelineTest, FramesKnowTheirTimelineAndReceiveItsNode) {
    Timeline* timeline = Timeline::create();
    Frame* a = RecordingFrame::create(0, &journal);
    Frame* c = RecordingFrame::create(20, &journal);
    // Created last but inserted in the middle, so the position argument alone decides the order 0,
    // 10, 20.
    Frame* b = RecordingFrame::create(10, &journal);
    timeline->addFrame(a);
    timeline->addFrame(c);
    timeline->insertFrame(b, 1);
    EXPECT_EQ(timeline->getFrames().size(), 3u);
    EXPECT_EQ(timeline->getFrames().at(1), b);
    EXPECT_EQ(b->getTimeline(), timeline);
    // One reference belongs to the pool, from create, and one to the timeline.
    EXPECT_EQ(b->getReferenceCount(), 2u);

    Node* node = Node::create();
    // The node reaches the frames held at this moment. A frame added afterwards does not get it
    // from addFrame, as late shows.
    timeline->setNode(node);
    EXPECT_EQ(timeline->getNode(), node);
    for (Frame* f : timeline->getFrames()) EXPECT_EQ(f->getNode(), node);
    Frame* late = RecordingFrame::create(30, &journal);
    timeline->addFrame(late);
    EXPECT_EQ(late->getNode(), nullptr);

    timeline->removeFrame(b);
    EXPECT_EQ(b->getTimeline(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(timeline->getFrames().size(), 3u);
    timeline->insertFrame(b, 9); // past the end: refused
    EXPECT_EQ(timeline->getFrames().size(), 3u);
}

TEST_F(TimelineTest, RemovingTheKeyFrameInForceLeavesNothingToApply) {
    Timeline* timeline = timelineWith({0, 10, 20});
    timeline->gotoFrame(25);
    Frame* last = timeline->getFrames().back();
    last->retain();
    timeline->removeFrame(last);
    last->release(); // freed now
    // The timeline must drop its pointer to the removed frame, or the next step would apply a
    // frame it no longer holds.
    EXPECT_EQ(timeline->getCurrentKeyFrame(), nullptr);
    take();
    timeline->stepToFrame(26); // positions past the new end must not be read
    timeline->stepToFrame(5);
    // Both steps are covered here, so the one to 26 wrote nothing and the one back to 5 entered
    // the first key frame afresh.
    EXPECT_EQ(take(), (Journal{"enter 0->10@5", "apply 0 0.50"}));
}

TEST_F(TimelineTest, CloneCopiesTagAndFramesButNoState) {
    Timeline* timeline = timelineWith({0, 10});
    timeline->setActionTag(77);
    // The source gets a node and a current key frame so that the null checks on the copy mean
    // something.
    timeline->setNode(Node::create());
    timeline->gotoFrame(5);
    take();

    Timeline* copy = timeline->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getActionTag(), 77);
    EXPECT_EQ(copy->getNode(), nullptr);
    EXPECT_EQ(copy->getActionTimeline(), nullptr);
    EXPECT_EQ(copy->getCurrentKeyFrame(), nullptr);
    ASSERT_EQ(copy->getFrames().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        Frame* f = copy->getFrames().at(i);
        EXPECT_NE(f, timeline->getFrames().at(i));
        EXPECT_EQ(f->getFrameIndex(), timeline->getFrames().at(i)->getFrameIndex());
        EXPECT_EQ(f->getTimeline(), copy);
        EXPECT_EQ(f->getNode(), nullptr);
    }
    // The copy has no key frame in force, so its first jump enters one even though the source
    // already stands at 5.
    copy->gotoFrame(5);
    EXPECT_EQ(take(), (Journal{"enter 0->10@5", "apply 0 0.50"}));
}

TEST_F(TimelineTest, FramesOutOfOrderNeitherHangNorCrash) {
    // Indices 20 and 10 are swapped. The moves go forward, back, past the end and back again; the
    // test asks only that each returns and that something is recorded, not which key frame is
    // picked.
    Timeline* timeline = timelineWith({0, 20, 10, 30});
    timeline->gotoFrame(25);
    timeline->stepToFrame(12);
    timeline->stepToFrame(40);
    timeline->stepToFrame(3);
    EXPECT_FALSE(take().empty());
}
