// Story play as a player plays it: the program on the scripts editor-story, editor-fight and
// editor-weapons of tests/game/sessions/, headless, on a device registered on a local game
// server: from the main menu's map editor entry to the credits and the reset; the camp's fight
// with a level-up; the axe's and the hammer's throws. Screenshots, dumps and the log stay in
// Testing/sessions/test_game_editor/<script>/.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Played.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"

namespace {

using Bag = std::vector<std::pair<std::string, int>>;

struct Story {
    program_run::Played run;

    // Plays the session's input script on the built program, against the local server, with the
    // device's data in home.
    Story(const std::string& name, const std::string& home, int serverPort)
        : run(program_run::play(name, program_run::localServer(home, serverPort))) {}

    rapidjson::Document dump(const std::string& name) const {
        rapidjson::Document doc;
        doc.Parse(program_run::readFile(run.dir + "/" + name + ".json").c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("story") || !doc["story"].IsObject())
            ADD_FAILURE() << "no story in " << run.dir << "/" << name << ".json";
        return doc;
    }
};

const rapidjson::Value& story(const rapidjson::Document& dump) {
    static const rapidjson::Value none(rapidjson::kObjectType);
    return dump.IsObject() && dump.HasMember("story") && dump["story"].IsObject() ? dump["story"] : none;
}

int number(const rapidjson::Document& dump, const char* key) {
    const rapidjson::Value& s = story(dump);
    return s.HasMember(key) && s[key].IsInt() ? s[key].GetInt() : -999;
}

std::string word(const rapidjson::Document& dump, const char* key) {
    const rapidjson::Value& s = story(dump);
    return s.HasMember(key) && s[key].IsString() ? s[key].GetString() : "<none>";
}

std::vector<std::string> open(const rapidjson::Document& dump) {
    std::vector<std::string> out;
    const rapidjson::Value& s = story(dump);
    if (s.HasMember("open") && s["open"].IsArray())
        for (const auto& name : s["open"].GetArray()) out.emplace_back(name.GetString());
    return out;
}

Bag bag(const rapidjson::Document& dump) {
    Bag out;
    const rapidjson::Value& s = story(dump);
    if (s.HasMember("bag") && s["bag"].IsArray())
        for (const auto& slot : s["bag"].GetArray()) out.emplace_back(slot[0].GetString(), slot[1].GetInt());
    return out;
}

using program_run::boxOf;

bool onScreen(const rapidjson::Document& dump, const char* button) {
    if (dump.IsObject() && dump.HasMember("buttons"))
        for (const auto& b : dump["buttons"].GetArray())
            if (std::string(b["name"].GetString()) == button && b["y"].GetFloat() > 0 && b["x"].GetFloat() > 0)
                return true;
    return false;
}

bool writeDevice(const std::string& home, int port, const std::string& story = "") {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/skirmora");
    const std::string reply =
        testing_support::LoopbackSocket::request(port, "POST", "/qx/saveuser/", "id=-1&name=Tester");
    rapidjson::Document account;
    // The status line, then the body.
    const size_t body = reply.find('\n');
    account.Parse(body == std::string::npos ? "" : reply.c_str() + body + 1);
    if (!account.IsObject() || !account.HasMember("secret")) return false;
    std::ofstream file(home + "/skirmora/UserDefaults.plist");
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         << "<key>KEY_FIRST_LAUNCH</key><false/>\n<key>KEY_SERVER</key><integer>0</integer>\n"
         << "<key>KEY_Name</key><string>Tester</string>\n"
         << "<key>KEY_SAVED_ID</key><string>" << account["result"].GetString() << "</string>\n"
         << "<key>KEY_RID</key><string>" << account["_id"].GetString() << "</string>\n"
         << "<key>KEY_SERVER_SECRET</key><string>" << account["secret"].GetString() << "</string>\n"
         << "<key>coinCount</key><integer>1000</integer>\n<key>KEY_GEM_COUNT</key><integer>12</integer>\n"
         << story << "</dict>\n</plist>\n";
    return static_cast<bool>(file);
}

TEST(StorySession, AStoryPlaysFromTheMainMenuToItsCreditsAndItsReset) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-story-home";
    ASSERT_TRUE(writeDevice(home, server.port()));
    const Story played("editor-story", home, server.port());
    ASSERT_EQ(played.run.outcome.exitCode, 0) << played.run.outcome.err;

