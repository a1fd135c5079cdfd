/*
 * Plays short sounds through OpenAL from a table of buffers indexed by sound id and a fixed pool
 * of sources divided into groups. A sound is decoded by one of two file readers, copied into its
 * buffer by loadBufferFromData(), and then started on a source picked by the group search, either
 * at once by playSound() or through a CDSoundSource that keeps the source locked. Each source
 * remembers which buffer it holds, so a buffer can be detached before it is deleted. Loading can
 * run on background threads, which use the engine and are therefore joined before it is torn down.
 */
#include "ember/audio/CDSoundEngine.h"

#include "ember/audio/AudioFileReader.h"
#include "ember/audio/AudioNotificationCenter.h"
#include "ember/audio/CDSoundSource.h"
#include "ember/platform/FileUtils.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ember {

const char* const kCDN_BadAlContext = "kCDN_BadAlContext";
const char* const kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";

float CDSoundEngine::s_mixerSampleRate = 0.0f;
bool CDSoundEngine::s_mixerRateSet = false;

namespace {

typedef ALvoid (*alcMacOSXMixerOutputRateProcPtr)(const ALdouble value);

// The setting is an extension that the OpenAL library may lack. The entry point is looked up at
// run time, and the call does nothing when it is absent.
void setMixerOutputRate(double rate) {
    static alcMacOSXMixerOutputRateProcPtr proc = nullptr;
    if (!proc)
        proc =
            reinterpret_cast<alcMacOSXMixerOutputRateProcPtr>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (proc) proc(rate);
}

bool hasWavExtension(const std::string& path, bool* hasExtension) {
    size_t slash = path.find_last_of('/');
    // A dot counts only after the last slash and with something behind it: "a.b/c" and "c." have
    // no extension, while "c.WAV" is a wav file.
    size_t dot = path.find_last_of('.');
    *hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size();
    if (!*hasExtension) return false;
    std::string ext = path.substr(dot + 1);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return ext == "wav";
}

} // namespace

// Reads samples as they lie in the file, so it accepts just little-endian linear PCM of 8 or 16
// bits with at most two channels. On success the caller owns the block and must free() it; on
// failure the result is null and the outputs are untouched.
void* loadWaveAudioData(const std::string& path, int* outDataSize, int* outDataFormat, int* outSampleRate) {
    experimental::AudioFileReader file;
    if (file.openFile(path) != experimental::AudioFileReader::kNoErr) return nullptr;
    experimental::AudioFileReader::DataFormat format;
    if (file.getDataFormat(format) != experimental::AudioFileReader::kNoErr) return nullptr;
    if (format.channelsPerFrame > 2 || !format.linearPCM || format.bigEndian ||
        (format.bitsPerChannel != 8 && format.bitsPerChannel != 16))
        return nullptr;
    int64_t frames = 0;
    if (file.getLengthFrames(frames) != experimental::AudioFileReader::kNoErr || frames <= 0) return nullptr;
    // Computed in 64 bits so the limit check below sees the true size, which later has to fit an
    // int. 1000 stereo 16-bit frames make 1000 * 2 * 2 = 4000 bytes.
    const uint64_t byteCount = (uint64_t)frames * format.channelsPerFrame * (format.bitsPerChannel / 8);
    if (byteCount > 0x7FFFFFFF) return nullptr;
    void* data = calloc(1, (size_t)byteCount);
    if (!data) return nullptr;
    // The size reported is what was really read, so a truncated file plays up to the point where
    // its data ends.
    size_t read = 0;
    // A file whose audio bytes are not there has nothing to play.
    if (file.readRawBytes(data, (size_t)byteCount, read) != experimental::AudioFileReader::kNoErr || read == 0) {
        free(data);
        return nullptr;
    }
    *outDataSize = (int)read;
    *outDataFormat = 0x1100 + (format.channelsPerFrame > 1 ? 2 : 0) + (format.bitsPerChannel == 16 ? 1 : 0);
    *outSampleRate = (int)format.sampleRate;
    return data;
}

