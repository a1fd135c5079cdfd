/*
 * Loads one sound for OpenAL and tells those waiting when it can be played. readDataTask() decodes
 * a sound within the size limit into one block behind an AL buffer; for a larger one it fills only
 * the first queue buffers. The state moves to LOADING and then to READY or FAILED. Play callbacks
 * run under their lock on the thread that reports the change or adds them late, while queued load
 * callbacks are handed to the main loop. The destructor waits for loading to end before it frees
 * anything.
 */
#include "ember/audio/AudioCache.h"

#include "ember/audio/AudioDecoder.h"
#include "ember/audio/AudioLog.h"
#include "ember/core/Ref.h"
#include "ember/core/Scheduler.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#define CACHE_LOGE(line, ...) ::ember::experimental::audioLog('E', "AudioCache", line, __VA_ARGS__)
#define CACHE_LOGW(line, ...) ::ember::experimental::audioLog('W', "AudioCache", line, __VA_ARGS__)

namespace ember {

// A one-shot main-loop timer that runs its callback once and then goes away.
class NSTimerWrapper : public Ref {
public:
    // Nobody else holds the wrapper: it lives until onTimeoutCallback() has its release() run.
    static void start(float interval, std::function<void()> callback) {
        auto* wrapper = new NSTimerWrapper();
        wrapper->_timeoutCallback = std::move(callback);
        Scheduler::getCurrent()->schedule(EMBER_SCHEDULE_SELECTOR(NSTimerWrapper::onTimeoutCallback), wrapper, interval,
                                          0, 0.0f, false);
    }

