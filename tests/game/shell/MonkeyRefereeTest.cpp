// The monkey's reading of a dump and its referee's rules, on small dumps made here: what a
// finger can reach, which layers a back key closed, the way home, a popup no tap closes, a
// screen that stands still and a battle that goes nowhere.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "game/shell/DumpedScreen.h"
#include "game/shell/MonkeyReferee.h"

namespace {

struct Node {
    Node(std::string path, std::vector<float> box, int rank = -1, bool modal = false, std::string extra = "")
        : path(std::move(path)), box(std::move(box)), rank(rank), modal(modal), extra(std::move(extra)) {}
    std::string path;
    std::vector<float> box;
    int rank; // takes touches when 0 or more
    bool modal;
    std::string extra;
};

// The main menu's buttons, a popup's cover and its button, and so on, as the dump writes nodes.
std::string dumpOf(const std::vector<Node>& nodes, const std::string& frame = "1") {
    std::string json = "{\n \"frame\": " + frame +
                       ",\n \"texts\": [],\n \"screen\": {\"width\": 2368, \"height\": 1334},"
                       "\n \"nodes\": [";
    int z = 0;
    for (const Node& node : nodes) {
        char box[128];
        std::snprintf(box, sizeof box, "[%g, %g, %g, %g]", node.box[0], node.box[1], node.box[2], node.box[3]);
        json += std::string(z ? "," : "") + "{\"path\": \"" + node.path + "\", \"kind\": \"button\", \"box\": " + box +
                ", \"z\": " + std::to_string(z);
        ++z;
        if (node.rank >= 0) json += ", \"touch\": true, \"touchRank\": " + std::to_string(node.rank);
        if (node.modal) json += ", \"modal\": true";
        json += node.extra + "}";
    }
    return json + "]\n}\n";
}

const std::vector<float> kScreen = {0, 0, 2368, 1334};

Node menuButton(int rank) { return {"/Scene#0/Title#1/titleLayer/btnPlay", {1540, 695, 2260, 905}, rank}; }
Node cover(const std::string& popup, int rank) {
    return {"/Scene#0/Title#1/" + popup + "/btnBlock", kScreen, rank, true};
}
Node button(const std::string& popup, const std::string& name, int rank) {
    return {"/Scene#0/Title#1/" + popup + "/" + name, {900, 300, 1200, 400}, rank};
}

const std::string kMenu = dumpOf({menuButton(0)});
const std::string kChapters =
    dumpOf({menuButton(2), cover("chapterSelect", 1), button("chapterSelect", "btnClose", 0)});
const std::string kHeroShop = dumpOf({menuButton(5), cover("chapterSelect", 4), cover("heroPage/heroPage", 3),
                                      cover("heroPage/shopLayer", 2), button("heroPage/shopLayer", "btnClose", 0)});
const std::string kHeroPage = dumpOf({menuButton(4), cover("chapterSelect", 3), cover("heroPage/heroPage", 2),
                                      button("heroPage/heroPage", "btnClose", 0)});
const std::string kExit = dumpOf({menuButton(2), cover("exitPopup", 1), button("exitPopup", "btnNo", 0)});

DumpedScreen screenOf(const std::string& json) {
    DumpedScreen screen;
    std::string error;
    EXPECT_TRUE(DumpedScreen::read(json, screen, error)) << error;
    return screen;
}

// The referee on a session whose screens the test hands it, frame by frame.
class RefereeTest : public ::testing::Test {
protected:
    RefereeTest()
        : referee(
              MonkeyReferee::Rules::ALL, [this](long) { return shown; },
              [this](const std::string& line) { lines.push_back(line); }) {}

    // The screen shows `json` from now on; a look at it at `frame`.
    void show(long frame, const std::string& json, bool look = true) {
        shown = json;
        if (look) referee.look(frame, json);
    }
    // A back key at `frame` that leaves `after` on the screen, judged once it settled.
    void back(long frame, const std::string& after) {
        referee.backPressed(frame);
        shown = after;
        referee.frameDone(frame + MonkeyReferee::kBackKeySettles);
    }
    bool reported(const std::string& words) const {
        for (const std::string& line : lines)
            if (line.find(words) != std::string::npos) return true;
        return false;
    }

    std::string shown;
    std::vector<std::string> lines;
    MonkeyReferee referee;
};

} // namespace

