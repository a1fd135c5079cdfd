#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ember/core/Ref.h"

namespace ember {

class Scheduler;
enum class AudioSessionEvent;

namespace experimental {

class AudioCache;
class AudioPlayer;

// Follows audio-session interruptions and activation changes for the back end:
// releases the OpenAL context while the session is taken and restores it.
class AudioEngineSessionHandler {
public:
    AudioEngineSessionHandler();
    ~AudioEngineSessionHandler();
    void handleInterruption(AudioSessionEvent event);

    // Class-wide flags of the session handling.
    static bool pauseOnResignActive;
    static bool resumeOnBecomingActive;
    static bool sessionInterrupted;
};

// The old systems' session callback: 1 begins an interruption, 0 ends it.
void audioSessionInterruptionListener(void* userData, unsigned int interruptionState);

// The OpenAL back end of AudioEngine: 24 sources in rotation, one cache per
// file and one player per live audio id.
class AudioEngineImpl : public Ref {
public:
    static constexpr int MAX_AUDIOINSTANCES = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(const std::string& filePath, bool loop, float volume);
    AudioCache* preload(const std::string& filePath, std::function<void(bool)> callback);
    void setVolume(int audioID, float volume);
    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void update(float dt);

    void _play2d(AudioCache* cache, int audioID);

    static AudioEngineImpl* getInstance() { return s_instance; }

    // Queries for the engine's own checks.
    size_t getFreeSourceCount() const { return _unusedSourcesPool.size(); }
    const std::list<unsigned int>& getFreeSources() const { return _unusedSourcesPool; }
    AudioPlayer* getPlayer(int audioID);
    AudioCache* getCache(const std::string& filePath);
    bool isUpdateScheduled() const { return !_lazyInitLoop; }
    unsigned int getSourceOf(int audioID);

private:
    friend void sourceNotificationCallback(unsigned int, unsigned int, void*);

    unsigned int _alSources[MAX_AUDIOINSTANCES] = {};
    std::list<unsigned int> _unusedSourcesPool;
    std::unordered_map<std::string, std::unique_ptr<AudioCache>> _audioCaches;
    std::unordered_map<int, AudioPlayer*> _audioPlayers;
    std::recursive_mutex _threadMutex;
    bool _lazyInitLoop = true;
    int _currentAudioID = 0;
    Scheduler* _scheduler = nullptr;

    static AudioEngineImpl* s_instance;
};

void sourceNotificationCallback(unsigned int sid, unsigned int notificationID, void* userData);

} // namespace experimental
} // namespace ember
