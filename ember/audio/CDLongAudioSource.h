/*
 * Declares one long-audio channel and the delegate interface it reports to. The channel owns its
 * platform player and keeps its own copy of the settings, so the getters answer from the fields,
 * while isPlaying() asks the player. The audioPlayer methods at the end of the public part are
 * entry points for player events, not for game code.
 */
#pragma once

#include <string>

#include "ember/audio/CDSoundSource.h"
#include "ember/core/Ref.h"

namespace ember {

class AudioFilePlayer;
class CDLongAudioSource;

// Both callbacks have empty bodies, so a delegate overrides just the ones it needs.
class CDLongAudioSourceDelegate {
public:
    virtual ~CDLongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource* audioSource) {}
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource* audioSource) {}
};

// One long-audio channel: a compressed file through the platform's file player.
class CDLongAudioSource : public Ref, public CDAudioInterruptProtocol {
public:
    CDLongAudioSource();
    ~CDLongAudioSource() override;

    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void rewind();
    void resume();
    bool isPlaying() const;

    float volume() const { return _volume; }
    void setVolume(float volume);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;
    long long numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(long long loops);
    bool backgroundMusic() const { return _backgroundMusic; }
    // Sets a flag that audioPlayerEndInterruption() consults; it does not touch playback.
    void setBackgroundMusic(bool music) { _backgroundMusic = music; }
    bool paused() const { return _paused; }
    bool stopped() const { return _stopped; }
    bool systemPaused() const { return _systemPaused; }
    // The channel clears this flag in play(); setting it is left to the caller, and it does not
    // pause the player.
    void setSystemPaused(bool p) { _systemPaused = p; }
    double systemPauseLocation() const { return _systemPauseLocation; }
    void setSystemPauseLocation(double t) { _systemPauseLocation = t; }
    int state() const { return _state; }
    // Null until the first load(), and replaced when a different file is loaded, so do not hold on
    // to it.
    AudioFilePlayer* audioSourcePlayer() const { return _audioSourcePlayer; }
    const std::string& audioSourceFilePath() const { return _audioSourceFilePath; }
    CDLongAudioSourceDelegate* delegate() const { return _delegate; }
    // The delegate is not retained. Reset it to null before the delegate is destroyed, or the next
    // event calls a dead object.
    void setDelegate(CDLongAudioSourceDelegate* delegate) { _delegate = delegate; }

    // The platform player's events.
    void audioPlayerDidFinishPlaying(bool successfully);
    void audioPlayerBeginInterruption() {}
    void audioPlayerEndInterruption();

private:
    AudioFilePlayer* _audioSourcePlayer = nullptr;
    std::string _audioSourceFilePath;
    long long _numberOfLoops = 0;
    float _volume = 1.0f;
    CDLongAudioSourceDelegate* _delegate = nullptr;
    bool _mute = false;
    bool _enabled = true;
    bool _backgroundMusic = false;
    bool _paused = false;
    bool _stopped = false;
    bool _systemPaused = false;
    double _systemPauseLocation = 0;
    // 0 until load() has run, then 1 for the rest of the channel's life.
    int _state = 0;
    bool _hasFile = false;
};

} // namespace ember
