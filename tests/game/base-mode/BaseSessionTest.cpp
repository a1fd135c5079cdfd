// The base hub played as a player plays it: the program on the scripts of sessions/ against a
// local server, from the main menu into the base and back after a restart.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A device with its own settings folder, pointed at a local server, for the sessions played on it.
struct LocalDevice {
    testing_support::LocalServer server;
    std::string home;
    explicit LocalDevice(const std::string& name) : home(std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const std::string port = std::to_string(server.port());
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("SKIRMORA_SERVER", "http://127.0.0.1", 1);
        setenv("SKIRMORA_SERVER_PORTS", (port + "," + port).c_str(), 1);
    }
    ~LocalDevice() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("SKIRMORA_SERVER");
        unsetenv("SKIRMORA_SERVER_PORTS");
    }
    // An integer setting written as the game writes it, before the program starts.
    bool give(const std::string& key, int value) const {
        const std::string path = home + "/skirmora/UserDefaults.plist";
        std::string text = program_run::readFile(path);
        const size_t end = text.rfind("</dict>");
        if (end == std::string::npos || text.find("<key>" + key + "</key>") != std::string::npos) return false;
        text.insert(end, "<key>" + key + "</key><integer>" + std::to_string(value) + "</integer>\n");
        std::ofstream out(path, std::ios::trunc);
        out << text;
        return static_cast<bool>(out);
    }
};

// The shop's building offers on its list, left to right (the template waits off screen).
std::vector<const rapidjson::Value*> buildingOffers(const rapidjson::Document& dump) {
    std::vector<const rapidjson::Value*> found;
    if (!dump.IsObject() || !dump.HasMember("buttons")) return found;
    for (const auto& b : dump["buttons"].GetArray())
        if (std::string(b["name"].GetString()) == "btnBuildingTemp" && b["x"].GetFloat() > 0) found.push_back(&b);
    std::sort(found.begin(), found.end(), [](const rapidjson::Value* a, const rapidjson::Value* b) {
        return (*a)["x"].GetFloat() < (*b)["x"].GetFloat();
    });
    return found;
}

TEST(BaseSession, ANewPlayerBuildsCollectsAndUpgradesAndFindsTheBaseAgainAfterARestart) {
    LocalDevice device("base-home");
    ASSERT_TRUE(device.server.isRunning());
    testing_support::LocalServer& server = device.server;
    const Played registered = play("menu-new-device");
    const Played first = play("base-first");
    const Played again = play("base-again");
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

    // The tutorial's reward is in, then the mine's gold is collected and counted up.
    EXPECT_EQ(shown(first.dump("05-price.json"), "lblGold"), "3000");
    const int counted = std::atoi(shown(first.dump("07-counted.json"), "lblGold").c_str());
    EXPECT_GT(counted, 3000) << "the counter rises after the collection";

    // A tree is cut by the worker over time: the worker is busy, then free with the lumber in.
    EXPECT_EQ(shown(first.dump("09-cutting.json"), "lblWorker"), "0/1");
    EXPECT_TRUE(buttonOnScreen(first.dump("09-cutting.json"), "btnComplete"));
    const rapidjson::Document cut = first.dump("10-cut.json");
    EXPECT_EQ(countUnits(cut, 44), 25);
    EXPECT_EQ(shown(cut, "lblWorker"), "1/1");
    EXPECT_EQ(shown(cut, "lblTree"), "3040");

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

TEST(BaseSession, ANewPlayerBuysAFarmInTheShopAndPlacesItInTheBase) {
    LocalDevice device("shop-home");
    ASSERT_TRUE(device.server.isRunning());
    const Played registered = play("menu-new-device");
    ASSERT_EQ(registered.outcome.exitCode, 0) << registered.outcome.err;
    // Gold and lumber for a farm, as the game keeps them on the device.
    ASSERT_TRUE(device.give("coinCount", 1000));
    ASSERT_TRUE(device.give("KEY_TREE_COUNT", 500));
    device.server.clearLog();
    const Played shop = play("base-shop");
    ASSERT_EQ(shop.outcome.exitCode, 0) << shop.outcome.err;
    EXPECT_EQ(shown(shop.dump("02-hub.json"), "lblGold"), "1000");

    // The hub's shop opens on the building tab: the mine is at its limit, the farm affordable.
    const rapidjson::Document offered = shop.dump("03-shop.json");
    const std::vector<const rapidjson::Value*> offers = buildingOffers(offered);
    ASSERT_EQ(offers.size(), 6u);
    EXPECT_FALSE((*offers[0])["enabled"].GetBool()) << "the one mine the castle allows stands";
    EXPECT_TRUE((*offers[2])["enabled"].GetBool()) << "the farm";
    bool farmCount = false;
    for (const auto& text : offered["texts"].GetArray())
        farmCount |=
            std::string(text["name"].GetString()) == "lblCount" && text["text"].GetString() == std::string("0/2");
    EXPECT_TRUE(farmCount);

    // The offer closes the shop and starts the placement; OK builds the farm and pays for it.
    const rapidjson::Document placing = shop.dump("04-placing.json");
    EXPECT_TRUE(buttonOnScreen(placing, "btnOk"));
    EXPECT_TRUE(buildingOffers(placing).empty());
    const rapidjson::Document placed = shop.dump("07-counted.json");
    EXPECT_EQ(countUnits(placed, 9), 1);
    EXPECT_EQ(shown(placed, "lblGold"), "3850");
    EXPECT_EQ(shown(placed, "lblTree"), "3425");
    EXPECT_EQ(shown(placed, "lblWorker"), "0/1") << "the worker builds it";
    EXPECT_FALSE(buttonOnScreen(placed, "btnOk"));

    // The server has the paid gold and lumber and the base with the farm at work.
    std::string last;
    for (const auto& request : device.server.requests())
        if (request.path.find("saveuser") != std::string::npos && request.body.find("buildings=") != std::string::npos)
            last = request.body;
    EXPECT_NE(last.find("gold=3850&tree=3425&"), std::string::npos) << last;
    EXPECT_NE(last.find("_9%2F0%2F"), std::string::npos) << last;
}

} // namespace