// Lets the reader deliver 16-bit samples whatever the file's encoding, hence the fixed two bytes
// per channel below. Ownership and failure are as in loadWaveAudioData().
void* loadExtAudioData(const std::string& path, int* outDataSize, int* outDataFormat, int* outSampleRate) {
    experimental::AudioFileReader file;
    if (file.openFile(path) != experimental::AudioFileReader::kNoErr) return nullptr;
    experimental::AudioFileReader::DataFormat format;
    if (file.getDataFormat(format) != experimental::AudioFileReader::kNoErr || format.channelsPerFrame > 2)
        return nullptr;
    int64_t frames = 0;
    if (file.getLengthFrames(frames) != experimental::AudioFileReader::kNoErr || frames <= 0) return nullptr;
    const uint64_t byteCount = (uint64_t)frames * 2 * format.channelsPerFrame;
    if (byteCount > 0x7FFFFFFF) return nullptr;
    // Zero-filled, and the full size is reported, so frames the reader does not deliver are
    // silence instead of stray memory.
    void* data = calloc(1, (size_t)byteCount);
    if (!data) return nullptr;
    uint32_t read = 0;
    if (file.readFrames(static_cast<int16_t*>(data), (uint32_t)frames, read) != experimental::AudioFileReader::kNoErr) {
        free(data);
        return nullptr;
    }
    *outDataSize = (int)byteCount;
    *outDataFormat = format.channelsPerFrame == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    *outSampleRate = (int)format.sampleRate;
    return data;
}

void* getOpenALAudioData(const std::string& path, int* outDataSize, int* outDataFormat, int* outSampleRate) {
    bool hasExtension = false;
    bool wav = hasWavExtension(path, &hasExtension);
    // A name without an extension is treated as wav; it is not tried with the other reader.
    if (wav || !hasExtension) return loadWaveAudioData(path, outDataSize, outDataFormat, outSampleRate);
    return loadExtAudioData(path, outDataSize, outDataFormat, outSampleRate);
}

// Absolute paths pass through unchanged. A name that the search does not find is returned as it
// came, so the failure shows up when the file is opened.
std::string CDUtilities::fullPathFromRelativePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    // The application's resources are what the file search paths reach.
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? path : full;
}

// Has an effect only before the engine opens its device, because _initOpenAL() reads the rate
// once. The flag keeps the default from replacing it.
void CDSoundEngine::setMixerSampleRate(float sampleRate) {
    s_mixerRateSet = true;
    s_mixerSampleRate = sampleRate;
}

CDSoundEngine::CDSoundEngine() {
    _asynchLoadProgress = 0.0f;
    // The table must have its size before _lazyInitOpenAL(), which generates a buffer name for
    // every slot.
    _bufferTotal = CD_BUFFERS_START;
    _buffers.resize((size_t)_bufferTotal);
    _lazyInitOpenAL();
}

// Called by the constructor and again by loadBufferFromData(), so a start that failed is retried
// at the next load. Once it has succeeded, it returns at once.
void CDSoundEngine::_lazyInitOpenAL() {
    if (_functioning) return;
    if (_initOpenAL()) {
        // Until the caller defines groups, group 0 holds every source.
        int counts[1] = {_sourceTotal};
        _setUpSourceGroups(counts, 1);
        _functioning = true;
        _preMuteGain = masterGain();
        _mute = false;
        _enabled = true;
        _testGetGain();
    }
}

bool CDSoundEngine::_initOpenAL() {
    _context = nullptr;
    if (!s_mixerRateSet) {
        s_mixerRateSet = true;
        s_mixerSampleRate = CD_SAMPLE_RATE_DEFAULT;
    }
    // Has to come before the device is opened and the context created.
    setMixerOutputRate(s_mixerSampleRate);

    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        // A device without a working context plays nothing: that is a failure.
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    _device = device;
    _context = context;
    _generateBuffers(0, _bufferTotal - 1);
    _generateSources();
    alGetError();
    return true;
}

