#include "AudioEngineFixture.h"

#include "ember/audio/AudioCache.h"
#include "ember/audio/AudioPlayer.h"

#include <AL/al.h>

using ember::experimental::AudioCache;
using ember::experimental::AudioEngine;
using ember::experimental::AudioPlayer;

class AudioPlayerTest : public AudioEngineFixture {};

TEST_F(AudioPlayerTest, StreamedSoundIsRefilledPastItsQueuedChunksAndMixed) {
    std::string path = audio_test::writeSine("stream-play.wav", 600000);
    int id = AudioEngine::play2d(path);
    ASSERT_TRUE(waitPlaying(id));
    AudioPlayer* player = AudioEngine::getBackEnd()->getPlayer(id);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isStreaming());
    ALint queued = 0;
    alGetSourcei(player->getSource(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 3);

    // Three chunks hold 0.3 s; still playing after 0.8 s means the refill thread kept them coming.
    pumpFor(0.8);
    ALint state = 0;
    alGetSourcei(player->getSource(), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_TRUE(AudioEngine::isLive(id));

    AudioEngine::stop(id); // joins the refill thread
    EXPECT_FALSE(AudioEngine::isLive(id));
    pumpFor(0.4);
    AudioEngine::end();

    int rate = 0, channels = 0;
    std::vector<int16_t> mix = audio_test::readMixOutput(&rate, &channels);
    ASSERT_GT(rate, 0);
    const double seconds = (double)mix.size() / channels / rate;
    // Sound well past the first 0.3 s, silence at the end.
    const double onset = audio_test::onsetSeconds(mix, rate, channels);
    ASSERT_GE(onset, 0.0);
    EXPECT_GT(audio_test::peakBetween(mix, rate, channels, onset + 0.4, onset + 0.7), 3000);
    EXPECT_EQ(audio_test::peakBetween(mix, rate, channels, seconds - 0.2, seconds), 0);
}

TEST_F(AudioPlayerTest, VolumeSetBeforeTheStartIsAppliedAtTheStart) {
    std::string path = audio_test::writeSine("late-volume.wav", 400000);
    int id = AudioEngine::play2d(path, true, 1.0f);
    AudioEngine::setVolume(id, 0.3f); // most likely still decoding
    ASSERT_TRUE(waitPlaying(id));
    ALfloat gain = 0;
    alGetSourcef(AudioEngine::getBackEnd()->getSourceOf(id), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
}

TEST_F(AudioPlayerTest, DestroyOfAPlayerWaitingForACacheThatNeverStartedReturns) {
    AudioCache cache; // WAITING, no decode
    AudioPlayer player;
    player.setCache(&cache);
    player.destroy();
    EXPECT_TRUE(player.isRemovedByEngine());
    EXPECT_FALSE(player.isReady());
    // A destroyed player refuses to start.
    EXPECT_FALSE(player.play2d());
    cache.skipReadDataTask(); // as its queued decode would, so the cache can go
}

// Streamed sounds that reach the end of their file. At 192 kHz stereo a file
// just past the streaming limit lasts 1.5 s, so its end is reached quickly.
class StreamedEndTest : public AudioEngineFixture {
protected:
    static constexpr int kRate = 192000;
    static constexpr int64_t kFrames = 288000; // 1152000 bytes of PCM
    static constexpr double kSeconds = double(kFrames) / kRate;

    static std::string writeLongSine(const std::string& name) {
        return audio_test::writeSine(name, kFrames, kRate, 2, 440.0);
    }
    static std::vector<int16_t> mixAfterEnd(int* rate, int* channels) {
        AudioEngine::end();
        return audio_test::readMixOutput(rate, channels);
    }
};

TEST_F(StreamedEndTest, LoopingStreamWrapsToItsStartAndKeepsPlaying) {
    int id = AudioEngine::play2d(writeLongSine("stream-loop.wav"), true);
    ASSERT_TRUE(waitPlaying(id));
    AudioPlayer* player = AudioEngine::getBackEnd()->getPlayer(id);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->isStreaming());

    pumpFor(kSeconds + 0.7);
    ASSERT_TRUE(AudioEngine::isLive(id));
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioIdState::PLAYING);
    EXPECT_FALSE(player->isRefillThreadExited());
    ALint state = 0;
    alGetSourcei(player->getSource(), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    AudioEngine::stop(id);

    int rate = 0, channels = 0;
    std::vector<int16_t> mix = mixAfterEnd(&rate, &channels);
    const double onset = audio_test::onsetSeconds(mix, rate, channels);
    ASSERT_GE(onset, 0.0);
    // Played on past the file's end: more sound than the file holds. Summed, since a refill that
    // comes late on a loaded machine leaves a gap that the stream plays on after.
    const double last = audio_test::lastLoudSeconds(mix, rate, channels);
    double loud = 0.0;
    for (double t = onset; t < last; t += 0.01)
        if (audio_test::peakBetween(mix, rate, channels, t, t + 0.01) > 3000) loud += 0.01;
    EXPECT_GT(loud, kSeconds + 0.3);
}

TEST_F(StreamedEndTest, NonLoopingStreamPlaysOnceThenIsRetiredOnce) {
    const std::string path = writeLongSine("stream-end.wav");
    int id = AudioEngine::play2d(path, false);
    ASSERT_TRUE(waitPlaying(id));
    ASSERT_TRUE(AudioEngine::getBackEnd()->getPlayer(id)->isStreaming());

    // The refill thread ends at the end of the file while the queued chunks still play.
    bool exitedWhileLive = false;
    ASSERT_TRUE(testing_support::pumpMainThreadUntil(
        [&] {
            if (!AudioEngine::isLive(id)) return true;
            exitedWhileLive = AudioEngine::getBackEnd()->getPlayer(id)->isRefillThreadExited();
            return exitedWhileLive;
        },
        kSeconds + 2.0));
    EXPECT_TRUE(exitedWhileLive);
    ASSERT_TRUE(waitForgotten(id, 2.0));

    pumpFor(0.2);
    EXPECT_EQ(AudioEngine::getLiveCount(), 0u);
    const std::list<int>* ids = AudioEngine::getAudioIdsOfPath(path);
    EXPECT_TRUE(ids == nullptr || ids->empty());
    EXPECT_EQ(AudioEngine::getBackEnd()->getFreeSourceCount(),
              (size_t)ember::experimental::AudioEngineImpl::MAX_AUDIOINSTANCES);

    int rate = 0, channels = 0;
    std::vector<int16_t> mix = mixAfterEnd(&rate, &channels);
    const double onset = audio_test::onsetSeconds(mix, rate, channels);
    ASSERT_GE(onset, 0.0);
    // The whole file, once: no early stop after the queued chunks, no second pass. A refill that
    // comes late on a loaded machine leaves a gap and the stream plays on after it, so the loud
    // time is summed rather than its span measured.
    const double last = audio_test::lastLoudSeconds(mix, rate, channels);
    double loud = 0.0;
    for (double t = onset; t < last; t += 0.01)
        if (audio_test::peakBetween(mix, rate, channels, t, t + 0.01) > 3000) loud += 0.01;
    EXPECT_NEAR(loud, kSeconds, 0.05);
}
