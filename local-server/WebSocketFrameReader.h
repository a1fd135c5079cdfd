#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace skirmora {

// Reads a client's masked WebSocket frames from a byte stream and reassembles fragmented
// messages. Control frames are handed on at once; a data message once its last fragment is in.
class WebSocketFrameReader {
public:
    // opcode 1 or 2 for a whole message (the opcode of its first frame), 8, 9 or 10 for control frames.
    using Handler = std::function<void(int opcode, const std::string& payload)>;

    static constexpr size_t MAX_MESSAGE = 16 * 1024 * 1024;

    // False on a protocol error (unmasked frame, oversized message, stray continuation);
    // the connection is then to be dropped.
    bool feed(const char* bytes, size_t length, const Handler& handler);

private:
    std::string _in;
    std::string _assembling;
    int _messageOpcode = 0;
};

} // namespace skirmora
