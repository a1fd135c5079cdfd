// The program in a real SDL window on an X server of its own (Xvfb): the window follows its
// size, fits the display and goes fullscreen.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "ember/platform/Image.h"
#include "support/LocalServer.h"
#include "support/TestPaths.h"
#include "support/VirtualDisplay.h"

namespace {

using program_run::Outcome;
using program_run::readFile;

// The rows of a screenshot that hold anything but black, from the top.
struct Drawn {
    int width = 0, height = 0;
    int firstRow = -1, lastRow = -1;
    int firstColumn = -1, lastColumn = -1;
};

Drawn drawnPart(const std::string& path) {
    Drawn drawn;
    ember::Image image;
    if (!image.initWithImageFile(path)) return drawn;
    drawn.width = image.getWidth();
    drawn.height = image.getHeight();
    const int bytes = image.hasAlpha() ? 4 : 3;
    const unsigned char* data = image.getData();
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x) {
            const unsigned char* p = data + (y * drawn.width + x) * bytes;
            if (p[0] < 8 && p[1] < 8 && p[2] < 8) continue;
            if (drawn.firstRow < 0) drawn.firstRow = y;
            drawn.lastRow = y;
            if (drawn.firstColumn < 0 || x < drawn.firstColumn) drawn.firstColumn = x;
            if (x > drawn.lastColumn) drawn.lastColumn = x;
        }
    return drawn;
}

// Whether a recording holds a tap below the design's bottom edge (in the band under it).
bool tapsBelowTheDesign(const std::string& recorded) {
    std::istringstream lines(recorded);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        long frame = 0;
        std::string command;
        double x = 0, y = 0;
        if (words >> frame >> command >> x >> y && command == "tap" && y < 0) return true;
    }
    return false;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::VirtualDisplay::isInstalled()) GTEST_SKIP() << "no Xvfb (scripts/setup installs it)";
        dir = testing_support::makeTempDir("WindowTest");
        display = std::make_unique<testing_support::VirtualDisplay>("1280x800");
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    }

    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    Outcome run(const std::vector<std::string>& args, program_run::Environment environment = {}) {
        environment.emplace_back("DISPLAY", display->name());
        environment.emplace_back("SDL_VIDEODRIVER", "x11");
        if (posted) environment.emplace_back("SKIRMORA_INPUT_AS_WINDOW_EVENTS", "1");
        const Outcome outcome = program_run::finish(dir, program_run::start(dir, args, environment));
        EXPECT_EQ(outcome.err.find("running headless"), std::string::npos) << "no window was drawn\n" << outcome.err;
        return outcome;
    }

    rapidjson::Document dump(const std::string& name) {
        rapidjson::Document doc;
        doc.Parse(readFile(dir + "/" + name).c_str());
        if (doc.HasParseError() || !doc.IsObject()) ADD_FAILURE() << "no dump " << name;
        return doc;
    }

    static unsigned hudPopups(const rapidjson::Document& dump) {
        if (!dump.IsObject() || !dump.HasMember("battle")) return 99;
        return dump["battle"]["hud"]["popups"].Size();
    }

    // The screenshot is the frame's size, the whole design across it between black bands above
    // and below.
    void expectWholeDesign(const std::string& screenshot, int width, int height, int firstRow, int lastRow) {
        const Drawn drawn = drawnPart(dir + "/" + screenshot);
        ASSERT_EQ(drawn.width, width);
        ASSERT_EQ(drawn.height, height);
        // The HUD's left column (the difficulty, the minimap) stands a margin in from the edge.
        EXPECT_LE(drawn.firstColumn, width / 30);
        EXPECT_GE(drawn.lastColumn, width - 3);
        EXPECT_NEAR(drawn.firstRow, firstRow, 1.5);
        EXPECT_NEAR(drawn.lastRow, lastRow, 1.5);
    }

    std::string dir;
    std::unique_ptr<testing_support::VirtualDisplay> display;
    // The script's touches and keys come as the window's own events.
    bool posted = false;
};

// 1136 x 640 shows the design 2368 x 1335 (fixed width). Resized to 700 x 600 the whole design
// still shows, 700 wide and of its own shape, centred between black bands; a tap at the support
// offer's close button (a design point) still closes it.
TEST_F(WindowTest, AResizedWindowShowsTheWholeDesignAndTapsStillHit) {
    const std::string path = script("resize.input",
                                    "10 resize 700 600\n"
                                    "11 wait 30 log view: 700x600 pixels\n"
                                    "100 dump resized.json\n"
                                    "100 screenshot resized.png\n"
                                    "101 tap 1984 1068\n"
                                    "130 dump closed.json\n"
                                    "130 quit\n");
    const Outcome played = run({"--size", "1136x640", "--stage", "1", "--seed", "1", "--input", path});
    ASSERT_EQ(played.exitCode, 0) << played.err;

    // 1335 x 700 / 2368 = 394.6 rows, from row 102.7.
    ASSERT_NO_FATAL_FAILURE(expectWholeDesign("resized.png", 700, 600, 103, 496));

    EXPECT_EQ(hudPopups(dump("resized.json")), 1u) << "the support offer shows";
    EXPECT_EQ(hudPopups(dump("closed.json")), 0u) << "the tap missed the close button";
}

