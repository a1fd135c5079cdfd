#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "ChatRelay.h"
#include "PvpRelay.h"

struct lws;
struct lws_context;
struct lws_vhost;

namespace skirmora {

struct RelayOptions {
    std::string address = "127.0.0.1";
    int pvpPort = 8105;   // 0 picks a free one
    int chatPort = 8104;
};

// The WebSocket side: the PvP relay and the chat relay, served by one thread.
class RelayServer {
public:
    RelayServer();
    ~RelayServer();

    bool start(const RelayOptions& options);
    void stop();
    int pvpPort() const { return _pvpPort; }
    int chatPort() const { return _chatPort; }

    // Called by the WebSocket library; public only for its C callback.
    int handle(lws* wsi, int reason, void* in, size_t len);

private:
    struct Session {
        lws* wsi = nullptr;
        bool chat = false;
        std::string assembling;
        std::deque<std::string> outgoing;
    };
    void send(int session, const std::string& text);
    void run();

    lws_context* _context = nullptr;
    lws_vhost* _pvpHost = nullptr;
    lws_vhost* _chatHost = nullptr;
    int _pvpPort = 0;
    int _chatPort = 0;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::map<int, Session> _sessions;
    std::map<lws*, int> _sessionOf;
    int _nextSession = 1;
    PvpRelay _pvp;
    ChatRelay _chat;
};

} // namespace skirmora
