#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "GameCommands.h"

namespace skirmora {

// Runs the game's commands on one thread, in the order their requests arrived, and
// commits them in groups: each command is a savepoint of a transaction that holds
// every command waiting at the time, so one disk sync covers them all and no reply
// leaves before its command is on disk. A command whose client has gone by the
// commit is rolled back (the group runs again without it), never applied later.
class CommitQueue {
public:
    // True once the client of a request has gone (closed its connection).
    using ClientGone = std::function<bool()>;

    CommitQueue(GameDatabase& database, GameCommands& commands);
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    void start();
    void stop();
    // Blocks until the command has been committed (or refused); any thread.
    Reply submit(const Request& request, ClientGone clientGone);
    // Queues a record of the server's own (a relay's result) without waiting for its commit; a
    // refusal is logged.
    void post(const Request& request);

private:
    struct Job {
        Request request;
        ClientGone clientGone;
        Reply reply;
        bool done = false;
        bool posted = false;
    };

    Reply queued(const Request& request, const ClientGone& clientGone);
    // Runs slow work (password hashing) on the calling thread, a few at a time, never on the command thread.
    void slowWork(const std::function<void()>& work);
    void run();
    void runGroup(std::deque<std::shared_ptr<Job>>& group);
    static bool gone(const Job& job);

    GameDatabase& _db;
    GameCommands& _commands;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _finished;
    std::deque<std::shared_ptr<Job>> _waiting;
    bool _stopping = false;
    std::thread _thread;
    std::mutex _slowMutex;
    std::condition_variable _slowFree;
    unsigned _slowRunning = 0;
    unsigned _slowSlots = 2;
};

} // namespace skirmora
