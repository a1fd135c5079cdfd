/*
 * Owns the shared audio manager, which ties the sound engine, two long-audio channels and the
 * audio session together. The mode picks the session category and decides whether background music
 * may play. Session events arrive through one observer: interruptions detach and later restore the
 * OpenAL context, while activation changes stop or pause channels according to the resign
 * behavior. Creation, the configured mode and the manager state are guarded by a class-wide lock,
 * whereas the instance methods take no lock. configure has to come before the first sharedManager
 * call to have an effect on the mode.
 */
#include "ember/audio/CDAudioManager.h"

#include "ember/audio/AudioFilePlayer.h"
#include "ember/audio/AudioNotificationCenter.h"
#include "ember/audio/AudioSession.h"
#include "ember/audio/CDSoundEngine.h"
#include "ember/core/Scheduler.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace ember {

const char* const kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";

namespace {

// Recursive because locked methods call each other: sharedManager calls alloc, and
// initAsynchronously calls configure.
std::recursive_mutex s_classLock;
CDAudioManager* s_sharedManager = nullptr;
int s_configuredMode = kAMM_FxPlusMusicIfNoOtherAudio;
bool s_configured = false;
int s_managerState = kAMStateUninitialised;
std::thread s_initThread;

// The interval and count of session reactivation attempts after an interruption.
constexpr float kActivationRetryInterval = 0.5f;
constexpr int kActivationRetries = 10;

} // namespace

CDAudioManager* CDAudioManager::sharedManager() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (!s_sharedManager) {
        if (!s_configured) s_configuredMode = kAMM_FxPlusMusicIfNoOtherAudio;
        s_sharedManager = alloc(s_configuredMode);
        s_managerState = kAMStateInitialised;
        // Posted with the class lock still held, but after pointer and state are set, so an
        // observer on this thread can call sharedManager and get the finished instance.
        AudioNotificationCenter::getInstance()->post(kCDN_AudioManagerInitialised);
    }
    return s_sharedManager;
}

CDAudioManager* CDAudioManager::sharedManagerIfExists() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_sharedManager;
}

int CDAudioManager::sharedManagerState() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_managerState;
}

void CDAudioManager::configure(int mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    s_configuredMode = mode;
    s_configured = true;
}

void CDAudioManager::initAsynchronously(int mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    // Does nothing once a manager exists or is being created, and then the mode passed in is
    // ignored too.
    if (s_managerState != kAMStateUninitialised) return;
    s_managerState = kAMStateInitialising;
    configure(mode);
    if (s_initThread.joinable()) s_initThread.join();
    // The new thread blocks on the class lock until this method returns. If another thread calls
    // sharedManager first, that call creates the manager and this one just finds it.
    s_initThread = std::thread([] { CDAudioManager::sharedManager(); });
}

void CDAudioManager::waitForAsynchronousInit() {
    std::thread t;
    {
        std::lock_guard<std::recursive_mutex> lock(s_classLock);
        // The thread is taken out under the lock but joined outside it, because it needs the same
        // lock inside sharedManager; joining while holding it would deadlock.
        t.swap(s_initThread);
    }
    if (t.joinable()) t.join();
}

CDAudioManager* CDAudioManager::alloc(int mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (s_sharedManager) throw std::logic_error("Attempted to allocate a second instance of a singleton.");
    return new CDAudioManager(mode);
}

void CDAudioManager::end() {
    // Must come before the lock is taken, for the same reason, and makes sure no late creation
    // follows the teardown.
    waitForAsynchronousInit();
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (s_sharedManager) {
        s_sharedManager->release();
        s_sharedManager = nullptr;
    }
    s_managerState = kAMStateUninitialised;
    // The next manager falls back to the default mode unless configure is called again.
    s_configured = false;
}

CDAudioManager::CDAudioManager(int mode) {
    // Interruptions are handled from the start; activation and termination events are ignored
    // until setResignBehavior turns them on.
    AudioSession::getInstance()->addObserver(this, [this](AudioSessionEvent e) {
        if (e == AudioSessionEvent::INTERRUPTION_BEGAN || e == AudioSessionEvent::INTERRUPTION_ENDED ||
            e == AudioSessionEvent::INTERRUPTION_OTHER)
            handleInterruption(e);
        else if (_isObservingAppEvents) {
            if (e == AudioSessionEvent::WILL_RESIGN_ACTIVE)
                applicationWillResignActive();
            else if (e == AudioSessionEvent::DID_BECOME_ACTIVE)
                applicationDidBecomeActive();
            else if (e == AudioSessionEvent::WILL_TERMINATE)
                applicationWillTerminate();
        }
    });
    _mute = false;
    _resigned = false;
    _interrupted = false;
    _enabled = true;
    _mode = mode;
    setMode(mode);

    _soundEngine = new CDSoundEngine();
    _audioSourceChannels.reserve(2);
    for (int i = 0; i < 2; ++i) _audioSourceChannels.push_back(new CDLongAudioSource());
    _audioSourceChannels[0]->setBackgroundMusic(true);
    _backgroundMusic = _audioSourceChannels[0];
    // Channel 0 alone reports to this manager, so the end of a track on channel 1 does not reach
    // the completion listener.
    _backgroundMusic->setDelegate(this);

    AudioNotificationCenter::getInstance()->addObserver(this, kCDN_BadAlContext, [this] { badAlContextHandler(); });
}

