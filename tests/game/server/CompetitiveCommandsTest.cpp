/*
 * Drives the server manager through raid searches, shields, rankings and player-made maps, and
 * checks what each reply leaves in the game, the pages and the local store. Some tests let the
 * test server work on accounts registered on the spot; others give it a fixed reply with setReply
 * to feed in values at the edge of a range or badly formed ones. Requests return before their
 * replies, so a test presets a state field, sends, and waits for the state to change before
 * reading results. Pages are reached through the pointers in ServerPages, which a test sets before
 * it sends.
 */
#include "ServerClientFixture.h"

#include "ember/core/StringUtils.h"
#include "ember/network/HttpClient.h"
#include "game/server/SplitText.h"

namespace {

// Saves an account on the server under its own identity, then becomes nobody again.
void makeAccount(BuggyServerManager* manager, const std::string& id, const std::string& fields) {
    manager->userId = id;
    manager->saveUser(fields);
}

TEST_F(ServerClientTest, RaidSearchFindsAnOpponentWithLoot) {
    ServerPages::get().title = &title;
    // The state goes back to 0 in each round, or the wait for Target would end at once on the 3
    // left by Raider. After the loop userId is Target's, the last one registered, and that is why
    // it can be read as the target below.
    for (const char* name : {"Raider", "Target"}) {
        title.registrationState = 0;
        manager->userId = "-1";
        manager->registerUser(name);
        ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    }
    std::string target = manager->userId;
    ASSERT_TRUE(server->storeField(target, "trophy", "950"));
    makeAccount(manager, target,
                "gold=2000&tree=1000&buildings=castle&" +
                    BuggyServerManager::formField("hdck", "_47/0/-1/-1_") + "&deck=1/2_3/4");
    // Nothing waits on the save's own result, so the request count does it: two registrations and
    // one save. Searching earlier could find Target without its gold and castle.
    ASSERT_TRUE(waitForRequests(3));
    // The search must not run as Target, whose id is still in userId, or the account would be
    // looking for itself.
    manager->userId = "1000";
    game->matchState = 2;
    manager->findMatch(900);
    ASSERT_TRUE(waitFor([&] { return game->matchState == 3; }));
    EXPECT_EQ(game->enemyId, target);
    EXPECT_EQ(game->enemyName, "Target");
    EXPECT_EQ(game->enemyTrophy, 950);
    // A searched opponent offers half of its stock here: 1000 of the 2000 gold and 500 of the 1000
    // tree.
    EXPECT_EQ(game->enemyLootGold, 1000);
    EXPECT_EQ(game->enemyLootLumber, 500);
    EXPECT_EQ(game->enemyBuildings, "castle");
    EXPECT_EQ(game->enemyHeroDeck, "_47/0/-1/-1_");
    EXPECT_EQ(game->enemyRecordId.size(), 24u);

    // Loot of a loaded base: a third, capped at 500; none for a revenge or behind a shield.
    ServerPages::get().baseHub = &hub;
    // The same account gives other loot on this path: 300 of its 1000 tree, while 2000 gold at
    // that rate would be 600 and so stops at 500.
    manager->requestOpponentData("id=" + target + "&name=1&trophy=1&gold=1&tree=1&hdck=1&buildings=1");
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_EQ(game->enemyLootGold, 500);
    EXPECT_EQ(game->enemyLootLumber, 300);
    // Cleared before each request, so that the next wait ends on its own reply and not on the 3 of
    // the one before.
    hub.serverReplyState = 0;
    game->isRevenge = true;
    manager->requestOpponentData("id=" + target + "&name=1&gold=1&tree=1");
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_EQ(game->enemyLootGold, 0);
    // Put back so that the zero loot of the next case comes from the shield alone.
    game->isRevenge = false;

    // The shield is judged against the server time the manager holds. Setting it to the present
    // makes a shield_end 3600 seconds ahead one that is still running.
    manager->setServerTimeFromText(manager->formatTime(time(nullptr)));
    server->setReply("getuserdata", R"({"id":"7","name":"S","gold":2000,"tree":1000,"shield_end":")" +
                                        manager->formatTime(time(nullptr) + 3600) + "\"}");
    hub.serverReplyState = 0;
    manager->requestOpponentData("id=7");
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_EQ(game->enemyLootGold, 0);
    EXPECT_EQ(game->enemyLootLumber, 0);