// Asks for sources one at a time up to the limit and stops at the first refusal, since the number
// available depends on the device. _sourceTotal becomes the count obtained, and the later loops
// rely on it.
void CDSoundEngine::_generateSources() {
    int count = 0;
    for (; count < CD_SOURCE_LIMIT; ++count) {
        sourceInfo& s = _sources[count];
        alGetError();
        alGenSources(1, &s.sourceId);
        if (alGetError() != AL_NO_ERROR) {
            s.usable = false;
            break;
        }
        s.attachedBufferId = 0;
        alSourcei(s.sourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) {
            s.usable = false;
            break;
        }
        s.usable = true;
    }
    for (int i = count; i < CD_SOURCE_LIMIT; ++i) _sources[i].usable = false;
    _sourceTotal = count;
}

// endIndex is included. Errors are cleared before each name is generated, so a failure marks its
// own slot and no other.
void CDSoundEngine::_generateBuffers(int startIndex, int endIndex) {
    for (int i = startIndex; i <= endIndex; ++i) {
        alGetError();
        alGenBuffers(1, &_buffers[(size_t)i].bufferId);
        _buffers[(size_t)i].bufferData = nullptr;
        _buffers[(size_t)i].bufferState = alGetError() == AL_NO_ERROR ? CD_BS_EMPTY : CD_BS_FAILED;
    }
}

// Existing slots keep their names and contents; names are generated for the new ones alone. The
// vector may move, so references into _buffers do not survive this call.
bool CDSoundEngine::_resizeBuffers(int increment) {
    const int oldTotal = _bufferTotal;
    _buffers.resize((size_t)(oldTotal + increment));
    _bufferTotal = oldTotal + increment;
    _generateBuffers(oldTotal, _bufferTotal - 1);
    return true;
}

void CDSoundEngine::_testGetGain() {
    if (_sourceTotal <= 0) {
        _getGainWorks = false;
        return;
    }
    ALuint s = _sources[0].sourceId;
    alSourcef(s, AL_GAIN, 0.0f);
    alSourcef(s, AL_GAIN, 0.7f);
    ALfloat g = 0;
    alGetSourcef(s, AL_GAIN, &g);
    // Compares with the same float literal that was written, so equality holds if the
    // implementation returns the gain unaltered. Source 0 is left at 0.7, which does no harm
    // because playSound() sets the gain for each sound.
    _getGainWorks = g == 0.7f;
}

// Deals out sources in order: counts {2, 3} give group 0 sources 0 and 1, and group 1 sources 2, 3
// and 4.
bool CDSoundEngine::_setUpSourceGroups(const int* counts, int total) {
    _sourceGroups.assign((size_t)total, sourceGroup());
    _sourceGroupTotal = (uint64_t)total;
    int next = 0;
    for (int i = 0; i < total; ++i) {
        sourceGroup& g = _sourceGroups[(size_t)i];
        g.totalSources = counts[i];
        // One int holds the source index shifted left by one, with the lock in bit 0. Source 5 is
        // stored as 10 when free and 11 when locked; new entries start unlocked.
        for (int j = 0; j < counts[i]; ++j) g.sourceStatuses.push_back((next++) << 1);
    }
    return true;
}

void CDSoundEngine::_freeSourceGroups() {
    _sourceGroups.clear();
    _sourceGroupTotal = 0;
}

bool CDSoundEngine::_redefineSourceGroups(const int* counts, int total) {
    if (!_sourceGroups.empty()) {
        // Sounds are stopped first, because the sources are about to change groups.
        stopAllSounds();
        _freeSourceGroups();
    }
    // Groups cannot hand out more sources than exist.
    int sum = 0;
    for (int i = 0; i < total; ++i) sum += std::max(0, counts[i]);
    // With 32 sources, counts {16, 20} ask for 36 and are refused. Negative counts are taken as 0,
    // both in this sum and in the groups built below.
    if (sum > _sourceTotal) return false;
    std::vector<int> clean(counts, counts + total);
    for (int& c : clean) c = std::max(0, c);
    return _setUpSourceGroups(clean.data(), total);
}

void CDSoundEngine::defineSourceGroups(const int* counts, int total) { _redefineSourceGroups(counts, total); }

