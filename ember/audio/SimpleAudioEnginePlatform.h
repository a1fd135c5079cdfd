/*
 * Fronts an audio manager and a sound engine with one object for music and effects, and declares
 * the table that ties effect files to integer buffer ids. Callers reach the engine through static
 * functions, since its constructor and destructor are private. An effect is named by its file when
 * it is started or preloaded, and by the returned number while it sounds.
 */
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

// These types appear here only behind pointers, so forward declarations are enough and users of
// this header need not include theirs.
class CDAudioManager;
class CDSoundEngine;
class CDSoundSource;

// Maps effect files to sound-effect buffer ids, reusing freed ids last-in first-out.
class CDBufferManager : public Ref {
public:
    explicit CDBufferManager(CDSoundEngine* engine);
    ~CDBufferManager() override;

    int bufferForFile(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

    // Counts the files in the map; ids waiting in `_freedBuffers` are not part of it.
    size_t loadedBufferCount() const { return _loadedBuffers.size(); }
    // Returns a reference, so the list a caller holds changes with the manager and dies with it.
    const std::vector<int>& freedBuffers() const { return _freedBuffers; }

private:
    std::unordered_map<std::string, int> _loadedBuffers;
    // Works as a stack: if id 2 and then id 5 are freed, 5 is handed out before 2.
    std::vector<int> _freedBuffers;
    CDSoundEngine* _soundEngine;
    int _nextBufferId = 0;
};

// The platform side of the simple audio engine: music through the audio
// manager, effects through its sound engine.
class SimpleAudioEngine : public Ref {
public:
    static SimpleAudioEngine* sharedEngine();
    static SimpleAudioEngine* sharedEngineIfExists();
    // Throws "Attempted to allocate a second instance of a singleton." when one exists.
    static SimpleAudioEngine* alloc();
    static void end();

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();

    // The returned id is what stopEffect, pauseEffect and resumeEffect take, so keep it if the
    // effect must be controlled later.
    uint32_t playEffect(const std::string& filePath, bool loop);
    uint32_t playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(uint32_t soundId);
    void pauseEffect(uint32_t soundId);
    void resumeEffect(uint32_t soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    CDSoundSource* soundSourceForFile(const std::string& filePath);

    bool mute() const { return _mute; }
    void setMute(bool mute);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float effectsVolume();
    void setEffectsVolume(float volume);

    static CDAudioManager* audioManager();
    static CDSoundEngine* soundEngine();
    static CDBufferManager* bufferManager();

private:
    SimpleAudioEngine();
    ~SimpleAudioEngine() override;

    bool _mute = false;
    bool _enabled = true;
};

} // namespace ember
