#include "RelayServer.h"

#include "GameCommands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace skirmora {

namespace {

// Out of descriptors, the listeners are left alone for this long: accepting again at once
// would fail again and spin.
constexpr std::chrono::milliseconds kAcceptPause{500};
// A closing connection whose client does not take the close frame is let go after this.
constexpr std::chrono::seconds kCloseLinger{5};
// How often limits are checked when nothing else wakes the loop.
constexpr int kPollMilliseconds = 200;
constexpr int kAcceptsPerPass = 32;
// The links one player's game opens at once: the chat and a PvP room.
constexpr int kGameLinks = 2;
// Freed output past this much is handed back to the system.
constexpr size_t kTrimAfter = 8u * 1024 * 1024;

// A listening socket, or -1 with the address, the port and the reason logged.
int listenOn(const std::string& address, int port, const char* relay, int& bound) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    int yes = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, SOMAXCONN) != 0) {
        fprintf(stderr, "skirmora-server: cannot open the %s relay on %s:%d: %s\n", relay, address.c_str(), port,
                strerror(errno));
        if (fd >= 0) close(fd);
        return -1;
    }
    socklen_t length = sizeof where;
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    bound = ntohs(where.sin_port);
    return fd;
}

std::string headerValue(const std::string& head, const std::string& name) {
    std::string lowered = head;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t at = lowered.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 3;
    size_t end = head.find("\r\n", start);
    std::string value = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t first = value.find_first_not_of(" \t");
    size_t last = value.find_last_not_of(" \t");
    return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

std::string frame(int opcode, const std::string& payload) {
    std::string out;
    out += static_cast<char>(0x80 | opcode);
    if (payload.size() < 126) {
        out += static_cast<char>(payload.size());
    } else if (payload.size() < 65536) {
        out += static_cast<char>(126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xff);
    } else {
        out += static_cast<char>(127);
        for (int i = 7; i >= 0; --i) out += static_cast<char>((uint64_t(payload.size()) >> (8 * i)) & 0xff);
    }
    return out + payload;
}

std::string closePayload(int code, const char* reason) {
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xff);
    return payload + reason;
}

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

std::string dotted(uint32_t address) {
    in_addr where{htonl(address)};
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &where, text, sizeof text);
    return text;
}

} // namespace

RelayServer::RelayServer()
    : _pvp([this](int id, const std::string& text) { send({id}, text); },
           [this](int id) {
               auto found = _connections.find(id);
               if (found != _connections.end())
                   closeWith(id, found->second, closePayload(GOING_AWAY_CLOSE, "the opponent's link closed"));
           },
           [this](int id, AccountDirectory::Account& account) { return whoIs(id, account); },
           [] { return static_cast<int64_t>(time(nullptr)); },
           [this](const AccountDirectory::Account& winner, const AccountDirectory::Account& loser) {
               if (_options.keepPvpResult)
                   _options.keepPvpResult(winner, loser);
               else
                   fprintf(stderr, "relay: no game server keeps PvP results; %lld beat %lld\n",
                           static_cast<long long>(winner.id), static_cast<long long>(loser.id));
           }),
      _chat([this](const std::vector<int>& ids, const std::string& text) { send(ids, text); },
            [this](int id, AccountDirectory::Account& account) { return whoIs(id, account); }) {}

bool RelayServer::whoIs(int id, AccountDirectory::Account& account) const {
    // Looked up at each join, so that a rename or a battle's trophies show at once.
    const auto found = _connections.find(id);
    return found != _connections.end() && _options.accounts &&
           _options.accounts->find(found->second.secretHash, account);
}

RelayServer::~RelayServer() { stop(); }

bool RelayServer::start(const RelayOptions& options) {
    _options = options;
    _chat.setLineCharacters(options.chatLineCharacters);
    _pvpListener = listenOn(options.address, options.pvpPort, "PvP", _pvpPort);
    if (_pvpListener >= 0) _chatListener = listenOn(options.address, options.chatPort, "chat", _chatPort);
    if (_pvpListener < 0 || _chatListener < 0 || pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        stop();
        return false;
    }
    _thread = std::thread(&RelayServer::run, this);
    return true;
}

