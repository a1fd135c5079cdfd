/*
 * Drives the engine through its public calls and checks ids, profiles and volumes against the back
 * end's OpenAL sources. A play returns an id at once or -1 when refused; an accepted id is
 * STARTING until the main loop has been pumped, so tests that look at a source wait for PLAYING
 * first. Limits in time are tested with a clock the test moves by hand, and the last test listens
 * to the mix file itself.
 */
#include "AudioEngineFixture.h"

#include "ember/audio/AudioPlayer.h"

#include <AL/al.h>

#include "ember/core/Log.h"

using ember::experimental::AudioEngine;
using ember::experimental::AudioProfile;

namespace {

// Written on the first call and shared by later ones. Played without looping, it ends by itself
// soon enough for a test to wait for it.
std::string shortSound() {
    static std::string path = audio_test::writeSine("short.wav", 4410); // 0.1 s
    return path;
}

// Played looping, it keeps its id live until it is stopped, so the tests of limits can count on
// their earlier plays.
std::string loopSound() {
    static std::string path = audio_test::writeSine("loop.wav", 22050); // 0.5 s
    return path;
}

// A refused start is said at the debug level: a battle refuses many.
struct DebugLines {
    DebugLines() { ember::setDebugLogEnabled(true); }
    // Done in a destructor so that the level is put back even when a failed ASSERT leaves the test
    // early.
    ~DebugLines() { ember::setDebugLogEnabled(false); }
};

} // namespace

TEST_F(AudioEngineFixture, InstanceLimitRefusesTheTwentyFifthUntilOneEnds) {
    const DebugLines said;
    std::vector<int> ids;
    for (int i = 0; i < 24; ++i) {
        int id = AudioEngine::play2d(loopSound(), true);
        ASSERT_NE(id, -1) << i;
        ids.push_back(id);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioEngine::play2d(loopSound(), true), -1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Fail to play " + loopSound() + " cause by limited max instance of AudioEngine"),
              std::string::npos);
    // The refused play left no record behind: the count is still 24, not 25.
    EXPECT_EQ(AudioEngine::getLiveCount(), 24u);

    // The place is free as soon as stop returns; no turn of the main loop is needed before the
    // next play.
    AudioEngine::stop(ids[3]);
    EXPECT_FALSE(AudioEngine::isLive(ids[3]));
    EXPECT_NE(AudioEngine::play2d(loopSound(), true), -1);
}

// With D for the retry wait, the device is tried at 1000 and at 1000 + D, and then not before 1000
// + 3D because the wait has doubled. Plays in between are refused without a try.
TEST_F(AudioEngineFixture, AMissingDeviceIsTriedAgainEveryFewSecondsAndSaidOnce) {
    double clock = 1000.0;
    AudioEngine::setClockForTesting([&clock] { return clock; });
    AudioEngine::setDeviceNameForTesting("no such device");
    const std::string off = "no audio device could be opened; sound is off";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(AudioEngine::play2d(shortSound()), -1) << i;
    // Tried again after the wait, which then doubles.
    clock += AudioEngine::DEVICE_RETRY_SECONDS;
    EXPECT_EQ(AudioEngine::play2d(shortSound()), -1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find(off), std::string::npos) << out;
    // The first and the last occurrence are the same, so the line came once for 21 refused plays
    // and two tries.
    EXPECT_EQ(out.find(off), out.rfind(off)) << "one line for a lasting failure: " << out;

    // The device comes back: it is found at the next try, not at the next sound.
    AudioEngine::setDeviceNameForTesting("");
    // Half a second short of the doubled wait. The device could be opened by now, but this play
    // must not try it.
    clock += 2 * AudioEngine::DEVICE_RETRY_SECONDS - 0.5;
    EXPECT_EQ(AudioEngine::play2d(shortSound()), -1);
    EXPECT_EQ(AudioEngine::getBackEnd(), nullptr);
    clock += 0.5;
    testing::internal::CaptureStderr();
    EXPECT_NE(AudioEngine::play2d(shortSound()), -1);
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("the audio device is open; sound is on"), std::string::npos) << out;
}

TEST_F(AudioEngineFixture, ProfileCountLimit) {
    const DebugLines said;
    AudioProfile unlimited;
    unlimited.name = "free";
    // The limit is left at its default, which does not stop five plays at once.
    for (int i = 0; i < 5; ++i) EXPECT_NE(AudioEngine::play2d(loopSound(), true, 1.0f, &unlimited), -1);

    AudioProfile two;
    two.name = "two";
    two.maxInstances = 2;
    int a = AudioEngine::play2d(loopSound(), true, 1.0f, &two);
    int b = AudioEngine::play2d(loopSound(), true, 1.0f, &two);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AudioEngine::play2d(loopSound(), true, 1.0f, &two), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cause by limited max instance of AudioProfile"),
              std::string::npos);
    // Only accepted plays are entered in the profile, so the refused third one is not counted.
    EXPECT_EQ(AudioEngine::getProfileState("two")->audioIDs.size(), 2u);

    AudioEngine::stop(a);
    EXPECT_EQ(AudioEngine::getProfileState("two")->audioIDs.size(), 1u);
    EXPECT_NE(AudioEngine::play2d(loopSound(), true, 1.0f, &two), -1);
}

