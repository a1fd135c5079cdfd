#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace skirmora {

// Reads a client's masked WebSocket frames from a byte stream and reassembles fragmented
// messages. Control frames are handed on at once; a data message once its last fragment is in.
// No extension is ever agreed, so a frame with a reserved bit set is a protocol error.
class WebSocketFrameReader {
public:
    // opcode 1 or 2 for a whole message (the opcode of its first frame), 8, 9 or 10 for control frames.
    using Handler = std::function<void(int opcode, const std::string& payload)>;

    // Well below the relays' 1 MB limit of unsent output, so that one message never
    // overflows a reader by itself.
    static constexpr size_t MAX_MESSAGE = 256 * 1024;

    static constexpr int PROTOCOL_ERROR = 1002;
    static constexpr int INVALID_TEXT = 1007;
    static constexpr int TOO_BIG = 1009;

    // False on an error (unmasked frame, reserved bit or opcode, oversized message, stray
    // continuation, a text message that is not UTF-8); the connection is then to be closed
    // with closeCode().
    bool feed(const char* bytes, size_t length, const Handler& handler);
    int closeCode() const { return _closeCode; }

private:
    bool fail(int code, const char* why);

    std::string _in;
    std::string _assembling;
    int _messageOpcode = 0;
    int _closeCode = 0;
};

} // namespace skirmora
