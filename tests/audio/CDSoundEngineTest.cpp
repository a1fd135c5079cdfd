/*
 * Exercises the sound engine against a real OpenAL device: source allocation, the buffer table,
 * mute and enable switches, file loaders, asynchronous loading and the final mix. The fixture
 * gives each of its tests a fresh engine with a half-second sine in buffer 0. Handles returned by
 * playSound are OpenAL source names, so several tests pass them straight to alGetSourcei to see
 * what the engine did underneath. The mix test manages its own engine, because the output can be
 * read only after the device is closed.
 */
#include "AudioFixtures.h"
#include "support/FuzzSeeds.h"

#include "ember/audio/AudioNotificationCenter.h"
#include "ember/audio/CDSoundEngine.h"
#include "ember/audio/CDSoundSource.h"
#include "ember/core/AutoreleasePool.h"
#include "support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

using namespace ember;

namespace {

// Writes 1000 mono frames in whatever container and sample encoding are passed, 8-bit or not.
// libsndfile converts the 16-bit input to that encoding. The file name is independent of the
// container, which lets a test pair an extension with contents that do not match it.
std::string write8Bit(const std::string& name, int major, int sub) {
    std::string path = audio_test::soundDir() + "/" + name;
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    info.samplerate = 11025;
    info.channels = 1;
    info.format = major | sub;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> s(1000, 8000);
    sf_writef_short(f, s.data(), 1000);
    sf_close(f);
    testing_support::recordFuzzSeedFile("AudioDecoderFuzz", path);
    return path;
}

} // namespace

class CDSoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startMainThread();
        engine = new CDSoundEngine();
        ASSERT_TRUE(engine->functioning());
        ASSERT_TRUE(engine->loadBuffer(0, audio_test::writeSine("fx.wav", 22050)));
    }
    void TearDown() override { engine->release(); }
    CDSoundEngine* engine = nullptr;
};

TEST_F(CDSoundEngineTest, InterruptibleGroupRotatesAndNonInterruptibleRefuses) {
    ASSERT_EQ(engine->sourceTotal(), 32);
    std::vector<uint32_t> handles;
    // Looping sounds never finish, so 32 of them hold every source and the next call has to take
    // one away or be refused.
    for (int i = 0; i < 32; ++i) handles.push_back(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true));
    EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.end()).size(), 32u);
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true), handles[0]); // the oldest is cut off

    engine->setSourceGroupNonInterruptible(0, true);
    // With all sources busy and the group protected, the answer is CD_NO_SOURCE, distinct from the
    // CD_MUTE used for refused requests.
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true), CD_NO_SOURCE);
    engine->stopSound(handles[5]);
    // Source 5 is the only idle one, so it must be the one handed out.
    EXPECT_EQ(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true), handles[5]);
}

TEST_F(CDSoundEngineTest, RefusalsReturnTheMuteSentinel) {
    EXPECT_EQ(engine->playSound(7, 0, 1, 0, 1, false), CD_MUTE); // buffer not loaded
    EXPECT_EQ(engine->playSound(-1, 0, 1, 0, 1, false), CD_MUTE);
    EXPECT_EQ(engine->playSound(0, 3, 1, 0, 1, false), CD_MUTE); // no such group

    uint32_t h = engine->playSound(0, 0, 1, 0, 1, true);
    ASSERT_NE(h, CD_MUTE);
    // Passing true stops what the group is playing and refuses new sounds; passing false allows
    // them again.
    engine->setSourceGroupEnabled(0, true); // silences the group
    ALint state = 0;
    alGetSourcei(h, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), CD_MUTE);
    engine->setSourceGroupEnabled(0, false);
    EXPECT_NE(engine->playSound(0, 0, 1, 0, 1, false), CD_MUTE);

    engine->setEnabled(false);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), CD_MUTE);
}