// The steps fall at 1000.0, 1000.2, 1000.5, 1000.6 and 1001.2. The delay counts from the last
// accepted start, not the last attempt: 1000.6 passes, being 0.6 after the first start, though
// only 0.1 after a refused one.
TEST_F(AudioEngineFixture, ProfileMinimumDelayFollowsTheClock) {
    const DebugLines said;
    double clock = 1000.0;
    // The clock reads the local by reference, so adding to it moves the engine's time.
    AudioEngine::setClockForTesting([&clock] { return clock; });
    AudioProfile p;
    p.name = "delay";
    p.minDelay = 0.5;

    struct Step {
        double advance;
        bool accepted;
    };
    // First start always passes; a start at exactly the delay is still refused.
    const Step steps[] = {{0.0, true}, {0.2, false}, {0.3, false}, {0.1, true}, {0.6, true}};
    for (const Step& s : steps) {
        clock += s.advance;
        testing::internal::CaptureStderr();
        int id = AudioEngine::play2d(shortSound(), false, 1.0f, &p);
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(id != -1, s.accepted) << "at " << clock;
        if (!s.accepted) {
            EXPECT_NE(out.find("cause by limited minimum delay"), std::string::npos);
        }
    }

    AudioProfile tiny;
    tiny.name = "tiny";
    // The clock stands still between the two plays, yet both pass: a delay this small counts as
    // none.
    tiny.minDelay = 0.00005;
    EXPECT_NE(AudioEngine::play2d(shortSound(), false, 1.0f, &tiny), -1);
    EXPECT_NE(AudioEngine::play2d(shortSound(), false, 1.0f, &tiny), -1);
}

// State is kept by profile name, not by object, and each play brings its own limits. With one
// sound live, a limit of 1 refuses the next and a limit of 3 lets it in.
TEST_F(AudioEngineFixture, ProfilesOfOneNameShareStateAndTakeTheLatestLimits) {
    AudioProfile first;
    first.name = "shared";
    first.maxInstances = 1;
    ASSERT_NE(AudioEngine::play2d(loopSound(), true, 1.0f, &first), -1);
    EXPECT_EQ(AudioEngine::play2d(loopSound(), true, 1.0f, &first), -1);

    AudioProfile second = first;
    second.maxInstances = 3;
    EXPECT_NE(AudioEngine::play2d(loopSound(), true, 1.0f, &second), -1);
    EXPECT_EQ(AudioEngine::getProfileState("shared")->profile.maxInstances, 3u);
    EXPECT_EQ(AudioEngine::getProfileState("shared")->audioIDs.size(), 2u);

    // A refused start still refreshed the limits.
    first.maxInstances = 1;
    // Two sounds are live against a limit of 1 again, so this is refused.
    EXPECT_EQ(AudioEngine::play2d(loopSound(), true, 1.0f, &first), -1);
    EXPECT_EQ(AudioEngine::getProfileState("shared")->profile.maxInstances, 1u);
}

TEST_F(AudioEngineFixture, VolumesAreClampedAndAppliedToTheSource) {
    int loud = AudioEngine::play2d(loopSound(), true, 1.7f);
    int quiet = AudioEngine::play2d(loopSound(), true, -0.3f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(loud), 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(quiet), 0.0f);
    // Gains are read only once the sources play, as the volume given to play2d has to have reached
    // them by then.
    ASSERT_TRUE(waitPlaying(loud));
    ASSERT_TRUE(waitPlaying(quiet));

    auto* impl = AudioEngine::getBackEnd();
    // Starts at a value no source can have as its gain, so a query that wrote nothing would not
    // pass.
    ALfloat gain = -1;
    alGetSourcef(impl->getSourceOf(loud), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    AudioEngine::setVolume(loud, 0.25f);
    alGetSourcef(impl->getSourceOf(loud), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    AudioEngine::setVolume(loud, 3.0f);
    alGetSourcef(impl->getSourceOf(loud), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    // An equal volume makes no back-end call: a gain changed behind the front end's back stays.
    alSourcef(impl->getSourceOf(loud), AL_GAIN, 0.5f);
    // The engine already holds 1.0 for this id, clamped from the 3.0 above, so it sees no change.
    AudioEngine::setVolume(loud, 1.0f);
    alGetSourcef(impl->getSourceOf(loud), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);

    AudioEngine::setVolume(12345, 0.5f); // no record: nothing
    EXPECT_FALSE(AudioEngine::isLive(12345));
}

TEST_F(AudioEngineFixture, PauseResumeAndStopFollowTheIdState) {
    int id = AudioEngine::play2d(loopSound(), true);
    ASSERT_NE(id, -1);
    // Before the source started, pause and resume do nothing.
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioIdState::STARTING);
    // Playing is still reached, so the early pause was dropped and not kept for later.
    ASSERT_TRUE(waitPlaying(id));

    auto* impl = AudioEngine::getBackEnd();
    // Fetched while the id is live, to be compared with the free list after the stop.
    const unsigned source = impl->getSourceOf(id);
    ALint state = 0;
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioIdState::PAUSED);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PAUSED);

    AudioEngine::resume(id);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioIdState::PLAYING);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);

    AudioEngine::stop(id);
    EXPECT_FALSE(AudioEngine::isLive(id));
    ASSERT_NE(AudioEngine::getAudioIdsOfPath(loopSound()), nullptr);
    // The path keeps its entry after its last sound is gone; only the list of ids is emptied.
    EXPECT_TRUE(AudioEngine::getAudioIdsOfPath(loopSound())->empty());
    EXPECT_EQ(impl->getFreeSources().back(), source);
    AudioEngine::stop(id); // already gone: nothing
}

