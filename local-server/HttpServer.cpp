#include "HttpServer.h"

#include "Utf8.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace skirmora {

namespace {

constexpr size_t kMaxBody = 4 * 1024 * 1024;

struct RequestState {
    std::string body;
    bool tooLarge = false;
    // Set by answer() before a request set aside is taken up again.
    bool answered = false;
    bool hangUp = false;
    Reply reply;
};

MHD_Result accessHandler(void* self, MHD_Connection* connection, const char* url, const char* method,
                         const char* version, const char* uploadData, size_t* uploadSize, void** state) {
    return static_cast<HttpServer*>(self)->handle(connection, url, method, uploadData, uploadSize, state) ? MHD_YES
                                                                                                          : MHD_NO;
}

void completed(void* self, MHD_Connection* connection, void** state, MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*state);
    *state = nullptr;
    static_cast<HttpServer*>(self)->requestCompleted(connection);
}

void connectionNotified(void* self, MHD_Connection* connection, void** socketContext,
                        MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        static_cast<HttpServer*>(self)->connectionStarted(connection, socketContext);
    else if (code == MHD_CONNECTION_NOTIFY_CLOSED)
        static_cast<HttpServer*>(self)->connectionClosed(*socketContext);
}

void libraryLog(void* self, const char* format, va_list arguments) {
    char line[512];
    vsnprintf(line, sizeof line, format, arguments);
    static_cast<HttpServer*>(self)->libraryLine(line);
}

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

// Out of descriptors, accepting pauses this long: accepting again at once would fail again and spin.
constexpr std::chrono::milliseconds kAcceptPause{500};
// How often overdue requests and clients gone are looked for.
constexpr int kSweepMilliseconds = 100;
constexpr int kAcceptsPerPass = 64;
// A refused connection sweeps first, at most this often.
constexpr std::chrono::milliseconds kLeastSweepGap{5};
// Connections an address holds that count as few: the last quarter of the slots is theirs.
constexpr unsigned kFew = 4;

MHD_Result collectHeader(void* list, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(list)->emplace_back(key, value ? value : "");
    return MHD_YES;
}

// A client that closed its end while its request waited: its request must not be applied. The
// library keeps the descriptor of a connection set aside open. A client that only half-closed after
// sending is gone once its bytes are read: until then they may be a whole request, owed a reply.
bool clientHasGone(int fd) {
    if (fd < 0) return false;
    pollfd watched{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&watched, 1, 0) <= 0) return false;
    if (watched.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The reply of a request that needs no command thread: a canned one, a plain resource, a try
// refused for its limits.
bool replyAtOnce(CommitQueue& commands, const ScriptedMode::Plan& plan, const Request& request, Reply& reply) {
    if (plan.canned) {
        reply.body = plan.cannedBody;
        if (request.path == "/time") reply.contentType = "text/plain";
    } else if (!commands.answerAtOnce(request, reply)) {
        return false;
    }
    ScriptedMode::applyFault(plan, reply);
    return true;
}

// Polling threads of each game server's HTTP; a request never blocks one.
unsigned pollingThreads() { return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u); }

MHD_Result sendReply(MHD_Connection* connection, const Reply& reply) {
    // Stored texts may hold any bytes; a JSON parser refuses a reply that is not UTF-8.
    const std::string body = reply.contentType == "application/json" ? utf8::withReplacements(reply.body) : reply.body;
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
    for (const auto& header : reply.headers)
        MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    MHD_Result result = MHD_queue_response(connection, static_cast<unsigned int>(reply.status), response);
    MHD_destroy_response(response);
    return result;
}

} // namespace

HttpServer::HttpServer(CommitQueue& commands, ScriptedMode& script) : _commands(commands), _script(script) {}

HttpServer::~HttpServer() { stop(); }

