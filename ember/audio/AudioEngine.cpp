/*
 * Keeps the books for playing sounds and applies the limits before a sound reaches the back end.
 * play2d() makes the back end if needed, checks the file, the global limit and the profile's
 * limits, and files the id it gets under its path and profile. The other calls look the id up
 * first and ignore unknown ones. Records are dropped through forgetAudio(), on stop() or when the
 * back end finds a sound over. The records hold pointers into the path and profile maps, so
 * entries there must outlive them.
 */
#include "ember/audio/AudioEngine.h"

#include "ember/audio/AudioEngineImpl.h"
#include "ember/audio/AudioWorkerPool.h"
#include "ember/core/Log.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace ember {
namespace experimental {

std::unordered_map<int, AudioEngine::AudioIdRecord> AudioEngine::_audioIDInfoMap;
std::unordered_map<std::string, std::list<int>> AudioEngine::_audioPathIDMap;
std::unordered_map<std::string, AudioEngine::ProfileState> AudioEngine::_audioPathProfileHelperMap;
unsigned int AudioEngine::_maxInstances = AudioEngine::MAX_INSTANCES;
AudioEngineImpl* AudioEngine::_audioEngineImpl = nullptr;
AudioWorkerPool* AudioEngine::_threadPool = nullptr;
std::function<double()> AudioEngine::_clock;
bool AudioEngine::_workerPoolEnabled = true;
std::string AudioEngine::_deviceName;
double AudioEngine::_deviceFailedAt = -1.0;
double AudioEngine::_deviceRetryWait = AudioEngine::DEVICE_RETRY_SECONDS;
bool AudioEngine::_libraryMessagesShown = false;

namespace {

// alsa-lib's error handler (snd_lib_error_handler_t), written out so that no ALSA header or
// library is needed to build.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA, below OpenAL Soft, prints its own lines ("ALSA lib ...") for every device it fails to
// open. Its error handler is swapped for one that drops them, in the libasound the process
// has (OpenAL Soft loads it, or a library it uses does); one loaded here is the same that
// OpenAL Soft gets on its first open. Without libasound there is nothing to quiet.
void quietAlsa() {
    static bool done = false;
    if (done) return;
    // Set before the attempt, so a missing library is looked for only once in the process.
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&ignoreAlsaMessage);
    // The library stays loaded with its handler for the life of the process.
}

} // namespace

double AudioEngine::now() { return _clock ? _clock() : utils::getTime(); }

void AudioEngine::setClockForTesting(std::function<double()> clock) { _clock = std::move(clock); }

bool AudioEngine::ensureBackEnd() {
    if (_audioEngineImpl == nullptr) {
        // Without a device every sound would try again, slowly, and the sound system below
        // OpenAL prints its own lines at each try.
        const double t = now();
        // The time is taken before the slow open. If a device fails at t = 100, the next try is
        // due at 105; if that and later ones fail too, the waits grow to 10, 20, 40 and then stay
        // at 60 seconds.
        if (_deviceFailedAt >= 0.0 && t - _deviceFailedAt < _deviceRetryWait) return false;
        if (!_libraryMessagesShown) {
            // Read by OpenAL Soft when it first starts.
            setenv("ALSOFT_LOGLEVEL", "0", 0);
            quietAlsa();
        }
        _audioEngineImpl = new (std::nothrow) AudioEngineImpl();
        if (!_audioEngineImpl || !_audioEngineImpl->init()) {
            // The destructor releases what init() had opened before it failed, so the next try
            // starts afresh.
            delete _audioEngineImpl;
            _audioEngineImpl = nullptr;
            if (_deviceFailedAt < 0.0)
                log("AudioEngine: no audio device could be opened; sound is off, tried again later");
            else
                _deviceRetryWait = std::min(_deviceRetryWait * 2.0, DEVICE_RETRY_MAX_SECONDS);
            _deviceFailedAt = t;
            return false;
        }
        if (_deviceFailedAt >= 0.0) log("AudioEngine: the audio device is open; sound is on");
        _deviceFailedAt = -1.0;
        _deviceRetryWait = DEVICE_RETRY_SECONDS;
    }
    // A missing pool is tried again on each call. It does not make the back end unusable:
    // runOnWorker() then returns false and the caller has to deal with the undone task.
    if (_audioEngineImpl && _threadPool == nullptr) _threadPool = new (std::nothrow) AudioWorkerPool(4);
    return true;
}

