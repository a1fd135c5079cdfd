/*
 * Declares the mixer that plays loaded sounds through OpenAL sources. The caller picks a sound id,
 * loads audio into it, then passes that id with a group id to playSound; the returned value is
 * what stopSound, pauseSound and resumeSound take. Alternatively soundSourceForSound hands out a
 * CDSoundSource, which calls back into _soundSourceAttachToBuffer and _soundSourcePreRelease when
 * its sound changes or it is destroyed.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

class CDSoundSource;

// Fits in a positive int (267313068), so _getSourceIndexForSourceGroup can return it through its
// signed result and still compare equal.
constexpr uint32_t CD_NO_SOURCE = 0xFEEDFAC;
// SimpleAudioEngine::playEffect also returns this when the file could not be loaded, so a caller
// cannot take it for a playing sound.
constexpr uint32_t CD_MUTE = 0xFEEDBAB;
constexpr int CD_SOURCE_LIMIT = 32;
constexpr int CD_BUFFERS_START = 64;
constexpr int CD_BUFFERS_INCREMENT = 16;
constexpr float CD_SAMPLE_RATE_DEFAULT = 44100.0f;

// CDSoundSource::play posts this one when a play fails and no OpenAL context is current.
extern const char* const kCDN_BadAlContext;
extern const char* const kCDN_AsynchLoadComplete;

enum CDBufferState { CD_BS_EMPTY = 0, CD_BS_LOADED = 1, CD_BS_FAILED = 2 };

// The struct has no destructor, and copying it copies the bufferData pointer alone. Whoever drops
// or overwrites a record must deal with the memory behind it.
struct bufferInfo {
    unsigned int bufferId = 0;
    int bufferState = CD_BS_EMPTY;
    void* bufferData = nullptr;
    int format = 0;
    int sizeInBytes = 0;
    int frequencyInHertz = 0;
};

// An attachedBufferId of 0 is OpenAL's name for no buffer.
struct sourceInfo {
    bool usable = false;
    unsigned int sourceId = 0;
    unsigned int attachedBufferId = 0;
};

struct sourceGroup {
    int startIndex = 0;
    int currentIndex = 0;
    int totalSources = 0;
    bool enabled = false;
    bool nonInterruptible = false;
    std::vector<int> sourceStatuses;
};

// One file to load into one sound id.
class CDBufferLoadRequest {
public:
    // The path is copied, so a request does not depend on the caller's string staying alive while
    // a load is under way.
    CDBufferLoadRequest(int soundId, const std::string& filePath) : _soundId(soundId), _filePath(filePath) {}
    int soundId() const { return _soundId; }
    const std::string& filePath() const { return _filePath; }

private:
    int _soundId;
    std::string _filePath;
};

// Whole-file decoders to OpenAL data: malloc'ed PCM or null.
void* getOpenALAudioData(const std::string& path, int* outDataSize, int* outDataFormat, int* outSampleRate);
// The three decoders share one signature: size, format and rate come back through the out
// pointers, and the caller owns the returned block and releases it with free().
void* loadWaveAudioData(const std::string& path, int* outDataSize, int* outDataFormat, int* outSampleRate);
void* loadExtAudioData(const std::string& path, int* outDataSize, int* outDataFormat, int* outSampleRate);

class CDUtilities {
public:
    // Absolute paths stay; others are looked up as application resources.
    static std::string fullPathFromRelativePath(const std::string& path);
};

// The simple audio engine's effects: up to 32 OpenAL sources split into
// groups, and a growable table of buffers addressed by sound id.
class CDSoundEngine : public Ref {
public:
    // Static, so it can be called before any engine exists.
    static void setMixerSampleRate(float sampleRate);

    CDSoundEngine();
    ~CDSoundEngine() override;

    // Groups.
    void defineSourceGroups(const std::vector<int>& counts);
    void defineSourceGroups(const int* counts, int total);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    bool sourceGroupEnabled(int sourceGroupId) const;
    void stopSourceGroup(int sourceGroupId);

    // Buffers.
    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, void* soundData, int format, int size, int freq);
    void loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest>& loadRequests);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId) const;
    float bufferDurationInSeconds(int soundId) const;
    int bufferSizeInBytes(int soundId) const;
    int bufferFrequencyInHertz(int soundId) const;

    // Playing.
    uint32_t playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    CDSoundSource* soundSourceForSound(int soundId, int sourceGroupId);
    // Reached from CDSoundSource::setSoundId. The engine is a friend of CDSoundSource and can
    // therefore reach its private _soundId.
    bool _soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId);
    // Runs from the CDSoundSource destructor, so the pointer must not be retained or stored past
    // this call.
    void _soundSourcePreRelease(CDSoundSource* soundSource);
    void stopSound(uint32_t sourceId);
    void pauseSound(uint32_t sourceId);
    void resumeSound(uint32_t sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();

    // Levels.
    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const { return _mute; }
    void setMute(bool mute);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

    void* openALContext() const { return _context; }
    int lastErrorCode() const { return _lastErrorCode; }
    bool functioning() const { return _functioning; }
    float asynchLoadProgress() const { return _asynchLoadProgress; }
    void setAsynchLoadProgress(float progress) { _asynchLoadProgress = progress; }
    bool getGainWorks() const { return _getGainWorks; }
    int sourceTotal() const { return _sourceTotal; }
    int sourceGroupTotal() const { return (int)_sourceGroupTotal; }
    int bufferTotal() const { return _bufferTotal; }
    int bufferState(int soundId) const;
    // Waits for an asynchronous load to end.
    void waitForAsynchLoad();
    void _dumpSourceGroupsInfo() {}

    // Source index chosen by the group's rotation, or CD_NO_SOURCE.
    int _getSourceIndexForSourceGroup(int sourceGroupId);
    void _lockSource(int sourceIndex, bool lock);
    // There is no bounds check: the index must lie in 0 to 31. Test a result of
    // _getSourceIndexForSourceGroup against CD_NO_SOURCE first, since that value would index far
    // past the array.
    unsigned int sourceIdAt(int sourceIndex) const { return _sources[sourceIndex].sourceId; }

private:
    void _lazyInitOpenAL();
    bool _initOpenAL();
    void _generateSources();
    void _generateBuffers(int startIndex, int endIndex);
    bool _resizeBuffers(int increment);
    void _testGetGain();
    bool _redefineSourceGroups(const int* counts, int total);
    bool _setUpSourceGroups(const int* counts, int total);
    void _freeSourceGroups();

    std::vector<bufferInfo> _buffers;
    sourceInfo _sources[CD_SOURCE_LIMIT];
    std::vector<sourceGroup> _sourceGroups;
    // Held as void* so that this header needs no OpenAL includes; users cast it back.
    void* _context = nullptr;
    void* _device = nullptr;
    uint64_t _sourceGroupTotal = 0;
    float _preMuteGain = 1.0f;
    // Recursive, so a thread that holds it may lock it again; _engineLock is a plain mutex and
    // must not be taken twice by one thread.
    std::recursive_mutex _mutexBufferLoad;
    std::mutex _engineLock;
    bool _mute = false;
    bool _enabled = true;
    int _lastErrorCode = 0;
    bool _functioning = false;
    float _asynchLoadProgress = 0.0f;
    bool _getGainWorks = false;
    int _sourceTotal = 0;
    int _bufferTotal = CD_BUFFERS_START;
    // Each thread must be joined or detached before its element is destroyed, because destroying a
    // joinable std::thread ends the program.
    std::vector<std::thread> _loaderThreads;

    static float s_mixerSampleRate;
    static bool s_mixerRateSet;
};

} // namespace ember
