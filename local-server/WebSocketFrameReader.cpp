#include "WebSocketFrameReader.h"

#include <cstdint>
#include <cstdio>

namespace skirmora {

bool WebSocketFrameReader::feed(const char* bytes, size_t length, const Handler& handler) {
    _in.append(bytes, length);
    while (_in.size() >= 2) {
        auto byte = [&](size_t i) { return static_cast<unsigned char>(_in[i]); };
        bool fin = byte(0) & 0x80;
        int opcode = byte(0) & 0x0f;
        if ((opcode > 2 && opcode < 8) || opcode > 10) {
            fprintf(stderr, "relay: reserved opcode %d\n", opcode);
            return false;
        }
        if (!(byte(1) & 0x80)) {
            fprintf(stderr, "relay: unmasked client frame\n");
            return false;
        }
        uint64_t size = byte(1) & 0x7f;
        size_t header = 2;
        if (size == 126) {
            if (_in.size() < 4) return true;
            size = (uint64_t(byte(2)) << 8) | byte(3);
            header = 4;
        } else if (size == 127) {
            if (_in.size() < 10) return true;
            size = 0;
            for (int i = 0; i < 8; ++i) size = (size << 8) | byte(2 + i);
            header = 10;
        }
        if (opcode >= 8 && (size > 125 || !fin)) {
            fprintf(stderr, "relay: malformed control frame\n");
            return false;
        }
        if (size > MAX_MESSAGE || _assembling.size() + size > MAX_MESSAGE) {
            fprintf(stderr, "relay: message too large\n");
            return false;
        }
        if (_in.size() < header + 4 + size) return true;
        std::string payload = _in.substr(header + 4, size);
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ _in[header + i % 4]);
        _in.erase(0, header + 4 + size);
        if (opcode >= 8) {
            handler(opcode, payload);
            continue;
        }
        if (opcode == 0 && _messageOpcode == 0) {
            fprintf(stderr, "relay: continuation without a message\n");
            return false;
        }
        if (opcode != 0) {
            if (_messageOpcode != 0) {
                fprintf(stderr, "relay: new message inside a fragmented one\n");
                return false;
            }
            _messageOpcode = opcode;
        }
        _assembling += payload;
        if (fin) {
            std::string message;
            message.swap(_assembling);
            int kind = _messageOpcode;
            _messageOpcode = 0;
            handler(kind, message);
        }
    }
    return true;
}

} // namespace skirmora