TEST(DumpedScreenTest, OffersTheControlsAboveTheTopCoverOnTheScreenAndItsLayersBottomFirst) {
    const DumpedScreen screen = screenOf(dumpOf({
        menuButton(8),
        // A popup's backdrop and its dimmer cover the screen both: one layer.
        {"/Scene#0/Title#1/worldMap/Button#0", kScreen, 7, true},
        {"/Scene#0/Title#1/worldMap/Button#2", kScreen, 6, true},
        cover("namePopup", 3),
        button("namePopup", "btnOk", 2),
        // Slid out of sight to the left, and a sliver too thin for a finger.
        {"/Scene#0/Title#1/namePopup/btnGold0", {-2340, 119, -1660, 739}, 1},
        {"/Scene#0/Title#1/namePopup/btnEdge", {2366, 100, 2400, 300}, 1},
        {"/Scene#0/Title#1/namePopup/sv", {200, 100, 800, 500}, 0, false, ", \"list\": true"},
        // The page's "Loading..." box swallows touches over it, but is no layer of its own.
        {"/Scene#0/Title#1/btnIndicator", {-2000, -2000, 4000, 4000}, 5, true},
    }));
    std::vector<std::string> paths;
    for (const DumpedScreen::Control& control : screen.controls()) paths.push_back(control.path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"Title/namePopup/btnBlock", "Title/namePopup/btnOk", "Title/namePopup/sv"}));
    EXPECT_TRUE(screen.controls()[0].cover);
    EXPECT_TRUE(screen.controls()[2].scrolls);
    EXPECT_EQ(screen.layers(), (std::vector<std::string>{"Title/worldMap/Button", "Title/namePopup/btnBlock"}));
    EXPECT_EQ(screen.top(), "Title/namePopup");
    // A tap on the button reaches it before the cover under it; beside it, the cover.
    ASSERT_NE(screen.controlAt(1000, 350), nullptr);
    EXPECT_EQ(screen.controlAt(1000, 350)->path, "Title/namePopup/btnOk");
    EXPECT_EQ(screen.controlAt(2000, 1000)->path, "Title/namePopup/btnBlock");
    EXPECT_TRUE(screen.offersControl());
}

TEST(DumpedScreenTest, TellsTheWaysOutFromTheOtherScreens) {
    const struct {
        const char* what;
        std::string json;
        bool home;
    } screens[] = {
        {"the main menu", kMenu, true},
        {"its exit popup", kExit, true},
        {"a popup over the menu", kChapters, false},
        {"a battle's menu", dumpOf({{"/Scene#0/HudLayer#3/menu/btnBlock", kScreen, 0, true}}), true},
        {"the map editor's menu", dumpOf({{"/Scene#0/EditorHud#3/editMenu/btnBlock", kScreen, 0, true}}), true},
        {"a battle", dumpOf({{"/Scene#0/HudLayer#3/btnMenu", {0, 0, 100, 100}, 0}}), false},
        // On a 4:3 screen a cover laid out at the design size leaves the bands bare: no layer,
        // but the menu is still the way out.
        {"the editor's menu short of the bands",
         dumpOf({{"/Scene#0/EditorHud#3/editMenu/btnBlock", {0, 221, 2368, 1555}, 1},
                 {"/Scene#0/EditorHud#3/editMenu/btnQuit", {384, 413, 744, 543}, 0}}),
         true},
    };
    for (const auto& screen : screens) EXPECT_EQ(screenOf(screen.json).isHome(), screen.home) << screen.what;
    EXPECT_TRUE(
        screenOf(dumpOf({{"/TransitionFade#0/Scene#0/Title#1/titleLayer/btnPlay", {0, 0, 9, 9}, 0}})).inTransition());
    DumpedScreen none;
    std::string error;
    EXPECT_FALSE(DumpedScreen::read("{\"frame\": 1}", none, error));
    EXPECT_FALSE(error.empty());
}

TEST(DumpedScreenTest, TheSignatureLeavesTheFrameOut) {
    EXPECT_EQ(screenOf(dumpOf({menuButton(0)}, "10")).signature(), screenOf(dumpOf({menuButton(0)}, "99")).signature());
    EXPECT_NE(screenOf(kMenu).signature(), screenOf(kChapters).signature());
}

TEST_F(RefereeTest, ABackKeyThatClosesAPopupAndItsPageIsReportedOnce) {
    show(1, kHeroShop);
    back(10, kChapters);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "monkey: frame 26: back-closes-more Title/heroPage/shopLayer: one back key closed 2 layers: "
              "Title/heroPage/heroPage, Title/heroPage/shopLayer");
    show(40, kHeroShop);
    back(50, kChapters);
    EXPECT_EQ(lines.size(), 1u) << "told once for its kind and layer";
}

