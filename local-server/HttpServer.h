#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "CommitQueue.h"
#include "ScriptedMode.h"

struct MHD_Daemon;

namespace skirmora {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 8103;
    std::string tlsCertificate; // PEM text; https when set
    std::string tlsKey;
    unsigned maxConnections = 1024;
    unsigned maxConnectionsPerAddress = 256;
    // A connection that sends nothing for this long (also in the middle of a request) is closed.
    unsigned idleSeconds = 30;
};

// The HTTP side: one thread per connection, keep-alive, bodies up to 4 MB; every JSON reply
// goes out as valid UTF-8.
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
    void connectionStarted(void** socketContext);

private:
    CommitQueue& _commands;
    ScriptedMode& _script;
    MHD_Daemon* _daemon = nullptr;
    uint16_t _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<uint64_t> _connections{0};
};

} // namespace skirmora
