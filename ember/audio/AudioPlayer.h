#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ember {
namespace experimental {

class AudioCache;
class AudioEngineImpl;

// Plays one audio id on one OpenAL source: from the cache's buffer, or, for a
// streamed file, from three buffers of its own that a refill thread keeps full.
class AudioPlayer {
public:
    static constexpr int QUEUEBUFFER_NUM = 3;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { _audioCache = cache; }
    bool play2d();
    void destroy();
    void wakeUpRefillThread();

    bool isStreaming() const { return _streamingSource; }
    bool isReady() const { return _ready.load(); }
    bool isRemovedByEngine() const { return _removeByAudioEngine.load(); }
    unsigned int getSource() const { return _alSource; }
    bool isRefillThreadExited() const { return _isRefillThreadExited.load(); }

    AudioCache* _audioCache = nullptr;
    float _volume = 1.0f;
    bool _loop = false;
    std::atomic<bool> _isDestroyed{false};
    std::atomic<bool> _removeByAudioEngine{false};
    std::atomic<bool> _ready{false};
    unsigned int _alSource = 0;

private:
    void runRefillThread(uint32_t firstFrame);

    bool _streamingSource = false;
    unsigned int _bufferIds[QUEUEBUFFER_NUM] = {0, 0, 0};
    std::thread* _rotateBufferThread = nullptr;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _isRefillThreadExited{false};
    std::atomic<bool> _needWakeupRotateThread{false};
    std::mutex _play2dMutex;

    friend class AudioEngineImpl;
};

} // namespace experimental
} // namespace ember
