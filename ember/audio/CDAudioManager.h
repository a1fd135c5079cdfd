/*
 * Declares the single object that game code talks to for sound, together with the enums whose
 * values its methods take or report as plain int. Outside code reaches the instance through the
 * static functions, because the constructor and destructor are private. It is also a
 * CDLongAudioSourceDelegate, so a channel that has it as delegate reports the end of playback back
 * to it. A channel flagged as music in turn asks the manager, through sharedManagerIfExists and
 * willPlayBackgroundMusic, whether it may restart after an interruption.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ember/audio/CDLongAudioSource.h"
#include "ember/core/Ref.h"

namespace ember {

class CDSoundEngine;
enum class AudioSessionEvent;

// Passed around and stored as a plain int, so the compiler does not reject a value outside this
// list.
enum tAudioManagerMode {
    kAMM_FxOnly = 0,
    kAMM_FxPlusMusic = 1,
    kAMM_FxPlusMusicIfNoOtherAudio = 2,
    kAMM_MediaPlayback = 3,
    kAMM_PlayAndRecord = 4,
};

enum tAudioManagerState { kAMStateUninitialised = 0, kAMStateInitialising = 1, kAMStateInitialised = 2 };

enum tAudioManagerResignBehavior { kAMRBDoNothing = 0, kAMRBStopPlay = 1, kAMRBStop = 2 };

// The two values differ by one and start at 0, so they can serve directly as indices into a
// two-element list.
enum tAudioSourceChannel { kASC_Left = 0, kASC_Right = 1 };

extern const char* const kCDN_AudioManagerInitialised;

// The simple audio engine's singleton: the effects engine, two long-audio
// channels (the first plays the music), the session category and interruptions.
class CDAudioManager : public Ref, public CDLongAudioSourceDelegate {
public:
    static CDAudioManager* sharedManager();
    // The result can be null, so test it before use, as
    // CDLongAudioSource::audioPlayerEndInterruption does.
    static CDAudioManager* sharedManagerIfExists();
    static int sharedManagerState();
    static void configure(int mode);
    static void initAsynchronously(int mode);
    // Waits for an asynchronous initialisation to finish.
    static void waitForAsynchronousInit();
    // Throws "Attempted to allocate a second instance of a singleton." when one exists.
    static CDAudioManager* alloc(int mode);
    static void end();

    void setMode(int mode);
    int mode() const { return _mode; }
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    // Returns a reference into the manager, so copy the string if it has to outlive the instance
    // or a later category change.
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    // Whatever the listener captures has to stay alive for as long as the manager holds it.
    void setBackgroundMusicCompletionListener(std::function<void()> listener);

    // Hands out the raw pointer without a retain; a caller that keeps it must retain it.
    CDSoundEngine* soundEngine() const { return _soundEngine; }
    CDLongAudioSource* backgroundMusic() const { return _backgroundMusic; }
    // Read by CDLongAudioSource::audioPlayerEndInterruption: a music channel stays silent after an
    // interruption while this is false.
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }

    CDLongAudioSource* audioSourceForChannel(int channel) const;
    CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);

    bool mute() const { return _mute; }
    void setMute(bool mute);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

    void setResignBehavior(int resignBehavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void handleInterruption(AudioSessionEvent event);
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();
    bool isInterrupted() const { return _interrupted; }
    // True while a failed session activation is being retried.
    bool isRetryingSessionActivation() const { return _activationRetriesLeft > 0; }

    // Reached from CDLongAudioSource::audioPlayerDidFinishPlaying. The file-change callback is not
    // overridden here, so it keeps the empty base body.
    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* audioSource) override;

private:
    explicit CDAudioManager(int mode);
    // Private, so outside code can neither delete the manager nor place it on the stack; its
    // lifetime goes through Ref counting.
    ~CDAudioManager() override;

    void retrySessionActivation(float dt);
    void restoreContextAfterInterruption();

    CDSoundEngine* _soundEngine = nullptr;
    CDLongAudioSource* _backgroundMusic = nullptr;
    std::vector<CDLongAudioSource*> _audioSourceChannels;
    std::string _audioSessionCategory;
    int _mode = 0;
    // Empty until a listener is set. Calling an empty std::function throws, so it has to be tested
    // before the call.
    std::function<void()> _backgroundMusicCompletionListener;
    bool _willPlayBackgroundMusic = false;
    bool _mute = false;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool _enabled = true;
    bool _isObservingAppEvents = false;
    // Holds a tAudioManagerResignBehavior value.
    int _resignBehavior = kAMRBDoNothing;
    // Any value above zero makes isRetryingSessionActivation() true, so this has to be back at 0
    // once retrying ends.
    int _activationRetriesLeft = 0;
};

} // namespace ember
