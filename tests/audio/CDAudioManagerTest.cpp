/*
 * Drives the shared CDAudioManager through its modes, background music, muting, interruptions and
 * changes of the app's active state. The tests play the system's part by posting AudioSession
 * events and setting how the session answers, then check the manager's state, the gain of the
 * OpenAL source and the current context. A test that needs a certain mode sets it with configure
 * or initAsynchronously before it first asks for the shared manager. Where something happens
 * later, such as the end of the music or a repeated activation, the test pumps the main thread
 * while it waits.
 */
#include "AudioFixtures.h"

#include "ember/audio/AudioFilePlayer.h"
#include "ember/audio/AudioNotificationCenter.h"
#include "ember/audio/AudioSession.h"
#include "ember/audio/CDAudioManager.h"
#include "ember/audio/CDSoundEngine.h"
#include "support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>

using namespace ember;

// The manager and the session are shared by the whole process, so each test resets the session
// before and after itself and ends the manager. Otherwise a mode, a muted channel or a count of
// activations would carry over into the next test.
class CDAudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startMainThread();
        AudioSession::getInstance()->resetForTesting();
        music = audio_test::writeSine("music.wav", 44100); // 1 s
    }
    void TearDown() override {
        CDAudioManager::end();
        AudioSession::getInstance()->resetForTesting();
        testing_support::pumpMainThread(2);
    }
    // Asks the OpenAL source itself rather than the manager. The -1 is no valid gain, so a query
    // that leaves g unset cannot pass for the 0 of a muted channel.
    static float playerGain(CDLongAudioSource* channel) {
        ALfloat g = -1;
        alGetSourcef(channel->audioSourcePlayer()->source(), AL_GAIN, &g);
        return g;
    }
    std::string music;
};

TEST_F(CDAudioManagerTest, DefaultModeDefersToOtherAudio) {
    // Set before the manager exists, so that the default mode meets other audio from the start.
    AudioSession::getInstance()->setOtherAudioPlaying(true);
    CDAudioManager* m = CDAudioManager::sharedManager();
    EXPECT_EQ(m->mode(), kAMM_FxPlusMusicIfNoOtherAudio);
    EXPECT_EQ(AudioSession::getInstance()->getCategory(), AudioSession::CategoryAmbient);
    EXPECT_FALSE(m->willPlayBackgroundMusic());
    m->playBackgroundMusic(music, true);
    EXPECT_EQ(m->backgroundMusic()->state(), 1);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    // Other audio stays reported as playing throughout, so a true in the last column means that
    // the mode plays music regardless of it. The mode 77 is expected to end up like kAMM_FxOnly,
    // with the ambient category and no music.
    struct Case {
        int mode;
        const char* category;
        bool music;
    } cases[] = {
        {kAMM_FxOnly, AudioSession::CategoryAmbient, false},
        {kAMM_FxPlusMusic, AudioSession::CategorySoloAmbient, true},
        {kAMM_MediaPlayback, AudioSession::CategoryPlayback, true},
        {kAMM_PlayAndRecord, AudioSession::CategoryPlayAndRecord, true},
        {77, AudioSession::CategoryAmbient, false},
    };
    for (const Case& c : cases) {
        m->setMode(c.mode);
        EXPECT_EQ(AudioSession::getInstance()->getCategory(), c.category) << c.mode;
        EXPECT_EQ(m->willPlayBackgroundMusic(), c.music) << c.mode;
    }
    EXPECT_THROW(CDAudioManager::alloc(0), std::logic_error);
}