    // The main menu's editor entry opens the editor with the story's characters on the map.
    const rapidjson::Document editor = played.dump("01-editor");
    EXPECT_EQ(number(editor, "mode"), 0);
    EXPECT_EQ(story(editor)["cast"].MemberCount(), 7u);
    EXPECT_EQ(number(editor, "gold"), 1000);

    // The merchant's first option opens his goods beside the bag; a good is described.
    const rapidjson::Document goods = played.dump("03-goods");
    EXPECT_EQ(open(goods), (std::vector<std::string>{"shopList", "inventory"}));
    EXPECT_EQ(word(goods, "description").rfind("[Wood]", 0), 0u) << word(goods, "description");
    EXPECT_EQ(open(played.dump("04-buy")).front(), "itemBuy");

    // Bought: eight wood at 10, a cap at 80, a spear at 300, an apple at 20.
    const rapidjson::Document bought = played.dump("05-bought");
    EXPECT_EQ(bag(bought), (Bag{{"wood", 8}, {"leather cap", 1}, {"spear", 1}, {"apple", 1}}));
    EXPECT_EQ(number(bought, "gold"), 520);
    const rapidjson::Document sold = played.dump("07-sold");
    EXPECT_EQ(bag(sold), (Bag{{"wood", 8}, {"leather cap", 1}, {"apple", 1}}));
    EXPECT_EQ(number(sold, "gold"), 550) << "the spear sells at a tenth of its price";
    // The sale ends the choice: the apple that moved up into the spear's row is only described
    // by the next tap on it, never sold by it.
    EXPECT_EQ(open(sold), (std::vector<std::string>{"shopList", "inventory"}));
    const rapidjson::Document apple = played.dump("07-apple");
    EXPECT_EQ(open(apple), (std::vector<std::string>{"shopList", "inventory"}));
    EXPECT_EQ(word(apple, "description").rfind("[Apple]", 0), 0u) << word(apple, "description");
    EXPECT_EQ(bag(apple), bag(sold));

    // The bag alone: the cap is worn.
    const rapidjson::Document equipped = played.dump("08-equipped");
    EXPECT_EQ(word(equipped, "helmet"), "leather cap");
    EXPECT_EQ(bag(equipped), (Bag{{"wood", 8}, {"apple", 1}}));

    // Seven wood and 11 coins became a stone; the stone and 50 coins raised the tier.
    const rapidjson::Document exchanged = played.dump("10-exchanged");
    EXPECT_EQ(bag(exchanged), (Bag{{"wood", 1}, {"apple", 1}, {"stone", 1}}));
    EXPECT_EQ(number(exchanged, "gold"), 539);
    // The tier's panel says what the rise takes before A starts it.
    const rapidjson::Document tier = played.dump("11-tier");
    EXPECT_TRUE(program_run::showsText(tier, "50")) << "its price in coins";
    EXPECT_FALSE(program_run::showsText(tier, "%"));
    const rapidjson::Document upgraded = played.dump("13-upgraded");
    EXPECT_EQ(word(upgraded, "tier"), "1");
    EXPECT_EQ(number(upgraded, "gold"), 489);
    EXPECT_EQ(bag(upgraded), (Bag{{"wood", 1}, {"apple", 1}}));

    // Peter's shop, and his second plan for five gems.
    EXPECT_EQ(open(played.dump("14-peter")).front(), "peterShop");
    EXPECT_EQ(number(played.dump("15-insured"), "gems"), 7);

    // The ferryman's question, the crossing and its end.
    EXPECT_EQ(open(played.dump("16-move-ask")), (std::vector<std::string>{"moveQuestion"}));
    const rapidjson::Document crossing = played.dump("17-crossing");
    EXPECT_EQ(open(crossing), (std::vector<std::string>{"move"}));
    EXPECT_GT(number(crossing, "movePercent"), 0);
    const rapidjson::Document crossed = played.dump("18-crossed");
    EXPECT_EQ(number(crossed, "movePercent"), 100);
    EXPECT_EQ(number(crossed, "mode"), 2) << "the crossing ends the story";