void RelayServer::stop() {
    if (_thread.joinable()) {
        _stopping = true;
        (void)!write(_wake[1], "x", 1);
        _thread.join();
    }
    for (auto& [id, connection] : _connections) close(connection.fd);
    _connections.clear();
    _perAddress.clear();
    _perAccount.clear();
    _upgraded = 0;
    for (int* fd : {&_pvpListener, &_chatListener, &_wake[0], &_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void RelayServer::run() {
    while (!_stopping) {
        const bool accepting = Clock::now() >= _acceptPausedUntil;
        std::vector<pollfd> fds = {{_wake[0], POLLIN, 0},
                                   {accepting ? _pvpListener : -1, POLLIN, 0},
                                   {accepting ? _chatListener : -1, POLLIN, 0}};
        std::vector<int> ids;
        for (auto& [id, connection] : _connections) {
            short events = POLLIN;
            if (!connection.out.empty()) events |= POLLOUT;
            fds.push_back({connection.fd, events, 0});
            ids.push_back(id);
        }
        const int ready = poll(fds.data(), fds.size(), kPollMilliseconds);
        const Clock::time_point now = Clock::now();
        if (ready < 0 && errno != EINTR) {
            // Short of memory, or a descriptor limit lowered under the running server: wait for better.
            if (now - _lastPauseLogged >= std::chrono::seconds(10)) {
                fprintf(stderr, "relay: poll failed: %s\n", strerror(errno));
                _lastPauseLogged = now;
            }
            std::this_thread::sleep_for(kAcceptPause);
            continue;
        }
        if (fds[1].revents & POLLIN) acceptFrom(_pvpListener, false, now);
        if (fds[2].revents & POLLIN) acceptFrom(_chatListener, true, now);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto found = _connections.find(ids[i]);
            if (found == _connections.end()) continue;
            Connection& connection = found->second;
            short revents = fds[i + 3].revents;
            bool keep = true;
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = readFrom(ids[i], connection, now);
            if (keep && (revents & POLLOUT)) keep = writeTo(connection);
            if (keep && connection.closing && connection.out.empty()) keep = false;
            if (keep) keep = withinLimits(ids[i], connection, now);
            if (!keep) drop(ids[i]);
            settleLeavers();
        }
    }
}

void RelayServer::acceptFrom(int listener, bool chat, Clock::time_point now) {
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (outOfDescriptors(errno)) {
                _acceptPausedUntil = now + kAcceptPause;
                if (now - _lastPauseLogged >= std::chrono::seconds(10)) {
                    fprintf(stderr, "relay: cannot accept (%s), pausing\n", strerror(errno));
                    _lastPauseLogged = now;
                }
            }
            return;
        }
        const uint32_t address = ntohl(peer.sin_addr.s_addr);
        if (const char* why = refusal(address)) {
            close(fd);
            noteRefused(why, now);
            continue;
        }
        Connection& connection = _connections[_nextId++];
        connection.fd = fd;
        connection.address = address;
        connection.chat = chat;
        connection.heard = now;
        ++_perAddress[address];
    }
    if (_evicted && now - _lastEvictionLogged >= std::chrono::seconds(1)) {
        fprintf(stderr, "relay: %zu connection(s) of the addresses holding most closed for newcomers\n", _evicted);
        _evicted = 0;
        _lastEvictionLogged = now;
    }
}

int RelayServer::currentCap() const {
    const int share = _options.descriptors ? static_cast<int>(std::min<unsigned>(_options.descriptors->relays(), 1u << 20))
                                           : _options.maxConnections;
    return std::max(1, std::min(_options.maxConnections, share));
}

const char* RelayServer::refusal(uint32_t address) {
    auto count = _perAddress.find(address);
    if (count != _perAddress.end() && count->second >= _options.maxConnectionsPerAddress)
        return "too many connections from one address";
    // Full, a newcomer takes the place of an unfinished handshake of an address holding more of
    // them, so that a flood of them from any number of addresses keeps nobody out; failing that,
    // the place of a connection of the address holding most, so that a flood of upgraded
    // connections, each with an account of its own, keeps nobody out either.
    if (static_cast<int>(_connections.size()) >= currentCap() && !evictPendingFor(address) &&
        !evictFromTheLargestShare(address))
        return "the relays are full";
    return nullptr;
}

