/*
 * Drives the simple audio facade from the outside and checks what it creates and forwards
 * underneath. Effects go to a shared engine and its buffer manager, music goes to the audio
 * manager, and neither exists until a call names a file. These objects are process-wide, so the
 * fixture ends the facade both before and after each test.
 */
#include "AudioFixtures.h"

#include "ember/audio/CDAudioManager.h"
#include "ember/audio/CDSoundEngine.h"
#include "ember/audio/SimpleAudioEngine.h"
#include "ember/audio/SimpleAudioEnginePlatform.h"
#include "support/MainThreadPump.h"

#include <gtest/gtest.h>

using Face = ember::simpleaudio::SimpleAudioEngine;

class SimpleAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startMainThread();
        // Clears whatever earlier code in the process left, so the instance below starts with
        // nothing behind it.
        Face::end();
        face = Face::getInstance();
        ASSERT_NE(face, nullptr);
    }
    void TearDown() override { Face::end(); }
    Face* face = nullptr;
};

TEST_F(SimpleAudioEngineTest, NothingComesIntoBeingBeforeAFileIsNamed) {
    face->stopAllEffects();
    face->stopBackgroundMusic();
    face->setEffectsVolume(0.5f);
    EXPECT_FALSE(face->isBackgroundMusicPlaying());
    // The 0.5 set above is not remembered: without an engine the setter has nowhere to store it
    // and the getter reports 0.
    EXPECT_FLOAT_EQ(face->getEffectsVolume(), 0.0f);
    EXPECT_FLOAT_EQ(face->getBackgroundMusicVolume(), 0.0f);
    face->unloadEffect("never.wav");
    EXPECT_EQ(ember::SimpleAudioEngine::sharedEngineIfExists(), nullptr);
    EXPECT_EQ(ember::CDAudioManager::sharedManagerIfExists(), nullptr);
}

TEST_F(SimpleAudioEngineTest, EffectsShareBuffersAndReuseFreedIds) {
    std::string a = audio_test::writeSine("face-a.wav", 4410);
    std::string b = audio_test::writeSine("face-b.wav", 4410);
    std::string c = audio_test::writeSine("face-c.wav", 4410);
    unsigned first = face->playEffect(a.c_str());
    EXPECT_NE(first, ember::CD_MUTE);
    EXPECT_NE(first, ember::CD_NO_SOURCE);
    face->playEffect(a.c_str());
    ember::CDBufferManager* buffers = ember::SimpleAudioEngine::bufferManager();
    // Playing the same path twice loads it once; the second call finds the buffer under id 0.
    EXPECT_EQ(buffers->loadedBufferCount(), 1u);
    EXPECT_EQ(buffers->bufferForFile(a, false), 0);

    face->preloadEffect(b.c_str());
    EXPECT_EQ(buffers->bufferForFile(b, false), 1);
    face->unloadEffect(b.c_str());
    EXPECT_EQ(buffers->bufferForFile(b, false), -1);
    face->unloadEffect("never-loaded.wav"); // nothing
    face->preloadEffect(c.c_str());
    EXPECT_EQ(buffers->bufferForFile(c, false), 1); // the freed id

    EXPECT_EQ(face->playEffect((audio_test::soundDir() + "/missing.wav").c_str()), ember::CD_MUTE);
    // The id it tried waits for the next file.
    EXPECT_EQ(buffers->freedBuffers(), std::vector<int>{2});
}

TEST_F(SimpleAudioEngineTest, VolumesAreClampedBeforeForwarding) {
    std::string a = audio_test::writeSine("face-vol.wav", 4410);
    face->preloadEffect(a.c_str());
    face->setEffectsVolume(1.5f);
    EXPECT_FLOAT_EQ(face->getEffectsVolume(), 1.0f);
    face->setEffectsVolume(0.25f);
    // Read from the engine itself, to show that the facade passes the volume on instead of merely
    // storing it.
    EXPECT_FLOAT_EQ(ember::SimpleAudioEngine::soundEngine()->masterGain(), 0.25f);
    face->setBackgroundMusicVolume(-1.0f);
    EXPECT_FLOAT_EQ(face->getBackgroundMusicVolume(), 0.0f);
    // With the shared engine in being, a direct alloc throws.
    EXPECT_THROW(ember::SimpleAudioEngine::alloc(), std::logic_error);
}

TEST_F(SimpleAudioEngineTest, BackgroundMusicGoesThroughTheManager) {
    // The mode is chosen before the first call that brings the manager into use.
    ember::CDAudioManager::configure(ember::kAMM_FxPlusMusic);
    std::string m = audio_test::writeSine("face-music.wav", 44100);
    // Looping keeps the one-second track from ending by itself, so each change of playing state
    // comes from the call just before it.
    face->playBackgroundMusic(m.c_str(), true);
    EXPECT_TRUE(face->isBackgroundMusicPlaying());
    EXPECT_TRUE(face->willPlayBackgroundMusic());
    face->pauseBackgroundMusic();
    EXPECT_FALSE(face->isBackgroundMusicPlaying());
    face->resumeBackgroundMusic();
    EXPECT_TRUE(face->isBackgroundMusicPlaying());
    face->stopBackgroundMusic();
    EXPECT_FALSE(face->isBackgroundMusicPlaying());
}
