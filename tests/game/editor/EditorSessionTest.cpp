// The map editor played as a player plays it: the program on the scripts editor-map and
// editor-replay of tests/game/sessions/, headless, against a local game server. Screenshots,
// dumps and logs stay in Testing/sessions/<script>/.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Played.h"
#include "PlayedDevice.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"

namespace {

const rapidjson::Value& editor(const rapidjson::Document& dump) {
    static const rapidjson::Value none;
    return dump.IsObject() && dump.HasMember("editor") && dump["editor"].IsObject() ? dump["editor"] : none;
}

size_t count(const rapidjson::Value& editor, const char* side) {
    return editor.IsObject() && editor[side].IsArray() ? editor[side].Size() : 0;
}

using program_run::boxOf;

// The reply body of a command posted to the server.
rapidjson::Document command(int port, const std::string& word, const std::string& body) {
    const std::string reply = testing_support::LoopbackSocket::request(port, "POST", "/qx/" + word + "/", body);
    // The status line, then the body.
    rapidjson::Document doc;
    const size_t start = reply.find('\n');
    doc.Parse(start == std::string::npos ? "" : reply.c_str() + start + 1);
    return doc;
}

// The text a label of the dump shows, or "".
std::string textOf(const rapidjson::Document& dump, const char* name) {
    if (!dump.IsObject() || !dump.HasMember("texts")) return "";
    for (const rapidjson::Value& text : dump["texts"].GetArray())
        if (std::string(text["name"].GetString()) == name) return text["text"].GetString();
    return "";
}

// Whether a visible text of the dump reads exactly this.
bool shows(const rapidjson::Document& dump, const std::string& words) {
    if (!dump.IsObject() || !dump.HasMember("texts")) return false;
    for (const rapidjson::Value& text : dump["texts"].GetArray())
        if (text["text"].GetString() == words) return true;
    return false;
}

std::vector<std::string> popups(const rapidjson::Document& dump) {
    std::vector<std::string> out;
    if (editor(dump).IsObject())
        for (const rapidjson::Value& popup : editor(dump)["popups"].GetArray()) out.emplace_back(popup.GetString());
    return out;
}

TEST(EditorSession, AMapDrawnByTouchIsSavedUploadedLoadedAfterARestartAndPlayedByAnother) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const program_run::Environment device = program_run::localServer(home, server.port());
    const program_run::Played made = program_run::play("editor-map", device);
    const program_run::Played replayed = program_run::play("editor-replay", device);
    ASSERT_EQ(made.outcome.exitCode, 0) << made.outcome.err;
    ASSERT_EQ(replayed.outcome.exitCode, 0) << replayed.outcome.err;

    // The main menu's entry opens the editor on the template, the pencil and the tree chosen.
    const rapidjson::Document& opened = made.dump("02-editor.json");
    ASSERT_TRUE(editor(opened).IsObject()) << "the editor did not open";
    EXPECT_EQ(editor(opened)["tool"].GetInt(), 0);
    EXPECT_EQ(editor(opened)["palette"].GetInt(), 1);

    // The drag planted one tree a tile; the palette placed two swordsmen and an archer.
    const rapidjson::Document& painted = made.dump("03-painted.json");
    EXPECT_EQ(editor(painted)["trees"].GetInt(), 10);
    EXPECT_EQ(count(editor(painted), "player"), 3u);

    // One swordsman erased; the archer picked by the hand is an enemy attacking after 2 minutes.
    const rapidjson::Document& detail = made.dump("05-detail.json");
    ASSERT_EQ(count(editor(detail), "player"), 1u);
    ASSERT_EQ(count(editor(detail), "enemy"), 1u);
    const rapidjson::Value& archer = editor(detail)["enemy"][0];
    EXPECT_EQ(archer["type"].GetInt(), 2);
    EXPECT_EQ(archer["command"].GetInt(), 3);
    EXPECT_EQ(archer["minutes"].GetInt(), 2);
    EXPECT_EQ(editor(detail)["popups"][0].GetString(), std::string("editDetail"));

    // Saved into slot 0: its label is the save date, its text the map.
    const rapidjson::Document& saved = made.dump("08-saved.json");
    const std::vector<double> panel = boxOf(saved, "/editMenu/imgBack");
    const std::vector<double> exit = boxOf(saved, "/editMenu/btnQuit");
    ASSERT_TRUE(!panel.empty() && !exit.empty());
    EXPECT_GT(exit[1], panel[1] + 10.0) << "the menu's Exit stands inside its panel";
    const std::string label = editor(saved)["slots"][0].GetString();
    EXPECT_FALSE(label.empty());
    const std::string text = editor(saved)["slotTexts"][0].GetString();
    EXPECT_EQ(text.rfind("70/70_0/", 0), 0u) << text;
    // The swordsman first of the player's eight; the archer first of the enemies, the castle
    // last, neither stay nor attack chosen and its waves a minute apart.
    EXPECT_NE(text.find("_1/24/36|"), std::string::npos) << text;
    EXPECT_NE(text.find("__2/3/2/32/36|24/-1/0/"), std::string::npos) << text;
    EXPECT_NE(text.find("|29/-1/1/"), std::string::npos) << text;
    ASSERT_EQ(count(editor(saved), "player"), 8u);
    ASSERT_EQ(count(editor(saved), "enemy"), 3u);

