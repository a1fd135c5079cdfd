#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AccountDirectory.h"
#include "ChatRelay.h"
#include "DescriptorShares.h"
#include "LogLimiter.h"
#include "PvpRelay.h"
#include "ChatLine.h"
#include "WebSocketFrameReader.h"

namespace skirmora {

struct RelayOptions {
    std::string address = "127.0.0.1";
    int pvpPort = 8105; // 0 picks a free one
    int chatPort = 8104;
    // A chat line's characters at most (tests of readers that fall behind raise it).
    size_t chatLineCharacters = ChatLine::kMaxCharacters;
    int maxConnections = 1024; // both relays together
    int maxConnectionsPerAddress = 64;
    int maxConnectionsPerAccount = 4;
    // What the process's descriptors allow now (fewer connections than asked when they are short).
    const DescriptorShares* descriptors = nullptr;
    double handshakeSeconds = 5;
    // An upgraded connection whose client says nothing for this long after its handshake is closed.
    double firstMessageSeconds = 5;
    // An upgraded connection silent for half of this is pinged, and closed when silent for
    // all of it. A battle pings after 5 s of silence and gives up after 15 s; a client waiting
    // for an opponent or reading the chat sends nothing but the answer to the ping.
    double idleSeconds = 60;
    // Who holds the secret a handshake carries; a handshake without a known one is refused.
    const AccountDirectory* accounts = nullptr;
    // Keeps a decided PvP match (called on the relays' thread; must not wait on a commit).
    std::function<void(const AccountDirectory::Account& winner, const AccountDirectory::Account& loser)> keepPvpResult;
    // Unsent output of all clients together; past it the clients furthest behind are let go.
    size_t maxTotalPendingOutput = 256u * 1024 * 1024;
};

// The WebSocket side: the PvP relay and the chat relay, served by one thread. A handshake
// carries the account's secret as "Authorization: Bearer SECRET"; the relays show the
// server's name, id and trophies of that account, never what a client says of itself.
// The game's clients offer the sub-protocol list ",echo-protocol", whose empty first
// name the WebSocket library's server refuses, so the protocol is spoken here directly.
class RelayServer {
public:
    RelayServer();
    ~RelayServer();

    bool start(const RelayOptions& options);
    void stop();
    static constexpr size_t MAX_PENDING_OUTPUT = 1024 * 1024;
    static constexpr int POLICY_CLOSE = 1008;
    static constexpr int GOING_AWAY_CLOSE = 1001;

    int pvpPort() const { return _pvpPort; }
    int chatPort() const { return _chatPort; }
    // Bytes of the frames queued and not yet through to their clients, each frame counted once;
    // safe to read from any thread.
    size_t heldOutput() const { return _held->load(); }

private:
    using Clock = std::chrono::steady_clock;
    // A whole frame, held once however many clients it is queued for.
    using Bytes = std::shared_ptr<const std::string>;
    using AccountKey = std::pair<size_t, int64_t>; // server, id
    struct Connection {
        int fd = -1;
        uint32_t address = 0;
        bool chat = false;
        bool upgraded = false;
        bool closing = false; // out of its relay, the close frame queued
        bool pinged = false;
        bool spoke = false;        // a whole frame came since the handshake
        std::string secretHash;    // of the account the handshake proved
        AccountKey account{0, 0};  // counted in _perAccount once upgraded
        Clock::time_point heard;   // accepted, then the last whole frame
        Clock::time_point closeBy; // when closing
        std::string in;
        std::deque<Bytes> out; // whole frames; only the first may be partly sent
        size_t sentOfFirst = 0;
        size_t pending = 0;
        WebSocketFrameReader frames;
    };
    void run();
    void acceptFrom(int listener, bool chat, Clock::time_point now);
    const char* refusal(uint32_t address);
    // Why the account may not open one more upgraded connection, or null.
    const char* accountRefusal(const AccountKey& account) const;
    int currentCap() const;
    // Closes the oldest unfinished handshake of the address holding most of them, when it holds
    // more than `address`; false when there is none.
    bool evictPendingFor(uint32_t address);
    // Closes the oldest connection of the address holding most of them, when it holds more than one
    // beyond this address's; false when none does.
    bool evictFromTheLargestShare(uint32_t address);
    void noteRefused(const char* why, Clock::time_point now);
    // False when the connection is to be dropped.
    bool readFrom(int id, Connection& connection, Clock::time_point now);
    bool writeTo(Connection& connection);
    bool withinLimits(int id, Connection& connection, Clock::time_point now);
    bool upgrade(Connection& connection, Clock::time_point now);
    void refuseHandshake(Connection& connection, const char* status, const char* why, Clock::time_point now);
    bool whoIs(int id, AccountDirectory::Account& account) const;
    bool feedFrames(int id, Connection& connection, const char* bytes, size_t length, Clock::time_point now);
    void handleFrame(int id, Connection& connection, int opcode, const std::string& payload);
    Bytes hold(std::string bytes);
    void queue(Connection& connection, std::string bytes);
    void queue(Connection& connection, const Bytes& bytes);
    // Lets go of the clients furthest behind until `more` bytes fit under the total cap; false
    // when they still do not.
    bool makeRoomFor(size_t more, int forId);
    // Drops a client's unsent frames (all but a partly sent first one) and queues its close.
    void dropBehind(int id, Connection& connection, const char* why);
    void closeWith(int id, Connection& connection, const std::string& payload);
    // Relays hear of a leaving client only between their own calls, never inside one.
    void settleLeavers();
    void send(const std::vector<int>& ids, const std::string& text);
    void drop(int id);

    RelayOptions _options;
    int _pvpListener = -1;
    int _chatListener = -1;
    int _wake[2] = {-1, -1};
    int _pvpPort = 0;
    int _chatPort = 0;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::map<int, Connection> _connections;
    std::map<uint32_t, int> _perAddress;
    std::map<AccountKey, int> _perAccount;
    int _upgraded = 0;
    size_t _evicted = 0;
    Clock::time_point _lastEvictionLogged;
    std::vector<std::pair<int, bool>> _leavers; // id, chat
    int _nextId = 1;
    Clock::time_point _acceptPausedUntil;
    Clock::time_point _lastPauseLogged;
    Clock::time_point _lastRefusalLogged;
    size_t _refused = 0;
    // Bytes of the frames alive, each counted once; shared with the frames' deleters.
    std::shared_ptr<std::atomic<size_t>> _held = std::make_shared<std::atomic<size_t>>(0);
    size_t _freedSinceTrim = 0;
    // Lines a client can repeat by reconnecting or misbehaving again.
    LogLimiter _log;
    PvpRelay _pvp;
    ChatRelay _chat;
};

} // namespace skirmora
