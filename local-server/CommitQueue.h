#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GameCommands.h"

namespace skirmora {

// Runs the game's commands on one thread, in the order their requests arrived, and
// commits them in groups: each command is a savepoint of a transaction that holds
// every command waiting at the time, so one disk sync covers them all and no reply
// leaves before its command is on disk. The sync, and the replies after it, are another
// thread's, so that the next group's commands run meanwhile. A command whose client has gone by the
// commit is rolled back (the group runs again without it), never applied later.
// Nobody waits on a thread of their own: a command's reply goes to its callback.
class CommitQueue {
public:
    // True once the client of a request has gone (closed its connection).
    using ClientGone = std::function<bool()>;
    // Gets the command's reply; called once, on the command thread or a hashing thread, so it must not block.
    using Done = std::function<void(Reply)>;

    CommitQueue(GameDatabase& database, GameCommands& commands);
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    void start();
    // Refuses (503) every command still waiting, and those that come later.
    void stop();
    // True, with the reply, for a request answered without the command thread (a plain resource,
    // a try refused for its limits); any thread.
    bool answerAtOnce(const Request& request, Reply& reply);
    // Queues the command; `done` gets its reply once it has been committed (or refused). Any thread.
    void submit(const Request& request, ClientGone clientGone, Done done);
    // Queues a record of the server's own (a relay's result) without waiting for its commit; a
    // refusal is logged.
    void post(const Request& request);

private:
    struct Job {
        Request request;
        ClientGone clientGone;
        Done done;
        Reply reply;
        int runs = 0;
        bool posted = false;
    };
    using Jobs = std::deque<std::shared_ptr<Job>>;

    // A group committed and waiting for its sync; `wrote` when its commit holds anything.
    struct Committed {
        Jobs jobs;
        bool wrote = false;
    };

    void enqueue(const std::shared_ptr<Job>& job);
    void run();
    // True when the group was committed.
    bool runGroup(Jobs& group);
    // Syncs the groups committed, and then passes on their replies, beside the command thread.
    void syncing();
    // Slow work (password hashing) on a few threads of its own, never on the command thread; the
    // checks marked to wait (Reply::checkLast) go after all others, one at a time, so that however
    // many they are, the others find a thread free.
    void hashing();
    // The slow work of one job; false when its client has gone.
    static bool work(Job& job);
    // Passes on the replies of a committed group, or sends its jobs for the slow work they asked for.
    void settle(Jobs& group);
    static void finish(Job& job);
    static bool gone(const Job& job);

    GameDatabase& _db;
    GameCommands& _commands;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _slowWake;
    Jobs _waiting;
    Jobs _slow;
    Jobs _slowLast;
    bool _lastRunning = false;
    bool _stopping = false;
    bool _started = false;
    std::thread _thread;
    std::thread _syncer;
    std::condition_variable _syncWake;
    std::deque<Committed> _committed;
    bool _syncClosed = false;
    std::vector<std::thread> _hashers;
    unsigned _slowSlots = 2;
};

} // namespace skirmora
