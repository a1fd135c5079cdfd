// Input scripts: the parser's verdict on each kind of line, the timing of what a command
// expands to, the player's delivery through the host, and recordings that read back as the
// input that was recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ember/core/EventKeyboard.h"
#include "ember/platform/host/InputPlayer.h"
#include "ember/platform/host/InputRecorder.h"
#include "ember/platform/host/InputScript.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "support/TestPaths.h"

using namespace ember::host;

namespace {

// The two side lengths give the ranges the error texts quote, x from 0 to 2368 and y from 0 to
// 1334. The band test fills in two more members for the window's own size.
const InputScript::Bounds kScreen{2368, 1334};

// EXPECT_TRUE marks a refused script as a failure but lets the test go on, so tests that index the
// result first assert its size.
std::vector<InputEvent> parsed(const std::string& text) {
    std::vector<InputEvent> events;
    std::string error;
    EXPECT_TRUE(InputScript::parse(text, "s.input", kScreen, events, error)) << error;
    return events;
}

// What reached the view, one line per delivery: "frame phase id:x,y ..." or "frame key code up|down".
class SeenByView : public HostViewClient {
public:
    // The host is kept by reference and asked for its frame number at each delivery, so it has to
    // outlive this view.
    explicit SeenByView(Host& host) : _host(host) {}
    void touches(TouchPhase phase, const HostTouch* list, int count) override {
        // Indexed by the phase's integer value: the words must stand in the order of the
        // TouchPhase enumerators, or the lines would name the wrong phase.
        static const char* names[] = {"began", "moved", "ended", "cancelled"};
        std::ostringstream line;
        line << _host.getFrameNumber() << " " << names[static_cast<int>(phase)];
        // Plain stream output drops trailing zeros, so a finger 1000000 at 2.0, 4.0 on frame 0
        // reads "0 began 1000000:2,4".
        for (int i = 0; i < count; ++i) line << " " << list[i].id << ":" << list[i].x << "," << list[i].y;
        seen.push_back(line.str());
    }
    void keyEvent(int keyCode, bool pressed) override {
        // The code goes in as a number, so expected lines are built from KEY_BACK and not from a
        // key's name.
        seen.push_back(std::to_string(_host.getFrameNumber()) + " key " + std::to_string(keyCode) +
                       (pressed ? " down" : " up"));
    }
    void mouseScroll(float x, float y, float scrollX, float scrollY) override {
        std::ostringstream line;
        // The place comes first and the scroll amounts second, as in "3 wheel 10,12 0,-2".
        line << _host.getFrameNumber() << " wheel " << x << "," << y << " " << scrollX << "," << scrollY;
        seen.push_back(line.str());
    }
    // Text and layout callbacks leave no trace in the list, so the expected lines hold touches,
    // keys and wheel turns alone.
    void insertText(const std::string&) override {}
    void deleteBackward() override {}
    void setMarkedText(const std::string&) override {}
    void unmarkText() override {}
    void keyboardNotification(KeyboardNotification, const HostRect&, const HostRect&, double) override {}
    void layoutSubviews() override {}

    // Lines stand in order of arrival. The watcher test also reads the size in the middle of a
    // play, to learn how much had arrived before an event.
    std::vector<std::string> seen;

private:
    Host& _host;
};

// A manual-clock host whose every refresh is a frame, with a view that notes its input.
class InputPlayTest : public ::testing::Test {
protected:
    // TearDown takes these three steps back in reverse order.
    void SetUp() override {
        Host::set(&host);
        host.setViewClient(&view);
        link.addToRunLoop();
    }
    // The members go in reverse order of declaration, link, then view, then host. Clearing the
    // pointers here keeps the host from holding a view that is already destroyed, and the global
    // from naming a dead host.
    void TearDown() override {
        link.invalidate();
        host.setViewClient(nullptr);
        Host::set(nullptr);
    }
    // Plays the events as the program does: frame 0 before the first refresh, then after each.
    void play(InputPlayer& player, int frames) {
        // Events of frame 0 have to go out before the first advance, while the host's frame number
        // is still 0.
        player.deliverDue(host, 0);
        // `frames` is an upper limit that ends a script without a quit. A quit delivered on frame
        // 4 stops the loop there, so the frame number stays at 4 for the test to check.
        for (int i = 0; i < frames && !host.isQuitRequested(); ++i) {
            // The advance comes first, so that the player is handed the number of the frame just
            // run and the events of frame N arrive while the host reports N.
            host.advance(kRefreshInterval);
            player.deliverDue(host, host.getFrameNumber());
        }
    }

