#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommitQueue.h"
#include "DescriptorShares.h"
#include "ScriptedMode.h"

struct MHD_Daemon;
struct sockaddr_in;

namespace skirmora {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 8103;
    std::string tlsCertificate; // PEM text; https when set
    std::string tlsKey;
    unsigned maxConnections = 1024;
    unsigned maxConnectionsPerAddress = 64;
    // What the process's descriptors allow now (fewer connections than asked when they are short).
    const DescriptorShares* descriptors = nullptr;
    // A connection that sends nothing for this long (also in the middle of a request) is closed.
    unsigned idleSeconds = 30;
    // A request (headers and body) not all in this long after it began closes its connection,
    // however steadily its bytes trickle in.
    double requestSeconds = 30;
};

// The HTTP side: a few threads poll all connections, keep-alive, bodies up to 4 MB; every JSON
// reply goes out as valid UTF-8. A request that waits for the command thread is set aside until
// its reply comes, so no thread waits for it and no thread is made for a connection. Connections
// are accepted here, not by the HTTP library, so that a shortage of descriptors pauses accepting
// instead of spinning, and so that the caps per address leave room for the others.
class HttpServer {
public:
    HttpServer(CommitQueue& commands, ScriptedMode& script);
    ~HttpServer();

    bool start(const ServerOptions& options);
    void stop();
    uint16_t port() const { return _port; }

    // Called by the HTTP library; public only for its C callbacks.
    int handle(void* connection, const char* url, const char* method, const char* uploadData, size_t* uploadSize,
               void** state);
    void connectionStarted(void* connection, void** socketContext);
    // A request set aside gets its reply (or is to be closed unanswered); any thread.
    void answer(void* connection, void* state, Reply reply, bool hangUp = false);
    void connectionClosed(void* socketContext);
    void requestCompleted(void* connection);
    // A line of the library's own log: one a second at most, so that a flood of closed or cut
    // connections cannot fill the disk.
    void libraryLine(const char* line);

private:
    using Clock = std::chrono::steady_clock;
    struct Tracked {
        uint64_t number = 0;
        int fd = -1;
        uint32_t address = 0;
        bool receiving = true; // a request (or the wait for one) is under way
        bool cut = false;
        bool released = false; // its slot counted free before the library has closed it
        Clock::time_point began;
    };
    void acceptLoop();
    void take(int fd, const sockaddr_in& peer, unsigned length);
    // Sets the request aside until answer() is called for it; false once the server is stopping.
    bool setAside(void* connection);
    // A scripted delay or silence, waited out beside the polling threads.
    void holdScripted(void* connection, void* state, const ScriptedMode::Plan& plan, const Request& request, int fd);
    void dispatch(void* connection, void* state, const ScriptedMode::Plan& plan, const Request& request, int fd);
    // Whether one more connection from this address leaves room enough for the other addresses;
    // the tracked lock is held.
    bool admit(uint32_t address);
    // Counts a connection of this address when admitted; takes the tracked lock.
    bool count(uint32_t address);
    unsigned heldBy(uint32_t address) const;
    unsigned currentCap() const;
    // Closes a waiting connection of the address holding most, when it holds more than `held`.
    bool evictFor(unsigned held);
    void cut(Tracked& tracked);
    // Closes the requests overdue and the connections whose clients have gone.
    void sweep(Clock::time_point now);
    // One connection of this address less; the tracked lock is held.
    void release(uint32_t address);
    static void* trackedOf(void* connection);

    CommitQueue& _commands;
    ScriptedMode& _script;
    MHD_Daemon* _daemon = nullptr;
    ServerOptions _options;
    int _listener = -1;
    int _wake[2] = {-1, -1};
    std::thread _acceptor;
    uint16_t _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<uint64_t> _connections{0};
    // Connections the library has started and not yet closed.
    std::atomic<unsigned> _inLibrary{0};
    // Guards the tracked connections and the counts; a connection's descriptor stays open until
    // the library has told of its close, which takes this lock first.
    std::mutex _trackedMutex;
    std::map<Tracked*, bool> _tracked;
    std::map<uint32_t, unsigned> _perAddress;
    unsigned _total = 0;
    size_t _evicted = 0;
    Clock::time_point _evictionLogged;
    Clock::time_point _swept;
    // Requests set aside and not yet answered: the library must not stop while one is.
    std::mutex _asideMutex;
    std::condition_variable _asideDone;
    size_t _aside = 0;
    bool _asideClosed = false;
    std::vector<std::thread> _scripted;
    std::mutex _libraryLogMutex;
    Clock::time_point _libraryLogged;
    size_t _libraryLinesLeftOut = 0;
};

} // namespace skirmora