    // The castle's detail shows and sets the minutes between its waves.
    const rapidjson::Document& castle = made.dump("05d-castle.json");
    EXPECT_EQ(popups(castle), (std::vector<std::string>{"editDetail"}));
    EXPECT_TRUE(shows(castle, "A wave every (minutes)"));
    EXPECT_EQ(textOf(castle, "lblMin"), "1");

    // The upload popup closed on the server's success, and a second game downloads the same text.
    const rapidjson::Document& uploaded = made.dump("10-uploaded.json");
    for (const rapidjson::Value& popup : editor(uploaded)["popups"].GetArray())
        EXPECT_NE(popup.GetString(), std::string("UploadMap"));
    const rapidjson::Document list = command(server.port(), "getusmprecent", "order=0");
    ASSERT_TRUE(list.IsObject() && list.HasMember("maps") && list["maps"].IsString());
    const std::string entry = list["maps"].GetString();
    const size_t cut = entry.find('_');
    ASSERT_NE(cut, std::string::npos) << entry;
    EXPECT_EQ(entry.compare(cut + 1, 7, "Forest_"), 0) << entry;
    const rapidjson::Document map = command(server.port(), "getusmpget", "_id=" + entry.substr(0, cut));
    ASSERT_TRUE(map.IsObject() && map.HasMember("mapdata") && map["mapdata"].IsString());
    EXPECT_EQ(map["mapdata"].GetString(), text);