    // The host is declared first because the view takes a reference to it when constructed, and it
    // is destroyed last for the same reason.
    HeadlessHost host{HeadlessHost::Clock::MANUAL};
    SeenByView view{host};
    HostDisplayLink link{[](HostDisplayLink&) {}};
};

TEST(InputScriptTest, ABadLineIsNamedWithItsFileLineAndReason) {
    // A real folder is needed by the rows on output files: one names a file in a subfolder that
    // does not exist, one names the folder itself as the file to write.
    const std::string dir = testing_support::makeTempDir("InputScriptTest");
    // Each row is a whole script. Some errors come from derived points: a pinch at 100 with
    // distance 400 puts a finger 200 to each side, so the left one lands at x -100 and is refused.
    const struct {
        // A std::string and not a C string, because the last row holds a NUL that would otherwise
        // cut the script short.
        std::string script;
        // The start of the message, not necessarily all of it: the first row spells out "a whole
        // number" and the next two leave that tail off.
        std::string error;
    } cases[] = {
        {"10 tap 5 5\nten tap 5 5\n", "s.input:2: a line starts with its frame, a whole number"},
        {"-1 tap 5 5\n", "s.input:1: a line starts with its frame"},
        {"99999999999 tap 5 5\n", "s.input:1: a line starts with its frame"},
        {"20 tap 5 5\n10 tap 5 5\n", "s.input:2: frame 10 comes before frame 20 of an earlier line"},
        {"5\n", "s.input:1: frame 5 wants a command after it"},
        {"5 tickle 1 2\n", "s.input:1: unknown command \"tickle\""},
        {"5 text\n", "s.input:1: text wants one word to type"},
        {"5 text two words\n", "s.input:1: text wants one word to type"},
        {"5 tap 1\n", "s.input:1: tap wants X Y (2 values), got 1"},
        {"5 tap 1 2 3\n", "s.input:1: tap wants X Y (2 values), got 3"},
        {"5 tap 1 two\n", "s.input:1: \"two\" is not a number"},
        {"5 resize 0 10\n", "s.input:1: resize wants a side from 1 to 16384, not \"0\""},
        {"5 resize 640 99999\n", "s.input:1: resize wants a side from 1 to 16384, not \"99999\""},
        {"5 resize 640\n", "s.input:1: resize wants WIDTH HEIGHT, points of the screen"},
        {"5 tap nan 2\n", "s.input:1: \"nan\" is not a number"},
        {"5 tap 2400 10\n", "s.input:1: x 2400 is off the screen (0 to 2368)"},
        {"5 tap 10 -1\n", "s.input:1: y -1 is off the screen (0 to 1334)"},
        {"5 drag 1 2 3 4\n", "s.input:1: drag wants X1 Y1 X2 Y2 FRAMES (5 values), got 4"},
        {"5 drag 1 2 3 4 0\n", "s.input:1: FRAMES wants a whole number of frames from 1, not \"0\""},
        {"5 drag 1 2 3 4 2.5\n", "s.input:1: FRAMES wants a whole number of frames from 1"},
        {"5 drag 1 2 3000 4 5\n", "s.input:1: x 3000 is off the screen"},
        {"5 pinch 100 100 0 50 5\n", "s.input:1: pinch wants distances D1 and D2 above 0"},
        {"5 pinch 100 100 50 400 5\n", "s.input:1: x -100 is off the screen"},
        {"5 key Enter\n", "s.input:1: unknown key \"Enter\" (Escape, Back)"},
        {"5 key\n", "s.input:1: a key command wants one key NAME"},
        {"5 wheel 10 10\n", "s.input:1: wheel wants X Y STEPS (3 values), got 2"},
        {"5 wheel 10 10 up\n", "s.input:1: \"up\" is not a number"},
        {"5 wheel 10 10 0\n", "s.input:1: wheel wants STEPS other than 0"},
        {"5 wheel 2400 10 1\n", "s.input:1: x 2400 is off the screen"},
        {"5 down 1 10\n", "s.input:1: a finger command wants ID X Y for each finger"},
        {"5 down x 10 10\n", "s.input:1: a finger ID is a whole number below 1000000"},
        {"5 down 1 10 10\n6 down 1 20 20\n", "s.input:2: finger 1 is already down (line 1)"},
        {"5 move 3 10 10\n", "s.input:1: finger 3 is not down"},
        {"5 down 3 10 10\n6 up 3 10 10\n7 up 3 10 10\n", "s.input:3: finger 3 is not down"},
        {"5 screenshot\n", "s.input:1: screenshot wants one FILE"},
        {"5 dump a b\n", "s.input:1: dump wants one FILE"},
        {"5 screenshot " + dir + "/missing/shot.png\n", "s.input:1: cannot write " + dir + "/missing/shot.png"},
        {"5 dump " + dir + "\n", "s.input:1: cannot write " + dir + ": Is a directory"},
        {"5 quit now\n", "s.input:1: quit takes nothing after it"},
        {"5 quit\n6 tap 1 1\n", "s.input:2: nothing runs after the quit of line 1"},
        {"5 wait 10 node\n", "s.input:1: wait wants [FRAMES+]SECONDS node|text|log and what to wait for"},
        {"5 wait x+10 text Play\n", "s.input:1: wait wants the frames before its + as a whole number"},
        {"5 wait -5+10 text Play\n", "s.input:1: wait wants the frames before its + as a whole number"},
        {"5 wait 600+ text Play\n", "s.input:1: wait wants its deadline in seconds, above 0"},
        {"5 wait 600+4000 text Play\n", "s.input:1: wait wants its deadline in seconds, above 0 and at most 3600"},
        {"5 wait soon text Play\n", "s.input:1: wait wants its deadline in seconds, above 0 and at most 3600"},
        {"5 wait 0 text Play\n", "s.input:1: wait wants its deadline in seconds, above 0"},
        {"5 wait 4000 text Play\n", "s.input:1: wait wants its deadline in seconds, above 0 and at most 3600"},
        {"5 wait 10 button Play\n", "s.input:1: wait for \"button\"? (node, text, log, still)"},
        {"5 wait 10 node Title popup\n", "s.input:1: wait for a node wants one NAME"},
        {"5 wait 10 still raid result\n", "s.input:1: wait for a still node wants one NAME"},
        {std::string("5 tap 1 1\n6 tap") + '\0' + " 1 1\n", "s.input:2: not a text line"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so that neither events nor an error of an earlier script can make a
        // later one pass.
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.script, "s.input", kScreen, events, error)) << c.script;
        // Comparing as many characters as the expected text has makes this a prefix test; a
        // message shorter than that does not match either.
        EXPECT_EQ(error.compare(0, c.error.size(), c.error), 0) << c.script << "\n" << error;
    }
    std::string error;
    std::vector<InputEvent> events;
    // A file that cannot be opened has no line to blame, so its message is the path and the
    // system's reason, here compared whole.
    EXPECT_FALSE(InputScript::parseFile(dir + "/none.input", kScreen, events, error));
    EXPECT_EQ(error, dir + "/none.input: No such file or directory");
}

