// The program itself, run as a user runs it: its command line and what it leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestPaths.h"

namespace {

using program_run::Outcome;
using program_run::readFile;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::makeTempDir("ProgramTest"); }

    pid_t start(const std::vector<std::string>& args) { return program_run::start(dir, args); }
    Outcome finish(pid_t child) { return program_run::finish(dir, child); }
    Outcome run(const std::vector<std::string>& args) { return finish(start(args)); }

    // Until the program catches SIGTERM (its signal mask in /proc says so), or 30 s.
    static bool waitForTermHandler(pid_t child) {
        for (int i = 0; i < 3000; ++i) {
            std::ifstream status("/proc/" + std::to_string(child) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.compare(0, 7, "SigCgt:") != 0) continue;
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                if (caught & (1ull << (SIGTERM - 1))) return true;
            }
            usleep(10 * 1000);
        }
        return false;
    }

    static bool isPng(const std::string& path) { return readFile(path).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

    std::string dir;
};

TEST_F(ProgramTest, HelpListsTheOptionsWithTheirDefaults) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text :
         {"--headless", "--size WxH", "default 1136x640", "--frames N", "--screenshot FILE", "--resources DIR",
          "--input FILE", "FRAME tap X Y", "FRAME dump FILE", "--record FILE", "--seed N", "--help"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
}

TEST_F(ProgramTest, BadOptionsAreRefusedBeforeAnyFrameSayingWhy) {
    std::ofstream(dir + "/a-file") << "not a folder";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--size", "100x100junk"}, "100x100junk"},
        {{"--size", "100x"}, "--size wants WxH"},
        {{"--size", "0x100"}, "--size wants WxH"},
        {{"--size", "99999999999x100"}, "--size wants WxH"},
        {{"--frames", "99999999999999999999"}, std::strerror(ERANGE)},
        {{"--frames", "12abc"}, "--frames wants a positive whole number"},
        {{"--frames", "-3"}, "--frames wants a positive whole number"},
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
        {{"--record", dir + "/missing/r.input"}, std::string("recording ") + dir + "/missing/r.input"},
        {{"--fast"}, "unknown option"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome refused = run(args);
        EXPECT_EQ(refused.exitCode, 2) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << c.says << "\n" << refused.err;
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
    if (!waitForTermHandler(child)) {
        kill(child, SIGKILL);
        finish(child);
        FAIL() << "the program never started catching SIGTERM";
    }
    usleep(300 * 1000);
    kill(child, SIGTERM);
    const Outcome stopped = finish(child);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_TRUE(isPng(last));
}

TEST_F(ProgramTest, StartsIntoACampaignStageForAScreenshot) {
    const std::string shot = dir + "/stage1.png";
    const Outcome stage =
        run({"--headless", "--size", "320x200", "--stage", "1", "--frames", "5", "--screenshot", shot});
    EXPECT_EQ(stage.exitCode, 0) << stage.err;
    EXPECT_TRUE(isPng(shot));
    const Outcome bad = run({"--headless", "--stage", "12"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--stage wants a stage from 0 to 11"), std::string::npos) << bad.err;
}

} // namespace
