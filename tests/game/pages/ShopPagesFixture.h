#pragma once

#include <memory>
#include <string>

#include "PagesFixture.h"
#include "support/LocalServer.h"
#include "tests/game/LocalAccount.h"

namespace ember {
class Node;
namespace ui {
class Widget;
}
} // namespace ember
class ServerClock;

// The shop and event pages over the title stand-in, at the game's design size, with the
// server clock at a chosen moment (it stands still unless a test moves it).
class ShopPagesTest : public PagesTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // "YYYY-MM-DD HH:MM:SS" of the server clock; it then runs from there as `now` moves.
    void setServerTime(const std::string& text);
    void advanceClock(int seconds) { now += seconds; }
    // A finger down and up on the centre of a node, through the view as a screen delivers it;
    // fails when there is no node to tap.
    testing::AssertionResult tap(ember::Node* node);
    void tapAt(float x, float y);
    static ember::Node* find(ember::Node* root, const std::string& name);
    static std::string textOf(ember::Node* root, const std::string& name);
    // A local game server with an account this device holds: the client asks it from here on.
    void useLocalAccount();
    // The account's integer field as its server keeps it.
    long long accountField(const std::string& name) const;

    long long now = 1700000000;
    std::unique_ptr<testing_support::LocalServer> localServer;
    game_test::LocalAccount account;

private:
    // Given back at the end, so the later tests of the program find the clock as it was.
    ServerClock* previousClock = nullptr;
    bool previousSynced = false;
    bool previousFailed = true;
};
