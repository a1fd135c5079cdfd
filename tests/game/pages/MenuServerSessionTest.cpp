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
#include <functional>
#include <thread>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "support/BuildPaths.h"
#include "support/LocalRelays.h"
#include "support/LoopbackSocket.h"
#include "support/RawHttpPost.h"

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

// Whether a drawn node's path names `wanted` as one of its parts.
bool hasNode(const rapidjson::Document& dump, const std::string& wanted) {
    if (!dump.IsObject() || !dump.HasMember("nodes") || !dump["nodes"].IsArray()) return false;
    for (const rapidjson::Value& node : dump["nodes"].GetArray())
        if (node["path"].IsString() && std::string(node["path"].GetString()).find("/" + wanted + "/") != std::string::npos)
            return true;
    return false;
}

// The opacity of the first text node whose text starts so, 2 when there is none.
double opacityOfText(const rapidjson::Document& dump, const std::string& start) {
    if (!dump.IsObject() || !dump.HasMember("nodes") || !dump["nodes"].IsArray()) return 2;
    for (const rapidjson::Value& node : dump["nodes"].GetArray())
        if (node.HasMember("text") && node["text"].IsString() &&
            std::string(node["text"].GetString()).rfind(start, 0) == 0 && node.HasMember("opacity"))
            return node["opacity"].GetDouble();
    return 2;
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

// Ann's and Bob's devices, each with its account, start the game against one server on the
// sessions `scripts` (Ann's first), their output in folders named after the first script.
void startPair(testing_support::LocalRelays& relays, const char* const scripts[2], PlayingGame players[2]) {
    const int port = relays.server().port();
    players[0].name = "Ann";
    players[1].name = "Bob";
    for (int i = 0; i < 2; ++i) {
        PlayingGame& player = players[i];
        player.dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + scripts[0] + "-" + player.name;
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
}

// The scripts' waits are the deadlines: each game quits at its end, however slowly it plays.
// Each prints only a player's lines, and the warnings the pair is meant to meet.
void finishPair(PlayingGame players[2], const std::vector<std::string>& warnings = {}) {
    for (int i = 0; i < 2; ++i) players[i].outcome = program_run::finish(players[i].dir, players[i].pid);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(players[i].outcome.exitCode, 0)
            << players[i].name << "'s session failed; log in " << players[i].dir << "\n"
            << players[i].outcome.why();
    for (int i = 0; i < 2; ++i)
        program_run::expectOnlyPlayerLines(players[i].outcome, players[i].name + "'s PvP battle from the main menu", warnings);
}

// Whether the game has ended, without reaping it.
bool ended(const PlayingGame& player) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(player.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Until both games hold what `done` asks (or one has ended), at most the seconds given.
bool untilBoth(PlayingGame players[2], const std::function<bool(const PlayingGame&)>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done(players[0]) && done(players[1])) return true;
        if (ended(players[0]) || ended(players[1])) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The account's PvP trophies as the server keeps them, "" while it keeps none (before a first result).
std::string keptTrophies(testing_support::LocalRelays& relays, const PlayingGame& player) {
    const std::string path = [&player] {
        const program_run::ScopedEnvironment home({{"XDG_DATA_HOME", player.dir + "/home"}});
        return Store::defaultPath();
    }();
    Store store(path);
    const Store::Object* id = store.objectForKey("KEY_SAVED_ID");
    const Store::Object* secret = store.objectForKey("KEY_SERVER_SECRET");
    if (!id || !secret) return "";
    rapidjson::Document reply;
    reply.Parse(testing_support::rawPost(relays.server().port(), "getuserdata",
                                         "id=" + id->bytes + "&multiplay_trophy=1", secret->bytes)
                    .c_str());
    if (reply.HasParseError() || !reply.IsObject() || !reply.HasMember("multiplay_trophy")) return "";
    const rapidjson::Value& value = reply["multiplay_trophy"];
    return value.IsString() ? value.GetString() : value.IsInt64() ? std::to_string(value.GetInt64()) : "";
}

// Two devices, each with its account, start the game against one server: from the main menu,
// "Multiplay" and "Quick match" find the other player, and "Battle" on both counts down into the
// same PvP battle. Ann taps where 3x stands in other battles; a minute in, both games hold the
// same units; then Ann leaves through Menu and Exit: her game shows the battle lost, Bob's at
// once the battle won, both stopped at one clock with the same units.
TEST(MenuServerSession, TwoGamesMeetInOnePvpBattleKeepOneClockAndBothSeeItsEnd) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    PlayingGame players[2];
    const char* const scripts[2] = {"menu-pvp", "menu-pvp-opponent"};
    ASSERT_NO_FATAL_FAILURE(startPair(relays, scripts, players));
    ASSERT_NO_FATAL_FAILURE(finishPair(players));

    // Each found the other: the ready room showed the other's name before the battle.
    for (int i = 0; i < 2; ++i) {
        const Dump room(players[i], "02-room.json");
        EXPECT_FALSE(room.battle);
        EXPECT_TRUE(shows(room.document, players[1 - i].name)) << players[i].name << "'s room shows no opponent";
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

// Ann leaves the ready room in its countdown: Bob's room says the link to her is lost, builds no
// battle, and its OK closes it. They meet again, and the relay stops answering in their PvP
// battle: each game's link check finds its ping unanswered, the battle ends without a result on
// both screens, a box says so, and its OK leads back to the main menu. Neither account's trophies
// move.
TEST(MenuServerSession, ALinkLostInAPvpBattleIsSaidOnBothScreensAndLeadsBackToTheMenu) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    PlayingGame players[2];
    const char* const scripts[2] = {"menu-pvp-lost", "menu-pvp-lost-opponent"};
    ASSERT_NO_FATAL_FAILURE(startPair(relays, scripts, players));
    const std::string trophiesBefore[2] = {keptTrophies(relays, players[0]), keptTrophies(relays, players[1])};
    // Both in the battle: the server and its relay stand still until both games have given the
    // link up (a ping, then the link check's 15 s), and go on for the way back to the menu.
    const bool battling = untilBoth(
        players, [](const PlayingGame& player) { return fs::exists(player.dir + "/battle.json"); }, 600.0);
    const pid_t server = relays.server().pid();
    if (battling) kill(server, SIGSTOP);
    const bool lost = battling && untilBoth(
                                      players,
                                      [](const PlayingGame& player) {
                                          return program_run::readFile(player.dir + "/err").find("the link is lost") !=
                                                 std::string::npos;
                                      },
                                      180.0);
    kill(server, SIGCONT);
    EXPECT_TRUE(battling) << "the games never both reached the battle";
    EXPECT_TRUE(lost) << "the games never both gave the link up";
    ASSERT_NO_FATAL_FAILURE(finishPair(players, {R"(multiplay: no answer to the ping for \d+ s, the link is lost)",
                                                 "multiplay: the link is lost; the battle ends without a result"}));

    const Dump left(players[0], "left.json"), roomLost(players[1], "room-lost.json"),
        roomClosed(players[1], "room-closed.json");
    EXPECT_FALSE(left.battle);
    EXPECT_FALSE(hasButton(left.document, "btnStart")) << "Ann's room is still open";
    EXPECT_FALSE(roomLost.battle) << "Bob's battle was built on a lost link";
    EXPECT_TRUE(shows(roomLost.document, "The link to your opponent is lost. The room is closed."));
    EXPECT_FALSE(roomClosed.battle);
    EXPECT_FALSE(hasButton(roomClosed.document, "btnStart")) << "Bob's room is still open";
    EXPECT_TRUE(hasButton(roomClosed.document, "btnMultiplay"));
    for (int i = 0; i < 2; ++i) {
        const PlayingGame& player = players[i];
        const Dump box(player, "lost.json");
        ASSERT_TRUE(box.battle) << player.name;
        EXPECT_FALSE((*box.battle)["result"]["open"].GetBool()) << player.name << " sees a result";
        EXPECT_TRUE(shows(box.document, "The link to your opponent is lost. The battle ends without a result."))
            << player.name;
        const Dump menu(player, "menu-again.json");
        EXPECT_FALSE(menu.battle) << player.name << " is still in the battle";
        EXPECT_TRUE(hasButton(menu.document, "btnMultiplay")) << player.name << " is not on the main menu";
        EXPECT_EQ(keptTrophies(relays, player), trophiesBefore[i]) << player.name << "'s trophies moved";
    }
}

// The ready room alone, on both screen shapes: the opponent's side says there is none yet, then
// that one is looked for; the picked race is framed, nothing stands over another (the screen check
// of every dump), and the X leads back to the menu. Once it opens under the roulette's prize bar
// on a screen turned to 4:3, which the bar's plates must leave clear, and the menu's game id steps out of their way.
TEST(MenuServerSession, TheReadyRoomAloneSaysWhatItWaitsForOnBothScreenShapes) {
    // The server's clock on a day whose roulette runs.
    testing_support::LocalRelays relays({"--clock", "1780315200"});
    ASSERT_TRUE(relays.isRunning());
    const struct {
        const char* script;
        const char* size;
        const char* menu;
        const char* name; // an account of its own on the one server
        const char* seed; // the turned run's seed spins lumber, whose bar slides in
        bool underPrizeBar;
    } shapes[] = {{"menu-pvp-room", "592x333", "04-menu.json", "Ann", "1", false},
                  {"menu-pvp-room-tablet", "1024x768", "03-menu.json", "Amy", "1", false},
                  {"menu-pvp-room-turned", "1136x640", "03-menu.json", "Ada", "2", true}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.script);
        PlayingGame player;
        player.name = shape.name;
        player.dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + shape.script;
        fs::remove_all(player.dir);
        fs::create_directories(player.dir);
        ASSERT_TRUE(prepareDevice(player, relays.server().port()));
        program_run::Environment device = program_run::localServer(player.dir + "/home", relays.server().port());
        device.emplace_back("SKIRMORA_PVP_SERVER", relays.pvpUrl());
        const std::string script = std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + shape.script + ".input";
        player.pid = program_run::start(
            player.dir, {"--headless", "--size", shape.size, "--seed", shape.seed, "--draw-every", "8", "--input", script},
            device);
        ASSERT_GT(player.pid, 0);
        player.outcome = program_run::finish(player.dir, player.pid);
        ASSERT_EQ(player.outcome.exitCode, 0) << player.outcome.why();
        const Dump room(player, "01-room.json");
        EXPECT_TRUE(shows(room.document, "No opponent yet"));
        if (shape.underPrizeBar) {
            EXPECT_TRUE(hasNode(room.document, "ndTopBar")) << "the prize bar was gone";
            // The menu under the standing bar: its screen check finds the game id under no plate.
            const Dump menu(player, "00-menu-bar.json");
            EXPECT_TRUE(hasNode(menu.document, "ndTopBar")) << "the prize bar was gone";
            EXPECT_LT(opacityOfText(menu.document, "Game ID: "), 0.05) << "the game id stands under the bar";
        }
        EXPECT_TRUE(shows(Dump(player, "02-search.json").document, "Waiting for an opponent"));
        EXPECT_TRUE(hasButton(Dump(player, shape.menu).document, "btnMultiplay")) << "the X led back to the menu";
    }
}

} // namespace
