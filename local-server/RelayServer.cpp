#include "RelayServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace skirmora {

namespace {

int listenOn(const std::string& address, int port, int& bound) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, 64) != 0) {
        close(fd);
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

} // namespace

RelayServer::RelayServer()
    : _pvp([this](int id, const std::string& text) { send(id, text); },
           [] { return static_cast<int64_t>(time(nullptr)); }),
      _chat([this](int id, const std::string& text) { send(id, text); }) {}

RelayServer::~RelayServer() { stop(); }

bool RelayServer::start(const RelayOptions& options) {
    _pvpListener = listenOn(options.address, options.pvpPort, _pvpPort);
    _chatListener = listenOn(options.address, options.chatPort, _chatPort);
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
    for (int* fd : {&_pvpListener, &_chatListener, &_wake[0], &_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void RelayServer::run() {
    while (!_stopping) {
        std::vector<pollfd> fds = {{_wake[0], POLLIN, 0}, {_pvpListener, POLLIN, 0}, {_chatListener, POLLIN, 0}};
        std::vector<int> ids;
        for (auto& [id, connection] : _connections) {
            short events = POLLIN;
            if (!connection.out.empty()) events |= POLLOUT;
            fds.push_back({connection.fd, events, 0});
            ids.push_back(id);
        }
        if (poll(fds.data(), fds.size(), 1000) < 0) continue;
        if (fds[1].revents & POLLIN) accept(_pvpListener, false);
        if (fds[2].revents & POLLIN) accept(_chatListener, true);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto found = _connections.find(ids[i]);
            if (found == _connections.end()) continue;
            Connection& connection = found->second;
            short revents = fds[i + 3].revents;
            bool keep = true;
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = readFrom(ids[i], connection);
            if (keep && (revents & POLLOUT) && !connection.out.empty()) {
                ssize_t sent = ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    connection.out.erase(0, static_cast<size_t>(sent));
                else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    keep = false;
            }
            if (keep && connection.closing && connection.out.empty()) keep = false;
            if (!keep) drop(ids[i]);
        }
    }
}

void RelayServer::accept(int listener, bool chat) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    Connection& connection = _connections[_nextId++];
    connection.fd = fd;
    connection.chat = chat;
}

bool RelayServer::readFrom(int id, Connection& connection) {
    char chunk[65536];
    ssize_t got = recv(connection.fd, chunk, sizeof chunk, 0);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (connection.upgraded) return feedFrames(id, connection, chunk, static_cast<size_t>(got));
    connection.in.append(chunk, static_cast<size_t>(got));
    if (connection.in.size() > 16384) return false;
    if (connection.in.find("\r\n\r\n") == std::string::npos) return true;
    if (!upgrade(connection)) return false;
    std::string rest;
    rest.swap(connection.in);
    return feedFrames(id, connection, rest.data(), rest.size());
}

bool RelayServer::upgrade(Connection& connection) {
    size_t end = connection.in.find("\r\n\r\n");
    std::string head = connection.in.substr(0, end + 2);
    connection.in.erase(0, end + 4);
    std::string key = headerValue(head, "sec-websocket-key");
    if (head.compare(0, 4, "GET ") != 0 || key.empty()) {
        fprintf(stderr, "relay: not a WebSocket upgrade\n");
        return false;
    }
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
    connection.out += reply;
    connection.upgraded = true;
    return true;
}

bool RelayServer::feedFrames(int id, Connection& connection, const char* bytes, size_t length) {
    if (connection.closing) return true;
    return connection.frames.feed(bytes, length, [&](int opcode, const std::string& payload) {
        if (!connection.closing) handleFrame(id, connection, opcode, payload);
    });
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
            queueFrame(connection, 8, payload.substr(0, 2));
            connection.closing = true;
            break;
        case 9:
            queueFrame(connection, 10, payload);
            break;
        default:
            break;
    }
}

void RelayServer::queueFrame(Connection& connection, int opcode, const std::string& payload) {
    std::string& out = connection.out;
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
    out += payload;
}

void RelayServer::send(int id, const std::string& text) {
    auto found = _connections.find(id);
    if (found == _connections.end() || found->second.closing) return;
    // A client that stops reading is let go rather than buffered for without end.
    if (found->second.out.size() > MAX_PENDING_OUTPUT) {
        fprintf(stderr, "relay: client %d reads nothing, dropped\n", id);
        found->second.closing = true;
        found->second.out.clear();
        return;
    }
    queueFrame(found->second, 1, text);
}

void RelayServer::drop(int id) {
    auto found = _connections.find(id);
    if (found == _connections.end()) return;
    close(found->second.fd);
    bool chat = found->second.chat;
    bool upgraded = found->second.upgraded;
    _connections.erase(found);
    if (!upgraded) return;
    if (chat)
        _chat.closed(id);
    else
        _pvp.closed(id);
}

} // namespace skirmora
