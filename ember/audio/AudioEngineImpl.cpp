/*
 * Plays sounds over OpenAL, owning the device, the context, a fixed set of sources, a cache for
 * each path and a player for each live id. play2d() takes a free source and gets the cache from
 * preload(), which queues the decode; the cache's play callback then starts the player through
 * _play2d(), possibly on the worker. update() polls the players, deletes finished ones and returns
 * their sources. The player map is changed only under _threadMutex, and the main thread, which
 * makes those changes, may read it unlocked. A session handler detaches and reattaches the context
 * around interruptions.
 */
#include "ember/audio/AudioEngineImpl.h"

#include "ember/audio/AudioCache.h"
#include "ember/audio/AudioEngine.h"
#include "ember/audio/AudioLog.h"
#include "ember/audio/AudioPlayer.h"
#include "ember/audio/AudioSession.h"
#include "ember/core/EngineLoop.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/FileUtils.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <new>

#define IMPL_LOGE(line, ...) ::ember::experimental::audioLog('E', "AudioEngine-inl", line, __VA_ARGS__)
#define IMPL_LOGD(line, ...) ::ember::experimental::audioLog('D', "AudioEngine-inl", line, __VA_ARGS__)
#define IMPL_LOGI(line, ...) ::ember::experimental::audioLog('I', "AudioEngine-inl", line, __VA_ARGS__)

