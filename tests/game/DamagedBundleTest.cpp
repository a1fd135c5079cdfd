// The program beside a damaged copy of its bundle, played as a player plays it: the main menu,
// the hub and a stage. Every damaged file is named in the log, once, and passed over: the
// program ends as the script does, with no crash and no sanitizer report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "PlayedDevice.h"
#include "ProgramRun.h"
#include "ember/platform/Image.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"

namespace {

namespace fs = std::filesystem;

// The last takes every other file away and empties the rest, so that three runs cover four kinds
// of damage.
enum class Damage { CUT_IN_HALF, RANDOM_BYTES, EMPTY_OR_MISSING, EMPTY, MISSING };

const char* nameOf(Damage damage) {
    switch (damage) {
        case Damage::CUT_IN_HALF:
            return "cut-in-half";
        case Damage::RANDOM_BYTES:
            return "random-bytes";
        case Damage::EMPTY_OR_MISSING:
            return "empty-or-missing";
        case Damage::EMPTY:
            return "empty";
        case Damage::MISSING:
            return "missing";
    }
    return "";
}

// One file of each kind the game reads on the way (two where the hub and the stage each read
// their own), as the bundle names them.
const char* const kDamaged[] = {
    "res/SkirmoraNumber.png",                             // a picture: the HUD's digits
    "res/uiBoxSmall.png",                                 // a picture: the panels' frame
    "res/battleWorld.plist",                              // a sprite sheet
    "res/animations.plist",                               // the frame animations
    "UI/ShortcutButton.lyb",                              // a layout of the battle's HUD
    "UI/MineButton.lyb",                                  // a layout of the hub
    "UI/Battle.lyb",                                      // the hub's own, with its buttons
    "Language/skirmoraLanguageSheet/unit_hp-Table 1.csv", // a data table
    "Language/skirmoraLanguageSheet/building_ability-Table 1.csv",
    "Language/skirmoraLanguageSheet/castle_storage-Table 1.csv", // cut short, its rows keep their cells
    "fonts/BMDOHYEON.ttf",                                       // the font
    "Language/Skirmora Language Sheet - language.csv",           // the texts
    "sounds/lobbyTheme.mp3",                                     // the menu's music
    "sounds/att-sound1-2.wav",                                   // a blow in the battle
    "skeletons/orc.json",                                        // a hero's skeleton,
    "skeletons/archer.atlas",                                    // another's atlas
    "skeletons/goblin.png",                                      // and another's picture
    "tilemap/battleLobby.tmx",                                   // the hub's map
};

void damage(const std::string& path, Damage how, std::mt19937& random) {
    if (how == Damage::MISSING) {
        fs::remove(path);
        return;
    }
    std::string bytes = program_run::readFile(path);
    if (how == Damage::CUT_IN_HALF) bytes.resize(bytes.size() / 2);
    if (how == Damage::EMPTY) bytes.clear();
    if (how == Damage::RANDOM_BYTES)
        for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The program and a copy of its bundle beside it, in a folder of the sessions' output.
std::string installDamaged(const std::string& dir, Damage how) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string program = dir + "/skirmora";
    std::error_code linked;
    fs::create_hard_link(SKIRMORA_PROGRAM, program, linked);
    if (linked) fs::copy_file(SKIRMORA_PROGRAM, program);
    fs::copy(fs::path(SKIRMORA_PROGRAM).parent_path() / "Resources", dir + "/Resources", fs::copy_options::recursive);
    std::mt19937 random(7);
    bool taken = false;
    for (const char* file : kDamaged) {
        Damage done = how;
        if (how == Damage::EMPTY_OR_MISSING) {
            done = taken ? Damage::EMPTY : Damage::MISSING;
            taken = !taken;
        }
        // Without its language table the bundle is not there at all, which the program refuses.
        if (std::string(file).rfind("Language/Skirmora", 0) == 0 && done == Damage::MISSING) done = Damage::EMPTY;
        damage(dir + "/Resources/" + file, done, random);
    }
    return program;
}

// The lines of a run's log that name the file: by its path in the bundle or, for one that is
// not there, by the name the game asked for.
std::vector<std::string> linesNaming(const std::string& log, const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(name) != std::string::npos) found.push_back(line);
    return found;
}