    // Where a text names A or B, the popup has them as buttons; Peter's text and his plan arrow
    // stay inside his panel and clear of the plans; the ferryman's boat stands inside its panel.
    for (const char* name :
         {"02-options", "04-buy", "09-exchange", "11-tier", "14-peter", "16-move-ask", "18-crossed", "23-reset-ask"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(onScreen(played.dump(name), "btnA"));
    }
    for (const char* name : {"02-options", "04-buy", "16-move-ask", "23-reset-ask"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(onScreen(played.dump(name), "btnB"));
    }
    // Every story popup is modal: a backdrop over the screen takes the touches around it.
    for (const auto& shown : std::vector<std::pair<const char*, const char*>>{{"04-buy", "wood"},
                                                                              {"14-peter", "PeterShop"},
                                                                              {"16-move-ask", "MoveQuestion"},
                                                                              {"18-crossed", "MoveToNPC"},
                                                                              {"23-reset-ask", "Dialog"}}) {
        SCOPED_TRACE(shown.first);
        const std::vector<double> block =
            boxOf(played.dump(shown.first), std::string("/") + shown.second + "/btnBlock");
        ASSERT_FALSE(block.empty());
        EXPECT_TRUE(block[0] <= 2.5 && block[1] <= 0.5 && block[2] >= 2368.0 && block[3] >= 1334.0);
    }
    // The buy popup shows what the wood is: no format code, no stat it lacks.
    const rapidjson::Document buy = played.dump("04-buy");
    for (const auto& line : buy["texts"].GetArray()) {
        const std::string words = line["text"].GetString();
        EXPECT_EQ(words.find('%'), std::string::npos) << words;
        EXPECT_NE(words, "N/A");
    }
    const rapidjson::Document peter = played.dump("14-peter");
    const std::vector<double> panel = boxOf(peter, "PeterShop/ndPanel/imgBack");
    const std::vector<double> description = boxOf(peter, "ndPanel/lblDescription");
    const std::vector<double> cursor = boxOf(peter, "ndPanel/sptCursor");
    const std::vector<double> basic = boxOf(peter, "ndPanel/lblOption0");
    ASSERT_TRUE(!panel.empty() && !description.empty() && !cursor.empty() && !basic.empty());
    EXPECT_GT(description[0], panel[0]);
    EXPECT_LT(description[2], panel[2]);
    EXPECT_LE(cursor[2], basic[0]);
    const rapidjson::Document ferry = played.dump("18-crossed");
    const std::vector<double> boat = boxOf(ferry, "MoveToNPC/ndPanel/sptBoat");
    const std::vector<double> board = boxOf(ferry, "MoveToNPC/ndPanel/imgBack");
    const std::vector<double> line = boxOf(ferry, "MoveToNPC/ndPanel/lbl0");
    ASSERT_TRUE(!boat.empty() && !board.empty() && !line.empty());
    // Inside the rope along the panel's edges, above the panel's first line.
    EXPECT_GT(boat[0], board[0] + 16.0);
    EXPECT_LT(boat[2], board[2] - 16.0);
    EXPECT_LT(boat[3], board[3] - 16.0);
    EXPECT_GT(boat[1], line[3]);

    // The credits, a touch on the statue during them changing nothing, then the editor again.
    const rapidjson::Document credits = played.dump("20-credits");
    ASSERT_TRUE(story(credits)["credits"].IsArray());
    ASSERT_EQ(story(credits)["credits"].Size(), 1u);
    EXPECT_EQ(std::string(story(credits)["credits"][0].GetString()), "Thank you for playing");
    const rapidjson::Document late = played.dump("21-credits");
    EXPECT_TRUE(open(late).empty());
    // The credits play no map, so no empty minimap box stands under them.
    for (const rapidjson::Document* shown : {&credits, &late}) EXPECT_TRUE(boxOf(*shown, "/imgMinimap").empty());
    const rapidjson::Document again = played.dump("22-editor");
    EXPECT_EQ(number(again, "mode"), 0);
    EXPECT_TRUE(onScreen(again, "btnMenu")) << "the editor comes back with its menu";
    EXPECT_FALSE(boxOf(again, "/imgMinimap").empty()) << "and its minimap";
    EXPECT_EQ(bag(again), (Bag{{"wood", 1}, {"apple", 1}})) << "the bag outlasts the crossing and the credits";

    // The statue's question, and yes: the story starts over.
    EXPECT_EQ(open(played.dump("23-reset-ask")), (std::vector<std::string>{"dialog", "npcMarker"}));
    const rapidjson::Document reset = played.dump("24-reset");
    EXPECT_EQ(word(reset, "weapon"), "sword");
    EXPECT_EQ(word(reset, "helmet"), "");
    EXPECT_TRUE(bag(reset).empty());
    EXPECT_TRUE(open(reset).empty());
}

const rapidjson::Value& fight(const rapidjson::Document& dump) {
    static const rapidjson::Value none(rapidjson::kNullType);
    const rapidjson::Value& s = story(dump);
    return s.HasMember("fight") ? s["fight"] : none;
}

bool showsText(const rapidjson::Document& dump, const std::string& words) {
    if (!dump.IsObject() || !dump.HasMember("texts") || !dump["texts"].IsArray()) return false;
    for (const auto& text : dump["texts"].GetArray())
        if (text.HasMember("text") && std::string(text["text"].GetString()).find(words) != std::string::npos)
            return true;
    return false;
}

TEST(StorySession, TheHeroFightsAtTheGoblinCampAndClearsIt) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-fight-home";
    // The hero has reached tier 1, whose levels go up to 5.
    ASSERT_TRUE(writeDevice(home, server.port(), "<key>hero_tier_0</key><string>1</string>\n"));
    const Story played("editor-fight", home, server.port());
    ASSERT_EQ(played.run.outcome.exitCode, 0) << played.run.outcome.err;

    // The camp's touch lays the fight out; the hero falls onto the ledge.
    const rapidjson::Document falling = played.dump("01-falling");
    const rapidjson::Document landed = played.dump("02-landed");
    ASSERT_TRUE(fight(falling).IsObject() && fight(landed).IsObject());
    EXPECT_FALSE(fight(falling)["hero"]["onGround"].GetBool());
    EXPECT_TRUE(fight(landed)["hero"]["onGround"].GetBool());
    const double standing = fight(landed)["hero"]["at"][1].GetDouble();
    EXPECT_GT(fight(falling)["hero"]["at"][1].GetDouble(), standing + 50.0);
    EXPECT_EQ(fight(landed)["goblins"].Size(), 2u);
    EXPECT_EQ(fight(landed)["objects"].GetInt(), 2);
    // The camp says what to do in it, until the fight is over.
    const std::vector<double> hint = boxOf(landed, "/lblFightHint");
    ASSERT_FALSE(hint.empty());
    EXPECT_TRUE(hint[0] >= 0.0 && hint[2] <= 2368.0 && hint[1] >= 0.0 && hint[3] <= 1334.0) << "on the screen";

    // Three throws break the crate and the pot, each worth its experience.
    const rapidjson::Document broken = played.dump("03-broken");
    EXPECT_EQ(fight(broken)["objects"].GetInt(), 0);
    EXPECT_EQ(fight(broken)["shotsFired"].GetInt(), 3);
    EXPECT_EQ(fight(broken)["exp"].GetInt(), 20);
    EXPECT_EQ(fight(broken)["level"].GetInt(), 0);
    const rapidjson::Value& bar = story(broken)["expBar"];
    ASSERT_TRUE(bar.IsObject()) << "the fight shows the hero's experience bar";
    EXPECT_STREQ(bar["level"].GetString(), "0");
    EXPECT_NEAR(bar["percent"].GetDouble(), 100.0 * 20 / 30, 0.1);

    // A touch on open ground walks the hero there, still on the ledge; the goblins close in.
    const rapidjson::Document walked = played.dump("04-walked");
    EXPECT_GT(fight(walked)["hero"]["at"][0].GetDouble(), fight(landed)["hero"]["at"][0].GetDouble() + 150.0);
    EXPECT_NEAR(fight(walked)["hero"]["at"][1].GetDouble(), standing, 1.0);
    EXPECT_LT(fight(walked)["goblins"][0][0].GetDouble(), fight(landed)["goblins"][0][0].GetDouble());
    EXPECT_GE(fight(played.dump("05-throwing"))["shots"]["straight"].GetInt(), 1) << "the sword flies straight";

    // The first goblin's experience passes the 30 of level 0: "LEVEL UP" rises over the hero
    // and the bar shows level 1, counting from nothing again.
    const rapidjson::Document levelled = played.dump("05-level-up");
    EXPECT_EQ(fight(levelled)["level"].GetInt(), 1);
    EXPECT_EQ(fight(levelled)["kills"].GetInt(), 1);
    EXPECT_STREQ(story(levelled)["expBar"]["level"].GetString(), "1");
    EXPECT_TRUE(showsText(levelled, "LEVEL UP"));
    EXPECT_FALSE(showsText(broken, "LEVEL UP"));

    // Both goblins fall; what they dropped on the hero's way is in the bag; the result shows.
    const rapidjson::Document won = played.dump("06-won");
    EXPECT_TRUE(boxOf(won, "/lblFightHint").empty()) << "the hint goes with the fight";
    EXPECT_EQ(word(won, "weapon"), "sword");
    EXPECT_STREQ(fight(won)["result"].GetString(), "won");
    EXPECT_EQ(fight(won)["goblins"].Size(), 0u);
    EXPECT_EQ(fight(won)["kills"].GetInt(), 2);
    EXPECT_GT(fight(won)["hero"]["hp"].GetInt(), 0);
    EXPECT_EQ(story(landed)["expBar"]["percent"].GetDouble(), 0.0) << "the hero lands with no experience";
    int carried = 0;
    for (const auto& slot : bag(won)) carried += slot.second;
    EXPECT_EQ(carried, fight(won)["picked"].GetInt());
    EXPECT_TRUE(showsText(won, "The goblin camp is cleared!"));
    // 20 for the crate and the pot, 20 for each goblin (its drop and its kill): 30 past level 0.
    EXPECT_EQ(fight(won)["level"].GetInt(), 1);
    EXPECT_EQ(fight(won)["exp"].GetInt(), 30);
    // The kill's own gain shows the experience the hero had before it.
    EXPECT_NEAR(story(won)["expBar"]["percent"].GetDouble(), 100.0 * 20 / 60, 0.1);

    // Then the camp's fight is cleared away, and its mission's result has counted the goblins.
    const rapidjson::Document cleared = played.dump("07-cleared");
    EXPECT_TRUE(fight(cleared).IsNull());
    EXPECT_STREQ(story(cleared)["expBar"]["level"].GetString(), "1") << "the bar stays with the story";
    std::vector<std::string> texts;
    for (const auto& text : cleared["texts"].GetArray()) texts.emplace_back(text["text"].GetString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Mission cleared!"), texts.end());
    const auto killed = std::find(texts.begin(), texts.end(), "Enemies defeated");
    ASSERT_NE(killed, texts.end());
    ASSERT_NE(killed + 1, texts.end());
    EXPECT_EQ(*(killed + 1), "2");

    // OK hands the story back at the camp, and its menu answers the next tap.
    const rapidjson::Document back = played.dump("08-back");
    EXPECT_FALSE(showsText(back, "Mission cleared!"));
    EXPECT_FALSE(onScreen(back, "btnOk"));
    EXPECT_TRUE(onScreen(back, "btnMenu"));
    EXPECT_TRUE(story(back)["cast"].HasMember("camp"));
    const rapidjson::Document menu = played.dump("09-menu");
    ASSERT_TRUE(menu["editor"]["popups"].IsArray());
    ASSERT_EQ(menu["editor"]["popups"].Size(), 1u);
    EXPECT_STREQ(menu["editor"]["popups"][0].GetString(), "editMenu");
}

// The hero's shots in flight of one kind, as the dump lists them.
struct Shot {
    double x, y;
    int heading; // -180 to 180, counter-clockwise from the right
    bool aimed;
};

std::vector<Shot> flying(const rapidjson::Document& dump, const char* kind) {
    std::vector<Shot> out;
    const rapidjson::Value& f = fight(dump);
    if (f.IsObject() && f.HasMember("flying"))
        for (const auto& shot : f["flying"].GetArray())
            if (std::string(shot["kind"].GetString()) == kind) {
                const int heading = shot["heading"].GetInt();
                out.push_back({shot["at"][0].GetDouble(), shot["at"][1].GetDouble(),
                               heading > 180 ? heading - 360 : heading, shot["aimed"].GetBool()});
            }
    return out;
}

TEST(StorySession, TheAxeFallsOntoItsTargetAndTheHammerTurnsOntoIt) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/editor-weapons-home";
    ASSERT_TRUE(
        writeDevice(home, server.port(), "<key>inventory_data</key><string>0,battle axe,1,0,war hammer,1</string>\n"));
    const Story played("editor-weapons", home, server.port());
    ASSERT_EQ(played.run.outcome.exitCode, 0) << played.run.outcome.err;

    // The merchant's bag: the axe is worn, the sword goes into the bag.
    EXPECT_EQ(bag(played.dump("01-bag")), (Bag{{"battle axe", 1}, {"war hammer", 1}}));
    const rapidjson::Document axe = played.dump("02-axe");
    EXPECT_EQ(word(axe, "weapon"), "battle axe");
    EXPECT_EQ(bag(axe), (Bag{{"war hammer", 1}, {"sword", 1}}));

    // The axe thrown at the crate rises well above both ends of its throw, then comes down on
    // it; two break the crate, one the pot.
    const rapidjson::Document landed = played.dump("03-landed");
    ASSERT_TRUE(fight(landed).IsObject());
    const double heroY = fight(landed)["hero"]["at"][1].GetDouble();
    const double heroX = fight(landed)["hero"]["at"][0].GetDouble();
    const auto rising = flying(played.dump("04-axe-rising"), "falling");
    const auto falling = flying(played.dump("05-axe-falling"), "falling");
    ASSERT_EQ(rising.size(), 1u);
    ASSERT_EQ(falling.size(), 1u);
    EXPECT_TRUE(flying(played.dump("04-axe-rising"), "straight").empty());
    const Shot& up = rising[0];
    const Shot& down = falling[0];
    EXPECT_GT(up.y, heroY + 100.0) << "thrown in an arc";
    EXPECT_GT(up.x, heroX);
    EXPECT_GT(down.x, up.x);
    EXPECT_LT(down.y, up.y) << "coming down onto the crate";
    EXPECT_EQ(fight(played.dump("06-crate-hit"))["objects"].GetInt(), 1);
    EXPECT_EQ(fight(played.dump("07-broken"))["objects"].GetInt(), 0);

    // With the fight waiting, the bag again: the hammer is worn.
    const rapidjson::Document hammer = played.dump("09-hammer");
    EXPECT_EQ(word(hammer, "weapon"), "war hammer");
    EXPECT_EQ(bag(hammer), (Bag{{"sword", 1}, {"battle axe", 1}}));

    // The hammer thrown at the first goblin sets off above the line to it and turns down onto
    // it on its way, two degrees a frame; the goblin falls.
    const rapidjson::Document before = played.dump("10-goblins");
    ASSERT_EQ(fight(before)["goblins"].Size(), 2u);
    const double goblinY = fight(before)["goblins"][0][1].GetDouble();
    std::vector<Shot> path;
    for (const char* name : {"11-hammer-rising", "12-hammer-turning", "13-hammer-on"}) {
        const std::vector<Shot> shots = flying(played.dump(name), "homing");
        ASSERT_EQ(shots.size(), 1u) << name;
        EXPECT_TRUE(shots[0].aimed) << name;
        path.push_back(shots[0]);
    }
    EXPECT_GT(path[0].heading, 10) << "sent off upward";
    EXPECT_LT(path[1].heading, path[0].heading);
    EXPECT_LT(path[2].heading, path[1].heading);
    EXPECT_GT(path[1].y, goblinY);
    EXPECT_LT(path[2].y, path[1].y) << "turned down onto the goblin";
    EXPECT_GT(path[2].x, path[1].x);
    const rapidjson::Document hit = played.dump("14-hit");
    EXPECT_EQ(fight(hit)["kills"].GetInt(), 1);
    EXPECT_EQ(fight(hit)["goblins"].Size(), 1u);
}

} // namespace
