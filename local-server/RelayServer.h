#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "ChatRelay.h"
#include "PvpRelay.h"
#include "WebSocketFrameReader.h"

namespace skirmora {

struct RelayOptions {
    std::string address = "127.0.0.1";
    int pvpPort = 8105; // 0 picks a free one
    int chatPort = 8104;
};

// The WebSocket side: the PvP relay and the chat relay, served by one thread.
// The game's clients offer the sub-protocol list ",echo-protocol", whose empty first
// name the WebSocket library's server refuses, so the protocol is spoken here directly.
class RelayServer {
public:
    RelayServer();
    ~RelayServer();

    bool start(const RelayOptions& options);
    void stop();
    static constexpr size_t MAX_PENDING_OUTPUT = 64 * 1024 * 1024;

    int pvpPort() const { return _pvpPort; }
    int chatPort() const { return _chatPort; }

private:
    struct Connection {
        int fd = -1;
        bool chat = false;
        bool upgraded = false;
        bool closing = false;
        std::string in;
        std::string out;
        WebSocketFrameReader frames;
    };
    void run();
    void accept(int listener, bool chat);
    // False when the connection is to be dropped.
    bool readFrom(int id, Connection& connection);
    bool upgrade(Connection& connection);
    bool feedFrames(int id, Connection& connection, const char* bytes, size_t length);
    void handleFrame(int id, Connection& connection, int opcode, const std::string& payload);
    void queueFrame(Connection& connection, int opcode, const std::string& payload);
    void send(int id, const std::string& text);
    void drop(int id);

    int _pvpListener = -1;
    int _chatListener = -1;
    int _wake[2] = {-1, -1};
    int _pvpPort = 0;
    int _chatPort = 0;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::map<int, Connection> _connections;
    int _nextId = 1;
    PvpRelay _pvp;
    ChatRelay _chat;
};

} // namespace skirmora
