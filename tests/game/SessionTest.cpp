// Battles and menu pages played as a player plays them: the program on the scripts of
// sessions/, headless, asserting on what its dumps and screenshots show. Each session keeps its
// screenshots, dumps and log in Testing/sessions/<session>/ of the build for a person to look at.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PlayedDevice.h"
#include "Played.h"
#include "ProgramRun.h"
#include "ember/platform/Image.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"

namespace {

// The server's clock of the sessions that meet the month's events: a December day after the
// 15th, whose monthly hero is Santa and whose mid-month hero is Rudolph.
const char* const kDecember = "1798113600"; // 2026-12-24 12:00 UTC

using program_run::Played;

// A script of sessions/ on a stage.
Played play(const std::string& session, int stage) {
    return program_run::play(session, {}, {"--stage", std::to_string(stage)});
}

const rapidjson::Value& battle(const rapidjson::Document& dump) {
    static const rapidjson::Value none;
    if (!dump.IsObject() || !dump.HasMember("battle") || !dump["battle"].IsObject()) return none;
    return dump["battle"];
}

std::string text(const rapidjson::Value& value) { return value.IsString() ? value.GetString() : "(none)"; }

// Units of a side on the field.
int count(const rapidjson::Value& battle, const char* side) {
    int n = 0;
    if (!battle.IsObject() || !battle["units"].IsArray()) return -1;
    for (const rapidjson::Value& unit : battle["units"].GetArray())
        if (text(unit["side"]) == side) ++n;
    return n;
}

int number(const rapidjson::Value& object, const char* key) {
    return object.IsObject() && object.HasMember(key) && object[key].IsNumber() ? object[key].GetInt() : -1;
}

// "hh:mm:ss" of whole seconds.
// The battle clock as the HUD shows it: minutes and seconds below an hour.
std::string clock(int seconds) {
    char text[16];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

// A screenshot's pixels, rows from the top.
struct Picture {
    int width = 0, height = 0;
    const unsigned char* data = nullptr;
    ember::Image image;

    bool load(const std::string& path) {
        if (!image.initWithImageFile(path)) return false;
        width = image.getWidth();
        height = image.getHeight();
        data = image.getData();
        return true;
    }
    // Whether a pixel near this colour lies inside the rectangle (design points, origin at the bottom left).
    bool holds(float x0, float y0, float x1, float y1, float designHeight, unsigned char r, unsigned char g,
               unsigned char b) const {
        const float scale = static_cast<float>(height) / designHeight;
        const int bytes = image.hasAlpha() ? 4 : 3;
        for (int y = static_cast<int>(y0 * scale); y <= static_cast<int>(y1 * scale); ++y)
            for (int x = static_cast<int>(x0 * scale); x <= static_cast<int>(x1 * scale); ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const unsigned char* p = data + ((height - 1 - y) * width + x) * bytes;
                if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) return true;
            }
        return false;
    }
};

// Every tap a battle script makes on a unit (its "dump pick-NAME.json" just before, its
// "dump picked-NAME.json" just after) selected the one unit whose figure, as drawn just before,
// holds the tapped point: the tap chose what the player touched.
void expectEachTapPicksTheUnitUnderTheFinger(const Played& session, const std::string& script) {
    std::istringstream lines(program_run::readFile(std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + script));
    std::string line, pending;
    int picks = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string frame, command, first;
        words >> frame >> command >> first;
        if (command == "dump" && first.rfind("pick-", 0) == 0) pending = first.substr(5, first.size() - 10);
        if (command != "tap" || pending.empty()) continue;
        const float x = std::stof(first);
        float y = 0.0f;
        words >> y;
        const std::string name = pending;
        pending.clear();
        ++picks;
        SCOPED_TRACE("the tap on " + name);
        std::vector<int> under;
        for (const rapidjson::Value& unit : battle(session.dump("pick-" + name + ".json"))["units"].GetArray()) {
            const rapidjson::Value& box = unit["figure"];
            if (text(unit["side"]) == "own" && unit["visible"].GetBool() && box[0].GetFloat() <= x &&
                x <= box[2].GetFloat() && box[1].GetFloat() <= y && y <= box[3].GetFloat())
                under.push_back(number(unit, "id"));
        }
        ASSERT_FALSE(under.empty()) << "no unit of the player's under (" << x << ", " << y << ")";
        const rapidjson::Value& selected = battle(session.dump("picked-" + name + ".json"))["selected"];
        ASSERT_TRUE(selected.IsArray());
        ASSERT_EQ(selected.Size(), 1u);
        EXPECT_NE(std::find(under.begin(), under.end(), number(selected[0], "id")), under.end())
            << "unit " << number(selected[0], "id") << " selected, not one under the finger";
    }
    EXPECT_GT(picks, 0) << script << " marks none of its taps";
}

// Without a video to show, the support offer says so and still closes on its button.
TEST(SupportOfferSession, WithoutAVideoACardSaysSoAndTheOfferCloses) {
    setenv("SKIRMORA_AD_READY_FRAMES", "never", 1);
    const Played session = play("support-no-video", 1);
    unsetenv("SKIRMORA_AD_READY_FRAMES");
    EXPECT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    const rapidjson::Document& asked = session.dump("asked.json");
    bool said = false;
    for (const rapidjson::Value& shown : asked["texts"].GetArray())
        said = said || text(shown["text"]) == "No video is available right now.";
    EXPECT_TRUE(said);
    for (const rapidjson::Value& button : asked["buttons"].GetArray())
        if (text(button["name"]) == "card0") EXPECT_FALSE(button["enabled"].GetBool());
    EXPECT_EQ(battle(asked)["hud"]["popups"].Size(), 1u);
    EXPECT_TRUE(battle(asked)["world"]["paused"].GetBool());
    const rapidjson::Value& closed = battle(session.dump("closed.json"));
    EXPECT_EQ(closed["hud"]["popups"].Size(), 0u);
    EXPECT_FALSE(closed["world"]["paused"].GetBool());
}

// Stage 4 is lost when the building to protect falls, and not before: the enemy's waves go for
// it by themselves.
TEST(StageFourSession, IsLostByLosingTheProtectedBuilding) {
    const Played session = play("stage4-lost", 4);
    EXPECT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    const auto headquarters = [](const rapidjson::Value& battle) {
        for (const rapidjson::Value& unit : battle["units"].GetArray())
            if (text(unit["side"]) == "own" && number(unit, "type") == 29) return number(unit, "hp");
        return 0;
    };
    // The army fell to the enemy's troops; the headquarters stands, so the battle goes on.
    const rapidjson::Value& start = battle(session.dump("start.json"));
    const rapidjson::Value& fallen = battle(session.dump("unit-lost.json"));
    EXPECT_LT(count(fallen, "own"), count(start, "own"));
    EXPECT_EQ(headquarters(fallen), headquarters(start));
    EXPECT_FALSE(fallen["result"]["open"].GetBool());
    // The first wave found the headquarters on its own; it still stands.
    const rapidjson::Value& hit = battle(session.dump("hq-hit.json"));
    EXPECT_GT(headquarters(hit), 0);
    EXPECT_LT(headquarters(hit), headquarters(start));
    EXPECT_FALSE(hit["result"]["open"].GetBool());
    // It fell, with workers and the castle still standing: the battle is lost.
    const rapidjson::Value& lost = battle(session.dump("lost.json"));
    EXPECT_EQ(headquarters(lost), 0);
    EXPECT_GT(count(lost, "own"), 0);
    const rapidjson::Value& result = lost["result"];
    ASSERT_TRUE(result.IsObject());
    EXPECT_TRUE(result["open"].GetBool());
    EXPECT_FALSE(result["won"].GetBool());
}

// Stage 2 played from the ordinary opening whose first fight once freed an enemy building that
// a unit still attacked: the battle goes on past that fight to its result, with nothing for the
// sanitizers to report.
TEST(StageTwoSession, TheOpeningThatOnceCrashedPlaysOnToTheResult) {
    const Played session =
        program_run::play("stage2-first-fight", {}, {"--stage", "1", "--seed", "3"}, "stage2-first-fight", "1136x640");
    ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    EXPECT_EQ(session.outcome.err.find("Sanitizer"), std::string::npos) << session.outcome.err;
    EXPECT_EQ(session.outcome.err.find("runtime error"), std::string::npos) << session.outcome.err;
    // The first fight is over and the orc castle stands.
    const rapidjson::Value& fought = battle(session.dump("end.json"));
    EXPECT_EQ(count(fought, "enemy"), 1);
    EXPECT_FALSE(fought["result"]["open"].GetBool());
    const rapidjson::Document& shown = session.dump("result.json");
    const rapidjson::Value& result = battle(shown)["result"];
    ASSERT_TRUE(result.IsObject());
    EXPECT_TRUE(result["open"].GetBool());
    EXPECT_TRUE(result["won"].GetBool());
    EXPECT_EQ(count(battle(shown), "enemy"), 0);
    EXPECT_TRUE(program_run::showsText(shown, "Mission cleared!"));
}

// A seeded battle plays again to the same frames: each script's runs end on the same last frame,
// byte for byte, the fights' deaths and frees among them, with nothing for the sanitizers to
// report. The first is stage 2's ordinary opening whose first fight once freed an enemy building
// that a unit still attacked (a crash in 10 of 11 runs).
TEST(BattleReplaySession, ASeededBattleEndsOnTheSameFrameEveryRun) {
    struct Script {
        const char* session;
        std::vector<std::string> args;
        const char* size;
        int runs;
    };
    const Script scripts[] = {
        // Its opening and first fight, to frame 1000.
        {"stage2-first-fight", {"--stage", "1", "--seed", "3", "--frames", "1000"}, "1136x640", 3},
        {"map-taps", {"--stage", "1"}, "592x333", 2},
        // Its first 900 frames: the army thrown at the enemy falls.
        {"stage4-lost", {"--stage", "4", "--frames", "900"}, "592x333", 2},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.session);
        std::string first;
        for (int run = 1; run <= script.runs; ++run) {
            std::vector<std::string> args = script.args;
            args.insert(args.end(), {"--screenshot", "last.png"});
            const std::string folder = std::string(script.session) + "-replay-" + std::to_string(run);
            const Played played = program_run::play(script.session, {}, args, folder, script.size);
            ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.err;
            EXPECT_EQ(played.outcome.err.find("Sanitizer"), std::string::npos) << played.outcome.err;
            EXPECT_EQ(played.outcome.err.find("runtime error"), std::string::npos) << played.outcome.err;
            const std::string shot = program_run::readFile(played.dir + "/last.png");
            ASSERT_FALSE(shot.empty()) << "no last frame in " << played.dir;
            if (run == 1)
                first = shot;
            else
                EXPECT_TRUE(shot == first) << "run " << run << " ended on another frame than run 1 (" << played.dir
                                           << ")";
        }
    }
}