CDAudioManager::~CDAudioManager() {
    // A retry timer still running would otherwise call into a destroyed manager.
    if (_activationRetriesLeft > 0)
        Scheduler::getCurrent()->unschedule(EMBER_SCHEDULE_SELECTOR(CDAudioManager::retrySessionActivation), this);
    stopBackgroundMusic();
    AudioSession::getInstance()->removeObserver(this);
    AudioNotificationCenter::getInstance()->removeObserver(this);
    audioSessionSetActive(false);
    // Channels go while the engine's context is still current: their players own OpenAL objects.
    for (auto* channel : _audioSourceChannels) {
        // A channel retained elsewhere can outlive this manager and must not keep a pointer to it.
        channel->setDelegate(nullptr);
        channel->release();
    }
    _audioSourceChannels.clear();
    // This pointer is borrowed from the channel list, so it is cleared without a release of its
    // own.
    _backgroundMusic = nullptr;
    safeRelease(_soundEngine);
}

void CDAudioManager::setMode(int mode) {
    _mode = mode;
    switch (mode) {
        case kAMM_FxOnly:
            _audioSessionCategory = AudioSession::CategoryAmbient;
            _willPlayBackgroundMusic = false;
            break;
        case kAMM_FxPlusMusic:
            _audioSessionCategory = AudioSession::CategorySoloAmbient;
            _willPlayBackgroundMusic = true;
            break;
        case kAMM_MediaPlayback:
            _audioSessionCategory = AudioSession::CategoryPlayback;
            _willPlayBackgroundMusic = true;
            break;
        case kAMM_PlayAndRecord:
            _audioSessionCategory = AudioSession::CategoryPlayAndRecord;
            _willPlayBackgroundMusic = true;
            break;
        // Covers kAMM_FxPlusMusicIfNoOtherAudio and unknown modes. The choice is made anew on each
        // call: with other audio playing the category is ambient and music is off, and if that
        // audio has ended by the next activation, the same mode gives solo ambient with music on.
        default:
            if (isOtherAudioPlaying()) {
                _audioSessionCategory = AudioSession::CategoryAmbient;
                _willPlayBackgroundMusic = false;
            } else {
                _audioSessionCategory = AudioSession::CategorySoloAmbient;
                _willPlayBackgroundMusic = true;
            }
            break;
    }
    audioSessionSetCategory(_audioSessionCategory);
}

bool CDAudioManager::isOtherAudioPlaying() const { return AudioSession::getInstance()->isOtherAudioPlaying(); }

bool CDAudioManager::isDeviceMuted() const { return AudioSession::getInstance()->getCurrentRoute().empty(); }

bool CDAudioManager::audioSessionSetActive(bool active) {
    if (AudioSession::getInstance()->setActive(active)) {
        // Follows successful requests only; a refused one leaves the last known state.
        _audioSessionActive = active;
        return true;
    }
    return false;
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category) {
    return AudioSession::getInstance()->setCategory(category);
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath) { _backgroundMusic->load(filePath); }

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
    _backgroundMusic->load(filePath);
    _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
    // The track is loaded and its loop count set even if the mode or mute keeps it from starting.
    if (_willPlayBackgroundMusic && !_mute) _backgroundMusic->play();
}

void CDAudioManager::stopBackgroundMusic() {
    if (_backgroundMusic) _backgroundMusic->stop();
}

void CDAudioManager::pauseBackgroundMusic() { _backgroundMusic->pause(); }

void CDAudioManager::resumeBackgroundMusic() {
    if (!_willPlayBackgroundMusic || _mute) return;
    // Acts on a paused track only, so a stopped one is not started from here.
    if (_backgroundMusic->paused()) _backgroundMusic->resume();
}

void CDAudioManager::rewindBackgroundMusic() { _backgroundMusic->rewind(); }

bool CDAudioManager::isBackgroundMusicPlaying() const { return _backgroundMusic->isPlaying(); }

void CDAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
    _backgroundMusicCompletionListener = std::move(listener);
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {
    if (_backgroundMusicCompletionListener) _backgroundMusicCompletionListener();
}

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) const {
    // With two channels, 0 and 1 are valid, while -1 or 2 gives null, which audioSourceLoad passes
    // on to its caller.
    if (channel < 0 || channel >= (int)_audioSourceChannels.size()) return nullptr;
    return _audioSourceChannels[(size_t)channel];
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
    CDLongAudioSource* source = audioSourceForChannel(channel);
    if (source) source->load(filePath);
    return source;
}

void CDAudioManager::setMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    _soundEngine->setMute(mute);
    for (auto* channel : _audioSourceChannels) channel->setMute(mute);
}

void CDAudioManager::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    _soundEngine->setEnabled(enabled);
    for (auto* channel : _audioSourceChannels) channel->setEnabled(enabled);
}

