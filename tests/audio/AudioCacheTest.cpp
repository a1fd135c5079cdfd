#include "AudioEngineFixture.h"

#include "ember/audio/AudioCache.h"
#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/director/Director.h"

#include <AL/al.h>

#include <atomic>
#include <cmath>
#include <thread>

using ember::experimental::AudioCache;
using ember::experimental::AudioEngine;

namespace {
using State = AudioCache::LoadState;

AudioCache* decodedCache(const std::string& path) {
    AudioCache* cache = AudioEngine::getBackEnd()->getCache(path);
    if (!cache) return nullptr;
    testing_support::pumpMainThreadUntil([cache] { return cache->isLoadingFinished(); });
    return cache;
}
} // namespace

class AudioCacheTest : public AudioEngineFixture {};

TEST_F(AudioCacheTest, WholeDecodeUpToOneMebibyteStreamingAbove) {
    // 500,000 mono frames are 1,000,000 bytes; 600,000 are 1,200,000.
    std::string whole = audio_test::writeSine("whole.wav", 500000);
    std::string streamed = audio_test::writeSine("streamed.wav", 600000);
    std::string stereo = audio_test::writeSine("stereo.wav", 1000, 22050, 2);
    AudioEngine::preload(whole);
    AudioEngine::preload(streamed);
    AudioEngine::preload(stereo);

    AudioCache* w = decodedCache(whole);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getState(), State::READY);
    EXPECT_EQ(w->_queBufferFrames, 0u);
    EXPECT_EQ(w->_format, AL_FORMAT_MONO16);
    EXPECT_EQ(w->_totalFrames, 500000u);
    EXPECT_EQ(w->_framesRead, 500000u);
    EXPECT_NEAR(w->_duration, 500000.0f / 44100.0f, 1e-4);
    ALint size = 0;
    alGetBufferi(w->_alBufferId, AL_SIZE, &size);
    EXPECT_EQ(size, 1000000); // all of it handed to OpenAL before READY

    AudioCache* s = decodedCache(streamed);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getState(), State::READY);
    EXPECT_EQ(s->_queBufferFrames, 4410u);
    EXPECT_EQ(s->_pcmData, nullptr);
    for (int i = 0; i < AudioCache::QUEUEBUFFER_NUM; ++i) EXPECT_EQ(s->_queBufferSize[i], 8820);
    // The chunks are the first three in order: the second starts where the sine is at frame 4410.
    const int16_t* second = reinterpret_cast<const int16_t*>(s->_queBuffers[1]);
    EXPECT_NEAR(second[1], (int)std::lround(0.5 * std::sin(2 * M_PI * 440.0 * 4411 / 44100) * 32767), 2);

    AudioCache* st = decodedCache(stereo);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->_format, AL_FORMAT_STEREO16);
}

TEST_F(AudioCacheTest, FailedDecodeFailsThePlayAndTheLoadCallbacks) {
    std::string bad = audio_test::writeBytes("cache-bad.wav", {'n', 'o', 'p', 'e'});
    int id = AudioEngine::play2d(bad);
    ASSERT_NE(id, -1); // the id exists until the failure is seen
    ASSERT_TRUE(waitForgotten(id));
    AudioCache* cache = AudioEngine::getBackEnd()->getCache(bad);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getState(), State::FAILED);
    EXPECT_EQ(cache->_alBufferId, AudioCache::INVALID_AL_BUFFER_ID);

    // Already failed: the load callback is called at once with false, and a new play fails at once.
    int calls = 0;
    cache->addLoadCallback([&](bool ok) { calls += ok ? 100 : 1; });
    EXPECT_EQ(calls, 1);
    // The line is at the debug level.
    ember::setDebugLogEnabled(true);
    testing::internal::CaptureStderr();
    int again = AudioEngine::play2d(bad);
    ember::setDebugLogEnabled(false);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "D/AudioEngine-inl (463): AudioEngineImpl::_play2d, cache was destroyed or not ready!"),
              std::string::npos);
    ASSERT_TRUE(waitForgotten(again));
}

