#pragma once

#include "ember/platform/UserDefault.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Hero records loaded from the store, freed with the list.
struct HeroList {
    explicit HeroList(std::vector<UnitRecord*> list) : records(std::move(list)) {}
    HeroList(const HeroList&) = delete;
    HeroList& operator=(const HeroList&) = delete;
    ~HeroList() {
        for (UnitRecord* record : records) delete record;
    }
    size_t size() const { return records.size(); }
    UnitRecord* operator[](size_t index) const { return records[index]; }
    std::vector<UnitRecord*> records;
};

// The game's server client pointed at a local game server of its own, with
// an empty key-value store and no registered screens.
class ServerClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs the main thread until the condition holds (callbacks run there).
    static bool waitFor(const std::function<bool()>& done, double seconds = 30.0);
    // Until the server has logged this many requests and their answers have been applied.
    bool waitForRequests(size_t count);
    // Until the manager has read a reply to every request the server got, or `seconds` passed
    // (a reply read without the manager's line).
    bool waitForReplies(double seconds = 5.0);
    static void wipeStore();
    static ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

    std::unique_ptr<testing_support::LocalServer> server;
    BuggyServerManager* manager = nullptr;
    GameManager* game = nullptr;
    TitleServerFields title;
    HeroPageServerFields heroPage;
    BaseHubServerFields hub;
    BattleHudServerFields hud;
};
