// Two programs played as two players play them, from their main menus against one local game
// server and its relays: each headless on an input script whose waits meet the other game, the
// relay and the server in real time; the dumps are read once both games have ended.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

struct PlayingGame {
    std::string name;
    std::string dir;
    pid_t pid = 0;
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
bool prepareDevice(const PlayingGame& player, int serverPort) {
    const std::string reply =
        testing_support::LoopbackSocket::request(serverPort, "POST", "/qx/saveuser/", "id=-1&name=" + player.name);
    const size_t open = reply.find('{');
    const std::string json = open == std::string::npos ? "" : reply.substr(open);
    const std::string id = member(json, "result"), rid = member(json, "_id"), secret = member(json, "secret");
    if (id.empty() || secret.empty()) {
        ADD_FAILURE() << "no account for " << player.name << ": " << reply;
        return false;
    }
    const std::string path = [&player] {
        const program_run::ScopedEnvironment home({{"XDG_DATA_HOME", player.dir + "/home"}});
        return Store::defaultPath();
    }();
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

// The text of the shown text node of that name, "" when none shows.
std::string textNamed(const rapidjson::Document& dump, const std::string& name) {
    if (!dump.IsObject() || !dump.HasMember("texts") || !dump["texts"].IsArray()) return "";
    for (const rapidjson::Value& shown : dump["texts"].GetArray())
        if (shown["name"].IsString() && name == shown["name"].GetString() && shown["text"].IsString())
            return shown["text"].GetString();
    return "";
}

bool hasButton(const rapidjson::Document& dump, const std::string& wanted) {
    if (!dump.IsObject() || !dump.HasMember("buttons") || !dump["buttons"].IsArray()) return false;
    for (const rapidjson::Value& button : dump["buttons"].GetArray())
        if (button["name"].IsString() && wanted == button["name"].GetString()) return true;
    return false;
}

// The unit types of a side, sorted.
std::vector<int> army(const rapidjson::Value& battle, const char* side) {
    std::vector<int> types;
    if (!battle.HasMember("units") || !battle["units"].IsArray()) return types;
    for (const rapidjson::Value& unit : battle["units"].GetArray())
        if (unit["side"].IsString() && std::string(unit["side"].GetString()) == side)
            types.push_back(unit["type"].GetInt());
    std::sort(types.begin(), types.end());
    return types;
}

double worldNumber(const rapidjson::Value& battle, const char* name) {
    if (!battle.HasMember("world")) return -1.0;
    const rapidjson::Value& world = battle["world"];
    return world.IsObject() && world.HasMember(name) && world[name].IsNumber() ? world[name].GetDouble() : -1.0;
}

// A dump the game wrote, and its battle section (null when it holds none).
struct Dump {
    rapidjson::Document document;
    const rapidjson::Value* battle = nullptr;
    Dump(const PlayingGame& player, const std::string& name) {
        document.Parse(program_run::readFile(player.dir + "/" + name).c_str());
        if (!document.HasParseError()) battle = battleOf(document);
    }
};

// Two devices, each with its account, start the game against one server: from the main menu,
// "Multiplay" and "Quick match" find the other player, and "Battle" on both counts down into the
// same PvP battle. Ann taps where 3x stands in other battles; a minute in, both games hold the
// same units; then Ann leaves through Menu and Exit: her game shows the battle lost, Bob's at
// once the battle won, both stopped at one clock with the same units.
TEST(MenuServerSession, TwoGamesMeetInOnePvpBattleKeepOneClockAndBothSeeItsEnd) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const int port = relays.server().port();
    PlayingGame players[2];
    players[0].name = "Ann";
    players[1].name = "Bob";
    const char* scripts[2] = {"menu-pvp", "menu-pvp-opponent"};
    for (int i = 0; i < 2; ++i) {
        PlayingGame& player = players[i];
        player.dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/menu-pvp-" + player.name;
        fs::remove_all(player.dir);
        fs::create_directories(player.dir);
        ASSERT_TRUE(prepareDevice(player, port));
    }
    for (int i = 0; i < 2; ++i) {
        PlayingGame& player = players[i];
        const std::string script = std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + scripts[i] + ".input";
        program_run::Environment device = program_run::localServer(player.dir + "/home", port);
        device.emplace_back("SKIRMORA_PVP_SERVER", relays.pvpUrl());
        device.emplace_back("SKIRMORA_PLAYER_ID", "player-" + player.name);
        player.pid = program_run::start(
            player.dir, {"--headless", "--size", "592x333", "--seed", std::to_string(i + 1), "--input", script},
            device);
        ASSERT_GT(player.pid, 0);
        std::printf("session %s (%s): screenshots, dumps and log in %s\n", scripts[i], player.name.c_str(),
                    player.dir.c_str());
    }
    // The scripts' waits are the deadlines: each game quits at its end, however slowly it plays.
    for (PlayingGame& player : players) player.outcome = program_run::finish(player.dir, player.pid);
    for (const PlayingGame& player : players)
        ASSERT_EQ(player.outcome.exitCode, 0) << player.name << "'s session failed; log in " << player.dir << "\n"
                                              << player.outcome.why();
    for (const PlayingGame& player : players)
        program_run::expectOnlyPlayerLines(player.outcome, player.name + "'s PvP battle from the main menu");

    // Each found the other: the ready room showed the other's name before the battle.
    for (int i = 0; i < 2; ++i) {
        bool named = false;
        for (const std::string& name : frameDumps(players[i].dir)) {
            const Dump room(players[i], name);
            named = named || (!room.battle && shows(room.document, players[1 - i].name));
        }
        EXPECT_TRUE(named) << players[i].name << "'s room never showed " << players[1 - i].name;
    }
    // One battle: each game's HUD names the other player.
    for (int i = 0; i < 2; ++i) {
        const Dump start(players[i], "battle.json");
        ASSERT_TRUE(start.battle) << players[i].name;
        EXPECT_EQ((*start.battle)["stage"].GetInt(), kMultiplayStage);
        EXPECT_TRUE(shows(start.document, players[1 - i].name)) << players[i].name << "'s battle names no opponent";
    }

    // No speed button to press: Ann's tap where 3x stands in other battles leaves the speed at 1.
    const Dump pressed(players[0], "after-3x.json");
    ASSERT_TRUE(pressed.battle);
    EXPECT_EQ(worldNumber(*pressed.battle, "gameSpeed"), 1.0);
    EXPECT_FALSE(hasButton(pressed.document, "btn3xFast"));
    EXPECT_FALSE(hasButton(pressed.document, "btn2xFast"));

    // A minute in, as each game's clock shows it: what each has of its own is what the other has
    // of its enemy.
    const Dump ann(players[0], "minute.json"), bob(players[1], "minute.json");
    ASSERT_TRUE(ann.battle && bob.battle) << "a minute's dump holds no battle";
    EXPECT_GE(worldNumber(*ann.battle, "elapsedTime"), 60.0);
    EXPECT_FALSE(army(*ann.battle, "own").empty());
    EXPECT_EQ(army(*ann.battle, "own"), army(*bob.battle, "enemy"));
    EXPECT_EQ(army(*ann.battle, "enemy"), army(*bob.battle, "own"));

    // Ann left: her game shows the loss, Bob's the win, each with every line of its numbers.
    const Dump annEnd(players[0], "result.json"), bobEnd(players[1], "result.json");
    for (const Dump* end : {&annEnd, &bobEnd}) {
        const std::string& name = players[end == &annEnd ? 0 : 1].name;
        ASSERT_TRUE(end->battle) << name;
        EXPECT_TRUE((*end->battle)["result"]["open"].GetBool()) << name << " sees no result";
        EXPECT_EQ((*end->battle)["result"]["won"].GetBool(), end == &bobEnd) << name;
        for (const char* line : {"lblTime", "lblGold", "lblLumber", "lblProduce", "lblKill"})
            EXPECT_FALSE(textNamed(end->document, line).empty()) << name << "'s result has no number in " << line;
    }
    // One moment, Ann's leaving, stopped both worlds: after her 3x the two clocks still agree
    // within a second, so Bob's win came as she left, and both hold the same units.
    const double annClock = worldNumber(*annEnd.battle, "elapsedTime"),
                 bobClock = worldNumber(*bobEnd.battle, "elapsedTime");
    EXPECT_GE(annClock, 80.0);
    EXPECT_LT(std::abs(annClock - bobClock), 1.0)
        << "Ann left at " << annClock << " s, Bob won at " << bobClock << " s";
    EXPECT_LT(std::abs(worldNumber(*annEnd.battle, "frame") - worldNumber(*bobEnd.battle, "frame")), 60.0);
    EXPECT_EQ(army(*annEnd.battle, "own"), army(*bobEnd.battle, "enemy"));
    EXPECT_EQ(army(*annEnd.battle, "enemy"), army(*bobEnd.battle, "own"));
}

} // namespace
