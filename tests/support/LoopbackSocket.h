#pragma once

#include <string>

namespace testing_support {

// A plain TCP connection to a loopback port from a chosen loopback address (all of
// 127.0.0.0/8 reaches this machine, so per-address limits can be met from one host),
// read on wall-clock deadlines.
class LoopbackSocket {
public:
    enum class Read { Data, Timeout, Closed };

    LoopbackSocket() = default;
    // A receive buffer, when given, is set before connecting, so the window stays small.
    explicit LoopbackSocket(int port, const std::string& from = "127.0.0.1", int receiveBuffer = 0);
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool isConnected() const { return _fd >= 0; }
    bool send(const std::string& bytes);
    // Appends what arrives before the deadline to `into`.
    Read read(std::string& into, double seconds);
    // True when the peer ends the connection before the deadline; what arrives meanwhile is dropped.
    bool waitForClose(double seconds);
    void close();

    // The status line and body of one request on its own connection ("" when none came).
    static std::string request(int port, const std::string& method, const std::string& path,
                               const std::string& body = "", const std::string& from = "127.0.0.1");

private:
    int _fd = -1;
};

} // namespace testing_support