// Every tap on the open map reaches the world: none is swallowed by the HUD.
TEST(MapTapSession, ATapAnywhereOnTheMapReachesTheWorld) {
    // The line each tap logs is at the debug level.
    const Played session = program_run::play("map-taps", {}, {"--stage", "1", "--verbose"});
    EXPECT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    const std::string script =
        program_run::readFile(std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/map-taps.input");
    int taps = -1; // the first tap closes the support offer
    for (size_t at = script.find(" tap "); at != std::string::npos; at = script.find(" tap ", at + 1)) ++taps;
    int reached = 0;
    const std::string& log = session.outcome.err;
    for (size_t at = log.find("one click done"); at != std::string::npos; at = log.find("one click done", at + 1))
        ++reached;
    EXPECT_EQ(reached, taps);
}

// The language table's keys whose English text differs from the key: such a key on screen is
// a text that was never looked up.
std::vector<std::string> languageKeys() {
    std::vector<std::string> keys;
    const std::string table = program_run::readFile(std::string(EMBER_SOURCE_DIR) + "/content/language/language.csv");
    size_t at = table.find('\n') + 1;
    while (at > 0 && at < table.size()) {
        const size_t end = table.find('\n', at);
        const std::string row = table.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? 0 : end + 1;
        const size_t comma = row.find(',');
        if (comma == std::string::npos || row[0] == '"') continue;
        const std::string key = row.substr(0, comma);
        if (row.compare(comma + 1, key.size() + 1, key + ",") != 0) keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> shownTexts(const rapidjson::Document& dump) {
    std::vector<std::string> texts;
    if (dump.IsObject() && dump["texts"].IsArray())
        for (const rapidjson::Value& shown : dump["texts"].GetArray()) texts.push_back(text(shown["text"]));
    return texts;
}

bool shows(const rapidjson::Document& dump, const std::string& wanted) {
    const std::vector<std::string> texts = shownTexts(dump);
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// The buttons a dump shows, by name, with their centres.
std::map<std::string, std::pair<float, float>> shownButtons(const rapidjson::Document& dump) {
    std::map<std::string, std::pair<float, float>> buttons;
    if (dump.IsObject() && dump["buttons"].IsArray())
        for (const rapidjson::Value& button : dump["buttons"].GetArray())
            buttons.emplace(text(button["name"]), std::make_pair(button["x"].GetFloat(), button["y"].GetFloat()));
    return buttons;
}

// What a step's dump must show before the script taps there.
struct MenuStep {
    const char* dump;
    const char* button; // tapped next, at the given point; null when nothing is tapped
    float x, y;
    std::vector<std::string> texts;
};

void expectStep(const Played& session, const MenuStep& step, const std::vector<std::string>& keys) {
    const rapidjson::Document& dump = session.dump(step.dump);
    const std::vector<std::string> texts = shownTexts(dump);
    for (const std::string& shown : texts)
        EXPECT_EQ(std::find(keys.begin(), keys.end(), shown), keys.end())
            << step.dump << ": raw key \"" << shown << "\"";
    for (const std::string& wanted : step.texts)
        EXPECT_NE(std::find(texts.begin(), texts.end(), wanted), texts.end())
            << step.dump << ": no \"" << wanted << "\"";
    if (!step.button) return;
    const auto buttons = shownButtons(dump);
    const auto button = buttons.find(step.button);
    ASSERT_NE(button, buttons.end()) << step.dump << ": no " << step.button;
    // The script's tap lands on the button the step names.
    EXPECT_LT(std::fabs(button->second.first - step.x), 200.0f) << step.dump << ": " << step.button;
    EXPECT_LT(std::fabs(button->second.second - step.y), 60.0f) << step.dump << ": " << step.button;
}

// A fresh device against a local server: "New player", a made-up name with a password; a second
// fresh device of the same player: "I have an account", the second server, the account's id and
// password. Then the first device again goes from the studio logo straight to the menu, and Play,
// the first chapter and its first stage start the battle: past its story and mission board the
// player follows the first-stage tutorial, one tap for each prompt.
TEST(MenuSession, ANewPlayerRegistersTakesTheAccountToAnotherDeviceAndPlaysTheFirstStageFromTheMenu) {
    testing_support::LocalServer server{testing_support::onTheSessionDate()};
    ASSERT_TRUE(server.isRunning());
    auto freshHome = [](const std::string& name) {
        const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name;
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        return home;
    };
    const std::string home = freshHome("menu-home");
    const std::string other = freshHome("menu-restore-home");
    const Played fresh = program_run::play("menu-new-device", program_run::localServer(home, server.port()));
    const Played restored = program_run::play("menu-restore-device", program_run::localServer(other, server.port()));
    const Played again = program_run::play("menu-existing-device", program_run::localServer(home, server.port()));
    EXPECT_EQ(fresh.outcome.exitCode, 0) << fresh.outcome.err;
    EXPECT_EQ(restored.outcome.exitCode, 0) << restored.outcome.err;
    EXPECT_EQ(again.outcome.exitCode, 0) << again.outcome.err;
    const std::vector<std::string> keys = languageKeys();
    ASSERT_FALSE(keys.empty());

    const MenuStep newDevice[] = {
        {"01-user-select.json",
         "btnNew",
         903,
         467,
         {"Is this your first time playing Skirmora?", "New player", "I have an account"}},
        {"03-name.json", "btnRandom", 1404, 417, {"Enter a name.", "Random", "I have an account", "Play"}},
        {"04-menu.json", nullptr, 0, 0, {"Play", "Battle", "Multiplay"}},
    };
    for (const MenuStep& step : newDevice) ASSERT_NO_FATAL_FAILURE(expectStep(fresh, step, keys));
    EXPECT_FALSE(shows(fresh.dump("03-name.json"), "Game ID: ")) << "no id to show before the account";
    // A player who has an account is asked for it, not for a new name.
    const MenuStep restoreDevice[] = {
        {"01-server-select.json", "btn1", 1466, 687, {"Choose a server", "Alfred", "Bungee"}},
        {"02-restore.json", nullptr, 0, 0, {"Your account", "Game ID", "Password", "OK"}},
        {"03-menu.json", nullptr, 0, 0, {"Play", "Battle", "Multiplay", "Game ID: 1000"}},
    };
    for (const MenuStep& step : restoreDevice) ASSERT_NO_FATAL_FAILURE(expectStep(restored, step, keys));
    EXPECT_FALSE(shows(restored.dump("03-menu.json"), "Enter a name."));
    int restores = 0;
    for (const auto& request : server.requests()) restores += request.path == "/qx/restoreuser/";
    EXPECT_EQ(restores, 1);
    // The name popup closed on the server's replies, and the menu shows the new account's id.
    const std::vector<std::string> menu = shownTexts(fresh.dump("04-menu.json"));
    EXPECT_EQ(std::find(menu.begin(), menu.end(), "Enter a name."), menu.end());
    EXPECT_NE(std::find_if(menu.begin(), menu.end(),
                           [](const std::string& shown) { return shown.rfind("Game ID: 1", 0) == 0; }),
              menu.end());
    int saves = 0;
    for (const auto& request : server.requests()) saves += request.path.find("saveuser") != std::string::npos;
    EXPECT_GE(saves, 2) << "the name and then the password";

    const MenuStep existingDevice[] = {
        {"02-menu.json", "btnSetting", 140, 130, {"Play", "Battle", "Multiplay"}},
        {"03-setting.json", "btnLanguage", 936, 627, {"Settings", "Music on", "Reset account", "Language"}},
        {"04-language.json", "btnOk", 1186, 307, {"English", "Français", "Deutsch", "日本語", "Português"}},
        {"05-chapters.json", "btnChapter0", 606, 577, {"Chapter (Normal)", "Humans", "Orcs", "Khalan"}},
        {"06-stages.json", "btn0", 1186, 1005, {"1.First Steps", "???", "Load"}},
    };
    for (const MenuStep& step : existingDevice) ASSERT_NO_FATAL_FAILURE(expectStep(again, step, keys));
    const auto menuButtons = shownButtons(again.dump("02-menu.json"));
    for (const char* name : {"btnPlay", "btnBattle", "btnMultiplay", "btnMap", "btnUploaded", "btnArena", "btnEvent",
                             "btnSetting", "btnNotice", "btnServer", "btnChat", "btnCommunity", "btnYoutube"})
        EXPECT_EQ(menuButtons.count(name), 1u) << "the menu has no " << name;
    const std::vector<std::string> logo = shownTexts(again.dump("02-menu.json"));
    EXPECT_EQ(std::find(logo.begin(), logo.end(), "I have an account"), logo.end()) << "an existing device was asked";
    EXPECT_EQ(number(battle(again.dump("07-battle.json")), "stage"), 0);

    // The story's skip leads to the stage's mission board, whose Play starts the tutorial battle.
    EXPECT_EQ(shownButtons(again.dump("08-mission.json")).count("btnPlayStage"), 1u);
    EXPECT_TRUE(shows(again.dump("08-mission.json"), "Build farms"));
    const rapidjson::Value& prompt = battle(again.dump("09-tutorial.json"));
    EXPECT_TRUE(shows(again.dump("09-tutorial.json"), "Tap a worker to select him."));
    ASSERT_TRUE(prompt.IsObject());
    EXPECT_EQ(prompt["selected"].Size(), 0u);
    // The first tap on the worker the panel asks for selects him: the panel takes the tap too, never instead.
    const rapidjson::Value& picked = battle(again.dump("10-selected.json"))["selected"];
    ASSERT_TRUE(picked.IsArray());
    ASSERT_EQ(picked.Size(), 1u);
    EXPECT_EQ(number(picked[0], "id"), 2);
    // One tap for each prompt, from the ground to the farm, brings the tutorial to its barracks step
    // (the stage-1 story session plays the rest of it to the win, with the orcs that come for the farm).
    const rapidjson::Document& barracks = again.dump("12-barracks.json");
    EXPECT_TRUE(shows(barracks, "Build farms(1/2)"));
    EXPECT_TRUE(shows(barracks, "Build a barracks(0/1)"));
    const std::vector<std::string> step = shownTexts(barracks);
    EXPECT_NE(std::find_if(step.begin(), step.end(),
                           [](const std::string& shown) { return shown.rfind("Build a barracks.", 0) == 0; }),
              step.end());
}

// The language table's rows by key: the key, then the nine languages' texts.
std::map<std::string, std::vector<std::string>> languageRows() {
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream table(program_run::readFile(std::string(EMBER_SOURCE_DIR) + "/content/language/language.csv"));
    std::string line;
    while (std::getline(table, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        std::string cell;
        while (std::getline(row, cell, ',')) cells.push_back(cell);
        if (cells.size() == 10) rows[cells[0]] = std::vector<std::string>(cells.begin() + 1, cells.end());
    }
    return rows;
}

// A device that has played before: an account registered on its own local server, and a
// settings file holding it, so the studio logo leads straight to the menu. Extra settings are
// written as the file has them ("<integer>3</integer>").
class Device {
public:
    explicit Device(const std::string& name, const std::map<std::string, std::string>& settings = {},
                    const std::vector<std::string>& serverArguments = {})
        : server(dated(serverArguments)),
          home(std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name + "-home"),
          registered(writePlayedDevice(home, server.port(), "Tester", settings)) {}
    // The device's server runs on the session date unless its arguments set a clock of their own.
    static std::vector<std::string> dated(std::vector<std::string> arguments) {
        if (std::find(arguments.begin(), arguments.end(), "--clock") == arguments.end())
            for (const std::string& argument : testing_support::onTheSessionDate()) arguments.push_back(argument);
        return arguments;
    }
    static std::string integer(int value) { return "<integer>" + std::to_string(value) + "</integer>"; }
    static std::string string(const std::string& value) { return "<string>" + value + "</string>"; }

    Played play(const std::string& session, std::vector<std::string> args = {}) const {
        return program_run::play(session, program_run::localServer(home, server.port()), args);
    }

    testing_support::LocalServer server;
    const std::string home;
    bool registered = false;
};

// Whether a visible node of this name is on the dump's screen.
bool showsNode(const rapidjson::Document& dump, const std::string& name) {
    if (!dump.IsObject() || !dump.HasMember("nodes") || !dump["nodes"].IsArray()) return false;
    for (const rapidjson::Value& node : dump["nodes"].GetArray()) {
        const std::string path = text(node["path"]) + "/";
        if (path.find("/" + name + "/") != std::string::npos) return true;
    }
    return false;
}

// The visible nodes of a dump whose path ends in this part (an unnamed node's "#N" aside), or,
// with `within`, every node whose path holds it.
std::vector<const rapidjson::Value*> nodesAt(const rapidjson::Document& dump, const std::string& part,
                                             bool within = false) {
    std::vector<const rapidjson::Value*> found;
    if (!dump.IsObject() || !dump.HasMember("nodes") || !dump["nodes"].IsArray()) return found;
    for (const rapidjson::Value& node : dump["nodes"].GetArray()) {
        const std::string path = text(node["path"]);
        const size_t at = path.rfind(part);
        if (at == std::string::npos) continue;
        const size_t after = at + part.size();
        if (within || after == path.size() || (path[after] == '#' && path.find('/', after) == std::string::npos))
            found.push_back(&node);
    }
    return found;
}

// A server newer than the game: the update screen stands over the menu and every tap beside
// its own button stays on it.
TEST(MenuSession, TheUpdateScreenOfANewerServerTakesEveryTapOfTheMenu) {
    const Device device("menu-update-screen", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}}, {"--version-code", "999"});
    ASSERT_TRUE(device.registered);
    const Played played = device.play("menu-update-screen");
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.err;
    const rapidjson::Document& update = played.dump("01-update.json");
    EXPECT_TRUE(shows(update, "A new version is out. Please update the game to keep playing."));
    EXPECT_TRUE(shows(update, "OK")) << "the screen's button says what it does";
    const rapidjson::Document& after = played.dump("02-after-taps.json");
    EXPECT_TRUE(showsNode(after, "forceUpdate")) << "the screen stays";
    for (const char* popup : {"chapterSelect", "settingPopup"})
        EXPECT_FALSE(showsNode(after, popup)) << popup << " opened under the update screen";
}

// A window of another shape than the design's shows bands beside it, where the menu lays out
// buttons too: the update screen on a wide phone and a popup on a 4:3 tablet cover the whole
// window, the buttons in the bands take no tap through them, and the menu's picture fills them.
TEST(MenuSession, TheUpdateScreenAndThePopupsCoverTheBandsOfWideAndTallScreens) {
    struct Tap {
        const char* button;
        float x, y; // where the script taps it
    };
    const struct {
        const char* session;
        const char* size;
        std::vector<std::string> serverArguments;
        const char* before;     // the dump before the taps
        const char* after;      // the dump after them
        const char* coveredBy;  // stays over the taps
        float designX, designY; // where the screen's design-sized middle starts
        std::vector<Tap> taps;
    } screens[] = {
        {"menu-update-wide",
         "1280x591",
         {"--version-code", "999"},
         "01-update.json",
         "02-after-taps.json",
         "forceUpdate",
         260.5f,
         0.0f,
         {{"btnSetting", 140, 130}, {"btnArena", 180, 520}, {"btnMap", 180, 760}}},
        {"menu-popup-tablet",
         "1024x768",
         {},
         "01-colosseum.json",
         "02-after-tap.json",
         "colosseum",
         0.0f,
         221.0f,
         {{"btnSetting", 140, 130}}},
    };
    for (const auto& screen : screens) {
        const Device device(screen.session, {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}}, screen.serverArguments);
        ASSERT_TRUE(device.registered);
        const Played played = device.play(screen.session, {"--size", screen.size});
        ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.err;
        const auto buttons = shownButtons(played.dump(screen.before));
        for (const Tap& tap : screen.taps) {
            const auto button = buttons.find(tap.button);
            ASSERT_NE(button, buttons.end()) << screen.session << ": no " << tap.button;
            // The script's tap lands on the button, in a band beside the design.
            EXPECT_LT(std::fabs(button->second.first - tap.x), 40.0f) << screen.session << ": " << tap.button;
            EXPECT_LT(std::fabs(button->second.second - tap.y), 40.0f) << screen.session << ": " << tap.button;
            EXPECT_TRUE(tap.x < screen.designX || tap.y < screen.designY)
                << screen.session << ": " << tap.button << " is not in a band";
        }
        const rapidjson::Document& after = played.dump(screen.after);
        EXPECT_TRUE(showsNode(after, "titleLayer")) << screen.session << ": a tap left the menu";
        // The menu's picture fills the bands too, where the plain page colour showed.
        const auto backgrounds = nodesAt(after, "titleLayer/btnBackground");
        ASSERT_EQ(backgrounds.size(), 1u) << screen.session;
        const rapidjson::Value& box = (*backgrounds.front())["box"];
        const rapidjson::Value& shown = after["screen"];
        EXPECT_LE(box[0].GetDouble(), 0.5) << screen.session << ": the left band is bare";
        EXPECT_LE(box[1].GetDouble(), 0.5) << screen.session << ": the bottom band is bare";
        EXPECT_GE(box[2].GetDouble(), shown["width"].GetDouble() - 0.5) << screen.session << ": the right band is bare";
        EXPECT_GE(box[3].GetDouble(), shown["height"].GetDouble() - 0.5) << screen.session << ": the top band is bare";
        for (const char* popup : {"settingPopup", "colosseum", "forceUpdate"})
            if (std::string(popup) != screen.coveredBy)
                EXPECT_FALSE(showsNode(after, popup)) << screen.session << ": " << popup << " opened through the cover";
        if (std::string(screen.coveredBy) == "forceUpdate")
            EXPECT_TRUE(showsNode(after, "forceUpdate")) << screen.session << ": the screen went";
    }
}

// A player on server 1 is offered no move before another open server is picked: the full
// server 0 is refused, the player's own is no move, and the move button is never there to tap.
TEST(MenuSession, TheServerPopupOffersAServerOnePlayerNoMoveBeforeAPick) {
    const Device device("menu-server-one",
                        {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}, {"KEY_SERVER", Device::integer(1)}});
    ASSERT_TRUE(device.registered);
    const Played played = device.play("menu-server-one");
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.err;
    const struct {
        const char* dump;
        std::vector<std::string> texts;
    } steps[] = {{"01-servers.json", {"Choose a server", "Alfred", "Bungee"}},
                 {"02-own.json", {"Choose a server"}},
                 {"03-full.json", {"This server is full."}},
                 {"04-after.json", {"Choose a server"}}};
    for (const auto& step : steps) {
        const rapidjson::Document& dump = played.dump(step.dump);
        for (const std::string& wanted : step.texts) EXPECT_TRUE(shows(dump, wanted)) << step.dump << ": " << wanted;
        EXPECT_EQ(shownButtons(dump).count("btnMoveServer"), 0u) << step.dump << ": a move is offered";
    }
    EXPECT_FALSE(showsNode(played.dump("04-after.json"), "namePopup")) << "the account moved";
    for (const auto& request : device.server.requests())
        EXPECT_EQ(request.body.find("buildings=7"), std::string::npos) << "the account was given up: " << request.body;
}

// Every text a dump shows is looked up and drawn with letters its font has.
void expectReadable(const rapidjson::Document& dump, const std::vector<std::string>& keys, const std::string& where) {
    ASSERT_TRUE(dump.IsObject() && dump["texts"].IsArray()) << where;
    for (const rapidjson::Value& shown : dump["texts"].GetArray()) {
        const std::string words = text(shown["text"]);
        EXPECT_EQ(std::find(keys.begin(), keys.end(), words), keys.end()) << where << ": raw key \"" << words << "\"";
        if (shown.HasMember("missingGlyphs"))
            ADD_FAILURE() << where << ": \"" << words << "\" lacks the glyphs \"" << text(shown["missingGlyphs"])
                          << "\"";
    }
}

int countShown(const rapidjson::Document& dump, const std::function<bool(const std::string&)>& wanted);

// The language popup switches the menu, the stage list, the multiplay room and the colosseum
// into each of the nine languages (two sessions, to keep each short).
TEST(LanguageSession, TheMenuAndTheStageListShowEveryLanguagesOwnTexts) {
    const std::vector<std::string> keys = languageKeys();
    auto rows = languageRows();
    const char* columns[] = {"english", "french",   "german", "spanish", "russian",
                             "korean",  "japanese", "pt",     "turkish"};
    const struct {
        const char* session;
        std::vector<int> languages; // columns of the table
    } sessions[] = {{"menu-languages-latin", {0, 1, 2, 3, 7}}, {"menu-languages-other", {4, 5, 6, 8}}};
    for (const auto& played : sessions) {
        const Device device(played.session);
        ASSERT_TRUE(device.registered);
        const Played session = device.play(played.session);
        EXPECT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
        for (int column : played.languages) {
            const std::string language = columns[column];
            const rapidjson::Document& menu = session.dump("menu-" + language + ".json");
            const rapidjson::Document& stages = session.dump("stages-" + language + ".json");
            ASSERT_NO_FATAL_FAILURE(expectReadable(menu, keys, "menu-" + language));
            ASSERT_NO_FATAL_FAILURE(expectReadable(stages, keys, "stages-" + language));
            EXPECT_TRUE(shows(menu, rows["play"][column])) << language << ": no \"" << rows["play"][column] << "\"";
            const std::string first = "1." + rows["stage title 0_0"][column];
            EXPECT_TRUE(shows(stages, first)) << language << ": no \"" << first << "\"";
            // The multiplay room's title keeps to the gap between the two players' panels.
            const rapidjson::Document& room = session.dump("room-" + language + ".json");
            EXPECT_TRUE(shows(room, rows["multiplay"][column])) << language;
            const std::vector<double> title = program_run::boxOf(room, "/lblRoomName");
            const std::vector<double> left = program_run::boxOf(room, "/imgHeroBackLeather");
            const std::vector<double> right = program_run::boxOf(room, "/imgEnemyBackLeather");
            ASSERT_TRUE(title.size() == 4 && left.size() == 4 && right.size() == 4) << language;
            EXPECT_GE(title[0], left[2]) << language << ": the title stands over the left panel";
            EXPECT_LE(title[2], right[0]) << language << ": the title stands over the right panel";
            // The colosseum's own line names the player's id in the language.
            const std::string yourId = rows["your id"][column];
            EXPECT_TRUE(program_run::showsText(session.dump("colosseum-" + language + ".json"),
                                               yourId.substr(0, yourId.find("%s"))))
                << language << ": no \"" << yourId << "\"";
            // The menu's own id line is the language's.
            const std::string idLine = rows["game id line"][column];
            EXPECT_TRUE(program_run::showsText(menu, idLine.substr(0, idLine.find("%s")) + "1"))
                << language << ": no \"" << idLine << "\"";
        }
        if (played.languages.back() != 8) continue;
        // The map editor's save slots, none saved yet, say so in Turkish.
        const rapidjson::Document& editor = session.dump("editor-turkish.json");
        EXPECT_EQ(countShown(editor, [&](const std::string& t) { return t == rows["slot empty"][8]; }), 6);
        EXPECT_FALSE(shows(editor, "EMPTY"));
    }
}

int countShown(const rapidjson::Document& dump, const std::function<bool(const std::string&)>& wanted) {
    const std::vector<std::string> texts = shownTexts(dump);
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), wanted));
}