TEST_F(WindowTest, AWindowLargerThanTheDisplayIsFittedToItKeepingItsShape) {
    const Outcome played = run({"--size", "2560x1440", "--frames", "10", "--screenshot", dir + "/big.png"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find("a 2560x1440 window does not fit the display; opened at 1280x720"), std::string::npos)
        << played.err;
    const Drawn drawn = drawnPart(dir + "/big.png");
    EXPECT_EQ(drawn.width, 1280);
    EXPECT_EQ(drawn.height, 720);
}

// Fullscreen from the start: the frame is the display's.
TEST_F(WindowTest, FullscreenCoversTheDisplayWithTheWholeDesign) {
    const std::string path = script("full.input",
                                    "0 wait 30 log view: 1280x800 pixels\n"
                                    "5 screenshot full.png\n"
                                    "6 quit\n");
    const Outcome played = run({"--fullscreen", "--size", "1136x640", "--stage", "1", "--seed", "1", "--input", path});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    // 1335 x 1280 / 2368 = 721.6 rows, from row 39.2.
    expectWholeDesign("full.png", 1280, 800, 39, 760);
}

// A session played with the window's own mouse and keyboard events (posted to SDL's queue at
// whole pixels) and recorded replays, headless and in the window, to the same last frame byte for
// byte: the recording writes each touch as the design point that maps back to its very pixel,
// and the window's resize at the frame the window system did it; touches in the black bands of
// the resized window (outside the design), on the map once the popups are closed, replay as
// they came.
TEST_F(WindowTest, ARecordedWindowSessionReplaysToTheSameLastFrame) {
    const std::string live = script("live.input",
                                    "30 tap 1984 1068\n"
                                    "50 drag 1400 700 1000 650 7\n"
                                    "70 down 1 600 600\n"
                                    "75 move 1 650 640\n"
                                    "80 up 1 701 702\n"
                                    "90 key Escape\n"
                                    "100 tap 1184 667\n"
                                    "110 resize 900 600\n"
                                    "111 wait 30 log view: 900x600 pixels\n"
                                    "130 tap 1184 667\n"
                                    "140 key Escape\n"                // the battle menu closes
                                    "145 tap 1984 1068\n"             // and the support offer
                                    "150 drag 1184 667 1184 1420 6\n" // the map, into the band above the design
                                    "160 tap 300 -80\n"               // in the band below it
                                    "175 quit\n");
    const std::vector<std::string> session{"--size", "1136x640", "--stage", "1", "--seed", "3"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = session;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    posted = true;
    const Outcome played =
        run(with({"--input", live, "--record", dir + "/recorded.input", "--screenshot", dir + "/live.png"}));
    posted = false;
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const std::string recorded = readFile(dir + "/recorded.input");
    EXPECT_NE(recorded.find("design size 2368x1334 (2368x1335 on this screen), screen 1136x640"), std::string::npos)
        << recorded;
    EXPECT_NE(recorded.find(" tap "), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(" key Escape"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(" resize 900 600\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find(" quit\n"), std::string::npos) << recorded;
    EXPECT_TRUE(tapsBelowTheDesign(recorded)) << "the tap in the band was not recorded as one\n" << recorded;

    const Outcome headless = program_run::run(
        dir, with({"--headless", "--input", dir + "/recorded.input", "--screenshot", dir + "/headless.png"}));
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    const Outcome windowed = run(with({"--input", dir + "/recorded.input", "--screenshot", dir + "/windowed.png"}));
    ASSERT_EQ(windowed.exitCode, 0) << windowed.err;

    const std::string shot = readFile(dir + "/live.png");
    ASSERT_EQ(drawnPart(dir + "/live.png").width, 900);
    EXPECT_TRUE(shot == readFile(dir + "/headless.png")) << "the headless replay ended on another frame";
    EXPECT_TRUE(shot == readFile(dir + "/windowed.png")) << "the window's replay ended on another frame";
}

// The main menu's name popup on a fresh device, its name field holding the keyboard: Escape,
// as the window's own key event, closes the popup like the back key.
TEST_F(WindowTest, EscapeClosesAPopupWhoseTextFieldHasTheKeyboard) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string path = script("escape.input",
                                    "31 tap 903 467                 # New player\n"
                                    "260 wait 30 node namePopup\n"
                                    "261 tap 1304 907               # the name field\n"
                                    "270 text Skirm\n"
                                    "280 dump typing.json\n"
                                    "281 key Escape\n"
                                    "300 dump closed.json\n"
                                    "300 quit\n");
    posted = true;
    const Outcome played = run({"--size", "1136x640", "--seed", "1", "--input", path},
                               program_run::localServer(dir + "/home", server.port()));
    posted = false;
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto shows = [&](const std::string& name, const char* text) {
        const rapidjson::Document doc = dump(name);
        if (!doc.IsObject() || !doc["texts"].IsArray()) return false;
        for (const rapidjson::Value& shown : doc["texts"].GetArray())
            if (shown["text"].IsString() && std::string(shown["text"].GetString()) == text) return true;
        return false;
    };
    EXPECT_TRUE(shows("typing.json", "Enter a name.")) << "the name popup is not there";
    EXPECT_FALSE(shows("closed.json", "Enter a name.")) << "Escape left the name popup open";
    EXPECT_TRUE(shows("closed.json", "Play")) << "the menu is not shown";
}

} // namespace