void* HttpServer::trackedOf(void* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(static_cast<MHD_Connection*>(connection), MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? info->socket_context : nullptr;
}

void HttpServer::connectionStarted(void* connection, void** socketContext) {
    auto* tracked = new Tracked();
    // Connection numbers tell a test whether requests shared one connection.
    tracked->number = ++_connections;
    tracked->began = Clock::now();
    auto* mhd = static_cast<MHD_Connection*>(connection);
    if (const MHD_ConnectionInfo* fd = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD))
        tracked->fd = fd->connect_fd;
    if (const MHD_ConnectionInfo* peer = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        peer && peer->client_addr && peer->client_addr->sa_family == AF_INET)
        tracked->address = ntohl(reinterpret_cast<const sockaddr_in*>(peer->client_addr)->sin_addr.s_addr);
    ++_inLibrary;
    std::lock_guard<std::mutex> lock(_trackedMutex);
    _tracked[tracked] = true;
    *socketContext = tracked;
}

void HttpServer::connectionClosed(void* socketContext) {
    auto* tracked = static_cast<Tracked*>(socketContext);
    if (!tracked) return;
    --_inLibrary;
    std::lock_guard<std::mutex> lock(_trackedMutex);
    _tracked.erase(tracked);
    if (!tracked->released) release(tracked->address);
    delete tracked;
}

void HttpServer::libraryLine(const char* line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::lock_guard<std::mutex> lock(_libraryLogMutex);
    const Clock::time_point now = Clock::now();
    if (_libraryLogged != Clock::time_point() && now - _libraryLogged < std::chrono::seconds(1)) {
        ++_libraryLinesLeftOut;
        return;
    }
    if (_libraryLinesLeftOut)
        fprintf(stderr, "skirmora-server: http: %s (%zu more HTTP library line(s) since the last left out)\n",
                text.c_str(), _libraryLinesLeftOut);
    else
        fprintf(stderr, "skirmora-server: http: %s\n", text.c_str());
    _libraryLogged = now;
    _libraryLinesLeftOut = 0;
}

void HttpServer::release(uint32_t address) {
    const auto count = _perAddress.find(address);
    if (count != _perAddress.end() && --count->second == 0) _perAddress.erase(count);
    if (_total) --_total;
}

void HttpServer::requestCompleted(void* connection) {
    auto* tracked = static_cast<Tracked*>(trackedOf(connection));
    if (!tracked) return;
    std::lock_guard<std::mutex> lock(_trackedMutex);
    tracked->receiving = true;
    tracked->began = Clock::now();
}

unsigned HttpServer::currentCap() const {
    return std::max(1u, std::min(_options.maxConnections,
                                 _options.descriptors ? _options.descriptors->http() : _options.maxConnections));
}

unsigned HttpServer::heldBy(uint32_t address) const {
    const auto found = _perAddress.find(address);
    return found == _perAddress.end() ? 0 : found->second;
}

bool HttpServer::admit(uint32_t address) {
    const unsigned cap = currentCap();
    const unsigned held = heldBy(address);
    if (held >= _options.maxConnectionsPerAddress) return false;
    // Three quarters go to whoever comes; the last quarter only to addresses holding few, and when
    // even that is full, such an address takes the place of a waiting connection of the address
    // holding most: however many addresses a flood comes from, a newcomer gets in.
    if (_total < cap - cap / 4) return true;
    if (held >= kFew) return false;
    return _total < cap || evictFor(held);
}

bool HttpServer::evictFor(unsigned held) {
    Tracked* victim = nullptr;
    unsigned most = held + 1;
    for (auto& [tracked, unused] : _tracked) {
        if (!tracked->receiving || tracked->released || tracked->fd < 0) continue;
        const unsigned count = heldBy(tracked->address);
        if (count > most || (count == most && victim && tracked->began < victim->began)) {
            victim = tracked;
            most = count;
        } else if (count == most && !victim) {
            victim = tracked;
        }
    }
    if (!victim) return false;
    ++_evicted;
    cut(*victim);
    return true;
}

void HttpServer::cut(Tracked& tracked) {
    // The library closes it as soon as its reads end; the descriptor stays the library's. Its
    // slot is free from now on.
    shutdown(tracked.fd, SHUT_RDWR);
    tracked.cut = true;
    if (!tracked.released) {
        tracked.released = true;
        release(tracked.address);
    }
}