TEST_F(AudioCacheTest, PlayCallbackAddedAtTheEndOfADecodeIsNeverLost) {
    // Races a play callback against the end of a failing decode many times; every one must run once.
    std::string bad = audio_test::writeBytes("race.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    for (int round = 0; round < 300; ++round) {
        auto cache = std::make_unique<AudioCache>();
        cache->_fileFullPath = bad;
        std::atomic<int> calls{0};
        std::thread worker([&] { cache->readDataTask(cache->getId()); });
        while (cache->getState() == State::WAITING) std::this_thread::yield();
        cache->addPlayCallback([&] { ++calls; });
        worker.join();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
        ASSERT_EQ(cache->getState(), State::FAILED);
    }
    testing_support::pumpMainThread(2);
}

TEST_F(AudioCacheTest, DecodeThatCannotBeQueuedFailsInsteadOfWaiting) {
    std::string path = audio_test::writeSine("unqueued.wav", 4410);
    ASSERT_TRUE(AudioEngine::ensureBackEnd());
    AudioEngine::setWorkerPoolEnabledForTesting(false);
    bool result = true;
    int calls = 0;
    AudioEngine::preload(path, [&](bool ok) {
        ++calls;
        result = ok;
    });
    int id = AudioEngine::play2d(path);
    ASSERT_NE(id, -1);
    AudioCache* cache = AudioEngine::getBackEnd()->getCache(path);
    EXPECT_EQ(cache->getState(), State::FAILED);
    EXPECT_TRUE(cache->isLoadingFinished());
    ASSERT_TRUE(waitForgotten(id, 2.0));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
    // Tearing down does not wait for a decode that never comes.
    AudioEngine::end();
}

// A decode that ends after the engine stopped finds no scheduler to post its load callbacks
// to: they are dropped, and nothing on the decoding thread brings an engine up again.
TEST_F(AudioCacheTest, ADecodeEndingAfterTheEngineStoppedIsDropped) {
    auto cache = std::make_unique<AudioCache>();
    cache->_fileFullPath = audio_test::writeSine("late.wav", 4410);
    int calls = 0;
    cache->addLoadCallback([&](bool) { ++calls; });
    ember::Director* director = ember::Director::getInstance();
    director->end();
    director->mainLoop();

    static std::atomic<int> bootstraps{0};
    ember::setEngineBootstrap([] { ++bootstraps; });
    std::thread worker([&] { cache->readDataTask(cache->getId()); });
    worker.join();
    ember::setEngineBootstrap([] { ember::Director::getInstance(); });
    EXPECT_TRUE(cache->isLoadingFinished());
    EXPECT_EQ(bootstraps.load(), 0);

    // The next engine's main loop does not run them either.
    testing_support::startMainThread();
    testing_support::pumpMainThread(3);
    EXPECT_EQ(calls, 0);

    // Nor those of a decode begun under the last engine that ends once the next one runs.
    auto earlier = std::make_unique<AudioCache>();
    earlier->_fileFullPath = cache->_fileFullPath;
    earlier->addLoadCallback([&](bool) { ++calls; });
    director = ember::Director::getInstance();
    director->end();
    director->mainLoop();
    testing_support::startMainThread();
    std::thread late([&] { earlier->readDataTask(earlier->getId()); });
    late.join();
    EXPECT_TRUE(earlier->isLoadingFinished());
    testing_support::pumpMainThread(3);
    EXPECT_EQ(calls, 0);

    // The back end's own decode, on its worker, with the engine ending while it runs: its
    // callback is never called, whether the decode ends before the engine or after.
    const std::string longSound = audio_test::writeSine("long.wav", 600000);
    ASSERT_TRUE(AudioEngine::ensureBackEnd());
    AudioEngine::preload(longSound, [&](bool) { ++calls; });
    director = ember::Director::getInstance();
    director->end();
    director->mainLoop();
    testing_support::startMainThread();
    testing_support::pumpMainThread(3);
    EXPECT_EQ(calls, 0);
}

TEST_F(AudioCacheTest, DestroyingACacheWhoseTaskIsQueuedSkipsTheTask) {
    auto* cache = new AudioCache();
    cache->_fileFullPath = audio_test::writeSine("skip.wav", 100);
    auto destroyed = cache->_isDestroyed;
    std::atomic<bool> release{false};
    std::thread worker([&] {
        while (!release.load()) std::this_thread::yield();
        // The queued task as the back end makes it.
        if (destroyed->load())
            cache->skipReadDataTask();
        else
            cache->readDataTask(cache->getId());
    });
    std::thread deleter([&] { delete cache; });
    while (!destroyed->load()) std::this_thread::yield();
    release = true;
    deleter.join();
    worker.join();
    SUCCEED();
}