// Each difficulty keeps its own progress: the chapter list names the difficulty and locks the
// chapters it has not reached, and its stage list opens one stage past its last cleared one.
TEST(DifficultySession, EachDifficultyShowsItsOwnProgressAndLocks) {
    // Cleared: normal up to stage 4, hard up to 1, hell none, easy the whole first chapter.
    const Device device("menu-difficulties", {{"LastClearStage", Device::integer(4)},
                                              {"KEY_HAD_MODE_CLEAR_STAGE", Device::integer(1)},
                                              {"KEY_EASY_MODE_CLEAR_STAGE", Device::integer(12)}});
    ASSERT_TRUE(device.registered);
    const Played session = device.play("menu-difficulties");
    EXPECT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    auto rows = languageRows();
    const std::string condition = rows["chapter unlock condition"][0];
    const struct {
        const char* name;
        const char* key;
        int lockedChapters;
        int openStages;
    } modes[] = {
        {"normal", "normal mode", 0, 6},
        {"hard", "hard mode", 2, 3},
        {"hell", "hell mode", 2, 1},
        {"easy", "easy mode", 1, 2}, // the orcs' chapter: its first stage, and the next one cleared into
    };
    for (const auto& mode : modes) {
        const std::string heading = rows["chapter"][0] + " (" + rows[mode.key][0] + ")";
        const rapidjson::Document& chapters = session.dump(std::string("chapters-") + mode.name + ".json");
        EXPECT_TRUE(shows(chapters, heading)) << mode.name << ": no \"" << heading << "\"";
        EXPECT_EQ(countShown(chapters, [&](const std::string& t) { return t == condition; }), mode.lockedChapters)
            << mode.name;
        const rapidjson::Document& stages = session.dump(std::string("stages-") + mode.name + ".json");
        const int open = countShown(stages, [](const std::string& t) {
            return !t.empty() && std::isdigit(static_cast<unsigned char>(t[0])) && t.find('.') != std::string::npos;
        });
        EXPECT_EQ(open, mode.openStages) << mode.name;
        EXPECT_EQ(countShown(stages, [](const std::string& t) { return t == "???"; }), 12 - mode.openStages)
            << mode.name;
    }
    EXPECT_TRUE(shows(session.dump("stages-easy.json"), "1." + rows["stage title 1_0"][0]));
    EXPECT_TRUE(shows(session.dump("stages-easy.json"), "2." + rows["stage title 1_1"][0]));
    // The cycle comes round to normal, its progress as it was.
    EXPECT_TRUE(
        shows(session.dump("chapters-normal-again.json"), rows["chapter"][0] + " (" + rows["normal mode"][0] + ")"));
}

