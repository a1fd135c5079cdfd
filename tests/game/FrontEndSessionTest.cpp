// The main menu's colosseum, post box, chat room and shared maps played as a player plays them:
// the program on an input script against a local server and its chat relay, with other players
// as raw clients of the server. Screenshots, dumps and log stay in Testing/sessions/<session>/.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "PlayedDevice.h"
#include "Played.h"
#include "ProgramRun.h"
#include "game/battle/CustomMap.h"
#include "support/BuildPaths.h"
#include "support/LocalRelays.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"
#include "support/RawWebSocketClient.h"
#include "support/TestPaths.h"
#include "tests/game/LocalAccount.h"

namespace {

// The server's clock of the sessions that meet the month's events: a December day after the
// 15th, whose mid-month hero (the wheel's and the event list's) is Rudolph.
const char* const kDecember = "1798113600"; // 2026-12-24 12:00 UTC

std::vector<std::string> shownTexts(const std::string& path) {
    std::vector<std::string> texts;
    rapidjson::Document dump;
    dump.Parse(program_run::readFile(path).c_str());
    if (!dump.IsObject() || !dump.HasMember("texts") || !dump["texts"].IsArray()) {
        ADD_FAILURE() << "no dump " << path;
        return texts;
    }
    for (const rapidjson::Value& shown : dump["texts"].GetArray())
        if (shown["text"].IsString()) texts.push_back(shown["text"].GetString());
    return texts;
}

bool shows(const std::vector<std::string>& texts, const std::string& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

int runKeeper(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{SKIRMORA_SERVER_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Plays the session with these variables; returns its folder.
std::string play(const std::string& session, const program_run::Environment& environment) {
    const program_run::Played played = program_run::play(session, environment);
    EXPECT_EQ(played.outcome.exitCode, 0) << session << ": " << played.outcome.err;
    return played.dir;
}

// A device that has played before, in a home folder of the session's; returns the folder.
std::string playedDevice(int port, const std::string& session, const std::string& name,
                         const std::map<std::string, std::string>& settings) {
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + session + "-home";
    return writePlayedDevice(home, port, name, settings) ? home : "";
}

const rapidjson::Value* battleOf(rapidjson::Document& dump, const std::string& path) {
    dump.Parse(program_run::readFile(path).c_str());
    if (!dump.IsObject() || !dump.HasMember("battle")) {
        ADD_FAILURE() << path << " shows no battle";
        return nullptr;
    }
    return &dump["battle"];
}

std::string clockText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

// The colosseum's free entry plays the day's arena; the won battle's time is the record the
// server ranks, and the colosseum shows it when the player comes back.
TEST(FrontEndBattleSession, TheColosseumsPlayFightsTheDaysArenaAndItsRecordIsRanked) {
    // The server's clock stands at a day whose arena the script's win takes longer than Bob's
    // record: the day picks the map, and the map the time of the win.
    const int64_t clock = 1780315200; // 2026-06-01 12:00 UTC
    testing_support::LocalServer server({"--clock", std::to_string(clock)});
    ASSERT_TRUE(server.isRunning());
    const int port = server.port();
    const game_test::LocalAccount bob = game_test::registerAccount(port, "Bob");
    ASSERT_FALSE(bob.secret.empty());
    testing_support::rawPost(port, "arnsv", "_id=" + bob.rid + "&score=95&name=Bob", bob.secret);
    const std::string home = playedDevice(port, "menu-colosseum", "Tester", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
    ASSERT_FALSE(home.empty());
    const std::string dir = play("menu-colosseum", program_run::localServer(home, port));

    const std::vector<std::string> before = shownTexts(dir + "/01-colosseum.json");
    EXPECT_TRUE(shows(before, "1. Bob"));
    EXPECT_TRUE(shows(before, "Play the colosseum to get a record"));
    EXPECT_TRUE(shows(before, "Free"));

    // The day's map, (server day + 1) mod 8, is fought as a colosseum battle of its own.
    rapidjson::Document arenaDump;
    const rapidjson::Value* arena = battleOf(arenaDump, dir + "/02-arena.json");
    ASSERT_NE(arena, nullptr);
    const int map = (*arena)["stage"].GetInt();
    EXPECT_EQ(map, (clock / 86400 + 1) % 8);
    EXPECT_NE(program_run::readFile(dir + "/debug.log").find("sm map " + std::to_string(map)), std::string::npos);

    rapidjson::Document wonDump;
    const rapidjson::Value* won = battleOf(wonDump, dir + "/03-won.json");
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE((*won)["result"]["won"].GetBool());
    // The mission's line stands inside the result's panel, not half under it beside the map.
    const std::vector<double> panel = program_run::boxOf(wonDump, "/winPopup/ImageView#1");
    const std::vector<double> line = program_run::boxOf(wonDump, "/winPopup/ndMission/lblCondition0");
    ASSERT_EQ(panel.size(), 4u);
    ASSERT_EQ(line.size(), 4u) << "the mission's line is not on the result";
    EXPECT_TRUE(shows(shownTexts(dir + "/03-won.json"), "Destroy all enemies"));
    EXPECT_TRUE(line[0] >= panel[0] && line[1] >= panel[1] && line[2] <= panel[2] && line[3] <= panel[3])
        << "the line [" << line[0] << " " << line[1] << " " << line[2] << " " << line[3] << "] leaves the panel";
    const double elapsed = (*won)["world"]["elapsedTime"].GetDouble();
    ASSERT_GT(elapsed, 60.0) << "only a win over a minute is a record";
    const int seconds = static_cast<int>(elapsed);
    std::string sent;
    for (const auto& request : server.requests())
        if (request.path == "/qx/arnsv/") sent = request.body;
    EXPECT_NE(sent.find("&score=" + std::to_string(seconds) + "&name=Tester"), std::string::npos) << sent;
    EXPECT_FALSE(shows(shownTexts(dir + "/03-won.json"), "Loading..."))
        << "the record's reply takes the loading indicator down";

    // The server ranks the faster Bob first and the device second.
    rapidjson::Document ranking;
    ranking.Parse(testing_support::rawPost(port, "getarnrank", "").c_str());
    ASSERT_TRUE(ranking.IsObject() && ranking.HasMember("names"));
    EXPECT_EQ(std::string(ranking["names"].GetString()), "Bob_95,Tester_" + std::to_string(seconds) + ",");
    const std::vector<std::string> after = shownTexts(dir + "/04-record.json");
    EXPECT_TRUE(shows(after, "2. Tester"));
    EXPECT_TRUE(shows(after, "2. Tester (Top50%)")) << "the own row";
    EXPECT_TRUE(shows(after, clockText(seconds))) << "the record as a time";
    EXPECT_TRUE(shows(after, "1")) << "the day's free entry is used: the next costs a ticket";
    EXPECT_FALSE(shows(after, "Free"));
}

// The lucky wheel's free spin of the day is the account's: a fresh settings copy of it that
// opens the wheel the same day is not offered the spin again, and the account keeps one prize.
TEST(FrontEndSession, TheWheelsDailySpinIsTheAccountsOnceWhicheverDeviceSpins) {
    testing_support::LocalServer server({"--clock", kDecember});
    ASSERT_TRUE(server.isRunning());
    const int port = server.port();
    const std::string home = playedDevice(port, "menu-wheel-spin", "Spinner", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
    ASSERT_FALSE(home.empty());
    const std::string copy = std::string(SKIRMORA_SESSION_OUTPUT) + "/menu-wheel-copy-home";
    std::filesystem::remove_all(copy);
    std::filesystem::copy(home, copy, std::filesystem::copy_options::recursive);
    auto account = [&] {
        const std::string settings = program_run::readFile(home + "/skirmora/UserDefaults.plist");
        auto value = [&](const std::string& key) {
            const size_t at = settings.find("<key>" + key + "</key><string>");
            const size_t from = settings.find("<string>", at) + 8;
            return at == std::string::npos ? std::string() : settings.substr(from, settings.find('<', from) - from);
        };
        return game_test::LocalAccount{value("KEY_SAVED_ID"), value("KEY_RID"), value("KEY_SERVER_SECRET")};
    }();
    ASSERT_FALSE(account.secret.empty());

    const std::string dir = play("menu-wheel-spin", program_run::localServer(home, port));
    EXPECT_TRUE(shows(shownTexts(dir + "/01-wheel.json"), "Free"));
    EXPECT_TRUE(shows(shownTexts(dir + "/02-prize.json"), "Rudolph")) << "the prize box names the hero won";
    auto heroes = [&] {
        rapidjson::Document reply;
        reply.Parse(
            testing_support::rawPost(port, "getuserdata", "id=" + account.id + "&hivt=1", account.secret).c_str());
        return reply.IsObject() && reply.HasMember("hivt") ? std::string(reply["hivt"].GetString()) : "";
    };
    const std::string won = heroes();
    EXPECT_NE(won.find("_75/0"), std::string::npos) << "the prize is the account's: " << won;
    EXPECT_FALSE(shows(shownTexts(dir + "/03-spun.json"), "Free")) << "the day's spin is used";

    const std::string again = play("menu-wheel-copy", program_run::localServer(copy, port));
    const std::vector<std::string> wheel = shownTexts(again + "/01-wheel.json");
    EXPECT_TRUE(shows(wheel, "Lucky wheel"));
    EXPECT_FALSE(shows(wheel, "Free")) << "the copy is not offered the account's spin";
    EXPECT_EQ(program_run::readFile(again + "/err").find("roll the roulette"), std::string::npos);
    EXPECT_EQ(heroes(), won) << "nothing more is paid to the account";
}

// The back key closes one layer a press, from the hero page's detail and shop down to the menu's
// exit question; and the hero page's tour talks stand clear of its controls and take no tap
// meant for what they point at.
TEST(FrontEndSession, TheBackKeyClosesOneLayerAndTheToursTalksLeaveTheControlsFree) {
    testing_support::LocalServer server{testing_support::onTheSessionDate()};
    ASSERT_TRUE(server.isRunning());
    const int port = server.port();
    const std::string home = playedDevice(port, "menu-back-key", "Walker", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
    ASSERT_FALSE(home.empty());
    const program_run::Played played = program_run::play("menu-back-key", program_run::localServer(home, port));
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.why();
    auto showing = [&](const char* dump, const char* text) { return program_run::showsText(played.dump(dump), text); };

    // The talks leave the bottom row, the chests and their timers uncovered, and the taps on the
    // chest and the new hero went to them.
    for (const char* dump : {"01-welcome.json", "02-new-hero.json"}) {
        const std::vector<double> talk = program_run::boxOf(played.dump(dump), "/tutorialTalk/imgTalkBox");
        ASSERT_FALSE(talk.empty()) << dump;
        for (const char* control : {"/btnArrangeRarity", "/btnFuse", "/btnShop", "/btnGacha0", "/btnGacha1",
                                    "/btnGacha1/lblTimeLeft", "/inventoryHero0"}) {
            const std::vector<double> box = program_run::boxOf(played.dump(dump), control);
            // The welcome comes before the first hero: only the new-hero talk has one beside it.
            if (box.empty() && std::string(control) == "/inventoryHero0" && std::string(dump) == "01-welcome.json")
                continue;
            ASSERT_EQ(box.size(), 4u) << dump << ": no " << control;
            const bool apart = talk[2] <= box[0] || talk[0] >= box[2] || talk[3] <= box[1] || talk[1] >= box[3];
            EXPECT_TRUE(apart) << dump << ": the talk covers " << control;
        }
    }
    EXPECT_TRUE(showing("02-new-hero.json", "LV.1")) << "the free chest opened on the first tap";
    EXPECT_TRUE(showing("03-detail.json", "To deck")) << "the new hero opened on the first tap";

    // The event list by its header: its banners name the month's heroes, which change with the day.
    const struct {
        const char* dump;
        const char* shown;
        const char* gone;
    } layers[] = {
        {"04-hero.json", "Fusion", "To deck"},        {"06-hero.json", "Fusion", "Lumber"},
        {"07-chapters.json", "Humans", "Fusion"},     {"08-menu.json", "Multiplay", "Humans"},
        {"10-events.json", "Events", "Missions"},     {"11-menu.json", "Multiplay", "Events"},
        {"13-menu.json", "Multiplay", "Leave the game?"},
    };
    EXPECT_TRUE(showing("05-shop.json", "Lumber") || showing("05-shop.json", "Gems are not sold here."));
    EXPECT_TRUE(showing("09-monthly.json", "Missions"));
    for (const auto& layer : layers) {
        EXPECT_TRUE(showing(layer.dump, layer.shown)) << layer.dump << ": " << layer.shown;
        EXPECT_FALSE(showing(layer.dump, layer.gone)) << layer.dump << ": " << layer.gone;
    }
    EXPECT_TRUE(played.dump("12-exit.json").IsObject());
    EXPECT_FALSE(program_run::boxOf(played.dump("12-exit.json"), "/exitPopup/btnYes").empty()) << "the exit question";
}

// On a 4:3 tablet the window is taller than the layouts (2368x1776 design points): the menu's
// popups stand in its middle, not along its bottom edge, and the full pages cover it whole, so
// that neither the menu nor the page below shows or takes taps in the bands.
TEST(FrontEndSession, OnATabletThePagesStandInTheMiddleAndCoverTheWholeWindow) {
    testing_support::LocalServer server({"--clock", kDecember});
    ASSERT_TRUE(server.isRunning());
    const int port = server.port();
    const std::string home =
        playedDevice(port, "menu-pages-tablet", "Tablet", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
    ASSERT_FALSE(home.empty());
    const program_run::Played played =
        program_run::play("menu-pages-tablet", program_run::localServer(home, port), {}, "", "800x600");
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.why();
    const double height = 1776.0, band = (height - 1334.0) / 2.0;

    const struct {
        const char* dump;
        const char* board;
    } boards[] = {
        {"02-setting.json", "/settingPopup/imgBackground"},   {"03-community.json", "/discordPopup/imgBackground"},
        {"04-colosseum.json", "/colosseum/imgBackground"},    {"05-maps.json", "/uploadedMap/imgBackground"},
        {"06-posts.json", "/noticePopup/imgBackground"},      {"07-events.json", "/eventPopup/imgPanel"},
        {"10-chapters.json", "/chapterSelect/imgBackground"}, {"11-stages.json", "/stageSelect/imgBackground"},
    };
    for (const auto& board : boards) {
        const std::vector<double> box = program_run::boxOf(played.dump(board.dump), board.board);
        ASSERT_EQ(box.size(), 4u) << board.dump << ": " << board.board;
        EXPECT_GE(box[1], band - 1.0) << board.dump << ": " << board.board << " stands in the bottom band";
        EXPECT_LE(box[3], height - band + 1.0) << board.dump << ": " << board.board << " stands in the top band";
    }
    EXPECT_TRUE(program_run::showsText(played.dump("08-monthly.json"), "Twice a month per account (0/2)"));

    // The hero page, the shop over it and the fusion page: each picture behind them reaches every
    // edge, and the tour's talk stands on the hero strip as it does on a 16:9 screen.
    const struct {
        const char* dump;
        const char* picture;
    } pages[] = {
        {"12-hero.json", "/heroPage/heroPage/imgBackground"},
        {"13-shop.json", "/shopLayer/shopLayer/imgBackground"},
        {"14-fusion.json", "/fusionPage/imgBack"},
    };
    for (const auto& page : pages) {
        const std::vector<double> box = program_run::boxOf(played.dump(page.dump), page.picture);
        ASSERT_EQ(box.size(), 4u) << page.dump << ": " << page.picture;
        EXPECT_TRUE(box[0] <= 0.5 && box[1] <= 0.5 && box[2] >= 2367.5 && box[3] >= height - 0.5)
            << page.dump << ": " << page.picture << " leaves a band of the window";
    }
    // The shop's counter bar keeps to the window's top edge, its tabs and the offers' shelf right
    // under it, as on a 16:9 screen: no shelf of empty wood above them.
    const rapidjson::Document& shop = played.dump("13-shop.json");
    std::vector<double> counters;
    for (const auto& node : shop["nodes"].GetArray()) {
        const std::string path = node["path"].GetString();
        if (path.find("/shopLayer/shopLayer/") != std::string::npos && path.size() > 18 &&
            path.compare(path.size() - 18, 18, "/topBar/imgGemBack") == 0 && counters.empty())
            for (const auto& side : node["box"].GetArray()) counters.push_back(side.GetDouble());
    }
    const std::vector<double> tabs = program_run::boxOf(shop, "/shopLayer/shopLayer/tabBack");
    const std::vector<double> shelf = program_run::boxOf(shop, "/shopLayer/shopLayer/sv");
    ASSERT_EQ(counters.size(), 4u);
    ASSERT_EQ(tabs.size(), 4u);
    ASSERT_EQ(shelf.size(), 4u);
    EXPECT_GT(counters[3], height - 100.0) << "the shop's counter bar stands below the top edge";
    EXPECT_LE(counters[3], height);
    EXPECT_LE(tabs[3], counters[1]) << "the tabs stand over the counter bar";
    EXPECT_GT(tabs[3], counters[1] - 300.0) << "the tabs stand far under the counter bar";
    EXPECT_GT(shelf[3], tabs[1] - 150.0) << "the offers stand far under their tabs";
    const std::vector<double> talk = program_run::boxOf(played.dump("12-hero.json"), "/tutorialTalk/imgTalkBox");
    const std::vector<double> strip = program_run::boxOf(played.dump("12-hero.json"), "/heroPage/svInventory");
    ASSERT_EQ(talk.size(), 4u);
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_TRUE(talk[1] >= strip[1] - 10.0 && talk[3] <= strip[3] + 10.0) << "the talk leaves the strip";
    EXPECT_TRUE(program_run::showsText(played.dump("14-fusion.json"), "No three heroes of one kind and one rarity"))
        << "the fusion page's empty list says why";
}

// The same pages on the tablet in the other eight languages: every dump through the screen check.
TEST(TabletPagesInLanguages, TheMenusPagesOnATabletPlayInEveryLanguage) {
    for (const program_run::Language& language : program_run::otherLanguages()) {
        // In Korean the community button opens the Korean community's page, not the popup the
        // script waits for; its pages are checked at 16:9.
        if (language.column == "korean") continue;
        testing_support::LocalServer server({"--clock", kDecember});
        ASSERT_TRUE(server.isRunning());
        const std::string home = playedDevice(server.port(), "menu-pages-tablet-" + language.column, "Tablet",
                                              {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}, language.setting()});
        ASSERT_FALSE(home.empty());
        const program_run::Played pass = program_run::playInLanguage(
            "menu-pages-tablet", language, program_run::localServer(home, server.port()), {}, "", "800x600");
        EXPECT_EQ(pass.outcome.exitCode, 0) << language.column << ": " << pass.outcome.why();
    }
}

// The texts of a dump that lie on the screen, top to bottom, with their heights.
std::vector<std::pair<std::string, double>> onScreen(const std::string& path) {
    std::vector<std::pair<std::string, double>> texts;
    rapidjson::Document dump;
    dump.Parse(program_run::readFile(path).c_str());
    if (!dump.IsObject() || !dump.HasMember("texts")) {
        ADD_FAILURE() << "no dump " << path;
        return texts;
    }
    for (const rapidjson::Value& shown : dump["texts"].GetArray()) {
        const double y = shown["y"].GetDouble();
        if (y >= 0.0 && y <= 1334.0) texts.emplace_back(shown["text"].GetString(), y);
    }
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return texts;
}

std::vector<std::string> linesOf(const std::vector<std::pair<std::string, double>>& texts) {
    std::vector<std::string> lines;
    for (const auto& text : texts) lines.push_back(text.first);
    return lines;
}

std::vector<std::string> buttonsOf(const std::string& path) {
    std::vector<std::string> names;
    rapidjson::Document dump;
    dump.Parse(program_run::readFile(path).c_str());
    if (dump.IsObject() && dump.HasMember("buttons"))
        for (const rapidjson::Value& button : dump["buttons"].GetArray()) names.push_back(button["name"].GetString());
    return names;
}

size_t timeRequests(const testing_support::LocalServer& server) {
    size_t count = 0;
    for (const auto& request : server.requests()) count += request.path == "/time";
    return count;
}

// With its server up, the stage list asks for the clock once, not once a frame; with it gone,
// the menu shows no raw client error and the log says so once.
TEST(ServerSession, TheClockIsAskedForOnceAndAServerGoneIsSaidOnce) {
    for (const bool serverUp : {true, false}) {
        SCOPED_TRACE(serverUp ? "server up" : "server gone");
        const std::string session = serverUp ? "menu-chapter-clock" : "menu-server-down";
        testing_support::LocalServer server;
        ASSERT_TRUE(server.isRunning());
        const int port = server.port();
        const std::string home = playedDevice(port, session, "Clock", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
        ASSERT_FALSE(home.empty());
        if (!serverUp) server.kill9();
        server.clearLog();
        const std::string dir = play(session, program_run::localServer(home, port));
        EXPECT_TRUE(shows(shownTexts(dir + "/02-stages.json"), "Humans")) << "the stage list opened";
        const std::string log = program_run::readFile(dir + "/err");
        if (serverUp) {
            EXPECT_LE(timeRequests(server), 2u) << "the stage list asks for the clock once, not each frame";
            EXPECT_EQ(log.find("cannot be reached"), std::string::npos) << log;
            continue;
        }
        const std::vector<std::string> menu = shownTexts(dir + "/01-menu.json");
        EXPECT_TRUE(shows(menu, "Play"));
        for (const std::string& text : menu) EXPECT_EQ(text.find("ErrorCode"), std::string::npos) << text;
        size_t streaks = 0;
        for (size_t at = log.find("cannot be reached"); at != std::string::npos; at = log.find("cannot be reached", at + 1))
            ++streaks;
        EXPECT_EQ(streaks, 1u) << log;
        EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 60) << "no line per failed request:\n" << log;
    }
}

// A new player whose server cannot be reached is told so in the name popup's own line, clear of
// its buttons, and may play offline: the popup goes and the campaign opens without an account.
TEST(ServerSession, ANewPlayerWithoutItsServerIsToldSoAndPlaysOffline) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const int port = server.port();
    server.kill9();
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/menu-offline-new-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const program_run::Played played = program_run::play("menu-offline-new", program_run::localServer(home, port));
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.why();
    const rapidjson::Document& failed = played.dump("01-failed.json");
    const std::vector<double> line = program_run::boxOf(failed, "/namePopup/lblAlert");
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(program_run::showsText(failed, "Network failure. Play offline."));
    for (const char* button : {"/namePopup/btnOk", "/namePopup/btnRandom", "/namePopup/btnOffline"}) {
        const std::vector<double> box = program_run::boxOf(failed, button);
        ASSERT_FALSE(box.empty()) << button;
        EXPECT_TRUE(line[3] <= box[1] || line[1] >= box[3]) << "the message is clear of " << button;
    }
    EXPECT_TRUE(program_run::boxOf(failed, "/lblInstanceMessage").empty()) << "no toast over the popup";
    EXPECT_FALSE(program_run::showsText(played.dump("02-offline.json"), "Enter a name."));
    EXPECT_TRUE(program_run::showsText(played.dump("03-chapters.json"), "Humans")) << "the campaign plays offline";
}

// The player wins the humans' last stage from the menu and skips the story after it: the
// credits rise line after line and, their time over, give way to the main menu.
TEST(FrontEndBattleSession, TheLastStagesWinEndsInTheCreditsAndTheCreditsInTheMenu) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const int port = server.port();
    std::map<std::string, std::string> settings = {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"},
                                                   {"LastClearStage", "<integer>10</integer>"},
                                                   {"KEY_UNITS_HERO_DECK_COUNT", "<integer>3</integer>"}};
    for (int slot = 0; slot < 3; ++slot) {
        const std::string hero = "KEY_UNITS_HERO_DECK_FORMAT_" + std::to_string(slot);
        settings[hero + "_unitType"] = "<integer>64</integer>";      // a reaper
        settings[hero + "_levelAndRank"] = "<integer>409</integer>"; // level 10, rank 4
    }
    const std::string home = playedDevice(port, "menu-credits", "Closer", settings);
    ASSERT_FALSE(home.empty());
    const std::string dir = play("menu-credits", program_run::localServer(home, port));

    rapidjson::Document wonDump;
    const rapidjson::Value* won = battleOf(wonDump, dir + "/01-won.json");
    ASSERT_NE(won, nullptr);
    EXPECT_EQ((*won)["stage"].GetInt(), 11);
    EXPECT_TRUE((*won)["result"]["won"].GetBool());
    EXPECT_TRUE(shows(shownTexts(dir + "/02-story.json"), "We made it to the tower."));

    // Every line starts below the screen and rises at one speed, so they keep their order.
    const std::vector<std::string> early = linesOf(onScreen(dir + "/03-credits-10s.json"));
    EXPECT_EQ(early, (std::vector<std::string>{"SKIRMORA", "Orvendale in 1506", "Programing", "Mira Talvenheim"}));
    const std::vector<std::string> late = linesOf(onScreen(dir + "/04-credits-30s.json"));
    ASSERT_GE(late.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(late.end() - 2, late.end()),
              (std::vector<std::string>{"And of course you", "Thanks for playing"}));
    EXPECT_FALSE(shows(late, "SKIRMORA")) << "the first lines have risen off the top";
    EXPECT_EQ(linesOf(onScreen(dir + "/05-credits-45s.json")), std::vector<std::string>{"Thanks for playing"});
    for (const char* dump : {"/03-credits-10s.json", "/05-credits-45s.json"})
        EXPECT_TRUE(buttonsOf(dir + dump).empty()) << dump << ": the credits take no input";

    // The menu follows, with the stage list of the chapter the player came from.
    const std::vector<std::string> menu = buttonsOf(dir + "/06-menu.json");
    EXPECT_NE(std::find(menu.begin(), menu.end(), "btnPlay"), menu.end());
    EXPECT_TRUE(shows(shownTexts(dir + "/06-menu.json"), "Humans"));
    EXPECT_FALSE(shows(shownTexts(dir + "/06-menu.json"), "Thanks for playing"));
}

TEST(FrontEndSession, ThePlayerSeesTheRankingCollectsAPostChatsAndPlaysASharedMap) {
    const std::string database = testing_support::makeTempDir("frontend-session") + "/game.db";
    testing_support::LocalRelays relays({"--db", database});
    ASSERT_TRUE(relays.isRunning());
    const int port = relays.server().port();
    const std::string home = playedDevice(port, "front-end", "Tester", {});
    ASSERT_FALSE(home.empty());
    program_run::Environment device = program_run::localServer(home, port);
    device.emplace_back("SKIRMORA_CHAT_SERVER", relays.chatUrl());

    // The device's account is the server's first.
    const std::string id = "1000";
    const game_test::LocalAccount bob = game_test::registerAccount(port, "Bob");
    ASSERT_FALSE(bob.secret.empty());
    testing_support::rawPost(port, "arnsv", "_id=" + bob.rid + "&score=95&name=Bob", bob.secret);
    CustomMap map;
    map.width = 12;
    map.height = 10;
    map.tiles.assign(120, 0);
    // The player's castle and four swordmen; one enemy worker that charges them at once.
    map.units[CustomMap::PLAYER] = {{7, 2, 2}, {1, 6, 5}, {1, 6, 6}, {1, 7, 5}, {1, 7, 6}};
    map.units[CustomMap::ENEMY] = {{0, 9, 6}};
    std::string data;
    for (char c : map.write()) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        data += escaped;
    }
    for (const char* name : {"Bridge", "Valley"})
        testing_support::rawPost(port, "usmpupload",
                                 "userid=" + bob.id + "&username=Bob&mapname=" + name + "&mapdata=" + data, bob.secret);
    // Bob likes his Valley: it is the map of the week.
    rapidjson::Document list;
    list.Parse(testing_support::rawPost(port, "getusmprecent", "").c_str());
    ASSERT_TRUE(list.IsObject() && list.HasMember("maps"));
    const std::string listed = list["maps"].GetString();
    const std::string valley = listed.substr(0, listed.find('_'));
    testing_support::rawPost(port, "setusmpresult", "_id=" + valley + "&like=1&dislike=0&success=0&fail=0", bob.secret);
    ASSERT_EQ(runKeeper({"--db", database, "--add-post", id, "gem-25-Welcome"}), 0);

    // Another player waits in the chat room and answers the device's join with a line.
    // It waits as long as the session plays: a loaded machine takes minutes to reach the room.
    std::atomic<bool> answered{false}, played{false};
    const std::string zedSecret = relays.player("Zed").secret;
    std::thread peer([&] {
        testing_support::RawWebSocketClient zed(relays.chatPort(), "127.0.0.1", 0, zedSecret);
        if (!zed.isOpen()) return;
        zed.sendText("00qx_Zed");
        while (!played) {
            testing_support::RawWebSocketClient::Frame frame = zed.readFrame(1.0);
            if (frame.opcode == 1 && frame.payload.rfind("0", 0) == 0 && frame.payload != "0Zed") {
                zed.sendText("10qx_chat room %s <b>hi</b>");
                answered = true;
                break;
            }
        }
        zed.readFrame(5.0);
    });
    const std::string dir = play("menu-front-end", device);
    played = true;
    peer.join();

    const std::vector<std::string> colosseum = shownTexts(dir + "/02-colosseum.json");
    EXPECT_TRUE(shows(colosseum, "Colosseum"));
    EXPECT_TRUE(shows(colosseum, "1. Bob")) << "the ranking of the server's accounts";
    EXPECT_TRUE(shows(colosseum, "Play the colosseum to get a record")) << "the device has no record yet";

    EXPECT_TRUE(shows(shownTexts(dir + "/03-postbox.json"), "Welcome"));
    // The claim took the post out of the server's box in the save that brought its gems, and
    // the counter's last save after the flight carried the same count: the gems came once.
    int claimed = -1;
    int landed = -1;
    for (const auto& request : relays.server().requests()) {
        if (request.path != "/qx/saveuser/") continue;
        const size_t gem = request.body.find("gem=");
        if (gem == std::string::npos) continue;
        const int count = std::atoi(request.body.c_str() + gem + 4);
        if (request.body.find("post=") != std::string::npos) claimed = count;
        if (request.body.find("&gold=") != std::string::npos) landed = count;
    }
    EXPECT_GE(claimed, 25);
    EXPECT_EQ(landed, claimed);
    EXPECT_TRUE(answered) << "the chat room joined the relay";
    const std::vector<std::string> chat = shownTexts(dir + "/06-chat.json");
    EXPECT_TRUE(shows(chat, "Zed : chat room %s <b>hi</b>")) << "another player's line is shown as the text it is";

    const std::vector<std::string> maps = shownTexts(dir + "/07-maps.json");
    EXPECT_TRUE(shows(maps, "Valley"));
    EXPECT_TRUE(shows(maps, "Bridge"));
    EXPECT_TRUE(shows(maps, "Map of the week"));
    rapidjson::Document battle;
    battle.Parse(program_run::readFile(dir + "/09-battle.json").c_str());
    ASSERT_TRUE(battle.IsObject());
    EXPECT_TRUE(battle.HasMember("battle")) << "the downloaded map is played";
    rapidjson::Document wonDump;
    const rapidjson::Value* won = battleOf(wonDump, dir + "/10-won.json");
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE((*won)["result"]["won"].GetBool());

    // The server's record of Valley: Bob's like and the device's, and the device's win.
    list.Parse(testing_support::rawPost(port, "getusmprecent", "").c_str());
    ASSERT_TRUE(list.IsObject() && list.HasMember("maps"));
    const std::string after = list["maps"].GetString();
    const size_t entry = after.find(valley + "_Valley_");
    ASSERT_NE(entry, std::string::npos) << after;
    EXPECT_EQ(after.substr(entry, after.find(',', entry) - entry), valley + "_Valley_2_1_0_0_Bob");
    const std::vector<std::string> relisted = shownTexts(dir + "/12-maps-after.json");
    EXPECT_TRUE(shows(relisted, "2")) << "the list shows Valley's two likes";
}

} // namespace
