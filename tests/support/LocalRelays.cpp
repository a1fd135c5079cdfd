#include "support/LocalRelays.h"

#include "support/RawHttpPost.h"
#include "support/TestPaths.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

LocalRelays::LocalRelays(const std::vector<std::string>& extraArguments, int descriptorLimit) {
    static int count = 0;
    _portFile = makeTempDir("relays-" + std::to_string(++count)) + "/relay-ports";
    std::vector<std::string> arguments = {"--pvp-port", "0", "--chat-port", "0", "--relay-port-file", _portFile};
    // A database file, so that a player's PvP trophies (kept by the server alone) can be set.
    if (std::find(extraArguments.begin(), extraArguments.end(), "--db") == extraArguments.end())
        arguments.insert(arguments.end(), {"--db", _portFile.substr(0, _portFile.rfind('/')) + "/game.db"});
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    _server = std::make_unique<LocalServer>(arguments, descriptorLimit);
    if (!_server->isRunning()) return;
    // The relays' port file is written before the HTTP one the server waited for.
    for (int i = 0; i < 500 && !_pvpPort; ++i) {
        std::ifstream in(_portFile);
        if (!(in >> _pvpPort >> _chatPort)) {
            _pvpPort = _chatPort = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

LocalRelays::Player LocalRelays::player(const std::string& name, const std::string& fields) {
    auto known = _players.find(name);
    if (known != _players.end()) return known->second;
    // PvP trophies are the server's own: they go into its database, the rest comes with the registration.
    const std::string pvp = "multiplay_trophy=";
    std::string saved, trophies;
    std::istringstream pairs(fields);
    for (std::string pair; std::getline(pairs, pair, '&');) {
        if (pair.rfind(pvp, 0) == 0)
            trophies = pair.substr(pvp.size());
        else if (!pair.empty())
            saved += "&" + pair;
    }
    rapidjson::Document reply;
    const std::string body = rawPost(_server->port(), "saveuser", "id=-1&name=" + name + saved);
    reply.Parse(body.c_str());
    Player player;
    if (reply.IsObject() && reply.HasMember("result") && reply["result"].IsString() && reply.HasMember("secret") &&
        reply["secret"].IsString()) {
        player.id = reply["result"].GetString();
        if (reply.HasMember("_id") && reply["_id"].IsString()) player.rid = reply["_id"].GetString();
        player.secret = reply["secret"].GetString();
        if (!trophies.empty() && !_server->storeField(player.id, "multiplay_trophy", trophies)) return Player();
        _players[name] = player;
    }
    return player;
}

} // namespace testing_support
