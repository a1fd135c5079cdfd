// Against a local game server: the account fetch of an account that changed, failed once (the
// stale stored base is neither loaded nor sent, and a retry loads the server's), and work
// asked for before the clock is synchronised (nothing starts or is paid until it is).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "HubFixture.h"

namespace {

// The tests script the local server's replies and faults, act on the hub as a player would, and
// then run frames until the hub has dealt with the answer.
class AccountFetchTest : public HubTest {
protected:
    int kindCount(int unitType) const {
        int count = 0;
        for (Movable* building : hub->buildings)
            if (building->unitType == unitType) ++count;
        return count;
    }
    // Steps one frame of 1/60 s before each check, so the hub's per-frame work goes on while the
    // test waits. The condition runs many times and should only read state.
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
    // The device's copy differs from the server's in ways the checks can see: its castle has level
    // 0 instead of 2, and it has two buildings of type 11.
    store()->setStringForKey("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_11/0/21/18_");
    store()->setBoolForKey("KEY_BATTLE_DATA_INVALIDATE", true);
    game()->battleDataLoaded = false;
    // With both loaded flags off, a later true value of dataLoaded can only come from a load made
    // during this test.
    hub->dataLoaded = false;
    server->setFault("getuserdata", "500");
    // The log is emptied after the setup's own save, which does contain "buildings=", so the
    // search below sees only what the failed fetch sent.
    server->clearLog();

    hub->refreshData();
    ASSERT_TRUE(waitFor([&] { return popup("accountFetchFailed") != nullptr; }));
    EXPECT_EQ(toast(), "The server did not answer. Please try again.");
    EXPECT_FALSE(hub->dataLoaded);
    EXPECT_EQ(kindCount(11), 1) << "the stale base's two mines came in";
    EXPECT_FALSE(hub->waitingForUserData) << "no later reply may take the account's branch";
    // The mark has to outlive the failure, because the stored base is still the wrong one. The
    // default is false, so a key that was removed fails this check too.
    EXPECT_TRUE(store()->getBoolForKey("KEY_BATTLE_DATA_INVALIDATE", false));
    for (const std::string& body : saves())
        EXPECT_EQ(body.find("buildings="), std::string::npos) << "the stale base went to the server: " << body;
    // An unrelated reply later loads nothing.
    hub->serverReplyState = 3;
    frames(20);
    EXPECT_FALSE(hub->dataLoaded);