namespace ember {
namespace experimental {

namespace {

ALCdevice* s_ALDevice = nullptr;
ALCcontext* s_ALContext = nullptr;
AudioEngineSessionHandler* s_AudioEngineSessionHandler = nullptr;

typedef ALint (*alSourceNotificationProc)(ALuint sid, ALuint notificationID, void* userData);
typedef ALenum (*alSourceAddNotificationProcPtr)(ALuint sid, ALuint notificationID, alSourceNotificationProc notifyProc,
                                                 ALvoid* userData);
alSourceAddNotificationProcPtr s_alSourceAddNotification = nullptr;

// Fits sourceNotificationCallback, which returns nothing, to the signature the OpenAL extension
// calls.
ALint notificationTrampoline(ALuint sid, ALuint notificationID, void* userData) {
    sourceNotificationCallback(sid, notificationID, userData);
    return 0;
}

} // namespace

bool AudioEngineSessionHandler::pauseOnResignActive = false;
bool AudioEngineSessionHandler::resumeOnBecomingActive = false;
bool AudioEngineSessionHandler::sessionInterrupted = false;

// The observer captures this object, so the destructor has to remove it before the handler's
// memory goes.
AudioEngineSessionHandler::AudioEngineSessionHandler() {
    AudioSession::getInstance()->addObserver(this, [this](AudioSessionEvent e) { handleInterruption(e); });
    if (!AudioSession::getInstance()->setCategory(AudioSession::CategoryAmbient))
        IMPL_LOGE(122, "Fail to set audio session.");
}

AudioEngineSessionHandler::~AudioEngineSessionHandler() { AudioSession::getInstance()->removeObserver(this); }

// When the application is active, an interruption only sets a flag and the context is detached at
// WILL_RESIGN_ACTIVE; otherwise it is detached at once. The end mirrors this: the context is
// attached at once when active, or else at the next DID_BECOME_ACTIVE. The session is activated
// before the context is made current on both ways back.
void AudioEngineSessionHandler::handleInterruption(AudioSessionEvent event) {
    AudioSession* session = AudioSession::getInstance();
    switch (event) {
        case AudioSessionEvent::INTERRUPTION_BEGAN:
            sessionInterrupted = true;
            if (session->isApplicationActive()) {
                IMPL_LOGD(147,
                          "AVAudioSessionInterruptionTypeBegan, application == UIApplicationStateActive, "
                          "pauseOnResignActive = true");
                pauseOnResignActive = true;
            } else {
                IMPL_LOGD(142,
                          "AVAudioSessionInterruptionTypeBegan, application != UIApplicationStateActive, "
                          "alcMakeContextCurrent(nullptr)");
                alcMakeContextCurrent(nullptr);
            }
            break;
        case AudioSessionEvent::INTERRUPTION_ENDED:
            sessionInterrupted = false;
            if (!session->isApplicationActive()) {
                IMPL_LOGD(170,
                          "AVAudioSessionInterruptionTypeEnded, application != UIApplicationStateActive, "
                          "resumeOnBecomingActive = true");
                resumeOnBecomingActive = true;
            } else {
                IMPL_LOGD(158,
                          "AVAudioSessionInterruptionTypeEnded, application == UIApplicationStateActive, "
                          "alcMakeContextCurrent(s_ALContext)");
                session->setActive(true);
                alcMakeContextCurrent(s_ALContext);
                EngineLoop* loop = EngineLoop::get();
                // Undoes the pause made under DID_BECOME_ACTIVE when the application came back
                // before the interruption had ended.
                if (loop && loop->isPaused()) {
                    IMPL_LOGD(164, "AVAudioSessionInterruptionTypeEnded, director was paused, try to resume it.");
                    loop->resume();
                }
            }
            break;
        case AudioSessionEvent::WILL_RESIGN_ACTIVE:
            IMPL_LOGD(177, "UIApplicationWillResignActiveNotification");
            if (pauseOnResignActive) {
                // Each flag is cleared as it is used, so one interruption detaches or attaches the
                // context once and an ordinary switch of applications leaves it alone.
                pauseOnResignActive = false;
                IMPL_LOGD(181, "UIApplicationWillResignActiveNotification, alcMakeContextCurrent(nullptr)");
                alcMakeContextCurrent(nullptr);
            }
            break;
        case AudioSessionEvent::DID_BECOME_ACTIVE:
            IMPL_LOGD(187, "UIApplicationDidBecomeActiveNotification");
            if (resumeOnBecomingActive) {
                resumeOnBecomingActive = false;
                IMPL_LOGD(191, "UIApplicationDidBecomeActiveNotification, alcMakeContextCurrent(s_ALContext)");
                if (session->setCategory(AudioSession::CategoryAmbient)) {
                    session->setActive(true);
                    alcMakeContextCurrent(s_ALContext);
                } else {
                    IMPL_LOGE(195, "Fail to set audio session.");
                }
            } else if (sessionInterrupted) {
                // The application is in front again but the interruption goes on, so the loop is
                // held until INTERRUPTION_ENDED resumes it.
                IMPL_LOGD(203, "Audio session is still interrupted, pause director!");
                if (EngineLoop* loop = EngineLoop::get()) loop->pause();
            }
            break;
        default:
            break;
    }
}

// State 1 detaches the context and state 0 attaches it again; other values do nothing. A session
// that cannot be activated is reported, and the context is still made current.
void audioSessionInterruptionListener(void* /*userData*/, unsigned int interruptionState) {
    if (interruptionState == 1) {
        alcMakeContextCurrent(nullptr);
    } else if (interruptionState == 0) {
        if (!AudioSession::getInstance()->setActive(true))
            fprintf(stderr, "Error setting audio session active! %d\n", -1);
        alcMakeContextCurrent(s_ALContext);
    }
}

// Lets the notification callback find the engine, as the sources are registered without user data.
AudioEngineImpl* AudioEngineImpl::s_instance = nullptr;

AudioEngineImpl::AudioEngineImpl() { s_instance = this; }

AudioEngineImpl::~AudioEngineImpl() {
    // Stops the timer first, so that update() cannot run on an engine being taken apart. An engine
    // whose init() failed before the scheduler was fetched has nothing to unschedule.
    if (_scheduler) _scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);

    // Players still alive (the engine is torn down) stop before their caches go. They leave the
    // map under the lock, so a decode ending on a worker finds none to start; they are deleted
    // outside it, as a player's end waits for that decode, which may be waiting for the lock.
    std::unordered_map<int, AudioPlayer*> players;
    {
        std::lock_guard<std::recursive_mutex> lock(_threadMutex);
        players.swap(_audioPlayers);
    }
    for (auto& entry : players) delete entry.second;