// A screen of another shape shows the design between black bands: a touch there (as a window
// records it) is on the screen, one past the screen's edge is not, and the reach follows the
// script's resizes.
TEST(InputScriptTest, TheScreensBandsAreOnTheScreen) {
    // 900 x 600 shows 2368 x 1334 at 0.38, 122.3 points above and below it (a pixel more is
    // allowed for the edge); 2368 x 600 shows it 1448.4 to the left and right.
    const InputScript::Bounds window{2368, 1334, 900, 600};
    // The limits in the second row come from the scale 900 / 2368 = 0.38: 600 / 0.38 is 1578.7
    // points of height, 244.7 more than 1334, half of it on each side. One pixel is 2.63 points,
    // and 122.33 + 2.63 gives -124.96 to 1458.96. The width has no band, only that pixel, so x -3
    // is off. A window of 1136 x 640 has nearly the design's shape, which is why y 1456 is refused
    // after that resize.
    const struct {
        std::string script;
        std::string error; // empty: read
    } cases[] = {
        {"5 tap 1184 -122\n6 tap 1184 1456\n7 down 1 0 1400\n8 up 1 2368 -100\n", ""},
        {"5 tap 1184 1462\n", "s.input:1: y 1462 is off the screen (-124.96 to 1458.96)"},
        {"5 tap -3 10\n", "s.input:1: x -3 is off the screen"},
        {"5 drag 1184 600 1184 1470 5\n", "s.input:1: y 1470 is off the screen"},
        {"5 resize 1136 640\n6 tap 1184 1456\n", "s.input:2: y 1456 is off the screen"},
        {"5 resize 2368 600\n6 tap -1440 10\n7 tap 3800 1334\n", ""},
        {"5 resize 2368 600\n6 tap -1460 10\n", "s.input:2: x -1460 is off the screen"},
    };
    for (const auto& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        // The verdict itself is compared, since a row with an empty error expects the parse to
        // succeed.
        EXPECT_EQ(InputScript::parse(c.script, "s.input", window, events, error), c.error.empty()) << c.script;
        // For a row that should be read this compares zero characters and holds whatever the
        // message is; the check above decides those rows.
        EXPECT_EQ(error.compare(0, c.error.size(), c.error), 0) << c.script << "\n" << error;
    }
}

TEST(InputScriptTest, CommentsBlanksAndWindowsLineEndsAreNothing) {
    const std::vector<InputEvent> events =
        parsed("# a session\n\n   \n3 tap 10 20   # the worker\r\n4 screenshot a#b.png\n# 9 tap 1 1\n5 key Escape\n");
    // The tap gives two events and the key two, a press and a release, with the screenshot between
    // them. The tap's lift on frame 4 sorts before the screenshot of that frame because its line
    // comes first.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_EQ(events[0].line, 4);
    EXPECT_EQ(events[2].file, "a#b.png");
    EXPECT_EQ(events[2].kind, InputEvent::Kind::SCREENSHOT);
}