void HttpServer::sweep(Clock::time_point now) {
    const auto limit = std::chrono::duration<double>(_options.requestSeconds);
    size_t overdue = 0;
    std::lock_guard<std::mutex> lock(_trackedMutex);
    // Connections waiting for a request whose client has closed its end: the library would hold
    // them until a deadline.
    std::vector<pollfd> watched;
    std::vector<Tracked*> waiting;
    for (auto& [tracked, unused] : _tracked) {
        if (!tracked->receiving || tracked->cut || tracked->fd < 0) continue;
        if (now - tracked->began >= limit) {
            cut(*tracked);
            ++overdue;
            continue;
        }
        watched.push_back({tracked->fd, POLLRDHUP, 0});
        waiting.push_back(tracked);
    }
    if (!watched.empty() && poll(watched.data(), watched.size(), 0) > 0)
        for (size_t i = 0; i < watched.size(); ++i)
            if ((watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) && clientHasGone(watched[i].fd))
                cut(*waiting[i]);
    if (overdue)
        fprintf(stderr, "skirmora-server: %zu request(s) not all in after %.0f s, closed\n", overdue,
                _options.requestSeconds);
    if (_evicted && now - _evictionLogged >= std::chrono::seconds(1)) {
        fprintf(stderr, "skirmora-server: HTTP full; %zu waiting connection(s) of the addresses holding most closed\n",
                _evicted);
        _evicted = 0;
        _evictionLogged = now;
    }
    _swept = now;
}

void HttpServer::acceptLoop() {
    Clock::time_point pausedUntil;
    Clock::time_point lastShortageLogged;
    size_t shortages = 0;
    while (!_stopping) {
        const bool accepting = Clock::now() >= pausedUntil;
        pollfd fds[2] = {{_wake[0], POLLIN, 0}, {accepting ? _listener : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, kSweepMilliseconds);
        if (Clock::now() - _swept >= std::chrono::milliseconds(kSweepMilliseconds)) sweep(Clock::now());
        if (ready <= 0 || !(fds[1].revents & POLLIN)) continue;
        for (int i = 0; i < kAcceptsPerPass; ++i) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const int fd = accept4(_listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (fd < 0) {
                if (outOfDescriptors(errno)) {
                    const int error = errno;
                    ++shortages;
                    pausedUntil = Clock::now() + kAcceptPause;
                    if (Clock::now() - lastShortageLogged >= std::chrono::seconds(1)) {
                        fprintf(stderr,
                                "skirmora-server: out of descriptors (%s), HTTP accepting paused (%zu time(s))\n",
                                strerror(error), shortages);
                        lastShortageLogged = Clock::now();
                        shortages = 0;
                    }
                }
                break;
            }
            take(fd, peer, length);
        }
    }
}

bool HttpServer::count(uint32_t address) {
    std::lock_guard<std::mutex> lock(_trackedMutex);
    if (!admit(address)) return false;
    ++_perAddress[address];
    ++_total;
    return true;
}

void HttpServer::take(int fd, const sockaddr_in& peer, unsigned length) {
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    // Counted from here, before the library has started the connection, so that a burst from one
    // address meets its cap; the library's own cap leaves room for those let go. Refused, the
    // connections whose clients have gone are let go first.
    bool counted = count(address);
    if (!counted && Clock::now() - _swept >= kLeastSweepGap) {
        sweep(Clock::now());
        counted = count(address);
    }
    // Those let go are still the library's until it has closed them; it is never brought near its
    // own cap, whose refusals it handles badly under load.
    if (counted && _inLibrary >= _options.maxConnections + _options.maxConnections / 4) {
        std::lock_guard<std::mutex> lock(_trackedMutex);
        release(address);
        counted = false;
    }
    if (!counted) {
        close(fd);
        return;
    }
    // The library closes the socket itself when it cannot take it.
    if (MHD_add_connection(_daemon, fd, reinterpret_cast<const sockaddr*>(&peer), static_cast<socklen_t>(length)) !=
        MHD_YES) {
        std::lock_guard<std::mutex> lock(_trackedMutex);
        release(address);
    }
}

int HttpServer::handle(void* handle, const char* url, const char* method, const char* uploadData, size_t* uploadSize,
                       void** state) {
    auto* connection = static_cast<MHD_Connection*>(handle);
    if (!*state) {
        *state = new RequestState();
        // A body that can never fit is refused before any of it is read: a declared length past the
        // limit, or a chunked one, whose chunk sizes are the library's to read (a size of 2^64-1
        // would be waited for, a long chunk extension answered in the library's words).
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        const char* coding = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding");
        const bool tooLong = length && (std::strlen(length) > 9 || std::strtoull(length, nullptr, 10) > kMaxBody);
        if (tooLong || coding) {
            Reply reply;
            reply.status = tooLong ? 413 : 411;
            reply.body = tooLong ? "{\"error\":\"too large\"}" : "{\"error\":\"length required\"}";
            return sendReply(connection, reply) == MHD_YES;
        }
        return 1;
    }
    auto* request = static_cast<RequestState*>(*state);
    if (request->answered) {
        // Taken up again with its reply.
        if (request->hangUp) return 0;
        return sendReply(connection, request->reply) == MHD_YES;
    }
    if (*uploadSize != 0) {
        if (request->body.size() + *uploadSize > kMaxBody)
            request->tooLarge = true;
        else
            request->body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return 1;
    }
    auto* tracked = static_cast<Tracked*>(trackedOf(connection));
    if (tracked) {
        std::lock_guard<std::mutex> lock(_trackedMutex);
        tracked->receiving = false;
    }

    LoggedRequest logged;
    logged.method = method;
    logged.path = url;
    logged.body = request->body;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &logged.headers);
    if (tracked) logged.connection = tracked->number;
    _script.logRequest(logged);

    if (request->tooLarge) {
        Reply reply;
        reply.status = 413;
        reply.body = "{\"error\":\"too large\"}";
        return sendReply(connection, reply) == MHD_YES;
    }

    const char* authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Authorization");
    // The limits on registrations and password tries count by the client's address.
    char peer[INET_ADDRSTRLEN] = "";
    const MHD_ConnectionInfo* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (client && client->client_addr && client->client_addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(client->client_addr)->sin_addr, peer, sizeof peer);
    const Request command{logged.method, logged.path, logged.body, authorization ? authorization : "", peer};
    const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const int fd = socket ? socket->connect_fd : -1;

    const ScriptedMode::Plan plan = _script.planFor(logged.path);
    const bool held = plan.fault == ScriptedMode::Fault::NoAnswer || plan.fault == ScriptedMode::Fault::Delay;
    Reply reply;
    if (!held && replyAtOnce(_commands, plan, command, reply)) return sendReply(connection, reply) == MHD_YES;
    if (!setAside(connection)) {
        reply.status = 503;
        reply.body = "{\"error\":\"server stopping\"}";
        return sendReply(connection, reply) == MHD_YES;
    }
    if (held)
        holdScripted(connection, request, plan, command, fd);
    else
        dispatch(connection, request, plan, command, fd);
    return 1;
}