// The units on the field as side and type, sorted.
std::vector<std::pair<std::string, int>> army(const rapidjson::Value& battle) {
    std::vector<std::pair<std::string, int>> units;
    if (battle.IsObject() && battle["units"].IsArray())
        for (const rapidjson::Value& unit : battle["units"].GetArray())
            units.emplace_back(text(unit["side"]), number(unit, "type"));
    std::sort(units.begin(), units.end());
    return units;
}

// A battle saved from the battle menu comes back, as it was saved, from the stage list's load slots.
TEST(LoadSlotSession, ASavedBattleOpensFromItsSlotAsItWasSaved) {
    const Device device("menu-load-slot", {{"LastClearStage", Device::integer(0)}});
    ASSERT_TRUE(device.registered);
    const Played session = device.play("menu-load-slot");
    EXPECT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    const rapidjson::Value& saved = battle(session.dump("saved.json"));
    ASSERT_EQ(number(saved, "stage"), 1);
    EXPECT_GT(number(saved["world"], "gold"), 1500) << "the worker brought gold before the save";
    // Slot 0 names the stage and the battle's time; the stage list's slots show the same.
    const std::string when = clock(static_cast<int>(saved["world"]["elapsedTime"].GetDouble()));
    for (const char* slots : {"save-slots.json", "load-slots.json"}) {
        EXPECT_TRUE(shows(session.dump(slots), "2. The Bo...")) << slots;
        EXPECT_TRUE(shows(session.dump(slots), when)) << slots << ": no " << when;
    }
    // Play went on after the save, then the exit led to the stage list.
    const rapidjson::Value& later = battle(session.dump("before-exit.json"));
    EXPECT_GT(later["world"]["elapsedTime"].GetDouble(), saved["world"]["elapsedTime"].GetDouble() + 2.0);
    EXPECT_TRUE(shows(session.dump("stage-list.json"), "2.The Border Farm"));
    // The loaded battle is the saved one, not the one left at the exit.
    const rapidjson::Value& loaded = battle(session.dump("loaded.json"));
    EXPECT_EQ(number(loaded, "stage"), 1);
    for (const char* resource : {"gold", "lumber", "foodCap"})
        EXPECT_EQ(number(loaded["world"], resource), number(saved["world"], resource)) << resource;
    // Its clock goes on from the save's whole seconds, far behind the exit's.
    const double loadedTime = loaded["world"]["elapsedTime"].GetDouble();
    EXPECT_GE(loadedTime, std::floor(saved["world"]["elapsedTime"].GetDouble()));
    EXPECT_LT(loadedTime, later["world"]["elapsedTime"].GetDouble() - 10.0);
    EXPECT_EQ(army(loaded), army(saved));
}

// The settings file's integer for a key; -1 when it holds none.
int savedInteger(const std::string& file, const std::string& key) {
    const std::string settings = program_run::readFile(file);
    const std::string tag = "<key>" + key + "</key>";
    const size_t at = settings.find(tag);
    if (at == std::string::npos) return -1;
    const size_t value = settings.find("<integer>", at + tag.size());
    if (value == std::string::npos || settings.find_first_not_of(" \t\r\n", at + tag.size()) != value) return -1;
    return std::atoi(settings.c_str() + value + 9);
}

// The HUD's controls on a dump's screen: the nodes of the heads-up layer that take touches.
std::vector<std::vector<double>> hudControls(const rapidjson::Document& dump) {
    std::vector<std::vector<double>> boxes;
    for (const rapidjson::Value& node : dump["nodes"].GetArray()) {
        if (text(node["path"]).find("/HudLayer#") == std::string::npos || !node.HasMember("touch") ||
            !node["touch"].GetBool())
            continue;
        const rapidjson::Value& box = node["box"];
        std::vector<double> b = {box[0].GetDouble(), box[1].GetDouble(), box[2].GetDouble(), box[3].GetDouble()};
        // A backdrop that covers the screen is no control.
        if ((b[2] - b[0]) * (b[3] - b[1]) <
            0.5 * dump["screen"]["width"].GetDouble() * dump["screen"]["height"].GetDouble())
            boxes.push_back(b);
    }
    return boxes;
}

bool overlaps(const std::vector<double>& a, const rapidjson::Value& b) {
    return a[0] < b[2].GetDouble() && b[0].GetDouble() < a[2] && a[1] < b[3].GetDouble() && b[1].GetDouble() < a[3];
}