void CDAudioManager::setResignBehavior(int resignBehavior, bool autoHandle) {
    // Observation is switched on here and stays on: a later call with autoHandle false changes the
    // behavior but not the observing.
    if (!_isObservingAppEvents && autoHandle) _isObservingAppEvents = true;
    _resignBehavior = resignBehavior;
}

void CDAudioManager::applicationWillResignActive() {
    _resigned = true;
    // _mode is left untouched, so applicationDidBecomeActive can bring the proper category back
    // from it.
    audioSessionSetCategory(AudioSession::CategoryAmbient);
    switch (_resignBehavior) {
        case kAMRBStop:
            for (auto* channel : _audioSourceChannels) channel->stop();
            break;
        case kAMRBStopPlay:
            for (auto* channel : _audioSourceChannels) {
                // A second resign without an activation in between must not reach the else branch,
                // which would stop the channel and lose its mark for resuming.
                if (channel->systemPaused()) continue;
                if (channel->isPlaying()) {
                    channel->setSystemPaused(true);
                    // The position is saved before the pause; a channel without a player records
                    // 0.
                    channel->setSystemPauseLocation(
                        channel->audioSourcePlayer() ? channel->audioSourcePlayer()->currentTime() : 0);
                    channel->pause();
                } else {
                    channel->setSystemPaused(false);
                    channel->stop();
                }
            }
            break;
        default:
            break;
    }
}

void CDAudioManager::applicationDidBecomeActive() {
    if (!_resigned) return;
    _resigned = false;
    // Comes before the test below because it recomputes _willPlayBackgroundMusic. If other audio
    // has started meanwhile, the default mode turns music off and the channels stay paused with
    // their marks.
    setMode(_mode);
    if (_resignBehavior == kAMRBStopPlay && _willPlayBackgroundMusic) {
        for (auto* channel : _audioSourceChannels)
            if (channel->systemPaused()) {
                channel->resume();
                channel->setSystemPaused(false);
            }
    }
}

void CDAudioManager::applicationWillTerminate() { stopBackgroundMusic(); }

void CDAudioManager::handleInterruption(AudioSessionEvent event) {
    switch (event) {
        case AudioSessionEvent::INTERRUPTION_BEGAN:
            audioSessionInterrupted();
            break;
        case AudioSessionEvent::INTERRUPTION_ENDED:
            audioSessionResumed();
            break;
        default:
            fprintf(stderr, "Audio Session Interruption Notification case default.\n");
            break;
    }
}

void CDAudioManager::audioSessionInterrupted() {
    if (_interrupted) return;
    _interrupted = true;
    // A retry left from an earlier interruption would reactivate the session in the middle of this
    // one.
    if (_activationRetriesLeft > 0) {
        _activationRetriesLeft = 0;
        Scheduler::getCurrent()->unschedule(EMBER_SCHEDULE_SELECTOR(CDAudioManager::retrySessionActivation), this);
    }
    audioSessionSetActive(false);
    if (alcGetCurrentContext() != nullptr) {
        alcMakeContextCurrent(nullptr);
        alGetError();
    }
}

void CDAudioManager::audioSessionResumed() {
    if (!_interrupted) return;
    // Cleared even if activation then fails, so a repeated end event does not start a second round
    // of retries.
    _interrupted = false;
    if (audioSessionSetActive(true)) {
        restoreContextAfterInterruption();
        return;
    }
    // Retried from a main-loop timer: the main thread goes on meanwhile.
    _activationRetriesLeft = kActivationRetries;
    // The timer repeats without limit, and the counter ends it: ten tries half a second apart,
    // about five seconds, after the immediate one above.
    Scheduler::getCurrent()->schedule(EMBER_SCHEDULE_SELECTOR(CDAudioManager::retrySessionActivation), this,
                                      kActivationRetryInterval, REPEAT_FOREVER, 0.0f, false);
}

void CDAudioManager::retrySessionActivation(float) {
    if (_activationRetriesLeft <= 0) return;
    --_activationRetriesLeft;
    const bool active = audioSessionSetActive(true);
    // If the third try succeeds, the counter has gone from 10 to 7 and is set to 0 to end the
    // retries. If none does, the tenth try brings it to 0 and ends them as well.
    if (active || _activationRetriesLeft == 0) {
        _activationRetriesLeft = 0;
        Scheduler::getCurrent()->unschedule(EMBER_SCHEDULE_SELECTOR(CDAudioManager::retrySessionActivation), this);
        // The context comes back in any case.
        restoreContextAfterInterruption();
    }
}

void CDAudioManager::restoreContextAfterInterruption() {
    // A context that is already current is left alone, so calling this without need changes
    // nothing.
    if (alcGetCurrentContext() == nullptr && _soundEngine && _soundEngine->openALContext()) {
        alcMakeContextCurrent(static_cast<ALCcontext*>(_soundEngine->openALContext()));
        alGetError();
    }
}

void CDAudioManager::badAlContextHandler() {
    // A bad context reported during an interruption is taken as its end. Outside an interruption,
    // or with a context current, the notification is ignored.
    if (_interrupted && alcGetCurrentContext() == nullptr) audioSessionResumed();
}

} // namespace ember
