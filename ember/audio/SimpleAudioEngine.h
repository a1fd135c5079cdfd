#pragma once

#include <cstdint>

namespace ember {
namespace simpleaudio {

// The engine-side face of the simple audio engine, for the layout loader's
// audio component. Nothing is brought into being until a file is named.
class SimpleAudioEngine {
public:
    static SimpleAudioEngine* getInstance();
    // Whether an operation that names a file has run.
    static bool isEngineUsed();
    // Tears the platform side down and forgets that a file was named.
    static void end();

    virtual void preloadBackgroundMusic(const char* filePath);
    virtual void playBackgroundMusic(const char* filePath, bool loop = false);
    virtual void stopBackgroundMusic(bool releaseData = false);
    virtual void pauseBackgroundMusic();
    virtual void resumeBackgroundMusic();
    virtual void rewindBackgroundMusic();
    virtual bool willPlayBackgroundMusic();
    virtual bool isBackgroundMusicPlaying();
    virtual float getBackgroundMusicVolume();
    virtual void setBackgroundMusicVolume(float volume);
    virtual float getEffectsVolume();
    virtual void setEffectsVolume(float volume);
    virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                                    float gain = 1.0f);
    virtual void pauseEffect(unsigned int soundId);
    virtual void pauseAllEffects();
    virtual void resumeEffect(unsigned int soundId);
    virtual void resumeAllEffects();
    virtual void stopEffect(unsigned int soundId);
    virtual void stopAllEffects();
    virtual void preloadEffect(const char* filePath);
    virtual void unloadEffect(const char* filePath);
    virtual ~SimpleAudioEngine();

protected:
    SimpleAudioEngine() = default;
};

} // namespace simpleaudio
} // namespace ember