// Nobody stops this sound. The scheduled update has to notice its end while the main loop is
// pumped, give the source back, and then stop itself as nothing is left to watch.
TEST_F(AudioEngineFixture, FinishedEffectIsForgottenAndTimerStops) {
    int id = AudioEngine::play2d(shortSound(), false);
    ASSERT_NE(id, -1);
    EXPECT_TRUE(AudioEngine::getBackEnd()->isUpdateScheduled());
    EXPECT_TRUE(waitForgotten(id, 5.0));
    EXPECT_EQ(AudioEngine::getBackEnd()->getFreeSourceCount(), 24u);
    EXPECT_FALSE(AudioEngine::getBackEnd()->isUpdateScheduled());
}

// A path with no file is refused on the spot, with no decode and no waiting.
TEST_F(AudioEngineFixture, MissingFilesAreRefused) {
    EXPECT_EQ(AudioEngine::play2d(audio_test::soundDir() + "/none.wav"), -1);

    int calls = 0;
    // Starts as the opposite of what is expected, so false can only come from the callback.
    bool result = true;
    AudioEngine::preload(audio_test::soundDir() + "/none.wav", [&](bool ok) {
        ++calls;
        result = ok;
    });
    EXPECT_EQ(calls, 1); // before preload returns
    EXPECT_FALSE(result);
    AudioEngine::preload(audio_test::soundDir() + "/none.wav"); // no callback: nothing
}

// The first preload has to decode, so its callback comes while the main loop is pumped. Once the
// result is known, a further preload answers before it returns.
TEST_F(AudioEngineFixture, PreloadReportsOnTheMainThreadThenAtOnce) {
    std::string path = audio_test::writeSine("preload.wav", 8000);
    int calls = 0;
    bool result = false;
    AudioEngine::preload(path, [&](bool ok) {
        ++calls;
        result = ok;
    });
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return calls == 1; }));
    EXPECT_TRUE(result);

    // Decoded already: synchronous.
    AudioEngine::preload(path, [&](bool ok) { calls += ok ? 10 : 100; });
    // 1 from the first callback and 10 for success now. A failure would make it 101, and a
    // callback still to come would leave it at 1.
    EXPECT_EQ(calls, 11);

    // The file exists, so it gets past the check for missing files and fails in the decode, which
    // is reported through the main loop.
    std::string bad = audio_test::writeBytes("garbage.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    bool badResult = true;
    int badCalls = 0;
    AudioEngine::preload(bad, [&](bool ok) {
        ++badCalls;
        badResult = ok;
    });
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return badCalls == 1; }));
    EXPECT_FALSE(badResult);
}

TEST_F(AudioEngineFixture, SoundIsMixedWhilePlayingAndSilentAfterStop) {
    int id = AudioEngine::play2d(loopSound(), true);
    ASSERT_TRUE(waitPlaying(id));
    pumpFor(0.6);
    AudioEngine::stop(id);
    pumpFor(0.5);
    AudioEngine::end(); // closes the device, which finishes the mix file

    int rate = 0, channels = 0;
    std::vector<int16_t> mix = audio_test::readMixOutput(&rate, &channels);
    ASSERT_GT(rate, 0);
    // The mix is interleaved: samples divided by channels give frames, and frames divided by the
    // rate give seconds.
    const double seconds = (double)mix.size() / channels / rate;
    ASSERT_GT(seconds, 0.9);
    const double onset = audio_test::onsetSeconds(mix, rate, channels);
    // A negative onset would mean that no sound was found in the mix.
    ASSERT_GE(onset, 0.0);
    // Measured from the onset, since the moment the source starts varies. The window ends at 0.45
    // s, well inside the 0.6 s of playing.
    EXPECT_GT(audio_test::peakBetween(mix, rate, channels, onset + 0.05, onset + 0.45), 3000);
    // The last quarter second lies within the 0.5 s pumped after the stop, so it must be exact
    // silence.
    EXPECT_EQ(audio_test::peakBetween(mix, rate, channels, seconds - 0.25, seconds), 0);
}
