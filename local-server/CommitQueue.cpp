/*
 * Carries each command from its caller to its reply through queues guarded by one mutex. The
 * command thread runs waiting jobs in groups, one transaction per group, and hands each group to
 * the sync thread, which passes the replies on after the log is synced. A reply that asks for
 * password work sends its job to the hashing threads, and from there back to the waiting queue for
 * another run. A job taken off a queue belongs to the thread that took it, so its reply is written
 * without the lock.
 */
#include "CommitQueue.h"

#include <algorithm>
#include <deque>
#include <cstdio>

namespace skirmora {

namespace {

constexpr size_t kMaxGroup = 512;
// A group's request bodies together, so that one commit adds a bounded amount to the log.
constexpr size_t kMaxGroupBytes = 16 * 1024 * 1024;
// A command that needs slow work runs again with its outcome; a stored hash that keeps changing
// in between gives up after this many runs.
constexpr int kMostRuns = 4;

Reply failure(int status, const char* text) {
    Reply reply;
    reply.status = status;
    reply.body = std::string("{\"error\":\"") + text + "\"}";
    reply.refused = true;
    return reply;
}

// Both kinds of asking reply are marked refused, so the command's savepoint was rolled back and a
// second run finds nothing of the first in the database.
bool needsSlowWork(const Reply& reply) { return reply.hashPassword || !reply.checkPassword.empty(); }

} // namespace

// Half the hardware threads, held between 2 and 4: 6 give 3, 16 give 4, and an unknown count,
// reported as 0, gives 2. With at least two, a running checkLast job still leaves a thread for the
// others.
CommitQueue::CommitQueue(GameDatabase& database, GameCommands& commands)
    : _db(database),
      _commands(commands),
      _slowSlots(std::max(2u, std::min(4u, std::thread::hardware_concurrency() / 2))) {}

CommitQueue::~CommitQueue() { stop(); }

// The flags are reset before the threads exist, for a thread that saw an old _stopping would
// return at once. A second call does nothing until stop() has cleared _started.
void CommitQueue::start() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_started) return;
    _started = true;
    _stopping = false;
    _syncClosed = false;
    _thread = std::thread([this] { run(); });
    _syncer = std::thread([this] { syncing(); });
    for (unsigned i = 0; i < _slowSlots; ++i) _hashers.emplace_back([this] { hashing(); });
}

void CommitQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _slowWake.notify_all();
    if (_thread.joinable()) _thread.join();
    {
        // The groups committed go out once synced.
        std::lock_guard<std::mutex> lock(_mutex);
        // Set only after the command thread has been joined: closed earlier, the sync thread could
        // find _committed empty and leave while a last group was still on its way.
        _syncClosed = true;
    }
    _syncWake.notify_all();
    if (_syncer.joinable()) _syncer.join();
    for (auto& hasher : _hashers) hasher.join();
    _hashers.clear();
    Jobs left;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        left.swap(_waiting);
        // The sync thread may have queued slow work after the hashing threads had left, so these
        // queues are emptied here too and each job still gets its reply.
        left.insert(left.end(), _slow.begin(), _slow.end());
        left.insert(left.end(), _slowLast.begin(), _slowLast.end());
        _slow.clear();
        _slowLast.clear();
        _started = false;
    }
    for (auto& job : left) {
        job->reply = failure(503, "server stopping");
        finish(*job);
    }
}

// A job without a clientGone callback counts as present, which is why posted records are never
// dropped this way.
bool CommitQueue::gone(const Job& job) { return job.clientGone && job.clientGone(); }

void CommitQueue::finish(Job& job) {
    if (job.posted) {
        if (job.reply.status == 503)
            fprintf(stderr, "skirmora-server: stopping; a record was not kept: %s %s\n", job.request.path.c_str(),
                    job.request.body.c_str());
        else if (job.reply.refused)
            fprintf(stderr, "skirmora-server: a record was refused (%s): %s %s\n", job.reply.body.c_str(),
                    job.request.path.c_str(), job.request.body.c_str());
        return;
    }
    if (job.done) {
        // The callback is moved out and cleared before the call, so a second finish would find
        // none, and what it captured is released when this block ends.
        Done done = std::move(job.done);
        job.done = nullptr;
        done(std::move(job.reply));
    }
}

// Runs on the caller's thread. Plain resources return from handle() before it opens a savepoint,
// so they do not touch the command thread's transaction.
bool CommitQueue::answerAtOnce(const Request& request, Reply& reply) {
    if (_commands.isPlainResource(request)) {
        reply = _commands.handle(request);
        return true;
    }
    return _commands.refusedEarly(request, reply);
}

void CommitQueue::submit(const Request& request, ClientGone clientGone, Done done) {
    auto job = std::make_shared<Job>();
    job->request = request;
    job->clientGone = std::move(clientGone);
    job->done = std::move(done);
    enqueue(job);
}

void CommitQueue::post(const Request& request) {
    auto job = std::make_shared<Job>();
    job->request = request;
    job->posted = true;
    enqueue(job);
}

void CommitQueue::enqueue(const std::shared_ptr<Job>& job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_stopping && _started) {
            _waiting.push_back(job);
            _wake.notify_one();
            return;
        }
    }
    // The check above shares stop()'s lock, so a job is either queued in time to be drained or
    // refused here, on the caller's own thread. The lock is released first because the callback
    // might call back into the queue.
    job->reply = failure(503, "server stopping");
    finish(*job);
}

