/*
 * Turns a client's raw bytes into whole WebSocket messages. Bytes gather in _in until a full frame
 * is there; the frame is unmasked, cut from the front, and either handed on as a control frame or
 * added to _assembling until a final fragment closes the message. The first error sets _closeCode
 * and empties both buffers, and later feed calls return false at once.
 */
#include "WebSocketFrameReader.h"

#include "Utf8.h"

#include <cstdint>
#include <cstdio>

namespace skirmora {

bool WebSocketFrameReader::fail(int code, const char* why) {
    fprintf(stderr, "relay: %s\n", why);
    _closeCode = code;
    _in.clear();
    _assembling.clear();
    return false;
}

bool WebSocketFrameReader::feed(const char* bytes, size_t length, const Handler& handler) {
    if (_closeCode != 0) return false;
    _in.append(bytes, length);
    while (_in.size() >= 2) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(_in[i]); };
        bool fin = byte(0) & 0x80;
        int opcode = byte(0) & 0x0f;
        if (byte(0) & 0x70) return fail(PROTOCOL_ERROR, "reserved bit set without an extension");
        if ((opcode > 2 && opcode < 8) || opcode > 10) return fail(PROTOCOL_ERROR, "reserved opcode");
        if (!(byte(1) & 0x80)) return fail(PROTOCOL_ERROR, "unmasked client frame");
        uint64_t size = byte(1) & 0x7f;
        size_t header = 2;
        if (size == 126) {
            // A header cut short is no error: its bytes stay in _in and the next feed reads it
            // again from the start.
            if (_in.size() < 4) return true;
            size = (uint64_t(byte(2)) << 8) | byte(3);
            header = 4;
        } else if (size == 127) {
            if (_in.size() < 10) return true;
            size = 0;
            for (int i = 0; i < 8; ++i) size = (size << 8) | byte(2 + i);
            header = 10;
        }
        if (opcode >= 8 && (size > 125 || !fin)) return fail(PROTOCOL_ERROR, "malformed control frame");
        // The announced size is refused before its payload is awaited, so _in need not hold it.
        // Testing size alone first matters: a 64-bit length near the top would wrap the sum and
        // pass.
        if (size > MAX_MESSAGE || _assembling.size() + size > MAX_MESSAGE) return fail(TOO_BIG, "message too large");
        if (_in.size() < header + 4 + size) return true;
        std::string payload = _in.substr(header + 4, size);
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ _in[header + i % 4]);
        _in.erase(0, header + 4 + size);
        if (opcode >= 8) {
            if (opcode == 8 && payload.size() == 1) return fail(PROTOCOL_ERROR, "close frame with a one-byte body");
            handler(opcode, payload);
            continue;
        }
        if (opcode == 0 && _messageOpcode == 0) return fail(PROTOCOL_ERROR, "continuation without a message");
        if (opcode != 0) {
            if (_messageOpcode != 0) return fail(PROTOCOL_ERROR, "new message inside a fragmented one");
            _messageOpcode = opcode;
        }
        _assembling += payload;
        if (fin) {
            std::string message;
            message.swap(_assembling);
            int kind = _messageOpcode;
            // Zero means no message is open, so the next data frame must start one.
            _messageOpcode = 0;
            if (kind == 1 && !utf8::isValid(message)) return fail(INVALID_TEXT, "text message that is not UTF-8");
            handler(kind, message);
        }
    }
    return true;
}

} // namespace skirmora
