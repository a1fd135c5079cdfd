#include "AudioEngineFixture.h"

#include "ember/audio/AudioCache.h"
#include "ember/audio/AudioSession.h"
#include "ember/director/Director.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using ember::AudioSession;
using ember::AudioSessionEvent;
using ember::experimental::AudioEngine;
using ember::experimental::AudioEngineImpl;

class AudioEngineImplTest : public AudioEngineFixture {};

TEST_F(AudioEngineImplTest, SourcesAreReusedFirstInFirstOut) {
    std::string path = audio_test::writeSine("fifo.wav", 22050);
    ASSERT_TRUE(AudioEngine::ensureBackEnd());
    AudioEngineImpl* impl = AudioEngine::getBackEnd();
    std::list<unsigned> initial = impl->getFreeSources();
    ASSERT_EQ(initial.size(), 24u);
    auto nth = [&](size_t i) { return *std::next(initial.begin(), (long)i); };

    int a = AudioEngine::play2d(path, true);
    int b = AudioEngine::play2d(path, true);
    EXPECT_EQ(impl->getSourceOf(a), nth(0));
    EXPECT_EQ(impl->getSourceOf(b), nth(1));
    AudioEngine::stop(a);
    EXPECT_EQ(impl->getFreeSources().back(), nth(0));
    int c = AudioEngine::play2d(path, true);
    EXPECT_EQ(impl->getSourceOf(c), nth(2)); // the returned source waits its turn
}

TEST_F(AudioEngineImplTest, PlaysOfAFileStillDecodingBothStartFromOneCache) {
    std::string path = audio_test::writeSine("twice.wav", 450000);
    int a = AudioEngine::play2d(path, true);
    int b = AudioEngine::play2d(path, true);
    ASSERT_TRUE(waitPlaying(a));
    ASSERT_TRUE(waitPlaying(b));
    AudioEngineImpl* impl = AudioEngine::getBackEnd();
    ALint bufA = 0, bufB = 0;
    alGetSourcei(impl->getSourceOf(a), AL_BUFFER, &bufA);
    alGetSourcei(impl->getSourceOf(b), AL_BUFFER, &bufB);
    EXPECT_NE(bufA, 0);
    EXPECT_EQ(bufA, bufB);
    EXPECT_EQ((unsigned)bufA, impl->getCache(path)->_alBufferId);
}

TEST_F(AudioEngineImplTest, StopWhileDecodingWaitsForTheDecodeAndRetiresAtOnce) {
    std::string path = audio_test::writeSine("stop-early.wav", 500000);
    int id = AudioEngine::play2d(path);
    ember::experimental::AudioCache* cache = AudioEngine::getBackEnd()->getCache(path);
    while (cache->getState() == ember::experimental::AudioCache::LoadState::WAITING) std::this_thread::yield();
    AudioEngine::stop(id);
    EXPECT_FALSE(AudioEngine::isLive(id));
    EXPECT_TRUE(AudioEngine::getBackEnd()->getCache(path)->isLoadingFinished());
    EXPECT_EQ(AudioEngine::getBackEnd()->getFreeSourceCount(), 24u);
}

// A play's decode still queued when the engine ends can start on a worker while the engine
// deletes its players; the decode's end must find none of them left to start. The workers are
// held and let go a few microseconds into the end, so that most rounds start the decode while
// the players are being deleted (on one core it never does, and the test proves nothing).
TEST_F(AudioEngineImplTest, ADecodeStartingWhileTheEngineEndsStartsNoDeletedPlayer) {
    using Clock = std::chrono::steady_clock;
    const std::string path = audio_test::writeSine("queued-end.wav", 4410);
    std::mt19937 random(53);
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(AudioEngine::ensureBackEnd());
        std::atomic<bool> go{false};
        const auto hold = std::chrono::microseconds(random() % 40);
        for (int worker = 0; worker < 4; ++worker) // the pool's four threads, so the decode waits behind them
            EXPECT_TRUE(AudioEngine::runOnWorker([&go, hold] {
                while (!go.load()) std::this_thread::yield();
                const auto until = Clock::now() + hold;
                while (Clock::now() < until) std::this_thread::yield();
            }));
        for (int play = 0; play < 20; ++play) EXPECT_NE(AudioEngine::play2d(path), AudioEngine::INVALID_AUDIO_ID);
        go = true;
        AudioEngine::end(); // waits for the decode, so the workers are done with `go`
    }
}

TEST_F(AudioEngineImplTest, InterruptionsReleaseAndRestoreTheContext) {
    ASSERT_TRUE(AudioEngine::ensureBackEnd());
    AudioSession* session = AudioSession::getInstance();
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    ember::Director* director = ember::Director::getInstance();

    // Began in the background: released at once; ended in the foreground: restored.
    session->setApplicationActive(false);
    session->post(AudioSessionEvent::INTERRUPTION_BEGAN);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    session->setApplicationActive(true);
    session->post(AudioSessionEvent::INTERRUPTION_ENDED);
    EXPECT_EQ(alcGetCurrentContext(), context);

    // Began while active: released when the application resigns.
    session->post(AudioSessionEvent::INTERRUPTION_BEGAN);
    EXPECT_EQ(alcGetCurrentContext(), context);
    session->post(AudioSessionEvent::WILL_RESIGN_ACTIVE);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // Becoming active while still interrupted pauses the director.
    session->post(AudioSessionEvent::DID_BECOME_ACTIVE);
    EXPECT_TRUE(director->isPaused());
    // Ended in the background; restored when the application becomes active.
    session->setApplicationActive(false);
    session->post(AudioSessionEvent::INTERRUPTION_ENDED);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    session->setApplicationActive(true);
    session->post(AudioSessionEvent::DID_BECOME_ACTIVE);
    EXPECT_EQ(alcGetCurrentContext(), context);
    director->resume();
    session->resetForTesting();
}