TEST_F(CDSoundEngineTest, LockedSourceIsSkippedUntilItsSoundSourceGoes) {
    unsigned int locked = 0;
    {
        AutoreleasePool pool("sound-source");
        CDSoundSource* s = engine->soundSourceForSound(0, 0);
        ASSERT_NE(s, nullptr);
        s->retain();
        locked = s->sourceId();
        // Clearing the pool leaves the test's own retain in charge of the source's lifetime, so
        // the release below can unlock it.
        pool.clear();
        // Seventy calls go more than twice round the 32 sources, so a locked source would come up
        // if rotation did not skip it.
        for (int i = 0; i < 70; ++i) ASSERT_NE(engine->playSound(0, 0, 1, 0, 1, false), locked);
        s->release();
    }
    bool seen = false;
    // Forty tries cover more than one full round of 32, enough to reach the unlocked source
    // wherever rotation stands.
    for (int i = 0; i < 40 && !seen; ++i) seen = engine->playSound(0, 0, 1, 0, 1, false) == locked;
    EXPECT_TRUE(seen);
}

TEST_F(CDSoundEngineTest, BufferTableGrowsBySixteens) {
    std::vector<short> pcm(100, 0);
    // The table starts at 64 and grows in steps of 16 until the id fits. Id 63 fits as it is, 64
    // needs 80, and 200 needs 64 + 9*16 = 208, since 192 would still be too small.
    struct Case {
        int soundId, total;
    } cases[] = {{63, 64}, {64, 80}, {80, 96}, {200, 208}};
    for (const Case& c : cases) {
        // A new engine per case keeps growth from one id out of the next case's total.
        CDSoundEngine* fresh = new CDSoundEngine();
        EXPECT_TRUE(fresh->loadBufferFromData(c.soundId, pcm.data(), AL_FORMAT_MONO16, 200, 22050)) << c.soundId;
        EXPECT_EQ(fresh->bufferTotal(), c.total) << c.soundId;
        EXPECT_TRUE(fresh->validateBufferId(c.soundId));
        fresh->release();
    }
    // A failed load leaves its mark on the slot, which reads CD_BS_FAILED rather than empty.
    EXPECT_FALSE(engine->loadBufferFromData(3, nullptr, AL_FORMAT_MONO16, 0, 22050));
    EXPECT_EQ(engine->bufferState(3), CD_BS_FAILED);
    EXPECT_FALSE(engine->loadBufferFromData(-1, pcm.data(), AL_FORMAT_MONO16, 200, 22050));
}

TEST_F(CDSoundEngineTest, DurationsAndUnload) {
    std::vector<char> pcm(88200, 0);
    // The same 88200 bytes at 44100 Hz last as long as the frame size allows: 1 byte per frame
    // gives 2 s, 2 bytes give 1 s, and 4 bytes (16-bit stereo) give 88200 / 4 / 44100 = 0.5 s.
    struct Case {
        int format;
        float seconds;
    } cases[] = {
        {AL_FORMAT_MONO8, 2.0f}, {AL_FORMAT_MONO16, 1.0f}, {AL_FORMAT_STEREO8, 1.0f}, {AL_FORMAT_STEREO16, 0.5f}};
    for (const Case& c : cases) {
        // Slot 5 is loaded again on each pass, so loading must replace what is already there.
        ASSERT_TRUE(engine->loadBufferFromData(5, pcm.data(), c.format, 88200, 44100));
        EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(5), c.seconds);
    }
    EXPECT_EQ(engine->bufferSizeInBytes(5), 88200);
    EXPECT_EQ(engine->bufferFrequencyInHertz(5), 44100);
    // Nothing was loaded into slot 6; -1 marks the missing duration.
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(6), -1.0f);

    // The looping source still holds the buffer when it is unloaded. OpenAL refuses to delete a
    // buffer attached to a source, so the engine has to detach it first.
    uint32_t h = engine->playSound(5, 0, 1, 0, 1, true);
    ASSERT_TRUE(engine->unloadBuffer(5));
    ALint buffer = -1;
    alGetSourcei(h, AL_BUFFER, &buffer);
    EXPECT_EQ(buffer, 0); // detached from the source that played it
    EXPECT_EQ(engine->bufferState(5), CD_BS_EMPTY);
    EXPECT_EQ(engine->bufferSizeInBytes(5), -1);
}