// The battle clock of a dump: what the HUD draws (empty when it draws none) and the battle's time.
struct BattleClock {
    std::string shown;
    double seconds = -1;
};

BattleClock battleClock(const std::string& dumpFile) {
    BattleClock clock;
    rapidjson::Document dump;
    dump.Parse(program_run::readFile(dumpFile).c_str());
    if (dump.HasParseError() || !dump.IsObject() || !dump.HasMember("battle") || !dump["battle"].IsObject())
        return clock;
    const rapidjson::Value& battle = dump["battle"];
    if (battle.HasMember("hud") && battle["hud"].IsObject() && battle["hud"].HasMember("battleTimeLabel") &&
        battle["hud"]["battleTimeLabel"].IsString())
        clock.shown = battle["hud"]["battleTimeLabel"].GetString();
    if (battle.HasMember("world") && battle["world"].IsObject() && battle["world"].HasMember("elapsedTime") &&
        battle["world"]["elapsedTime"].IsNumber())
        clock.seconds = battle["world"]["elapsedTime"].GetDouble();
    return clock;
}

class DamagedBundle : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBundle, EachFileIsNamedOnceAndTheMenuTheHubAndAStagePlayOn) {
    const std::string name = std::string("damaged-") + nameOf(GetParam());
    const std::string root = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + name;
    const std::string program = installDamaged(root + "/program", GetParam());
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string home = root + "/home";
    ASSERT_TRUE(writePlayedDevice(home, server.port(), "Tester"));