    if (s_ALContext) {
        // The order matters: sources and caches go while the context is still current, as OpenAL
        // calls act on the current context. The context is then detached before it is destroyed,
        // and the device is closed last, because OpenAL refuses to close one that still has
        // contexts.
        alDeleteSources(MAX_AUDIOINSTANCES, _alSources);
        _audioCaches.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_ALContext);
        s_ALContext = nullptr;
    }
    if (s_ALDevice) {
        alcCloseDevice(s_ALDevice);
        s_ALDevice = nullptr;
    }
    delete s_AudioEngineSessionHandler;
    s_AudioEngineSessionHandler = nullptr;
    // A newer engine may have put itself here, so only the object's own entry is cleared.
    if (s_instance == this) s_instance = nullptr;
}

// On false the object may be half set up; the caller is expected to delete it, and the destructor
// releases what was opened. ensureBackEnd() does so.
bool AudioEngineImpl::init() {
    if (!s_AudioEngineSessionHandler) s_AudioEngineSessionHandler = new AudioEngineSessionHandler();

    const std::string& device = AudioEngine::getDeviceName();
    s_ALDevice = alcOpenDevice(device.empty() ? nullptr : device.c_str());
    if (!s_ALDevice) return false;

    s_ALContext = alcCreateContext(s_ALDevice, nullptr);
    // A device without a context plays nothing: that is a failure, not a start.
    if (!s_ALContext || !alcMakeContextCurrent(s_ALContext)) return false;

    // OpenAL holds an error until it is read. Reading it here drops an old one, so that the check
    // below speaks for alGenSources alone.
    alGetError();
    alGenSources(MAX_AUDIOINSTANCES, _alSources);
    ALenum alError = alGetError();
    if (alError != AL_NO_ERROR) {
        IMPL_LOGE(292, "%s:generating sources failed! error = %x\n",
                  "bool ember::experimental::AudioEngineImpl::init()", alError);
        return false;
    }

    for (int i = 0; i < MAX_AUDIOINSTANCES; ++i) {
        _unusedSourcesPool.push_back(_alSources[i]);
        // The lookup is repeated until it succeeds. Where OpenAL lacks the extension the pointer
        // stays null and no source gets a notification.
        if (!s_alSourceAddNotification)
            s_alSourceAddNotification =
                reinterpret_cast<alSourceAddNotificationProcPtr>(alcGetProcAddress(nullptr, "alSourceAddNotification"));
        if (s_alSourceAddNotification)
            s_alSourceAddNotification(_alSources[i], AL_BUFFERS_PROCESSED, notificationTrampoline, nullptr);
    }

    ALuint probe = 0;
    alGenBuffers(1, &probe);
    alDeleteBuffers(1, &probe);

    _scheduler = Scheduler::getCurrent();
    IMPL_LOGI(364, "OpenAL was initialized successfully!");
    return true;
}

AudioCache* AudioEngineImpl::preload(const std::string& filePath, std::function<void(bool)> callback) {
    // A known path returns its cache in whatever state it is, so a file still loading is not
    // queued twice. The key is the path as given, not the full path: two spellings of one file get
    // two caches.
    auto it = _audioCaches.find(filePath);
    if (it != _audioCaches.end()) {
        if (callback) it->second->addLoadCallback(callback);
        return it->second.get();
    }
    AudioCache* audioCache = new AudioCache();
    _audioCaches.emplace(filePath, std::unique_ptr<AudioCache>(audioCache));
    audioCache->_fileFullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    // In place before the decode can end: a new file's callback always comes through the
    // engine's main loop, never from inside this call when the worker wins the race.
    if (callback) audioCache->addLoadCallback(callback);
    unsigned int cacheId = audioCache->getId();
    // The task holds its own share of the flag but only a plain pointer to the cache. It calls the
    // cache even when the flag is set, so the cache's memory must last until the queued task has
    // run.
    std::shared_ptr<std::atomic<bool>> isCacheDestroyed = audioCache->_isDestroyed;
    bool queued = AudioEngine::runOnWorker([audioCache, cacheId, isCacheDestroyed]() {
        if (isCacheDestroyed->load()) {
            audioCache->skipReadDataTask();
            return;
        }
        audioCache->readDataTask(cacheId);
    });
    // A decode nobody will run must not leave the cache waiting for ever.
    if (!queued) audioCache->failWithoutDecoding();
    return audioCache;
}

