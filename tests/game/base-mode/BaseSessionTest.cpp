// The base hub played as a player plays it: the program on the scripts of sessions/ against a
// local server, from the main menu into the base and back after a restart.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/LocalServer.h"

namespace {

struct Played {
    std::string dir;
    program_run::Outcome outcome;
    rapidjson::Document dump(const std::string& name) const {
        rapidjson::Document doc;
        doc.Parse(program_run::readFile(dir + "/" + name).c_str());
        if (doc.HasParseError() || !doc.IsObject()) ADD_FAILURE() << "no dump " << dir << "/" << name;
        return doc;
    }
};

Played play(const std::string& session) {
    Played played;
    played.dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + session;
    std::filesystem::remove_all(played.dir);
    std::filesystem::create_directories(played.dir);
    const std::string script = std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + session + ".input";
    played.outcome =
        program_run::run(played.dir, {"--headless", "--size", "592x333", "--seed", "1", "--input", script});
    std::printf("session %s: screenshots, dumps and log in %s\n", session.c_str(), played.dir.c_str());
    return played;
}

// The text a label of the top bar shows (the labels there stand above y 1200), or "".
std::string shown(const rapidjson::Document& dump, const char* name) {
    if (!dump.IsObject() || !dump.HasMember("texts")) return "";
    for (const auto& text : dump["texts"].GetArray())
        if (std::string(text["name"].GetString()) == name && text["y"].GetFloat() > 1200)
            return text["text"].GetString();
    return "";
}

bool buttonOnScreen(const rapidjson::Document& dump, const char* name) {
    if (!dump.IsObject() || !dump.HasMember("buttons")) return false;
    for (const auto& button : dump["buttons"].GetArray())
        if (std::string(button["name"].GetString()) == name && button["y"].GetFloat() > 0) return true;
    return false;
}

int countUnits(const rapidjson::Document& dump, int type) {
    int count = 0;
    if (!dump.IsObject() || !dump.HasMember("battle")) return 0;
    for (const auto& unit : dump["battle"]["units"].GetArray())
        count += unit["type"].GetInt() == type && std::string(unit["side"].GetString()) == "own";
    return count;
}

bool logged(const Played& played, const std::string& line) {
    return played.outcome.err.find(line) != std::string::npos;
}

TEST(BaseSession, ANewPlayerBuildsCollectsAndUpgradesAndFindsTheBaseAgainAfterARestart) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/base-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::string port = std::to_string(server.port());
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("SKIRMORA_SERVER", "http://127.0.0.1", 1);
    setenv("SKIRMORA_SERVER_PORTS", (port + "," + port).c_str(), 1);
    const Played registered = play("menu-new-device");
    const Played first = play("base-first");
    const Played again = play("base-again");
    unsetenv("XDG_DATA_HOME");
    unsetenv("SKIRMORA_SERVER");
    unsetenv("SKIRMORA_SERVER_PORTS");
    ASSERT_EQ(registered.outcome.exitCode, 0) << registered.outcome.err;
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.err;
    ASSERT_EQ(again.outcome.exitCode, 0) << again.outcome.err;

    // The first base: castle, mine and 26 trees, one free worker.
    const rapidjson::Document hub = first.dump("02-hub.json");
    EXPECT_EQ(countUnits(hub, 7), 1);
    EXPECT_EQ(countUnits(hub, 11), 1);
    EXPECT_EQ(countUnits(hub, 44), 26);
    EXPECT_EQ(shown(hub, "lblWorker"), "1/1");
    EXPECT_TRUE(buttonOnScreen(first.dump("03-castle.json"), "btnUpgrade"));

    // The upgrade is refused for gold, then the mine's gold is collected and counted up.
    EXPECT_TRUE(logged(first, "BattleHud toast: Not enough gold"));
    EXPECT_EQ(shown(first.dump("05-no-gold.json"), "lblGold"), "0");
    const int counted = std::atoi(shown(first.dump("07-counted.json"), "lblGold").c_str());
    EXPECT_GT(counted, 0) << "the counter rises after the collection";

    // A tree is cut by the worker over time: the worker is busy, then free with the lumber in.
    EXPECT_EQ(shown(first.dump("09-cutting.json"), "lblWorker"), "0/1");
    EXPECT_TRUE(buttonOnScreen(first.dump("09-cutting.json"), "btnComplete"));
    const rapidjson::Document cut = first.dump("10-cut.json");
    EXPECT_EQ(countUnits(cut, 44), 25);
    EXPECT_EQ(shown(cut, "lblWorker"), "1/1");
    EXPECT_EQ(shown(cut, "lblTree"), "40");

    // The castle's upgrade is paid and occupies the worker; the worker popup prices 600 gems.
    const rapidjson::Document upgrading = first.dump("11-upgrading.json");
    EXPECT_EQ(shown(upgrading, "lblWorker"), "0/1");
    EXPECT_TRUE(buttonOnScreen(upgrading, "btnComplete"));
    EXPECT_FALSE(buttonOnScreen(upgrading, "btnUpgrade"));
    EXPECT_TRUE(buttonOnScreen(first.dump("12-workers.json"), "btnBuy"));
    EXPECT_TRUE(logged(first, "BattleHud toast: Not enough gems"));

    // What the server was sent: the gold, the lumber and the base with the castle at work.
    std::string lastBuildings;
    for (const auto& request : server.requests())
        if (request.path.find("saveuser") != std::string::npos && request.body.find("buildings=") != std::string::npos)
            lastBuildings = request.body;
    EXPECT_NE(lastBuildings.find("buildings=7%2F0%2F14%2F15%2F"), std::string::npos) << lastBuildings;

    // After the restart the same base stands, the castle still at work.
    const rapidjson::Document back = again.dump("02-hub.json");
    EXPECT_EQ(countUnits(back, 44), 25);
    EXPECT_EQ(countUnits(back, 7), 1);
    EXPECT_EQ(shown(back, "lblWorker"), "0/1");
}

} // namespace
