// The program on input scripts: a bad script stops it before any frame, saying where and why;
// the same script and seed give the same frames; a recorded session plays again the same.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestPaths.h"

namespace {

using program_run::Outcome;
using program_run::readFile;

// Each test writes its scripts, screenshots and recordings into the directory SetUp made for it,
// runs the program there through run(), and judges it by exit code, error text and the files it
// left.
class InputScriptProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::makeTempDir("InputScriptProgramTest"); }

    // The stream is a temporary, so the file is flushed and closed when that statement ends,
    // before a caller hands the path to the program. A second script of the same name replaces the
    // first.
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // The arguments of a test follow the shared ones, so every run has the same 296x167 size and
    // its frames can be compared. Script coordinates are not pixels of that size: 1984 1068 is a
    // valid tap here.
    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--headless", "--size", "296x167"};
        all.insert(all.end(), args.begin(), args.end());
        return program_run::run(dir, all);
    }

    // Any failure of stat counts as absent, not just a missing file.
    bool exists(const std::string& path) const {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    std::string dir;
};

TEST_F(InputScriptProgramTest, ABadLineStopsTheProgramBeforeItsFirstFrame) {
    const struct {
        std::string script;
        // What follows the script's path in the message, from the colon before the line number.
        // The screenshot line put in front shifts each case by one: the bad third line of the
        // first case is reported as 4.
        std::string says;
    } cases[] = {
        {"# fine so far\n3 tap 10 10\nthree tap 1 1\n", ":4: a line starts with its frame"},
        {"3 tap 10 10\n2 tap 10 10\n", ":3: frame 2 comes before frame 3"},
        {"1 wave 1 1\n", ":2: unknown command \"wave\""},
        {"1 tap 99999 1\n", ":2: x 99999 is off the screen ("},
        {"1 drag 1 1 5 5 0\n", ":2: FRAMES wants a whole number of frames from 1"},
        {"1 key Space\n", ":2: unknown key \"Space\""},
        {"1 up 4 1 1\n", ":2: finger 4 is not down"},
        // Bytes a terminal would obey are quoted escaped.
        {"1 \x1b[2J\x1b]0;owned\a 1 1\n", ":2: unknown command \"\\x1B[2J\\x1B]0;owned\\x07\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A screenshot on the first frame (line 1) shows whether any frame ran.
        const std::string shot = dir + "/shot" + std::to_string(n) + ".png";
        // The increment comes after shot took its number, so bad0.input goes with shot0.png,
        // bad1.input with shot1.png.
        const std::string path =
            script("bad" + std::to_string(n++) + ".input", "0 screenshot " + shot + "\n" + c.script);
        const Outcome refused = run({"--input", path});
        EXPECT_EQ(refused.exitCode, 2) << c.script;
        const std::string expected = "skirmora: " + path + c.says;
        EXPECT_NE(refused.err.find(expected), std::string::npos) << expected << "\n" << refused.err;
        // The script is read before anything else starts: its line is the only one.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_FALSE(exists(shot)) << c.script;
    }
}

TEST_F(InputScriptProgramTest, TheSameScriptAndSeedGiveTheSameFramesByteForByte) {
    // Stage 1 draws its trees and some enemies' places at random; a tap closes the support offer.
    const std::string path = script("same.input",
                                    "30 tap 1984 1068\n"
                                    "60 drag 1400 700 900 600 10\n"
                                    "90 screenshot " +
                                        dir +
                                        "/frame90.png\n"
                                        "90 quit\n");
    std::vector<std::string> shots;
    // Seed 7 runs twice for the equality; seed 8 shows that the seed changes the picture, without
    // which the equality would prove little.
    for (const char* seed : {"7", "7", "8"}) {
        const Outcome played = run({"--stage", "1", "--seed", seed, "--input", path});
        ASSERT_EQ(played.exitCode, 0) << played.err;
        // Every run writes the same frame90.png, so its bytes must be taken before the next run
        // overwrites them.
        shots.push_back(readFile(dir + "/frame90.png"));
        ASSERT_FALSE(shots.back().empty());
    }
    // Comparing inside EXPECT_TRUE keeps the raw PNG bytes out of a failure's output, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(shots[0] == shots[1]) << "two runs with seed 7 drew different frames";
    EXPECT_FALSE(shots[0] == shots[2]) << "seed 8 drew what seed 7 drew";
}

TEST_F(InputScriptProgramTest, ARecordedSessionPlaysAgainTheSame) {
    const std::string path = script("played.input",
                                    "30 tap 1984 1068\n"
                                    "50 drag 1400 700 1000 650 7\n"
                                    "70 down 1 600 600\n"
                                    "75 move 1 650 640\n"
                                    "80 up 1 700 700\n"
                                    "90 key Escape\n"
                                    "100 tap 1184 667\n"
                                    "120 quit\n");
    const std::string recording = dir + "/recorded.input";
    // This run is both the reference picture and the source of the recording.
    const Outcome first = run(
        {"--stage", "1", "--seed", "3", "--input", path, "--record", recording, "--screenshot", dir + "/first.png"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string recorded = readFile(recording);
    // A drag is recorded as finger 1's touches: 7 frames from frame 50 put its up at 57. That
    // frees finger 1 for the script's own down at 70. Taps and keys keep their form.
    for (const char* line : {"30 tap 1984 1068\n", "50 down 1 1400 700\n", "57 up 1 1000 650\n", "70 down 1 600 600\n",
                             "75 move 1 650 640\n", "90 key Escape\n", "100 tap 1184 667\n", "120 quit\n"})
        EXPECT_NE(recorded.find(line), std::string::npos) << line << "\n" << recorded;

    // Stage and seed are given again, so the input file is the one thing that differs in what the
    // game is fed.
    const Outcome again =
        run({"--stage", "1", "--seed", "3", "--input", recording, "--screenshot", dir + "/again.png"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::string a = readFile(dir + "/first.png"), b = readFile(dir + "/again.png");
    // Two empty reads would compare equal and pass for a faithful replay.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "the recording played to another frame";
}

} // namespace