    // The wheel zooms in about the pointer, the point under it staying; out, the map still fills the screen.
    const rapidjson::Document& zoomed = made.dump("11-zoomed.json");
    const rapidjson::Document& before = made.dump("10-uploaded.json");
    EXPECT_NEAR(editor(zoomed)["zoom"].GetDouble(), 1.331, 1e-3);
    const auto under = [](const rapidjson::Value& e, double x, double y, int i) {
        return ((i == 0 ? x : y) - e["view"][i].GetDouble()) / e["zoom"].GetDouble();
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(under(editor(zoomed), 1184, 667, i), under(editor(before), 1184, 667, i), 0.5) << i;
    EXPECT_LT(editor(zoomed)["minimapView"][2].GetDouble(), editor(before)["minimapView"][2].GetDouble());
    const rapidjson::Document& out = made.dump("12-zoomed-out.json");
    // The screen's width (2368 design points, stretched to 592 x 333) over the map's 3500.
    EXPECT_NEAR(editor(out)["zoom"].GetDouble() * 3500.0, 2370.0, 3.0);
    EXPECT_LE(editor(out)["view"][0].GetDouble(), 0.0);
    EXPECT_LE(editor(out)["view"][1].GetDouble(), 600.0);

    // After a restart the slot loads back into the editor as it was drawn.
    const rapidjson::Document& loaded = replayed.dump("01-loaded.json");
    EXPECT_EQ(editor(loaded)["trees"].GetInt(), 10);
    ASSERT_EQ(count(editor(loaded), "enemy"), 3u);
    EXPECT_EQ(editor(loaded)["enemy"][0]["minutes"].GetInt(), 2);
    EXPECT_EQ(editor(loaded)["enemy"][2]["minutes"].GetInt(), 1);
    EXPECT_EQ(editor(loaded)["slotTexts"][0].GetString(), text);
    // The swordsman's order fields read back as the placed one had them.
    ASSERT_EQ(count(editor(loaded), "player"), 8u);
    for (const char* field : {"command", "minutes"})
        EXPECT_EQ(editor(loaded)["player"][0][field].GetInt(), editor(painted)["player"][0][field].GetInt()) << field;

    // Played, it is a battle at stage -5 with the swordsmen, the orc castle and the trees.
    const rapidjson::Document& battle = replayed.dump("02-battle.json");
    ASSERT_TRUE(battle.HasMember("battle") && battle["battle"].IsObject());
    EXPECT_EQ(battle["battle"]["stage"].GetInt(), -5);
    int own = 0, enemy = 0, trees = 0;
    for (const rapidjson::Value& unit : battle["battle"]["units"].GetArray()) {
        const std::string side = unit["side"].GetString();
        own += side == "own" && unit["type"].GetInt() == 1;
        enemy += side == "enemy" && unit["type"].GetInt() == 29;
        trees += unit["type"].GetInt() == 22;
    }
    EXPECT_EQ(own, 4);
    EXPECT_EQ(enemy, 1) << "the orc castle";
    EXPECT_EQ(trees, 10);

    // Another account finds it among the shared maps and plays it, its orc castle included.
    const std::string otherHome = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-other-home";
    std::filesystem::remove_all(otherHome);
    std::filesystem::create_directories(otherHome);
    const program_run::Played shared =
        program_run::play("editor-shared", program_run::localServer(otherHome, server.port()));
    ASSERT_EQ(shared.outcome.exitCode, 0) << shared.outcome.why();
    const auto accountOf = [](const std::string& folder) {
        const std::string text = program_run::readFile(folder + "/skirmora/UserDefaults.plist");
        const std::string start = "<key>KEY_SAVED_ID</key><string>";
        const size_t at = text.find(start);
        if (at == std::string::npos) return std::string();
        const size_t from = at + start.size();
        return text.substr(from, text.find('<', from) - from);
    };
    ASSERT_FALSE(accountOf(otherHome).empty());
    EXPECT_NE(accountOf(otherHome), accountOf(home)) << "another account";
    const rapidjson::Document& downloaded = shared.dump("03-battle.json");
    ASSERT_TRUE(downloaded.HasMember("battle") && downloaded["battle"].IsObject());
    int sharedOwn = 0, sharedEnemy = 0, sharedTrees = 0;
    for (const rapidjson::Value& unit : downloaded["battle"]["units"].GetArray()) {
        const std::string side = unit["side"].GetString();
        sharedOwn += side == "own" && unit["type"].GetInt() == 1;
        sharedEnemy += side == "enemy" && unit["type"].GetInt() == 29;
        sharedTrees += unit["type"].GetInt() == 22;
    }
    EXPECT_EQ(sharedOwn, 4);
    // The battle opens on the player's army, clear of the group buttons along the bottom.
    double groups = 0.0;
    for (const rapidjson::Value& button : downloaded["buttons"].GetArray())
        if (std::string(button["name"].GetString()) == "btn") groups = std::max(groups, button["y"].GetDouble());
    ASSERT_GT(groups, 0.0);
    for (const rapidjson::Value& unit : downloaded["battle"]["units"].GetArray()) {
        if (std::string(unit["side"].GetString()) != "own") continue;
        const double x = unit["screen"][0].GetDouble(), y = unit["screen"][1].GetDouble();
        EXPECT_TRUE(x > 0.0 && x < 2368.0 && y > groups + 150.0 && y < 1334.0) << x << ", " << y;
    }
    EXPECT_EQ(sharedEnemy, 1) << "the map's orc castle stands against the other player";
    EXPECT_EQ(sharedTrees, 10);

    // The castle at its default settings sends its first wave a minute in: the army, sent at
    // it by taps, takes it and the rest, and the battle is won.
    const rapidjson::Document& won = shared.dump("04-won.json");
    ASSERT_TRUE(won.HasMember("battle") && won["battle"].IsObject());
    EXPECT_TRUE(won["battle"]["result"]["won"].GetBool());
    int enemiesLeft = 0;
    for (const rapidjson::Value& unit : won["battle"]["units"].GetArray())
        enemiesLeft += std::string(unit["side"].GetString()) == "enemy";
    EXPECT_EQ(enemiesLeft, 0);
}

TEST(EditorSession, ThePaletteSaysWhichSideItPlacesAndTheSideButtonFlipsIt) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-sides-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const program_run::Played sides = program_run::play("editor-sides", program_run::localServer(home, server.port()));
    ASSERT_EQ(sides.outcome.exitCode, 0) << sides.outcome.err;
    // The swordsman's entry places on the player's side, the goblin's on the enemy's.
    EXPECT_EQ(textOf(sides.dump("02-swordsman.json"), "lblPlaceSide"), "Yours");
    EXPECT_EQ(textOf(sides.dump("04-goblin.json"), "lblPlaceSide"), "Enemy");
    const rapidjson::Document& flipped = sides.dump("05-flipped.json");
    EXPECT_EQ(textOf(flipped, "lblPlaceSide"), "Yours");
    ASSERT_EQ(count(editor(flipped), "enemy"), 1u);
    EXPECT_EQ(editor(flipped)["enemy"][0]["type"].GetInt(), 45);
    ASSERT_EQ(count(editor(flipped), "player"), 1u);

