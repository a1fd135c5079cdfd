#include "ember/ember.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/BuildPaths.h"
#include "support/TestPaths.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs the umbrella tool of a source tree; its exit code, its output in `output`.
int runTool(const std::string& root, const std::string& arguments, std::string& output) {
    const std::string out = testing_support::makeTempDir("UmbrellaTool") + "/out";
    const std::string command = "'" + root + "/tools/update-umbrella' " + arguments + " >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    output = readFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The umbrella header must compile on its own and expose the engine's entry points.
TEST(Umbrella, ExposesTheDirector) { EXPECT_NE(ember::Director::getInstance(), nullptr); }

// The header compiled above is the one the tool writes today: no public header is missing.
TEST(Umbrella, IsCurrent) {
    std::string output;
    EXPECT_EQ(runTool(EMBER_SOURCE_DIR, "--check", output), 0) << output;
}

// The check names what is missing and leaves the header alone; writing it makes it current.
TEST(Umbrella, CheckFailsOnAStaleHeaderUntilItIsRewritten) {
    const std::string root = testing_support::makeTempDir("UmbrellaTree");
    writeFile(root + "/tools/update-umbrella", readFile(std::string(EMBER_SOURCE_DIR) + "/tools/update-umbrella"));
    std::filesystem::permissions(root + "/tools/update-umbrella", std::filesystem::perms::owner_all);
    writeFile(root + "/ember/core/Old.h", "#pragma once\n");
    writeFile(root + "/ember/core/New.h", "#pragma once\n");
    writeFile(root + "/ember/core/internal/Detail.h", "#pragma once\n");
    writeFile(root + "/ember/platform/host/sdl/Window.h", "#pragma once\n");
    const std::string stale = "#pragma once\n#include \"ember/core/Old.h\"\n";
    writeFile(root + "/ember/ember.h", stale);

    std::string output;
    EXPECT_EQ(runTool(root, "--check", output), 1);
    EXPECT_NE(output.find("+#include \"ember/core/New.h\""), std::string::npos) << output;
    EXPECT_NE(output.find("ember/ember.h is stale: run tools/update-umbrella"), std::string::npos) << output;
    EXPECT_EQ(readFile(root + "/ember/ember.h"), stale);

    EXPECT_EQ(runTool(root, "", output), 0) << output;
    const std::string written = readFile(root + "/ember/ember.h");
    EXPECT_NE(written.find("#include \"ember/core/New.h\""), std::string::npos) << written;
    EXPECT_NE(written.find("#include \"ember/core/Old.h\""), std::string::npos) << written;
    EXPECT_EQ(written.find("Detail.h"), std::string::npos) << written;
    EXPECT_EQ(written.find("Window.h"), std::string::npos) << written;
    EXPECT_EQ(runTool(root, "--check", output), 0) << output;
    EXPECT_EQ(runTool(root, "--fix", output), 2) << output;
}

} // namespace
