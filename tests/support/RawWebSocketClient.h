#pragma once

#include "support/LoopbackSocket.h"

#include <string>

namespace testing_support {

// A WebSocket client driven step by step from a test, for what the game's client never does:
// frames with reserved bits or bad text, silence, pings left unanswered, a reader that stops.
class RawWebSocketClient {
public:
    struct Frame {
        int opcode = -1; // -1: nothing whole arrived in time
        std::string payload;
        // The status code of a close frame, 0 when it has none.
        int closeCode() const;
    };

    // Connects and completes the upgrade, with the account's secret in the handshake when one is
    // given; check isOpen(), and status() for a refused handshake's status line.
    explicit RawWebSocketClient(int port, const std::string& from = "127.0.0.1", int receiveBuffer = 0,
                                const std::string& secret = "");
    const std::string& status() const { return _status; }
    ~RawWebSocketClient();
    RawWebSocketClient(const RawWebSocketClient&) = delete;
    RawWebSocketClient& operator=(const RawWebSocketClient&) = delete;

    bool isOpen() const { return _open; }
    // Pings are answered inside readFrame unless this is cleared.
    bool answerPings = true;

    // A masked frame; `firstByte` is FIN, the reserved bits and the opcode as they go out.
    void sendFrame(int firstByte, const std::string& payload);
    void sendText(const std::string& text) { sendFrame(0x81, text); }
    // The next frame other than an answered ping.
    Frame readFrame(double seconds = 5.0);
    // Reads up to the text frame `text`; false at the deadline or when something else closes.
    bool waitForText(const std::string& text, double seconds = 5.0);
    // Reads until the server ends the connection; returns the last frame seen before it
    // (opcode -1 when the deadline passed first).
    Frame readUntilClosed(double seconds = 5.0);
    LoopbackSocket& socket() { return _socket; }

private:
    LoopbackSocket _socket;
    std::string _buffer;
    std::string _status;
    bool _open = false;
    bool _ended = false;
};

} // namespace testing_support
