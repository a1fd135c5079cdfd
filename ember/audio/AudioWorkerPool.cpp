/*
 * Runs queued tasks on a fixed set of threads. enqueue adds a task and wakes one worker, which
 * takes it from the front of the queue and runs it outside the lock, so other workers can go on
 * taking tasks.
 */
#include "ember/audio/AudioWorkerPool.h"

namespace ember {
namespace experimental {

AudioWorkerPool::AudioWorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) _workers.emplace_back(&AudioWorkerPool::workerLoop, this);
}

AudioWorkerPool::~AudioWorkerPool() {
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        dropped.swap(_taskQueue);
        _taskCondition.notify_all();
    }
    for (auto& worker : _workers)
        if (worker.joinable()) worker.join();
    // Dropped tasks are destroyed here, outside the lock.
}

void AudioWorkerPool::enqueue(Task task) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _taskQueue.push_back(std::move(task));
    _taskCondition.notify_one();
}

void AudioWorkerPool::workerLoop() {
    while (true) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            while (!_stop && _taskQueue.empty()) _taskCondition.wait(lock);
            // Stop is checked before the queue, so a worker finishing its task during shutdown
            // takes no further one.
            if (_stop) return;
            task = std::move(_taskQueue.front());
            _taskQueue.pop_front();
        }
        task();
    }
}

} // namespace experimental
} // namespace ember
