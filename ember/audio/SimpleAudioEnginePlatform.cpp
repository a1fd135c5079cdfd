/*
 * Holds the single shared audio engine and maps effect files to sound ids. Constructing the engine
 * fills the file-level pointers that its methods work through, so sharedEngine() has to come
 * before any of them, and end() takes the set down again. Music calls go to the audio manager.
 * Effects first pass through CDBufferManager, which loads a file on first use, and then reach the
 * sound engine with the resulting id.
 */
#include "ember/audio/SimpleAudioEnginePlatform.h"

#include "ember/audio/CDAudioManager.h"
#include "ember/audio/CDSoundEngine.h"

#include <mutex>
#include <stdexcept>

namespace ember {

namespace {
// Recursive because sharedEngine() calls alloc() with the lock already held.
std::recursive_mutex s_engineClassLock;
SimpleAudioEngine* s_sharedEngine = nullptr;
// The manager and sound engine are borrowed: they are not retained here. The buffer manager is
// created by the constructor and released in end().
CDAudioManager* s_audioManager = nullptr;
CDSoundEngine* s_soundEngine = nullptr;
CDBufferManager* s_bufferManager = nullptr;
} // namespace

CDBufferManager::CDBufferManager(CDSoundEngine* engine) : _soundEngine(engine) { _loadedBuffers.reserve(64); }

CDBufferManager::~CDBufferManager() = default;

// Returns the id that holds the file, loading it if create is true, or -1 when it is absent or
// fails to load. Lookup is by exact string, so two spellings of one path take two ids.
int CDBufferManager::bufferForFile(const std::string& filePath, bool create) {
    auto it = _loadedBuffers.find(filePath);
    if (it != _loadedBuffers.end()) return it->second;
    if (!create) return -1;
    int soundId;
    if (!_freedBuffers.empty()) {
        // Freed ids are used up before new ones are made, latest first: after ids 3 and then 5 are
        // freed, the next two loads get 5 and then 3. This keeps the ids low and the engine's
        // buffer table small.
        soundId = _freedBuffers.back();
        _freedBuffers.pop_back();
    } else {
        soundId = _nextBufferId++;
    }
    if (!_soundEngine->loadBuffer(soundId, filePath)) {
        // The unused id goes back for the next load. The path is not recorded, so asking for the
        // same file again retries it.
        _freedBuffers.push_back(soundId);
        return -1;
    }
    _loadedBuffers[filePath] = soundId;
    return soundId;
}

void CDBufferManager::releaseBufferForFile(const std::string& filePath) {
    int soundId = bufferForFile(filePath, false);
    if (soundId == -1) return;
    // Unloaded before the id joins the free list, since the next load may take that id at once.
    _soundEngine->unloadBuffer(soundId);
    _loadedBuffers.erase(filePath);
    _freedBuffers.push_back(soundId);
}

SimpleAudioEngine* SimpleAudioEngine::sharedEngine() {
    std::lock_guard<std::recursive_mutex> lock(s_engineClassLock);
    if (!s_sharedEngine) s_sharedEngine = alloc();
    return s_sharedEngine;
}

SimpleAudioEngine* SimpleAudioEngine::sharedEngineIfExists() {
    std::lock_guard<std::recursive_mutex> lock(s_engineClassLock);
    return s_sharedEngine;
}

SimpleAudioEngine* SimpleAudioEngine::alloc() {
    std::lock_guard<std::recursive_mutex> lock(s_engineClassLock);
    // sharedEngine() stores the instance only after alloc() returns, so this check passes on the
    // first creation and throws once an instance is stored.
    if (s_sharedEngine) throw std::logic_error("Attempted to allocate a second instance of a singleton.");
    return new SimpleAudioEngine();
}

SimpleAudioEngine::SimpleAudioEngine() {
    s_audioManager = CDAudioManager::sharedManager();
    s_soundEngine = s_audioManager->soundEngine();
    s_bufferManager = new CDBufferManager(s_soundEngine);
    _mute = false;
    _enabled = true;
}

SimpleAudioEngine::~SimpleAudioEngine() {
    s_audioManager = nullptr;
    s_soundEngine = nullptr;
    // Only forgets the pointer; end() has already released the buffer manager by the time it drops
    // the engine.
    s_bufferManager = nullptr;
}

void SimpleAudioEngine::end() {
    std::lock_guard<std::recursive_mutex> lock(s_engineClassLock);
    // Cleared before the manager is shut down, so audioManager() no longer hands it out.
    s_audioManager = nullptr;
    CDAudioManager::end();
    CDBufferManager* buffers = s_bufferManager;
    s_bufferManager = nullptr;
    // Can follow CDAudioManager::end() because the CDBufferManager destructor makes no call on the
    // sound engine.
    if (buffers) buffers->release();
    if (s_sharedEngine) {
        s_sharedEngine->release();
        s_sharedEngine = nullptr;
    }
}

CDAudioManager* SimpleAudioEngine::audioManager() { return s_audioManager; }
CDSoundEngine* SimpleAudioEngine::soundEngine() { return s_soundEngine; }
CDBufferManager* SimpleAudioEngine::bufferManager() { return s_bufferManager; }

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
    s_audioManager->preloadBackgroundMusic(filePath);
}
void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath) { playBackgroundMusic(filePath, true); }
void SimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
    s_audioManager->playBackgroundMusic(filePath, loop);
}
void SimpleAudioEngine::stopBackgroundMusic() { s_audioManager->stopBackgroundMusic(); }
void SimpleAudioEngine::pauseBackgroundMusic() { s_audioManager->pauseBackgroundMusic(); }
void SimpleAudioEngine::resumeBackgroundMusic() { s_audioManager->resumeBackgroundMusic(); }
void SimpleAudioEngine::rewindBackgroundMusic() { s_audioManager->rewindBackgroundMusic(); }
bool SimpleAudioEngine::isBackgroundMusicPlaying() { return s_audioManager->isBackgroundMusicPlaying(); }
bool SimpleAudioEngine::willPlayBackgroundMusic() { return s_audioManager->willPlayBackgroundMusic(); }