int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    if (s_ALDevice == nullptr) return AudioEngine::INVALID_AUDIO_ID;
    // Each player holds one source for its whole life, so an empty pool means that the maximum
    // number of sounds is live.
    if (_unusedSourcesPool.empty()) return AudioEngine::INVALID_AUDIO_ID;

    auto* player = new (std::nothrow) AudioPlayer();
    if (player == nullptr) return AudioEngine::INVALID_AUDIO_ID;

    // Sources are taken from the front and come back at the back, so the one idle longest is used
    // next.
    player->_alSource = _unusedSourcesPool.front();
    _unusedSourcesPool.pop_front();
    player->_loop = loop;
    player->_volume = volume;

    AudioCache* audioCache = preload(filePath, nullptr);
    player->setCache(audioCache);

    const int audioID = _currentAudioID;
    {
        // The player must be in the map before the play callback is added: the callback finds it
        // by id, and with a finished decode it could otherwise come too early and start nothing.
        std::lock_guard<std::recursive_mutex> lock(_threadMutex);
        _audioPlayers[audioID] = player;
    }

    // The id is captured as a copy, because _currentAudioID moves on when this method returns.
    audioCache->addPlayCallback([this, audioCache, audioID]() { _play2d(audioCache, audioID); });

    // The sweep is scheduled every 0.05 seconds only while there are players; update() sets the
    // flag again when the last one goes.
    if (_lazyInitLoop) {
        _lazyInitLoop = false;
        _scheduler->scheduleForever(EMBER_SCHEDULE_SELECTOR(AudioEngineImpl::update), this, 0.05f, false);
    }
    return _currentAudioID++;
}

void AudioEngineImpl::_play2d(AudioCache* cache, int audioID) {
    if (cache->_isDestroyed->load() || cache->getState() != AudioCache::LoadState::READY) {
        IMPL_LOGD(463, "AudioEngineImpl::_play2d, cache was destroyed or not ready!");
        std::lock_guard<std::recursive_mutex> lock(_threadMutex);
        auto it = _audioPlayers.find(audioID);
        // Only marks the player, since this may be the loading thread. The next update() deletes
        // it on the main thread and gives its source back.
        if (it != _audioPlayers.end()) it->second->_removeByAudioEngine = true;
        return;
    }

    std::lock_guard<std::recursive_mutex> lock(_threadMutex);
    auto it = _audioPlayers.find(audioID);
    // A sound stopped while its file was loading is no longer in the map, and then nothing starts.
    if (it != _audioPlayers.end() && it->second->play2d()) {
        // May run on the loading thread, after the director that made this engine has gone.
        Scheduler::performInCurrentMainThread([audioID]() {
            // The front end's records belong to the main thread, so the change of state is handed
            // over to it. The record is looked up by id there, as the sound may have been stopped
            // in the meantime.
            auto record = AudioEngine::_audioIDInfoMap.find(audioID);
            if (record != AudioEngine::_audioIDInfoMap.end()) record->second.state = AudioEngine::AudioIdState::PLAYING;
        });
    }
}

void AudioEngineImpl::setVolume(int audioID, float volume) {
    auto it = _audioPlayers.find(audioID);
    if (it == _audioPlayers.end()) return;
    AudioPlayer* player = it->second;
    player->_volume = volume;
    // Before the player is ready only the stored value changes and the source is not touched.
    if (player->_ready) {
        alSourcef(player->_alSource, AL_GAIN, volume);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            IMPL_LOGE(494, "%s: audio id = %d, error = %x\n",
                      "void ember::experimental::AudioEngineImpl::setVolume(int, float)", audioID, error);
    }
}