    // The three drags always land the palette on the same entries: the tap took the goblin.
    // Saved, the map text keeps its sections: the flipped goblin is the player's.
    const rapidjson::Document& saved = sides.dump("06-saved.json");
    ASSERT_EQ(count(editor(saved), "player"), 2u);
    EXPECT_EQ(editor(saved)["player"][1]["type"].GetInt(), 45);
    const std::string text = editor(saved)["slotTexts"][0].GetString();
    const std::vector<std::string> sections = [&text] {
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at; (at = text.find('_', from)) != std::string::npos; from = at + 1)
            parts.push_back(text.substr(from, at - from));
        parts.push_back(text.substr(from));
        return parts;
    }();
    ASSERT_EQ(sections.size(), 6u) << text;
    EXPECT_EQ(sections[2].rfind("1/", 0), 0u) << text;
    EXPECT_NE(sections[2].find("|45/"), std::string::npos) << text;
    EXPECT_EQ(sections[4].rfind("45/-1/0/", 0), 0u) << text;
}

TEST(EditorSession, TheBackKeyClosesOnlyTheTopPopupPlayRefusesAnEmptySlotAndTheBackKeyOrExitLeadsHome) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-back-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const program_run::Played back = program_run::play("editor-back", program_run::localServer(home, server.port()));
    ASSERT_EQ(back.outcome.exitCode, 0) << back.outcome.err;

    EXPECT_EQ(popups(back.dump("01-menu.json")), (std::vector<std::string>{"editMenu"}));
    EXPECT_EQ(popups(back.dump("02-ask.json")), (std::vector<std::string>{"editMenu", "messageBox"}));
    EXPECT_EQ(popups(back.dump("03-menu.json")), (std::vector<std::string>{"editMenu"}));
    // Play on an empty slot starts no battle: the editor and its menu stay, with the reason.
    const rapidjson::Document& refused = back.dump("04-play-empty.json");
    EXPECT_TRUE(editor(refused).IsObject()) << "still the editor";
    EXPECT_EQ(popups(refused), (std::vector<std::string>{"editMenu"}));
    EXPECT_TRUE(shows(refused, "This slot holds no map yet. Save a map there first."));
    // The back key over the menu asks before it leaves; another back key closes the question alone.
    const rapidjson::Document& leave = back.dump("05-leave.json");
    EXPECT_EQ(popups(leave), (std::vector<std::string>{"editMenu", "leaveQuestion"}));
    EXPECT_TRUE(shows(leave, "Leave the editor? A map not saved in a slot is lost."));
    EXPECT_EQ(popups(back.dump("06-menu.json")), (std::vector<std::string>{"editMenu"}));
    EXPECT_EQ(editor(back.dump("06-menu.json"))["slots"][0].GetString(), std::string())
        << "nothing was saved on the way";
    // The menu's Exit leaves through the same question: a map not saved is not lost unasked.
    EXPECT_EQ(popups(back.dump("065-exit.json")), (std::vector<std::string>{"editMenu", "leaveQuestion"}));
    // Its yes leads to the game's menu.
    const rapidjson::Document& menuPage = back.dump("07-home.json");
    EXPECT_FALSE(editor(menuPage).IsObject()) << "still the editor";
    EXPECT_FALSE(boxOf(menuPage, "/btnMap").empty()) << "the game's menu";
}

// On a 4:3 tablet, large and small, the editor's tools and palette stand whole on the screen (the
// screen check reads each dump); the merchant's talk puts them away under its letterbox bars.
TEST(EditorSession, OnATabletTheToolsStandOnTheScreenAndATalkPutsThemAway) {
    for (const char* size : {"1024x768", "444x333"}) {
        SCOPED_TRACE(size);
        testing_support::LocalServer server;
        ASSERT_TRUE(server.isRunning());
        const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-tablet-home-" + size;
        ASSERT_TRUE(writePlayedDevice(home, server.port(), "Tablet"));
        const program_run::Played tablet = program_run::play(
            "editor-tablet", program_run::localServer(home, server.port()), {}, std::string("editor-tablet-") + size, size);
        ASSERT_EQ(tablet.outcome.exitCode, 0) << tablet.outcome.why();
        const rapidjson::Document& opened = tablet.dump("01-editor.json");
        const double height = opened["screen"]["height"].GetDouble(), width = opened["screen"]["width"].GetDouble();
        for (const char* control : {"/btnPencil", "/btnPencil/sprite", "/btnEraser/sprite", "/btnHand/sprite",
                                    "/btnPalette1", "/btnPlaceSide", "/btnMenu"}) {
            const std::vector<double> box = boxOf(opened, control);
            ASSERT_EQ(box.size(), 4u) << control;
            EXPECT_TRUE(box[0] >= 0.0 && box[1] >= 0.0 && box[2] <= width && box[3] <= height)
                << control << " [" << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << "] leaves the screen";
        }
        const rapidjson::Document& talk = tablet.dump("02-talk.json");
        EXPECT_TRUE(shows(talk, "Merchant"));
        for (const char* control : {"/btnPencil", "/btnPalette1", "/btnPlaceSide"})
            EXPECT_TRUE(boxOf(talk, control).empty()) << control << " stands under the talk's bars";
    }
}

} // namespace
