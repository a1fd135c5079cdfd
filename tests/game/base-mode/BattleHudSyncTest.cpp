// The account fetch of an account that changed, against a local game server that fails it
// once: the stale stored base is neither loaded nor sent, and a retry loads the server's.
#include <gtest/gtest.h>

#include <string>

#include "HubFixture.h"

namespace {

class AccountFetchTest : public HubTest {
protected:
    int kindCount(int unitType) const {
        int count = 0;
        for (Movable* building : hub->buildings)
            if (building->unitType == unitType) ++count;
        return count;
    }
    bool waitFor(const std::function<bool()>& done) {
        return testing_support::pumpMainThreadUntil([&] {
            frame(1.0f / 60);
            return done();
        });
    }
};

TEST_F(AccountFetchTest, AFailedFetchAsksToRetryAndLoadsNothingStaleUntilTheRetrySucceeds) {
    // The server's base: a castle of level 2 and a mine; the device still holds another account's.
    client->saveUser("buildings=7/2/14/15_10/0/20/12_");
    saves();
    store()->setStringForKey("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_11/0/21/18_");
    store()->setBoolForKey("KEY_BATTLE_DATA_INVALIDATE", true);
    game()->battleDataLoaded = false;
    hub->dataLoaded = false;
    server->setFault("getuserdata", "500");
    server->clearLog();

    hub->refreshData();
    ASSERT_TRUE(waitFor([&] { return popup("accountFetchFailed") != nullptr; }));
    EXPECT_EQ(toast(), "The server did not answer. Please try again.");
    EXPECT_FALSE(hub->dataLoaded);
    EXPECT_EQ(kindCount(11), 1) << "the stale base's two mines came in";
    EXPECT_FALSE(hub->waitingForUserData) << "no later reply may take the account's branch";
    EXPECT_TRUE(store()->getBoolForKey("KEY_BATTLE_DATA_INVALIDATE", false));
    for (const std::string& body : saves())
        EXPECT_EQ(body.find("buildings="), std::string::npos) << "the stale base went to the server: " << body;
    // An unrelated reply later loads nothing.
    hub->serverReplyState = 3;
    frames(20);
    EXPECT_FALSE(hub->dataLoaded);

    server->clearScript();
    tap(find(popup("accountFetchFailed"), "btnYes"));
    ASSERT_TRUE(waitFor([&] { return hub->dataLoaded; }));
    EXPECT_EQ(popup("accountFetchFailed"), nullptr);
    EXPECT_EQ(store()->getStringForKey("KEY_BUILDINGS", ""), "7/2/14/15_10/0/20/12_");
    EXPECT_EQ(kindCount(10), 1);
    EXPECT_EQ(kindCount(11), 1);
    bool castleOfTheServer = false;
    for (Movable* building : hub->buildings) castleOfTheServer |= building->unitType == 7 && building->level == 2;
    EXPECT_TRUE(castleOfTheServer);
    EXPECT_FALSE(store()->getBoolForKey("KEY_BATTLE_DATA_INVALIDATE", true));
}

} // namespace
