#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ember {
namespace experimental {

// Decoding threads of the audio engine: tasks start in arrival order, up to
// one per thread at a time.
class AudioWorkerPool {
public:
    using Task = std::function<void()>;

    explicit AudioWorkerPool(int threads);
    // Lets the running tasks end, drops the queued ones and joins the threads.
    ~AudioWorkerPool();
    AudioWorkerPool(const AudioWorkerPool&) = delete;
    AudioWorkerPool& operator=(const AudioWorkerPool&) = delete;

    void enqueue(Task task);

private:
    void workerLoop();

    std::vector<std::thread> _workers;
    std::deque<Task> _taskQueue;
    std::mutex _queueMutex;
    std::condition_variable _taskCondition;
    bool _stop = false;
};

} // namespace experimental
} // namespace ember
