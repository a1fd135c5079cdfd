// The program itself, run as a user runs it: its command line and what it leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/TestPaths.h"
#include "support/VirtualDisplay.h"

namespace {

using program_run::Outcome;
using program_run::readFile;

// Runs the built program as a child process and judges it from outside: by its exit code, its
// stdout and stderr, and the screenshots and JSON dumps it leaves behind. A test usually calls
// run, which is start followed by finish. start hands environment to the child, so a test that
// needs variables sets them before that call. Tests that pick the program file themselves go
// through program_run::startProgram and give finish the same dir. Input scripts drive a run by
// frame number and must be on disk before the child starts. Exit code 0 is a normal end, 2 a
// refused start.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::makeTempDir("ProgramTest"); }

    // The leak check stays on: the program must end without a leak report.
    pid_t start(const std::vector<std::string>& args) {
        // The extra entry goes into a copy, so a test that runs the program several times does not
        // pile up entries in environment.
        auto variables = environment;
        variables.emplace(variables.begin(), "ASAN_OPTIONS", "");
        return program_run::start(dir, args, variables);
    }
    Outcome finish(pid_t child) { return program_run::finish(dir, child); }
    // start and finish stay separate for a test that must act on the live child, such as sending
    // it a signal.
    Outcome run(const std::vector<std::string>& args) { return finish(start(args)); }

    // Until the program catches SIGTERM (its signal mask in /proc says so), or 30 s.
    static bool waitForTermHandler(pid_t child) {
        // 3000 rounds of 10 ms make the 30 s. A child that has already ended does not cut the wait
        // short: its bit just stays unseen until the rounds run out.
        for (int i = 0; i < 3000; ++i) {
            // The file is opened anew each round because the kernel fills it in when it is read.
            // If it cannot be opened there are no lines, and the round counts as "not yet".
            std::ifstream status("/proc/" + std::to_string(child) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.compare(0, 7, "SigCgt:") != 0) continue;
                // The mask is hexadecimal and follows a tab, which stoull skips.
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                // Signal n is bit n - 1 of the mask. SIGTERM is 15, so the bit is 14, or 0x4000: a
                // mask of 0000000000004002 passes, 0000000000000002 does not. The 1 is unsigned
                // long long because the mask is 64 bits wide.
                if (caught & (1ull << (SIGTERM - 1))) return true;
            }
            usleep(10 * 1000);
        }
        return false;
    }

    // Compares the eight bytes of the PNG signature. None of them is zero, so the literal is not
    // cut short, and an empty or shorter file compares unequal instead of throwing.
    static bool isPng(const std::string& path) { return readFile(path).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

    std::string dir;
    // Set in the program's environment, over what it inherits.
    std::vector<std::pair<std::string, std::string>> environment;
};

