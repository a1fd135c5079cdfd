// Client bytes of six connections, in arbitrary chunks, through a frame reader each and on to
// the relays as the relay server routes them: connections 0-2 are PvP players, 3-5 chat
// members. Input: records of a connection byte (modulo 6), a length byte and that many bytes
// of the connection (fewer at the end). Checked: what reassembly promises, and that the relays
// speak only to open connections of their own kind, chat with its three kinds of text.
#include "ChatRelay.h"
#include "PvpRelay.h"
#include "WebSocketFrameReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kConnections = 6;
constexpr int kFirstChat = 3;

struct Connection {
    skirmora::WebSocketFrameReader reader;
    size_t fed = 0;
    size_t delivered = 0;
    bool open = true;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Connection connections[kConnections];
    auto expectOpen = [&](int session) {
        if (session < 0 || session >= kConnections || !connections[session].open) abort();
    };
    // Every connection's handshake proved an account of its own.
    auto whoIs = [](int session, skirmora::AccountDirectory::Account& account) {
        account.id = 1000 + session;
        account.name = "player" + std::to_string(session);
        account.trophies = 1000;
        return true;
    };
    // Links the PvP relay closes; closed after its call, as the relay server hears of them.
    std::vector<int> closedByRelay;
    skirmora::PvpRelay pvp(
        [&](int session, const std::string&) {
            expectOpen(session);
            if (session >= kFirstChat) abort();
        },
        [&](int session) {
            expectOpen(session);
            if (session >= kFirstChat) abort();
            closedByRelay.push_back(session);
        },
        whoIs, [] { return int64_t(1700000000); },
        // A match is decided between the two accounts of its room, never one against itself.
        [](const skirmora::AccountDirectory::Account& winner, const skirmora::AccountDirectory::Account& loser) {
            if (winner.id == loser.id) abort();
        });
    skirmora::ChatRelay chat(
        [&](const std::vector<int>& sessions, const std::string& text) {
            for (int session : sessions) {
                expectOpen(session);
                if (session < kFirstChat) abort();
            }
            if (text.empty() || text[0] < '0' || text[0] > '2') abort();
        },
        whoIs);
    auto close = [&](int id) {
        if (!connections[id].open) return;
        connections[id].open = false;
        if (id < kFirstChat)
            pvp.closed(id);
        else
            chat.closed(id);
    };

    size_t at = 0;
    while (at + 2 <= size) {
        const int id = data[at] % kConnections;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const char* bytes = reinterpret_cast<const char*>(data + at + 2);
        at += 2 + length;
        Connection& connection = connections[id];
        if (!connection.open) continue;
        connection.fed += length;
        bool closing = false;
        const bool good = connection.reader.feed(bytes, length, [&](int opcode, const std::string& payload) {
            if (opcode != 1 && opcode != 2 && (opcode < 8 || opcode > 10)) abort();
            connection.delivered += payload.size();
            // Nothing can come out that was not in the input.
            if (connection.delivered > connection.fed) abort();
            // After a close frame the server hands nothing more on.
            if (closing) return;
            if (opcode == 8) {
                closing = true;
            } else if (opcode == 1 || opcode == 2) {
                if (id < kFirstChat)
                    pvp.received(id, payload);
                else
                    chat.received(id, payload);
            }
        });
        if (!good || closing) close(id);
        while (!closedByRelay.empty()) {
            const int byRelay = closedByRelay.back();
            closedByRelay.pop_back();
            close(byRelay);
        }
    }
    for (int id = 0; id < kConnections; ++id) close(id);
    return 0;
}