uint32_t SimpleAudioEngine::playEffect(const std::string& filePath, bool loop) {
    return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

uint32_t SimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain) {
    int soundId = s_bufferManager->bufferForFile(filePath, true);
    // A failed load gives CD_MUTE in place of a source handle.
    if (soundId == -1) return CD_MUTE;
    // Effects started here all play in source group 0, the same group soundSourceForFile draws
    // from.
    return s_soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
}

// Despite its name, soundId in these three calls is the handle returned by playEffect, not the
// buffer id from bufferForFile.
void SimpleAudioEngine::stopEffect(uint32_t soundId) { s_soundEngine->stopSound(soundId); }
void SimpleAudioEngine::pauseEffect(uint32_t soundId) { s_soundEngine->pauseSound(soundId); }
void SimpleAudioEngine::resumeEffect(uint32_t soundId) { s_soundEngine->resumeSound(soundId); }
void SimpleAudioEngine::pauseAllEffects() { s_soundEngine->pauseAllSounds(); }
void SimpleAudioEngine::resumeAllEffects() { s_soundEngine->resumeAllSounds(); }
void SimpleAudioEngine::stopAllEffects() { s_soundEngine->stopAllSounds(); }
void SimpleAudioEngine::preloadEffect(const std::string& filePath) { s_bufferManager->bufferForFile(filePath, true); }
void SimpleAudioEngine::unloadEffect(const std::string& filePath) { s_bufferManager->releaseBufferForFile(filePath); }

// Returns null if the file cannot be loaded; otherwise the result is whatever the engine can offer
// from group 0.
CDSoundSource* SimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
    int soundId = s_bufferManager->bufferForFile(filePath, true);
    if (soundId == -1) return nullptr;
    return s_soundEngine->soundSourceForSound(soundId, 0);
}

void SimpleAudioEngine::setMute(bool mute) {
    // Compared with this object's own copy, so a repeated value is not forwarded to the manager.
    if (mute == _mute) return;
    _mute = mute;
    s_audioManager->setMute(mute);
}

void SimpleAudioEngine::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    s_audioManager->setEnabled(enabled);
}

float SimpleAudioEngine::backgroundMusicVolume() { return s_audioManager->backgroundMusic()->volume(); }
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) { s_audioManager->backgroundMusic()->setVolume(volume); }
// Effects volume is the sound engine's master gain, so it is one level for the whole engine rather
// than one per effect.
float SimpleAudioEngine::effectsVolume() { return s_soundEngine->masterGain(); }
void SimpleAudioEngine::setEffectsVolume(float volume) { s_soundEngine->setMasterGain(volume); }

} // namespace ember
