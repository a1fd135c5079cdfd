#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "game/server/BuggyServerManager.h"
#include "support/RawHttpPost.h"
#include "tests/game/SettingsStore.h"

namespace game_test {

// The game's client asks the local server on `port`, whichever of its two servers is chosen.
inline void useLocalServer(int port) {
    ServerSettings settings;
    settings.port0 = settings.port1 = port;
    BuggyServerManager::setServerSettings(settings);
    BuggyServerManager::getInstance()->selectServerUrl();
}

// An account as the server hands it to a new device: its id, record id and signing secret.
struct LocalAccount {
    std::string id, rid, secret;
};

// Registers `name` on the local server at `port`; an empty account, with a failure added,
// when the server registers none.
inline LocalAccount registerAccount(int port, const std::string& name) {
    rapidjson::Document reply;
    reply.Parse(testing_support::rawPost(port, "saveuser", "id=-1&name=" + name).c_str());
    auto text = [&](const char* key) { return reply.IsObject() && reply.HasMember(key) && reply[key].IsString(); };
    if (!text("result") || !text("_id") || !text("secret")) {
        ADD_FAILURE() << "the server registered no " << name;
        return {};
    }
    return {reply["result"].GetString(), reply["_id"].GetString(), reply["secret"].GetString()};
}

// This device holds `account`, in its settings and in the running client, as a registration leaves it.
inline void holdAccount(const LocalAccount& account) {
    store()->setStringForKey("KEY_SAVED_ID", account.id);
    store()->setStringForKey("KEY_RID", account.rid);
    store()->setStringForKey(BuggyServerManager::kSecretKey, account.secret);
    BuggyServerManager::getInstance()->userId = account.id;
    BuggyServerManager::getInstance()->rid = account.rid;
}

// One integer field of the account as the server keeps it; -1 when it has none.
inline long long accountField(int port, const LocalAccount& account, const std::string& name) {
    rapidjson::Document reply;
    reply.Parse(
        testing_support::rawPost(port, "getuserdata", "id=" + account.id + "&" + name + "=1", account.secret).c_str());
    return reply.IsObject() && reply.HasMember(name.c_str()) && reply[name.c_str()].IsInt64()
               ? reply[name.c_str()].GetInt64()
               : -1;
}

} // namespace game_test