TEST_F(CDSoundEngineTest, MuteKeepsTheMasterGain) {
    engine->setMasterGain(0.5f);
    engine->setMute(true);
    // Starting at -1 keeps a failed query from passing for a gain of 0.
    ALfloat listener = -1;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
    engine->setMasterGain(0.8f); // only the value restored later
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.0f);
    engine->setMute(false);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.8f);
}

TEST_F(CDSoundEngineTest, LoadersChooseByExtension) {
    struct Case {
        std::string path;
        int format; // 0: refused
    } cases[] = {
        {write8Bit("eight.WAV", SF_FORMAT_WAV, SF_FORMAT_PCM_U8), AL_FORMAT_MONO8},  // raw PCM loader keeps 8 bits
        {write8Bit("eight", SF_FORMAT_WAV, SF_FORMAT_PCM_U8), AL_FORMAT_MONO8},      // no extension: raw loader
        {write8Bit("eight.caf", SF_FORMAT_CAF, SF_FORMAT_PCM_S8), AL_FORMAT_MONO16}, // decoded to 16 bits
        {write8Bit("float.wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT), 0},                 // raw loader: not 8/16-bit PCM
        {write8Bit("float.caf", SF_FORMAT_CAF, SF_FORMAT_FLOAT), AL_FORMAT_MONO16},
        // FLAC stores no linear PCM whatever sample width it decodes to: the raw loader refuses it.
        {write8Bit("packed.wav", SF_FORMAT_FLAC, SF_FORMAT_PCM_16), 0},
        {write8Bit("packed.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16), AL_FORMAT_MONO16},
        {audio_test::writeSine("st.caf", 100, 22050, 2), AL_FORMAT_STEREO16},
        {audio_test::writeBytes("junk.mp3", {1, 2, 3, 4}), 0},
    };
    for (const Case& c : cases) {
        int size = 0, format = 0, rate = 0;
        void* data = getOpenALAudioData(c.path, &size, &format, &rate);
        EXPECT_EQ(data != nullptr, c.format != 0) << c.path;
        if (data) {
            EXPECT_EQ(format, c.format) << c.path;
            EXPECT_GT(size, 0);
        }
        // The loader's block belongs to the caller and is released with free, which accepts the
        // null of a refused file.
        free(data);
    }
}

TEST_F(CDSoundEngineTest, AsynchronousLoadReportsProgressAndCompletion) {
    // The notification centre is shared and may already have counted posts, so the test looks for
    // an increase of one: one completion for the whole batch, not one per file.
    const int before = AudioNotificationCenter::getInstance()->getPostCount(kCDN_AsynchLoadComplete);
    std::vector<CDBufferLoadRequest> requests = {
        {10, audio_test::writeSine("async-a.wav", 2000)},
        {11, audio_test::writeSine("async-b.wav", 2000)},
    };
    engine->loadBuffersAsynchronously(requests);
    engine->waitForAsynchLoad();
    EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.0f);
    EXPECT_TRUE(engine->validateBufferId(10));
    EXPECT_TRUE(engine->validateBufferId(11));
    EXPECT_EQ(AudioNotificationCenter::getInstance()->getPostCount(kCDN_AsynchLoadComplete), before + 1);
}

TEST(CDSoundEngineMix, EffectIsMixed) {
    testing_support::startMainThread();
    auto* engine = new CDSoundEngine();
    ASSERT_TRUE(engine->loadBuffer(0, audio_test::writeSine("mixfx.wav", 22050)));
    ASSERT_NE(engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false), CD_MUTE);
    // Playback runs in real time, and 1.2 s leaves room for the half-second effect plus silence
    // after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    engine->release(); // closes the device
    int rate = 0, channels = 0;
    auto mix = audio_test::readMixOutput(&rate, &channels);
    double onset = audio_test::onsetSeconds(mix, rate, channels);
    ASSERT_GE(onset, 0.0);
    // The windows are measured from the detected onset because start-up delay varies. The 0.05 s
    // margins keep both edges of the effect out of the loud window.
    EXPECT_GT(audio_test::peakBetween(mix, rate, channels, onset + 0.05, onset + 0.45), 2000);
    // The half-second effect ended.
    EXPECT_EQ(audio_test::peakBetween(mix, rate, channels, onset + 0.6, onset + 0.65), 0);
}
