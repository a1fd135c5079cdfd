#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

namespace ember {
namespace experimental {

class AudioEngineImpl;
class AudioWorkerPool;

// Limits shared by one family of sounds.
class AudioProfile {
public:
    std::string name;
    // 0 = no limit.
    unsigned int maxInstances = 0;
    // Seconds between two starts; up to 0.0001 means no limit.
    double minDelay = 0.0;
};

// The game's sound front end: every music track and effect starts here and
// gets an audio id (-1 = no sound). Main thread only.
class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr unsigned int MAX_INSTANCES = 24;

    enum class AudioIdState : int { STARTING = 0, PLAYING = 1, PAUSED = 2 };

    struct ProfileState {
        AudioProfile profile;
        std::list<int> audioIDs;
        double lastPlayTime = 0.0;
    };

    struct AudioIdRecord {
        AudioIdRecord() = default;
        const std::string* filePath = nullptr;
        ProfileState* profileState = nullptr;
        float volume = 1.0f;
        AudioIdState state = AudioIdState::STARTING;
    };

    AudioEngine() = delete;

    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setVolume(int audioID, float volume);
    static void pause(int audioID);
    static void resume(int audioID);
    static void stop(int audioID);
    static void preload(const std::string& filePath, std::function<void(bool)> callback = nullptr);

    // The back end, made when missing. When the device cannot be opened, the next try waits
    // DEVICE_RETRY_SECONDS (on the clock below), each further failed try twice as long up to
    // DEVICE_RETRY_MAX_SECONDS, and a lasting failure is logged once.
    static bool ensureBackEnd();
    static constexpr double DEVICE_RETRY_SECONDS = 5.0;
    static constexpr double DEVICE_RETRY_MAX_SECONDS = 60.0;
    // The sound libraries' own messages (OpenAL Soft's and ALSA's) are off unless asked for
    // here, before the device is first opened; OpenAL Soft's also by its ALSOFT_LOGLEVEL.
    static void setLibraryMessagesShown(bool shown) { _libraryMessagesShown = shown; }
    static void forgetAudio(int audioID);
    // False when there is no pool to take the task (it is dropped).
    static bool runOnWorker(std::function<void()> task);

    // Tears the back end and the pool down (the director does when it ends).
    static void end();

    // Queries over the registries.
    static bool isLive(int audioID);
    static AudioIdState getState(int audioID);
    static float getVolume(int audioID);
    static size_t getLiveCount() { return _audioIDInfoMap.size(); }
    static const std::list<int>* getAudioIdsOfPath(const std::string& filePath);
    static const ProfileState* getProfileState(const std::string& profileName);
    static AudioEngineImpl* getBackEnd() { return _audioEngineImpl; }

    // The clock of the minimum-delay rule; null goes back to the wall clock.
    static void setClockForTesting(std::function<double()> clock);
    // While off, runOnWorker refuses every task, as when the pool could not be made.
    static void setWorkerPoolEnabledForTesting(bool enabled) { _workerPoolEnabled = enabled; }
    // The OpenAL device the back end opens; "" is the default device.
    static void setDeviceNameForTesting(const std::string& name) { _deviceName = name; }
    static const std::string& getDeviceName() { return _deviceName; }

private:
    static double now();

    static std::unordered_map<int, AudioIdRecord> _audioIDInfoMap;
    static std::unordered_map<std::string, std::list<int>> _audioPathIDMap;
    static std::unordered_map<std::string, ProfileState> _audioPathProfileHelperMap;
    static unsigned int _maxInstances;
    static AudioEngineImpl* _audioEngineImpl;
    static AudioWorkerPool* _threadPool;
    static std::function<double()> _clock;
    static bool _workerPoolEnabled;
    static std::string _deviceName;
    static double _deviceFailedAt; // of the last failed open; negative while none failed
    static double _deviceRetryWait;
    static bool _libraryMessagesShown;

    friend class AudioEngineImpl;
};

} // namespace experimental
} // namespace ember