bool RelayServer::evictFromTheLargestShare(uint32_t address) {
    const auto own = _perAddress.find(address);
    const int mine = own == _perAddress.end() ? 0 : own->second;
    uint32_t largest = 0;
    int most = mine + 1;
    for (const auto& [holder, count] : _perAddress)
        if (count > most) {
            largest = holder;
            most = count;
        }
    if (most <= mine + 1) return false;
    // Ids grow with arrival: the first found of that address is its oldest.
    for (const auto& [id, connection] : _connections)
        if (connection.address == largest && !connection.closing) {
            ++_evicted;
            drop(id);
            return true;
        }
    return false;
}

bool RelayServer::evictPendingFor(uint32_t address) {
    std::map<uint32_t, int> pendingOf;
    for (const auto& [id, connection] : _connections)
        if (!connection.upgraded) ++pendingOf[connection.address];
    int victim = -1;
    int most = pendingOf[address] + 1;
    for (const auto& [id, connection] : _connections) {
        if (connection.upgraded) continue;
        const int count = pendingOf[connection.address];
        // Ids grow with arrival: the first found of an address is its oldest.
        if (count > most || (count == most && victim < 0)) {
            victim = id;
            most = count;
        }
    }
    if (victim < 0) return false;
    ++_evicted;
    drop(victim);
    return true;
}

const char* RelayServer::accountRefusal(const AccountKey& account) const {
    const auto found = _perAccount.find(account);
    const int held = found == _perAccount.end() ? 0 : found->second;
    if (held >= _options.maxConnectionsPerAccount) return "too many connections of one account";
    // The last quarter is kept for accounts holding fewer than the game's two links (chat and PvP):
    // a player's second link, or a reconnect before the old link has gone, still finds a place.
    const int cap = currentCap();
    if (held >= kGameLinks && _upgraded >= cap - cap / 4)
        return "the relays keep their last places for accounts holding fewer links";
    return nullptr;
}

void RelayServer::noteRefused(const char* why, Clock::time_point now) {
    ++_refused;
    if (now - _lastRefusalLogged < std::chrono::seconds(1)) return;
    fprintf(stderr, "relay: refused %zu connection(s): %s\n", _refused, why);
    _refused = 0;
    _lastRefusalLogged = now;
}

bool RelayServer::readFrom(int id, Connection& connection, Clock::time_point now) {
    char chunk[65536];
    ssize_t got = recv(connection.fd, chunk, sizeof chunk, 0);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (connection.upgraded) return feedFrames(id, connection, chunk, static_cast<size_t>(got), now);
    // A refused handshake is only waiting for its answer to go out.
    if (connection.closing) return true;
    connection.in.append(chunk, static_cast<size_t>(got));
    if (connection.in.size() > 16384) return false;
    if (connection.in.find("\r\n\r\n") == std::string::npos) return true;
    if (!upgrade(connection, now)) return false;
    connection.heard = now;
    std::string rest;
    rest.swap(connection.in);
    return feedFrames(id, connection, rest.data(), rest.size(), now);
}

bool RelayServer::writeTo(Connection& connection) {
    while (!connection.out.empty()) {
        const std::string& first = *connection.out.front();
        ssize_t sent = ::send(connection.fd, first.data() + connection.sentOfFirst,
                              first.size() - connection.sentOfFirst, MSG_NOSIGNAL);
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        connection.sentOfFirst += static_cast<size_t>(sent);
        connection.pending -= static_cast<size_t>(sent);
        if (connection.sentOfFirst < first.size()) return true;
        connection.out.pop_front();
        connection.sentOfFirst = 0;
    }
    return true;
}