// The battle's start as a campaign stage shows it: no enemy building under a control of the HUD,
// the support offered at the start within the food it gives.
void expectAClearStart(const rapidjson::Document& dump) {
    const rapidjson::Value& state = battle(dump);
    ASSERT_TRUE(state.IsObject());
    const auto controls = hudControls(dump);
    ASSERT_FALSE(controls.empty());
    for (const rapidjson::Value& unit : state["units"].GetArray()) {
        if (text(unit["side"]) != "enemy" || !unit["building"].GetBool()) continue;
        for (const auto& control : controls)
            EXPECT_FALSE(overlaps(control, unit["figure"]))
                << "enemy building " << number(unit, "id") << " under [" << control[0] << " " << control[1] << " "
                << control[2] << " " << control[3] << "]";
    }
    EXPECT_LE(number(state["world"], "foodUsed"), number(state["world"], "foodCap"));
}

// No dump of the session shows a radial button, its title or its price past the screen's edges.
void expectMenusOnTheScreen(const Played& session) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(session.dir)) {
        if (entry.path().extension() != ".json") continue;
        const rapidjson::Document& dump = session.dump(entry.path().filename().string());
        if (!dump.IsObject() || !dump.HasMember("nodes")) continue;
        const double width = dump["screen"]["width"].GetDouble(), height = dump["screen"]["height"].GetDouble();
        for (const rapidjson::Value& node : dump["nodes"].GetArray()) {
            const std::string path = text(node["path"]);
            if (path.find("/HelloWorld#") == std::string::npos || path.find("/btnMenu") == std::string::npos) continue;
            ++seen;
            const rapidjson::Value& box = node["box"];
            EXPECT_TRUE(box[0].GetDouble() >= -1.0 && box[1].GetDouble() >= -1.0 && box[2].GetDouble() <= width + 1.0 &&
                        box[3].GetDouble() <= height + 1.0)
                << entry.path().filename().string() << ": " << path << " past the screen";
        }
    }
    EXPECT_GT(seen, 0) << "no menu opened";
}

