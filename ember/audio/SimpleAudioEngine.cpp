/*
 * Passes audio calls that take C strings on to the shared platform engine, turning file names into
 * full paths first. Preloading or playing a file sets s_engineUsed and then calls platform(),
 * which creates the engine if there is none. The remaining playback and volume calls check the
 * flag first, because even a volume query through platform() would otherwise start up the audio
 * manager.
 */
#include "ember/audio/SimpleAudioEngine.h"

#include "ember/audio/SimpleAudioEnginePlatform.h"
#include "ember/platform/FileUtils.h"

#include <new>
#include <string>

namespace ember {
namespace simpleaudio {

namespace {
bool s_engineUsed = false;

// A std::string cannot be built from a null pointer, so null is passed on as an empty name.
// Playing, preloading and unloading all resolve through here, which matters because the buffer
// manager finds effects by the exact path string.
std::string fullPath(const char* filePath) {
    return FileUtils::getInstance()->fullPathForFilename(filePath ? filePath : "");
}

// Limits a volume to 0 to 1: 1.7 becomes 1 and -0.2 becomes 0.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

::ember::SimpleAudioEngine* platform() { return ::ember::SimpleAudioEngine::sharedEngine(); }
} // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    static SimpleAudioEngine* s_instance = nullptr;
    // If allocation fails the result is null, and the next call tries again.
    if (!s_instance) s_instance = new (std::nothrow) SimpleAudioEngine();
    return s_instance;
}

bool SimpleAudioEngine::isEngineUsed() { return s_engineUsed; }

void SimpleAudioEngine::end() {
    ::ember::SimpleAudioEngine::end();
    // From here on, stop, pause and volume calls return early instead of creating the engine
    // again. The object from getInstance() is kept and can be used to start anew.
    s_engineUsed = false;
}

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath) {
    std::string path = fullPath(filePath);
    s_engineUsed = true;
    platform()->preloadBackgroundMusic(path);
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop) {
    std::string path = fullPath(filePath);
    // Set before the platform call, so the flag stays true even when the music fails to play.
    s_engineUsed = true;
    platform()->playBackgroundMusic(path, loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool) {
    if (s_engineUsed) platform()->stopBackgroundMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    if (s_engineUsed) platform()->pauseBackgroundMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    if (s_engineUsed) platform()->resumeBackgroundMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    if (s_engineUsed) platform()->rewindBackgroundMusic();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() {
    return s_engineUsed ? platform()->willPlayBackgroundMusic() : false;
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    return s_engineUsed ? platform()->isBackgroundMusicPlaying() : false;
}

float SimpleAudioEngine::getBackgroundMusicVolume() {
    // The 0 given before first use means no engine yet, not a stored volume.
    return s_engineUsed ? platform()->backgroundMusicVolume() : 0.0f;
}

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    // A volume set before any file is preloaded or played is dropped, not kept for later.
    if (s_engineUsed) platform()->setBackgroundMusicVolume(clamp01(volume));
}

float SimpleAudioEngine::getEffectsVolume() { return s_engineUsed ? platform()->effectsVolume() : 0.0f; }

void SimpleAudioEngine::setEffectsVolume(float volume) {
    if (s_engineUsed) platform()->setEffectsVolume(clamp01(volume));
}

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain) {
    std::string path = fullPath(filePath);
    s_engineUsed = true;
    // The result is the handle for pauseEffect, resumeEffect and stopEffect, or CD_MUTE if the
    // file could not be loaded. Pitch, pan and gain are passed on without clamping.
    return platform()->playEffect(path, loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) {
    if (s_engineUsed) platform()->pauseEffect(soundId);
}

void SimpleAudioEngine::pauseAllEffects() {
    if (s_engineUsed) platform()->pauseAllEffects();
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId) {
    if (s_engineUsed) platform()->resumeEffect(soundId);
}

void SimpleAudioEngine::resumeAllEffects() {
    if (s_engineUsed) platform()->resumeAllEffects();
}

void SimpleAudioEngine::stopEffect(unsigned int soundId) {
    if (s_engineUsed) platform()->stopEffect(soundId);
}

void SimpleAudioEngine::stopAllEffects() {
    if (s_engineUsed) platform()->stopAllEffects();
}

void SimpleAudioEngine::preloadEffect(const char* filePath) {
    std::string path = fullPath(filePath);
    s_engineUsed = true;
    platform()->preloadEffect(path);
}

void SimpleAudioEngine::unloadEffect(const char* filePath) {
    std::string path = fullPath(filePath);
    // Unlike preloading, this leaves the flag alone: with no engine in use there is nothing to
    // unload.
    if (s_engineUsed) platform()->unloadEffect(path);
}

} // namespace simpleaudio
} // namespace ember
