// The base hub played as a player plays it: the program on the scripts of sessions/ against a
// local server, from the main menu into the base and back after a restart.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PlayedDevice.h"
#include "Played.h"
#include "LocalDevice.h"
#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"

namespace {

using program_run::Played;

Played play(const std::string& session, const std::string& size = "592x333", const std::string& as = "") {
    return program_run::play(session, {}, {}, as, size);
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

// The battle section is null while the world is hidden behind a page.
bool worldShown(const rapidjson::Document& dump) {
    return dump.IsObject() && dump.HasMember("battle") && dump["battle"].IsObject();
}

// The world position of the player's first unit of a type, or (-1, -1).
std::pair<float, float> placeOf(const rapidjson::Document& dump, int type) {
    if (worldShown(dump))
        for (const auto& unit : dump["battle"]["units"].GetArray())
            if (unit["type"].GetInt() == type && std::string(unit["side"].GetString()) == "own")
                return {unit["world"][0].GetFloat(), unit["world"][1].GetFloat()};
    return {-1.0f, -1.0f};
}

using program_run::showsText;

// The bodies of the saves the server was sent that carry a field, in order.
std::vector<std::string> savesWith(const testing_support::LocalServer& server, const std::string& field) {
    std::vector<std::string> found;
    for (const auto& request : server.requests())
        if (request.path.find("saveuser") != std::string::npos && request.body.find(field) != std::string::npos)
            found.push_back(request.body);
    return found;
}

bool logged(const Played& played, const std::string& line) { return played.outcome.logged(line); }

// The entries of the inventory a save carries, each as its fields ("type/level/..."), in order.
std::vector<std::vector<int>> inventoryOf(const std::string& body) {
    std::vector<std::vector<int>> entries;
    const size_t at = body.find("inventory=");
    if (at == std::string::npos) return entries;
    std::string value = body.substr(at + 10, body.find('&', at) - at - 10);
    for (size_t slash; (slash = value.find("%2F")) != std::string::npos;) value.replace(slash, 3, "/");
    std::istringstream items(value);
    for (std::string item; std::getline(items, item, '_');) {
        if (item.empty()) continue;
        std::vector<int> fields;
        std::istringstream parts(item);
        for (std::string part; std::getline(parts, part, '/');) fields.push_back(std::atoi(part.c_str()));
        entries.push_back(fields);
    }
    return entries;
}

int gemsOf(const std::string& body) {
    const size_t at = body.find("gem=");
    return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 4);
}

using program_run::boxOf;

bool overlap(const std::vector<double>& a, const std::vector<double>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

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
    ASSERT_TRUE(writePlayedDevice(device.home, server.port(), "Tester"));
    const Played first = play("base-first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.err;
    program_run::expectOnlyPlayerLines(first.outcome, "the main menu into the first base");
    ASSERT_TRUE(device.give("KEY_GEM_COUNT", 650));
    ASSERT_TRUE(device.grant("gem=650"));
    const Played again = play("base-again");
    ASSERT_EQ(again.outcome.exitCode, 0) << again.outcome.err;
    device.newDevice("base-home-2");
    const Played restored = play("base-restore");
    ASSERT_EQ(restored.outcome.exitCode, 0) << restored.outcome.err;

    // The first base: castle, mine and 26 trees, one free worker.
    const rapidjson::Document& hub = first.dump("02-hub.json");
    EXPECT_EQ(countUnits(hub, 7), 1);
    EXPECT_EQ(countUnits(hub, 11), 1);
    EXPECT_EQ(countUnits(hub, 44), 26);
    // Every tree that stands on the base is one of its own, which a tap offers to cut.
    int wildTrees = 0;
    for (const auto& unit : hub["battle"]["units"].GetArray()) wildTrees += unit["type"].GetInt() == 22;
    EXPECT_EQ(wildTrees, 0);
    EXPECT_EQ(shown(hub, "lblWorker"), "1/1");
    EXPECT_TRUE(buttonOnScreen(first.dump("03-castle.json"), "btnUpgrade"));
    // The upgrade popup's time stands clear of the building's description and level.
    const rapidjson::Document& upgrade = first.dump("04-upgrade.json");
    const std::vector<double> description = boxOf(upgrade, "/infoLayer/lblDesc");
    const std::vector<double> level = boxOf(upgrade, "/infoLayer/lblLevel");
    for (const char* part : {"/ndUpgradeTime/lblTitle", "/ndUpgradeTime/lblTime"}) {
        const std::vector<double> time = boxOf(upgrade, part);
        ASSERT_TRUE(!time.empty() && !description.empty() && !level.empty()) << part;
        EXPECT_FALSE(overlap(time, description)) << part;
        EXPECT_FALSE(overlap(time, level)) << part;
    }

    // The tutorial's reward is in, then the mine's gold is collected and counted up.
    EXPECT_EQ(shown(first.dump("05-price.json"), "lblGold"), "3000");
    const int counted = std::atoi(shown(first.dump("07-counted.json"), "lblGold").c_str());
    EXPECT_GT(counted, 3000) << "the counter rises after the collection";

    // A tree is cut by the worker over time: the worker is busy, then free with the lumber in.
    EXPECT_EQ(shown(first.dump("09-cutting.json"), "lblWorker"), "0/1");
    EXPECT_TRUE(buttonOnScreen(first.dump("09-cutting.json"), "btnComplete"));
    const rapidjson::Document& cut = first.dump("10-cut.json");
    EXPECT_EQ(countUnits(cut, 44), 25);
    EXPECT_EQ(shown(cut, "lblWorker"), "1/1");
    EXPECT_EQ(shown(cut, "lblTree"), "3040");

    // The castle's upgrade is paid and occupies the worker; the worker popup prices 600 gems.
    const rapidjson::Document& upgrading = first.dump("11-upgrading.json");
    EXPECT_EQ(shown(upgrading, "lblWorker"), "0/1");
    EXPECT_TRUE(buttonOnScreen(upgrading, "btnComplete"));
    EXPECT_FALSE(buttonOnScreen(upgrading, "btnUpgrade"));
    EXPECT_TRUE(buttonOnScreen(first.dump("12-workers.json"), "btnBuy"));
    EXPECT_TRUE(logged(first, "BattleHud toast: Not enough gems"));

    // The castle dragged to the right stands there, and the server has it on its new tile.
    const std::pair<float, float> before = placeOf(first.dump("13-no-gems.json"), 7);
    const std::pair<float, float> moved = placeOf(first.dump("14-moved.json"), 7);
    ASSERT_GT(before.first, 0.0f);
    EXPECT_GT(moved.first, before.first + 100.0f) << "dragged to the right";
    const std::vector<std::string> bases = savesWith(server, "buildings=");
    ASSERT_FALSE(bases.empty());
    // The last save may come after the castle's upgrade ended: its two minutes are real time, and
    // the three sessions take longer than that on a loaded machine.
    const std::string movedTile = "%2F" + std::to_string(static_cast<int>(moved.first / 50.0f)) + "%2F";
    EXPECT_TRUE(bases.back().find("buildings=7%2F0" + movedTile) != std::string::npos ||
                bases.back().find("buildings=7%2F1" + movedTile) != std::string::npos)
        << bases.back();

    // After the restart the same base stands where the castle was dragged, the castle still at
    // work; on a slow machine its two minutes of real time may have run out by then, and the
    // finished level is what the server keeps.
    const rapidjson::Document& back = again.dump("02-hub.json");
    EXPECT_EQ(countUnits(back, 44), 25);
    EXPECT_EQ(countUnits(back, 7), 1);
    const std::string workers = shown(back, "lblWorker");
    if (workers != "0/1") {
        EXPECT_EQ(workers, "1/1");
        const std::vector<std::string> upgraded = savesWith(server, "buildings=7%2F1%2F");
        EXPECT_FALSE(upgraded.empty()) << "the worker is free, but no save has the castle at its next level";
    }
    EXPECT_NEAR(placeOf(back, 7).first, moved.first, 50.0f);

    // The three workers bought for 600 gems: four, three of them free; the server has the gems.
    EXPECT_TRUE(buttonOnScreen(again.dump("03-workers.json"), "btnBuy"));
    EXPECT_EQ(shown(again.dump("04-bought.json"), "lblWorker"), "3/4");
    const std::vector<std::string> gems = savesWith(server, "gem=");
    ASSERT_FALSE(gems.empty());
    EXPECT_NE(gems.back().find("gem=50"), std::string::npos) << gems.back();

    // A new device of the same account reads the base back from the server and shows it.
    const rapidjson::Document& fresh = restored.dump("02-hub.json");
    EXPECT_TRUE(logged(restored, "loadData strEquipped: 7/0/"));
    EXPECT_EQ(countUnits(fresh, 7), 1);
    EXPECT_EQ(countUnits(fresh, 11), 1);
    EXPECT_EQ(countUnits(fresh, 44), 25);
    EXPECT_NEAR(placeOf(fresh, 7).first, moved.first, 50.0f);
}

// A device that has played before, its tutorial taken, with the base every hub session starts from.
void giveStartingBase(const LocalDevice& device) {
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    ASSERT_TRUE(device.giveText("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_"));
    ASSERT_TRUE(device.giveFlag("KEY_BATTLE_TUTORIAL_DONE"));
    ASSERT_TRUE(device.grant("buildings=7%2F0%2F14%2F15_11%2F0%2F17%2F18_"));
}

// On a 4:3 screen the top bar, the back button and the trophies keep to the top edge, and the
// hub's popups cover the whole screen (the screen check looks at every one of them).
TEST(BaseSession, OnATabletTheHubKeepsToTheTopEdgeAndItsPopupsCoverTheScreen) {
    LocalDevice device("tablet-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_NO_FATAL_FAILURE(giveStartingBase(device));
    const Played tablet = play("base-tablet", "2048x1536");
    ASSERT_EQ(tablet.outcome.exitCode, 0) << tablet.outcome.why();

    const rapidjson::Document& hub = tablet.dump("01-hub.json");
    const double top = hub["screen"]["height"].GetDouble();
    EXPECT_GT(top, 1334.0) << "a 4:3 screen is taller than the design";
    for (const char* part : {"/ndTopBar/imgGemBack", "/Layer/btnBack", "/Layer/btnTrophy"}) {
        const std::vector<double> box = boxOf(hub, part);
        ASSERT_FALSE(box.empty()) << part;
        EXPECT_GT(box[3], top - 250.0) << part << " keeps to the top edge";
    }
    const std::vector<double> back = boxOf(tablet.dump("04-train.json"), "/trainLayer/imgBackground");
    ASSERT_FALSE(back.empty());
    EXPECT_LE(back[1], 0.0);
    EXPECT_GE(back[3], top);
    // The defence record's first opening talks on the tour's note board, a picture and no flat box.
    bool board = false;
    for (const auto& node : tablet.dump("11-record.json")["nodes"].GetArray())
        board |= std::string(node["path"].GetString()).find("/defenceRecordTutorial/") != std::string::npos &&
                 node.HasMember("texture") && std::string(node["texture"].GetString()) == "tutorialPanel.png" &&
                 node.HasMember("flat") && !node["flat"].GetBool();
    EXPECT_TRUE(board);
    // Its talk box stands inside the record's popup, clear of the shield buttons.
    const rapidjson::Document& record = tablet.dump("11-record.json");
    std::vector<double> talk;
    for (const auto& node : record["nodes"].GetArray())
        if (std::string(node["path"].GetString()).find("/defenceRecordTutorial/") != std::string::npos &&
            node.HasMember("texture") && std::string(node["texture"].GetString()) == "tutorialPanel.png")
            for (const auto& side : node["box"].GetArray()) talk.push_back(side.GetDouble());
    const std::vector<double> popup = boxOf(record, "/defenceRecordPopup/imgBack");
    ASSERT_EQ(talk.size(), 4u);
    ASSERT_EQ(popup.size(), 4u);
    EXPECT_TRUE(talk[0] >= popup[0] && talk[1] >= popup[1] && talk[2] <= popup[2] && talk[3] <= popup[3])
        << "the talk box hangs out of the popup";
    for (const char* shield : {"/btnBuyShieldGem", "/btnPlayForShield"}) {
        const std::vector<double> button = boxOf(record, shield);
        ASSERT_EQ(button.size(), 4u) << shield;
        EXPECT_TRUE(talk[2] <= button[0] || talk[0] >= button[2] || talk[3] <= button[1] || talk[1] >= button[3])
            << "the talk box covers " << shield;
    }
    // One back key a popup: the hub is left as it opened.
    EXPECT_EQ(boxOf(tablet.dump("12-hub.json"), "/ndTopBar/imgGemBack"), boxOf(hub, "/ndTopBar/imgGemBack"));
    EXPECT_TRUE(buttonOnScreen(tablet.dump("12-hub.json"), "btnBattle"));
}

// The hub and its popups in the languages the other sessions do not play it in.
TEST(BaseSession, TheHubAndItsPopupsReadInFrenchSpanishKoreanAndTurkish) {
    LocalDevice device("languages-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_NO_FATAL_FAILURE(giveStartingBase(device));
    const Played played = play("base-languages");
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.why();
    const struct {
        const char* language;
        const char* battle;
        const char* hire;
        const char* attendance;
    } languages[] = {{"french", "Combat", "Recruter", "Récompenses de présence"},
                     {"spanish", "Batalla", "Contratar", "Recompensas de asistencia"},
                     {"korean", "전투", "고용", "출석 보상"},
                     {"turkish", "Savaş", "Kirala", "Katılım ödülleri"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        const std::string name = l.language;
        EXPECT_TRUE(showsText(played.dump("hub-" + name + ".json"), l.battle));
        EXPECT_TRUE(played.dump("battle-" + name + ".json").HasMember("texts"));
        EXPECT_TRUE(showsText(played.dump("train-" + name + ".json"), l.hire));
        EXPECT_TRUE(showsText(played.dump("daily-" + name + ".json"), l.attendance));
        // The attendance title starts right of its calendar icon, not under it.
        const std::vector<double> title = boxOf(played.dump("daily-" + name + ".json"), "/dailyReward/lblTitle");
        const std::vector<double> calendar = boxOf(played.dump("daily-" + name + ".json"), "/dailyReward/imgCalendar");
        ASSERT_EQ(title.size(), 4u);
        ASSERT_EQ(calendar.size(), 4u);
        EXPECT_GE(title[0], calendar[2]);
    }
    // German and Portuguese, the longest titles, start right of the icon too.
    for (const auto& l : {std::make_pair("german", "Anwesenheitsbelohnungen"),
                          std::make_pair("pt", "Recompensas de presença")}) {
        SCOPED_TRACE(l.first);
        const rapidjson::Document& daily = played.dump(std::string("daily-") + l.first + ".json");
        EXPECT_TRUE(showsText(daily, l.second));
        const std::vector<double> title = boxOf(daily, "/dailyReward/lblTitle");
        const std::vector<double> calendar = boxOf(daily, "/dailyReward/imgCalendar");
        ASSERT_EQ(title.size(), 4u);
        ASSERT_EQ(calendar.size(), 4u);
        EXPECT_GE(title[0], calendar[2]);
    }
}

// The picture a unit of the base is drawn with: its sheet and its cut of it.
std::string pictureOf(const rapidjson::Document& dump, int type) {
    if (worldShown(dump))
        for (const auto& unit : dump["battle"]["units"].GetArray())
            if (unit["type"].GetInt() == type && unit.HasMember("picture")) {
                const auto& picture = unit["picture"];
                std::string text = picture["sheet"].GetString();
                for (const auto& value : picture["rect"].GetArray()) text += " " + std::to_string(value.GetDouble());
                return text;
            }
    return "";
}

// The base saved by the first visit is drawn on the next launch as it was drawn then.
TEST(BaseSession, TheHubDrawsTheSameBaseOnEveryLaunch) {
    for (const char* size : {"592x333", "1334x750"}) {
        SCOPED_TRACE(size);
        LocalDevice device(std::string("twice-home-") + size);
        ASSERT_TRUE(device.server.isRunning());
        ASSERT_EQ(play("menu-new-device", size, std::string("twice-register-") + size).outcome.exitCode, 0);
        const Played first = play("base-twice", size, std::string("twice-first-") + size);
        const Played second = play("base-twice", size, std::string("twice-second-") + size);
        ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.err;
        ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.err;
        for (int type : {7, 11}) {
            const std::string drawn = pictureOf(first.dump("02-hub.json"), type);
            EXPECT_NE(drawn.find("baseLevels"), std::string::npos) << type << ": " << drawn;
            EXPECT_EQ(pictureOf(second.dump("02-hub.json"), type), drawn) << type;
            // ... and stands where it stood on the first.
            EXPECT_EQ(placeOf(second.dump("02-hub.json"), type), placeOf(first.dump("02-hub.json"), type)) << type;
        }
    }
}

// The player's buildings as the hub draws them, each as its type and tile, sorted.
std::vector<std::string> baseOf(const rapidjson::Document& dump) {
    std::vector<std::string> found;
    if (worldShown(dump))
        for (const auto& unit : dump["battle"]["units"].GetArray())
            if (unit["building"].GetBool() && std::string(unit["side"].GetString()) == "own")
                found.push_back(std::to_string(unit["type"].GetInt()) + "@" +
                                std::to_string(static_cast<int>(unit["world"][0].GetFloat() / 50.0f)) + "," +
                                std::to_string(static_cast<int>(unit["world"][1].GetFloat() / 50.0f)));
    std::sort(found.begin(), found.end());
    return found;
}

// Two accounts on one server, four launches each, taking turns: each buys and places a farm;
// pays the castle's upgrade, drags the farm elsewhere and puts a unit in the deck; buys a
// shield; looks at the base once more. Every launch opens on the base the launch before left,
// and the server keeps each account's base as its device last showed it.
TEST(BaseSession, TwoAccountsFindTheirBaseOnEveryLaunch) {
    LocalDevice device("keep-home-ann");
    ASSERT_TRUE(device.server.isRunning());
    const std::string homes[2] = {device.home, std::string(SKIRMORA_SESSION_OUTPUT) + "/keep-home-bob"};
    const char* const names[2] = {"Ann", "Bob"};
    const struct {
        const char* session;
        const char* first;
        const char* last;
    } launches[] = {{"base-shop", "02-hub.json", "10-closed.json"},
                    {"base-keep", "01-hub.json", "04-end.json"},
                    {"raid-shield", "01-hub.json", "01-hub.json"},
                    {"raid-home", "01-hub.json", "01-hub.json"}};
    std::vector<std::string> left[2];
    for (int a = 0; a < 2; ++a) ASSERT_TRUE(writePlayedDevice(homes[a], device.server.port(), names[a]));
    for (const auto& launch : launches)
        for (int a = 0; a < 2; ++a) {
            const std::string session = launch.session;
            SCOPED_TRACE(std::string(names[a]) + ", " + session);
            device.home = homes[a];
            device.pointed.set("XDG_DATA_HOME", homes[a]);
            if (session == "base-shop") {
                ASSERT_TRUE(device.give("coinCount", 1000));
                ASSERT_TRUE(device.give("KEY_TREE_COUNT", 500));
            } else if (session == "base-keep") {
                ASSERT_TRUE(device.give("coinCount", 6000));
                ASSERT_TRUE(device.give("KEY_TREE_COUNT", 6000));
                ASSERT_TRUE(device.grant("gold=6000&tree=6000"));
            } else if (session == "raid-shield") {
                ASSERT_TRUE(device.give("KEY_GEM_COUNT", 500));
                ASSERT_TRUE(device.grant("gem=500"));
            }
            const Played played =
                program_run::play(session, {}, {}, std::string("keep-") + names[a] + "-" + session, "592x333");
            ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.why();
            const std::vector<std::string> first = baseOf(played.dump(launch.first));
            ASSERT_FALSE(first.empty());
            if (session != "base-shop") EXPECT_EQ(first, left[a]) << "the base as the launch before left it";
            left[a] = baseOf(played.dump(launch.last));
            if (session == "base-keep") {
                EXPECT_TRUE(buttonOnScreen(played.dump("02-upgrading.json"), "btnComplete")) << "the upgrade runs";
                EXPECT_TRUE(logged(played, "deck=")) << "the deck went to the server";
                EXPECT_NE(left[a], first) << "the farm stands where it was dragged";
            }
            if (session == "raid-shield") EXPECT_TRUE(logged(played, "shield end time"));
        }
    for (int a = 0; a < 2; ++a) {
        SCOPED_TRACE(names[a]);
        const auto farm = [](const std::string& building) { return building.rfind("9@", 0) == 0; };
        EXPECT_EQ(std::count_if(left[a].begin(), left[a].end(), farm), 1);
        device.home = homes[a];
        const rapidjson::Document held = device.account("buildings=1");
        ASSERT_TRUE(held.IsObject() && held.HasMember("buildings") && held["buildings"].IsString());
        EXPECT_EQ(held["buildings"].GetString(), device.stored("KEY_BUILDINGS")) << "the server keeps this device's base";
    }
}

// Where a text of the top bar stands, or (-1, -1).
std::pair<float, float> textAt(const rapidjson::Document& dump, const char* name) {
    if (dump.IsObject() && dump.HasMember("texts"))
        for (const auto& text : dump["texts"].GetArray())
            if (std::string(text["name"].GetString()) == name) return {text["x"].GetFloat(), text["y"].GetFloat()};
    return {-1.0f, -1.0f};
}

// A popup of the hub leaves the top bar where it was, its counters on the screen.
TEST(BaseSession, NoPopupMovesTheTopBar) {
    LocalDevice device("popups-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_EQ(play("menu-new-device", "592x333", "popups-register").outcome.exitCode, 0);
    ASSERT_EQ(play("base-twice", "592x333", "popups-first").outcome.exitCode, 0);
    const Played popups = play("base-popups");
    ASSERT_EQ(popups.outcome.exitCode, 0) << popups.outcome.err;
    const std::pair<float, float> home = textAt(popups.dump("02-hub.json"), "lblWorker");
    ASSERT_GT(home.first, 0.0f);
    ASSERT_LT(home.first, 2368.0f);
    for (const char* name : {"03-workers.json", "04-info.json"}) {
        const rapidjson::Document& dump = popups.dump(name);
        EXPECT_TRUE(buttonOnScreen(dump, "btnClose")) << name;
        const std::pair<float, float> shownAt = textAt(dump, "lblWorker");
        EXPECT_NEAR(shownAt.first, home.first, 1.0f) << name;
        EXPECT_NEAR(shownAt.second, home.second, 1.0f) << name;
    }
    // The castle's Info tells the hit points the castle has in the world.
    const rapidjson::Document& info = popups.dump("04-info.json");
    int worldHp = -1;
    for (const auto& unit : info["battle"]["units"].GetArray())
        if (unit["type"].GetInt() == 7) worldHp = unit["hp"].GetInt();
    std::string infoHp;
    for (const auto& text : info["texts"].GetArray())
        if (std::string(text["name"].GetString()) == "lblHP") infoHp = text["text"].GetString();
    EXPECT_GT(worldHp, 0);
    EXPECT_EQ(infoHp, std::to_string(worldHp));
}

TEST(BaseSession, ANewPlayerBuysAFarmInTheShopAndPlacesItInTheBase) {
    LocalDevice device("shop-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    // Gold and lumber for a farm, as the game keeps them on the device.
    ASSERT_TRUE(device.give("coinCount", 1000));
    ASSERT_TRUE(device.give("KEY_TREE_COUNT", 500));
    device.server.clearLog();
    const Played shop = play("base-shop");
    ASSERT_EQ(shop.outcome.exitCode, 0) << shop.outcome.err;
    EXPECT_EQ(shown(shop.dump("02-hub.json"), "lblGold"), "1000");
    // Each button of the bottom row says what it opens: no two read the same.
    std::vector<std::string> bottom;
    const rapidjson::Document& hub = shop.dump("02-hub.json");
    for (const auto& text : hub["texts"].GetArray())
        if (std::string(text["name"].GetString()) == "lbl" && text["y"].GetFloat() > 0 && text["y"].GetFloat() < 300)
            bottom.push_back(text["text"].GetString());
    EXPECT_EQ(bottom.size(), 5u);
    std::sort(bottom.begin(), bottom.end());
    EXPECT_TRUE(std::adjacent_find(bottom.begin(), bottom.end()) == bottom.end()) << "two bottom buttons read alike";
    // The shop covers the base: the world is hidden while it is open and shown after it closes.
    EXPECT_TRUE(worldShown(shop.dump("02-hub.json")));
    EXPECT_FALSE(worldShown(shop.dump("03-shop.json")));
    EXPECT_TRUE(worldShown(shop.dump("04-placing.json"))) << "the farm offer closed the shop";
    EXPECT_FALSE(worldShown(shop.dump("09-shop-again.json")));
    EXPECT_TRUE(worldShown(shop.dump("10-closed.json"))) << "the back key closed the shop";

    // The hub's shop opens on the building tab: the mine is at its limit, the farm affordable.
    const rapidjson::Document& offered = shop.dump("03-shop.json");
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
    const rapidjson::Document& placing = shop.dump("04-placing.json");
    EXPECT_TRUE(buttonOnScreen(placing, "btnOk"));
    EXPECT_TRUE(buildingOffers(placing).empty());
    const rapidjson::Document& placed = shop.dump("07-counted.json");
    EXPECT_EQ(countUnits(placed, 9), 1);
    EXPECT_EQ(shown(placed, "lblGold"), "3850");
    EXPECT_EQ(shown(placed, "lblTree"), "3425");
    EXPECT_EQ(shown(placed, "lblWorker"), "0/1") << "the worker builds it";
    EXPECT_FALSE(buttonOnScreen(placed, "btnOk"));

    // The server has the paid gold and lumber and the base with the farm at work.
    const std::vector<std::string> bases = savesWith(device.server, "buildings=");
    auto paid = std::find_if(bases.begin(), bases.end(), [](const std::string& body) {
        return body.find("gold=3850&tree=3425&") != std::string::npos;
    });
    ASSERT_NE(paid, bases.end());
    EXPECT_NE(paid->find("_9%2F0%2F"), std::string::npos) << *paid;

    // A gem finishes it: the worker is free, and the server has the farm standing idle.
    const rapidjson::Document& finished = shop.dump("08-finished.json");
    EXPECT_EQ(countUnits(finished, 9), 1);
    EXPECT_EQ(shown(finished, "lblWorker"), "1/1");
    EXPECT_EQ(shown(finished, "lblGem"), "99");
    EXPECT_FALSE(buttonOnScreen(finished, "btnComplete"));
    const std::string& last = bases.back();
    EXPECT_NE(last.find("gem=99"), std::string::npos) << last;
    const size_t farm = last.find("_9%2F0%2F");
    ASSERT_NE(farm, std::string::npos) << last;
    const std::string record = last.substr(farm + 1, last.find('_', farm + 1) - farm - 1);
    size_t fields = 1;
    for (size_t at = record.find("%2F"); at != std::string::npos; at = record.find("%2F", at + 3)) ++fields;
    EXPECT_EQ(fields, 4u) << "an idle record keeps no end time: " << record;
}

// The server's clock three days past the mine's last collection: the mine holds its capacity,
// and the castle's storage stops the collection.
TEST(BaseSession, AMineLeftThreeDaysHoldsItsCapacityAndTheCollectionStopsAtTheStorage) {
    LocalDevice device("caps-home");
    ASSERT_TRUE(device.server.isRunning());
    device.setClock("2026-03-14 12:00:00");
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    ASSERT_TRUE(device.giveText("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_"));
    ASSERT_TRUE(device.giveFlag("KEY_BATTLE_TUTORIAL_DONE"));
    ASSERT_TRUE(device.give("coinCount", 4500));
    ASSERT_TRUE(device.grant("gold=4500&buildings=7%2F0%2F14%2F15_11%2F0%2F17%2F18_"));
    const std::pair<const char*, int> collected[] = {{"year", 126}, {"month", 2}, {"day", 11},
                                                     {"hour", 12},  {"min", 0},   {"sec", 0}};
    for (const auto& [field, value] : collected)
        ASSERT_TRUE(device.give(std::string("newminebutton17_18_") + field, value));
    device.server.clearLog();
    const Played caps = play("base-caps");
    ASSERT_EQ(caps.outcome.exitCode, 0) << caps.outcome.err;

    // Three days at 36 gold per 360 s would be 25,920: the mine holds its 1200.
    const rapidjson::Document& hub = caps.dump("02-hub.json");
    bool held = false;
    if (hub.HasMember("texts"))
        for (const auto& text : hub["texts"].GetArray())
            held |= std::string(text["name"].GetString()) == "lbl" && std::string(text["text"].GetString()) == "1200";
    EXPECT_TRUE(held) << "the mine's button shows its capacity";
    EXPECT_TRUE(buttonOnScreen(hub, "btn"));
    // The base opens with the mine's count clear of the top bar, and the collected gold's count
    // keeps clear of it as it moves.
    const std::vector<double> bar = boxOf(hub, "/ndTopBar/imgGoldBack");
    const std::vector<double> count = boxOf(hub, "/newminebutton17_18/lbl");
    const std::vector<double> rising = boxOf(caps.dump("02-rising.json"), "/lblCollected");
    ASSERT_TRUE(!bar.empty() && !count.empty() && !rising.empty());
    EXPECT_LT(count[3], bar[1]);
    EXPECT_LT(rising[3], bar[1]);
    // 4500 and 1200 pass the castle's 5000: the gold stops there and the toast says so.
    EXPECT_EQ(shown(caps.dump("03-collected.json"), "lblGold"), "5000");
    EXPECT_TRUE(logged(caps, "BattleHud toast: Gold storage is full"));
    const std::vector<std::string> golds = savesWith(device.server, "gold=");
    ASSERT_FALSE(golds.empty());
    EXPECT_NE(golds.back().find("gold=5000"), std::string::npos) << golds.back();
}

// Hire into the inventory, move into the deck within the food, merge two swordmen in the
// barracks and collect, draw a unit for gems: each step reaches the server, and a new device
// lists what it keeps.
TEST(BaseSession, TheTrainingLayerHiresMovesToTheDeckAndMergesTwoUnitsInABarracks) {
    LocalDevice device("train-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    ASSERT_TRUE(device.giveText("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_9/0/20/10_6/0/10/10_"));
    ASSERT_TRUE(device.giveFlag("KEY_BATTLE_TUTORIAL_DONE"));
    ASSERT_TRUE(device.giveText("KEY_UNITS_INVENTORY", "_1/0/-1/-1/0/0_1/0/-1/-1/0/0_"));
    ASSERT_TRUE(device.give("coinCount", 5000));
    ASSERT_TRUE(device.give("KEY_TREE_COUNT", 5000));
    ASSERT_TRUE(device.give("KEY_GEM_COUNT", 500));
    ASSERT_TRUE(device.grant(
        "gem=500&gold=5000&tree=5000&buildings=7%2F0%2F14%2F15_11%2F0%2F17%2F18_9%2F0%2F20%2F10_6%2F0%2F10%2F10_"));
    // Today's free single draw is taken: the draw in the session pays its gems.
    ASSERT_TRUE(device.giveText("KEY_GACHA_NEXT_FREE_TIME_STR", "2099-12-31 23:59:59"));
    device.server.clearLog();
    const Played train = play("base-train");
    ASSERT_EQ(train.outcome.exitCode, 0) << train.outcome.err;

    // The first second of the units panel drew a new pool for free and sent it.
    EXPECT_FALSE(worldShown(train.dump("03-train.json")));
    EXPECT_TRUE(showsText(train.dump("03-train.json"), "(2/50)"));
    const std::vector<std::string> pools = savesWith(device.server, "search_items=");
    ASSERT_FALSE(pools.empty());
    EXPECT_NE(pools.front().find("search_state=000"), std::string::npos) << pools.front();
    EXPECT_TRUE(buttonOnScreen(train.dump("04-offer.json"), "btnHire"));

    // Hired: paid, in the inventory, its slot marked, all of it on the server.
    const rapidjson::Document& hired = train.dump("05-hired.json");
    EXPECT_TRUE(showsText(hired, "(3/50)"));
    EXPECT_TRUE(buttonOnScreen(hired, "btnMoveToDeck"));
    const std::vector<std::string> inventories = savesWith(device.server, "inventory=");
    ASSERT_FALSE(inventories.empty());
    EXPECT_NE(inventories.front().find("search_state=100"), std::string::npos) << inventories.front();
    EXPECT_EQ(("&" + inventories.front() + "&").find("&gold=5000&"), std::string::npos) << "the hire was paid";

    // Moved into the deck; closing the layer sends the deck and the inventory.
    EXPECT_TRUE(buttonOnScreen(train.dump("06-deck.json"), "btnRemoveFromDeck"));
    EXPECT_TRUE(worldShown(train.dump("07-closed.json")));
    const std::vector<std::string> decks = savesWith(device.server, "deck=");
    ASSERT_FALSE(decks.empty());
    EXPECT_EQ(decks.back().find("deck=_%2F"), std::string::npos);
    EXPECT_NE(decks.back().find("inventory=_1%2F0%2F-1%2F-1%2F0%2F0_1%2F0%2F-1%2F-1%2F0%2F0_"), std::string::npos)
        << decks.back();

    // The two swordmen merge in the barracks, the wait is bought off, and a level-2 swordman comes.
    EXPECT_TRUE(buttonOnScreen(train.dump("09-inputs.json"), "btnUpgrade"));
    EXPECT_TRUE(buttonOnScreen(train.dump("10-merging.json"), "btnComplete"));
    EXPECT_TRUE(buttonOnScreen(train.dump("11-done.json"), "btnFinish"));
    const std::vector<std::string> after = savesWith(device.server, "inventory=");
    ASSERT_GE(after.size(), 3u);
    EXPECT_NE(after.back().find("inventory=_1%2F1%2F-1%2F-1%2F0%2F0_"), std::string::npos) << after.back();
    const std::vector<std::string> gems = savesWith(device.server, "gem=");
    ASSERT_FALSE(gems.empty());
    EXPECT_LT(std::atoi(gems.back().substr(gems.back().find("gem=") + 4).c_str()), 500) << "the wait was paid";

    // The draw tab offers its twelve units and three draws; a single draw for 100 gems reveals
    // one card, and the drawn unit joins the inventory on the server at level 0.
    const rapidjson::Document& draw = train.dump("13-draw.json");
    EXPECT_TRUE(showsText(draw, "Draw rates"));
    EXPECT_TRUE(showsText(draw, "Swordman"));
    EXPECT_TRUE(showsText(draw, "The wizard burns down trees"));
    for (const char* button : {"btn0", "btn1", "btn2", "btnInfo"}) EXPECT_TRUE(buttonOnScreen(draw, button)) << button;
    EXPECT_TRUE(showsText(draw, "1000"));
    // The chances stand under the names once btnInfo is tapped: the script waits for them.
    EXPECT_FALSE(logged(train, "never showed"));
    // Each chance lies under its name's box and on its unit's card, clear of the name and picture.
    const rapidjson::Document& rates = train.dump("14-rates.json");
    for (int i = 0; i < 12; ++i) {
        const std::string unit = std::to_string(i);
        const std::vector<double> name = boxOf(rates, "/ndGacha/lbl" + unit);
        const std::vector<double> rate = boxOf(rates, "/ndGacha/drawRate" + unit);
        const std::vector<double> card = boxOf(rates, "/ndGacha/imgCard" + unit);
        ASSERT_TRUE(!name.empty() && !rate.empty() && !card.empty()) << unit;
        EXPECT_LE(rate[3], name[1] + 0.5) << unit;
        EXPECT_GE(rate[1], card[1]) << unit;
    }
    const rapidjson::Document& cards = train.dump("15-cards.json");
    EXPECT_TRUE(buttonOnScreen(cards, "btnOk"));
    EXPECT_TRUE(buttonOnScreen(cards, "btnAgain"));
    EXPECT_TRUE(showsText(cards, "x1"));
    EXPECT_FALSE(buttonOnScreen(train.dump("16-drawn.json"), "btnOk")) << "the reveal closed";
    const std::vector<std::string> drawn = savesWith(device.server, "inventory=");
    const std::vector<std::vector<int>> entries = inventoryOf(drawn.back());
    ASSERT_EQ(entries.size(), 2u) << drawn.back();
    EXPECT_EQ(entries[0][0], 1);
    const std::vector<int> drawable = {1, 2, 3, 4, 25, 26, 23, 24, 27, 31, 30, 40};
    ASSERT_GE(entries[1].size(), 2u);
    EXPECT_NE(std::find(drawable.begin(), drawable.end(), entries[1][0]), drawable.end()) << drawn.back();
    EXPECT_EQ(entries[1][1], 0) << "a drawn unit starts at level 0";
    const std::vector<std::string> paid = savesWith(device.server, "gem=");
    const int left = gemsOf(paid.back());
    auto before = std::find_if(paid.rbegin(), paid.rend(), [left](const std::string& b) { return gemsOf(b) != left; });
    ASSERT_NE(before, paid.rend());
    EXPECT_EQ(gemsOf(*before) - left, 100) << "the single draw costs 100 gems";

    // A new device of the account lists the deck of one and the inventory of the merged swordman.
    device.newDevice("train-home-2");
    // A folder of its own: the restart test plays the same script in another shard at once.
    const Played restored = play("base-restore", "592x333", "train-restore");
    ASSERT_EQ(restored.outcome.exitCode, 0) << restored.outcome.err;
    EXPECT_TRUE(showsText(restored.dump("03-train.json"), "(2/50)")) << "the merged swordman and the drawn unit";
}

// The eleven-draw for gems and the video draw, tapped on the draw tab: the cards show, and the
// server's inventory holds eleven units and then twelve.
TEST(BaseSession, TheDrawTabDrawsElevenForGemsAndOneForAVideo) {
    LocalDevice device("draws-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    ASSERT_TRUE(device.giveText("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_6/0/10/10_"));
    ASSERT_TRUE(device.giveFlag("KEY_BATTLE_TUTORIAL_DONE"));
    ASSERT_TRUE(device.give("KEY_GEM_COUNT", 1100));
    ASSERT_TRUE(device.grant("gem=1100&buildings=7%2F0%2F14%2F15_11%2F0%2F17%2F18_6%2F0%2F10%2F10_"));
    device.server.clearLog();
    const Played draws = play("base-draws");
    ASSERT_EQ(draws.outcome.exitCode, 0) << draws.outcome.err;
    EXPECT_FALSE(logged(draws, "never showed"));

    const std::vector<int> drawable = {1, 2, 3, 4, 25, 26, 23, 24, 27, 31, 30, 40};
    auto allDrawable = [&drawable](const std::vector<std::vector<int>>& entries) {
        for (const std::vector<int>& entry : entries)
            if (entry.size() < 2 || entry[1] != 0 ||
                std::find(drawable.begin(), drawable.end(), entry[0]) == drawable.end())
                return false;
        return true;
    };
    EXPECT_TRUE(buttonOnScreen(draws.dump("03-eleven.json"), "btnOk"));
    EXPECT_TRUE(buttonOnScreen(draws.dump("03-eleven.json"), "btnAgain"));
    EXPECT_FALSE(buttonOnScreen(draws.dump("04-closed.json"), "btnOk")) << "the reveal closed";
    const std::vector<std::string> inventories = savesWith(device.server, "inventory=");
    ASSERT_GE(inventories.size(), 2u);
    const std::vector<std::vector<int>> eleven = inventoryOf(inventories.front());
    EXPECT_EQ(eleven.size(), 11u) << inventories.front();
    EXPECT_TRUE(allDrawable(eleven)) << inventories.front();
    const std::vector<std::string> gems = savesWith(device.server, "gem=");
    ASSERT_FALSE(gems.empty());
    EXPECT_EQ(gemsOf(gems.front()), 100) << "the eleven-draw costs 1000 gems";

    // The video's card: one more unit, no gems, and the video's cool-down starts.
    EXPECT_TRUE(logged(draws, "on video click"));
    EXPECT_TRUE(buttonOnScreen(draws.dump("05-video.json"), "btnOk"));
    const std::vector<std::vector<int>> twelve = inventoryOf(inventories.back());
    EXPECT_EQ(twelve.size(), 12u) << inventories.back();
    EXPECT_TRUE(allDrawable(twelve)) << inventories.back();
    EXPECT_EQ(gemsOf(savesWith(device.server, "gem=").back()), 100);
    EXPECT_NE(program_run::readFile(device.settingsPath()).find("KEY_VIDEO_GACHA_WATCHED_TIME_STR"), std::string::npos);
}

// Where a button stands, or (-1, -1).
std::pair<float, float> buttonAt(const rapidjson::Document& dump, const char* name) {
    if (dump.IsObject() && dump.HasMember("buttons"))
        for (const auto& button : dump["buttons"].GetArray())
            if (std::string(button["name"].GetString()) == name)
                return {button["x"].GetFloat(), button["y"].GetFloat()};
    return {-1.0f, -1.0f};
}

// A building tapped twice and then the ground, slowly or quickly, for the castle, the mine and
// a barracks, also with a popup between: the hub's bottom row stays, the building's row goes,
// and it comes back on the next tap.
TEST(BaseSession, TappingABuildingTwiceAndThenTheGroundKeepsTheBottomRow) {
    LocalDevice device("taps-home");
    ASSERT_TRUE(device.server.isRunning());
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    ASSERT_TRUE(device.giveText("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_6/0/10/14_"));
    ASSERT_TRUE(device.giveFlag("KEY_BATTLE_TUTORIAL_DONE"));
    ASSERT_TRUE(device.grant("buildings=7%2F0%2F14%2F15_11%2F0%2F17%2F18_6%2F0%2F10%2F14_"));
    const Played taps = play("base-taps");
    ASSERT_EQ(taps.outcome.exitCode, 0) << taps.outcome.err;
    const char* bottom[] = {"btnBattle", "btnVideoStore", "btnShop", "btnTrainBR", "btnDefence"};
    for (const char* name : {"03-castle.json", "04-mine.json", "05-barracks.json", "06-quick.json"}) {
        SCOPED_TRACE(name);
        const rapidjson::Document& dump = taps.dump(name);
        for (const char* button : bottom) EXPECT_TRUE(buttonOnScreen(dump, button)) << button;
        for (const char* button : {"btnInfo", "btnUpgrade", "btnTrain"}) EXPECT_FALSE(buttonOnScreen(dump, button));
    }
    const rapidjson::Document& selected = taps.dump("07-selected.json");
    EXPECT_TRUE(buttonOnScreen(selected, "btnInfo"));
    EXPECT_TRUE(buttonOnScreen(selected, "btnUpgrade"));

    // A tap outside the upgrade popup closes it and reaches nothing under it: no Info opens.
    auto popupOpen = [](const rapidjson::Document& dump) {
        for (const auto& node : dump["nodes"].GetArray())
            if (std::string(node["path"].GetString()).find("/infoLayer") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(popupOpen(taps.dump("08-upgrade.json")));
    const rapidjson::Document& outside = taps.dump("09-outside.json");
    EXPECT_FALSE(popupOpen(outside));
    EXPECT_FALSE(buttonOnScreen(outside, "btnClose"));

    // With a popup opened and closed between the taps (Info, training, workers, upgrade), every
    // button of the hub's frame stands where the hub first showed it, and the shop opens from it.
    auto nodeShown = [](const rapidjson::Document& dump, const std::string& part) {
        for (const auto& node : dump["nodes"].GetArray())
            if (std::string(node["path"].GetString()).find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(popupOpen(taps.dump("10-info.json")));
    EXPECT_TRUE(nodeShown(taps.dump("13-training.json"), "/trainLayer"));
    const rapidjson::Document& hub = taps.dump("02-hub.json");
    const char* frame[] = {"btnBattle", "btnVideoStore", "btnShop", "btnTrainBR", "btnDefence",
                           "btnMission", "btnDailyReward", "btnBack", "btnTrophy"};
    for (const char* name : {"11-info-between.json", "12-mine-info.json", "14-training-between.json",
                             "15-workers-between.json", "16-upgrade-between.json"}) {
        SCOPED_TRACE(name);
        const rapidjson::Document& dump = taps.dump(name);
        EXPECT_FALSE(popupOpen(dump));
        EXPECT_FALSE(nodeShown(dump, "/trainLayer"));
        for (const char* button : frame) {
            const std::pair<float, float> home = buttonAt(hub, button), now = buttonAt(dump, button);
            ASSERT_GT(home.second, 0.0f) << button;
            EXPECT_NEAR(now.first, home.first, 2.0f) << button;
            EXPECT_NEAR(now.second, home.second, 2.0f) << button;
        }
        const std::pair<float, float> worker = textAt(dump, "lblWorker");
        EXPECT_NEAR(worker.second, textAt(hub, "lblWorker").second, 2.0f) << "the top bar";
        for (const char* button : {"btnInfo", "btnUpgrade", "btnTrain"}) EXPECT_FALSE(buttonOnScreen(dump, button));
    }
    EXPECT_TRUE(nodeShown(taps.dump("17-shop.json"), "/shopLayer"));
}

// The language table's text of a key in a column (1 English, 3 German, 5 Russian, 7 Japanese,
// 8 Portuguese), or "".
std::string languageText(const std::string& key, int column) {
    std::istringstream table(program_run::readFile(std::string(EMBER_SOURCE_DIR) + "/content/language/language.csv"));
    for (std::string line; std::getline(table, line);) {
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') cells.back() += line[++i];
            else if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) cells.emplace_back();
            else cells.back() += c;
        }
        if (cells[0] == key && column < static_cast<int>(cells.size())) return cells[column];
    }
    return "";
}

// The hub in German, Portuguese, Russian and Japanese, picked in the menu's settings: the side
// and bottom buttons hold their longer labels inside them (the screen check reads the rest,
// the defence record's empty text among them).
TEST(BaseSession, TheHubsButtonsHoldTheirLabelsInTheLongerLanguages) {
    const struct {
        const char* language;
        int column;
    } languages[] = {{"german", 3}, {"pt", 8}, {"russian", 5}, {"japanese", 7}};
    const struct {
        const char* button;
        const char* key;
    } buttons[] = {{"btnMission", "daily mission button"}, {"btnDailyReward", "daily"}, {"btnDefence", "log"},
                   {"btnTrainBR", "train"},         {"btnShop", "shop"},        {"btnBattle", "battle"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        LocalDevice device(std::string(language.language) + "-home");
        ASSERT_TRUE(device.server.isRunning());
        ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
        const Played played = play(std::string("base-") + language.language);
        ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.why();
        const rapidjson::Document& hub = played.dump(std::string("hub-") + language.language + ".json");
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.button);
            const std::string words = languageText(b.key, language.column);
            ASSERT_FALSE(words.empty());
            EXPECT_TRUE(showsText(hub, words)) << words;
            const std::vector<double> box = boxOf(hub, std::string("/") + b.button);
            const std::vector<double> label = boxOf(hub, std::string("/") + b.button + "/lbl");
            ASSERT_EQ(box.size(), 4u);
            ASSERT_EQ(label.size(), 4u);
            EXPECT_GE(label[0], box[0] - 2.0);
            EXPECT_LE(label[2], box[2] + 2.0);
            EXPECT_GE(label[1], box[1] - 2.0);
            EXPECT_LE(label[3], box[3] + 2.0);
        }
        // In German and Russian one back key puts the tour's talk box away and leaves the base up.
        if (std::string(language.language) != "german" && std::string(language.language) != "russian") continue;
        const rapidjson::Document& closed = played.dump(std::string("tour-closed-") + language.language + ".json");
        EXPECT_FALSE(boxOf(hub, "/imgTutorialBox").empty()) << "the tour's talk box was not up";
        EXPECT_TRUE(boxOf(closed, "/imgTutorialBox").empty()) << "the talk box stayed";
        EXPECT_FALSE(boxOf(closed, "/btnBattle").empty()) << "the base was left";
    }
}

} // namespace