bool HttpServer::setAside(void* connection) {
    {
        std::lock_guard<std::mutex> lock(_asideMutex);
        if (_asideClosed) return false;
        ++_aside;
    }
    MHD_suspend_connection(static_cast<MHD_Connection*>(connection));
    return true;
}

void HttpServer::answer(void* connection, void* state, Reply reply, bool hangUp) {
    auto* request = static_cast<RequestState*>(state);
    request->reply = std::move(reply);
    request->hangUp = hangUp;
    request->answered = true;
    MHD_resume_connection(static_cast<MHD_Connection*>(connection));
    std::lock_guard<std::mutex> lock(_asideMutex);
    --_aside;
    _asideDone.notify_all();
}

void HttpServer::dispatch(void* connection, void* state, const ScriptedMode::Plan& plan, const Request& request,
                          int fd) {
    Reply reply;
    if (replyAtOnce(_commands, plan, request, reply)) {
        answer(connection, state, std::move(reply));
        return;
    }
    _commands.submit(
        request, [fd] { return clientHasGone(fd); },
        [this, connection, state, plan](Reply reply) {
            ScriptedMode::applyFault(plan, reply);
            answer(connection, state, std::move(reply));
        });
}

void HttpServer::holdScripted(void* connection, void* state, const ScriptedMode::Plan& plan, const Request& request,
                              int fd) {
    std::lock_guard<std::mutex> lock(_asideMutex);
    _scripted.emplace_back([this, connection, state, plan, request, fd] {
        // Silence holds the connection without a word until the client gives up or the server stops.
        const bool silent = plan.fault == ScriptedMode::Fault::NoAnswer;
        const int wait = silent ? 60000 : plan.delayMilliseconds;
        for (int waited = 0; waited < wait && !_stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (silent)
            answer(connection, state, Reply(), true);
        else
            dispatch(connection, state, plan, request, fd);
    });
}

bool HttpServer::start(const ServerOptions& options) {
    _options = options;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
        fprintf(stderr, "skirmora-server: bad address %s\n", options.address.c_str());
        return false;
    }
    bool tls = !options.tlsCertificate.empty();
    if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        fprintf(stderr, "skirmora-server: this HTTP library has no TLS\n");
        return false;
    }
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    if (_listener < 0 || setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_listener, SOMAXCONN) != 0 ||
        pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fprintf(stderr, "skirmora-server: cannot listen on %s:%u: %s\n", options.address.c_str(), options.port,
                strerror(errno));
        stop();
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // epoll (or poll), not select: descriptors past 1024 are served too.
    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG |
                         MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
    flags |= MHD_is_feature_supported(MHD_FEATURE_EPOLL) == MHD_YES ? MHD_USE_EPOLL : MHD_USE_POLL;
    const unsigned threads = pollingThreads();
    // The library shares its cap between its threads; each takes a connection while it has room.
    // Far above what it is handed (its share of the cap per thread, with those let go), so that no
    // thread of it meets its share.
    const unsigned libraryCap = 2 * options.maxConnections + 2 * threads;
    if (tls) flags |= MHD_USE_TLS;
    _stopping = false;
    _asideClosed = false;
    if (tls)
        _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &accessHandler, this, MHD_OPTION_EXTERNAL_LOGGER,
                                   &libraryLog, this, MHD_OPTION_NOTIFY_COMPLETED, &completed, this,
                                   MHD_OPTION_NOTIFY_CONNECTION, &connectionNotified, this,
                                   MHD_OPTION_CONNECTION_TIMEOUT, options.idleSeconds, MHD_OPTION_CONNECTION_LIMIT,
                                   libraryCap, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_HTTPS_MEM_CERT,
                                   options.tlsCertificate.c_str(), MHD_OPTION_HTTPS_MEM_KEY, options.tlsKey.c_str(),
                                   MHD_OPTION_END);
    else
        _daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &accessHandler, this, MHD_OPTION_EXTERNAL_LOGGER,
                                   &libraryLog, this, MHD_OPTION_NOTIFY_COMPLETED, &completed, this,
                                   MHD_OPTION_NOTIFY_CONNECTION, &connectionNotified, this,
                                   MHD_OPTION_CONNECTION_TIMEOUT, options.idleSeconds, MHD_OPTION_CONNECTION_LIMIT,
                                   libraryCap, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_END);
    if (!_daemon) {
        fprintf(stderr, "skirmora-server: cannot start HTTP on %s:%u\n", options.address.c_str(), _port);
        stop();
        return false;
    }
    _acceptor = std::thread(&HttpServer::acceptLoop, this);
    return true;
}

void HttpServer::stop() {
    _stopping = true;
    if (_acceptor.joinable()) {
        (void)!write(_wake[1], "x", 1);
        _acceptor.join();
    }
    // No request is set aside from here on; every one that is gets its reply first (the commit
    // queue answers each, also when it stops): the library may not stop while one is aside.
    std::vector<std::thread> scripted;
    {
        std::lock_guard<std::mutex> lock(_asideMutex);
        _asideClosed = true;
        scripted.swap(_scripted);
    }
    for (auto& thread : scripted) thread.join();
    if (_daemon) {
        std::unique_lock<std::mutex> lock(_asideMutex);
        _asideDone.wait(lock, [&] { return _aside == 0; });
        lock.unlock();
        MHD_stop_daemon(_daemon);
        _daemon = nullptr;
    }
    for (int* fd : {&_listener, &_wake[0], &_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

} // namespace skirmora
