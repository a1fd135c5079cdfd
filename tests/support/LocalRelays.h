#pragma once

#include "support/LocalServer.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The local server with its PvP and chat relays on free loopback ports.
class LocalRelays {
public:
    explicit LocalRelays(const std::vector<std::string>& extraArguments = {}, int descriptorLimit = 0);
    bool isRunning() const { return _pvpPort != 0 && _chatPort != 0; }
    std::string pvpUrl() const { return "http://127.0.0.1:" + std::to_string(_pvpPort); }
    std::string chatUrl() const { return "http://127.0.0.1:" + std::to_string(_chatPort); }
    int pvpPort() const { return _pvpPort; }
    int chatPort() const { return _chatPort; }
    LocalServer& server() { return *_server; }

private:
    std::string _portFile;
    std::unique_ptr<LocalServer> _server;
    int _pvpPort = 0;
    int _chatPort = 0;
};

} // namespace testing_support