void CommitQueue::hashing() {
    for (;;) {
        std::shared_ptr<Job> job;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _slowWake.wait(lock, [&] { return _stopping || !_slow.empty() || (!_lastRunning && !_slowLast.empty()); });
            if (_stopping) return;
            // An empty _slow means the wait ended for _slowLast, with no other thread on one of
            // its jobs.
            last = _slow.empty();
            Jobs& from = last ? _slowLast : _slow;
            job = from.front();
            from.pop_front();
            if (last) _lastRunning = true;
        }
        const bool done = work(*job);
        if (last) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _lastRunning = false;
            }
            // Threads that passed over _slowLast while the flag was set must look again, or its
            // next job could sit there with idle threads around.
            _slowWake.notify_all();
        }
        if (done)
            enqueue(job);
        else
            finish(*job);
    }
}

bool CommitQueue::work(Job& job) {
    if (gone(job)) {
        job.reply = failure(499, "client gone");
        return false;
    }
    // The command asked for it once its limits and ownership allowed; it runs again with the outcome.
    if (job.reply.hashPassword)
        GameCommands::hashPassword(job.request);
    else
        GameCommands::checkPassword(job.request, job.reply);
    return true;
}

void CommitQueue::run() {
    for (;;) {
        Jobs group;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !_waiting.empty(); });
            if (_stopping) return;
            size_t bytes = 0;
            // The first job is taken whatever its size, or one above the byte limit would block
            // the queue for good. Otherwise bodies add up to the limit: after one of 10 MiB, one
            // of 7 MiB waits for the next group.
            while (!_waiting.empty() && group.size() < kMaxGroup &&
                   (group.empty() || bytes + _waiting.front()->request.body.size() <= kMaxGroupBytes)) {
                bytes += _waiting.front()->request.body.size();
                group.push_back(_waiting.front());
                _waiting.pop_front();
            }
        }
        const bool committed = runGroup(group);
        {
            // Its replies wait for the sync, which goes on beside the next group's commands.
            std::lock_guard<std::mutex> lock(_mutex);
            // A group that was not committed goes the same way, since its jobs still need their
            // replies; the flag only says that it needs no sync.
            _committed.push_back({std::move(group), committed});
        }
        _syncWake.notify_one();
        _db.boundLog();
    }
}

void CommitQueue::syncing() {
    for (;;) {
        std::deque<Committed> ready;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _syncWake.wait(lock, [&] { return _syncClosed || !_committed.empty(); });
            // Closing alone does not end the loop: groups still queued are synced and answered
            // first.
            if (_committed.empty()) return;
            ready.swap(_committed);
        }
        // One sync covers every group committed by now.
        const bool synced = std::none_of(ready.begin(), ready.end(), [](const Committed& c) { return c.wrote; }) ||
                            _db.syncLog();
        for (auto& committed : ready) {
            // A refused command had nothing in the commit, so its own reply stays true when the
            // sync fails; the others must not report success.
            if (committed.wrote && !synced)
                for (auto& job : committed.jobs)
                    if (!job->reply.refused) job->reply = failure(500, "database failure");
            settle(committed.jobs);
        }
    }
}

// Counts a run for each job. Password work normally takes two, one that asks and one that uses the
// outcome; a job still asking on its fourth is given up with 503.
void CommitQueue::settle(Jobs& group) {
    size_t slow = 0;
    for (auto& job : group) {
        ++job->runs;
        if (job->posted || !needsSlowWork(job->reply)) {
            finish(*job);
        } else if (job->runs >= kMostRuns) {
            job->reply = failure(503, "password changed meanwhile");
            finish(*job);
        } else {
            // Locked for each job rather than around the loop, so that no callback in finish()
            // runs under the mutex.
            std::lock_guard<std::mutex> lock(_mutex);
            (job->reply.checkLast ? _slowLast : _slow).push_back(job);
            ++slow;
        }
    }
    if (slow) _slowWake.notify_all();
}

// Jobs dropped from `live` stay in `group` with their 499 reply, and settle() passes it on with
// the rest.
bool CommitQueue::runGroup(Jobs& group) {
    Jobs live;
    for (auto& job : group) {
        if (gone(*job))
            job->reply = failure(499, "client gone");
        else
            live.push_back(job);
    }
    while (!live.empty()) {
        if (!_db.begin()) {
            for (auto& job : live) job->reply = failure(500, "database failure");
            return false;
        }
        for (auto& job : live) job->reply = _commands.handle(job->request);
        // Whoever left while the group ran is taken out and the rest run again, so that
        // nothing of a request without a client is committed.
        Jobs staying;
        for (auto& job : live) {
            if (gone(*job))
                job->reply = failure(499, "client gone");
            else
                staying.push_back(job);
        }
        // The savepoints are already released into the transaction, so one command cannot be taken
        // out alone: if 1 of 5 clients left, all 5 are undone and 4 run again. Each round loses at
        // least one job, so the loop ends.
        if (staying.size() != live.size()) {
            _db.rollback();
            live.swap(staying);
            continue;
        }
        if (!_db.commit()) {
            fprintf(stderr, "skirmora-server: a commit failed; its commands are refused\n");
            _db.rollback();
            for (auto& job : live) job->reply = failure(500, "database failure");
            return false;
        }
        return true;
    }
    return false;
}

} // namespace skirmora