bool RelayServer::withinLimits(int id, Connection& connection, Clock::time_point now) {
    if (connection.closing) return now < connection.closeBy;
    const std::chrono::duration<double> silent = now - connection.heard;
    if (!connection.upgraded) {
        if (silent.count() < _options.handshakeSeconds) return true;
        _log.line("no handshake", "relay: no handshake from " + dotted(connection.address) + " in " +
                                      std::to_string(static_cast<int>(_options.handshakeSeconds)) + " s, closed");
        return false;
    }
    if (!connection.spoke && silent.count() >= _options.firstMessageSeconds) {
        _log.line("no first message", "relay: client " + std::to_string(id) + " said nothing in " +
                                          std::to_string(static_cast<int>(_options.firstMessageSeconds)) +
                                          " s after its handshake, closed");
        closeWith(id, connection, closePayload(POLICY_CLOSE, "no message"));
    } else if (silent.count() >= _options.idleSeconds) {
        _log.line("silent", "relay: client " + std::to_string(id) + " silent for " +
                                std::to_string(static_cast<int>(silent.count())) + " s, closed");
        closeWith(id, connection, closePayload(POLICY_CLOSE, "idle"));
    } else if (!connection.pinged && silent.count() >= _options.idleSeconds / 2) {
        queue(connection, frame(9, ""));
        connection.pinged = true;
    }
    return true;
}

bool RelayServer::upgrade(Connection& connection, Clock::time_point now) {
    size_t end = connection.in.find("\r\n\r\n");
    std::string head = connection.in.substr(0, end + 2);
    connection.in.erase(0, end + 4);
    std::string key = headerValue(head, "sec-websocket-key");
    if (head.compare(0, 4, "GET ") != 0 || key.empty()) {
        _log.line("not an upgrade", "relay: not a WebSocket upgrade");
        return false;
    }
    const std::string authorization = headerValue(head, "authorization");
    const std::string scheme = "Bearer ";
    const std::string secret =
        authorization.compare(0, scheme.size(), scheme) == 0 ? authorization.substr(scheme.size()) : "";
    const std::string hash = secret.empty() ? "" : GameCommands::secretHash(secret);
    AccountDirectory::Account account;
    if (hash.empty() || !_options.accounts || !_options.accounts->find(hash, account)) {
        refuseHandshake(connection, "401 Unauthorized",
                        secret.empty() ? "a handshake without an account's secret" : "a handshake with an unknown secret",
                        now);
        return true;
    }
    const AccountKey holder{account.server, account.id};
    if (const char* why = accountRefusal(holder)) {
        refuseHandshake(connection, "429 Too Many Requests", why, now);
        return true;
    }
    connection.secretHash = hash;
    connection.account = holder;
    ++_perAccount[holder];
    ++_upgraded;
    key += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    unsigned char accept[64];
    EVP_EncodeBlock(accept, digest, SHA_DIGEST_LENGTH);
    std::string reply =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        std::string(reinterpret_cast<char*>(accept)) + "\r\n";
    std::string offered = "," + headerValue(head, "sec-websocket-protocol") + ",";
    offered.erase(std::remove(offered.begin(), offered.end(), ' '), offered.end());
    if (offered.find(",echo-protocol,") != std::string::npos) reply += "Sec-WebSocket-Protocol: echo-protocol\r\n";
    reply += "\r\n";
    queue(connection, reply);
    connection.upgraded = true;
    return true;
}

