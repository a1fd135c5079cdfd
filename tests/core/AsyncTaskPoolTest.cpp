/*
 * Checks the task pool's contract: tasks of one type run in order on one worker thread, different
 * types run in parallel, and callbacks arrive on the main thread. The test thread acts as the main
 * thread, so callbacks run only while it pumps. Workers and callbacks report through a locked
 * journal or atomics, and the tests wait with a time limit before judging the result. The pool is
 * a singleton, destroyed after each test so that the next one gets new workers.
 */
#include "ember/core/AsyncTaskPool.h"

#include "support/MainThreadPump.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ember::AsyncTaskPool;
using testing_support::pumpMainThread;
using testing_support::pumpMainThreadUntil;
using TaskType = AsyncTaskPool::TaskType;

namespace {

// What happened, in order, from any thread.
struct ThreadJournal {
    void add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(what);
    }
    // Returns a copy taken under the lock, so the caller can search it while other threads go on
    // adding.
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<std::string> entries;
};

class AsyncTaskPoolTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::startMainThread(); }
    void TearDown() override {
        // The pool goes first, while the main-thread pump its callbacks depend on is still
        // running.
        AsyncTaskPool::destroyInstance();
        testing_support::stopMainThread();
    }
};

} // namespace

TEST_F(AsyncTaskPoolTest, TasksOfOneTypeRunInOrderAndCallBackOnTheMainThread) {
    ThreadJournal journal;
    std::thread::id workerA, workerB;
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> callbacksOnMain{true};
    int param = 0;
    auto callback = [&](const char* name) {
        // The name is captured by value because this parameter is gone by the time the callback
        // runs.
        return [&, name](void* p) {
            // Once false, the flag stays false, so one callback on the wrong thread or with the
            // wrong param is enough to fail.
            callbacksOnMain = callbacksOnMain && std::this_thread::get_id() == mainThread && p == &param;
            journal.add(std::string("callback ") + name);
        };
    };
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    pool->enqueue(TaskType::TASK_IO, callback("A"), &param, [&] {
        // The delay gives task B time to overtake A if the two were ever run on separate threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        workerA = std::this_thread::get_id();
        journal.add("task A");
    });
    pool->enqueue(TaskType::TASK_IO, callback("B"), &param, [&] {
        workerB = std::this_thread::get_id();
        journal.add("task B");
    });

    ASSERT_TRUE(pumpMainThreadUntil([&] { return journal.get().size() == 4; }));
    std::vector<std::string> order = journal.get();
    EXPECT_EQ(order[0], "task A");
    // Only guaranteed orderings are checked. Callback A and task B may come in either order, since
    // the main thread and the worker run independently.
    EXPECT_LT(std::find(order.begin(), order.end(), "task B") - order.begin(),
              std::find(order.begin(), order.end(), "callback B") - order.begin());
    EXPECT_LT(std::find(order.begin(), order.end(), "callback A") - order.begin(),
              std::find(order.begin(), order.end(), "callback B") - order.begin());
    EXPECT_EQ(workerA, workerB);
    EXPECT_NE(workerA, mainThread);
    EXPECT_TRUE(callbacksOnMain);
}

TEST_F(AsyncTaskPoolTest, TypesRunSideBySide) {
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    std::atomic<int> finished{0};
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    // The type 0 task can only end once the type 1 task has run.
    pool->enqueue(
        TaskType::TASK_IO, [](void*) {}, nullptr,
        [&] {
            // The wait is bounded so a shared worker fails the test instead of hanging it: this
            // task would give up after 10 s uncounted, leaving finished at 1 when the 15 s pump
            // limit expires.
            if (release.wait_for(std::chrono::seconds(10)) == std::future_status::ready) ++finished;
        });
    pool->enqueue(
        TaskType::TASK_NETWORK, [](void*) {}, nullptr,
        [&] {
            released.set_value();
            ++finished;
        });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return finished == 2; }, 15));
}

TEST_F(AsyncTaskPoolTest, DestroyingDropsQueuedWorkButFinishesTheRunningTask) {
    ThreadJournal journal;
    std::promise<void> started;
    std::atomic<bool> mayFinish{false};
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    pool->enqueue(
        TaskType::TASK_IO, [&](void*) { journal.add("callback running"); }, nullptr,
        [&] {
            started.set_value();
            while (!mayFinish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            journal.add("task running");
        });
    for (const char* name : {"queued 1", "queued 2"}) {
        pool->enqueue(
            TaskType::TASK_IO, [&, name](void*) { journal.add(std::string("callback ") + name); }, nullptr,
            [&, name] { journal.add(std::string("task ") + name); });
    }
    // Makes sure the first task is running rather than queued; otherwise destruction could drop it
    // along with the other two.
    started.get_future().wait();
    // destroyInstance waits for the running task, so another thread has to let that task finish.
    // The 50 ms delay gives destruction time to begin while the task is still busy.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mayFinish = true;
    });
    AsyncTaskPool::destroyInstance();
    releaser.join();

    // The finished task's callback is still delivered after its pool is gone; the dropped tasks
    // leave neither a task entry nor a callback entry.
    pumpMainThread();
    EXPECT_EQ(journal.get(), (std::vector<std::string>{"task running", "callback running"}));
}

TEST_F(AsyncTaskPoolTest, ANewPoolAfterDestroyRunsTasks) {
    AsyncTaskPool::getInstance();
    AsyncTaskPool::destroyInstance();
    std::atomic<int> ran{0};
    // A plain int is enough because callbacks run on this thread, while ran is atomic because
    // three workers increment it.
    int callbacks = 0;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    for (TaskType type : {TaskType::TASK_IO, TaskType::TASK_NETWORK, TaskType::TASK_OTHER})
        pool->enqueue(
            type, [&](void*) { ++callbacks; }, nullptr, [&] { ++ran; });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return callbacks == 3; }));
    EXPECT_EQ(ran, 3);
}