TEST(InputScriptTest, CommandsExpandToFingerEventsFrameByFrame) {
    // A drag's moves land on the frames after its start and reach the end point; a tap lifts
    // a frame later; overlapping commands interleave by frame.
    const std::vector<InputEvent> events = parsed("10 drag 0 0 300 600 3\n11 tap 5 6\n20 pinch 1000 500 100 300 2\n");
    // Holds just what is compared per event; finger ids are left out here and checked by their
    // relations at the end.
    struct Seen {
        long frame;
        TouchPhase phase;
        std::vector<std::pair<float, float>> at;
    };
    // The drag moves a third of the way each frame, 100 across and 200 down. The pinch distance
    // goes 100, 200, 300, with each finger half of it from x 1000: 950 and 1050, then 900 and
    // 1100, then 850 and 1150. The lift falls on the frame of the last move. Where frames are
    // equal, the earlier script line goes first, so the drag's move precedes the tap's start on
    // frame 11.
    const std::vector<Seen> expected = {
        {10, TouchPhase::BEGAN, {{0, 0}}},
        {11, TouchPhase::MOVED, {{100, 200}}},
        {11, TouchPhase::BEGAN, {{5, 6}}},
        {12, TouchPhase::MOVED, {{200, 400}}},
        {12, TouchPhase::ENDED, {{5, 6}}},
        {13, TouchPhase::MOVED, {{300, 600}}},
        {13, TouchPhase::ENDED, {{300, 600}}},
        {20, TouchPhase::BEGAN, {{950, 500}, {1050, 500}}},
        {21, TouchPhase::MOVED, {{900, 500}, {1100, 500}}},
        {22, TouchPhase::MOVED, {{850, 500}, {1150, 500}}},
        {22, TouchPhase::ENDED, {{850, 500}, {1150, 500}}},
    };
    // An assert and not an expect, because the loop indexes both lists by the same number.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(events[i].phase, expected[i].phase) << i;
        // The same guard for the fingers of one event: a missing finger would be read past the end
        // below.
        ASSERT_EQ(events[i].touches.size(), expected[i].at.size()) << i;
        for (size_t j = 0; j < expected[i].at.size(); ++j) {
            EXPECT_FLOAT_EQ(events[i].touches[j].x, expected[i].at[j].first) << i;
            EXPECT_FLOAT_EQ(events[i].touches[j].y, expected[i].at[j].second) << i;
        }
    }
    // One finger keeps its id from down to up; the two of a pinch differ.
    EXPECT_EQ(events[0].touches[0].id, events[6].touches[0].id);
    // The drag and the tap are down at the same time, so a shared id would make the view take them
    // for one finger.
    EXPECT_NE(events[0].touches[0].id, events[2].touches[0].id);
    EXPECT_NE(events[7].touches[0].id, events[7].touches[1].id);
}

TEST_F(InputPlayTest, ThePlayerDeliversThroughTheHostOnTheScriptsFrames) {
    // The tap spreads over frames 0 and 1 and the key over 2 and 3, so frame 3 has the key's
    // release, the wheel and the dump together.
    InputPlayer player(parsed("0 tap 1 2\n2 key Escape\n3 wheel 5 6 -2\n3 dump d.json\n4 quit\n"), "s.input");
    // The program maps design points to the view; here the view sees them doubled.
    player.setToView([](double& x, double& y) {
        // The mapping changes its arguments in place. The tap at 1, 2 reaches the view at 2, 4 and
        // the wheel's place 5, 6 at 10, 12, while the wheel's -2 steps are an amount and stay as
        // written.
        x *= 2;
        y *= 2;
    });
    std::vector<std::string> dumps;
    // The callback's result tells the player whether the file was written; true lets the play go
    // on.
    player.setDump([&](const std::string& path) {
        dumps.push_back(std::to_string(host.getFrameNumber()) + " " + path);
        return true;
    });
    // A watcher sees each event before the view does.
    std::vector<std::string> watched;
    // The view's line count at the moment of the call shows the order: if the view were served
    // first, each count for a touch, key or wheel would be one higher.
    player.setWatcher([&](const InputEvent& event) {
        watched.push_back(std::to_string(host.getFrameNumber()) + " " + std::to_string(static_cast<int>(event.kind)) +
                          " seen by the view before: " + std::to_string(view.seen.size()));
    });
    // The 100 frames are a limit that is not reached, since the script quits on frame 4.
    play(player, 100);
    const auto kind = [](InputEvent::Kind k) { return std::to_string(static_cast<int>(k)); };
    // The count stays at 5 from the dump to the quit, because a dump goes to its callback and
    // leaves no line in the view.
    EXPECT_EQ(watched, (std::vector<std::string>{
                           "0 " + kind(InputEvent::Kind::TOUCH) + " seen by the view before: 0",
                           "1 " + kind(InputEvent::Kind::TOUCH) + " seen by the view before: 1",
                           "2 " + kind(InputEvent::Kind::KEY) + " seen by the view before: 2",
                           "3 " + kind(InputEvent::Kind::KEY) + " seen by the view before: 3",
                           "3 " + kind(InputEvent::Kind::WHEEL) + " seen by the view before: 4",
                           "3 " + kind(InputEvent::Kind::DUMP) + " seen by the view before: 5",
                           "4 " + kind(InputEvent::Kind::QUIT) + " seen by the view before: 5",
                       }));
    // The script's name Escape arrives as the back key's code.
    const int back = ember::EventKeyboard::KEY_BACK;
    // A script may name fingers below 1000000 only, so the tap's id of 1000000 cannot meet one
    // that a down line uses.
    const std::vector<std::string> expected = {"0 began 1000000:2,4", "1 ended 1000000:2,4",
                                               "2 key " + std::to_string(back) + " down",
                                               "3 key " + std::to_string(back) + " up", "3 wheel 10,12 0,-2"};
    EXPECT_EQ(view.seen, expected);
    EXPECT_EQ(dumps, std::vector<std::string>{"3 d.json"});
    EXPECT_TRUE(host.isQuitRequested());
    // No frame runs after the quit's own.
    EXPECT_EQ(host.getFrameNumber(), 4);
    EXPECT_TRUE(player.isFinished());
    EXPECT_FALSE(player.hasFailed());
}

