/*
 * Drives one OpenAL source per CDSoundSource and spreads mute and enable changes over groups of
 * targets. The property accessors and playback calls store alGetError in _lastError after touching
 * OpenAL, so lastError() describes the latest such call. Anything involving buffers goes back to
 * the engine, which must therefore outlive the source or be null.
 */
#include "ember/audio/CDSoundSource.h"

#include "ember/audio/AudioNotificationCenter.h"
#include "ember/audio/CDSoundEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

namespace ember {

CDSoundSource::CDSoundSource(unsigned int sourceId, unsigned int sourceIndex, CDSoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine) {
    // Starts at full gain so that a failed query still leaves a usable _preMuteGain.
    ALfloat g = 1.0f;
    alGetSourcef(_sourceId, AL_GAIN, &g);
    _preMuteGain = g;
    // Reading the error also clears it, so a failure here is not blamed on the next call.
    alGetError();
}

CDSoundSource::~CDSoundSource() {
    if (_engine) _engine->_soundSourcePreRelease(this);
}

float CDSoundSource::pitch() {
    ALfloat v = 0;
    alGetSourcef(_sourceId, AL_PITCH, &v);
    _lastError = alGetError();
    return v;
}

void CDSoundSource::setPitch(float pitch) {
    alSourcef(_sourceId, AL_PITCH, pitch);
    _lastError = alGetError();
}

float CDSoundSource::gain() {
    // A muted source has an OpenAL gain of 0, so the gain that unmuting will restore is reported
    // instead.
    if (_mute) return _preMuteGain;
    ALfloat v = 0;
    alGetSourcef(_sourceId, AL_GAIN, &v);
    _lastError = alGetError();
    return v;
}

void CDSoundSource::setGain(float gain) {
    // While muted the new gain is only remembered. Muted at 0.8 and then set to 0.3, the source
    // stays silent, gain() reads 0.3, and unmuting applies 0.3.
    if (_mute) {
        _preMuteGain = gain;
        return;
    }
    alSourcef(_sourceId, AL_GAIN, gain);
    _lastError = alGetError();
}

float CDSoundSource::pan() {
    ALfloat x = 0, y = 0, z = 0;
    alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
    _lastError = alGetError();
    return x;
}

void CDSoundSource::setPan(float pan) {
    // Pan is the x coordinate of the source position. OpenAL positions mono buffers only, so
    // stereo data is not panned by this.
    alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    _lastError = alGetError();
}

bool CDSoundSource::looping() {
    ALint v = 0;
    alGetSourcei(_sourceId, AL_LOOPING, &v);
    _lastError = alGetError();
    return v != 0;
}

void CDSoundSource::setLooping(bool looping) {
    alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    _lastError = alGetError();
}

bool CDSoundSource::isPlaying() {
    ALint state = 0;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    _lastError = alGetError();
    return state == AL_PLAYING;
}

void CDSoundSource::setSoundId(int soundId) {
    if (_engine) _engine->_soundSourceAttachToBuffer(this, soundId);
}

float CDSoundSource::durationInSeconds() const { return _engine ? _engine->bufferDurationInSeconds(_soundId) : -1.0f; }

bool CDSoundSource::play() {
    if (!_enabled) return false;
    // Clears any older error, so the code read after alSourcePlay belongs to that call.
    alGetError();
    alSourcePlay(_sourceId);
    _lastError = alGetError();
    if (_lastError == AL_NO_ERROR) return true;
    if (alcGetCurrentContext() == nullptr) AudioNotificationCenter::getInstance()->post(kCDN_BadAlContext);
    return false;
}

bool CDSoundSource::stop() {
    alSourceStop(_sourceId);
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::pause() {
    alSourcePause(_sourceId);
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

// Leaves the source in its initial state at the start of the sound; play() is needed to hear it
// again.
bool CDSoundSource::rewind() {
    alSourceRewind(_sourceId);
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

void CDSoundSource::setMute(bool mute) {
    if (mute == _mute) return;
    if (mute) {
        // Order matters, as gain() and setGain() both consult _mute. The real gain is read and 0
        // is sent while _mute is still false; with _mute set first, the 0 would only land in
        // _preMuteGain.
        _preMuteGain = gain();
        setGain(0.0f);
        _mute = true;
    } else {
        // Cleared first so that setGain reaches OpenAL instead of just storing the value.
        _mute = false;
        setGain(_preMuteGain);
    }
}

void CDSoundSource::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    // Enabling again does not restart the sound; it only lets play() work.
    if (!enabled) stop();
}

CDAudioInterruptTargetGroup::CDAudioInterruptTargetGroup() { _children.reserve(32); }

CDAudioInterruptTargetGroup::~CDAudioInterruptTargetGroup() {
    // Balances the retain made for each entry when it was added.
    for (auto* child : _children)
        if (Ref* r = dynamic_cast<Ref*>(child)) r->release();
}

// The newcomer takes on the group's current mute and enabled state, replacing its own. Adding a
// target twice stores and retains it twice, and one removal undoes one of these.
void CDAudioInterruptTargetGroup::addAudioInterruptTarget(CDAudioInterruptProtocol* target) {
    if (!target) return;
    target->setMute(_mute);
    target->setEnabled(_enabled);
    if (Ref* r = dynamic_cast<Ref*>(target)) r->retain();
    _children.push_back(target);
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(CDAudioInterruptProtocol* target) {
    auto it = std::find(_children.begin(), _children.end(), target);
    if (it == _children.end()) return;
    // Erased before the release, which may destroy the target. Its mute and enabled state stay as
    // the group left them.
    _children.erase(it);
    if (Ref* r = dynamic_cast<Ref*>(target)) r->release();
}

void CDAudioInterruptTargetGroup::setMute(bool mute) {
    if (mute == _mute) return;
    _mute = mute;
    // Overwrites each child's own setting, so unmuting the group also unmutes a child that was
    // muted separately.
    for (auto* child : _children) child->setMute(mute);
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    for (auto* child : _children) child->setEnabled(enabled);
}

} // namespace ember