void CDSoundEngine::defineSourceGroups(const std::vector<int>& counts) {
    _redefineSourceGroups(counts.data(), (int)counts.size());
}

// Searches the group in a circle, starting after the source handed out last, so sounds spread over
// the sources. Locked sources are passed over. An interruptible group gives up the next unlocked
// source even if it is playing; a non-interruptible one gives up a source only when it is not
// playing.
int CDSoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId) {
    if (sourceGroupId < 0 || (uint64_t)sourceGroupId >= _sourceGroupTotal) return (int)CD_NO_SOURCE;
    sourceGroup& g = _sourceGroups[(size_t)sourceGroupId];
    if (g.totalSources <= 0) return (int)CD_NO_SOURCE;
    g.currentIndex = g.startIndex;
    while (true) {
        const int status = g.sourceStatuses[(size_t)g.currentIndex];
        const bool locked = (status & 1) != 0;
        const int sourceIndex = status >> 1;
        bool take = false;
        if (!locked) {
            if (!g.nonInterruptible) {
                take = true;
            } else {
                ALint state = 0;
                alGetSourcei(_sources[sourceIndex].sourceId, AL_SOURCE_STATE, &state);
                take = state != AL_PLAYING;
            }
        }
        if (take) {
            // The next search begins one further on, wrapping at the end: in a group of three,
            // taking entry 2 puts the start back at 0.
            g.startIndex = g.currentIndex + 1;
            if (g.startIndex >= g.totalSources) g.startIndex = 0;
            return sourceIndex;
        }
        ++g.currentIndex;
        if (g.currentIndex >= g.totalSources) g.currentIndex = 0;
        // Back at the start means that every entry has been tried.
        if (g.currentIndex == g.startIndex) return (int)CD_NO_SOURCE;
    }
}

// A source belongs to at most one group, so the search ends at the first match. A source outside
// all groups has no lock to change.
void CDSoundEngine::_lockSource(int sourceIndex, bool lock) {
    for (auto& g : _sourceGroups)
        for (int& status : g.sourceStatuses)
            if ((status >> 1) == sourceIndex) {
                status = lock ? (status | 1) : (status & ~1);
                return;
            }
}

// Returns the OpenAL source id, which stopSound(), pauseSound() and resumeSound() take. CD_MUTE
// means the request was turned away before a source was looked for; CD_NO_SOURCE means none was
// free or OpenAL refused to play.
uint32_t CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
    if (!_enabled || !_functioning || soundId < 0 || soundId >= _bufferTotal ||
        _buffers[(size_t)soundId].bufferState != CD_BS_LOADED || sourceGroupId < 0 ||
        (uint64_t)sourceGroupId >= _sourceGroupTotal || _sourceGroups[(size_t)sourceGroupId].enabled)
        return CD_MUTE;

    int sourceIndex = _getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == (int)CD_NO_SOURCE) return CD_NO_SOURCE;

    const ALuint source = _sources[sourceIndex].sourceId;
    const ALuint buffer = _buffers[(size_t)soundId].bufferId;
    alGetError();
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // OpenAL rejects a new buffer on a playing source, and an interruptible group can hand one
    // out.
    if (state == AL_PLAYING) alSourceStop(source);
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    alSourcef(source, AL_PITCH, pitch);
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, gain);
    // Pan is the x coordinate of the source, with 0 in the middle.
    alSource3f(source, AL_POSITION, pan, 0.0f, 0.0f);
    // Drops errors from the setup calls, so that _lastErrorCode describes the start of playback
    // alone.
    alGetError();
    alSourcePlay(source);

    _lastErrorCode = alGetError();
    if (_lastErrorCode == AL_NO_ERROR) {
        // unloadBuffer() looks for this id to find the sources it has to detach.
        _sources[sourceIndex].attachedBufferId = buffer;
        return source;
    }
    // Listeners are told only when no context is current; other playback errors show in
    // _lastErrorCode and the return value.
    if (alcGetCurrentContext() == nullptr) AudioNotificationCenter::getInstance()->post(kCDN_BadAlContext);
    return CD_NO_SOURCE;
}