TEST_F(CDAudioManagerTest, MusicLoopsPausesResumesAndIsMixed) {
    CDAudioManager::configure(kAMM_FxPlusMusic);
    CDAudioManager* m = CDAudioManager::sharedManager();
    m->playBackgroundMusic(music, true);
    // Looping is passed on as -1 loops and a single pass as 0, which is checked further down.
    EXPECT_EQ(m->backgroundMusic()->numberOfLoops(), -1);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    // The condition is never true, so this only runs the main thread for 0.4 s, and its false
    // result is of no interest.
    testing_support::pumpMainThreadUntil([] { return false; }, 0.4);

    m->pauseBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->resumeBackgroundMusic();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    m->stopBackgroundMusic();
    m->resumeBackgroundMusic(); // stopped: nothing
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    m->playBackgroundMusic(music, false); // the same file again restarts it
    EXPECT_EQ(m->backgroundMusic()->numberOfLoops(), 0);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    // The music has already run for about 0.4 s, so a position below 0.2 s shows a restart and not
    // a resume.
    EXPECT_LT(m->backgroundMusic()->audioSourcePlayer()->currentTime(), 0.2);

    int finished = 0;
    m->setBackgroundMusicCompletionListener([&] { ++finished; });
    // The file lasts 1 s and does not loop, so 3 s is ample. The condition asks for exactly 1, so
    // two calls of the listener between two looks at it would run into the timeout.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return finished == 1; }, 3.0));
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // Adds silence after the music, which the last check of this test needs at the end of the mix.
    testing_support::pumpMainThreadUntil([] { return false; }, 0.3);

    CDAudioManager::end(); // closes the device
    int rate = 0, channels = 0;
    auto mix = audio_test::readMixOutput(&rate, &channels);
    const double onset = audio_test::onsetSeconds(mix, rate, channels);
    ASSERT_GE(onset, 0.0);
    EXPECT_GT(audio_test::peakBetween(mix, rate, channels, onset + 0.05, onset + 0.3), 3000);
    // The size counts the samples of all channels: 88200 samples in stereo at 44100 Hz are 1 s.
    const double seconds = (double)mix.size() / channels / rate;
    EXPECT_EQ(audio_test::peakBetween(mix, rate, channels, seconds - 0.1, seconds), 0);
}

TEST_F(CDAudioManagerTest, MuteSilencesTheMusicAndRestoresItsVolume) {
    CDAudioManager::configure(kAMM_FxPlusMusic);
    CDAudioManager* m = CDAudioManager::sharedManager();
    // Set before the music is played, so the first gain check also shows that the volume carries
    // over to the source.
    m->backgroundMusic()->setVolume(0.7f);
    m->playBackgroundMusic(music, true);
    EXPECT_FLOAT_EQ(playerGain(m->backgroundMusic()), 0.7f);
    m->setMute(true);
    // Muting takes the source's gain to 0 while the channel's 0.7 has to be remembered, since
    // unmuting below passes no volume.
    EXPECT_FLOAT_EQ(playerGain(m->backgroundMusic()), 0.0f);
    EXPECT_TRUE(m->soundEngine()->mute());
    m->setMute(false);
    EXPECT_FLOAT_EQ(playerGain(m->backgroundMusic()), 0.7f);
}

TEST_F(CDAudioManagerTest, DisablingTheMusicChannelPausesItWithoutPlaying) {
    CDAudioManager::configure(kAMM_FxPlusMusic);
    CDAudioManager* m = CDAudioManager::sharedManager();
    m->playBackgroundMusic(music, true);
    ASSERT_TRUE(m->isBackgroundMusicPlaying());
    m->setEnabled(false);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // Gives work deferred to the main thread the chance to run, so that a late restart of the
    // music would be noticed.
    testing_support::pumpMainThread(5);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    m->backgroundMusic()->play(); // disabled: nothing
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    m->setEnabled(true);
    m->backgroundMusic()->play();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_LT(m->backgroundMusic()->audioSourcePlayer()->currentTime(), 0.2); // from the start
}

TEST_F(CDAudioManagerTest, InterruptionsReleaseAndRestoreTheContext) {
    CDAudioManager* m = CDAudioManager::sharedManager();
    // Kept for comparison: after an interruption this same context has to be current again, not a
    // new one.
    ALCcontext* context = static_cast<ALCcontext*>(m->soundEngine()->openALContext());
    ASSERT_EQ(alcGetCurrentContext(), context);
    AudioSession* session = AudioSession::getInstance();

    session->post(AudioSessionEvent::INTERRUPTION_ENDED); // without a beginning: nothing
    EXPECT_EQ(session->getActivationAttempts(), 0);
    session->post(AudioSessionEvent::INTERRUPTION_BEGAN);
    EXPECT_TRUE(m->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // Taken after the first beginning, so the check below sees only what the repeated one adds.
    const int attempts = session->getActivationAttempts();
    session->post(AudioSessionEvent::INTERRUPTION_BEGAN); // again: nothing
    EXPECT_EQ(session->getActivationAttempts(), attempts);

    session->post(AudioSessionEvent::INTERRUPTION_ENDED);
    EXPECT_FALSE(m->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), context);

    // The bad-context notification restores the context of an interrupted session.
    session->post(AudioSessionEvent::INTERRUPTION_BEGAN);
    // No INTERRUPTION_ENDED is posted here: the notification alone has to clear the interrupted
    // state.
    AudioNotificationCenter::getInstance()->post(kCDN_BadAlContext);
    EXPECT_FALSE(m->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), context);
}