    void onTimeoutCallback(float) {
        if (_timeoutCallback) {
            // The callback is moved out before it runs, so a repeated call would find nothing to
            // run.
            auto callback = std::move(_timeoutCallback);
            _timeoutCallback = nullptr;
            callback();
        }
        Scheduler::getCurrent()->unschedule(EMBER_SCHEDULE_SELECTOR(NSTimerWrapper::onTimeoutCallback), this);
        // The scheduler is still inside this timer's call; let it finish first.
        Scheduler::getCurrent()->performFunctionInMainThread([this]() { release(); });
    }

private:
    std::function<void()> _timeoutCallback;
};

namespace experimental {

namespace {

std::atomic<unsigned int> s_cacheIdCounter{0};

typedef ALvoid(AL_APIENTRY* alBufferDataStaticProcPtr)(const ALint bid, ALenum format, ALvoid* data, ALsizei size,
                                                       ALsizei freq);

// Looked up on each use until found, as the extension may appear with a later context.
alBufferDataStaticProcPtr lookUpBufferDataStatic() {
    static std::atomic<alBufferDataStaticProcPtr> proc{nullptr};
    alBufferDataStaticProcPtr p = proc.load();
    if (!p) {
        p = reinterpret_cast<alBufferDataStaticProcPtr>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
        if (p) proc.store(p);
    }
    return p;
}

} // namespace

// The destroyed flag is shared because a delivery queued on the main loop can outlive the cache
// and must still be able to read it.
AudioCache::AudioCache()
    : _isDestroyed(std::make_shared<std::atomic<bool>>(false)),
      _id(++s_cacheIdCounter),
      _engineRun(Scheduler::currentRun()) {}

// The flag goes up first, so a running task stops at its next check. The wait then lasts until
// loading has finished or was skipped: a cache for which neither readDataTask(),
// failWithoutDecoding() nor skipReadDataTask() is ever called would block here forever. Taking the
// task mutex last lets a task that is still inside leave before its members go.
AudioCache::~AudioCache() {
    _isDestroyed->store(true);
    while (!_isLoadingFinished.load() && !_isSkipReadDataTask.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    { std::lock_guard<std::mutex> lock(_readDataTaskMutex); }

    if (_pcmData) {
        if (getState() == LoadState::READY) {
            // The AL buffer goes before the memory it may be reading from.
            if (_alBufferId != INVALID_AL_BUFFER_ID && alIsBuffer(_alBufferId)) {
                alDeleteBuffers(1, &_alBufferId);
                _alBufferId = INVALID_AL_BUFFER_ID;
            }
        } else {
            CACHE_LOGW(168, "AudioCache (%p), id=%u, buffer isn't ready, state=%d\n", (void*)this, _id,
                       (int)getState());
        }
        char* block = _pcmData;
        _pcmData = nullptr;
        if (_pcmDataIsStatic) {
            // OpenAL may still be reading the block in place.
            NSTimerWrapper::start(0.2f, [block]() { free(block); });
        } else {
            free(block);
        }
    }

    // A frame count above zero means the task took the streaming path, the one that allocates
    // these buffers.
    if (_queBufferFrames > 0) {
        for (int i = 0; i < QUEUEBUFFER_NUM; ++i) {
            free(_queBuffers[i]);
            _queBuffers[i] = nullptr;
        }
    }
}

// Releases the destructor from its wait when no task is going to run.
void AudioCache::skipReadDataTask() { _isSkipReadDataTask.store(true); }

// Ends a load that never reaches the decoder. A state already READY or FAILED is kept; queued
// callbacks are still run, and the finished flag comes last because the destructor waits for it.
void AudioCache::failWithoutDecoding() {
    {
        std::lock_guard<std::mutex> lock(_playCallbackMutex);
        LoadState s = getState();
        if (s == LoadState::WAITING || s == LoadState::LOADING) setState(LoadState::FAILED);
    }
    invokingPlayCallbacks();
    invokingLoadCallbacks();
    _isLoadingFinished.store(true, std::memory_order_release);
}

void AudioCache::readDataTask(unsigned int /*selfId*/) {
    // Held for the whole task, as the destructor takes the same mutex to wait for its end.
    std::lock_guard<std::mutex> readLock(_readDataTaskMutex);
    setState(LoadState::LOADING);

    AudioDecoder decoder;
    // The loop runs once; it lets any failure break to the shared ending, where a state other than
    // READY becomes FAILED.
    do {
        if (!decoder.open(_fileFullPath.c_str())) break;

        const uint32_t originalTotalFrames = decoder.getTotalFrames();
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        const uint32_t sampleRate = decoder.getSampleRate();
        const uint32_t channelCount = decoder.getChannelCount();

        uint32_t totalFrames = originalTotalFrames;
        // The product is taken in 64 bits: 2,000,000,000 frames of 4 bytes are 8,000,000,000
        // bytes, more than 32 bits hold.
        uint64_t dataSize = (uint64_t)bytesPerFrame * totalFrames;

        // Both formats take 16-bit samples, and any channel count above one is treated as stereo.
        _format = channelCount > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = sampleRate;
        _duration = 1.0f * totalFrames / sampleRate;
        _totalFrames = totalFrames;

        // Too large to keep whole: only the opening of the sound is decoded here, and no AL buffer
        // is made.
        if (dataSize > PCM_DATA_CACHE_MAX_SIZE) {
            _queBufferFrames = (uint32_t)(sampleRate * QUEUEBUFFER_TIME_STEP);
            if (_queBufferFrames == 0) {
                CACHE_LOGE(319, "(_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
                break;
            }
            const uint32_t queBufferBytes = bytesPerFrame * _queBufferFrames;
            bool allocated = true;
            for (int index = 0; index < QUEUEBUFFER_NUM; ++index) {
                _queBuffers[index] = (char*)malloc(queBufferBytes);
                if (!_queBuffers[index]) {
                    allocated = false;
                    break;
                }
                _queBufferSize[index] = (int)queBufferBytes;
                // The reads follow on from each other, so buffer 0 holds the start of the sound
                // and the next ones what comes after it.
                decoder.readPadded(_queBufferFrames, _queBuffers[index]);
            }
            if (!allocated) break;
            // The break leaves this scope and so frees the lock, which the shared ending takes
            // again.
            std::lock_guard<std::mutex> lock(_playCallbackMutex);
            setState(LoadState::READY);
            break;
        }

        const uint32_t framesToReadOnce =
            std::min(totalFrames, (uint32_t)(sampleRate * QUEUEBUFFER_TIME_STEP * QUEUEBUFFER_NUM));
        // A sound that reports no frames ends as FAILED.
        if (framesToReadOnce == 0) break;

        // Some decoders deliver frames past the length they report; keep them.
        std::vector<char> adjustFrameBuf;
        // Reading starts at the reported end, so whatever arrives is extra. If 1,000 frames were
        // reported and 24 more come, _totalFrames becomes 1,024 and, at 4 bytes a frame, dataSize
        // becomes 4,096.
        if (!decoder.seek(totalFrames)) {
            CACHE_LOGE(228, "(!decoder.seek(totalFrames)) failed, message: AudioDecoder::seek(%u) error\n",
                       totalFrames);
            break;
        }
        {
            std::vector<char> tmpBuf((size_t)framesToReadOnce * bytesPerFrame);
            adjustFrameBuf.reserve(tmpBuf.size());
            uint32_t extraFrames = 0;
            while (true) {
                uint32_t n = decoder.read(framesToReadOnce, tmpBuf.data());
                if (n == 0) break;
                adjustFrameBuf.insert(adjustFrameBuf.end(), tmpBuf.data(), tmpBuf.data() + (size_t)n * bytesPerFrame);
                extraFrames += n;
                // Reading stops once the sound would pass four times the cache limit; the extra
                // frames gathered by then are kept.
                if ((uint64_t)bytesPerFrame * (totalFrames + (uint64_t)extraFrames) > 4ull * PCM_DATA_CACHE_MAX_SIZE)
                    break; // a decoder that never ends is not a sound
            }
            if (extraFrames > 0) {
                _totalFrames = totalFrames + extraFrames;
                dataSize = (uint64_t)bytesPerFrame * _totalFrames;
            }
        }
        const uint32_t adjustFrames = (uint32_t)(adjustFrameBuf.size() / bytesPerFrame);

        // The search for extra frames left the decoder at the end, and the main reading must begin
        // at frame 0.
        if (!decoder.seek(0)) {
            CACHE_LOGE(260, "(!decoder.seek(0)) failed, message: AudioDecoder::seek(0) failed!");
            break;
        }

        // Zeroed memory is silence in 16-bit samples, so a player that gets ahead of the decoding
        // of an in-place block hears nothing rather than noise.
        _pcmData = (char*)calloc(1, (size_t)dataSize);
        if (!_pcmData) break;
        // The extra frames go to the very end: with 24 of them at 4 bytes in a block of 4,096,
        // they start at byte 4,000.
        if (adjustFrames > 0)
            memcpy(_pcmData + (size_t)(dataSize - adjustFrameBuf.size()), adjustFrameBuf.data(), adjustFrameBuf.size());

        // Clears any older error, so the check below speaks only for alGenBuffers.
        alGetError();
        alGenBuffers(1, &_alBufferId);
        ALenum alError = alGetError();
        if (alError != AL_NO_ERROR) {
            CACHE_LOGE(273, "%s: attaching audio to buffer fail: %x\n",
                       "void ember::experimental::AudioCache::readDataTask(unsigned int)", alError);
            // Marks that there is no buffer, so the cleanup at the end does not try to delete one.
            _alBufferId = INVALID_AL_BUFFER_ID;
            break;
        }

        // The destructor is waiting for this task, so the flag is checked between the long steps
        // to keep that wait short.
        if (_isDestroyed->load()) break;

        alBufferDataStaticProcPtr bufferDataStatic = lookUpBufferDataStatic();
        // With the extension, OpenAL reads this block without copying it, so it can be attached
        // before it is filled. The flag tells the destructor to delay freeing it.
        if (bufferDataStatic) {
            _pcmDataIsStatic = true;
            bufferDataStatic((ALint)_alBufferId, _format, _pcmData, (ALsizei)dataSize, (ALsizei)sampleRate);
        }

        const uint32_t allFrames = _totalFrames;
        uint32_t first = std::min(allFrames, framesToReadOnce);
        _framesRead += decoder.readPadded(first, _pcmData);

        if (_isDestroyed->load()) break;

        if (bufferDataStatic) {
            // OpenAL plays from the block in place: players may start now.
            {
                // The inner scope drops the lock before invokingPlayCallbacks() takes it; the
                // mutex is not recursive.
                std::lock_guard<std::mutex> lock(_playCallbackMutex);
                setState(LoadState::READY);
            }
            invokingPlayCallbacks();
        }

        if (!_isDestroyed->load()) {
            uint32_t remainingFrames = allFrames - first;
            uint32_t framesRead = 0;
            // Only the reported frames are read here, as the extra ones are already in place. With
            // 1,000 reported, 24 extra and 300 at a time, the first read above gives 300 and this
            // loop goes to 600 and 900; the next request of 124 is cut to 100, which ends it at
            // 1,000.
            while (_framesRead < originalTotalFrames) {
                uint32_t frames = std::min(remainingFrames, framesToReadOnce);
                if (_framesRead + frames > originalTotalFrames) frames = originalTotalFrames - _framesRead;
                if (frames == 0) break;
                framesRead = decoder.read(frames, _pcmData + (size_t)_framesRead * bytesPerFrame);
                if (framesRead == 0) break;
                _framesRead += framesRead;
                remainingFrames -= framesRead;
                if (_isDestroyed->load()) break;
            }
            if (_framesRead < originalTotalFrames) {
                memset(_pcmData + (size_t)_framesRead * bytesPerFrame, 0,
                       (size_t)(allFrames - _framesRead) * bytesPerFrame);
            }
            // The extra frames were copied earlier and are only counted now: 1,000 + 24 = 1,024.
            _framesRead += adjustFrames;
        }

        if (!bufferDataStatic) {
            // No in-place buffer here: the sound is ready only once OpenAL holds all of it.
            if (_isDestroyed->load()) break;
            // Clears older errors again, so that a failure found below belongs to alBufferData.
            alGetError();
            alBufferData(_alBufferId, _format, _pcmData, (ALsizei)dataSize, (ALsizei)sampleRate);
            alError = alGetError();
            if (alError != AL_NO_ERROR) {
                CACHE_LOGE(273, "%s: attaching audio to buffer fail: %x\n",
                           "void ember::experimental::AudioCache::readDataTask(unsigned int)", alError);
                break;
            }
            std::lock_guard<std::mutex> lock(_playCallbackMutex);
            setState(LoadState::READY);
        }
    } while (false);

    decoder.close();

    // The final state is set under the callback lock, so a play callback added
    // from now on is called at once and none queued before is left behind.
    {
        std::lock_guard<std::mutex> lock(_playCallbackMutex);
        if (getState() != LoadState::READY) setState(LoadState::FAILED);
    }
    // When players were already told on the in-place path, their list was emptied then, so nobody
    // is called twice.
    invokingPlayCallbacks();
    invokingLoadCallbacks();

    // The destructor deletes the AL buffer only of a READY cache, so a failed load must give its
    // buffer back here.
    if (getState() != LoadState::READY) {
        if (_alBufferId != INVALID_AL_BUFFER_ID && alIsBuffer(_alBufferId)) {
            alDeleteBuffers(1, &_alBufferId);
            _alBufferId = INVALID_AL_BUFFER_ID;
        }
    }
    // The release store comes after all other writes to the members, for a destructor polling this
    // flag.
    _isLoadingFinished.store(true, std::memory_order_release);
}

void AudioCache::addPlayCallback(const std::function<void()>& callback) {
    // The state is read under the lock that guards its final change, so a callback cannot be
    // queued just after the queue was run for the last time.
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    switch (getState()) {
        case LoadState::WAITING:
        case LoadState::LOADING:
            _playCallbacks.push_back(callback);
            break;
        case LoadState::READY:
        case LoadState::FAILED:
            // The callback gets no result and must look at the state itself. It runs with the lock
            // held, so it must not add another play callback to this cache.
            callback();
            break;
        default:
            CACHE_LOGE(375, "Invalid state: %d\n", (int)getState());
            break;
    }
}

void AudioCache::invokingPlayCallbacks() {
    std::lock_guard<std::mutex> lock(_playCallbackMutex);
    for (auto& cb : _playCallbacks) cb();
    _playCallbacks.clear();
}

// No lock guards this list. Delivery empties it on the main loop, so callers must be on that
// thread too. A callback added after the state is final but before delivery runs at once, ahead of
// those queued earlier.
void AudioCache::addLoadCallback(const std::function<void(bool)>& callback) {
    switch (getState()) {
        case LoadState::WAITING:
        case LoadState::LOADING:
            _loadCallbacks.push_back(callback);
            break;
        case LoadState::READY:
            callback(true);
            break;
        case LoadState::FAILED:
            callback(false);
            break;
        default:
            CACHE_LOGE(409, "Invalid state: %d\n", (int)getState());
            break;
    }
}

void AudioCache::invokingLoadCallbacks() {
    if (_isDestroyed->load()) return;
    // The task keeps its own reference to the flag and looks at it before touching any member, as
    // the cache may be gone by then.
    std::shared_ptr<std::atomic<bool>> isDestroyed = _isDestroyed;
    // Called by the loading thread: never start an engine from here, and drop the callbacks if
    // the engine has stopped meanwhile (a cache made with no engine running goes to any).
    auto deliver = [this, isDestroyed]() {
        if (isDestroyed->load()) return;
        // The result is read at delivery, and each callback in the batch gets the same value.
        const bool ok = getState() == LoadState::READY;
        // A callback may preload again; work on a detached list.
        std::vector<std::function<void(bool)>> callbacks;
        callbacks.swap(_loadCallbacks);
        for (auto& cb : callbacks) cb(ok);
    };
    if (_engineRun)
        Scheduler::performInMainThreadOfRun(_engineRun, std::move(deliver));
    else
        Scheduler::performInCurrentMainThread(std::move(deliver));
}

} // namespace experimental
} // namespace ember
