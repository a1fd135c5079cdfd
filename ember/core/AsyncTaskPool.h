#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace ember {

// Three worker queues, one thread each, that run tasks off the main thread
// and hand each task's callback to the main thread through the scheduler.
class AsyncTaskPool {
public:
    using TaskCallBack = std::function<void(void*)>;

    enum class TaskType {
        TASK_IO = 0,
        TASK_NETWORK = 1,
        TASK_OTHER = 2,
        TASK_MAX_TYPE,
    };

    static AsyncTaskPool* getInstance();
    static void destroyInstance();

    // Runs `task` on the type's thread, then posts `callback(callbackParam)` to the main thread.
    void enqueue(TaskType type, TaskCallBack callback, void* callbackParam, std::function<void()> task);

private:
    class TaskQueue {
    public:
        TaskQueue();
        ~TaskQueue();
        void enqueue(std::function<void()> task, TaskCallBack callback, void* callbackParam);

    private:
        struct AsyncTaskCallBack {
            TaskCallBack callback;
            void* callbackParam;
        };

        void run();

        std::thread _thread;
        std::queue<std::function<void()>> _tasks;
        std::queue<AsyncTaskCallBack> _taskCallBacks;
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _stop = false;
    };

    AsyncTaskPool() = default;
    ~AsyncTaskPool();

    TaskQueue _taskQueues[static_cast<int>(TaskType::TASK_MAX_TYPE)];

    static AsyncTaskPool* s_asyncTaskPool;
};

} // namespace ember