    // Takes the scripted fault away, so the retry started by the popup's button gets the server's
    // real answer.
    server->clearScript();
    ASSERT_TRUE(tap(find(popup("accountFetchFailed"), "btnYes")));
    ASSERT_TRUE(waitFor([&] { return hub->dataLoaded; }));
    EXPECT_EQ(popup("accountFetchFailed"), nullptr);
    EXPECT_EQ(store()->getStringForKey("KEY_BUILDINGS", ""), "7/2/14/15_10/0/20/12_");
    EXPECT_EQ(kindCount(10), 1);
    EXPECT_EQ(kindCount(11), 1);
    bool castleOfTheServer = false;
    // Type and level are tested on the same building, since the stale base has a castle as well,
    // only at level 0.
    for (Movable* building : hub->buildings) castleOfTheServer |= building->unitType == 7 && building->level == 2;
    EXPECT_TRUE(castleOfTheServer);
    // The default is true here, so the check passes only if false was really stored.
    EXPECT_FALSE(store()->getBoolForKey("KEY_BATTLE_DATA_INVALIDATE", true));
}

TEST_F(AccountFetchTest, WorkAskedForBeforeTheClockIsSynchronisedWaitsForIt) {
    store()->setBoolForKey("KEY_WORKER_BOUGHT", true);
    // The farm, the tree and the castle must all be in work at once in the second round, so the
    // worker count must not be what stops one of them.
    hub->workerCount = 4;
    game()->setGold(100000);
    game()->setLumber(100000);
    Movable* tree = hub->plantTree(30, 8);
    ASSERT_NE(tree, nullptr);
    Movable* castle = nullptr;
    for (Movable* building : hub->buildings)
        if (building->unitType == 7) castle = building;
    ASSERT_NE(castle, nullptr);
    auto placeFarm = [&] {
        // A refused confirmation leaves the placement open in state 2. The second round therefore
        // confirms the same ghost again and does not start a new placement.
        ASSERT_TRUE(hub->placementState == 2 || hub->startPlacingKind(2));
        world->placementGhost->setPosition(ember::Vec2(1500.0f, 300.0f));
        // Moving the ghost does not by itself judge the new tile; this call brings placementValid
        // up to date before the confirmation relies on it.
        world->updatePlacementGhost();
        ASSERT_TRUE(world->placementValid);
        hub->onConfirmPlacement();
    };
    auto cutTree = [&] {
        // onCutTree() takes no argument and works on the building whose buttons are shown, so the
        // tree has to be picked first. The castle's upgrade follows the same order.
        hub->showBuildingButtons(tree);
        hub->onCutTree();
    };
    auto upgradeCastle = [&] {
        hub->showBuildingButtons(castle);
        hub->onUpgradeBuilding();
    };

    const std::vector<std::function<void()>> starts = {placeFarm, cutTree, upgradeCastle};
    client->timeSynced = false;
    server->clearLog();
    // The three starts run without a synchronised clock. An end time is the server's time plus a
    // duration, so none can be set yet and none may be paid for.
    for (const auto& start : starts) ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(toast(), "The server did not answer. Please try again.");
    EXPECT_EQ(game()->getGold(), 100000) << "nothing is paid for work that did not start";
    EXPECT_EQ(game()->getLumber(), 100000);
    EXPECT_EQ(tree->baseTimerState, 0);
    EXPECT_EQ(castle->baseTimerState, 0);
    for (Movable* building : hub->buildings) EXPECT_NE(building->unitType, 9) << "a farm without an end";
    EXPECT_EQ(hub->placementState, 2) << "the placement waits to be confirmed again";

    ASSERT_TRUE(waitFor([&] { return client->timeSynced; })) << "the hub asked for the clock";
    // Read once, before the jobs start, because the end times below are expected to be exactly
    // this moment plus each job's seconds, such as 10 for the tree.
    const int64_t now = client->getServerTime();
    for (const auto& start : starts) ASSERT_NO_FATAL_FAILURE(start());
    Movable* farm = nullptr;
    for (Movable* building : hub->buildings)
        if (building->unitType == 9) farm = building;
    ASSERT_NE(farm, nullptr);
    EXPECT_DOUBLE_EQ(farm->baseTimerEnd, static_cast<double>(now + BattleHud::getCompleteTime(9, 0)));
    EXPECT_DOUBLE_EQ(tree->baseTimerEnd, static_cast<double>(now + 10));
    EXPECT_EQ(castle->baseTimerState, 1);
    EXPECT_DOUBLE_EQ(castle->baseTimerEnd, static_cast<double>(now + BattleHud::getCompleteTime(7, 1)));
    EXPECT_LT(game()->getGold(), 100000);
}

TEST_F(AccountFetchTest, AShieldTheServerDoesNotGrantChargesNoGemsAndSaysSo) {
    // A null reply or fault means that nothing of that sort is scripted for the case. The last
    // case ends at 380 gems and not 500, because the server's answer carries its own figure.
    const struct {
        const char* what;
        const char* reply;
        const char* fault;
        int gems; // after it
    } cases[] = {
        {"refused", "{\"error\":\"invalid value\"}", nullptr, 500},
        {"a server error page", nullptr, "500", 500},
        // Paid from an older copy's gems: the device takes the server's figure, and gives nothing back on it.
        {"refused as an older copy's", "{\"error\":\"stale copy\",\"gem\":380}", nullptr, 380},
    };
    store()->setBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", true);
    for (const auto& c : cases) {
        // Drops the previous case's reply or fault; without this the second case would still have
        // the first one's scripted reply.
        server->clearScript();
        if (c.reply) server->setReply("addshield", c.reply);
        if (c.fault) server->setFault("addshield", c.fault);
        store()->setStringForKey("KEY_SHIELD_END_TIME_STR", "");
        game()->setGem(500);
        hub->showDefenceRecord();
        ember::Node* buy = find(popup("defenceRecordPopup"), "btnBuyShieldGem");
        ASSERT_NE(buy, nullptr) << c.what;
        const int price = std::atoi(textOf(find(buy, "lblGemCount")).c_str());
        // The price is read from the button's label. If it were 0, an unchanged gem count would
        // prove nothing.
        ASSERT_GT(price, 0) << c.what;
        hub->onBuyShieldWithGems(buy);
        ASSERT_TRUE(waitFor([&] { return !hub->shieldRequested; })) << c.what;
        EXPECT_EQ(game()->getGem(), c.gems) << c.what << ": no gems are taken";
        EXPECT_EQ(toast(), "No shield was bought and your gems were not spent.") << c.what;
        EXPECT_EQ(store()->getStringForKey("KEY_SHIELD_END_TIME_STR", ""), "") << c.what << ": no shield";
        // The next pass looks the popup up by name again, so this one must be gone by then.
        hub->closePopup();
    }
}

// The rankings open from the log button and from the trophy counter, as a finger taps them.
TEST_F(AccountFetchTest, TheTrophyCounterAndTheLogButtonOpenTheRankings) {
    store()->setBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", true);
    for (const char* button : {"btnTrophy", "btnDefence"}) {
        // The request is searched for in the whole log, so the log is emptied for each button;
        // otherwise the first button's request would count for the second.
        server->clearLog();
        ASSERT_TRUE(tap(find(hub, button))) << button;
        ASSERT_TRUE(waitFor([&] { return popup("defenceRecordPopup") != nullptr; })) << button;
        bool asked = false;
        for (const auto& request : server->requests()) asked |= request.path == "/qx/findtopplayers/";
        EXPECT_TRUE(asked) << button;
        EXPECT_NE(find(popup("defenceRecordPopup"), "svTopRank"), nullptr) << button;
        hub->closePopup();
    }
}

TEST_F(AccountFetchTest, AReplyHandlesEveryRequestItAnswersInTurn) {
    store()->setBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", true);
    hub->defenceRecordRequested = true;
    hub->shieldRequested = true;
    // Two requests are marked as waiting and one reply is set by hand. State 3 is a reply to be
    // handled and 4 a handled one, so a handler that stopped after the first request would leave
    // shieldRequested true.
    hub->serverReplyState = 3;
    ASSERT_TRUE(waitFor([&] { return hub->serverReplyState == 4; }));
    EXPECT_FALSE(hub->defenceRecordRequested);
    EXPECT_NE(popup("defenceRecordPopup"), nullptr);
    EXPECT_FALSE(hub->shieldRequested) << "the shield's flag is handled by the same reply";
}

// A revenge on a base the server will not let be raided now (shielded, resting, under another's
// raid) is no raid: the hub says so and stays, and the revenge's price is not taken.
TEST_F(AccountFetchTest, ARevengeOnABaseThatCannotBeRaidedNowStaysAndChargesNothing) {
    // Makes a second account with a stored base and an eight-hour shield, and returns its id. The
    // id starts the stored record below and is also the name of the row to tap.
    const std::string raider = otherAccount("Raider", {{"saveuser", "buildings=7/1/10/10"}, {"addshield", "hour=8"}});
    ASSERT_FALSE(raider.empty());
    store()->setBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", true);
    store()->setStringForKey("KEY_DEFENCE_RECORD", raider + "/Raider/2/-12/300/40_");
    game()->setGold(5000);
    hub->showDefenceRecord();
    ASSERT_TRUE(tap(find(popup("defenceRecordPopup"), raider)));
    // The expected text comes from the language tables, so the test does not depend on the
    // language in use.
    const std::string refused = LanguageManager::getInstance()->getString("base cannot be raided now");
    ASSERT_TRUE(waitFor([&] { return toast() == refused; })) << toast();
    EXPECT_EQ(game()->getGold(), 5000);
    EXPECT_EQ(game()->gameMode, -1);
    EXPECT_FALSE(game()->isRevenge);
    EXPECT_EQ(game()->battleHud, hub) << "the hub stays";
}

} // namespace
