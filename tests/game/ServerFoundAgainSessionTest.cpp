// A game started before its server: the main menu says it is offline, and once the server
// starts the game finds it by itself, on the wall clock, and shows the account.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "PlayedDevice.h"
#include "Played.h"
#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"

namespace {

TEST(ServerFoundAgainSession, AGameStartedBeforeItsServerFindsItWithoutATap) {
    const std::string dir = std::string(SKIRMORA_SESSION_OUTPUT) + "/menu-server-again";
    const std::string home = dir + "-home";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The account is on disk, as a server's accounts are, and there again when it starts.
    std::filesystem::remove_all(home + "-server");
    std::filesystem::create_directories(home + "-server");
    testing_support::LocalServer server({"--db", home + "-server/game.db"});
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(writePlayedDevice(home, server.port(), "Tester"));
    server.kill9();

    const auto started = std::chrono::steady_clock::now();
    const std::string script = std::string(EMBER_SOURCE_DIR) + "/tests/game/sessions/menu-server-again.input";
    // Its frames paced as a player's would be: it waits on the wall clock, most of it idle.
    const pid_t game = program_run::start(dir,
                                          {"--headless", "--size", "592x333", "--seed", "1", "--fps", "30",
                                           "--draw-every", "8", "--input", script},
                                          program_run::localServer(home, server.port()));
    ASSERT_GT(game, 0);
    // The player starts the server once the menu has said it is offline, however slowly the
    // game got there.
    const std::string offlineDump = dir + "/01-offline.json";
    while (!std::filesystem::exists(offlineDump) && std::chrono::steady_clock::now() < started + std::chrono::minutes(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool back = server.restart();
    const program_run::Outcome played = program_run::finish(dir, game);
    ASSERT_TRUE(back);
    ASSERT_EQ(played.exitCode, 0) << played.why();

    program_run::Played session;
    session.dir = dir;
    const rapidjson::Document& offline = session.dump("01-offline.json");
    EXPECT_TRUE(program_run::showsText(offline, "No connection to the game server"));
    EXPECT_FALSE(program_run::showsText(offline, "Game ID")) << "the id makes way for the word";
    const rapidjson::Document& online = session.dump("02-online.json");
    EXPECT_FALSE(program_run::showsText(online, "No connection to the game server"));
    EXPECT_TRUE(program_run::showsText(online, "Game ID: 1")) << "the account's id is back";
    EXPECT_TRUE(played.logged("reached again")) << played.err;
    // One line for the outage, one for its end, beside the start line and the script's own.
    program_run::expectOnlyPlayerLines(
        played, "the main menu before its server",
        {"server http://127\\.0\\.0\\.1:\\d+ cannot be reached: .*", "server http://127\\.0\\.0\\.1:\\d+ reached again after \\d+ failed tries",
         "Title: the server did not answer \\(code -?\\d+\\): .*"});
}

} // namespace