// Gives the caller a source of its own: it stays locked, and so out of reach of playSound(), until
// the returned object goes away. The object is autoreleased, so a caller that wants to keep it
// must retain it. The result is null when the group has no source to give or the sound cannot be
// attached.
CDSoundSource* CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    if (!_functioning) return nullptr;
    int sourceIndex = _getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == (int)CD_NO_SOURCE) return nullptr;
    auto* soundSource = new CDSoundSource(_sources[sourceIndex].sourceId, (unsigned)sourceIndex, this);
    _lockSource(sourceIndex, true);
    if (!_soundSourceAttachToBuffer(soundSource, soundId)) {
        soundSource->release(); // unlocks the source again
        return nullptr;
    }
    soundSource->setPitch(1.0f);
    soundSource->setPan(0.0f);
    soundSource->setGain(1.0f);
    soundSource->setLooping(false);
    soundSource->autorelease();
    return soundSource;
}

// Changes the records on both sides only after OpenAL has accepted the buffer, so a failure leaves
// them as they were.
bool CDSoundEngine::_soundSourceAttachToBuffer(CDSoundSource* soundSource, int soundId) {
    if (soundId < 0 || soundId >= _bufferTotal) return false;
    const ALuint source = soundSource->_sourceId;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourceStop(source);
    alGetError();
    const ALuint buffer = _buffers[(size_t)soundId].bufferId;
    alSourcei(source, AL_BUFFER, (ALint)buffer);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) return false;
    _sources[soundSource->_sourceIndex].attachedBufferId = buffer;
    soundSource->_soundId = soundId;
    return true;
}

void CDSoundEngine::_soundSourcePreRelease(CDSoundSource* soundSource) {
    _lockSource((int)soundSource->_sourceIndex, false);
}

void CDSoundEngine::stopSound(uint32_t sourceId) {
    if (_functioning) alSourceStop(sourceId);
}

void CDSoundEngine::pauseSound(uint32_t sourceId) {
    if (_functioning) alSourcePause(sourceId);
}

// Checks for the paused state because alSourcePlay would restart a playing source from the
// beginning and start a stopped one.
void CDSoundEngine::resumeSound(uint32_t sourceId) {
    if (!_functioning) return;
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(sourceId);
}

void CDSoundEngine::stopAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) alSourceStop(_sources[i].sourceId);
    alGetError();
}

void CDSoundEngine::pauseAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) alSourcePause(_sources[i].sourceId);
    alGetError();
}

void CDSoundEngine::resumeAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) {
        ALint state = 0;
        alGetSourcei(_sources[i].sourceId, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED) alSourcePlay(_sources[i].sourceId);
    }
    alGetError();
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!_functioning || sourceGroupId < 0 || (uint64_t)sourceGroupId >= _sourceGroupTotal) return;
    for (int status : _sourceGroups[(size_t)sourceGroupId].sourceStatuses) alSourceStop(_sources[status >> 1].sourceId);
}

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible) {
    if (sourceGroupId >= 0 && (uint64_t)sourceGroupId < _sourceGroupTotal)
        _sourceGroups[(size_t)sourceGroupId].nonInterruptible = isNonInterruptible;
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled) {
    if (sourceGroupId < 0 || (uint64_t)sourceGroupId >= _sourceGroupTotal) return;
    _sourceGroups[(size_t)sourceGroupId].enabled = enabled;
    if (enabled) stopSourceGroup(sourceGroupId);
}

bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
    if (sourceGroupId < 0 || (uint64_t)sourceGroupId >= _sourceGroupTotal) return false;
    return _sourceGroups[(size_t)sourceGroupId].enabled;
}

