#pragma once

#include <map>
#include <string>

namespace testing_support {

// A WebSocket server for one connection on a free loopback port, driven step by step
// from the test, so frames and the handshake can be seen as they are on the wire.
class RawWebSocketPeer {
public:
    struct Frame {
        bool fin = false;
        int opcode = -1; // -1: nothing arrived in time
        std::string payload;
    };

    RawWebSocketPeer();
    ~RawWebSocketPeer();
    RawWebSocketPeer(const RawWebSocketPeer&) = delete;
    RawWebSocketPeer& operator=(const RawWebSocketPeer&) = delete;

    int port() const { return _port; }
    std::string url(const std::string& path = "") const;

    // Accepts the client and answers its upgrade; `protocol` is echoed when not empty.
    // The waits only bound a failure: a loaded machine may take seconds to connect.
    bool accept(const std::string& protocol = "echo-protocol", double seconds = 30.0);
    const std::string& requestLine() const { return _requestLine; }
    std::string header(const std::string& name) const;

    Frame readFrame(double seconds = 30.0);
    void sendFrame(int opcode, bool fin, const std::string& payload);
    void closeConnection();
    // Never accepts: a port that refuses.
    static int closedPort();

private:
    bool readSome(double seconds);

    int _listener = -1;
    int _client = -1;
    int _port = 0;
    std::string _buffer;
    std::string _requestLine;
    std::map<std::string, std::string> _headers;
};

} // namespace testing_support
