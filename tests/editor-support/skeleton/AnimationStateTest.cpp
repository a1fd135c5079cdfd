/*
 * Plays small animations on a three-bone skeleton and checks both the bone values and the order of
 * the events reported. The fixture installs record as listener and passes it the log through
 * userData, so each event becomes one line of text. A test sets animations on tracks, calls frame
 * to advance time and pose the skeleton, then compares the log and the bones. Setting an animation
 * already reports events, so the log can fill before the first frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/AnimationState.h"
#include "ember/editor-support/skeleton/AnimationStateData.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/EventData.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "tests/editor-support/skeleton/SkeletonFixtures.h"

namespace {

using Log = std::vector<std::string>;

// The enum value is the array index, so the names must stay in the order of EventType and the
// value must lie between 0 and 5.
const char* typeName(skel::EventType type) {
    static const char* names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
    return names[static_cast<int>(type)];
}

// event may be null, and then the line holds only type and animation name. The name is read
// through the entry, so an animation must still exist when its entry is disposed. userData must
// point to a Log.
void record(skel::AnimationState* state, skel::EventType type, skel::TrackEntry* entry, skel::Event* event) {
    std::string line = std::string(typeName(type)) + " " + entry->animation->name;
    if (event) line += std::string(" ") + event->data->name;
    static_cast<Log*>(state->userData)->push_back(line);
}

// "walk" (1 s): bone a x +10, bone b rotation 45, events "step" at 0 and "lift" at 0.9.
// "run" (1 s): bone a x +20. "still": no timelines, no length.
class SkelAnimationState : public ::testing::Test {
protected:
    void SetUp() override {
        // Creation order fixes the bone indices used below: root is 0, a is 1 and b is 2.
        build.bone("root", nullptr);
        build.bone("a", "root");
        build.bone("b", "root");
        step = skel::EventData::create("step");
        lift = skel::EventData::create("lift");
        skeleton = skel::Skeleton::create(build.data);

        // The second argument is the number of timeline slots, and all three are filled below.
        walk = skel::Animation::create("walk", 3);
        walk->duration = 1;
        walk->timelines[0] = translate(1, 10);
        skel::RotateTimeline* rotate = skel::RotateTimeline::create(1);
        rotate->boneIndex = 2;
        // A single key at time 0 holds the value for the whole animation, so the expected poses do
        // not depend on the time within it.
        skel::RotateTimeline::setFrame(rotate, 0, 0, 45);
        walk->timelines[1] = rotate;
        skel::EventTimeline* events = skel::EventTimeline::create(2);
        skel::EventTimeline::setFrame(events, 0, skel::Event::create(0, step));
        skel::EventTimeline::setFrame(events, 1, skel::Event::create(0.9f, lift));
        walk->timelines[2] = events;

        run = skel::Animation::create("run", 1);
        run->duration = 1;
        run->timelines[0] = translate(1, 20);
        still = skel::Animation::create("still", 0);

        data = skel::AnimationStateData::create(build.data);
        state = skel::AnimationState::create(data);
        // Listener and userData are set before any animation, because setAnimation reports "start"
        // at once.
        state->listener = record;
        state->userData = &log;
    }
    void TearDown() override {
        // The state goes first: disposing it reports its remaining entries to record, which reads
        // animation names and writes to the log. It is null here after the test that disposes it
        // itself.
        skel::AnimationState::dispose(state);
        skel::AnimationStateData::dispose(data);
        for (skel::Animation* a : {walk, run, still}) skel::Animation::dispose(a);
        skel::EventData::dispose(step);
        skel::EventData::dispose(lift);
        skel::Skeleton::dispose(skeleton);
        skel::SkeletonData::dispose(build.data);
    }
    static skel::Timeline* translate(int boneIndex, float x) {
        skel::TranslateTimeline* t = skel::TranslateTimeline::create(1);
        t->boneIndex = boneIndex;
        skel::TranslateTimeline::setFrame(t, 0, 0, x, 0);
        return t;
    }
    // Time advances before the pose is applied, so the bones show the new time. frame(0) poses the
    // start without moving on.
    void frame(float delta) {
        skel::AnimationState::update(state, delta);
        skel::AnimationState::apply(state, skeleton);
    }
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : log) n += l == line;
        return n;
    }

    skeltest::DataBuilder build;
    skel::Skeleton* skeleton = nullptr;
    skel::EventData* step = nullptr;
    skel::EventData* lift = nullptr;
    skel::Animation* walk = nullptr;
    skel::Animation* run = nullptr;
    skel::Animation* still = nullptr;
    skel::AnimationStateData* data = nullptr;
    skel::AnimationState* state = nullptr;
    Log log;
};

TEST_F(SkelAnimationState, LoopingEntryCompletesEachIterationBetweenItsEvents) {
    skel::AnimationState::setAnimation(state, 0, walk, true);
    frame(0);
    EXPECT_EQ(log, Log({"start walk", "event walk step"}));
    EXPECT_EQ(skeleton->bones[1]->x, 10);
    log.clear();
    // Reaches 0.5 s. No event lies on the way, since "step" is at 0 and "lift" at 0.9.
    frame(0.5f);
    frame(0.5f); // wraps: the old iteration's lift, COMPLETE, then the new step
    EXPECT_EQ(log, Log({"event walk lift", "complete walk", "event walk step"}));
    log.clear();
    // Eight quarters make 2 s, from 1.0 to 3.0. A quarter is exact in binary, so the wraps at 2.0
    // and 3.0 are hit without rounding error.
    for (int i = 0; i < 8; ++i) frame(0.25f); // two more iterations
    EXPECT_EQ(count("complete walk"), 2);
    EXPECT_EQ(count("event walk step"), 2);
    EXPECT_EQ(count("event walk lift"), 2);
}

TEST_F(SkelAnimationState, NonLoopingAndZeroLengthCompletion) {
    skel::TrackEntry* entry = skel::AnimationState::setAnimation(state, 0, walk, false);
    // Runs to 1.5 s, beyond the length of 1 s, to show that completion is not reported again.
    for (int i = 0; i < 6; ++i) frame(0.25f);
    EXPECT_EQ(count("complete walk"), 1);
    EXPECT_EQ(skel::TrackEntry::getAnimationTime(entry), 1); // held at the end

    skel::AnimationState::setAnimation(state, 1, still, true);
    for (int i = 0; i < 4; ++i) frame(0.25f);
    EXPECT_EQ(count("complete still"), 0); // a looping empty animation never completes
    // Without looping, a length of zero is reached straight away, and the later frames do not
    // report it a second time.
    skel::AnimationState::setAnimation(state, 2, still, false);
    for (int i = 0; i < 3; ++i) frame(0.25f);
    EXPECT_EQ(count("complete still"), 1);
}

TEST_F(SkelAnimationState, ReplacedBeforeApplyEndsAtOnceWithoutMix) {
    skel::AnimationState::setAnimation(state, 0, walk, true);
    skel::TrackEntry* second = skel::AnimationState::setAnimation(state, 0, run, true);
    EXPECT_EQ(log, Log({"start walk", "interrupt walk", "end walk", "dispose walk", "start run"}));
    // walk was never applied, so it left nothing on the skeleton to blend from or undo.
    EXPECT_EQ(second->mixingFrom, nullptr);
    frame(0);
    EXPECT_EQ(skeleton->bones[1]->x, 20);
}

TEST_F(SkelAnimationState, ZeroMixAppliesTheOldEntryForOneFrame) {
    skel::AnimationState::setAnimation(state, 0, walk, true);
    frame(0);
    EXPECT_EQ(skeleton->bones[2]->rotation, 45);
    log.clear();
    skel::TrackEntry* entry = skel::AnimationState::setAnimation(state, 0, run, true);
    EXPECT_EQ(log, Log({"interrupt walk", "start run"}));
    // Even with a mix of zero the old entry is kept, because walk has already posed bone b and
    // that has to be undone.
    ASSERT_NE(entry->mixingFrom, nullptr);
    frame(0.1f);
    EXPECT_EQ(skeleton->bones[1]->x, 20);                // keyed by both: run wins
    EXPECT_NEAR(skeleton->bones[2]->rotation, 0, 1e-4f); // keyed only by walk: back to setup
    EXPECT_EQ(count("end walk"), 0);
    // The old entry is ended by the frame after the one that reset its bones. Ending it sooner
    // would leave b at 45.
    frame(0.1f);
    EXPECT_EQ(count("end walk"), 1);
    EXPECT_EQ(count("dispose walk"), 1);
    EXPECT_EQ(entry->mixingFrom, nullptr);
}

TEST_F(SkelAnimationState, TimedMixBlendsOutThenEnds) {
    // A mix belongs to one direction: walk to run takes 0.5 s, while run to walk stays at 0.
    skel::AnimationStateData::setMix(data, walk, run, 0.5f);
    EXPECT_EQ(skel::AnimationStateData::getMix(data, walk, run), 0.5f);
    EXPECT_EQ(skel::AnimationStateData::getMix(data, run, walk), 0);
    skel::AnimationState::setAnimation(state, 0, walk, true);
    frame(0);
    skel::TrackEntry* entry = skel::AnimationState::setAnimation(state, 0, run, true);
    EXPECT_EQ(entry->mixDuration, 0.5f);
    frame(0.25f); // halfway
    // Half of the 0.5 s has passed, so half of walk's rotation is left: 45 * 0.5 = 22.5.
    EXPECT_NEAR(skeleton->bones[2]->rotation, 22.5f, 1e-4f);
    // 10 + (20 - 10) * 0.5 = 15.
    EXPECT_NEAR(skeleton->bones[1]->x, 15, 1e-4f); // walk's 10 at full alpha, run blended over it
    frame(0.25f);                                  // mixed in fully
    EXPECT_NEAR(skeleton->bones[2]->rotation, 0, 1e-4f);
    EXPECT_NEAR(skeleton->bones[1]->x, 20, 1e-4f);
    EXPECT_EQ(count("end walk"), 0);
    // As with a zero mix, the end is reported one frame after the last blended pose.
    frame(0.25f);
    EXPECT_EQ(count("end walk"), 1);
    EXPECT_EQ(entry->mixingFrom, nullptr);
}

TEST_F(SkelAnimationState, LayeredTrackBlendsOverTrackZero) {
    skel::AnimationState::setAnimation(state, 0, walk, true);
    skel::TrackEntry* top = skel::AnimationState::setAnimation(state, 3, run, true);
    // Using track 3 extends the track list to four entries, although tracks 1 and 2 hold no
    // animation.
    EXPECT_EQ(state->tracksCount, 4);
    // Track 0 puts a at 10 and the upper track moves it halfway to 20, giving 15. Bone b is keyed
    // only by walk and keeps its full 45.
    top->alpha = 0.5f;
    frame(0);
    EXPECT_NEAR(skeleton->bones[1]->x, 15, 1e-4f);
    EXPECT_EQ(skeleton->bones[2]->rotation, 45);
}

TEST_F(SkelAnimationState, DisposeTellsTheChainThenTheEntry) {
    skel::AnimationStateData::setMix(data, walk, run, 1);
    skel::AnimationState::setAnimation(state, 0, walk, true);
    frame(0);
    skel::AnimationState::setAnimation(state, 0, run, true);
    // Only 0.1 s of the 1 s mix has passed, so walk is still attached to run when the state is
    // disposed.
    frame(0.1f);
    log.clear();
    skel::AnimationState::dispose(state);
    EXPECT_EQ(log, Log({"dispose walk", "dispose run"}));
    // Keeps TearDown from disposing the same state again.
    state = nullptr;
}

TEST_F(SkelAnimationState, BadArgumentsAndEmptyState) {
    // A null animation or a negative track gives null and reports nothing. With no entries, apply
    // returns false.
    EXPECT_EQ(skel::AnimationState::setAnimation(state, 0, nullptr, true), nullptr);
    EXPECT_EQ(skel::AnimationState::setAnimation(state, -1, walk, true), nullptr);
    EXPECT_FALSE(skel::AnimationState::apply(state, skeleton));
    EXPECT_TRUE(log.empty());
}

// Listeners may set animations while the queue drains; their items run in order.
TEST_F(SkelAnimationState, ListenerSettingAnAnimationDuringDrain) {
    state->listener = [](skel::AnimationState* s, skel::EventType type, skel::TrackEntry* entry, skel::Event* event) {
        record(s, type, entry, event);
        // Takes its animation from track 1, so that track must be filled before anything
        // completes. Nothing else completes in this test: run lasts 1 s and only 0.2 s are played.
        if (type == skel::EventType::COMPLETE) skel::AnimationState::setAnimation(s, 0, s->tracks[1]->animation, false);
    };
    skel::AnimationState::setAnimation(state, 1, run, true);
    skel::AnimationState::setAnimation(state, 0, still, false);
    // still has no length and completes in this frame. The listener then starts run on track 0,
    // which with track 1 makes two starts.
    frame(0);
    EXPECT_EQ(count("complete still"), 1);
    EXPECT_EQ(count("start run"), 2);
    frame(0.1f);
    // The first of these frames applies still once more as the entry being mixed out, and the
    // second ends it.
    frame(0.1f);
    EXPECT_EQ(count("end still"), 1);
}

} // namespace
