/*
 * Plays one file at a time through an AudioFilePlayer and keeps volume, mute, loop count and pause
 * state beside it, so that settings survive a change of file. load() builds a new player and
 * pushes the stored settings into it; the transport calls then forward to that player and update
 * the flags. Events from the player come back through a callback that captures this, and are
 * passed on to the delegate. Before the first load() there is no player, so calls change the
 * stored state alone.
 */
#include "ember/audio/CDLongAudioSource.h"

#include "ember/audio/AudioFilePlayer.h"
#include "ember/audio/CDAudioManager.h"
#include "ember/audio/CDSoundEngine.h"

namespace ember {

CDLongAudioSource::CDLongAudioSource() = default;

CDLongAudioSource::~CDLongAudioSource() {
    if (_audioSourcePlayer) {
        // The callback captures this. Clearing it first keeps a player that someone else still
        // retains from calling into a destroyed channel.
        _audioSourcePlayer->didFinishPlaying = nullptr;
        _audioSourcePlayer->release();
    }
}

void CDLongAudioSource::load(const std::string& filePath) {
    if (_hasFile && _audioSourceFilePath == filePath) {
        // The same file again restarts it.
        pause();
        // rewind() also starts the player and clears the paused flag that pause() has just set.
        rewind();
    } else {
        if (_audioSourcePlayer) {
            _audioSourcePlayer->didFinishPlaying = nullptr;
            _audioSourcePlayer->release();
            _audioSourcePlayer = nullptr;
        }
        // Stored as given, not as the resolved path, so the comparison at the top matches when the
        // same relative name is loaded again.
        _audioSourceFilePath = filePath;
        _hasFile = true;
        std::string path = CDUtilities::fullPathFromRelativePath(filePath);
        _audioSourcePlayer = new AudioFilePlayer();
        // When the file cannot be opened, no finish callback is installed and the delegate is not
        // told of a change.
        if (_audioSourcePlayer->initWithPath(path)) {
            _audioSourcePlayer->prepareToPlay();
            _audioSourcePlayer->didFinishPlaying = [this](bool ok) { audioPlayerDidFinishPlaying(ok); };
            if (_delegate) _delegate->cdAudioSourceFileDidChange(this);
        }
    }
    // Both branches leave a player in place, since _hasFile is set just before one is created. A
    // new player knows nothing of earlier settings, so they are applied again here.
    _audioSourcePlayer->setVolume(_mute ? 0.0f : _volume);
    _audioSourcePlayer->setNumberOfLoops(_numberOfLoops);
    _state = 1;
}

void CDLongAudioSource::play() {
    if (!_enabled) return;
    _systemPaused = false;
    _paused = false;
    _stopped = false;
    if (_audioSourcePlayer) _audioSourcePlayer->play();
}

// Sets _stopped, which makes resume() do nothing until play() or rewind() clears it.
void CDLongAudioSource::stop() {
    _paused = false;
    _stopped = true;
    if (_audioSourcePlayer) _audioSourcePlayer->stop();
}

void CDLongAudioSource::pause() {
    _paused = true;
    if (_audioSourcePlayer) _audioSourcePlayer->pause();
}

void CDLongAudioSource::rewind() {
    _paused = false;
    if (_audioSourcePlayer) {
        _audioSourcePlayer->setCurrentTime(0);
        _audioSourcePlayer->play();
    }
    _stopped = false;
}

void CDLongAudioSource::resume() {
    if (_stopped) return;
    _paused = false;
    if (_audioSourcePlayer) _audioSourcePlayer->play();
}

bool CDLongAudioSource::isPlaying() const {
    if (_state == 0 || !_audioSourcePlayer) return false;
    return _audioSourcePlayer->isPlaying();
}

// While muted, the value is just remembered. With volume 0.8 and mute on, setVolume(0.5) leaves
// the player at 0, and unmuting then sets it to 0.5.
void CDLongAudioSource::setVolume(float volume) {
    _volume = volume;
    if (_state == 1 && !_mute && _audioSourcePlayer) _audioSourcePlayer->setVolume(volume);
}

void CDLongAudioSource::setMute(bool mute) {
    if (mute == _mute) return;
    if (_audioSourcePlayer) _audioSourcePlayer->setVolume(mute ? 0.0f : _volume);
    _mute = mute;
}

void CDLongAudioSource::setNumberOfLoops(long long loops) {
    if (_audioSourcePlayer) _audioSourcePlayer->setNumberOfLoops(loops);
    _numberOfLoops = loops;
}

void CDLongAudioSource::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!enabled) {
        // Disabling silences the channel and goes back to the start; it must
        // not start playback (a rewind would), so the position is reset in place.
        pause();
        if (_audioSourcePlayer) _audioSourcePlayer->setCurrentTime(0);
    }
}

// Runs for a failed finish as well as a successful one, because the player's flag is not passed
// on.
void CDLongAudioSource::audioPlayerDidFinishPlaying(bool) {
    if (_delegate) _delegate->cdAudioSourceDidFinishPlaying(this);
}

// A music channel restarts only if the manager exists and says music should be playing; other
// channels skip that question.
void CDLongAudioSource::audioPlayerEndInterruption() {
    if (_backgroundMusic) {
        CDAudioManager* manager = CDAudioManager::sharedManagerIfExists();
        if (!manager || !manager->willPlayBackgroundMusic()) return;
    }
    if (_audioSourcePlayer) _audioSourcePlayer->play();
}

} // namespace ember