// A device whose last cleared stage is `lastClear` plays the named session from the menu, once
// for its whole suite.
void startStageSession(const char* name, int lastClear, Device*& device, Played*& session) {
    device = new Device(name, {{"LastClearStage", Device::integer(lastClear)}, {"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
    session = new Played(device->play(name));
}

void endStageSession(Device*& device, Played*& session) {
    delete session;
    delete device;
    session = nullptr;
    device = nullptr;
}

// The briefing on a 4:3 window covers it whole: its backdrop reaches every edge, and in its
// first second, before its boards fade in, the bands above and below the design's height show
// no menu and no word stands on the black where the boards are still to come.
void expectBriefingCoversTheTablet(const Played& session) {
    const double height = 1776.0, width = 2368.0;
    const std::vector<double> backdrop = program_run::boxOf(session.dump("briefing.json"), "/worldMap/btnBackdrop");
    ASSERT_EQ(backdrop.size(), 4u);
    EXPECT_TRUE(backdrop[0] <= 0.5 && backdrop[1] <= 0.5 && backdrop[2] >= width - 0.5 && backdrop[3] >= height - 0.5)
        << "the backdrop leaves a band of the window";
    Picture opening;
    ASSERT_TRUE(opening.load(session.dir + "/briefing-opening.png"));
    const double band = (height - 1334.0) / 2.0;
    const struct {
        const char* what;
        double x0, y0, x1, y1;
    } blacks[] = {
        {"the bottom band", 0.0, 0.0, width, band},
        {"the top band, left of the X", 0.0, height - band, width - 200.0, height},
        {"the mission board's place", width - 800.0, height - 700.0, width - 200.0, height - 200.0},
        {"the Play button's place", width - 675.0, 63.0, width - 125.0, 297.0},
    };
    const int bytes = opening.image.hasAlpha() ? 4 : 3;
    const double scale = opening.height / height;
    for (const auto& area : blacks) {
        int brightest = 0;
        for (int y = static_cast<int>(area.y0 * scale); y < std::min(opening.height, static_cast<int>(area.y1 * scale)); ++y)
            for (int x = static_cast<int>(area.x0 * scale); x < std::min(opening.width, static_cast<int>(area.x1 * scale)); ++x) {
                const unsigned char* p = opening.data + ((opening.height - 1 - y) * opening.width + x) * bytes;
                brightest = std::max({brightest, static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])});
            }
        EXPECT_LT(brightest, 40) << area.what << " shows something in the briefing's first second";
    }
}

// The orcs' chapter opens from the menu on its first stage alone; that stage's briefing is its
// own, and its battle starts the player as the orcs: the orc castle, orc workers and orcs,
// against an enemy with a castle, and runs once the support offer is closed. On a phone in
// English and German, and on a 4:3 tablet; every dump goes through the screen check.
TEST(ChapterTwoSession, TheOrcsFirstStageOpensFromTheMenuAndStartsTheOrcs) {
    auto rows = languageRows();
    auto expectTheOrcsStart = [](const rapidjson::Document& dump, const std::string& name) {
        const rapidjson::Value& state = battle(dump);
        ASSERT_TRUE(state.IsObject()) << name << ": no battle";
        EXPECT_EQ(number(state, "stage"), 12) << name;
        std::map<int, int> own;
        int enemies = 0, enemyBuildings = 0;
        for (const rapidjson::Value& unit : state["units"].GetArray()) {
            if (text(unit["side"]) == "enemy") {
                ++enemies;
                enemyBuildings += unit["building"].GetBool() ? 1 : 0;
            } else if (text(unit["side"]) == "own") {
                ++own[unit["type"].GetInt()];
            }
        }
        EXPECT_EQ(own[7], 1) << name << ": the orc castle";
        EXPECT_GE(own[45], 3) << name << ": orc workers";
        EXPECT_EQ(own[0], 0) << name << ": a human worker among the orcs";
        EXPECT_GE(own[23] + own[25], 2) << name << ": the first orcs";
        EXPECT_GE(enemies, 3) << name;
        EXPECT_GE(enemyBuildings, 1) << name;
    };
    {
        const Device device("menu-chapter2", {{"LastClearStage", Device::integer(3)},
                                              {"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
        ASSERT_TRUE(device.registered);
        const Played session = device.play("menu-chapter2");
        ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.why();
        const rapidjson::Document& stages = session.dump("stages.json");
        EXPECT_TRUE(shows(stages, "1." + rows["stage title 1_0"][0]));
        EXPECT_EQ(countShown(stages, [](const std::string& t) { return t == "???"; }), 11);
        EXPECT_FALSE(program_run::showsText(stages, rows["coming soon"][0]));
        const std::string briefing = rows["stage title story 1_0"][0];
        EXPECT_TRUE(program_run::showsText(session.dump("briefing.json"), briefing.substr(0, briefing.find('.'))))
            << "no briefing of its own";
        ASSERT_NO_FATAL_FAILURE(expectTheOrcsStart(session.dump("01-start.json"), "01-start.json"));
        ASSERT_NO_FATAL_FAILURE(expectAClearStart(session.dump("01-start.json")));
        ASSERT_NO_FATAL_FAILURE(expectTheOrcsStart(session.dump("02-battle.json"), "02-battle.json"));
        EXPECT_GT(battle(session.dump("02-battle.json"))["world"]["elapsedTime"].GetDouble(),
                  battle(session.dump("01-start.json"))["world"]["elapsedTime"].GetDouble())
            << "the battle stands after the offer";
    }
    {
        const program_run::Language german = program_run::otherLanguages()[1];
        const Device device("menu-chapter2-german", {{"LastClearStage", Device::integer(3)},
                                                     {"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"},
                                                     german.setting()});
        ASSERT_TRUE(device.registered);
        const Played session = program_run::playInLanguage("menu-chapter2", german,
                                                           program_run::localServer(device.home, device.server.port()));
        ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.why();
        const std::string briefing = rows["stage title story 1_0"][2];
        EXPECT_TRUE(program_run::showsText(session.dump("briefing.json"), briefing.substr(0, briefing.find('.'))));
        ASSERT_NO_FATAL_FAILURE(expectTheOrcsStart(session.dump("01-start.json"), "german 01-start.json"));
    }
    {
        const Device device("menu-chapter2-tablet", {{"LastClearStage", Device::integer(3)},
                                                     {"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
        ASSERT_TRUE(device.registered);
        const Played session = program_run::play("menu-chapter2-tablet",
                                                 program_run::localServer(device.home, device.server.port()), {}, "",
                                                 "800x600");
        ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.why();
        EXPECT_TRUE(shows(session.dump("stages.json"), "1." + rows["stage title 1_0"][0]));
        ASSERT_NO_FATAL_FAILURE(expectBriefingCoversTheTablet(session));
        ASSERT_NO_FATAL_FAILURE(expectTheOrcsStart(session.dump("01-start.json"), "tablet 01-start.json"));
    }
}

// A device whose newest open stage is stage 2 plays it from the menu to its win, as a player
// plays it: the support's video back into the battle, workers at the mine, a barracks and a farm
// where their outlines open, the army at the orcs, swordmen trained, all at the headquarters. The
// win's "OK" leads back to the stage list, where stage 3 opens; the progress is saved and reaches
// the server. One run serves every case of the suite.
class MenuStageWinSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startStageSession("menu-stage-win", 0, device, session); }
    static void TearDownTestSuite() { endStageSession(device, session); }
    static Device* device;
    static Played* session;
};

Device* MenuStageWinSession::device = nullptr;
Played* MenuStageWinSession::session = nullptr;

TEST_F(MenuStageWinSession, AStageWonFromTheMenuOpensTheNextOneOnTheStageList) {
    ASSERT_TRUE(device->registered);
    EXPECT_EQ(session->outcome.exitCode, 0) << session->outcome.why();
    auto rows = languageRows();
    const std::string second = "2." + rows["stage title 0_1"][0], third = "3." + rows["stage title 0_2"][0];
    const rapidjson::Document& before = session->dump("stages-before.json");
    EXPECT_TRUE(shows(before, second));
    EXPECT_FALSE(shows(before, third));
    EXPECT_EQ(countShown(before, [](const std::string& t) { return t == "???"; }), 10);
    EXPECT_EQ(shownButtons(session->dump("mission.json")).count("btnPlayStage"), 1u);

    EXPECT_EQ(number(battle(session->dump("01-start.json")), "stage"), 1);
    const rapidjson::Document& won = session->dump("won.json");
    ASSERT_TRUE(battle(won).IsObject());
    EXPECT_EQ(count(battle(won), "enemy"), 0);
    const rapidjson::Value& result = battle(won)["result"];
    ASSERT_TRUE(result.IsObject());
    EXPECT_TRUE(result["open"].GetBool());
    EXPECT_TRUE(result["won"].GetBool());
    EXPECT_TRUE(shows(won, rows["mission cleared"][0]));
    // The mission's line reads inside the result's panel, whole.
    const std::vector<double> panel = program_run::boxOf(won, "/winPopup/ImageView#1");
    const std::vector<double> line = program_run::boxOf(won, "/winPopup/ndMission/lblCondition0");
    ASSERT_EQ(panel.size(), 4u);
    ASSERT_EQ(line.size(), 4u) << "the mission's line is not on the result";
    EXPECT_TRUE(line[0] >= panel[0] && line[1] >= panel[1] && line[2] <= panel[2] && line[3] <= panel[3])
        << "the mission's line leaves the panel";
    EXPECT_FALSE(shows(won, rows["mission failed"][0]));
    EXPECT_TRUE(shows(won, rows["ok"][0]));
    EXPECT_EQ(shownButtons(won).count("btnOk"), 1u);
    // The chapter's chest stood over the result; the result's OK led on only after the chest's.
    EXPECT_TRUE(showsNode(won, "campaignChest"));
    EXPECT_TRUE(showsNode(session->dump("chest.json"), "reward0"));

    const rapidjson::Document& after = session->dump("stages-after.json");
    EXPECT_TRUE(shows(after, second));
    EXPECT_TRUE(shows(after, third));
    EXPECT_EQ(countShown(after, [](const std::string& t) { return t == "???"; }), 9);
    EXPECT_EQ(savedInteger(device->home + "/skirmora/UserDefaults.plist", "LastClearStage"), 1);
    bool uploaded = false;
    for (const auto& request : device->server.requests()) {
        const std::string sent = request.body + "&";
        uploaded |=
            request.path.find("saveuser") != std::string::npos && sent.find("stage_clr_idx=1&") != std::string::npos;
    }
    EXPECT_TRUE(uploaded) << "the cleared stage did not reach the server";
}

TEST_F(MenuStageWinSession, PrintsOnlyWhatAPlayerNeeds) {
    program_run::expectOnlyPlayerLines(session->outcome, "stage 2 from the menu, played to its win");
}

TEST_F(MenuStageWinSession, TheSupportsVideoLeadsBackIntoTheBattleWithinItsFood) {
    const rapidjson::Value& start = battle(session->dump("01-start.json"));
    ASSERT_TRUE(start["hud"]["popups"].IsArray());
    ASSERT_EQ(start["hud"]["popups"].Size(), 1u);
    EXPECT_EQ(text(start["hud"]["popups"][0]), "supportSelect");
    EXPECT_TRUE(start["world"]["paused"].GetBool());
    // The video of card 1 bought three swordsmen and three archers; no menu to find Resume in.
    const rapidjson::Document& support = session->dump("02-support.json");
    EXPECT_EQ(battle(support)["hud"]["popups"].Size(), 0u);
    EXPECT_FALSE(battle(support)["world"]["paused"].GetBool());
    EXPECT_EQ(count(battle(support), "own"), count(start, "own") + 6);
    ASSERT_NO_FATAL_FAILURE(expectAClearStart(support));
    EXPECT_EQ(number(battle(session->dump("04-attack.json"))["world"], "gameSpeed"), 3);
}

TEST_F(MenuStageWinSession, EveryTapOnAUnitSelectsTheUnitUnderTheFingerAndEveryMenuIsOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(expectEachTapPicksTheUnitUnderTheFinger(*session, "menu-stage-win.input"));
    ASSERT_NO_FATAL_FAILURE(expectMenusOnTheScreen(*session));
    for (const char* name : {"03-outline.json", "07-farm-outline.json"}) {
        const rapidjson::Value& outline = battle(session->dump(name))["outline"];
        ASSERT_TRUE(outline.IsObject()) << name;
        EXPECT_TRUE(outline["valid"].GetBool()) << name << ": it opened on taken ground";
    }
}

TEST_F(MenuStageWinSession, TheWorkersGatherBuildAndTheBarracksTrains) {
    // The barracks (800 gold, 400 lumber) and the farm (200 lumber) were paid for, the farm feeds,
    // and the barracks trained swordsmen.
    const rapidjson::Value& support = battle(session->dump("02-support.json"))["world"];
    const rapidjson::Value& fight = battle(session->dump("05-fight.json"));
    EXPECT_EQ(number(fight["world"], "lumber"), number(support, "lumber") - 400);
    const rapidjson::Value& minute = battle(session->dump("08-minute.json"));
    EXPECT_EQ(number(minute["world"], "lumber"), number(support, "lumber") - 600);
    EXPECT_GT(number(minute["world"], "foodCap"), number(support, "foodCap"));
    EXPECT_GT(number(minute["world"], "gold"), 0);
    int lastId = 0;
    for (const rapidjson::Value& unit : fight["units"].GetArray())
        if (text(unit["side"]) == "own") lastId = std::max(lastId, number(unit, "id"));
    int trained = 0;
    std::vector<std::pair<double, double>> places;
    for (const rapidjson::Value& unit : battle(session->dump("10-trained.json"))["units"].GetArray())
        if (text(unit["side"]) == "own" && number(unit, "type") == 1 && number(unit, "id") > lastId) {
            ++trained;
            places.emplace_back(unit["world"][0].GetDouble(), unit["world"][1].GetDouble());
        }
    EXPECT_GE(trained, 8);
    // They stepped out beside each other, not on one point.
    for (size_t i = 0; i < places.size(); ++i)
        for (size_t j = i + 1; j < places.size(); ++j)
            EXPECT_GT(std::hypot(places[i].first - places[j].first, places[i].second - places[j].second), 20.0);
}

TEST_F(MenuStageWinSession, CountersShowTheWorldsGoldLumberAndFood) {
    for (const char* step : {"04-attack.json", "05-fight.json", "08-minute.json"}) {
        const rapidjson::Value& state = battle(session->dump(step));
        const rapidjson::Value& world = state["world"];
        const rapidjson::Value& hud = state["hud"];
        EXPECT_EQ(text(hud["goldLabel"]), std::to_string(number(world, "gold"))) << step;
        EXPECT_EQ(text(hud["lumberLabel"]), std::to_string(number(world, "lumber"))) << step;
        const std::string food = text(hud["foodLabel"]);
        EXPECT_NE(food.find(std::to_string(number(world, "foodUsed"))), std::string::npos) << step << ": " << food;
        EXPECT_NE(food.find(std::to_string(number(world, "foodCap"))), std::string::npos) << step << ": " << food;
    }
}

TEST_F(MenuStageWinSession, TheClockShowsTheBattleTime) {
    const rapidjson::Value& state = battle(session->dump("08-minute.json"));
    const double elapsed = state["world"]["elapsedTime"].GetDouble();
    ASSERT_GE(elapsed, 60.0);
    const std::string shown = text(state["hud"]["battleTimeLabel"]);
    const int seconds = static_cast<int>(elapsed);
    EXPECT_TRUE(shown == clock(seconds) || shown == clock(seconds - 1)) << shown << " at " << elapsed << " s";
}

TEST_F(MenuStageWinSession, TheMinimapIsInTheHudWithBothSidesMarksAndMovesTheCamera) {
    const rapidjson::Document& before = session->dump("10-trained.json");
    const rapidjson::Value& minimap = battle(before)["minimap"];
    EXPECT_TRUE(minimap["shown"].GetBool());
    EXPECT_TRUE(minimap["back"].GetBool());
    Picture picture;
    ASSERT_TRUE(picture.load(session->dir + "/10-trained.png"));
    const float x0 = minimap["from"][0].GetFloat(), y0 = minimap["from"][1].GetFloat();
    const float x1 = minimap["to"][0].GetFloat(), y1 = minimap["to"][1].GetFloat();
    EXPECT_TRUE(picture.holds(x0, y0, x1, y1, 1334.0f, 0, 255, 0)) << "no own (green) mark";
    EXPECT_TRUE(picture.holds(x0, y0, x1, y1, 1334.0f, 255, 0, 0)) << "no enemy (red) mark";
    // The script taps the headquarters' mark after this dump: the view goes there.
    const rapidjson::Value& moved = battle(session->dump("11-headquarters.json"))["world"]["camera"];
    const rapidjson::Value& camera = battle(before)["world"]["camera"];
    EXPECT_LT(moved[0].GetFloat(), camera[0].GetFloat() - 500.0f);
}

TEST_F(MenuStageWinSession, ASelectedUnitsRingIsUnderItsFeetAfterItWalked) {
    const rapidjson::Value& selected = battle(session->dump("04-walked.json"))["selected"];
    ASSERT_TRUE(selected.IsArray());
    ASSERT_GE(selected.Size(), 1u);
    for (const rapidjson::Value& unit : selected.GetArray()) {
        ASSERT_TRUE(unit["ring"].IsObject()) << "a selected unit without its ring";
        const float dx = unit["ring"]["world"][0].GetFloat() - unit["world"][0].GetFloat();
        const float dy = unit["ring"]["world"][1].GetFloat() - unit["world"][1].GetFloat();
        EXPECT_LT(std::hypot(dx, dy), 8.0f) << "unit " << unit["id"].GetInt();
    }
}

// Stage 3 from the menu to its win, as a player plays it: the economy of stage 2 with the army
// waiting by the river, then the orcs, their watch tower and their headquarters, each taken by
// an order given once.
class StageThreeSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startStageSession("menu-stage3-win", 1, device, session); }
    static void TearDownTestSuite() { endStageSession(device, session); }
    static Device* device;
    static Played* session;
};

Device* StageThreeSession::device = nullptr;
Played* StageThreeSession::session = nullptr;

TEST_F(StageThreeSession, IsWonFromTheMenuByTheOrdersAPlayerGives) {
    ASSERT_TRUE(device->registered);
    ASSERT_EQ(session->outcome.exitCode, 0) << session->outcome.why();
    EXPECT_EQ(number(battle(session->dump("01-start.json")), "stage"), 2);
    ASSERT_NO_FATAL_FAILURE(expectAClearStart(session->dump("02-support.json")));
    const rapidjson::Value& won = battle(session->dump("won.json"));
    EXPECT_EQ(count(won, "enemy"), 0);
    ASSERT_TRUE(won["result"].IsObject());
    EXPECT_TRUE(won["result"]["open"].GetBool());
    EXPECT_TRUE(won["result"]["won"].GetBool());
}

TEST_F(StageThreeSession, EveryTapOnAUnitSelectsTheUnitUnderTheFingerAndEveryMenuIsOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(expectEachTapPicksTheUnitUnderTheFinger(*session, "menu-stage3-win.input"));
    ASSERT_NO_FATAL_FAILURE(expectMenusOnTheScreen(*session));
}

// One tap on the watch tower, with the army selected, took it down; the order on the
// headquarters lasted until it fell too.
TEST_F(StageThreeSession, AnAttackOrderOnABuildingLastsUntilItFalls) {
    auto hp = [](const rapidjson::Value& state, int type) {
        for (const rapidjson::Value& unit : state["units"].GetArray())
            if (text(unit["side"]) == "enemy" && number(unit, "type") == type) return number(unit, "hp");
        return 0;
    };
    const rapidjson::Value& tower = battle(session->dump("08-tower.json"));
    EXPECT_GT(hp(tower, 28), 0);
    EXPECT_EQ(hp(battle(session->dump("09-tower-down.json")), 28), 0);
    EXPECT_GT(hp(battle(session->dump("10-headquarters.json")), 29), 0);
    EXPECT_EQ(hp(battle(session->dump("won.json")), 29), 0);
}

// The first stage as a new player meets it, from the menu: every bubble of its story shows its
// whole line inside the view, the tutorial takes a prompt's tap while its text still types, and
// the tutorial's farm, barracks and swordmen lead on to the win.
TEST(StageOneStorySession, TheFirstStageFromTheMenuShowsEveryBubbleTakesTapsWhilePromptsTypeAndIsWon) {
    const Device device("menu-stage1-story", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}});
    ASSERT_TRUE(device.registered);
    const Played session = device.play("menu-stage1-story");
    ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.why();
    auto rows = languageRows();
    for (int line = 0; line < 31; ++line) {
        char name[32];
        std::snprintf(name, sizeof name, "talk-%02d.json", line);
        const rapidjson::Document& dump = session.dump(name);
        std::string wanted = rows["event0_" + std::to_string(line)][0];
        wanted = wanted.substr(wanted.find('>') + 1);
        wanted = wanted.substr(0, wanted.find("(yell)"));
        const rapidjson::Value& talk = battle(dump)["talk"];
        ASSERT_TRUE(talk.IsObject()) << name << ": no bubble";
        EXPECT_EQ(text(talk["text"]), wanted) << name;
        EXPECT_TRUE(talk["complete"].GetBool()) << name;
        const float width = dump["screen"]["width"].GetFloat(), height = dump["screen"]["height"].GetFloat();
        EXPECT_GE(talk["from"][0].GetFloat(), 0.0f) << name;
        EXPECT_GE(talk["from"][1].GetFloat(), 0.0f) << name;
        EXPECT_LE(talk["to"][0].GetFloat(), width) << name;
        EXPECT_LE(talk["to"][1].GetFloat(), height) << name;
    }
    EXPECT_EQ(shownButtons(session.dump("mission.json")).count("btnPlayStage"), 1u);

    const rapidjson::Value& start = battle(session.dump("tutorial.json"));
    ASSERT_TRUE(start.IsObject());
    EXPECT_EQ(number(start, "stage"), 0);
    EXPECT_EQ(start["selected"].Size(), 0u);
    ASSERT_NO_FATAL_FAILURE(expectAClearStart(session.dump("tutorial.json")));
    // The worker's tap selected him; the next prompt took its tap while it still typed.
    const rapidjson::Document& typing = session.dump("tutorial-typing.json");
    const std::string walk = rows["tutorial 1"][0];
    EXPECT_EQ(countShown(typing,
                         [&](const std::string& t) {
                             return !t.empty() && t.size() < walk.size() && walk.compare(0, t.size(), t) == 0;
                         }),
              1)
        << "the prompt had typed out before the tap";
    EXPECT_EQ(countShown(session.dump("tutorial-next.json"),
                         [](const std::string& t) { return t.rfind("Tap a gold", 0) == 0; }),
              1);
    // The mine the prompt asks for stands whole in the view, under none of the HUD's boards.
    const rapidjson::Document& prompt = session.dump("tutorial-next.json");
    std::vector<double> mine;
    for (const rapidjson::Value& unit : battle(prompt)["units"].GetArray())
        if (unit["type"].GetInt() == 11)
            for (const rapidjson::Value& edge : unit["figure"].GetArray()) mine.push_back(edge.GetDouble());
    ASSERT_EQ(mine.size(), 4u) << "no mine";
    EXPECT_TRUE(mine[0] >= 0 && mine[1] >= 0 && mine[2] <= prompt["screen"]["width"].GetDouble() &&
                mine[3] <= prompt["screen"]["height"].GetDouble())
        << "the mine leaves the view";
    for (const char* board : {"/HudLayer#3/miniMapBack", "/HudLayer#3/imgTimeBack", "/HudLayer#3/btnMenu",
                              "/HudLayer#3/lblDifficulty", "/HudLayer#3/btnShortcut0/btn"}) {
        const std::vector<double> box = program_run::boxOf(prompt, board);
        ASSERT_EQ(box.size(), 4u) << board;
        EXPECT_TRUE(mine[2] <= box[0] || box[2] <= mine[0] || mine[3] <= box[1] || box[3] <= mine[1])
            << "the mine stands under " << board;
    }
    // "Tap a tree" came with an idle worker selected, not the one just sent to the mine; "double
    // tap to attack" with the soldiers, not the barracks that trained one.
    auto ownType = [&](const char* name, int id) {
        for (const rapidjson::Value& unit : battle(session.dump(name))["units"].GetArray())
            if (text(unit["side"]) == "own" && number(unit, "id") == id) return number(unit, "type");
        return -1;
    };
    const rapidjson::Value& miner = battle(session.dump("picked-worker2.json"))["selected"];
    ASSERT_EQ(miner.Size(), 1u);
    const rapidjson::Value& forTree = battle(session.dump("pick-worker3.json"))["selected"];
    ASSERT_EQ(forTree.Size(), 1u) << "nobody selected for the tree";
    EXPECT_NE(number(forTree[0], "id"), number(miner[0], "id")) << "the miner would leave the mine";
    EXPECT_EQ(ownType("pick-worker3.json", number(forTree[0], "id")), 0);
    const rapidjson::Value& forAttack = battle(session.dump("double-tap.json"))["selected"];
    ASSERT_GT(forAttack.Size(), 0u) << "nobody selected for the attack";
    for (const rapidjson::Value& unit : forAttack.GetArray()) {
        const int type = ownType("double-tap.json", number(unit, "id"));
        EXPECT_TRUE(type == 1 || type == 2) << "unit " << number(unit, "id") << " of type " << type;
    }
    ASSERT_NO_FATAL_FAILURE(expectEachTapPicksTheUnitUnderTheFinger(session, "menu-stage1-story.input"));
    ASSERT_NO_FATAL_FAILURE(expectMenusOnTheScreen(session));

    // The farm's outline opened on free ground beside its builder, a lift without a drag kept it
    // and ordered nothing; its drag and lift then built there.
    for (const char* name : {"farm-outline.json", "barracks-outline.json", "farm2-outline.json"}) {
        const rapidjson::Value& outline = battle(session.dump(name))["outline"];
        ASSERT_TRUE(outline.IsObject()) << name;
        EXPECT_TRUE(outline["valid"].GetBool()) << name << ": it opened on taken ground";
    }
    EXPECT_TRUE(battle(session.dump("farm-lift.json"))["outline"].IsObject());
    EXPECT_TRUE(battle(session.dump("farm-placed.json"))["outline"].IsNull());

    // The objective counts each building as it stands and the swordmen alive; the army the
    // attack lesson sent by the castle is whole at the win.
    auto objectives = [&](int farms, int barracks, int swordmen) {
        auto line = [&](const char* key, int count, int needed) {
            return rows[key][0] + "(" + std::to_string(count) + "/" + std::to_string(needed) + ")";
        };
        return std::vector<std::string>{line("objective build farm", farms, 2),
                                        line("objective build barracks", barracks, 1),
                                        line("objective train swordsman", swordmen, 4)};
    };
    const struct {
        const char* dump;
        int farms, barracks, swordmen;
    } counts[] = {{"barracks.json", 1, 0, 2},
                  {"barracks-placed.json", 1, 0, 2},
                  {"train.json", 1, 1, 2},
                  {"done.json", 1, 1, 2},
                  {"won.json", 2, 1, 4}};
    for (const auto& expected : counts)
        for (const std::string& line : objectives(expected.farms, expected.barracks, expected.swordmen))
            EXPECT_TRUE(shows(session.dump(expected.dump), line)) << expected.dump << ": no " << line;
    EXPECT_EQ(countShown(session.dump("done.json"), [](const std::string& t) { return t.rfind("Well done", 0) == 0; }),
              1);
    int soldiers = 0;
    for (const rapidjson::Value& unit : battle(session.dump("won.json"))["units"].GetArray())
        soldiers += text(unit["side"]) == "own" && (number(unit, "type") == 1 || number(unit, "type") == 2);
    EXPECT_EQ(soldiers, 5) << "the two swordmen and the archer of the start and the two trained";

    const rapidjson::Document& won = session.dump("won.json");
    const rapidjson::Value& result = battle(won)["result"];
    ASSERT_TRUE(result.IsObject());
    EXPECT_TRUE(result["open"].GetBool());
    EXPECT_TRUE(result["won"].GetBool());
    EXPECT_TRUE(shows(won, rows["mission cleared"][0]));
    // The objectives read inside the result's panel, each whole.
    const std::vector<double> panel = program_run::boxOf(won, "/winPopup/ImageView#1");
    ASSERT_EQ(panel.size(), 4u);
    for (int line = 0; line < 3; ++line) {
        const std::vector<double> box =
            program_run::boxOf(won, "/winPopup/ndMission/lblCondition" + std::to_string(line));
        ASSERT_EQ(box.size(), 4u) << "objective " << line << " is not on the result";
        EXPECT_TRUE(box[0] >= panel[0] && box[1] >= panel[1] && box[2] <= panel[2] && box[3] <= panel[3])
            << "objective " << line << " leaves the panel";
        // Its check mark stands 10 points past its end, 40 wide.
        EXPECT_LE(box[2] + 50.0, panel[2]) << "objective " << line << "'s check mark leaves the panel";
    }
    EXPECT_FALSE(shows(won, rows["mission failed"][0]));
    // Taken once the result stood still: its last line has popped in, with its number.
    bool lastLine = false;
    for (const rapidjson::Value& shown : won["texts"].GetArray())
        lastLine = lastLine || (text(shown["name"]) == "lblKill" && !text(shown["text"]).empty());
    EXPECT_TRUE(lastLine) << "the result's lines were still popping in";
}

// The events and the shop as a registered player meets them in December against a local
// server: the list, the monthly event, the shop from its resource bar, the roulette's daily spin
// (which lands on the month's hero), a spin after a watched video and a purchase with its gems.
// The server holds each prize and the purchase, in the order the player took them.
TEST(ShopSession, TheEventsTheShopAndARouletteSpinFromTheMenu) {
    testing_support::LocalServer server({"--clock", kDecember});
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/shop-home";
    ASSERT_TRUE(writePlayedDevice(home, server.port(), "Tester"));
    server.clearLog();
    const Played played = program_run::play("shop-events", program_run::localServer(home, server.port()));
    ASSERT_EQ(played.outcome.exitCode, 0) << played.outcome.err;
    const std::vector<std::string> keys = languageKeys();
    const MenuStep steps[] = {
        {"01-menu.json", "btnEvent", 420, 520, {"Play"}},
        {"02-events.json", "btnMonthly", 1184, 890, {"Santa", "Rudolph"}},
        {"03-monthly.json", nullptr, 0, 0, {"Santa", "Missions", "Hero of the month", "Attend 12 days"}},
        {"04-shop.json", "btnTab2", 730, 1030, {"Gold", "15", "45", "75"}},
        {"06-no-gems.json", nullptr, 0, 0, {"Not enough gems."}},
        {"08-roulette.json", "btnRoll", 1250, 180, {"Rudolph"}},
        // The daily spin pays the month's hero: its card and the box's OK.
        {"09-prize.json", "btnOk", 1186, 300, {"Rudolph", "LV.1", "OK"}},
        {"11-roulette-again.json", "btnVideo", 2050, 680, {"Rudolph"}},
        {"12-video-spin.json", "btnRollForVideo", 1670, 220, {}},
        {"13-video-prize.json", "btnOk", 1186, 300, {"Reward", "OK", "10"}},
        {"14-lumber.json", nullptr, 0, 0, {"Lumber", "240", "7"}},
    };
    for (const MenuStep& step : steps) ASSERT_NO_FATAL_FAILURE(expectStep(played, step, keys));
    const auto shop = shownButtons(played.dump("04-shop.json"));
    EXPECT_EQ(shop.count("btnTab0"), 0u) << "the building tab shows outside the base";
    const std::vector<std::string> gemTab = shownTexts(played.dump("05-gem-tab.json"));
    EXPECT_EQ(std::find(gemTab.begin(), gemTab.end(), "Gold"), gemTab.end()) << "the gem tab holds offers";
    // The hero's OK closed the wheel; the day's spin is used, so the wheel shows its wait instead.
    EXPECT_FALSE(shows(played.dump("10-after.json"), "OK"));
    EXPECT_EQ(shownButtons(played.dump("10-after.json")).count("btnRoll"), 0u);
    EXPECT_LT(shownButtons(played.dump("11-roulette-again.json"))["btnRollForVideo"].second, 0.0f)
        << "the video's spin waits off screen until a video is watched";
    EXPECT_FALSE(shows(played.dump("14-lumber.json"), "Tree")) << "lumber is sold as lumber";

    // The monthly popup's resource bar stands above its board, not over its top edge and its
    // close button; a mission not done yet offers a grey receive button.
    const rapidjson::Document& monthly = played.dump("03-monthly.json");
    const auto boards = nodesAt(monthly, "/imgContentBack");
    ASSERT_EQ(boards.size(), 1u);
    const double boardTop = (*boards[0])["box"][3].GetDouble();
    const auto topBar = nodesAt(monthly, "/TopBar#", true);
    ASSERT_FALSE(topBar.empty());
    for (const rapidjson::Value* node : topBar)
        EXPECT_GE((*node)["box"][1].GetDouble(), boardTop - 1.0) << text((*node)["path"]);
    int greyed = 0;
    for (const rapidjson::Value* button : nodesAt(monthly, "/btnReceive")) {
        if (!button->HasMember("disabled")) continue;
        EXPECT_EQ(text((*button)["texture"]), "uiPanel_b4b4b4.png") << text((*button)["path"]);
        ++greyed;
    }
    EXPECT_GT(greyed, 0);
    // The shop's tabs stand below the resource bar, clear of its counters.
    const rapidjson::Document& shopDump = played.dump("04-shop.json");
    for (const char* counter : {"/lblGold", "/lblTree", "/lblGem"})
        for (const rapidjson::Value* label : nodesAt(shopDump, counter)) {
            const std::string path = text((*label)["path"]);
            if (path.find("/shopLayer/") == std::string::npos || path.find("/TopBar#") == std::string::npos) continue;
            for (const char* tab : {"/btnTab1", "/btnTab2"})
                for (const rapidjson::Value* button : nodesAt(shopDump, tab))
                    EXPECT_LE((*button)["box"][3].GetDouble(), (*label)["box"][1].GetDouble())
                        << text((*button)["path"]) << " reaches up to " << text((*label)["path"]);
        }
    // The wheel has its own title above the hero's name, and its daily spin says its price;
    // once used, the price gives way to the time, on the button rather than over its edge.
    EXPECT_TRUE(shows(played.dump("08-roulette.json"), "Lucky wheel"));
    EXPECT_TRUE(shows(played.dump("08-roulette.json"), "Free"));
    const rapidjson::Document& used = played.dump("11-roulette-again.json");
    EXPECT_FALSE(shows(used, "Free"));
    const auto spin = nodesAt(used, "/btnRoll");
    const auto time = nodesAt(used, "/lblRollTime");
    ASSERT_FALSE(spin.empty());
    ASSERT_EQ(time.size(), 1u);
    const rapidjson::Value& outer = (*spin[0])["box"];
    const rapidjson::Value& inner = (*time[0])["box"];
    EXPECT_GE(inner[1].GetDouble(), outer[1].GetDouble());
    EXPECT_LE(inner[3].GetDouble(), outer[3].GetDouble());
    const std::vector<std::string> bar = shownTexts(played.dump("15-bought.json"));
    EXPECT_NE(std::find(bar.begin(), bar.end(), "240"), bar.end());

    // Each grant reached the server as its own save, in the player's order: the hero, the video's
    // 10 gems, then the 240 lumber bought for 7 of them.
    int hero = -1, gems = -1, bought = -1, at = 0;
    for (const auto& request : server.requests()) {
        if (request.path.find("saveuser") == std::string::npos) continue;
        const std::string body = request.body + "&";
        if (hero < 0 && body.find("hivt=") != std::string::npos && body.find("75%2F0") != std::string::npos) hero = at;
        if (gems < 0 && body.find("gem=10&") != std::string::npos) gems = at;
        if (bought < 0 && body.find("gem=3&") != std::string::npos && body.find("tree=240&") != std::string::npos)
            bought = at;
        ++at;
    }
    EXPECT_GE(hero, 0) << "the roulette's hero was not sent";
    EXPECT_GT(gems, hero) << "the video spin's gems were not sent after the hero";
    EXPECT_GT(bought, gems) << "the purchase did not reach the server after the gems";
}

// A session's taps in each of the other eight languages, on a device of its own: every page
// they open goes through the screen check in each language.
// `check` looks at each pass beside that.
void playInEveryLanguage(const std::string& session, const std::vector<std::string>& serverArguments = {},
                         const std::function<void(const Played&, const program_run::Language&)>& check = {}) {
    for (const program_run::Language& language : program_run::otherLanguages()) {
        const Device device(session + "-" + language.column, {language.setting()}, serverArguments);
        ASSERT_TRUE(device.registered);
        const Played pass =
            program_run::playInLanguage(session, language, program_run::localServer(device.home, device.server.port()));
        EXPECT_EQ(pass.outcome.exitCode, 0) << session << " in " << language.column << ": " << pass.outcome.why();
        if (check) check(pass, language);
    }
}

// The menu, its settings and language popups, the chapters and stages, the briefing and the
// first tutorial prompts; the story's letterbox offers its skip in the language.
TEST(MenuPagesInLanguages, TheMenuItsPopupsAndTheFirstStagePlayInEveryLanguage) {
    auto rows = languageRows();
    const std::vector<std::string> columns = {"english", "french", "german", "spanish", "russian",
                                              "korean",  "japanese", "pt",   "turkish"};
    playInEveryLanguage("menu-existing-device", {}, [&](const Played& pass, const program_run::Language& language) {
        const size_t column = std::find(columns.begin(), columns.end(), language.column) - columns.begin();
        ASSERT_LT(column, columns.size()) << language.column;
        EXPECT_TRUE(shows(pass.dump("07-battle.json"), rows["skip"][column]))
            << language.column << ": no \"" << rows["skip"][column] << "\" on the story's letterbox";
    });
}

// The events, the monthly event, the shop and the roulette.
TEST(ShopPagesInLanguages, TheEventsTheShopAndTheRoulettePlayInEveryLanguage) {
    playInEveryLanguage("shop-events", {"--clock", kDecember});
}

// A battle's support offer, and a lost stage's HUD and result.

TEST(BattlePagesInLanguages, TheSupportOfferAndALostStagePlayInEveryLanguage) {
    for (const program_run::Language& language : program_run::otherLanguages()) {
        const Played offer = program_run::playInLanguage("support-no-video", language,
                                                         {{"SKIRMORA_AD_READY_FRAMES", "never"}}, {"--stage", "1"});
        EXPECT_EQ(offer.outcome.exitCode, 0) << language.column << ": " << offer.outcome.why();
        const Played lost = program_run::playInLanguage("stage4-lost", language, {}, {"--stage", "4"});
        EXPECT_EQ(lost.outcome.exitCode, 0) << language.column << ": " << lost.outcome.why();
    }
}

} // namespace
