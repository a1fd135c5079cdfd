#pragma once

#include "support/LocalServer.h"

#include <map>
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

    // An account registered on the server under this name (with the saved fields given, as
    // "gold=120"; "multiplay_trophy=N" is written into the server's database), whose secret a
    // relay handshake carries; the same one for the same name.
    struct Player {
        std::string id;
        std::string rid;
        std::string secret;
    };
    Player player(const std::string& name, const std::string& fields = "");

private:
    std::string _portFile;
    std::map<std::string, Player> _players;
    std::unique_ptr<LocalServer> _server;
    int _pvpPort = 0;
    int _chatPort = 0;
};

} // namespace testing_support
