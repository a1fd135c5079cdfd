/*
 * Wraps one non-blocking TCP descriptor and gives it blocking-style calls with time limits: each
 * operation tries the system call first and polls only when the kernel says it would block. The
 * descriptor is the sole state, and -1 means not connected, which is how a failed constructor, a
 * move and a close all leave it. The static request builds on these calls to do a whole HTTP
 * exchange.
 */
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as waiting without end. Rounds down to whole
// milliseconds, so 0.4 ms left gives 0.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// Any failed step closes the descriptor and returns with _fd still -1, so callers learn of it
// through isConnected.
LoopbackSocket::LoopbackSocket(int port, const std::string& from, int receiveBuffer) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // The local port stays 0, so the kernel picks a free one and the bind fixes only the source
    // address.
    if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    // Non-blocking, so that a server whose accept queue is full cannot hang the test.
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        // EINPROGRESS means the handshake is still running. Writability only tells that the
        // attempt has ended, so SO_ERROR is read to learn whether it succeeded; two seconds is the
        // limit.
        pollfd entry{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || poll(&entry, 1, 2000) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return;
        }
    }
    _fd = fd;
}

LoopbackSocket::~LoopbackSocket() { close(); }

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : _fd(other._fd) { other._fd = -1; }

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    // Without this check a self-move would close the connection it is meant to keep.
    if (this != &other) {
        close();
        _fd = other._fd;
        other._fd = -1;
    }
    return *this;
}

// Loops because the kernel may take only part of the bytes at a time; the five seconds cover the
// whole send, not each part. True means that the kernel took everything, not that the peer has
// read it.
bool LoopbackSocket::send(const std::string& bytes) {
    size_t done = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (_fd >= 0 && done < bytes.size()) {
        ssize_t sent = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd entry{_fd, POLLOUT, 0};
        if (poll(&entry, 1, millisecondsLeft(deadline)) != 1) return false;
    }
    return _fd >= 0;
}

// Receives before it looks at the time, so bytes already waiting are returned even with zero or
// negative seconds. One call appends at most one chunk of 65536 bytes.
LoopbackSocket::Read LoopbackSocket::read(std::string& into, double seconds) {
    if (_fd < 0) return Read::Closed;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        char chunk[65536];
        ssize_t got = recv(_fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            into.append(chunk, static_cast<size_t>(got));
            return Read::Data;
        }
        // An orderly end by the peer (0) and any error other than "nothing yet" both count as
        // closed.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Read::Closed;
        pollfd entry{_fd, POLLIN, 0};
        int left = millisecondsLeft(deadline);
        if (left == 0 || poll(&entry, 1, left) == 0) return Read::Timeout;
    }
}

bool LoopbackSocket::waitForClose(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::string dropped;
    for (;;) {
        // Each read gets only what is left of the total, so a peer that keeps sending cannot
        // stretch the wait.
        Read result = read(dropped, std::chrono::duration<double>(deadline - Clock::now()).count());
        if (result == Read::Closed) return true;
        if (result == Read::Timeout) return false;
        dropped.clear();
    }
}

void LoopbackSocket::close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

std::string LoopbackSocket::request(int port, const std::string& method, const std::string& path,
                                    const std::string& body, const std::string& from) {
    LoopbackSocket socket(port, from);
    std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty())
        head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
    if (!socket.send(head + "\r\n" + body)) return "";
    std::string reply;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // The request asks for "Connection: close", so the reply ends when the server closes. A
    // timeout ends the loop too, and what has arrived by then is used.
    while (socket.read(reply, std::chrono::duration<double>(deadline - Clock::now()).count()) == Read::Data) {
    }
    size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) return "";
    // "HTTP/1.1 200 OK", a header, a blank line and "hi" become "HTTP/1.1 200 OK", a newline and
    // "hi".
    return reply.substr(0, reply.find("\r\n")) + "\n" + reply.substr(end + 4);
}

} // namespace testing_support