    // Another player's line-up with a hero type out of range is refused whole.
    server->setReply("getuserdata", R"({"id":"7","name":"S","gold":10,"tree":10,"hdck":"_200/0/-1/-1_"})");
    hub.serverReplyState = 0;
    // A marker value: if any part of the refused reply were taken over, the name would become S.
    // The reply state likewise stays at 0, so the wait has to watch errorCode instead.
    game->enemyName = "before";
    manager->requestOpponentData("id=7");
    ASSERT_TRUE(waitFor([&] { return manager->errorCode == 2; }));
    EXPECT_EQ(game->enemyName, "before");
    EXPECT_EQ(hub.serverReplyState, 0);
}

// Nobody is registered in this test, so the search has no one to offer and ends in state 6 instead
// of 3.
TEST_F(ServerClientTest, RaidSearchWithoutOpponentFails) {
    game->matchState = 2;
    manager->findMatch(100);
    ASSERT_TRUE(waitFor([&] { return game->matchState == 6; }));
}

TEST_F(ServerClientTest, TopPlayersAndShield) {
    ServerPages::get().baseHub = &hub;
    // The limit on trophies is inclusive: 100000 stays and 100001 is dropped, with its id, so the
    // two lists still match by index. The rest keep the order of the reply, although the higher
    // score comes last.
    server->setReply("findtopplayers",
                     R"({"result":[{"id":"1","name":"a","trophy":99999},)"
                     R"({"id":"2","name":"b","trophy":100001},{"id":"3","name":"c","trophy":100000}]})");
    manager->requestTopPlayers(3);
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_EQ(hub.topPlayerIds, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(hub.topPlayerTrophies, (std::vector<int>{99999, 100000}));

    ServerPages::get().title = &title;
    manager->userId = "-1";
    manager->registerUser("Shielded");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    hub.serverReplyState = 0;
    // The end of the shield depends on the second in which the request is handled. Reading the
    // clock before and after gives bounds that hold however slow the run is: 8 hours, or 28800
    // seconds, past each reading.
    int64_t before = time(nullptr);
    manager->addShield(8);
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_GE(hub.shieldEndTime, before + 8 * 3600);
    EXPECT_LE(hub.shieldEndTime, time(nullptr) + 8 * 3600);
}

TEST_F(ServerClientTest, RankingsFromTheServer) {
    ServerPages::get().title = &title;
    ServerPages::get().heroPage = &heroPage;
    manager->userId = "-1";
    manager->registerUser("Champion");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    store()->setStringForKey("KEY_Name", "Champion");
    // This line-up comes back from the server as Champion's team in the ranking and again as the
    // opponent's data.
    store()->setStringForKey("KEY_UNITS_HERO_DECK", "_47/0/-1/-1_");

    manager->saveArenaScore(300);
    // The record id is stored once the score save is answered, so the ranking asked for next
    // already holds the 300.
    ASSERT_TRUE(waitFor([&] { return !store()->getStringForKey("KEY_ARENA_RID").empty(); }));
    manager->requestArenaRank();
    ASSERT_TRUE(waitFor([&] { return title.rankReceived; }));
    EXPECT_EQ(title.rankListText, "Champion_300,");
    EXPECT_EQ(title.rankTotal, 1);
    EXPECT_EQ(title.ownRank, 0);

    // The server counts from its own 1,000, whatever the game reckons: a win over a stronger opponent.
    manager->savePvp6Result(true, 1200, 4000);
    // The 1010 is the server's 1000 plus 10 for the win; the 1200 passed in does not show in it.
    ASSERT_TRUE(waitFor([&] { return store()->getIntegerForKey("KEY_PVP6_TROPHY", 0) == 1010; }));
    manager->pvp6TicketsAfterRank = true;
    // With the flag above set, state 3 arrives only after two replies, the ranking and then the
    // tickets, so this one wait covers both.
    heroPage.arenaRequestState = 2;
    manager->requestPvp6Rank();
    ASSERT_TRUE(waitFor([&] { return heroPage.arenaRequestState == 3; }));
    EXPECT_EQ(heroPage.pvp6RankNames, (std::vector<std::string>{"Champion"}));
    EXPECT_EQ(heroPage.pvp6RankTrophies, (std::vector<int>{1010}));
    EXPECT_EQ(heroPage.pvp6RankTeams, (std::vector<std::string>{"_47/0/-1/-1_"}));
    // The server counts the place from 0, as the game shows it plus one.
    EXPECT_EQ(heroPage.pvp6MyRank, 0);
    EXPECT_EQ(store()->getIntegerForKey("KEY_PVP6_TROPHY", 0), 1010);
    // The first ranking chained the ticket request, whose reply set the state.
    EXPECT_FALSE(manager->pvp6TicketsAfterRank);
    EXPECT_EQ(manager->pvp6Tickets, 3);
    EXPECT_EQ(server->requests().back().path, "/qx/getuserdata/");

    heroPage.arenaRequestState = 2;
    manager->findPvp6Match();
    ASSERT_TRUE(waitFor([&] { return heroPage.arenaRequestState == 3; }));
    // Champion's is the only line-up saved for this mode, so the search returns the player's own.
    // For pvp12 nothing was saved, and that search ends in 6.
    EXPECT_EQ(manager->pvpOpponentData, "_47/0/-1/-1_");
    EXPECT_EQ(manager->pvpOpponentTrophy, 1010);

    heroPage.arenaRequestState = 2;
    manager->findPvp12Match();
    ASSERT_TRUE(waitFor([&] { return heroPage.arenaRequestState == 6; }));
}

TEST_F(ServerClientTest, RankingTextsAreReadEntryByEntry) {
    ServerPages::get().heroPage = &heroPage;
    // Commas part the entries and bars the fields, and an entry adds only the fields it has. The
    // empty entry gives a name, "|5" a name and a trophy, and the last one all three, so the lists
    // end with 3, 2 and 1 items. Type 999 is no hero, so that team is replaced by "_".
    server->setReply("getp6rank", R"({"names":",|5,Bad|9|_999/0_","you":"4","total":3})");
    server->setReply("getp12rank", R"({"names":",|5","total":1})");
    manager->requestPvp6Rank();
    manager->requestPvp12Rank();
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(heroPage.pvp6RankNames, (std::vector<std::string>{"", "", "Bad"}));
    EXPECT_EQ(heroPage.pvp6RankTrophies, (std::vector<int>{5, 9}));
    EXPECT_EQ(heroPage.pvp6RankTeams, (std::vector<std::string>{"_"}));
    EXPECT_EQ(heroPage.pvp6MyRank, 4);
    EXPECT_EQ(heroPage.pvp6RankTotal, 3);
    EXPECT_EQ(heroPage.pvp12RankNames, (std::vector<std::string>{"Unknown"}));

    server->setReply("getuserdata", R"({"pvp_rwd_6":"_","pvp6Ticket":2,"pvp6_refill_start_time":"100"})");
    manager->requestPvp6Ticket();
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(heroPage.pvp6RewardText, "_");
    EXPECT_EQ(manager->pvp6Tickets, 2);
    EXPECT_EQ(manager->pvp6RefillStartTime, "100");
    // A clearing save the reply sent has been answered, and so logged, once the client is idle.
    ASSERT_TRUE(ember::network::HttpClient::getInstance()->waitUntilIdle(30.0));
    EXPECT_EQ(server->requests().size(), 3u) << "a one-character reward is not cleared again";
}

TEST_F(ServerClientTest, CustomMapsUploadListDownloadRateAndDelete) {
    // Maps are the uploading account's: the player registers first.
    ServerPages::get().title = &title;
    manager->userId = "-1";
    manager->registerUser("Mapper");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    // The text is full of characters that mean something in a form body: & and = would split it,
    // %41 would turn into A and + into a space. Getting it back unchanged shows that it was
    // escaped on the way.
    const std::string mapText = "w=3&h=2\ntiles=1,2,%41+_";
    manager->uploadMap("Fort & Field", mapText);
    ASSERT_TRUE(waitFor([&] { return manager->mapUploadState == 2; }));
    // A name already taken gives state 3, and the download below still returns the first text, so
    // the second upload replaced nothing.
    manager->uploadMap("Fort & Field", "other");
    ASSERT_TRUE(waitFor([&] { return manager->mapUploadState == 3; }));

    manager->requestMapList(0);
    ASSERT_TRUE(waitFor([&] { return manager->mapListState == 2; }));
    auto fields = splitText(manager->receivedMapList, "_");
    ASSERT_EQ(fields.size(), 7u);
    std::string mapId = fields[0];
    EXPECT_EQ(fields[1], "Fort & Field");

    manager->downloadMap(mapId);
    ASSERT_TRUE(waitFor([&] { return manager->mapDownloadState == 2; }));
    EXPECT_EQ(manager->downloadedMapData, mapText);

    manager->reportMapResult(mapId, 1, 0, 1, 0);
    EXPECT_EQ(manager->mapDownloadState, -1);
    manager->requestMapList(2);
    ASSERT_TRUE(waitFor([&] { return manager->mapListState == 2 && manager->mapDownloadState == -1; }));
    // Back at -1, the state can reach 2 only through a reply that arrives from here on, so the
    // list read below is not an earlier one.
    manager->mapListState = -1;
    manager->requestMapList(2);
    ASSERT_TRUE(waitFor([&] { return manager->mapListState == 2; }));
    fields = splitText(manager->receivedMapList, "_");
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[2], "1");

    manager->deleteMap(mapId);
    // Sent without waiting for the delete, so the test counts on the two being handled in order.
    // State 1 is the answer for a map that is gone.
    manager->downloadMap(mapId);
    ASSERT_TRUE(waitFor([&] { return manager->mapDownloadState == 1; }));
    manager->requestMapList(1);
    ASSERT_TRUE(waitFor([&] { return manager->mapListState == 2; }));
    // An empty list is still a success: the state is 2 and the text is empty.
    EXPECT_EQ(manager->receivedMapList, "");
}

