// Two programs played as two players play them, from their main menus against one local game
// server and its relays: each headless on an input script, watched through its dumps on
// wall-clock deadlines (the other game, the relay and the server answer in real time).
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "support/LocalRelays.h"
#include "support/LoopbackSocket.h"

namespace {

namespace fs = std::filesystem;
using Store = ember::host::UserDefaultsStore;

constexpr int kMultiplayStage = 7777;

struct Player {
    std::string name;
    std::string dir;
    pid_t pid = 0;
    bool ended = false;
    program_run::Outcome outcome;
};

// A member of a JSON reply text, "" when it is not there.
std::string member(const std::string& json, const char* name) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember(name) || !document[name].IsString())
        return "";
    return document[name].GetString();
}

Store::Object text(const std::string& value) {
    Store::Object object;
    object.kind = Store::Object::Kind::String;
    object.bytes = value;
    return object;
}

Store::Object integer(int64_t value) {
    Store::Object object;
    object.integer = value;
    return object;
}

// A device that has played before: its account registered on the server, kept in its own store.
bool prepareDevice(const Player& player, int serverPort) {
    const std::string reply =
        testing_support::LoopbackSocket::request(serverPort, "POST", "/qx/saveuser/", "id=-1&name=" + player.name);
    const size_t open = reply.find('{');
    const std::string json = open == std::string::npos ? "" : reply.substr(open);
    const std::string id = member(json, "result"), rid = member(json, "_id"), secret = member(json, "secret");
    if (id.empty() || secret.empty()) {
        ADD_FAILURE() << "no account for " << player.name << ": " << reply;
        return false;
    }
    const char* previous = getenv("XDG_DATA_HOME");
    const std::string kept = previous ? previous : "";
    setenv("XDG_DATA_HOME", (player.dir + "/home").c_str(), 1);
    const std::string path = Store::defaultPath();
    if (previous)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::create_directories(fs::path(path).parent_path());
    Store store(path);
    store.setObject("KEY_SERVER", integer(0));
    store.setObject("KEY_SAVED_ID", text(id));
    store.setObject("KEY_RID", text(rid));
    store.setObject("KEY_Name", text(player.name));
    store.setObject("KEY_SERVER_SECRET", text(secret));
    return store.synchronize();
}

const rapidjson::Value* battleOf(const rapidjson::Document& dump) {
    if (!dump.IsObject() || !dump.HasMember("battle") || !dump["battle"].IsObject()) return nullptr;
    return &dump["battle"];
}

int units(const rapidjson::Value& battle, const char* side) {
    int n = 0;
    if (!battle.HasMember("units") || !battle["units"].IsArray()) return -1;
    for (const rapidjson::Value& unit : battle["units"].GetArray())
        n += unit["side"].IsString() && std::string(unit["side"].GetString()) == side;
    return n;
}

bool shows(const rapidjson::Document& dump, const std::string& wanted) {
    if (!dump.IsObject() || !dump.HasMember("texts") || !dump["texts"].IsArray()) return false;
    for (const rapidjson::Value& shown : dump["texts"].GetArray())
        if (shown["text"].IsString() && wanted == shown["text"].GetString()) return true;
    return false;
}

// The game's frame dumps (named by their frame) written so far, oldest first.
std::vector<std::string> frameDumps(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 10 && name.compare(5, 5, ".json") == 0 && isdigit(static_cast<unsigned char>(name[0])))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first dump that shows this game in the PvP battle ("" while none does); a dump still being
// written does not parse and is read again on the next look.
std::string firstBattleDump(const Player& player, rapidjson::Document& into) {
    for (const std::string& name : frameDumps(player.dir)) {
        into.Parse(program_run::readFile(player.dir + "/" + name).c_str());
        if (into.HasParseError()) return "";
        const rapidjson::Value* battle = battleOf(into);
        // Once the fade into it is over, the battle holds both players' units.
        if (battle && (*battle)["stage"].IsInt() && (*battle)["stage"].GetInt() == kMultiplayStage &&
            units(*battle, "own") > 0 && units(*battle, "enemy") > 0)
            return name;
    }
    return "";
}