// Makes the sound id playable by copying the samples into its buffer; alBufferData takes its own
// copy, so the caller still owns soundData. The lock lets loader threads and direct callers load
// one at a time, because a load may resize the table.
bool CDSoundEngine::loadBufferFromData(int soundId, void* soundData, int format, int size, int freq) {
    std::lock_guard<std::recursive_mutex> lock(_mutexBufferLoad);
    _lazyInitOpenAL();
    if (soundId < 0 || !_functioning) return false;
    if (soundId >= _bufferTotal) {
        const int needed = soundId + 1 - _bufferTotal;
        // Rounds up to whole steps: one missing slot adds one full step, and a step plus one adds
        // two.
        const int increment = ((needed + CD_BUFFERS_INCREMENT - 1) / CD_BUFFERS_INCREMENT) * CD_BUFFERS_INCREMENT;
        if (!_resizeBuffers(increment)) return false;
    }
    // Taken after any resize, which would have invalidated the reference.
    bufferInfo& b = _buffers[(size_t)soundId];
    if (!soundData) {
        // loadBuffer() passes null when a file cannot be decoded. The slot is then refused by
        // playSound() until a later load succeeds.
        b.bufferState = CD_BS_FAILED;
        return false;
    }
    // A slot that is loaded or has failed gets a fresh buffer name first, so loading over an old
    // sound also stops it.
    if (b.bufferState != CD_BS_EMPTY && !unloadBuffer(soundId)) return false;
    alGetError();
    alBufferData(b.bufferId, format, soundData, size, freq);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) {
        b.bufferState = CD_BS_FAILED;
        return false;
    }
    b.format = format;
    b.sizeInBytes = size;
    b.frequencyInHertz = freq;
    b.bufferState = CD_BS_LOADED;
    return true;
}

bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    std::string path = CDUtilities::fullPathFromRelativePath(filePath);
    if (path.empty()) return false;
    int size = 0, format = 0, freq = 0;
    void* data = getOpenALAudioData(path, &size, &format, &freq);
    bool result = loadBufferFromData(soundId, data, format, size, freq);
    // Needed on success and failure alike; free() accepts the null left by a failed decode.
    free(data);
    return result;
}

// Empties a slot and leaves it ready for the next load. The order is fixed: OpenAL will not delete
// a buffer that is attached to a source, and will not detach one from a source that is playing.
bool CDSoundEngine::unloadBuffer(int soundId) {
    if (soundId < 0 || soundId >= _bufferTotal) return false;
    bufferInfo& b = _buffers[(size_t)soundId];
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].attachedBufferId == b.bufferId) {
            alSourceStop(_sources[i].sourceId);
            alGetError();
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            if (alGetError() == AL_NO_ERROR) _sources[i].attachedBufferId = 0;
        }
    }
    alGetError();
    alDeleteBuffers(1, &b.bufferId);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) {
        b.bufferState = CD_BS_FAILED;
        return false;
    }
    // The old name is gone, so the slot needs a new one before it can count as empty.
    alGenBuffers(1, &b.bufferId);
    _lastErrorCode = alGetError();
    if (_lastErrorCode != AL_NO_ERROR) {
        b.bufferState = CD_BS_FAILED;
        return false;
    }
    b.bufferState = CD_BS_EMPTY;
    return true;
}

bool CDSoundEngine::validateBufferId(int soundId) const {
    return soundId >= 0 && soundId < _bufferTotal && _buffers[(size_t)soundId].bufferState == CD_BS_LOADED;
}

int CDSoundEngine::bufferState(int soundId) const {
    if (soundId < 0 || soundId >= _bufferTotal) return -1;
    return _buffers[(size_t)soundId].bufferState;
}

// The factor is one over the bytes per frame. 88200 bytes of 16-bit stereo at 22050 Hz give 0.25 *
// 88200 / 22050 = 1 second. The result is -1 for a sound that is not loaded and 0 for an unlisted
// format.
float CDSoundEngine::bufferDurationInSeconds(int soundId) const {
    if (!validateBufferId(soundId)) return -1.0f;
    const bufferInfo& b = _buffers[(size_t)soundId];
    float factor = 0.0f;
    switch (b.format) {
        case AL_FORMAT_MONO8:
            factor = 1.0f;
            break;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
            factor = 0.5f;
            break;
        case AL_FORMAT_STEREO16:
            factor = 0.25f;
            break;
        default:
            break;
    }
    return b.frequencyInHertz > 0 ? factor * b.sizeInBytes / b.frequencyInHertz : 0.0f;
}