void RelayServer::refuseHandshake(Connection& connection, const char* status, const char* why, Clock::time_point now) {
    // Never upgraded: the answer goes out, then the connection closes.
    noteRefused(why, now);
    queue(connection, "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    connection.closing = true;
    connection.closeBy = now + kCloseLinger;
}

bool RelayServer::feedFrames(int id, Connection& connection, const char* bytes, size_t length, Clock::time_point now) {
    if (connection.closing) return true;
    bool good = connection.frames.feed(bytes, length, [&](int opcode, const std::string& payload) {
        connection.heard = now;
        connection.spoke = true;
        connection.pinged = false;
        if (!connection.closing) handleFrame(id, connection, opcode, payload);
    });
    if (!good) closeWith(id, connection, closePayload(connection.frames.closeCode(), ""));
    return true;
}

void RelayServer::handleFrame(int id, Connection& connection, int opcode, const std::string& payload) {
    switch (opcode) {
        case 1:
        case 2:
            if (connection.chat)
                _chat.received(id, payload);
            else
                _pvp.received(id, payload);
            break;
        case 8:
            closeWith(id, connection, payload.substr(0, 2));
            break;
        case 9:
            queue(connection, frame(10, payload));
            break;
        default:
            break;
    }
}

RelayServer::Bytes RelayServer::hold(std::string bytes) {
    *_held += bytes.size();
    std::shared_ptr<std::atomic<size_t>> held = _held;
    return Bytes(new std::string(std::move(bytes)), [held](const std::string* frame) {
        *held -= frame->size();
        delete frame;
    });
}

void RelayServer::queue(Connection& connection, std::string bytes) { queue(connection, hold(std::move(bytes))); }

void RelayServer::queue(Connection& connection, const Bytes& bytes) {
    connection.pending += bytes->size();
    connection.out.push_back(bytes);
}

void RelayServer::dropBehind(int id, Connection& connection, const char* why) {
    _log.line(why, "relay: client " + std::to_string(id) + " " + why + ", dropped");
    // A partly sent frame is finished first, so that the close frame starts where a frame starts.
    const size_t keep = connection.sentOfFirst > 0 ? 1 : 0;
    const size_t before = *_held;
    while (connection.out.size() > keep) {
        connection.pending -= connection.out.back()->size();
        connection.out.pop_back();
    }
    _freedSinceTrim += before - *_held;
    closeWith(id, connection, closePayload(POLICY_CLOSE, "too slow"));
}

bool RelayServer::makeRoomFor(size_t more, int forId) {
    while (*_held + more > _options.maxTotalPendingOutput) {
        int furthest = -1;
        size_t most = 0;
        for (auto& [id, connection] : _connections)
            if (!connection.closing && connection.pending > most) {
                most = connection.pending;
                furthest = id;
            }
        if (furthest < 0) return false;
        dropBehind(furthest, _connections[furthest], "is furthest behind while the relays hold too much output");
        if (furthest == forId) return false;
    }
    return true;
}

void RelayServer::closeWith(int id, Connection& connection, const std::string& payload) {
    if (connection.closing) return;
    queue(connection, frame(8, payload));
    connection.closing = true;
    connection.closeBy = Clock::now() + kCloseLinger;
    // The others hear of it now, not once the close frame is through.
    if (connection.upgraded) _leavers.emplace_back(id, connection.chat);
}

void RelayServer::settleLeavers() {
    while (!_leavers.empty()) {
        auto [id, chat] = _leavers.back();
        _leavers.pop_back();
        if (chat)
            _chat.closed(id);
        else
            _pvp.closed(id);
    }
}

void RelayServer::send(const std::vector<int>& ids, const std::string& text) {
    Bytes bytes;
    for (int id : ids) {
        auto found = _connections.find(id);
        if (found == _connections.end() || found->second.closing) continue;
        Connection& connection = found->second;
        if (!bytes) {
            std::string framed = frame(1, text);
            if (!makeRoomFor(framed.size(), id)) continue;
            bytes = hold(std::move(framed));
        }
        // A client that stops reading is let go rather than buffered for without end.
        if (connection.pending + bytes->size() > MAX_PENDING_OUTPUT) {
            dropBehind(id, connection, "reads too slowly");
            continue;
        }
        queue(connection, bytes);
    }
}

void RelayServer::drop(int id) {
    auto found = _connections.find(id);
    if (found == _connections.end()) return;
    close(found->second.fd);
    const bool chat = found->second.chat;
    const bool inRelay = found->second.upgraded && !found->second.closing;
    auto count = _perAddress.find(found->second.address);
    if (count != _perAddress.end() && --count->second <= 0) _perAddress.erase(count);
    if (found->second.upgraded) {
        --_upgraded;
        auto held = _perAccount.find(found->second.account);
        if (held != _perAccount.end() && --held->second <= 0) _perAccount.erase(held);
    }
    const size_t before = *_held;
    _connections.erase(found);
    _freedSinceTrim += before - *_held;
    // What the clients held goes back to the system, not only to the allocator's free lists.
    if (_freedSinceTrim >= kTrimAfter) {
        malloc_trim(0);
        _freedSinceTrim = 0;
    }
    if (inRelay) _leavers.emplace_back(id, chat);
}

} // namespace skirmora