// Whether the program has ended by itself (it stays a zombie until it is waited for).
bool exited(const Player& player) {
    std::ifstream stat("/proc/" + std::to_string(player.pid) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return !stat || state == "Z";
}

void end(Player& player) {
    if (player.ended) return;
    kill(player.pid, SIGTERM);
    player.outcome = program_run::finish(player.dir, player.pid);
    player.ended = true;
}

// Two devices, each with its account, start the game against one server: from the main menu,
// "Multiplay" and "Quick match" find the other player, and "Battle" on both counts down into the
// same PvP battle.
TEST(MenuServerSession, TwoGamesMeetFromTheirMenusInOnePvpBattle) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const int port = relays.server().port();
    Player players[2];
    players[0].name = "Ann";
    players[1].name = "Bob";
    const std::string script = std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/menu-pvp.input";
    for (int i = 0; i < 2; ++i) {
        Player& player = players[i];
        player.dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/menu-pvp-" + player.name;
        fs::remove_all(player.dir);
        fs::create_directories(player.dir);
        ASSERT_TRUE(prepareDevice(player, port));
    }
    for (int i = 0; i < 2; ++i) {
        Player& player = players[i];
        player.pid = program_run::start(
            player.dir, {"--headless", "--size", "592x333", "--seed", std::to_string(i + 1), "--input", script},
            {{"XDG_DATA_HOME", player.dir + "/home"},
             {"SKIRMORA_SERVER", "http://127.0.0.1"},
             {"SKIRMORA_SERVER_PORTS", std::to_string(port) + "," + std::to_string(port)},
             {"SKIRMORA_PVP_SERVER", relays.pvpUrl()},
             {"SKIRMORA_PLAYER_ID", "player-" + player.name}});
        ASSERT_GT(player.pid, 0);
        std::printf("session menu-pvp (%s): screenshots, dumps and log in %s\n", player.name.c_str(),
                    player.dir.c_str());
    }

    rapidjson::Document battles[2];
    std::string found[2];
    // The script's frames are the deadline: each game quits at its end, however slowly it plays.
    while ((found[0].empty() || found[1].empty()) && !(exited(players[0]) && exited(players[1]))) {
        for (int i = 0; i < 2; ++i)
            if (found[i].empty()) found[i] = firstBattleDump(players[i], battles[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (Player& player : players) end(player);
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(found[i].empty()) << players[i].name << " never reached the PvP battle; log in " << players[i].dir
                                       << "\n"
                                       << players[i].outcome.err.substr(0, 2000);
        std::printf("%s in the battle from %s\n", players[i].name.c_str(), found[i].c_str());
    }

    // Each found the other: the ready room showed the other's name before the battle.
    for (int i = 0; i < 2; ++i) {
        bool named = false;
        for (const std::string& name : frameDumps(players[i].dir)) {
            if (name >= found[i]) break;
            rapidjson::Document dump;
            dump.Parse(program_run::readFile(players[i].dir + "/" + name).c_str());
            named = named || shows(dump, players[1 - i].name);
        }
        EXPECT_TRUE(named) << players[i].name << "'s room never showed " << players[1 - i].name;
    }
    // One battle: each game's HUD names the other player, and what each has of its own is what
    // the other has of its enemy.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(shows(battles[i], players[1 - i].name)) << players[i].name << "'s battle names no opponent";
    const rapidjson::Value& ann = *battleOf(battles[0]);
    const rapidjson::Value& bob = *battleOf(battles[1]);
    EXPECT_EQ(units(ann, "own"), units(bob, "enemy")) << found[0] << " " << found[1];
    EXPECT_EQ(units(ann, "enemy"), units(bob, "own")) << found[0] << " " << found[1];
}

} // namespace