TEST_F(ProgramTest, HelpListsTheOptionsWithTheirDefaults) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text :
         {"--headless", "--size WxH", "default 1136x640", "--frames N", "--screenshot FILE", "--resources DIR",
          "--input FILE", "FRAME tap X Y", "FRAME dump FILE", "FRAME text WORD", "FRAME wheel X Y STEPS",
          "--record FILE", "--seed N", "--verbose", "--version", "-h, --help", "--frames=60"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    // The short form must give the same text to the letter, so the list above need not be checked
    // twice.
    const Outcome shortHelp = run({"-h"});
    EXPECT_EQ(shortHelp.exitCode, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test. The same idiom checks the start line further down.
    EXPECT_EQ(version.out.rfind("skirmora ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
}

// The same options written "--opt=value" run as "--opt value" do.
TEST_F(ProgramTest, AValueMayFollowItsOptionAfterAnEqualsSign) {
    const std::string shot = dir + "/equals.png";
    const Outcome ran = run({"--headless", "--size=64x32", "--frames=3", "--screenshot=" + shot});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_TRUE(isPng(shot));
}

// A copy of the program without its game files stops at once instead of drawing an empty screen.
TEST_F(ProgramTest, WithoutItsGameFilesTheProgramSaysWhereItLooked) {
    const std::string copy = dir + "/skirmora";
    std::error_code linked;
    // A hard link gives the program a path of its own in dir without copying its bytes. Linking
    // fails across file systems; the error_code keeps that from throwing, and the next line makes
    // a real copy instead. That copy does throw when it fails, which ends the test.
    std::filesystem::create_hard_link(SKIRMORA_PROGRAM, copy, linked);
    if (linked) std::filesystem::copy_file(SKIRMORA_PROGRAM, copy);
    const std::vector<std::string> args{"--headless", "--size", "64x32", "--frames", "3"};
    const Outcome away = program_run::finish(dir, program_run::startProgram(copy, dir, args));
    EXPECT_EQ(away.exitCode, 2) << away.err;
    EXPECT_NE(away.err.find("the game's files are not in " + dir + "/Resources/"), std::string::npos) << away.err;
    // One newline means the message stands alone, with nothing logged before or after it.
    EXPECT_EQ(std::count(away.err.begin(), away.err.end(), '\n'), 1) << away.err;

    std::vector<std::string> pointed = args;
    pointed.push_back("--resources=" + std::filesystem::path(SKIRMORA_PROGRAM).parent_path().string() + "/Resources");
    // The same copy with the same arguments, plus the folder: only --resources separates the
    // refusal above from this clean exit.
    const Outcome found = program_run::finish(dir, program_run::startProgram(copy, dir, pointed));
    EXPECT_EQ(found.exitCode, 0) << found.err;
    // The bundle's folders are found there too: the opening and its animations load.
    EXPECT_EQ(found.err.find("could not be loaded"), std::string::npos) << found.err;
    EXPECT_EQ(found.err.find("not exist"), std::string::npos) << found.err;
}

// --resources DIR is a root of its own ahead of the bundle, its folders included, whether the
// bundle is beside the program or not: a text changed in DIR's copy of the text table shows.
TEST_F(ProgramTest, ResourcesDirIsARootSearchedWholeAheadOfTheBundle) {
    const std::string bundle = std::filesystem::path(SKIRMORA_PROGRAM).parent_path().string() + "/Resources";
    const std::string table = "/Language/Skirmora Language Sheet - language.csv";
    // Writes the bundle's text table under root with one text changed, so a dump tells which root
    // the text came from.
    auto edited = [&](const std::string& root) {
        std::filesystem::create_directories(root + "/Language");
        std::string text = readFile(bundle + table);
        // The leading newline ties the match to the start of a row. "\nnew user," is 10 characters
        // long, so row + 10 is where "New player" begins, itself 10 characters. Were the row
        // missing, the table would be written unchanged and the search for "Fresh face" in the
        // dump would fail.
        const size_t row = text.find("\nnew user,New player,");
        if (row != std::string::npos) text.replace(row + 10, 10, "Fresh face");
        std::ofstream(root + table, std::ios::binary | std::ios::trunc) << text;
    };
    const std::string beside = dir + "/beside", away = dir + "/away";
    // This root holds nothing but the table, so the rest of the game's files must still come from
    // the bundle behind it.
    edited(beside);
    std::filesystem::create_directories(away);
    // The order matters: away has to exist before the copy, since only the last folder of the
    // target is created, and the table is edited afterwards, because copying onto an existing file
    // is an error here.
    std::filesystem::copy(bundle, away + "/bundle", std::filesystem::copy_options::recursive);
    edited(away + "/bundle");
    const std::string copy = away + "/skirmora";
    std::error_code linked;
    std::filesystem::create_hard_link(SKIRMORA_PROGRAM, copy, linked);
    if (linked) std::filesystem::copy_file(SKIRMORA_PROGRAM, copy);
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before the program opens it. No --frames is given below; the script's quit ends the
    // run.
    std::ofstream(dir + "/look.input") << "30 dump look.json\n31 quit\n";
    // The first case has a bundle beside the program and names two roots in order. The second runs
    // the copy in away, which has no Resources folder next to it, so the start line names the one
    // root.
    const struct {
        std::string program, resources, files;
    } cases[] = {{SKIRMORA_PROGRAM, beside, "files from " + beside + ", then " + bundle + "/"},
                 {copy, away + "/bundle", "files from " + away + "/bundle"}};
    for (const auto& c : cases) {
        const Outcome played = program_run::finish(
            dir, program_run::startProgram(c.program, dir,
                                           {"--headless", "--size", "320x200", "--resources", c.resources, "--input",
                                            dir + "/look.input"}));
        ASSERT_EQ(played.exitCode, 0) << played.err;
        EXPECT_NE(played.err.find(c.files), std::string::npos) << "the start line names them\n" << played.err;
        EXPECT_NE(readFile(dir + "/look.json").find("\"Fresh face\""), std::string::npos) << c.resources;
        EXPECT_EQ(played.err.find("could not be loaded"), std::string::npos) << played.err;
    }
}

TEST_F(ProgramTest, BadOptionsAreRefusedBeforeAnyFrameSayingWhy) {
    std::ofstream(dir + "/a-file") << "not a folder";
    // Each row is the arguments and a piece of the message they must bring. The long numbers
    // overflow on purpose: 99999999999 is past 32 bits, 99999999999999999999 past 64. " 5", "+5"
    // and "-1" are there because the C library's number parsers accept leading blanks and signs.
    // System errors are spelled through strerror, so the expected text follows the platform's own
    // wording.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--size", "100x100junk"}, "100x100junk"},
        {{"--size", "100x"}, "--size wants WxH"},
        {{"--size", "0x100"}, "--size wants WxH"},
        {{"--size", "99999999999x100"}, "--size wants WxH"},
        {{"--frames", "99999999999999999999"}, "--frames wants a whole number from 1 to 4294967295"},
        {{"--frames", "12abc"}, "--frames wants a whole number from 1 to"},
        {{"--frames", "-3"}, "--frames wants a whole number from 1 to"},
        {{"--frames=0"}, "--frames wants a whole number from 1 to"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--resources", dir + "/missing"}, dir + "/missing: " + std::strerror(ENOENT)},
        {{"--resources", dir + "/a-file"}, dir + "/a-file: " + std::strerror(ENOTDIR)},
        {{"--screenshot", ""}, "--screenshot wants a file name"},
        {{"--screenshot", dir + "/missing/shot.png"}, std::string(": ") + std::strerror(ENOENT)},
        {{"--screenshot", dir}, std::strerror(EISDIR)},
        {{"--frames"}, "--frames needs a value"},
        {{"--seed", "-1"}, "--seed wants a whole number from 0 to"},
        {{"--seed", "99999999999"}, "--seed wants a whole number from 0 to"},
        {{"--input", ""}, "--input wants a file name"},
        {{"--input", dir + "/none.input"}, dir + "/none.input: " + std::strerror(ENOENT)},
        {{"--input", dir}, dir + ": " + std::strerror(EISDIR)},
        {{"--record", dir + "/missing/r.input"}, std::string("recording ") + dir + "/missing/r.input"},
        {{"--stage", "36"}, "--stage wants a stage from 0 to 35, not \"36\""},
        {{"--stage", " 5"}, "--stage wants a stage from 0 to 35, not \" 5\""},
        {{"--stage", "+5"}, "--stage wants a stage from 0 to 35, not \"+5\""},
        {{"--stage", "-1"}, "--stage wants a stage from 0 to 35"},
        {{"--stage", "5 "}, "--stage wants a stage from 0 to 35"},
        {{"--stage", ""}, "--stage wants a stage from 0 to 35"},
        {{"--stage", "99999999999999999999"}, "--stage wants a stage from 0 to 35"},
        {{"--draw-every", "0"}, "--draw-every wants a whole number from 1 to 1000"},
        {{"--stage", "1", "--difficulty", "Hell"}, "--difficulty wants easy, normal, hard or hell, not \"Hell\""},
        {{"--difficulty", "hard"}, "--difficulty plays with --stage N"},
        {{"--fast"}, "unknown option \"--fast\"; skirmora --help lists the options"},
        {{"-x"}, "unknown option \"-x\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome refused = run(args);
        // Some rows are a lone option, so the second argument is printed only where there is one.
        EXPECT_EQ(refused.exitCode, 2) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << c.says << "\n" << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << "one line:\n" << refused.err;
    }
    // Root reads any folder; the case is a plain user's.
    if (geteuid() != 0) {
        const std::string locked = dir + "/locked";
        std::filesystem::create_directory(locked);
        chmod(locked.c_str(), 0);
        const Outcome refused = run({"--headless", "--resources", locked});
        // The rights come back before the checks, so the folder can be opened and removed again
        // whatever they find.
        chmod(locked.c_str(), 0755);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(locked + ": " + std::strerror(EACCES)), std::string::npos) << refused.err;
    }
}

TEST_F(ProgramTest, TheRefreshCapIsAWholeNumberAndZeroRunsUncapped) {
    const Outcome help = run({"--help"});
    EXPECT_NE(help.out.find("--fps N"), std::string::npos) << help.out;
    // One above the top, one below the bottom, a number with a tail, and no number.
    for (const char* bad : {"1001", "-1", "30hz", ""}) {
        const Outcome refused = run({"--headless", "--fps", bad});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_NE(refused.err.find("--fps wants a whole number from 0 to 1000"), std::string::npos) << refused.err;
    }
    // 0 is a valid value here, unlike for --frames, where it is refused. The 20 frames end the run
    // even when nothing paces it.
    for (const char* fps : {"0", "240"}) {
        const std::string shot = dir + "/fps" + fps + ".png";
        const Outcome ran =
            run({"--headless", "--size", "64x32", "--fps", fps, "--frames", "20", "--screenshot", shot});
        EXPECT_EQ(ran.exitCode, 0) << fps << "\n" << ran.err;
        EXPECT_TRUE(isPng(shot)) << fps;
    }
}

TEST_F(ProgramTest, ScreenshotAfterTheFramesOrWhenTheProgramEnds) {
    const std::string counted = dir + "/counted.png";
    const Outcome run3 = run({"--headless", "--size", "64x32", "--frames", "3", "--screenshot", counted});
    EXPECT_EQ(run3.exitCode, 0) << run3.err;
    EXPECT_TRUE(isPng(counted));

    // Without --frames the program runs until it is told to stop, then writes the last frame.
    const std::string last = dir + "/last.png";
    pid_t child = start({"--headless", "--size", "64x32", "--screenshot", last});
    // SIGTERM's default action ends a process on the spot. Sent before the handler is in place, it
    // would leave neither exit code 0 nor a screenshot.
    if (!waitForTermHandler(child)) {
        // SIGKILL cannot be caught, so finish is sure to see the child end and can collect it.
        // FAIL comes last because it returns from the test.
        kill(child, SIGKILL);
        finish(child);
        FAIL() << "the program never started catching SIGTERM";
    }
    // Catching the signal does not mean a frame has been drawn yet; the pause leaves time for
    // some.
    usleep(300 * 1000);
    kill(child, SIGTERM);
    const Outcome stopped = finish(child);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_TRUE(isPng(last));
}

// The log is for the terminal, stdout for what the program makes. A player's terminal holds the
// start line and what is wrong (here: no server runs); the debug lines (the whole text table a
// launch reads, a line per move and per tap) wait for --verbose.
TEST_F(ProgramTest, TheTerminalShowsThePlayersLinesAndVerboseAddsTheDebugLines) {
    const std::string script = dir + "/play.input";
    // The positions are in design units, not pixels of the 320x200 screen: 1184 667 is the middle
    // of 2368x1334.
    std::ofstream(script) << "30 tap 1184 667\n40 drag 1200 700 800 700 10\n60 tap 600 300\n90 quit\n";
    const std::vector<std::string> runs[] = {{"--headless", "--size", "320x200", "--frames", "90"},
                                             {"--headless", "--size", "320x200", "--stage", "1", "--input", script}};
    for (const auto& args : runs) {
        const Outcome quiet = run(args);
        EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_EQ(quiet.out, "");
        const std::string first = quiet.err.substr(0, quiet.err.find('\n'));
        EXPECT_EQ(first.rfind("skirmora ", 0), 0u) << quiet.err;
        // 320x200 is taller in shape than the design, so the width of 2368 is kept and the height
        // grows from 1334 to about 2368 * 200 / 320 = 1480, printed as 1481.
        EXPECT_NE(first.find(": a 320x200 offscreen screen showing the design 2368x1334 as 2368x1481, files from "),
                  std::string::npos)
            << quiet.err;
        program_run::expectOnlyPlayerLines(quiet, args.back(), {"server http://\\S+ cannot be reached: .*"});
        // Quiet means kept off the terminal, not dropped: the line must still be found in what the
        // run logged.
        EXPECT_TRUE(quiet.logged("end language")) << "the debug lines went nowhere";
    }
    // The same battle as the second quiet run, so the added lines come from --verbose alone.
    std::vector<std::string> verbose = runs[1];
    verbose.push_back("--verbose");
    const Outcome told = run(verbose);
    EXPECT_EQ(told.exitCode, 0) << told.err;
    EXPECT_EQ(told.out, "");
    for (const char* line : {"end language", "camera at its start position", "window size: 320x200", "server URL: "})
        EXPECT_NE(told.err.find(line), std::string::npos) << line << "\n" << told.err;
}

// A player's sanitized run in a window ends clean with the program's own leak list alone: the
// system libraries' process-long allocations (the window system's among them) are not ours.
TEST_F(ProgramTest, ASanitizedRunByHandEndsWithoutALeakReport) {
    if (!testing_support::VirtualDisplay::isInstalled()) GTEST_SKIP() << "no Xvfb (scripts/setup installs it)";
    testing_support::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    environment = {{"DISPLAY", display.name()}, {"SDL_VIDEODRIVER", "x11"}, {"LSAN_OPTIONS", ""}};
    const Outcome windowed = run({"--frames", "30", "--screenshot", dir + "/window.png"});
    EXPECT_EQ(windowed.exitCode, 0) << windowed.err;
    EXPECT_EQ(windowed.err.find("LeakSanitizer"), std::string::npos) << windowed.err;
    // A fall back to headless would leave the window system out of the leak check, and the test
    // would pass without having tried it.
    EXPECT_EQ(windowed.err.find("running headless"), std::string::npos) << "a window was drawn\n" << windowed.err;
    EXPECT_TRUE(isPng(dir + "/window.png"));
}

TEST_F(ProgramTest, WithoutAnAudioDeviceTheLaunchSaysSoOnce) {
    // A machine without its sound card: the sound system finds no card to open, and says so.
    std::ofstream(dir + "/no-cards.conf")
        << "pcm.!default { type hw card \"NoSuchCard\" }\nctl.!default { type hw card \"NoSuchCard\" }\n";
    // ALSOFT_DRIVERS holds OpenAL to ALSA, so it cannot turn to another sound system, and
    // ALSA_CONFIG_PATH puts the file above in place of the machine's own configuration.
    environment = {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CONFIG_PATH", dir + "/no-cards.conf"}};
    const auto alsaLines = [](const std::string& text) {
        int count = 0;
        for (size_t at = text.find("ALSA lib"); at != std::string::npos; at = text.find("ALSA lib", at + 1)) ++count;
        return count;
    };
    const Outcome quiet = run({"--headless", "--size", "320x200", "--frames", "120"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    const std::string off = "no audio device could be opened";
    EXPECT_NE(quiet.err.find(off), std::string::npos) << quiet.err;
    // First and last match at the same place means exactly one. The check before it has ruled out
    // that both are npos.
    EXPECT_EQ(quiet.err.find(off), quiet.err.rfind(off)) << "once for a lasting failure";
    // "AL lib" is not part of "ALSA lib", so the two searches tell OpenAL's lines from ALSA's.
    EXPECT_EQ(quiet.err.find("AL lib"), std::string::npos) << quiet.err;
    // Nor does the sound system below OpenAL print its own lines.
    EXPECT_EQ(alsaLines(quiet.err), 0) << quiet.err;

    const Outcome verbose = run({"--headless", "--size", "320x200", "--frames", "3", "--verbose"});
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("AL lib"), std::string::npos) << "asked for, OpenAL says why\n" << verbose.err;
    EXPECT_GT(alsaLines(verbose.err), 0) << "and so does the sound system\n" << verbose.err;
}

// Any stage of the campaign, the last chapter's last one too.
TEST_F(ProgramTest, StartsIntoACampaignStageForAScreenshot) {
    // 35 is the highest stage the option takes. Stage 0 opens with a story and has its own test
    // below.
    for (const std::string index : {"1", "35"}) {
        const std::string shot = dir + "/stage" + index + ".png";
        const Outcome stage =
            run({"--headless", "--size", "320x200", "--stage", index, "--frames", "5", "--screenshot", shot});
        EXPECT_EQ(stage.exitCode, 0) << index << "\n" << stage.err;
        EXPECT_TRUE(isPng(shot)) << index;
    }
}

// A stage started straight in is played at the difficulty asked, as the HUD's corner shows it.
TEST_F(ProgramTest, StartsIntoACampaignStageAtTheDifficultyAsked) {
    const std::string script = dir + "/difficulty.input";
    std::ofstream(script) << "5 dump difficulty.json\n6 quit\n";
    const struct {
        std::vector<std::string> more;
        const char* shows;
    } cases[] = {{{}, "NORMAL"}, {{"--difficulty", "hell"}, "HELL"}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"--headless", "--size", "320x200", "--stage", "13", "--input", script};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Outcome stage = run(args);
        ASSERT_EQ(stage.exitCode, 0) << c.shows << "\n" << stage.err;
        rapidjson::Document dump;
        dump.Parse(readFile(dir + "/difficulty.json").c_str());
        // A dump that is missing or broken parses to a null document, so IsObject has to come
        // first: HasMember may only be asked of an object.
        ASSERT_TRUE(dump.IsObject() && dump.HasMember("texts") && dump["texts"].IsArray()) << c.shows;
        // Stays empty when no such label is on the screen, which fails the comparison below.
        std::string shown;
        for (const auto& text : dump["texts"].GetArray())
            if (text.HasMember("name") && std::string(text["name"].GetString()) == "lblDifficulty")
                shown = text["text"].GetString();
        EXPECT_EQ(shown, c.shows);
    }
}

// The first stage starts with its story, which ends on the stage list: the battle its Play starts
// is at the difficulty asked, not at the list's own.
TEST_F(ProgramTest, TheFirstStageIsPlayedAtTheDifficultyAskedAfterItsStory) {
    const std::string script = dir + "/first.input";
    // Each tap stands behind a wait for the button it needs, as does the dump behind a label of
    // the battle, so the script does not depend on how many frames the story or the list takes to
    // appear.
    std::ofstream(script) << "1 wait 300 node btnSkip\n2 tap 2232 100\n3 wait 300 node btnPlayStage\n"
                             "4 tap 1972 180\n5 wait 300 node lblCondition0\n6 dump first.json\n7 quit\n";
    const Outcome stage =
        run({"--headless", "--size", "320x200", "--stage", "0", "--difficulty", "hell", "--input", script});
    ASSERT_EQ(stage.exitCode, 0) << stage.err;
    rapidjson::Document dump;
    dump.Parse(readFile(dir + "/first.json").c_str());
    ASSERT_TRUE(dump.IsObject() && dump.HasMember("texts") && dump["texts"].IsArray());
    std::string shown;
    for (const auto& text : dump["texts"].GetArray())
        if (text.HasMember("name") && std::string(text["name"].GetString()) == "lblDifficulty")
            shown = text["text"].GetString();
    // Without the option a stage shows NORMAL, so HELL here can only come from the command line.
    EXPECT_EQ(shown, "HELL");
}

// Frames left undrawn change nothing a script looks at: its screenshot of an undrawn frame is the
// next frame, drawn, as a run that draws every frame shows it; --frames' last frame is drawn.
TEST_F(ProgramTest, FramesLeftUndrawnShowTheSameAsFramesAllDrawn) {
    // The fixed seed is what makes separate runs comparable byte by byte.
    const std::vector<std::string> stage{"--headless", "--size", "320x200", "--stage", "1", "--seed", "1"};
    // Runs the stage with the script and returns the bytes of its screenshot. The script must save
    // it as name + ".png", because that is the file read back.
    auto shoot = [&](const std::string& name, const std::string& script, std::vector<std::string> more) {
        std::ofstream(dir + "/" + name + ".input") << script;
        std::vector<std::string> args = stage;
        args.insert(args.end(), {"--input", dir + "/" + name + ".input"});
        args.insert(args.end(), more.begin(), more.end());
        const Outcome ran = run(args);
        EXPECT_EQ(ran.exitCode, 0) << name << "\n" << ran.err;
        return readFile(dir + "/" + name + ".png");
    };
    // Frame 37 is not one of every fifth: its screenshot comes a frame later.
    const std::string skipping = shoot("skipping", "37 screenshot skipping.png\n40 quit\n", {"--draw-every", "5"});
    const std::string all = shoot("all", "38 screenshot all.png\n40 quit\n", {});
    // Stops here if there is no real image, so the comparison below cannot hold between two failed
    // reads.
    ASSERT_TRUE(isPng(dir + "/all.png"));
    // The comparison sits inside EXPECT_TRUE so that a failure does not print two whole PNG files.
    EXPECT_TRUE(skipping == all) << "the screenshot of an undrawn frame differs";
    // Guards the check above: if frames 37 and 38 looked alike, a screenshot taken of the wrong
    // frame would pass too.
    const std::string drawnBefore = shoot("early", "37 screenshot early.png\n40 quit\n", {});
    EXPECT_TRUE(drawnBefore != all) << "the battle moves between frames 37 and 38";

    const std::string last = dir + "/last.png", lastAll = dir + "/last-all.png";
    std::vector<std::string> counted = stage;
    // 33 is not a multiple of 5, so the skipping run has to draw its last frame out of turn.
    // --screenshot is left at the end without its value; each run's file name must be the next
    // argument added.
    counted.insert(counted.end(), {"--frames", "33", "--screenshot"});
    std::vector<std::string> skipped = counted, drawn = counted;
    skipped.insert(skipped.end(), {last, "--draw-every", "5"});
    drawn.push_back(lastAll);
    ASSERT_EQ(run(skipped).exitCode, 0);
    ASSERT_EQ(run(drawn).exitCode, 0);
    EXPECT_TRUE(readFile(last) == readFile(lastAll)) << "the last of --frames is drawn";
}

TEST_F(ProgramTest, EveryLinkIsInstalledOnceTheLayersAreStarted) {
    const std::string script = dir + "/links.input";
    std::ofstream(script) << "5 dump links.json\n6 quit\n";
    const Outcome launch = run({"--headless", "--size", "320x200", "--input", script});
    ASSERT_EQ(launch.exitCode, 0) << launch.err;
    EXPECT_EQ(launch.err.find("is not installed"), std::string::npos) << launch.err;
    rapidjson::Document dump;
    dump.Parse(readFile(dir + "/links.json").c_str());
    ASSERT_TRUE(dump.IsObject() && dump.HasMember("links") && dump["links"]["empty"].IsArray());
    std::string empty;
    // Joins the names so that a failure lists every unfilled link at once, not just the first.
    for (const auto& name : dump["links"]["empty"].GetArray()) empty += std::string(name.GetString()) + " ";
    EXPECT_TRUE(empty.empty()) << "links nobody fills: " << empty;
}

} // namespace