    std::vector<std::string> logs;
    // What each run's dump shows once its page has gone on without what it lost.
    const struct {
        const char* script;
        std::vector<std::string> args;
        const char* dump;
        const char* shows;
    } runs[] = {{"damaged-title-hub", {}, "01-hub.json", "/BattleHud"},
                {"damaged-stage", {"--stage", "1"}, "01-battle.json", "/HudLayer"}};
    for (const auto& run : runs) {
        const std::string dir = root + "/" + run.script;
        fs::create_directories(dir);
        std::vector<std::string> args{
            "--headless", "--size",  "592x333",
            "--seed",     "1",       "--draw-every",
            "8",          "--input", std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/" + run.script + ".input"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        // A damaged bundle shows language keys and loses pictures: the screen check is not for it.
        const program_run::Outcome played = program_run::finish(
            dir, program_run::startProgram(program, dir, args, program_run::localServer(home, server.port())), false);
        EXPECT_EQ(played.exitCode, 0) << run.script << "\n" << played.why();
        EXPECT_EQ(played.err.find("Sanitizer"), std::string::npos) << run.script << "\n" << played.err;
        EXPECT_EQ(played.err.find("runtime error"), std::string::npos) << run.script << "\n" << played.err;
        EXPECT_NE(program_run::readFile(dir + "/" + run.dump).find(run.shows), std::string::npos)
            << run.script << ": its page is not there";
        logs.push_back(played.err);
    }
    // The battle's clock is drawn and runs: 100 frames are at least 1.6 s of battle at any speed.
    const BattleClock before = battleClock(root + "/damaged-stage/00-battle.json");
    const BattleClock after = battleClock(root + "/damaged-stage/01-battle.json");
    EXPECT_FALSE(before.shown.empty()) << "the clock is not drawn";
    EXPECT_NE(after.shown, before.shown) << "the clock stands at " << before.shown;
    EXPECT_GE(after.seconds - before.seconds, 1.6) << "the battle's time stands";
    // Each file is named by a run that reads it, with why, and no line about it comes again: the
    // reader says what is wrong, the page at most what it does without it.
    for (const char* file : kDamaged) {
        size_t named = 0;
        for (const std::string& log : logs) {
            std::vector<std::string> lines = linesNaming(log, file);
            named += lines.size();
            std::string all;
            for (const std::string& line : lines) all += "\n  " + line;
            std::sort(lines.begin(), lines.end());
            EXPECT_TRUE(std::adjacent_find(lines.begin(), lines.end()) == lines.end())
                << file << " is named again and again:" << all;
            EXPECT_LE(lines.size(), 2u) << file << ":" << all;
        }
        EXPECT_GE(named, 1u) << file << " is never named";
    }
    // A sound is named in the player's words: what cannot be played, and why.
    for (const char* sound : {"sounds/lobbyTheme.mp3", "sounds/att-sound1-2.wav"}) {
        bool said = false;
        for (const std::string& log : logs)
            for (const std::string& line : linesNaming(log, sound))
                said = said ||
                       (line.rfind("Sound: ", 0) == 0 && line.find(" cannot be played: ") != std::string::npos) ||
                       line.find(": no such sound; it stays silent") != std::string::npos;
        EXPECT_TRUE(said) << sound << " is not named as a sound that cannot be played";
    }
}

// A bundle that lost only its language table is told by the file it lost, not as no bundle.
TEST(DamagedLanguage, TheMissingLanguageTableIsNamed) {
    const std::string root = std::string(SKIRMORA_SESSION_OUTPUT) + "/damaged-language";
    fs::remove_all(root);
    fs::create_directories(root + "/Resources");
    const std::string program = root + "/skirmora";
    std::error_code linked;
    fs::create_hard_link(SKIRMORA_PROGRAM, program, linked);
    if (linked) fs::copy_file(SKIRMORA_PROGRAM, program);
    // The bundle's layouts without its texts.
    fs::copy(fs::path(SKIRMORA_PROGRAM).parent_path() / "Resources/UI", root + "/Resources/UI",
             fs::copy_options::recursive);
    const program_run::Outcome played = program_run::finish(
        root, program_run::startProgram(program, root, {"--headless", "--size", "64x32", "--frames", "3"}), false);
    EXPECT_EQ(played.exitCode, 2) << played.why();
    EXPECT_NE(played.err.find("language table " + root +
                              "/Resources/Language/Skirmora Language Sheet - language.csv "
                              "is missing"),
              std::string::npos)
        << played.err;
}

// The main menu's layout, which a player cannot pass without, through a resource folder that
// holds only it: the page says once that it cannot be read, not once for each button it lacks.
TEST(DamagedLayout, ThePageWhoseLayoutCannotBeReadSaysSoOnce) {
    const std::string root = std::string(SKIRMORA_SESSION_OUTPUT) + "/damaged-title-layout";
    fs::remove_all(root);
    fs::create_directories(root + "/resources/UI");
    const std::string layout = root + "/resources/UI/Title.lyb";
    fs::copy_file(fs::path(SKIRMORA_PROGRAM).parent_path() / "Resources/UI/Title.lyb", layout);
    std::mt19937 random(7);
    damage(layout, Damage::RANDOM_BYTES, random);
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(writePlayedDevice(root + "/home", server.port(), "Tester"));
    std::ofstream(root + "/title.input") << "1 wait 30 node titleLayer\n2 dump 01-title.json\n3 quit\n";
    const program_run::Outcome played = program_run::finish(
        root,
        program_run::startProgram(
            SKIRMORA_PROGRAM, root,
            {"--headless", "--size", "592x333", "--resources", root + "/resources", "--input", root + "/title.input"},
            program_run::localServer(root + "/home", server.port())),
        false);
    ASSERT_EQ(played.exitCode, 0) << played.why();
    EXPECT_NE(program_run::readFile(root + "/01-title.json").find("titleLayer"), std::string::npos);
    const std::vector<std::string> lines = linesNaming(played.err, layout);
    std::string all;
    for (const std::string& line : lines) all += "\n  " + line;
    EXPECT_NE(played.err.find("SceneLoader: " + layout + " is not a valid binary layout"), std::string::npos)
        << played.err;
    EXPECT_LE(lines.size(), 2u) << "the reader's line and the page's:" << all;
}

// The main menu's, the battle menu's and the battle's command panel's layouts damaged: the main
// menu keeps its main buttons (the base entry among them leads on to the hub), and the battle its
// clock, its menu and a back key that opens it with Save, Load and Exit.
TEST(DamagedLayout, TheMenusKeepTheirButtonsAndTheBattleItsWayOut) {
    const std::string root = std::string(SKIRMORA_SESSION_OUTPUT) + "/damaged-menu-layouts";
    fs::remove_all(root);
    fs::create_directories(root + "/resources/UI");
    std::mt19937 random(11);
    for (const char* name : {"Title.lyb", "Menu.lyb", "RightBottomPanelForCampaign.lyb"}) {
        const std::string layout = root + "/resources/UI/" + name;
        fs::copy_file(fs::path(SKIRMORA_PROGRAM).parent_path() / "Resources/UI" / name, layout);
        damage(layout, Damage::RANDOM_BYTES, random);
    }
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(writePlayedDevice(root + "/home", server.port(), "Tester"));
    std::ofstream(root + "/title.input") << "1 wait 30 node btnBattle\n"
                                            "2 wait 30 log get user data rewarded_index\n"
                                            "100 dump 01-title.json\n"
                                            "100 screenshot 01-title.png\n"
                                            "101 tap 1184 667\n"
                                            "102 wait 30 log loadData strEquipped\n"
                                            "200 dump 02-hub.json\n"
                                            "201 quit\n";
    std::ofstream(root + "/stage.input") << "80 wait 30 node supportSelect\n"
                                            "90 tap 1984 1067\n"
                                            "120 key Escape\n"
                                            "121 wait 30 node btnQuit\n"
                                            "130 dump 01-menu.json\n"
                                            "130 screenshot 01-menu.png\n"
                                            "131 key Escape\n"
                                            "160 dump 02-battle.json\n"
                                            "400 dump 03-battle.json\n"
                                            "401 quit\n";
    const struct {
        const char* script;
        std::vector<std::string> args;
        std::vector<std::pair<const char*, std::vector<const char*>>> dumps;
    } runs[] = {
        {"title",
         {},
         {{"01-title.json", {"btnPlay", "btnBattle", "btnMultiplay", "btnSetting"}}, {"02-hub.json", {"/BattleHud"}}}},
        {"stage",
         {"--stage", "1"},
         {{"01-menu.json", {"/HudLayer", "btnSave", "btnLoad", "btnQuit", "btnContinue"}},
          {"02-battle.json", {"/HudLayer", "btnMenu"}}}},
    };
    for (const auto& run : runs) {
        const std::string dir = root + "/" + run.script;
        fs::create_directories(dir);
        std::vector<std::string> args{"--headless",
                                      "--size",
                                      "592x333",
                                      "--seed",
                                      "1",
                                      "--draw-every",
                                      "8",
                                      "--resources",
                                      root + "/resources",
                                      "--input",
                                      root + "/" + run.script + ".input"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        const program_run::Outcome played =
            program_run::finish(dir,
                                program_run::startProgram(SKIRMORA_PROGRAM, dir, args,
                                                          program_run::localServer(root + "/home", server.port())),
                                false);
        EXPECT_EQ(played.exitCode, 0) << run.script << "\n" << played.why();
        EXPECT_EQ(played.err.find("Sanitizer"), std::string::npos) << run.script << "\n" << played.err;
        for (const auto& dump : run.dumps) {
            const std::string shown = program_run::readFile(dir + "/" + dump.first);
            for (const char* node : dump.second)
                EXPECT_NE(shown.find(node), std::string::npos)
                    << run.script << ": " << dump.first << " has no " << node;
        }
    }
    // The battle's clock is drawn and runs once the menu is closed: 240 frames are 4 s of battle.
    const BattleClock before = battleClock(root + "/stage/02-battle.json");
    const BattleClock after = battleClock(root + "/stage/03-battle.json");
    EXPECT_FALSE(before.shown.empty()) << "the clock is not drawn";
    EXPECT_FALSE(after.shown.empty()) << "the clock is not drawn";
    EXPECT_NE(after.shown, before.shown) << "the clock stands at " << before.shown;
    EXPECT_NE(after.shown, "00:00:00") << "the clock stands at 00:00:00";
    EXPECT_GE(after.seconds - before.seconds, 3.9) << "the battle's time stands";
}

// The words of a dump's texts under a path: each must have ink drawn. Returns how many there are.
size_t expectEachWordDrawn(const std::string& dump, const std::string& under) {
    size_t words = 0;
    for (size_t at = dump.find(under); at != std::string::npos; at = dump.find(under, at + 1)) {
        const size_t end = dump.find("\n  }", at);
        const std::string node = dump.substr(at, end - at);
        if (node.find("\"kind\": \"text\"") == std::string::npos || node.find("\"text\": \"\"") != std::string::npos)
            continue;
        ++words;
        EXPECT_NE(node.find("\"ink\": ["), std::string::npos) << "a blank word:" << node.substr(0, 200);
    }
    return words;
}

// The word of each named button in a dump: drawn (its text has ink), all its letters found in the
// font it is drawn with and all of them in its drawn lines.
void expectEachButtonsWordDrawn(const std::string& dumpFile, const std::vector<std::string>& buttons) {
    rapidjson::Document dump;
    dump.Parse(program_run::readFile(dumpFile).c_str());
    ASSERT_FALSE(dump.HasParseError()) << dumpFile;
    std::vector<const rapidjson::Value*> texts;
    std::vector<const rapidjson::Value*> open{&dump};
    while (!open.empty()) {
        const rapidjson::Value* value = open.back();
        open.pop_back();
        if (value->IsArray())
            for (const rapidjson::Value& item : value->GetArray()) open.push_back(&item);
        if (!value->IsObject()) continue;
        if (value->HasMember("kind") && (*value)["kind"] == "text" && value->HasMember("holder"))
            texts.push_back(value);
        for (const auto& member : value->GetObject()) open.push_back(&member.value);
    }
    for (const std::string& button : buttons) {
        const rapidjson::Value* word = nullptr;
        for (const rapidjson::Value* text : texts) {
            const std::string holder = (*text)["holder"].GetString();
            if (holder.size() > button.size() &&
                holder.compare(holder.size() - button.size() - 1, std::string::npos, "/" + button) == 0)
                word = text;
        }
        ASSERT_NE(word, nullptr) << dumpFile << ": no word on " << button;
        const std::string said = (*word)["text"].GetString();
        EXPECT_FALSE(said.empty()) << button;
        EXPECT_TRUE(word->HasMember("ink")) << button << "'s word " << said << " is blank";
        EXPECT_FALSE(word->HasMember("missingGlyphs")) << button << "'s word " << said << " lacks letters";
        EXPECT_FALSE(word->HasMember("lines")) << button << "'s word " << said << " is drawn short";
    }
}

// The texts of a dump whose holder's path ends in one of these names.
std::vector<const rapidjson::Value*> textsOf(const rapidjson::Value& dump, const std::vector<std::string>& names) {
    std::vector<const rapidjson::Value*> found;
    std::vector<const rapidjson::Value*> open{&dump};
    while (!open.empty()) {
        const rapidjson::Value* value = open.back();
        open.pop_back();
        if (value->IsArray())
            for (const rapidjson::Value& item : value->GetArray()) open.push_back(&item);
        if (!value->IsObject()) continue;
        if (value->HasMember("kind") && (*value)["kind"] == "text" && value->HasMember("holder"))
            for (const std::string& name : names) {
                const std::string holder = (*value)["holder"].GetString();
                if (holder.size() > name.size() &&
                    holder.compare(holder.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
                    found.push_back(value);
            }
        for (const auto& member : value->GetObject()) open.push_back(&member.value);
    }
    return found;
}

// Fewer outline pixels than this in a word's box at 592x333 is a blank word.
constexpr int kLetterPixels = 12;

// The screen's pixels in the middle of a text's box (its outer sixth on each side left out, where
// the button's frame lies), read from the screenshot, not from a drawing made again for the dump.
template <class Pixel>
void forEachPixelOfWord(const ember::Image& screen, const rapidjson::Value& text, Pixel pixel) {
    constexpr float kDesignWidth = 2368.0f;
    const float scale = static_cast<float>(screen.getWidth()) / kDesignWidth;
    const rapidjson::Value& box = text["box"];
    const float insetX = (box[2].GetFloat() - box[0].GetFloat()) / 6,
                insetY = (box[3].GetFloat() - box[1].GetFloat()) / 6;
    const int bytes = screen.hasAlpha() ? 4 : 3;
    const int width = screen.getWidth(), height = screen.getHeight();
    for (int y = static_cast<int>((box[1].GetFloat() + insetY) * scale);
         y <= static_cast<int>((box[3].GetFloat() - insetY) * scale); ++y)
        for (int x = static_cast<int>((box[0].GetFloat() + insetX) * scale);
             x <= static_cast<int>((box[2].GetFloat() - insetX) * scale); ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            pixel(screen.getData() + ((height - 1 - y) * width + x) * bytes);
        }
}

// The dark pixels of a word on a bright button: the outline of its letters.
int letterPixelsOnScreen(const ember::Image& screen, const rapidjson::Value& text) {
    int pixels = 0;
    forEachPixelOfWord(screen, text, [&](const unsigned char* p) { pixels += std::max({p[0], p[1], p[2]}) < 80; });
    return pixels;
}

// The pixels of a word that stand apart from the colour most of its box shares (the face it lies
// on, light or dark): its letters, whatever their colour.
int contrastingPixelsOnScreen(const ember::Image& screen, const rapidjson::Value& text) {
    std::map<int, int> shades;
    auto shade = [](const unsigned char* p) { return (p[0] >> 5) << 6 | (p[1] >> 5) << 3 | (p[2] >> 5); };
    forEachPixelOfWord(screen, text, [&](const unsigned char* p) { ++shades[shade(p)]; });
    if (shades.empty()) return 0;
    const int face = std::max_element(shades.begin(), shades.end(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                     })->first;
    const int faceRgb[3] = {((face >> 6) & 7) * 32 + 16, ((face >> 3) & 7) * 32 + 16, (face & 7) * 32 + 16};
    int pixels = 0;
    forEachPixelOfWord(screen, text, [&](const unsigned char* p) {
        int apart = 0;
        for (int c = 0; c < 3; ++c) apart = std::max(apart, std::abs(static_cast<int>(p[c]) - faceRgb[c]));
        pixels += apart > 64;
    });
    return pixels;
}

// Each named button's word is on the screen: letters where the word lies, counted by `count`.
void expectEachButtonsWordOnScreen(const std::string& dumpFile, const std::string& screenshot,
                                   const std::vector<std::string>& buttons,
                                   int (*count)(const ember::Image&, const rapidjson::Value&) = letterPixelsOnScreen) {
    rapidjson::Document dump;
    dump.Parse(program_run::readFile(dumpFile).c_str());
    ASSERT_FALSE(dump.HasParseError()) << dumpFile;
    ember::Image screen;
    ASSERT_TRUE(screen.initWithImageFile(screenshot)) << screenshot;
    for (const std::string& button : buttons) {
        const std::vector<const rapidjson::Value*> words = textsOf(dump, {button});
        ASSERT_FALSE(words.empty()) << dumpFile << ": no word on " << button;
        const rapidjson::Value& word = *words.back();
        ASSERT_TRUE(word.HasMember("box")) << button;
        EXPECT_GE(count(screen, word), kLetterPixels)
            << screenshot << ": " << button << "'s word " << word["text"].GetString() << " is not on the screen";
    }
}

// The game's font damaged (cut, random bytes, empty): the hub's buttons and the battle menu's
// still say what they do, in the system font.
TEST(DamagedFont, TheHubsAndTheBattleMenusWordsTakeTheSystemFont) {
    for (Damage how : {Damage::CUT_IN_HALF, Damage::RANDOM_BYTES, Damage::EMPTY}) {
        SCOPED_TRACE(nameOf(how));
        testing_support::LocalServer server;
        ASSERT_TRUE(server.isRunning());
        const std::string root = std::string(SKIRMORA_SESSION_OUTPUT) + "/damaged-font-" + nameOf(how);
        fs::remove_all(root);
        fs::create_directories(root + "/resources/fonts");
        const std::string font = root + "/resources/fonts/BMDOHYEON.ttf";
        fs::copy_file(fs::path(SKIRMORA_PROGRAM).parent_path() / "Resources/fonts/BMDOHYEON.ttf", font);
        std::mt19937 random(5);
        damage(font, how, random);
        ASSERT_TRUE(writePlayedDevice(root + "/home", server.port(), "Tester"));
        std::ofstream(root + "/hub.input") << "1 wait 30 node btnBattle\n"
                                              "2 wait 30 log get user data rewarded_index\n"
                                              "3 wait 30 still btnMultiplay\n"
                                              "39 dump 00-title.json\n"
                                              "39 screenshot 00-title.png\n"
                                              "40 tap 1900 560\n"
                                              "41 wait 30 log loadData strEquipped\n"
                                              "42 wait 30 still btnShop\n"
                                              "50 dump 01-hub.json\n"
                                              "50 screenshot 01-hub.png\n"
                                              "51 tap 1536 900\n"
                                              "53 wait 30 still btnInfo\n"
                                              "60 dump 02-mine.json\n"
                                              "60 screenshot 02-mine.png\n"
                                              "61 quit\n";
        std::ofstream(root + "/stage.input") << "80 wait 30 node supportSelect\n"
                                                "90 tap 1984 1067\n"
                                                "120 key Escape\n"
                                                "121 wait 30 node btnQuit\n"
                                                "130 dump 01-menu.json\n"
                                                "130 screenshot 01-menu.png\n"
                                                "131 quit\n";
        for (const char* script : {"hub", "stage"}) {
            const std::string dir = root + "/" + script;
            fs::create_directories(dir);
            std::vector<std::string> args{"--headless",
                                          "--size",
                                          "592x333",
                                          "--seed",
                                          "1",
                                          "--draw-every",
                                          "8",
                                          "--resources",
                                          root + "/resources",
                                          "--input",
                                          root + "/" + script + ".input"};
            if (std::string(script) == "stage") args.insert(args.end(), {"--stage", "1"});
            const program_run::Outcome played =
                program_run::finish(dir,
                                    program_run::startProgram(SKIRMORA_PROGRAM, dir, args,
                                                              program_run::localServer(root + "/home", server.port())),
                                    false);
            EXPECT_EQ(played.exitCode, 0) << script << "\n" << played.why();
        }
        // The title page's buttons that say what they do in words, read off its screenshot.
        expectEachButtonsWordOnScreen(root + "/hub/00-title.json", root + "/hub/00-title.png",
                                      {"btnPlay", "btnBattle", "btnMultiplay"}, contrastingPixelsOnScreen);
        // The hub's buttons that say what they do in words.
        expectEachButtonsWordDrawn(root + "/hub/01-hub.json",
                                   {"btnBattle", "btnShop", "btnVideoStore", "btnTrainBR", "btnDefence", "btnMission",
                                    "btnDailyReward", "btnInfo"});
        expectEachButtonsWordOnScreen(
            root + "/hub/01-hub.json", root + "/hub/01-hub.png",
            {"btnBattle", "btnShop", "btnVideoStore", "btnTrainBR", "btnDefence", "btnMission", "btnDailyReward"});
        // "Info" is a building's: its row waits below the screen until the mine is tapped.
        expectEachButtonsWordOnScreen(root + "/hub/02-mine.json", root + "/hub/02-mine.png",
                                      {"btnInfo", "btnUpgrade"});
        EXPECT_GE(expectEachWordDrawn(program_run::readFile(root + "/stage/01-menu.json"), "/menu/"), 5u)
            << "the menu's buttons have no words";
    }
}

// A stage whose map cannot be read (cut in half, or random bytes) tells the player so in the
// player's language, and its OK goes back to the stage list: no black field, no clock, nothing won.
TEST(DamagedStageMap, TellsThePlayerAndGoesBackToTheStageList) {
    const struct {
        Damage how;
        const char* language;
        const char* told;
    } cases[] = {{Damage::CUT_IN_HALF, "0", "The map of stage 2 cannot be read"},
                 {Damage::RANDOM_BYTES, "4", "Die Karte von Etappe 2 ist nicht lesbar"}};
    for (const auto& c : cases) {
        const Damage how = c.how;
        SCOPED_TRACE(nameOf(how));
        testing_support::LocalServer server;
        ASSERT_TRUE(server.isRunning());
        const std::string root = std::string(SKIRMORA_SESSION_OUTPUT) + "/damaged-stage-map-" + nameOf(how);
        fs::remove_all(root);
        fs::create_directories(root + "/resources/tilemap");
        const std::string map = root + "/resources/tilemap/stage1.tmx";
        fs::copy_file(fs::path(SKIRMORA_PROGRAM).parent_path() / "Resources/tilemap/stage1.tmx", map);
        std::mt19937 random(3);
        damage(map, how, random);
        ASSERT_TRUE(writePlayedDevice(root + "/home", server.port(), "Tester",
                                      {{"SelectedLanguage", std::string("<integer>") + c.language + "</integer>"}}));
        std::ofstream(root + "/stage.input") << "1 wait 30 node btnOk\n"
                                                "60 dump 01-stage.json\n"
                                                "60 screenshot 01-stage.png\n"
                                                "61 tap 1184 517\n"
                                                "62 wait 30 node stageSelect\n"
                                                "100 dump 02-stages.json\n"
                                                "101 quit\n";
        const program_run::Outcome played = program_run::finish(
            root,
            program_run::startProgram(SKIRMORA_PROGRAM, root,
                                      {"--headless", "--size", "592x333", "--seed", "1", "--stage", "1", "--resources",
                                       root + "/resources", "--input", root + "/stage.input"},
                                      program_run::localServer(root + "/home", server.port())),
            false);
        EXPECT_EQ(played.exitCode, 0) << played.why();
        EXPECT_EQ(played.err.find("Sanitizer"), std::string::npos) << played.err;
        const std::string stage = program_run::readFile(root + "/01-stage.json");
        EXPECT_NE(stage.find(c.told), std::string::npos) << "the player is not told in the player's language";
        EXPECT_EQ(stage.find("\"won\":true"), std::string::npos) << "a battle with no map is won";
        EXPECT_NE(program_run::readFile(root + "/02-stages.json").find("stageSelect"), std::string::npos)
            << "the stage list is not shown";
        EXPECT_FALSE(linesNaming(played.err, map).empty()) << "the map is not named";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedBundle,
                         ::testing::Values(Damage::CUT_IN_HALF, Damage::RANDOM_BYTES, Damage::EMPTY_OR_MISSING),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string text = nameOf(info.param);
                             std::replace(text.begin(), text.end(), '-', '_');
                             return text;
                         });

} // namespace