void AudioEngine::end() {
    // The back end goes first: its caches wait for their queued decodes, which
    // the still running pool then skips.
    delete _audioEngineImpl;
    _audioEngineImpl = nullptr;
    delete _threadPool;
    _threadPool = nullptr;
    // Deleting the back end does not remove the ids one by one, and the records point into the
    // other two maps, so all three are emptied together. The clock, device name and pool switch
    // keep their settings for a later start.
    _audioIDInfoMap.clear();
    _audioPathIDMap.clear();
    _audioPathProfileHelperMap.clear();
    _deviceFailedAt = -1.0;
    _deviceRetryWait = DEVICE_RETRY_SECONDS;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    if (!ensureBackEnd()) return INVALID_AUDIO_ID;
    if (!FileUtils::getInstance()->isFileExist(filePath)) {
        logFileFault(filePath, "AudioEngine: %s: no such sound; it stays silent", filePath.c_str());
        return INVALID_AUDIO_ID;
    }

    ProfileState* profileHelper = nullptr;
    if (profile) {
        // The limits passed last replace earlier ones of the same name, even when this call is
        // refused below. The pointer may be kept in the records because an unordered_map does not
        // move its elements when it grows.
        profileHelper = &_audioPathProfileHelperMap[profile->name];
        profileHelper->profile = *profile;
    }

    // Sounds still loading and paused ones count too: with the limit at 24, a 25th live sound is
    // refused.
    if (_audioIDInfoMap.size() >= _maxInstances) {
        logDebug("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (profileHelper) {
        if (profileHelper->profile.maxInstances != 0 &&
            profileHelper->audioIDs.size() >= profileHelper->profile.maxInstances) {
            logDebug("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (profileHelper->profile.minDelay > 0.0001) {
            double t = now();
            // A last time of 0 means that no sound of this profile has started yet. With a delay
            // of 0.5 and a start at 10.0, a call at 10.5 is still refused and one at 10.6 passes.
            if (profileHelper->lastPlayTime > 0.0001 &&
                t - profileHelper->lastPlayTime <= profileHelper->profile.minDelay) {
                logDebug("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }

    if (volume < 0.0f)
        volume = 0.0f;
    else if (volume > 1.0f)
        volume = 1.0f;

    int ret = _audioEngineImpl->play2d(filePath, loop, volume);
    if (ret == INVALID_AUDIO_ID) return INVALID_AUDIO_ID;

    // The path's entry stays when its list runs empty, because each record points at the key
    // stored here instead of holding its own copy.
    auto pathIt = _audioPathIDMap.find(filePath);
    if (pathIt == _audioPathIDMap.end()) pathIt = _audioPathIDMap.emplace(filePath, std::list<int>()).first;
    pathIt->second.push_back(ret);

    AudioIdRecord& record = _audioIDInfoMap[ret];
    record.volume = volume;
    record.filePath = &pathIt->first;

    if (profileHelper) {
        // Only a call that got an id moves the time, so refused calls do not lengthen the delay.
        profileHelper->lastPlayTime = now();
        profileHelper->audioIDs.push_back(ret);
    }
    record.profileState = profileHelper;
    return ret;
}

void AudioEngine::setVolume(int audioID, float volume) {
    if (volume < 0.0f)
        volume = 0.0f;
    else if (volume > 1.0f)
        volume = 1.0f;
    auto it = _audioIDInfoMap.find(audioID);
    // A record exists only while there is a back end, since end() removes both; that is why the
    // pointer is not tested here or in the calls below.
    if (it != _audioIDInfoMap.end() && it->second.volume != volume) {
        _audioEngineImpl->setVolume(audioID, volume);
        it->second.volume = volume;
    }
}

void AudioEngine::pause(int audioID) {
    auto it = _audioIDInfoMap.find(audioID);
    // Only a sound marked PLAYING can be paused; one still in STARTING is left as it is, here and
    // in resume().
    if (it != _audioIDInfoMap.end() && it->second.state == AudioIdState::PLAYING) {
        _audioEngineImpl->pause(audioID);
        it->second.state = AudioIdState::PAUSED;
    }
}

void AudioEngine::resume(int audioID) {
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end() && it->second.state == AudioIdState::PAUSED) {
        _audioEngineImpl->resume(audioID);
        it->second.state = AudioIdState::PLAYING;
    }
}

void AudioEngine::stop(int audioID) {
    auto it = _audioIDInfoMap.find(audioID);
    if (it != _audioIDInfoMap.end()) {
        _audioEngineImpl->stop(audioID);
        // The back end's sweep may have dropped the record already, which leaves the iterator
        // dead. forgetAudio() therefore searches by id again and does nothing if the record is
        // gone.
        forgetAudio(audioID);
    }
}

void AudioEngine::forgetAudio(int audioID) {
    auto it = _audioIDInfoMap.find(audioID);
    if (it == _audioIDInfoMap.end()) return;
    // The id leaves the profile's list and the path's list before the record goes, as both are
    // reached through the record. This is also what frees a place under the profile's
    // maxInstances.
    if (it->second.profileState) it->second.profileState->audioIDs.remove(audioID);
    if (it->second.filePath) {
        auto pathIt = _audioPathIDMap.find(*it->second.filePath);
        if (pathIt != _audioPathIDMap.end()) pathIt->second.remove(audioID);
    }
    _audioIDInfoMap.erase(it);
}

void AudioEngine::preload(const std::string& filePath, std::function<void(bool)> callback) {
    ensureBackEnd();
    if (_audioEngineImpl == nullptr) return;
    if (FileUtils::getInstance()->isFileExist(filePath)) {
        _audioEngineImpl->preload(filePath, callback);
    } else {
        logFileFault(filePath, "AudioEngine: %s: no such sound; it stays silent", filePath.c_str());
        // For a missing file the callback runs inside this call, before preload() returns.
        if (callback) callback(false);
    }
}

bool AudioEngine::runOnWorker(std::function<void()> task) {
    ensureBackEnd();
    if (_audioEngineImpl && _threadPool && _workerPoolEnabled) {
        _threadPool->enqueue(std::move(task));
        return true;
    }
    return false;
}

bool AudioEngine::isLive(int audioID) { return _audioIDInfoMap.count(audioID) != 0; }

// An unknown id also gives STARTING, so isLive() is needed to tell a finished sound from one that
// is loading.
AudioEngine::AudioIdState AudioEngine::getState(int audioID) {
    auto it = _audioIDInfoMap.find(audioID);
    return it == _audioIDInfoMap.end() ? AudioIdState::STARTING : it->second.state;
}

float AudioEngine::getVolume(int audioID) {
    auto it = _audioIDInfoMap.find(audioID);
    return it == _audioIDInfoMap.end() ? 0.0f : it->second.volume;
}

// Null means the path got no id since the last end(); an empty list means its sounds are all over.
// The list is the live one and changes as sounds start and stop.
const std::list<int>* AudioEngine::getAudioIdsOfPath(const std::string& filePath) {
    auto it = _audioPathIDMap.find(filePath);
    return it == _audioPathIDMap.end() ? nullptr : &it->second;
}

const AudioEngine::ProfileState* AudioEngine::getProfileState(const std::string& profileName) {
    auto it = _audioPathProfileHelperMap.find(profileName);
    return it == _audioPathProfileHelperMap.end() ? nullptr : &it->second;
}

} // namespace experimental
} // namespace ember