TEST_F(RefereeTest, ABackKeyThatClosesOneLayerOrOpensTheExitPopupIsFine) {
    show(1, kHeroShop);
    back(10, kHeroPage);
    back(30, kChapters);
    back(50, kMenu);
    back(70, kExit);
    // A tap soon after a back key closes what it taps: the key is judged before it.
    show(100, kHeroShop);
    referee.backPressed(110);
    shown = kHeroPage;
    referee.touched(115, 1000, 350);
    shown = kChapters;
    referee.frameDone(110 + MonkeyReferee::kBackKeySettles);
    EXPECT_TRUE(lines.empty()) << lines.front();
}

// A session's script presses the back key on a popup to close it: one that stays is reported.
// The monkey's keys may land where nothing is to close (a turning wheel): not for it.
TEST(RefereeBackKeys, AScriptsBackKeyThatLeavesItsPopupOpenIsReported) {
    for (const MonkeyReferee::Rules rules : {MonkeyReferee::Rules::BACK_KEYS, MonkeyReferee::Rules::ALL}) {
        const bool scripted = rules == MonkeyReferee::Rules::BACK_KEYS;
        SCOPED_TRACE(scripted ? "a script" : "the monkey");
        std::string shown = kChapters;
        std::vector<std::string> lines;
        MonkeyReferee referee(
            rules, [&shown](long) { return shown; }, [&lines](const std::string& line) { lines.push_back(line); });
        referee.look(1, shown);
        referee.backPressed(10);
        referee.frameDone(10 + MonkeyReferee::kBackKeySettles);
        ASSERT_EQ(lines.size(), scripted ? 1u : 0u);
        if (scripted)
            EXPECT_EQ(lines[0],
                      "monkey: frame 26: back-closes-nothing Title/chapterSelect: one back key left "
                      "Title/chapterSelect open");
        // On the menu with nothing over it the key opens the exit popup; a closed popup is right.
        lines.clear();
        shown = kMenu;
        referee.backPressed(40);
        shown = kExit;
        referee.frameDone(40 + MonkeyReferee::kBackKeySettles);
        referee.backPressed(60);
        shown = kMenu;
        referee.frameDone(60 + MonkeyReferee::kBackKeySettles);
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
}

TEST_F(RefereeTest, FiveBackKeysThatNeverLeadHomeAreReportedOnceTheMenuWasSeen) {
    const std::string stuck = dumpOf({menuButton(2), cover("namePopup", 1), button("namePopup", "btnOk", 0)});
    // Before the main menu was ever reached, the first-run pages have no way back to it.
    show(1, stuck);
    for (long frame = 10; frame < 200; frame += 20) back(frame, stuck);
    EXPECT_FALSE(reported("back-no-home"));
    show(300, kMenu);
    show(320, stuck);
    for (long frame = 330; frame < 410; frame += 20) back(frame, stuck);
    EXPECT_FALSE(reported("back-no-home")) << "four keys";
    back(410, stuck);
    EXPECT_TRUE(reported("back-no-home Title/namePopup: 5 back keys in a row led to Title/namePopup"));
    // A touch between keys starts the count again.
    lines.clear();
    show(500, kHeroPage);
    for (long frame = 510; frame < 590; frame += 20) back(frame, kHeroPage);
    referee.touched(600, 5, 5);
    back(610, kHeroPage);
    EXPECT_FALSE(reported("back-no-home"));
}

// Each key puts one thing away, on a stack deeper than five: two alike popups, one over the
// other, and last the base's talk box, which takes touches but covers no screen.
TEST_F(RefereeTest, BackKeysThatEachPutSomethingAwayAreStepsHome) {
    const auto base = [](int popups, bool talk) {
        std::vector<Node> nodes = {{"/Scene#0/BattleHud#3/Layer/btnShop", {1800, 50, 2100, 200}, 20}};
        if (talk) nodes.push_back({"/Scene#0/BattleHud#3/Node#1/imgTutorialBox", {384, 280, 1984, 700}, 19});
        const char* names[] = {"shopLayer", "workerPopup", "workerPopup", "defenceRecordPopup", "infoPopup"};
        for (int i = 0; i < popups; ++i) {
            nodes.push_back({std::string("/Scene#0/BattleHud#3/") + names[i] + "/btnBlock", kScreen, 18 - 2 * i, true});
            nodes.push_back(
                {std::string("/Scene#0/BattleHud#3/") + names[i] + "/btnClose", {900, 300, 1200, 400}, 17 - 2 * i});
        }
        return dumpOf(nodes);
    };
    show(1, kMenu);
    show(10, base(5, true));
    long frame = 20;
    for (int popups = 4; popups >= 0; --popups, frame += 20) back(frame, base(popups, true));
    back(frame, base(0, false));
    EXPECT_TRUE(lines.empty()) << lines.front();
    // Where nothing is left to put away, five keys that stay are five.
    for (int key = 0; key < MonkeyReferee::kBackKeysHome; ++key) back(frame += 20, base(0, false));
    EXPECT_TRUE(reported("back-no-home BattleHud: 5 back keys in a row led to BattleHud"));
    // A key that closes one popup and opens another is no step.
    lines.clear();
    const std::string a = dumpOf({menuButton(2), cover("chapterSelect", 1), button("chapterSelect", "btnClose", 0)});
    const std::string b = dumpOf({menuButton(2), cover("heroPage", 1), button("heroPage", "btnClose", 0)});
    show(frame += 100, a);
    for (int key = 0; key < MonkeyReferee::kBackKeysHome; ++key) back(frame += 20, key % 2 ? a : b);
    EXPECT_TRUE(reported("back-no-home Title/chapterSelect: 5 back keys"));
}

// Something of a popup that moves, as the dump marks a node with running actions.
Node moving(const std::string& popup, const std::string& name) {
    return {"/Scene#0/Title#1/" + popup + "/" + name, {800, 200, 1400, 800}, -1, false, ", \"moving\": true"};
}

TEST(DumpedScreenTest, TellsATopLayerAtRestFromOneThatMovesOrWaits) {
    const struct {
        const char* what;
        std::string json;
        bool moves;
    } screens[] = {
        {"a popup at rest", kChapters, false},
        {"its wheel turning", dumpOf({menuButton(2), cover("chapterSelect", 1), moving("chapterSelect", "wheel")}),
         true},
        {"a popup over a page that moves",
         dumpOf({menuButton(3), moving("titleLayer", "glow"), cover("chapterSelect", 1),
                 button("chapterSelect", "btnClose", 0)}),
         false},
        {"a Loading... box over it",
         dumpOf({menuButton(3), cover("chapterSelect", 2), button("chapterSelect", "btnClose", 1),
                 {"/Scene#0/Title#1/btnIndicator", kScreen, 0, true}}),
         true},
        {"the page alone, moving", dumpOf({menuButton(1), moving("titleLayer", "glow")}), false},
    };
    for (const auto& s : screens) EXPECT_EQ(screenOf(s.json).topMoves(), s.moves) << s.what;
}

// The roulette lets the back key pass while its wheel turns: those keys are not counted, and at
// rest one closes it. A popup that never closes is found still, moving or not.
TEST_F(RefereeTest, ALayerThatLetsTheBackKeyPassWhileItMovesIsNoWayHomeMissing) {
    const std::string roulette = "eventPopup/midMonthEventPopup";
    const std::string turning = dumpOf({menuButton(3), cover(roulette, 2), moving(roulette, "wheel"),
                                        button(roulette, "btnClose", 0)});
    const std::string atRest = dumpOf({menuButton(3), cover(roulette, 2), button(roulette, "btnClose", 0)});
    show(1, kMenu);
    show(10, turning);
    for (long frame = 20; frame < 300; frame += 20) back(frame, turning);
    show(300, atRest);
    back(310, kMenu);
    EXPECT_TRUE(lines.empty()) << lines.front();

    // At rest, five keys that leave it open are five.
    show(400, atRest);
    for (long frame = 410; frame < 510; frame += 20) back(frame, atRest);
    EXPECT_TRUE(reported("back-no-home Title/eventPopup/midMonthEventPopup: 5 back keys"));

    // One whose glow loops for ever and that never closes: once it has moved longer than any
    // animation, its keys count.
    lines.clear();
    const std::string glowing = dumpOf({menuButton(3), cover("namePopup", 2), moving("namePopup", "glow"),
                                        button("namePopup", "btnOk", 0)});
    show(600, kMenu);
    show(610, glowing);
    long frame = 620;
    for (; frame <= 610 + MonkeyReferee::kLongestAnimation; frame += 20) back(frame, glowing);
    EXPECT_FALSE(reported("back-no-home"));
    for (int key = 0; key < MonkeyReferee::kBackKeysHome; ++key, frame += 20) back(frame, glowing);
    EXPECT_TRUE(reported("back-no-home Title/namePopup: 5 back keys"));
}

// A script's back key on a popup still opening (its panel growing in) may pass: it is not told
// as leaving the popup open.
TEST(RefereeBackKeys, AScriptsBackKeyOnAPopupNotAtRestIsNotJudged) {
    std::string shown = dumpOf({menuButton(3), cover("chapterSelect", 2), moving("chapterSelect", "panel"),
                                button("chapterSelect", "btnClose", 0)});
    std::vector<std::string> lines;
    MonkeyReferee referee(
        MonkeyReferee::Rules::BACK_KEYS, [&shown](long) { return shown; },
        [&lines](const std::string& line) { lines.push_back(line); });
    referee.look(1, kMenu);
    referee.backPressed(10);
    referee.frameDone(10 + MonkeyReferee::kBackKeySettles);
    EXPECT_TRUE(lines.empty());
    shown = kChapters;
    referee.backPressed(40);
    referee.frameDone(40 + MonkeyReferee::kBackKeySettles);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(RefereeTest, APopupNoTapClosesIsADeadEndAndOneATapClosesIsNot) {
    const std::string name = dumpOf({menuButton(2), cover("namePopup", 1), button("namePopup", "btnOk", 0)});
    show(0, name);
    long frame = 0;
    // Its button and the cover beside it, again and again for over half a minute.
    for (int tap = 0; tap < 12; ++tap) {
        frame += 160;
        referee.touched(frame, tap % 2 ? 1000 : 100, tap % 2 ? 350 : 100);
        show(frame + 20, name);
    }
    EXPECT_TRUE(reported("dead-end Title/namePopup: 12 taps over 32 s, on each of its 2 controls at least twice"));

    lines.clear();
    show(frame + 100, kChapters);
    for (int tap = 0; tap < 12; ++tap) {
        frame += 160;
        referee.touched(frame, 1000, 350);
        show(frame + 20, tap == 5 ? kMenu : kChapters);
    }
    EXPECT_FALSE(reported("dead-end"));
}

// The name popup of a new device: no close, a form the player fills in. Its buttons answer
// what is missing with a message (a toast), or open a layer over it (the account restore).
TEST_F(RefereeTest, AFormThatAnswersEachOfItsButtonsIsNoDeadEndButOneThatIgnoresOneIs) {
    const auto form = [](bool toast, bool restoreOpen, const char* field) {
        std::vector<Node> nodes = {menuButton(6), cover("namePopup", 5)};
        if (*field)
            nodes.push_back(
                {"/Scene#0/Title#1/namePopup/imgBackground/tfConfirm", {900, 700, 1500, 800}, 4, false, field});
        nodes.push_back(button("namePopup", "btnOk", 3));
        nodes.push_back({"/Scene#0/Title#1/namePopup/btnRestore", {900, 500, 1200, 600}, 2});
        if (restoreOpen) {
            nodes.push_back(cover("restorePopup", 1));
            nodes.push_back(button("restorePopup", "btnClose", 0));
        }
        if (toast) nodes.push_back({"/Scene#0/Title#1/lblInstanceMessage", {900, 200, 1500, 260}});
        return dumpOf(nodes);
    };
    const char* aField = ", \"field\": true";
    const struct {
        const char* what;
        bool okToasts, restoreOpens;
        const char* field;
        bool deadEnd;
    } cases[] = {
        {"a form that answers both buttons", true, true, aField, false},
        {"one whose OK says nothing", false, true, aField, true},
        {"one whose second button does nothing", true, false, aField, true},
        {"no form: no field to fill in", true, true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        MonkeyReferee fresh(
            MonkeyReferee::Rules::ALL, [this](long) { return shown; },
            [this](const std::string& line) { lines.push_back(line); });
        long frame = 0;
        const auto look = [&](const std::string& json) {
            shown = json;
            fresh.look(frame += 20, json);
        };
        look(form(false, false, c.field));
        // OK, the restore button, the field and beside the popup in turn, over half a minute.
        const float taps[][2] = {{1000, 350}, {1000, 550}, {1200, 750}, {100, 100}};
        for (int tap = 0; tap < 16; ++tap) {
            frame += 120;
            const int which = tap % 4;
            fresh.touched(frame, taps[which][0], taps[which][1]);
            if (which == 1 && c.restoreOpens) {
                look(form(false, true, c.field));
                frame += 100;
                fresh.touched(frame, 1000, 350);
            }
            look(form(which == 0 && c.okToasts, false, c.field));
            look(form(false, false, c.field));
        }
        EXPECT_EQ(!lines.empty() && lines[0].find("dead-end Title/namePopup:") != std::string::npos, c.deadEnd)
            << (lines.empty() ? "nothing reported" : lines[0]);
    }
}

TEST_F(RefereeTest, AScreenThatStandsStillWithoutAControlIsAStall) {
    const std::string loading = dumpOf({{"/Scene#0/Title#1/btnIndicator", kScreen, 0, true}});
    for (long frame = 0; frame <= 240; frame += 40) show(frame, loading);
    EXPECT_FALSE(reported("stall")) << "four seconds";
    show(320, loading);
    EXPECT_TRUE(reported("stall Title: nothing changed for 5 s and no control showed"));
    // A screen that changes, or offers a control, is no stall.
    lines.clear();
    for (long frame = 400; frame <= 1000; frame += 40)
        show(frame,
             dumpOf({{"/Scene#0/Title#1/btnIndicator", {0, 0, 2368, static_cast<float>(1334 + frame)}, 0, true}}));
    for (long frame = 1000; frame <= 1600; frame += 40) show(frame, kMenu);
    EXPECT_TRUE(lines.empty());
}

namespace {

// A battle on the screen whose world's clock shows `clock`, the HUD's menu button over it: its
// dump's battle section, `world` in place of its unpaused state and `rest` in place of its quiet
// HUD, talk and result.
std::string battleDumpOf(double clock, const std::string& world = "", const std::string& rest = "",
                         const std::vector<Node>& over = {}) {
    std::vector<Node> nodes = {{"/Scene#0/HudLayer#1/btnMenu", {20, 20, 200, 120}, 0}};
    nodes.insert(nodes.end(), over.begin(), over.end());
    std::string json = dumpOf(nodes);
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", clock);
    json.resize(json.rfind('}'));
    std::string sections = rest;
    for (const char* quiet : {"\"hud\": {\"popups\": []}", "\"talk\": null", "\"result\": {\"open\": false}"}) {
        const std::string key(quiet, std::strchr(quiet, ':'));
        if (rest.find(key) == std::string::npos) sections += std::string(", ") + quiet;
    }
    return json + ", \"battle\": {\"world\": {\"elapsedTime\": " + time +
           (world.empty() ? ", \"paused\": false" : world) + "}" + sections + "}\n}\n";
}

} // namespace

TEST_F(RefereeTest, ABattleWhoseClockStandsWithNothingHoldingItIsReported) {
    // Nineteen seconds of a clock that stands are patience; twenty are a battle that goes nowhere.
    for (long frame = 0; frame <= 1140; frame += 60) show(frame, battleDumpOf(42.5));
    EXPECT_FALSE(reported("battle-stands"));
    show(1200, battleDumpOf(42.5));
    EXPECT_TRUE(reported("battle-stands HudLayer: the battle's clock stood at 42.5 s for 20 s with no result"))
        << (lines.empty() ? "" : lines[0]);
}

TEST_F(RefereeTest, ABattleThatIsHeldOrRunsIsNoStandingBattle) {
    const struct {
        const char* what;
        std::string world, rest;
        std::vector<Node> over;
        bool runs;
    } battles[] = {
        {"paused", ", \"paused\": true", "", {}, false},
        {"held by its story or its end", ", \"frozen\": true", "", {}, false},
        {"talking", "", ", \"talk\": {\"text\": \"Hello\"}", {}, false},
        {"showing its result", "", ", \"result\": {\"open\": true}", {}, false},
        {"showing a HUD popup", "", ", \"hud\": {\"popups\": [\"supportSelect\"]}", {}, false},
        {"under a popup", "", "", {{"/Scene#0/HudLayer#1/menu/btnBlock", kScreen, 1, true}}, false},
        {"running", "", "", {}, true},
    };
    for (const auto& battle : battles) {
        SCOPED_TRACE(battle.what);
        const DumpedScreen screen = screenOf(battleDumpOf(7.25, battle.world, battle.rest, battle.over));
        EXPECT_EQ(screen.battleRuns(), battle.runs);
        lines.clear();
        for (long frame = 0; frame <= 3600; frame += 60)
            show(frame, battleDumpOf(battle.runs ? frame / 60.0 : 7.25, battle.world, battle.rest, battle.over));
        EXPECT_FALSE(reported("battle-stands"));
    }
    EXPECT_FALSE(screenOf(kMenu).battleRuns()) << "no battle";
}