// The words to wait for are joined again with single spaces, so the three spaces after GAME become
// one, and the trailing comment is dropped.
TEST(InputScriptTest, AWaitKeepsItsWordsAndDeadline) {
    const std::vector<InputEvent> events =
        parsed("3 wait 2.5 text GAME   ID: 1  # the reply\n4 wait 9 node Title\n5 wait 11000+60 node raidResult\n"
               "6 wait 5 still raidResult\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::WAIT);
    EXPECT_EQ(events[0].waitFor, InputEvent::WaitFor::TEXT);
    EXPECT_EQ(events[0].waitText, "GAME ID: 1");
    EXPECT_DOUBLE_EQ(events[0].waitSeconds, 2.5);
    // Without a + there are no frames to play first. With one, as in 11000+60, the part before it
    // is a count of frames and the part after it the seconds.
    EXPECT_EQ(events[0].waitFrames, 0);
    EXPECT_EQ(events[1].waitFor, InputEvent::WaitFor::NODE);
    EXPECT_EQ(events[1].waitText, "Title");
    EXPECT_EQ(events[2].waitFrames, 11000);
    EXPECT_DOUBLE_EQ(events[2].waitSeconds, 60);
    EXPECT_EQ(events[3].waitFor, InputEvent::WaitFor::STILL);
    EXPECT_EQ(events[3].waitText, "raidResult");
}

// Waits run on a clock of the test's: each frame moves it on by `secondsPerFrame`.
class InputWaitTest : public InputPlayTest {
protected:
    // Time follows the frame number and not the real clock, so a deadline falls on the same frame
    // in each run. The step is captured by value because the parameter is gone once this returns.
    void useClock(InputPlayer& player, double secondsPerFrame) {
        player.setClock(
            [this, secondsPerFrame]() { return static_cast<double>(host.getFrameNumber()) * secondsPerFrame; });
    }
};

// The wait of frame 5 is met at frame 40, so later lines move on by 35: the dump of frame 5 runs
// at 40, that of 8 at 43 and the quit of 9 at 44. At 0.1 s a frame the wait takes 3.5 s, well
// inside its 30.
TEST_F(InputWaitTest, LaterLinesCountOnFromTheFrameTheWaitWasMet) {
    InputPlayer player(parsed("5 wait 30 node reply\n5 dump a.json\n8 dump b.json\n9 quit\n"), "s.input");
    useClock(player, 0.1);
    std::vector<std::string> asked;
    // The reply shows at frame 40, however many frames that takes.
    player.setProbe([&](const InputEvent& wait) {
        // Noting each call lets the test count how often the player asks, while the answer depends
        // on the frame alone.
        asked.push_back(wait.waitText);
        return host.getFrameNumber() >= 40;
    });
    std::vector<long> dumps;
    player.setDump([&](const std::string&) {
        dumps.push_back(host.getFrameNumber());
        return true;
    });
    play(player, 100);
    EXPECT_EQ(dumps, (std::vector<long>{40, 43}));
    EXPECT_EQ(asked.size(), 36u) << "asked once a frame from 5 to 40";
    // Frames spent waiting, 40 - 5, one fewer than the questions, as the first is asked on frame 5
    // itself.
    EXPECT_EQ(player.framesWaited(), 35);
    EXPECT_EQ(host.getFrameNumber(), 44);
    EXPECT_FALSE(player.hasFailed());
}

// One late wait: the script line, the frame the play has to end on, and the text its log has to
// contain.
struct LateWait {
    // Ends with its own newline, because the test appends the next script line directly to it.
    const char* wait;
    long endsAt;
    const char* says;
};
class InputWaitDeadlineTest : public InputWaitTest, public testing::WithParamInterface<LateWait> {};

TEST_P(InputWaitDeadlineTest, AWaitPastItsDeadlineFailsThePlayAndEndsIt) {
    // The dump is due on frame 2, long before the deadline. If the player let later lines run past
    // an unmet wait, or went on after the failure, the flag below would show it.
    InputPlayer player(parsed(std::string(GetParam().wait) + "2 dump a.json\n"), "s.input");
    useClock(player, 0.5);
    player.setProbe([](const InputEvent&) { return false; });
    bool dumped = false;
    // The assignment sets the flag and is also the result, so a dump that did run would count as
    // written.
    player.setDump([&](const std::string&) { return dumped = true; });
    testing::internal::CaptureStderr();
    play(player, 100);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(player.hasFailed());
    EXPECT_TRUE(host.isQuitRequested());
    // The first wait ends at 1 + 3 / 0.5 = frame 7; the second plays 20 frames first and ends at
    // 21 + 6 = 27.
    EXPECT_EQ(host.getFrameNumber(), GetParam().endsAt);
    EXPECT_FALSE(dumped);
    EXPECT_NE(log.find(GetParam().says), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    InputWaitTest, InputWaitDeadlineTest,
    testing::Values(
        // At 0.5 s a frame, the 3 s from frame 1 have passed at frame 7.
        LateWait{"1 wait 3 text Welcome\n", 7, "s.input:1: waited 3 s for the text \"Welcome\"; it never showed"},
        // Its clock starts once the 20 frames it plays are drawn, at frame 21.
        LateWait{"1 wait 20+3 node raidResult\n", 27,
                 "s.input:1: played 20 frames, then waited 3 s for the node \"raidResult\"; it never showed"}));

// A popup that shows and still slides plays its frames however slowly they are drawn: at 2 s a
// frame, a 10 s still wait outlasts a 30-frame animation, and fails on one that never stops
// within its 600 frames of motion.
class InputStillWaitTest : public InputWaitTest, public testing::WithParamInterface<long> {};

TEST_P(InputStillWaitTest, AStillWaitGivesAMovingNodeItsFramesNotTheWallClocksSeconds) {
    // The frame on which the popup comes to rest. The value 100000 lies far past the end of the
    // play and stands for one that does not stop.
    const long stopsAt = GetParam();
    InputPlayer player(parsed("1 wait 10 still popup\n2 quit\n"), "s.input");
    useClock(player, 2.0);
    // The probe and the moving callback answer opposite sides of one comparison, so on each frame
    // the node is either at rest or moving.
    player.setProbe([&](const InputEvent&) { return host.getFrameNumber() >= stopsAt; });
    player.setMoving([&](const InputEvent&) { return host.getFrameNumber() < stopsAt; });
    testing::internal::CaptureStderr();
    // The limit is above the 1000 checked below, so a play that did not end by itself would be
    // caught there.
    play(player, 2000);
    // The text is not needed, but the call ends the capture, and Google Test allows one capture of
    // stderr at a time.
    testing::internal::GetCapturedStderr();
    // One line serves both values: the popup that stops at 31 has to pass, the other has to fail.
    EXPECT_EQ(player.hasFailed(), stopsAt > 1000);
    EXPECT_LT(host.getFrameNumber(), 1000);
}

// At 31 the animation has run 30 frames from the wait's start on frame 1, which is 60 s on this
// clock and far past the 10 s named in the script.
INSTANTIATE_TEST_SUITE_P(InputWaitTest, InputStillWaitTest, testing::Values(31L, 100000L));

TEST_F(InputWaitTest, AWaitNothingAnswersFailsAtOnce) {
    // Neither a probe nor a clock is set. The play has to end on frame 1, where the wait falls
    // due, without sitting out the 3 s.
    InputPlayer player(parsed("1 wait 3 log saved\n2 quit\n"), "s.input");
    play(player, 100);
    EXPECT_TRUE(player.hasFailed());
    EXPECT_EQ(host.getFrameNumber(), 1);
}

// A run that draws one frame in four: what looks at the screen waits for the next drawn frame,
// and the touches keep their own frames.
TEST_F(InputPlayTest, AScreenshotOrDumpDueOnAnUndrawnFrameWaitsForTheNextDrawnOne) {
    // Frames 5 and 9 are not multiples of four and 12 is, so the script has both dues that must be
    // put off and one that need not.
    InputPlayer player(parsed("0 screenshot a.png\n5 dump b.json\n5 screenshot b.png\n6 tap 1 2\n"
                              "9 screenshot c.png\n12 dump d.json\n13 quit\n"),
                       "s.input");
    // Leaves the points as they are, so the tap arrives at the script's own 1, 2.
    player.setToView([](double&, double&) {});
    // Shared by the loop, which sets it before each advance, the player, which asks for it, and
    // the note, which checks it. It starts true because frame 0 counts as drawn.
    bool drawn = true;
    std::vector<std::string> looked;
    // One callback for screenshots and dumps, so their common order can be read from a single
    // list.
    auto note = [&](const std::string& path) {
        EXPECT_TRUE(drawn) << path << " taken of an undrawn frame";
        looked.push_back(std::to_string(host.getFrameNumber()) + " " + path);
        return true;
    };
    player.setScreenshot(note);
    player.setDump(note);
    player.setFrameDrawn([&]() { return drawn; });
    // As the program decides after each frame whether the next one is drawn.
    player.deliverDue(host, 0);
    // Not play(), because the choice to draw a frame has to be made before that frame is run.
    for (int i = 0; i < 100 && !host.isQuitRequested(); ++i) {
        const long next = host.getFrameNumber() + 1;
        // Frames 4, 8 and 12 are drawn in any case; the player's wish adds the frame after a look
        // that had to be put off.
        drawn = player.wantsDrawnFrame() || next % 4 == 0;
        host.advance(kRefreshInterval);
        player.deliverDue(host, host.getFrameNumber());
    }
    // Both looks due on 5 move to 6 in script order, and the one due on 9 moves to 10. Frame 12 is
    // drawn anyway, so its dump is on time.
    EXPECT_EQ(looked, (std::vector<std::string>{"0 a.png", "6 b.json", "6 b.png", "10 c.png", "12 d.json"}));
    EXPECT_EQ(view.seen.front(), "6 began 1000000:1,2") << "the tap keeps its frame";
    EXPECT_EQ(host.getFrameNumber(), 13);
    EXPECT_FALSE(player.hasFailed());
}

TEST_F(InputPlayTest, AScreenshotNobodyWritesFailsThePlayAndEndsIt) {
    // No screenshot callback is set, so the first line cannot be carried out. The 30 s wait at the
    // end would keep a play going that did not stop.
    InputPlayer player(parsed("1 screenshot a.png\n2 dump b.json\n3 wait 30 text Welcome\n"), "s.input");
    player.setDump([](const std::string&) { return false; });
    play(player, 100);
    EXPECT_TRUE(player.hasFailed());
    EXPECT_TRUE(host.isQuitRequested()) << "a failed play that ran on would wait for nothing";
    // Below 5 leaves the exact frame open but rules out a play that ran on to its limit of 100.
    EXPECT_LT(host.getFrameNumber(), 5);
}

TEST_F(InputPlayTest, ARecordingReadsBackAsTheInputThatWasRecorded) {
    const std::string path = testing_support::makeTempDir("InputRecorderTest") + "/session.input";
    // The view's points are half the design's, origin at the top of a 1334-point-high design.
    InputRecorder recorder(host, [](double& x, double& y) {
        // Turns a view point into a design point: 100, 50 becomes 200, 1334 - 100 = 1234, the
        // place of the tap in the expected text.
        x *= 2;
        y = 1334 - y * 2;
    });
    std::string error;
    ASSERT_TRUE(recorder.open(path, "test session", error)) << error;
    // From here the recorder hears what the host delivers, so opening the file has to come first.
    host.setInputObserver(&recorder);
    // The recorder is told after each advance, as a program would at the end of a frame.
    const auto frame = [&](int count) {
        for (int i = 0; i < count; ++i) {
            host.advance(kRefreshInterval);
            recorder.frameDone();
        }
    };
    // Takes the list by value so that calls can pass braces; it lives until the delivery returns.
    const auto touch = [&](TouchPhase phase, std::vector<HostTouch> touches) {
        host.deliverTouches(phase, touches.data(), static_cast<int>(touches.size()));
    };
    // Neither id could stand in a script, where ids are whole numbers below 1000000. The recording
    // numbers the held fingers 1 and 2 instead.
    const intptr_t mouse = -2, finger = 7700000000LL;
    touch(TouchPhase::BEGAN, {{mouse, 100, 50, 0, 0}}); // a tap at frame 0
    frame(1);
    // Down on frame 0 and up on frame 1 at the same place, so the pair is written as one tap line.
    touch(TouchPhase::ENDED, {{mouse, 100, 50, 0, 0}});
    frame(2);
    // Held for more than a frame, so it needs a down line: 10.25 doubles to 20.5 and 1334 - 40 is
    // 1294.
    touch(TouchPhase::BEGAN, {{mouse, 10.25f, 20, 0, 0}}); // a held, wandering press at frame 3
    frame(3);
    touch(TouchPhase::MOVED, {{mouse, 11, 22, 0, 0}});
    touch(TouchPhase::BEGAN, {{finger, 300, 300, 0, 0}});
    frame(1);
    // A delivery of two fingers becomes one move line with both, and the cancel and the lift of
    // the same frame follow it in order of arrival.
    touch(TouchPhase::MOVED, {{mouse, 12, 24, 0, 0}, {finger, 310, 300, 0, 0}});
    touch(TouchPhase::CANCELLED, {{finger, 310, 300, 0, 0}});
    touch(TouchPhase::ENDED, {{mouse, 12, 24, 0, 0}});
    frame(1);
    host.deliverKey(ember::EventKeyboard::KEY_BACK, true); // the back key, one frame: frame 8
    frame(1);
    // The release on frame 9 completes the press of frame 8, written as "8 key Escape". The new
    // press on frame 9 lasts until 11 and is written as a keydown and a keyup.
    host.deliverKey(ember::EventKeyboard::KEY_BACK, false);
    host.deliverKey(ember::EventKeyboard::KEY_BACK, true); // and again, held two frames
    frame(2);
    host.deliverKey(ember::EventKeyboard::KEY_BACK, false);
    host.deliverMouseScroll(100, 50, 0, -1.5f); // the wheel turned towards the user
    // A word typed into a field, and what no line can type; a session's own look and note.
    host.setTextInputActive(true);
    host.deliverInsertText("Tester");
    // The text command takes one word, so this one has no line in the expected file.
    host.deliverInsertText("two words");
    // A command gets the current frame, 11, in front of it; the comment after it gets just its #
    // sign.
    recorder.writeCommand("dump look.json");
    recorder.writeComment("a note");
    frame(1);
    // Writes the closing quit with the frame reached, 12, so the file has to be read after this.
    recorder.finish();
    // The recorder is local to the test, so the host must let go of it before the test returns.
    host.setInputObserver(nullptr);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string expected =
        "# test session\n"
        "0 tap 200 1234\n"
        "3 down 1 20.5 1294\n"
        "6 move 1 22 1290\n"
        "6 down 2 600 734\n"
        "7 move 1 24 1286 2 620 734\n"
        "7 cancel 2 620 734\n"
        "7 up 1 24 1286\n"
        "8 key Escape\n"
        "9 keydown Escape\n"
        "11 keyup Escape\n"
        "11 wheel 200 1234 -1.5\n"
        "11 text Tester\n"
        "11 dump look.json\n"
        "# a note\n"
        "12 quit\n";
    // Compared as a whole, which also shows that the two words left no line behind.
    EXPECT_EQ(text.str(), expected);
    // And the script it wrote is one the player takes.
    std::vector<InputEvent> events;
    EXPECT_TRUE(InputScript::parse(text.str(), path, kScreen, events, error)) << error;
}

// A 1136 x 640 window showing the design 2368 x 1335: a recording written to two decimals, or
// mapped in float, moved replayed touches off their pixels. Each recorded point plays back at
// the very coordinates the window gave.
TEST_F(InputPlayTest, ARecordedTouchPlaysBackAtItsVeryPixel) {
    // The view's scale is a float, as the GL view keeps it; the mappings are the program's.
    const float scale = 1136.0f / 2368.0f;
    const double top = 1335.0;
    // The two mappings undo each other in double precision; the result becomes a float again when
    // it is handed to the view.
    const auto toDesign = [=](double& x, double& y) {
        x = x / scale;
        y = top - y / scale;
    };
    const auto toView = [=](double& x, double& y) {
        x = x * scale;
        y = (top - y) * scale;
    };
    const std::string path = testing_support::makeTempDir("InputRecorderTest") + "/pixels.input";
    InputRecorder recorder(host, toDesign);
    std::string error;
    ASSERT_TRUE(recorder.open(path, "pixels", error)) << error;
    host.setInputObserver(&recorder);
    std::vector<HostTouch> live;
    // One touch per pixel column, with y running through the 640 rows and 0, 0.25 or 0.5 added.
    // Column 641 gives 1 + 2 * 0.25 = 1.5. Quarters are exact in a float, so the comparison at the
    // end can be exact too.
    for (int px = 0; px < 1136; ++px)
        live.push_back({-2, static_cast<float>(px), static_cast<float>(px % 640) + (px % 3) * 0.25f, 0, 0});
    for (size_t i = 0; i < live.size(); ++i) {
        // The first touch begins, the last ends and the others move, so the list is one finger's
        // unbroken path.
        host.deliverTouches(i == 0                 ? TouchPhase::BEGAN
                            : i + 1 == live.size() ? TouchPhase::ENDED
                                                   : TouchPhase::MOVED,
                            &live[i], 1);
        // A frame for each touch, so that each has a frame of its own in the recording.
        host.advance(kRefreshInterval);
        recorder.frameDone();
    }
    recorder.finish();
    // Without this the replay would be delivered to the recorder as well as to the view.
    host.setInputObserver(nullptr);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<InputEvent> events;
    // The bounds are 1335 high here: the touch at view y 0 maps to design y 1335, which kScreen's
    // 1334 does not cover.
    ASSERT_TRUE(InputScript::parse(text.str(), path, {2368, 1335}, events, error)) << error;
    InputPlayer player(std::move(events), path);
    player.setToView(toView);
    // Listens where the recorder did, at the host, so both lists hold the view's own coordinates
    // after the player's mapping.
    struct Collector : HostInputObserver {
        void touchesDelivered(TouchPhase, const HostTouch* touches, int count) override {
            played.insert(played.end(), touches, touches + count);
        }
        void keyDelivered(int, bool) override {}
        std::vector<HostTouch> played;
    } collector;
    host.setInputObserver(&collector);
    // The host has already counted 1136 frames while recording, so the player is handed 0 and then
    // 1137. What this test compares is the order and the coordinates, not the frames.
    play(player, 2000);
    host.setInputObserver(nullptr);
    ASSERT_EQ(collector.played.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        // Exact equality on purpose: a tolerance would hide the small shift this test is there to
        // catch.
        EXPECT_EQ(collector.played[i].x, live[i].x) << i;
        EXPECT_EQ(collector.played[i].y, live[i].y) << i;
    }
}

// At most two decimals, rounded, without trailing zeros: 1.239 becomes 1.24. A small negative
// number rounds to "0" and not "-0".
TEST(InputScriptTest, NumbersAreWrittenShort) {
    EXPECT_EQ(InputScript::formatNumber(1200.0f), "1200");
    EXPECT_EQ(InputScript::formatNumber(12.5f), "12.5");
    EXPECT_EQ(InputScript::formatNumber(0.004f), "0");
    EXPECT_EQ(InputScript::formatNumber(-0.001f), "0");
    EXPECT_EQ(InputScript::formatNumber(1.239f), "1.24");
}

TEST(InputScriptTest, ExactNumbersReadBackAsTheSameFloat) {
    EXPECT_EQ(InputScript::formatExactNumber(1200.0f), "1200");
    EXPECT_EQ(InputScript::formatExactNumber(-0.0f), "0");
    EXPECT_EQ(InputScript::formatExactNumber(0.5f), "0.5");
    // Compared as doubles, without tolerance. Values such as 1 / 3 need up to 17 significant
    // digits to come back unchanged, so a short fixed format would fail here.
    for (double value : {1984.4507, 0.1, 1334.0845070422536, 2367.9998, 1e-4, -3.25, 1.0 / 3}) {
        const std::string text = InputScript::formatExactNumber(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

} // namespace