bool AudioEngineImpl::pause(int audioID) {
    auto it = _audioPlayers.find(audioID);
    if (it == _audioPlayers.end()) return false;
    // Drops an older error, so that a false result concerns this pause and not an earlier call.
    alGetError();
    alSourcePause(it->second->_alSource);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        IMPL_LOGE(532, "%s: audio id = %d, error = %x\n", "bool ember::experimental::AudioEngineImpl::pause(int)",
                  audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioID) {
    auto it = _audioPlayers.find(audioID);
    if (it == _audioPlayers.end()) return false;
    alGetError();
    // OpenAL continues a paused source from where it was paused.
    alSourcePlay(it->second->_alSource);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        IMPL_LOGE(546, "%s: audio id = %d, error = %x\n", "bool ember::experimental::AudioEngineImpl::resume(int)",
                  audioID, error);
        return false;
    }
    return true;
}

void AudioEngineImpl::stop(int audioID) {
    auto it = _audioPlayers.find(audioID);
    if (it == _audioPlayers.end()) return;
    it->second->destroy();
    // Sweeps at once instead of waiting up to 0.05 seconds for the timer, so the source can be
    // free for the next sound. The sweep can delete this player and other finished ones, so the
    // iterator must not be used after it.
    update(0.0f);
}

void AudioEngineImpl::update(float /*dt*/) {
    for (auto it = _audioPlayers.begin(); it != _audioPlayers.end();) {
        const int audioID = it->first;
        AudioPlayer* player = it->second;
        ALint sourceState = 0;
        alGetSourcei(player->_alSource, AL_SOURCE_STATE, &sourceState);

        // A stream is over when its refill thread has reached the end, not when its source ran dry.
        const bool over = sourceState == AL_STOPPED && (!player->_streamingSource || player->_isRefillThreadExited);
        // A player that is not ready is kept whatever its source says, as its file may still be
        // loading. A stream whose source ran dry before the refill thread caught up is stopped but
        // not over, so it stays too.
        if (player->_removeByAudioEngine || (player->_ready && over)) {
            AudioEngine::forgetAudio(audioID);
            {
                // The lock covers only the erase. After it no other thread can find the player,
                // and deleting it outside the lock avoids the deadlock described in the
                // destructor.
                std::lock_guard<std::recursive_mutex> lock(_threadMutex);
                it = _audioPlayers.erase(it);
            }
            const unsigned int source = player->_alSource;
            delete player;
            // Returned only after the player is gone, so a new sound cannot get a source that the
            // old player is still using. The id was copied above because the player no longer
            // exists here.
            _unusedSourcesPool.push_back(source);
        } else {
            ++it;
        }
    }

    // With nothing left to watch the timer is removed, and the flag makes the next play2d()
    // schedule it again.
    if (_audioPlayers.empty()) {
        _lazyInitLoop = true;
        _scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(AudioEngineImpl::update), this);
    }
}

AudioPlayer* AudioEngineImpl::getPlayer(int audioID) {
    auto it = _audioPlayers.find(audioID);
    return it == _audioPlayers.end() ? nullptr : it->second;
}

AudioCache* AudioEngineImpl::getCache(const std::string& filePath) {
    auto it = _audioCaches.find(filePath);
    return it == _audioCaches.end() ? nullptr : it->second.get();
}

// Gives 0 for an id without a player.
unsigned int AudioEngineImpl::getSourceOf(int audioID) {
    AudioPlayer* player = getPlayer(audioID);
    return player ? player->_alSource : 0;
}

void sourceNotificationCallback(unsigned int sid, unsigned int notificationID, void* /*userData*/) {
    if (notificationID != AL_BUFFERS_PROCESSED) return;
    AudioEngineImpl* impl = AudioEngineImpl::s_instance;
    if (!impl) return;
    // Holding the lock during the walk keeps a player from being erased, and so from being
    // deleted, while it is woken. Players that do not stream have no refill thread to wake and are
    // passed over.
    std::lock_guard<std::recursive_mutex> lock(impl->_threadMutex);
    for (auto& entry : impl->_audioPlayers) {
        AudioPlayer* player = entry.second;
        if (player->_alSource == sid && player->isStreaming()) player->wakeUpRefillThread();
    }
}

} // namespace experimental
} // namespace ember
