/*
 * Decodes a whole file into one OpenAL buffer and plays it on a source of its own. initWithPath
 * keeps the samples in memory, and the first successful prepareToPlay hands them to the buffer,
 * which needs a current context. Starting attaches or queues that buffer according to the loop
 * count, while a poll scheduled at 0.05 seconds notices the end and reports it through
 * didFinishPlaying.
 */
#include "ember/audio/AudioFilePlayer.h"

#include "ember/audio/CDSoundEngine.h"
#include "ember/core/Scheduler.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdlib>
#include <vector>

namespace ember {

AudioFilePlayer::AudioFilePlayer() = default;

AudioFilePlayer::~AudioFilePlayer() {
    watch(false);
    if (_prepared && alcGetCurrentContext()) {
        alSourceStop(_source);
        // OpenAL refuses to delete a buffer that is still attached to a source, so it is detached
        // first.
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
        alDeleteBuffers(1, &_buffer);
        alGetError();
    }
    free(_data);
}

bool AudioFilePlayer::initWithPath(const std::string& path) {
    // Whole-file decode through the engine's audio file layer; any format it reads.
    _data = loadExtAudioData(path, &_size, &_format, &_rate);
    _loaded = _data != nullptr;
    // Bytes over frame size over rate: 176400 bytes of 16-bit stereo at 44100 Hz last 176400 / 4 /
    // 44100 = 1 second.
    if (_loaded && _rate > 0) _duration = (double)_size / (_format == AL_FORMAT_STEREO16 ? 4 : 2) / _rate;
    return _loaded;
}

bool AudioFilePlayer::prepareToPlay() {
    if (_prepared) return true;
    if (!_loaded || !alcGetCurrentContext()) return false;
    // Drops an older error, so that the check below speaks for these calls alone.
    alGetError();
    alGenSources(1, &_source);
    alGenBuffers(1, &_buffer);
    alBufferData(_buffer, _format, _data, _size, _rate);
    if (alGetError() != AL_NO_ERROR) return false;
    // alBufferData has copied the samples by now.
    free(_data);
    _data = nullptr;
    alSourcef(_source, AL_GAIN, _volume);
    _prepared = true;
    return true;
}

void AudioFilePlayer::queueForStart() {
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    if (_numberOfLoops < 0) {
        alSourcei(_source, AL_LOOPING, AL_TRUE);
        alSourcei(_source, AL_BUFFER, (ALint)_buffer);
    } else {
        alSourcei(_source, AL_LOOPING, AL_FALSE);
        // n loops play the file n + 1 times.
        std::vector<ALuint> queue((size_t)std::min<long long>(_numberOfLoops, 1000) + 1, _buffer);
        alSourceQueueBuffers(_source, (ALsizei)queue.size(), queue.data());
    }
}

bool AudioFilePlayer::play() {
    if (!prepareToPlay()) return false;
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    // A paused source goes on where it stood; in other states, playing included, it starts over.
    if (state != AL_PAUSED) queueForStart();
    alSourcePlay(_source);
    _playing = alGetError() == AL_NO_ERROR;
    watch(_playing);
    return _playing;
}

void AudioFilePlayer::pause() {
    if (!_prepared) return;
    alSourcePause(_source);
    _playing = false;
}

void AudioFilePlayer::stop() {
    // Keeps the position, as the platform's player does.
    pause();
}

bool AudioFilePlayer::isPlaying() const {
    if (!_prepared) return false;
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

double AudioFilePlayer::currentTime() const {
    if (!_prepared) return 0;
    ALfloat t = 0;
    alGetSourcef(_source, AL_SEC_OFFSET, &t);
    return t;
}

void AudioFilePlayer::setCurrentTime(double seconds) {
    if (!_prepared) return;
    const bool wasPlaying = isPlaying();
    if (seconds <= 0) {
        queueForStart();
        alSourceRewind(_source);
        if (wasPlaying) alSourcePlay(_source);
    } else {
        // The offset runs over the whole queue: with a 10-second file queued three times, 12 means
        // two seconds into the second pass.
        alSourcef(_source, AL_SEC_OFFSET, (ALfloat)seconds);
    }
    alGetError();
}

void AudioFilePlayer::setVolume(float volume) {
    _volume = volume;
    if (_prepared) alSourcef(_source, AL_GAIN, volume);
}

void AudioFilePlayer::watch(bool on) {
    if (on == _watching) return;
    Scheduler* scheduler = Scheduler::getCurrent();
    _watching = on;
    if (on)
        scheduler->scheduleForever(EMBER_SCHEDULE_SELECTOR(AudioFilePlayer::poll), this, 0.05f, false);
    else
        scheduler->unschedule(EMBER_SCHEDULE_SELECTOR(AudioFilePlayer::poll), this);
}

void AudioFilePlayer::poll(float) {
    if (!_playing || !_prepared) return;
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    // pause() clears _playing, so a stopped source seen here has run out by itself.
    if (state == AL_STOPPED) {
        _playing = false;
        watch(false);
        retain(); // the callback may drop the last other reference
        if (didFinishPlaying) didFinishPlaying(true);
        // Releasing later keeps the object alive until this call has returned.
        Scheduler::getCurrent()->performFunctionInMainThread([this] { release(); });
    }
}

} // namespace ember
