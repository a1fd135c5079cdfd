#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ember {
namespace experimental {

class AudioEngineImpl;
class AudioPlayer;

// The decoded sound of one file: a whole PCM block behind one OpenAL buffer
// for files up to 1 MiB of PCM, or the first three 0.1 s chunks of a file
// that its players stream.
class AudioCache {
public:
    enum class LoadState : int { WAITING = 0, LOADING = 1, READY = 2, FAILED = 3 };

    static constexpr uint32_t PCM_DATA_CACHE_MAX_SIZE = 0x100000;
    static constexpr int QUEUEBUFFER_NUM = 3;
    static constexpr float QUEUEBUFFER_TIME_STEP = 0.1f;
    static constexpr uint32_t INVALID_AL_BUFFER_ID = UINT32_MAX;

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    void addPlayCallback(const std::function<void()>& callback);
    void addLoadCallback(const std::function<void(bool)>& callback);

    void readDataTask(unsigned int selfId);

    // Safe from any thread.
    LoadState getState() const { return _state.load(std::memory_order_acquire); }
    bool isLoadingFinished() const { return _isLoadingFinished.load(std::memory_order_acquire); }
    unsigned int getId() const { return _id; }
    // The queued decode found the cache destroyed and did not run.
    void skipReadDataTask();
    // The decode could not be queued at all: the cache fails now instead of
    // waiting for ever, and its waiting players and preload callers hear of it.
    void failWithoutDecoding();

    // Decoded data, read by the players once the state is READY.
    int _format = -1;
    uint32_t _sampleRate = 0;
    float _duration = 0.0f;
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    uint32_t _alBufferId = INVALID_AL_BUFFER_ID;
    char* _pcmData = nullptr;
    char* _queBuffers[QUEUEBUFFER_NUM] = {nullptr, nullptr, nullptr};
    int _queBufferSize[QUEUEBUFFER_NUM] = {0, 0, 0};
    uint32_t _queBufferFrames = 0;

    std::string _fileFullPath;
    std::shared_ptr<std::atomic<bool>> _isDestroyed;
    std::atomic<bool> _isSkipReadDataTask{false};

private:
    void setState(LoadState state) { _state.store(state, std::memory_order_release); }
    void invokingPlayCallbacks();
    void invokingLoadCallbacks();

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;
    std::mutex _readDataTaskMutex;
    std::atomic<LoadState> _state{LoadState::WAITING};
    unsigned int _id;
    // The engine run the cache was made in: its load callbacks go to that run's main loop only.
    uint64_t _engineRun;
    std::atomic<bool> _isLoadingFinished{false};
    // The PCM block is played in place by OpenAL and must outlive it a little.
    bool _pcmDataIsStatic = false;

    friend class AudioEngineImpl;
    friend class AudioPlayer;
};

} // namespace experimental
} // namespace ember
