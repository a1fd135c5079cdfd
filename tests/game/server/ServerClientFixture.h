#pragma once

#include "ember/platform/UserDefault.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/GameManager.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// The game's server client pointed at a local game server of its own, with
// an empty key-value store and no registered screens.
class ServerClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs the main thread until the condition holds (callbacks run there).
    static bool waitFor(const std::function<bool()>& done, double seconds = 10.0);
    // Until the server has logged this many requests and their answers have been applied.
    bool waitForRequests(size_t count);
    static void wipeStore();
    static ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

    std::unique_ptr<testing_support::LocalServer> server;
    skirmora::BuggyServerManager* manager = nullptr;
    skirmora::GameManager* game = nullptr;
    skirmora::TitleServerFields title;
    skirmora::HeroPageServerFields heroPage;
    skirmora::BaseHubServerFields hub;
    skirmora::BattleHudServerFields hud;
};