TEST_F(CDAudioManagerTest, FailedReactivationIsRetriedFromATimerNotABlockingWait) {
    CDAudioManager* m = CDAudioManager::sharedManager();
    ALCcontext* context = static_cast<ALCcontext*>(m->soundEngine()->openALContext());
    AudioSession* session = AudioSession::getInstance();
    session->post(AudioSessionEvent::INTERRUPTION_BEGAN);
    const int before = session->getActivationAttempts();
    // The next three attempts fail. The first is made by the event itself and the other two by the
    // timer, so the fourth one succeeds, hence before + 4 at the end.
    session->setActivationFailures(3);

    auto start = std::chrono::steady_clock::now();
    session->post(AudioSessionEvent::INTERRUPTION_ENDED);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 0.4); // one attempt, no sleeping on the main thread
    EXPECT_EQ(session->getActivationAttempts(), before + 1);
    EXPECT_TRUE(m->isRetryingSessionActivation());
    // The context stays released for as long as the session is not active again.
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return !m->isRetryingSessionActivation(); }, 5.0));
    EXPECT_EQ(session->getActivationAttempts(), before + 4);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(alcGetCurrentContext(), context);
}

TEST_F(CDAudioManagerTest, ResignBehaviourPausesAndResumesPlayingChannels) {
    CDAudioManager::configure(kAMM_FxPlusMusic);
    CDAudioManager* m = CDAudioManager::sharedManager();
    m->setResignBehavior(kAMRBStopPlay, true);
    m->playBackgroundMusic(music, true);
    AudioSession* session = AudioSession::getInstance();
    session->post(AudioSessionEvent::WILL_RESIGN_ACTIVE);
    // systemPaused tells this pause from one asked for through pauseBackgroundMusic. It is
    // expected to be set while the app is inactive and cleared once the music plays again.
    EXPECT_TRUE(m->backgroundMusic()->systemPaused());
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // The category drops to ambient while the app is inactive and returns to that of
    // kAMM_FxPlusMusic afterwards.
    EXPECT_EQ(session->getCategory(), AudioSession::CategoryAmbient);
    session->post(AudioSessionEvent::DID_BECOME_ACTIVE);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_FALSE(m->backgroundMusic()->systemPaused());
    EXPECT_EQ(session->getCategory(), AudioSession::CategorySoloAmbient);

    m->setResignBehavior(kAMRBStop, true);
    session->post(AudioSessionEvent::WILL_RESIGN_ACTIVE);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // With kAMRBStop the channel counts as stopped, not merely paused as with kAMRBStopPlay above.
    EXPECT_TRUE(m->backgroundMusic()->stopped());
}

TEST_F(CDAudioManagerTest, AsynchronousInitialisationPostsItsNotification) {
    // The fixture does not reset the notification centre, so the count may hold posts from earlier
    // tests and only its growth by one is checked.
    const int before = AudioNotificationCenter::getInstance()->getPostCount(kCDN_AudioManagerInitialised);
    CDAudioManager::initAsynchronously(kAMM_FxOnly);
    // Without this wait the state and the post count could be read before the initialisation is
    // done.
    CDAudioManager::waitForAsynchronousInit();
    EXPECT_EQ(CDAudioManager::sharedManagerState(), kAMStateInitialised);
    EXPECT_EQ(CDAudioManager::sharedManager()->mode(), kAMM_FxOnly);
    EXPECT_EQ(AudioNotificationCenter::getInstance()->getPostCount(kCDN_AudioManagerInitialised), before + 1);
}
