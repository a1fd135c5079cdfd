#include "CommitQueue.h"

#include <algorithm>
#include <cstdio>

namespace skirmora {

namespace {

constexpr size_t kMaxGroup = 512;
// A group's request bodies together, so that one commit adds a bounded amount to the log.
constexpr size_t kMaxGroupBytes = 16 * 1024 * 1024;

Reply failure(int status, const char* text) {
    Reply reply;
    reply.status = status;
    reply.body = std::string("{\"error\":\"") + text + "\"}";
    reply.refused = true;
    return reply;
}

} // namespace

CommitQueue::CommitQueue(GameDatabase& database, GameCommands& commands)
    : _db(database),
      _commands(commands),
      _slowSlots(std::max(1u, std::min(4u, std::thread::hardware_concurrency() / 2))) {}

CommitQueue::~CommitQueue() { stop(); }

void CommitQueue::start() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_thread.joinable()) return;
    _stopping = false;
    _thread = std::thread([this] { run(); });
}

void CommitQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& job : _waiting) {
        job->reply = failure(503, "server stopping");
        job->done = true;
    }
    _waiting.clear();
    _finished.notify_all();
}

bool CommitQueue::gone(const Job& job) { return job.clientGone && job.clientGone(); }

Reply CommitQueue::submit(const Request& request, ClientGone clientGone) {
    if (_commands.isPlainResource(request)) return _commands.handle(request);
    Reply early;
    if (_commands.refusedEarly(request, early)) return early;
    Request prepared = request;
    // A command that needs slow work (its password hashed, or checked against the stored hash) asks
    // for it once its limits and ownership allow, and runs again with the outcome; a stored hash that
    // changed in between asks once more.
    for (int round = 0; round < 4; ++round) {
        Reply reply = queued(prepared, clientGone);
        if (!reply.hashPassword && reply.checkPassword.empty()) return reply;
        if (clientGone && clientGone()) return failure(499, "client gone");
        slowWork([&] {
            if (reply.hashPassword)
                GameCommands::hashPassword(prepared);
            else
                GameCommands::checkPassword(prepared, reply);
        });
    }
    return failure(503, "password changed meanwhile");
}

void CommitQueue::slowWork(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(_slowMutex);
    _slowFree.wait(lock, [&] { return _slowRunning < _slowSlots; });
    ++_slowRunning;
    lock.unlock();
    work();
    lock.lock();
    --_slowRunning;
    _slowFree.notify_one();
}

Reply CommitQueue::queued(const Request& request, const ClientGone& clientGone) {
    auto job = std::make_shared<Job>();
    job->request = request;
    job->clientGone = clientGone;
    std::unique_lock<std::mutex> lock(_mutex);
    if (_stopping || !_thread.joinable()) return failure(503, "server stopping");
    _waiting.push_back(job);
    _wake.notify_one();
    _finished.wait(lock, [&] { return job->done; });
    return job->reply;
}

void CommitQueue::post(const Request& request) {
    auto job = std::make_shared<Job>();
    job->request = request;
    job->posted = true;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopping || !_thread.joinable()) {
        fprintf(stderr, "skirmora-server: stopping; a record was not kept: %s %s\n", request.path.c_str(),
                request.body.c_str());
        return;
    }
    _waiting.push_back(job);
    _wake.notify_one();
}

void CommitQueue::run() {
    for (;;) {
        std::deque<std::shared_ptr<Job>> group;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [&] { return _stopping || !_waiting.empty(); });
            if (_stopping) return;
            size_t bytes = 0;
            while (!_waiting.empty() && group.size() < kMaxGroup &&
                   (group.empty() || bytes + _waiting.front()->request.body.size() <= kMaxGroupBytes)) {
                bytes += _waiting.front()->request.body.size();
                group.push_back(_waiting.front());
                _waiting.pop_front();
            }
        }
        runGroup(group);
        for (auto& job : group)
            if (job->posted && job->reply.refused)
                fprintf(stderr, "skirmora-server: a record was refused (%s): %s %s\n", job->reply.body.c_str(),
                        job->request.path.c_str(), job->request.body.c_str());
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (auto& job : group) job->done = true;
        }
        _finished.notify_all();
        _db.boundLog();
    }
}

void CommitQueue::runGroup(std::deque<std::shared_ptr<Job>>& group) {
    std::deque<std::shared_ptr<Job>> live;
    for (auto& job : group) {
        if (gone(*job))
            job->reply = failure(499, "client gone");
        else
            live.push_back(job);
    }
    while (!live.empty()) {
        if (!_db.begin()) {
            for (auto& job : live) job->reply = failure(500, "database failure");
            return;
        }
        for (auto& job : live) job->reply = _commands.handle(job->request);
        // Whoever left while the group ran is taken out and the rest run again, so that
        // nothing of a request without a client is committed.
        std::deque<std::shared_ptr<Job>> staying;
        for (auto& job : live) {
            if (gone(*job))
                job->reply = failure(499, "client gone");
            else
                staying.push_back(job);
        }
        if (staying.size() != live.size()) {
            _db.rollback();
            live.swap(staying);
            continue;
        }
        if (!_db.commit()) {
            fprintf(stderr, "skirmora-server: a commit failed; its commands are refused\n");
            _db.rollback();
            for (auto& job : live) job->reply = failure(500, "database failure");
        }
        return;
    }
}

} // namespace skirmora
