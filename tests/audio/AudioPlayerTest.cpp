#include "AudioEngineFixture.h"

#include "ember/audio/AudioCache.h"
#include "ember/audio/AudioPlayer.h"

#include <AL/al.h>

using ember::experimental::AudioCache;
using ember::experimental::AudioEngine;
using ember::experimental::AudioPlayer;

class AudioPlayerTest : public AudioEngineFixture {};

TEST_F(AudioPlayerTest, StreamedSoundIsRefilledPastItsQueuedChunksAndMixed)
{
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

    AudioEngine::stop(id);  // joins the refill thread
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

TEST_F(AudioPlayerTest, VolumeSetBeforeTheStartIsAppliedAtTheStart)
{
    std::string path = audio_test::writeSine("late-volume.wav", 400000);
    int id = AudioEngine::play2d(path, true, 1.0f);
    AudioEngine::setVolume(id, 0.3f);  // most likely still decoding
    ASSERT_TRUE(waitPlaying(id));
    ALfloat gain = 0;
    alGetSourcef(AudioEngine::getBackEnd()->getSourceOf(id), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
}

TEST_F(AudioPlayerTest, DestroyOfAPlayerWaitingForACacheThatNeverStartedReturns)
{
    AudioCache cache;  // WAITING, no decode
    AudioPlayer player;
    player.setCache(&cache);
    player.destroy();
    EXPECT_TRUE(player.isRemovedByEngine());
    EXPECT_FALSE(player.isReady());
    // A destroyed player refuses to start.
    EXPECT_FALSE(player.play2d());
    cache.skipReadDataTask();  // as its queued decode would, so the cache can go
}