TEST_F(ServerClientTest, MapRepliesSetTheirStates) {
    struct Case {
        const char* reply;
        int state;
    } uploads[] = {{R"({"result":"upload success"})", 2},
                   {R"({"result":"fail"})", 1},
                   {R"({"error":"map exist"})", 3},
                   {R"({"error":"other"})", 1}};
    // waitForRequests takes the total since the test began, so the count grows by one with each
    // request.
    size_t sent = 0;
    for (const auto& c : uploads) {
        server->setReply("usmpupload", c.reply);
        manager->uploadMap("n", "d");
        ASSERT_TRUE(waitForRequests(++sent));
        EXPECT_EQ(manager->mapUploadState, c.state) << c.reply;
    }
    manager->receivedMapList = "kept";
    // A reply without a result fails the list but leaves the text received earlier in place. The
    // download below differs: an empty object leaves its state at -1.
    server->setReply("getusmprecent", R"({"other":1})");
    manager->requestMapList(0);
    ASSERT_TRUE(waitForRequests(++sent));
    EXPECT_EQ(manager->mapListState, 1);
    EXPECT_EQ(manager->receivedMapList, "kept");
    server->setReply("getusmpget", R"({})");
    manager->downloadMap("x");
    ASSERT_TRUE(waitForRequests(++sent));
    EXPECT_EQ(manager->mapDownloadState, -1);
}

} // namespace
