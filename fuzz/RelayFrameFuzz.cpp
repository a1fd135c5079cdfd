// Feeds arbitrary client bytes, in arbitrary chunks, to the relay's frame reader and
// then to the PvP and chat relays, checking what reassembly promises.
#include "ChatRelay.h"
#include "PvpRelay.h"
#include "WebSocketFrameReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    size_t delivered = 0;
    skirmora::PvpRelay pvp([](int, const std::string&) {}, [] { return int64_t(1700000000); });
    skirmora::ChatRelay chat([](int, const std::string&) {});
    skirmora::WebSocketFrameReader reader;
    auto handler = [&](int opcode, const std::string& payload) {
        if (opcode != 1 && opcode != 2 && opcode < 8) abort();
        delivered += payload.size();
        // Nothing can come out that was not in the input.
        if (delivered > length) abort();
        if (opcode < 8) {
            pvp.received(data[0] % 3, payload);
            chat.received(data[0] % 3, payload);
        }
    };
    for (size_t at = 0; at < length; at += chunk)
        if (!reader.feed(bytes + at, std::min(chunk, length - at), handler)) break;
    pvp.closed(0);
    chat.closed(1);
    return 0;
}