int CDSoundEngine::bufferSizeInBytes(int soundId) const {
    return validateBufferId(soundId) ? _buffers[(size_t)soundId].sizeInBytes : -1;
}

int CDSoundEngine::bufferFrequencyInHertz(int soundId) const {
    return validateBufferId(soundId) ? _buffers[(size_t)soundId].frequencyInHertz : -1;
}

// While muted, the listener's gain is 0, so the remembered value is returned instead.
float CDSoundEngine::masterGain() const {
    if (_mute) return _preMuteGain;
    ALfloat gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void CDSoundEngine::setMasterGain(float gain) {
    if (_mute)
        _preMuteGain = gain;
    else
        alListenerf(AL_GAIN, gain);
}

void CDSoundEngine::setMute(bool mute) {
    if (mute == _mute) return;
    if (mute) {
        // Has to be read before _mute is set, as masterGain() would otherwise return the old
        // remembered value.
        _preMuteGain = masterGain();
        _mute = true;
        alListenerf(AL_GAIN, 0.0f);
    } else {
        // Cleared first; with _mute still set, setMasterGain() would store the value and the
        // listener would stay silent.
        _mute = false;
        setMasterGain(_preMuteGain);
    }
}

// Disabling stops what is playing and makes playSound() return CD_MUTE. Enabling again does not
// bring stopped sounds back.
void CDSoundEngine::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!enabled) stopAllSounds();
}

void CDSoundEngine::loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest>& loadRequests) {
    std::lock_guard<std::mutex> lock(_engineLock);
    _asynchLoadProgress = 0.0f;
    // The requests are captured by value, because the thread can outlive the caller's vector.
    _loaderThreads.emplace_back([this, loadRequests]() {
        _asynchLoadProgress = 0.0f;
        const float step = loadRequests.empty() ? 0.0f : 1.0f / (float)loadRequests.size();
        for (const auto& request : loadRequests) {
            loadBuffer(request.soundId(), request.filePath());
            // A failed load advances progress too, so four requests give 0.25, 0.5, 0.75 and 1
            // whatever their results.
            _asynchLoadProgress += step;
        }
        // Set outright, since steps such as 1/3 need not add up to exactly 1 and an empty list
        // adds nothing. The completion notice is posted from this loader thread.
        _asynchLoadProgress = 1.0f;
        AudioNotificationCenter::getInstance()->post(kCDN_AsynchLoadComplete);
    });
}

void CDSoundEngine::waitForAsynchLoad() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(_engineLock);
        // The threads are moved out under the lock and joined after it is dropped, so another
        // caller can start a load meanwhile. Do not call this from a loader thread, which would
        // have to join itself.
        threads.swap(_loaderThreads);
    }
    for (auto& t : threads) {
        if (t.joinable()) t.join();
    }
}

CDSoundEngine::~CDSoundEngine() {
    // The loader threads use this engine, so they must end before anything below is destroyed.
    for (auto& t : _loaderThreads)
        if (t.joinable()) t.join();
    stopAllSounds();
    _freeSourceGroups();
    if (_functioning || _context) {
        for (int i = 0; i < _sourceTotal; ++i) {
            // Sources let go of their buffers and are deleted first, because OpenAL refuses to
            // delete a buffer that is still attached.
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            alDeleteSources(1, &_sources[i].sourceId);
            _lastErrorCode = alGetError();
        }
        for (auto& b : _buffers) alDeleteBuffers(1, &b.bufferId);
        alGetError();
    }
    _buffers.clear();
    if (_context) {
        ALCcontext* context = static_cast<ALCcontext*>(_context);
        // A context should not be current when it is destroyed, and the device can be closed only
        // after its context is gone.
        if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        _context = nullptr;
    }
    if (_device) {
        alcCloseDevice(static_cast<ALCdevice*>(_device));
        _device = nullptr;
    }
}

} // namespace ember
