/*
 * Runs tasks on one worker thread per task type and posts each finished task's callback to the
 * main thread. enqueue picks the queue by type, the queue stores task and callback under its lock
 * and wakes its thread, and run takes the pair out and works on it. Tasks of one type run in the
 * order they came, while those of different types can overlap.
 */
#include "ember/core/AsyncTaskPool.h"

#include "ember/core/Scheduler.h"

#include <new>

namespace ember {

AsyncTaskPool* AsyncTaskPool::s_asyncTaskPool = nullptr;

AsyncTaskPool* AsyncTaskPool::getInstance() {
    if (!s_asyncTaskPool) s_asyncTaskPool = new (std::nothrow) AsyncTaskPool();
    return s_asyncTaskPool;
}

void AsyncTaskPool::destroyInstance() {
    delete s_asyncTaskPool;
    s_asyncTaskPool = nullptr;
}

AsyncTaskPool::~AsyncTaskPool() {
    // Members die in reverse order: type 2, then 1, then 0.
}

void AsyncTaskPool::enqueue(TaskType type, TaskCallBack callback, void* callbackParam, std::function<void()> task) {
    // `type` serves as the array index, so TASK_MAX_TYPE, which is only the count, must not be
    // passed.
    _taskQueues[static_cast<int>(type)].enqueue(std::move(task), std::move(callback), callbackParam);
}

AsyncTaskPool::TaskQueue::TaskQueue() {
    // Started here, once the queues and the lock the worker uses exist.
    _thread = std::thread(&TaskQueue::run, this);
}

AsyncTaskPool::TaskQueue::~TaskQueue() {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        // Tasks not yet begun are dropped with their callbacks; the empty queue is also what makes
        // run return once `_stop` wakes it.
        _tasks = {};
        _taskCallBacks = {};
    }
    _condition.notify_all();
    // Waits for a task that is already running, so destroying the pool can take as long as that
    // task does.
    _thread.join();
}

void AsyncTaskPool::TaskQueue::enqueue(std::function<void()> task, TaskCallBack callback, void* callbackParam) {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop) return;
        _tasks.push(std::move(task));
        // Pushed under the same lock as the task, so that the fronts of the two queues belong
        // together.
        _taskCallBacks.push(AsyncTaskCallBack{std::move(callback), callbackParam});
    }
    _condition.notify_one();
}

void AsyncTaskPool::TaskQueue::run() {
    for (;;) {
        std::function<void()> task;
        AsyncTaskCallBack callback;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            // The condition is tested before sleeping and after each wake-up, so neither an early
            // notify nor a spurious wake-up does harm.
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            if (_tasks.empty()) return;
            task = std::move(_tasks.front());
            callback = std::move(_taskCallBacks.front());
            _tasks.pop();
            _taskCallBacks.pop();
        }
        // Runs without the lock, so enqueue is not held up by a long task.
        task();
        Scheduler::getCurrent()->performFunctionInMainThread(
            [callback = std::move(callback)]() { callback.callback(callback.callbackParam); });
    }
}

} // namespace ember
