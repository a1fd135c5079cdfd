/*
 * Starts, feeds and stops one OpenAL source. play2d either attaches the cache's single buffer or,
 * when the cache holds queue buffers, queues three buffers and starts a thread that goes on
 * reading the file into them. destroy raises _isDestroyed, which play2d and the refill thread both
 * check, then waits for them before it stops the source. The cache is read by both threads, so it
 * has to outlive destroy. _play2dMutex keeps destroy from overtaking a running play2d, and
 * _sleepMutex covers the start of the source and the refill thread's wait.
 */
#include "ember/audio/AudioPlayer.h"

#include "ember/audio/AudioCache.h"
#include "ember/audio/AudioDecoder.h"
#include "ember/audio/AudioLog.h"

#include <AL/al.h>

#include <chrono>
#include <cstdlib>

#define PLAYER_LOGE(line, ...) ::ember::experimental::audioLog('E', "AudioPlayer", line, __VA_ARGS__)

namespace ember {
namespace experimental {

namespace {
const char* const kPlay2dSignature = "bool ember::experimental::AudioPlayer::play2d()";
}

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer() {
    destroy();
    // destroy has detached the buffers by now; OpenAL refuses to delete a buffer that is still
    // attached to a source.
    if (_streamingSource) alDeleteBuffers(QUEUEBUFFER_NUM, _bufferIds);
}

void AudioPlayer::destroy() {
    // The exchange lets just the first caller through, so the destructor can call this again after
    // an explicit stop.
    if (_isDestroyed.exchange(true)) return;

    do {
        if (_audioCache) {
            if (_audioCache->getState() == AudioCache::LoadState::WAITING)
                break; // the decode never started: nobody can be starting this player
            while (!_audioCache->isLoadingFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A play2d running on a worker thread completes first.
        { std::lock_guard<std::mutex> lock(_play2dMutex); }

        // The refill thread may miss a single notify if it is sent just before it begins to wait,
        // so the notify is repeated until the thread reports its exit. Joining then takes next to
        // no time.
        if (_streamingSource && _rotateBufferThread != nullptr) {
            while (!_isRefillThreadExited.load()) {
                _sleepCondition.notify_one();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (_rotateBufferThread->joinable()) _rotateBufferThread->join();
            delete _rotateBufferThread;
            _rotateBufferThread = nullptr;
        }
    } while (false);

    alSourceStop(_alSource);
    alSourcei(_alSource, AL_BUFFER, 0);
    // Set last, after the source is silent and its buffers are detached.
    _removeByAudioEngine = true;
    _ready = false;
}

bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> playLock(_play2dMutex);
    bool ok = false;
    do {
        // A player stopped while its decode ran stays silent when the decode ends.
        if (_isDestroyed.load()) break;
        if (!_audioCache || _audioCache->getState() != AudioCache::LoadState::READY) {
            PLAYER_LOGE(158, "alBuffer isn't ready for play!");
            break;
        }

        alSourcei(_alSource, AL_BUFFER, 0);
        alSourcef(_alSource, AL_PITCH, 1.0f);
        alSourcef(_alSource, AL_GAIN, _volume);
        alSourcei(_alSource, AL_LOOPING, AL_FALSE);

        if (_audioCache->_queBufferFrames > 0) {
            alGetError();
            alGenBuffers(QUEUEBUFFER_NUM, _bufferIds);
            ALenum alError = alGetError();
            if (alError != AL_NO_ERROR) {
                PLAYER_LOGE(189, "%s:alGenBuffers error code:%x\n", kPlay2dSignature, alError);
                break;
            }
            for (int index = 0; index < QUEUEBUFFER_NUM; ++index) {
                alBufferData(_bufferIds[index], _audioCache->_format, _audioCache->_queBuffers[index],
                             _audioCache->_queBufferSize[index], (ALsizei)_audioCache->_sampleRate);
            }
            // Set once the buffers exist, so the destructor deletes them only if alGenBuffers
            // succeeded.
            _streamingSource = true;
        } else if (_loop) {
            // OpenAL loops a single buffer by itself. A stream leaves this off, since a looping
            // source would repeat its queue and not release buffers for refilling; the refill
            // thread seeks back to the start instead.
            alSourcei(_alSource, AL_LOOPING, AL_TRUE);
        }

        {
            std::unique_lock<std::mutex> sleepLock(_sleepMutex);
            // destroy may have begun since the first check. Checking again here avoids starting a
            // thread and a source that would be stopped at once.
            if (_isDestroyed.load()) break;

            if (_streamingSource) {
                alSourceQueueBuffers(_alSource, QUEUEBUFFER_NUM, _bufferIds);
                const uint32_t firstFrame = QUEUEBUFFER_NUM * _audioCache->_queBufferFrames + 1;
                _rotateBufferThread = new std::thread(&AudioPlayer::runRefillThread, this, firstFrame);
            } else {
                alSourcei(_alSource, AL_BUFFER, (ALint)_audioCache->_alBufferId);
            }
            // Clears errors left by earlier calls, so the check below reports on alSourcePlay.
            alGetError();
            alSourcePlay(_alSource);
        }

        ALenum alError = alGetError();
        if (alError != AL_NO_ERROR) {
            PLAYER_LOGE(218, "%s:alSourcePlay error code:%x\n", kPlay2dSignature, alError);
            break;
        }
        _ready = true;
        ok = true;
    } while (false);

    // A failed start marks the player as removable, the same flag that destroy sets.
    if (!ok) _removeByAudioEngine = true;
    return ok;
}

// Polls the source and refills each buffer it has finished with, about every 75 ms or sooner when
// woken. The thread has its own decoder, opened on the cache's file and moved to firstFrame, past
// what the queue buffers already hold.
void AudioPlayer::runRefillThread(uint32_t firstFrame) {
    AudioDecoder decoder;
    char* tmpBuffer = nullptr;
    do {
        if (!decoder.open(_audioCache->_fileFullPath.c_str())) break;
        const uint32_t framesToRead = _audioCache->_queBufferFrames;
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        tmpBuffer = (char*)calloc((size_t)framesToRead, bytesPerFrame);
        if (!tmpBuffer) break;
        if (firstFrame != 0) decoder.seek(firstFrame);

        bool needToExitThread = false;
        while (!_isDestroyed.load()) {
            ALint sourceState = 0;
            alGetSourcei(_alSource, AL_SOURCE_STATE, &sourceState);
            // A stopped source still playing this stream ran dry: its refill came late (a loaded
            // machine). It is refilled and played on, not left to be retired half-way.
            if (sourceState == AL_PLAYING || sourceState == AL_STOPPED) {
                ALint processed = 0;
                alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
                // OpenAL reports all queued buffers of a stopped source as processed. With three
                // queued, the loop below refills all three before playback is started again.
                const bool ranDry = sourceState == AL_STOPPED && processed > 0;
                while (processed > 0) {
                    --processed;
                    // Data is read before a buffer is unqueued, so at the end of the file the
                    // queue stays as it is and buffers already filled can play out.
                    uint32_t framesRead = decoder.readPadded(framesToRead, tmpBuffer);
                    if (framesRead == 0) {
                        if (_loop) {
                            decoder.seek(0);
                            // If the second read after the seek also gives nothing, the thread
                            // ends rather than spin on a file without frames.
                            framesRead = decoder.readPadded(framesToRead, tmpBuffer);
                        }
                        if (framesRead == 0) {
                            needToExitThread = true;
                            break;
                        }
                    }
                    ALuint bid = 0;
                    alSourceUnqueueBuffers(_alSource, 1, &bid);
                    alBufferData(bid, _audioCache->_format, tmpBuffer, (ALsizei)(framesRead * bytesPerFrame),
                                 (ALsizei)decoder.getSampleRate());
                    alSourceQueueBuffers(_alSource, 1, &bid);
                }
                if (ranDry && !needToExitThread) alSourcePlay(_alSource);
            }

            std::unique_lock<std::mutex> lock(_sleepMutex);
            if (needToExitThread || _isDestroyed.load()) break;
            // A wake-up requested while buffers were being refilled is kept in the flag and skips
            // this wait. The timeout keeps the polling going when nobody notifies.
            if (!_needWakeupRotateThread.load(std::memory_order_acquire))
                _sleepCondition.wait_for(lock, std::chrono::milliseconds(75));
            _needWakeupRotateThread.store(false, std::memory_order_release);
        }
    } while (false);

    decoder.close();
    free(tmpBuffer);
    // Reached on failure paths too. destroy loops until this is set, so an exit without it would
    // hang the stopping thread.
    _isRefillThreadExited = true;
}

void AudioPlayer::wakeUpRefillThread() {
    _needWakeupRotateThread.store(true, std::memory_order_release);
    _sleepCondition.notify_all();
}

} // namespace experimental
} // namespace ember
