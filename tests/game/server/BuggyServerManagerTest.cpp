/*
 * Runs the server manager's commands against a local HTTP server and checks both ends: the
 * requests as that server recorded them, and what the replies leave in the game, the store and the
 * screens. A typical test fills the store and the manager, may set a canned reply or a fault,
 * sends a command, waits, then compares. The counts given to waitForRequests are totals for the
 * whole test, not per command. Screens get replies through ServerPages, so a test that waits on a
 * screen's state registers it first. Tests that read the log share one buffer, which they clear
 * before installing the watcher. The last test needs no server and checks how ports are read from
 * the environment.
 */
#include "ServerClientFixture.h"

#include "ember/core/Log.h"
#include "ember/network/HttpClient.h"

#include <cstdlib>
#include <mutex>

namespace {

// Guards s_logLines. Every read, write and clear of the buffer takes it, so log lines may arrive
// while a test body is looking.
std::mutex s_logMutex;
// Outlives the single test, so lines stay from one test to the next until a test clears them.
std::vector<std::string> s_logLines;

// Passed to ember::setLogWatcher as a plain function pointer, which is why the buffer is at
// namespace scope. The text is copied into a string, so the checks don't depend on how long the
// caller's buffer lives.
void captureLog(const char* line) {
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_logLines.emplace_back(line);
}

// Looks for the text anywhere inside a line, so a check may name just a fragment such as
// "password=". The lock is held for the whole scan, because a line added meanwhile could move the
// vector's storage.
bool logMentions(const std::string& text) {
    std::lock_guard<std::mutex> lock(s_logMutex);
    for (const auto& line : s_logLines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Every command's path and body, byte for byte, as the server received them.
TEST_F(ServerClientTest, CommandsAreFramedByteForByte) {
    store()->setStringForKey("KEY_RID", "abc123");
    store()->setStringForKey("KEY_SAVED_ID", "1001");
    // The space, '&' and '=' would break a form body if sent raw. Bodies that carry this name must
    // show it as Ann%20%26%20Bob%3D1.
    store()->setStringForKey("KEY_Name", "Ann & Bob=1");
    store()->setStringForKey("KEY_UNITS_HERO_DECK", "_47/0/-1/-1_");
    // The two trophy counts differ so that a mix-up shows: the match search for PVP6 must send
    // trophy=40, the one for PVP12 trophy=12.
    store()->setIntegerForKey("KEY_PVP6_TROPHY", 40);
    store()->setIntegerForKey("KEY_PVP12_TROPHY", 12);
    game->setGem(5);
    game->setGold(30);
    manager->userId = "1001";
    manager->rid = "abc123";

    // What a full account request asks for, in the order it is sent. It begins with '&' because it
    // follows the _id pair directly.
    const std::string userDataFlags =
        "&name=1&trophy=1&arena_clr_cnt=1&stage_clr_idx=1&buildings=1&inventory=1&deck=1&hdck=1&hivt=1&gem=1&gold=1"
        "&tree=1&spc_units=1&defence_record=1&search_state=1&search_items=1&attend=1&gift_day=1&post=1&ban=1"
        "&shield_end=1&first_launch_date=1&mission_claim=1&base_tour=1";
    // One command and the single request it must produce. The position in the table is also the
    // position expected in the server's list.
    struct Case {
        std::function<void()> send;
        const char* method;
        std::string path;
        std::string body;
    };
    // Field numbers, not values: 1 is gold and 0 is gem. The body must follow the order of the
    // list, gold=30 before gem=5, and not the numeric order.
    std::vector<int> goldThenGem = {1, 0};
    // 7 is the search state. 99 matches no field and must add nothing to the body, not even a
    // stray '&'.
    std::vector<int> searchState = {7, 99};
    // 11 is the hero deck. Its slashes are escaped as %2F while '_' and '-' stay as they are.
    std::vector<int> heroDeck = {11};
    // A named string because rename can write to its argument; a name that isn't empty must come
    // back unchanged.
    std::string renamed = "New One";
    std::vector<Case> cases = {
        {[&] { manager->registerUser("Ann&x=1"); }, "POST", "/qx/saveuser/", "id=1001&name=Ann%26x%3D1"},
        {[&] { manager->rename(renamed); }, "POST", "/qx/rename/", "_id=abc123&id=1001&name=New%20One"},
        {[&] { manager->saveUser("gem=5"); }, "POST", "/qx/saveuser/", "_id=abc123&id=1001&gem=5"},
        // The gems the save before sent are the figure the device knows now.
        {[&] { manager->saveUserData(goldThenGem); }, "POST", "/qx/saveuser/",
         "_id=abc123&id=1001&gold=30&gem=5&known_gem=5"},
        {[&] { manager->saveUserData(searchState); }, "POST", "/qx/saveuser/", "_id=abc123&id=1001&search_state=000"},
        {[&] { manager->saveUserData(heroDeck); }, "POST", "/qx/saveuser/",
         "_id=abc123&id=1001&hdck=_47%2F0%2F-1%2F-1_"},
        {[&] { manager->requestUserData(); }, "POST", "/qx/getuserdata/", "_id=abc123" + userDataFlags},
        {[&] { manager->requestUserDataFields("gem=1&trophy=1"); }, "POST", "/qx/getuserdata/",
         "_id=abc123&gem=1&trophy=1"},
        {[&] { manager->checkPlayId("G:12"); }, "POST", "/qx/checkplayid/", "playid=G%3A12"},
        {[&] { manager->findMatch(1200); }, "POST", "/qx/findmatch/", "id=1001&trophy=1200"},
        {[&] { manager->requestOpponentData("id=1002&name=1"); }, "POST", "/qx/getuserdata/", "id=1002&name=1"},
        {[&] { manager->requestTopPlayers(20); }, "POST", "/qx/findtopplayers/", "count=20"},
        {[&] { manager->addShield(8); }, "POST", "/qx/addshield/", "id=1001&hour=8&gem=5&known_gem=5"},
        {[&] { manager->requestArenaRank(); }, "POST", "/qx/getarnrank/", "_id=abc123"},
        {[&] { manager->saveArenaScore(77); }, "POST", "/qx/arnsv/", "_id=abc123&score=77&name=Ann%20%26%20Bob%3D1"},
        {[&] { manager->requestArenaReward(); }, "POST", "/qx/getuserdata/", "_id=abc123&arena_reward=1"},
        {[&] { manager->requestPvp6Ticket(); }, "POST", "/qx/getuserdata/",
         "_id=abc123&pvp6Ticket=1&pvp6_refill_start_time=1&pvp_rwd_6=1"},
        {[&] { manager->requestPvp6Rank(); }, "POST", "/qx/getp6rank/", "_id=abc123"},
        {[&] { manager->findPvp6Match(); }, "POST", "/qx/p6findmatch/", "trophy=40"},
        {[&] { manager->savePvp6Result(true, 40, 41); }, "POST", "/qx/p6sv/",
         "_id=abc123&name=Ann%20%26%20Bob%3D1&trophy=41&result=win&opponent=40&data=_47%2F0%2F-1%2F-1_"},
        {[&] { manager->requestPvp12Ticket(); }, "POST", "/qx/getuserdata/",
         "_id=abc123&pvp12Ticket=1&pvp12_refill_start_time=1&pvp_rwd_12=1"},
        {[&] { manager->requestPvp12Rank(); }, "POST", "/qx/getp12rank/", "_id=abc123"},
        {[&] { manager->findPvp12Match(); }, "POST", "/qx/p12findmatch/", "trophy=12"},
        {[&] { manager->savePvp12Result(false, 12, 13); }, "POST", "/qx/p12sv/",
         "_id=abc123&name=Ann%20%26%20Bob%3D1&trophy=13&result=loss&opponent=12&data=_47%2F0%2F-1%2F-1_"},
        {[&] { manager->uploadMap("My map", "a=b&c"); }, "POST", "/qx/usmpupload/",
         "userid=1001&username=Ann%20%26%20Bob%3D1&mapdata=a%3Db%26c&mapname=My%20map"},
        {[&] { manager->deleteMap("m1"); }, "POST", "/qx/usmpdelete/", "_id=m1"},
        {[&] { manager->requestMapList(0); }, "POST", "/qx/getusmprecent/", ""},
        {[&] { manager->requestMapList(1); }, "POST", "/qx/getusmptrophy/", ""},
        {[&] {
             // These two calls share one case and must give one request between them. If both sent
             // one, or neither did, the total would no longer equal the number of cases.
             manager->requestMapList(2);
             manager->requestMapList(3);
         },
         "POST", "/qx/getusmplike/", ""},
        {[&] { manager->downloadMap("m1"); }, "POST", "/qx/getusmpget/", "_id=m1"},
        {[&] { manager->reportMapResult("m1", 1, 0, 1, 0); }, "POST", "/qx/setusmpresult/",
         "_id=m1&like=1&dislike=0&success=1&fail=0"},
        {[&] { manager->requestServerTime(); }, "GET", "/time", ""},
        {[&] { manager->checkVersion(); }, "GET", "/checkVersion", ""},
    };
    // Sent back to back, with no wait between them. The order matters: the save of gem=5 is what
    // puts known_gem=5 into the later bodies.
    for (auto& c : cases) c.send();
    EXPECT_EQ(renamed, "New One");
    // saveUserData empties the list it is given, so a caller that wants to save the same fields
    // again has to fill it anew.
    EXPECT_TRUE(goldThenGem.empty());
    EXPECT_TRUE(searchState.empty());
    ASSERT_TRUE(waitForRequests(cases.size()));
    auto requests = server->requests();
    // Stops the test on a wrong count, since the loop below uses one index for both lists.
    ASSERT_EQ(requests.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].method, cases[i].method) << i;
        EXPECT_EQ(requests[i].path, cases[i].path) << i;
        EXPECT_EQ(requests[i].body, cases[i].body) << i;
    }
}

// KEY_SERVER chooses between the two configured ports: 1 takes port1, while 0 and the unknown
// value 7 both take port0.
TEST_F(ServerClientTest, ServerSettingPicksThePort) {
    // A second listener beside the fixture's, so that a save sent to the wrong port is counted
    // there and not just lost.
    testing_support::LocalServer other;
    ASSERT_TRUE(other.isRunning());
    ServerSettings settings;
    settings.port0 = server->port();
    settings.port1 = other.port();
    BuggyServerManager::setServerSettings(settings);
    for (int selected : {1, 0, 7}) {
        store()->setIntegerForKey("KEY_SERVER", selected);
        // Called after each change of KEY_SERVER and before the save, so that the save shows which
        // server was picked.
        manager->selectServerUrl();
        manager->saveUser("gem=1");
    }
    // Of the three saves, the one for 1 reaches the other server and those for 0 and 7 reach the
    // fixture's.
    ASSERT_TRUE(waitFor([&] { return server->requests().size() == 2 && other.requests().size() == 1; }));
    EXPECT_EQ(other.requests()[0].path, "/qx/saveuser/");
    // The last value tried was 7, so the address left in the manager is the one with port0.
    EXPECT_EQ(manager->serverUrl, "http://127.0.0.1:" + std::to_string(server->port()));
}

TEST_F(ServerClientTest, RenameOfAnEmptyNameSendsNoname) {
    std::string name;
    manager->rename(name);
    // The replacement is written back into the caller's string, so the caller can show the same
    // name the server got.
    EXPECT_EQ(name, "Noname");
    ASSERT_TRUE(waitForRequests(1));
    // This test sets neither rid nor userId. The body then has no _id pair and carries the id -2.
    EXPECT_EQ(server->requests()[0].body, "id=-2&name=Noname");
}

TEST_F(ServerClientTest, PasswordTravelsOnlyConfirmedAndIsNeverLogged) {
    {
        std::lock_guard<std::mutex> lock(s_logMutex);
        // Lines left by earlier tests could satisfy or spoil the checks below.
        s_logLines.clear();
    }
    ember::setLogWatcher(&captureLog);
    manager->userId = "1001";
    // Returns false and sends nothing when the two entries differ; the next line expects the same
    // for a pair of empty ones.
    EXPECT_FALSE(manager->savePassword("Hunter&2", "Hunter&3"));
    EXPECT_FALSE(manager->savePassword("", ""));
    EXPECT_TRUE(manager->savePassword("Hunter&2", "Hunter&2"));
    // An ordinary save, sent so that the log has a line that must be found.
    manager->saveUser("gem=1");
    ASSERT_TRUE(waitForRequests(2));
    ember::setLogWatcher(nullptr);
    auto requests = server->requests();
    // Two requests from four calls: the confirmed password and the save. The refused passwords
    // never left the device.
    ASSERT_EQ(requests.size(), 2u);
    // The server's log keeps the field but not its value.
    EXPECT_EQ(requests[0].body, "id=1001&password=*&gem=0");
    EXPECT_FALSE(logMentions("Hunter"));
    EXPECT_FALSE(logMentions("password="));
    // Shows that the watcher was receiving request lines at all; without it the two checks above
    // would also pass on an empty log.
    EXPECT_TRUE(logMentions("send post: id=1001&gem=1"));
}

// Registration, a save and a reload of the account, end to end.
TEST_F(ServerClientTest, RegistersSavesAndReloadsAnAccount) {
    ServerPages::get().title = &title;
    // The id of a device with no account yet. A successful registration replaces it.
    manager->userId = "-1";
    manager->registerUser("Hero & Co");
    // State 3 means that the answer was handled, not that it was good: a refused name ends in 3
    // too. The checks that follow tell the two apart.
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    // On success the result text is the new id itself; on a refusal it is the server's message.
    EXPECT_EQ(manager->resultText, manager->userId);
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID"), manager->userId);
    EXPECT_GE(atoi(manager->userId.c_str()), 1000);
    std::string rid = store()->getStringForKey("KEY_RID");
    EXPECT_EQ(rid.size(), 24u);
    EXPECT_EQ(manager->rid, rid);

    ASSERT_TRUE(manager->savePassword("secret", "secret"));
    game->setGem(120);
    game->setGold(3400);
    game->setLumber(560);
    store()->setStringForKey("KEY_BUILDINGS", "castle/1/2,mine/3/4");
    // Heroes are separated by '_' and their parts by '/'. The second part packs rank and level as
    // rank * 100 + level, so 102 is rank 1, level 2, and the 409 below is rank 4, level 9.
    store()->setStringForKey("KEY_UNITS_HERO_DECK", "_47/0/-1/-1_48/102/-1/-1_");
    store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", "_50/409_");
    store()->setIntegerForKey("LastClearStage", 5);
    // Field numbers as in the framing test, where 0 is gem, 1 is gold and 11 is the hero deck.
    std::vector<int> fields = {0, 1, 2, 3, 10, 11, 14};
    // Cleared just before the save, so the wait below can only end on a request to hide the
    // loading screen made from here on.
    title.hideLoadingRequested = false;
    manager->saveUserData(fields);
    ASSERT_TRUE(waitFor([&] { return title.hideLoadingRequested; }));
    EXPECT_FALSE(manager->networkError);

    // A fresh device that knows the account's ids and its secret.
    std::string userId = manager->userId;
    // Read before the store is wiped, because the secret is put back from this copy.
    std::string secret = store()->getStringForKey(BuggyServerManager::kSecretKey);
    wipeStore();
    store()->setStringForKey("KEY_RID", rid);
    store()->setStringForKey("KEY_SAVED_ID", userId);
    store()->setStringForKey(BuggyServerManager::kSecretKey, secret);
    // The reply to an account request is reported to the hub, so it has to be registered before
    // the request goes out.
    ServerPages::get().baseHub = &hub;
    manager->requestUserData();
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_FALSE(manager->requestFailed);
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "Hero & Co");
    EXPECT_EQ(game->getGem(), 120);
    EXPECT_EQ(game->getGold(), 3400);
    EXPECT_EQ(game->getLumber(), 560);
    EXPECT_EQ(store()->getStringForKey("KEY_BUILDINGS"), "castle/1/2,mine/3/4");
    // The fallback -1 can't be mistaken for a stored value: if the reply had not written the key,
    // the check would see -1. The same holds for DayCount, where 0 is a real answer.
    EXPECT_EQ(store()->getIntegerForKey("LastClearStage", -1), 5);
    EXPECT_EQ(store()->getIntegerForKey("DayCount", -1), 0);
    HeroList deck(game->loadHeroDeck());
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(deck.size(), 2u);
    EXPECT_EQ(deck[1]->unitType, 48);
    EXPECT_EQ(deck[1]->level, 2);
    EXPECT_EQ(deck[1]->rank, 1);
    HeroList inventory(game->loadHeroInventory());
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0]->level, 9);
    EXPECT_EQ(inventory[0]->rank, 4);
}

// The secret issued at registration is kept in the store, sent as a bearer token beside bodies
// framed as before, never logged; without it the account's data cannot be changed.
TEST_F(ServerClientTest, TheAccountsSecretTravelsOnlyInItsHeader) {
    {
        std::lock_guard<std::mutex> lock(s_logMutex);
        s_logLines.clear();
    }
    ember::setLogWatcher(&captureLog);
    ServerPages::get().title = &title;
    manager->userId = "-1";
    manager->registerUser("Owner");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    const std::string secret = store()->getStringForKey(BuggyServerManager::kSecretKey);
    // Ends the test if no secret was issued; the log check below needs a real text to look for.
    ASSERT_EQ(secret.size(), 64u);
    game->setGem(5);
    std::vector<int> gem = {0};
    manager->saveUserData(gem);
    ASSERT_TRUE(waitForRequests(2));
    ember::setLogWatcher(nullptr);
    EXPECT_FALSE(logMentions(secret));
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, "_id=" + manager->rid + "&id=" + manager->userId + "&gem=5");
    // The server's record masks the token, so this shows that the header was sent without
    // repeating the secret.
    EXPECT_EQ(requests[1].headers["Authorization"], "Bearer *");
    // Registration is what yields the secret, so that first request has none to send.
    EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);

    // Another device that knows the ids but not the secret changes nothing.
    store()->setStringForKey(BuggyServerManager::kSecretKey, "");
    manager->saveUser("gem=999");
    // The save must have reached the server before the secret is put back.
    ASSERT_TRUE(waitForRequests(3));
    store()->setStringForKey(BuggyServerManager::kSecretKey, secret);
    ServerPages::get().baseHub = &hub;
    // A value that is neither 5 nor 999, so the gems read below can only have come from the
    // server. 5 means the save without the secret changed nothing.
    game->setGem(0);
    manager->requestUserData();
    ASSERT_TRUE(waitFor([&] { return hub.serverReplyState == 3; }));
    EXPECT_EQ(game->getGem(), 5);
}

TEST_F(ServerClientTest, RegistrationRefusesATakenName) {
    ServerPages::get().title = &title;
    manager->userId = "-1";
    manager->registerUser("Twin");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    std::string first = manager->userId;
    // Moved off 3, or the next wait would end at once on the first registration's state.
    title.registrationState = 2;
    manager->userId = "-1";
    manager->registerUser("Twin");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    EXPECT_EQ(manager->resultText, "same name exist");
    // A refusal leaves both ids alone: the manager keeps -1 and the store keeps the first
    // account's id.
    EXPECT_EQ(manager->userId, "-1");
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID"), first);
}

// A reply for a screen that is gone is dropped without harm.
TEST_F(ServerClientTest, RepliesForUnregisteredScreensAreDropped) {
    ServerPages::get().title = &title;
    manager->userId = "-1";
    manager->registerUser("Gone");
    // Taken away right after the request is sent. The page is looked up when the reply is handled,
    // so the reply finds none.
    ServerPages::get().title = nullptr;
    manager->requestPvp6Rank();
    manager->requestTopPlayers(5);
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(title.registrationState, 0);
    // Only the screen's part of the reply is dropped. The manager still takes its new id from the
    // registration.
    EXPECT_NE(manager->userId, "-1");
    EXPECT_EQ(hub.serverReplyState, 0);
}

// Checks the rules for merging an account reply into a device that already has data: some members
// replace what is there, others are ignored.
TEST_F(ServerClientTest, AccountReplyKeepsProgressAndSkipsShortTexts) {
    store()->setIntegerForKey("LastClearStage", 7);
    store()->setStringForKey("KEY_UNITS_INVENTORY", "kept");
    // Each member tries one rule. Stage 5 is below the stored 7, "x" is too short to count as an
    // inventory, and the third '_' part of heropos, "3/4", gives the position 3 and 4.
    server->setReply("getuserdata", R"({"stage_clr_idx":5,"inventory":"x","heropos":"1/2_7_3/4","ban":2,)"
                                    R"("hdck":"_47/0/-1/-1_200/0/-1/-1_48/1/-1/-1_","post":"1-5-hi"})");
    // Set to true first, so that the check below shows that "ban":2 clears the flag and doesn't
    // just leave it.
    manager->banned = true;
    manager->requestUserData();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(store()->getIntegerForKey("LastClearStage", -1), 7);
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_INVENTORY"), "kept");
    EXPECT_EQ(store()->getIntegerForKey("KEY_HERO_POS_X_FORMAT_1", 0), 3);
    EXPECT_EQ(store()->getIntegerForKey("KEY_HERO_POS_Y_FORMAT_1", 0), 4);
    EXPECT_FALSE(manager->banned);
    EXPECT_EQ(manager->postText, "1-5-hi");
    // The hero type 200 never reaches the unit tables.
    HeroList deck(game->loadHeroDeck());
    // Three heroes came and two remain. Dropping type 200 closes the gap, so type 48 moves up to
    // index 1.
    ASSERT_EQ(deck.size(), 2u);
    EXPECT_EQ(deck[1]->unitType, 48);

    server->setReply("getuserdata", R"({"stage_clr_idx":9})");
    manager->requestUserData();
    ASSERT_TRUE(waitForRequests(2));
    // The stage only moves forward: 5 was ignored against 7, and 9 is taken.
    EXPECT_EQ(store()->getIntegerForKey("LastClearStage", -1), 9);
}

// The raids a newer defence record holds beyond the one the device knew took their loot from the
// server's stock: the device's own pays it as well, once, so that its next save keeps the loss.
TEST_F(ServerClientTest, RaidsNewToTheDefenceRecordTakeTheirLootFromTheDevicesStock) {
    // In a raid the fifth and sixth parts are the changes to gold and lumber, so the first raid
    // takes 200 gold and 100 lumber, the second 300 and 50.
    const std::string first = "5/Ann/3/-12/-200/-100", second = "6/Bo/2/-8/-300/-50";
    // "known" is the record in the store before the reply; gold and lumber are the stock expected
    // after it, starting from 1000 and 500. With only the first raid known, the second one is
    // charged: 1000 - 300 = 700 and 500 - 50 = 450. In the case with the oldest dropped, the raid
    // after the last known one counts as new by its place, though the same text is in the known
    // record. Malformed raids and raids that would add stock change nothing, and a loss stops at
    // 0.
    struct Case {
        const char* what;
        std::string known, reply;
        int gold, lumber;
    } cases[] = {
        {"a first raid", "", R"({"defence_record":")" + first + R"("})", 800, 400},
        {"one more raid", first, R"({"defence_record":")" + first + "_" + second + R"("})", 700, 450},
        {"the same record again", first + "_" + second, R"({"defence_record":")" + first + "_" + second + R"("})",
         1000, 500},
        {"the oldest dropped for a new one", first + "_" + second,
         R"({"defence_record":")" + second + "_" + first + R"("})", 800, 400},
        {"a reply that brings the stock itself", "",
         R"({"gold":900,"tree":300,"defence_record":")" + first + R"("})", 900, 300},
        {"a malformed record", "", R"({"defence_record":"5/Ann/3/-12/-200"})", 1000, 500},
        {"a record that would give", "", R"({"defence_record":"5/Ann/3/-12/200/x"})", 1000, 500},
        {"a loss beyond the stock", "", R"({"defence_record":"5/Ann/3/-12/-5000/-100"})", 0, 400},
    };
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stock is set afresh each time, so the expected numbers of a case don't depend on the
        // cases before it.
        game->setGold(1000);
        game->setLumber(500);
        store()->setStringForKey("KEY_DEFENCE_RECORD", c.known);
        server->setReply("getuserdata", c.reply);
        // Gold and lumber aren't asked for. Whether they come back is decided by the canned reply
        // alone.
        manager->requestUserDataFields("gem=1&defence_record=1");
        ASSERT_TRUE(waitForRequests(++requests));
        EXPECT_EQ(game->getGold(), c.gold);
        EXPECT_EQ(game->getLumber(), c.lumber);
    }
}

// A save of the stock carries the figure the server last gave the device, once it gave one; the
// stock of a copy older than the account's comes back as the server's, and a save not recorded
// leaves the figure the device knew before it.
TEST_F(ServerClientTest, ASaveCarriesTheKnownStockAndTakesTheServersFigureOfAStaleOne) {
    store()->setStringForKey("KEY_RID", "abc123");
    manager->userId = "1001";
    // The order of the cases matters: the known figures one case leaves are those the next one
    // sends. Gold goes from unknown to 30, 40 and 3000, stays at 3000 through the two failed
    // saves, and ends at 2700.
    const struct {
        const char* what;
        const char* fields;
        const char* reply;
        const char* sent; // the known figures the request carried
        // -1 stands for a figure never told. A known_ pair is sent only for a figure the device
        // has, so the saves with tree=10 and tree=12 carry no known_tree.
        int gold, knownGold, knownTree;
    } cases[] = {
        {"a device never told a figure", "gold=30", R"({"result":"ok"})", "", 30, 30, -1},
        {"a figure the server holds", "gold=40", R"({"result":"ok"})", "&known_gold=30", 40, 40, -1},
        {"an older copy's", "gold=41&buildings=b", R"({"result":"ok","refused":"stale copy","gold":3000})",
         "&known_gold=40", 3000, 3000, -1},
        {"a save refused whole", "gold=2900&tree=10", R"({"error":"invalid value"})", "&known_gold=3000", 2900, 3000,
         -1},
        {"a save the server never answered", "gold=2800&tree=12", "", "&known_gold=3000", 2800, 3000, -1},
        {"a save of both", "gold=2700&tree=12", R"({"result":"ok"})", "&known_gold=3000", 2700, 2700, 12},
    };
    size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game->setGold(c.gold);
        // An empty reply text marks the case where the server fails with a 500 instead of
        // answering.
        if (*c.reply)
            server->setReply("saveuser", c.reply);
        else
            server->setFault("saveuser", "500");
        manager->saveUser(c.fields);
        ASSERT_TRUE(waitForRequests(++requests));
        // Lifts the fault, so that the save after the failed one gets its canned reply.
        server->setFault("saveuser", "");
        EXPECT_EQ(server->requests().back().body, std::string("_id=abc123&id=1001&") + c.fields + c.sent);
        EXPECT_EQ(game->getGold(), c.gold);
        EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_GOLD", -1), c.knownGold);
        EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_TREE", -1), c.knownTree);
    }
    // The account's read is the server's figure too, the PvP trophies with it.
    store()->setIntegerForKey("KEY_MULTIPLAY_TROPHY", 1010);
    server->setReply("getuserdata", R"({"gold":5,"tree":6,"multiplay_trophy":"997"})");
    manager->requestUserDataFields("gold=1&tree=1&multiplay_trophy=1");
    ASSERT_TRUE(waitForRequests(++requests));
    EXPECT_EQ(game->getGold(), 5);
    EXPECT_EQ(game->getLumber(), 6);
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_GOLD", -1), 5);
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_TREE", -1), 6);
    EXPECT_EQ(store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", -1), 997);
}

// Gems are a known figure as gold is. A claim whose save the server refused as an older copy's is
// not recorded (its caller pays nothing and may claim again), and the device takes the server's gems.
TEST_F(ServerClientTest, GemsCarryTheirKnownFigureAndAClaimFromAnOlderCopyIsNotRecorded) {
    store()->setStringForKey("KEY_RID", "abc123");
    manager->userId = "1001";
    size_t requests = 0;
    server->setReply("getuserdata", R"({"gem":50})");
    manager->requestUserDataFields("gem=1");
    ASSERT_TRUE(waitForRequests(++requests));
    EXPECT_EQ(game->getGem(), 50);
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_GEM", -1), 50);
    // The cases build on each other: 50 is known at first, then 80, 180 and 300. An "error" means
    // the save was not recorded, while "refused" beside "result":"ok" means it was recorded but
    // the gems were not taken. In both the device adopts the gems in the reply.
    const struct {
        const char* fields;
        const char* reply;
        const char* sent;
        bool recorded;
        int gem, knownGem;
    } cases[] = {
        {"gem=150&base_tour=1", R"({"error":"stale copy","gem":80})", "&known_gem=50", false, 80, 80},
        {"gem=180&base_tour=1", R"({"result":"ok"})", "&known_gem=80", true, 180, 180},
        {"gem=170", R"({"result":"ok","refused":"stale copy","gem":300})", "&known_gem=180", true, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        server->setReply("saveuser", c.reply);
        // Skips the four characters of "gem=". atoi stops at the '&', so "gem=150&base_tour=1"
        // gives 150.
        game->setGem(std::atoi(c.fields + 4));
        // An int rather than a bool, to keep a third state: -1 until the callback has run, then 0
        // or 1.
        int answer = -1;
        manager->saveUser(c.fields, [&](bool recorded) { answer = recorded; });
        ASSERT_TRUE(waitForRequests(++requests));
        // The request count alone doesn't show that the callback has run, and the checks below
        // need its answer.
        ASSERT_TRUE(waitFor([&] { return answer >= 0; }));
        EXPECT_EQ(server->requests().back().body, std::string("_id=abc123&id=1001&") + c.fields + c.sent);
        EXPECT_EQ(answer, c.recorded ? 1 : 0);
        if (!c.recorded) EXPECT_EQ(manager->saveRefusal, "stale copy");
        EXPECT_EQ(game->getGem(), c.gem);
        EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_GEM", -1), c.knownGem);
    }
    // A shield carries the figure too; one bought from an older copy's gems leaves the server's.
    game->setGem(250);
    server->setReply("addshield", R"({"error":"stale copy","gem":320})");
    manager->addShield(24);
    ASSERT_TRUE(waitForRequests(++requests));
    // known_gem=300 is the figure left by the last case above, not the 250 the device holds now.
    EXPECT_EQ(server->requests().back().body, "id=1001&hour=24&gem=250&known_gem=300");
    EXPECT_TRUE(manager->requestFailed);
    EXPECT_EQ(game->getGem(), 320);
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_GEM", -1), 320);
    game->setGem(300);
    server->setReply("addshield", R"({"result":"2026-06-02 12:00:00"})");
    // The refused shield left the flag set; without this reset the check below couldn't show that
    // the second one succeeded.
    manager->requestFailed = false;
    manager->addShield(24);
    ASSERT_TRUE(waitForRequests(++requests));
    EXPECT_FALSE(manager->requestFailed);
    // This reply names no gems, so the known figure becomes the 300 that was sent.
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER_GEM", -1), 300) << "the figure the server took";
}

// One way for the server to fail, with what the manager must report. transportFails marks the case
// where no HTTP answer arrives at all.
struct FaultCase {
    const char* fault;
    bool transportFails;
    const char* errorText; // null: unchanged
};

// Adds the parameter to the shared fixture, so that one test body runs once for each fault listed
// below it.
class ServerFaults : public ServerClientTest, public ::testing::WithParamInterface<FaultCase> {};

// Broken answers end in the failure flags, never in an abort or a half-applied reply.
TEST_P(ServerFaults, FailedRepliesSetTheFlagsAndChangeNothing) {
    const FaultCase& c = GetParam();
    // Shortened only for the case without an answer, so that the client gives up within the waits
    // below.
    if (c.transportFails) ember::network::HttpClient::getInstance()->setTimeoutForConnect(1);
    game->setGem(17);
    ServerPages::get().title = &title;
    // A good reply stands behind the fault. If any of it got through, the gems would become 99
    // instead of staying at 17.
    server->setReply("getuserdata", R"({"gem":99,"name":"x"})");
    server->setFault("getuserdata", c.fault);
    // The second request takes the other way of reporting an error, so both are tried with each
    // fault.
    server->setFault("usmpupload", c.fault);
    manager->requestUserData();
    manager->uploadMap("m", "data");
    ASSERT_TRUE(waitFor([&] { return server->requests().size() == 2; }, 15));
    ASSERT_TRUE(waitFor([&] { return manager->errorCode == 4; }, 5));
    waitForReplies();
    // Without an answer the account request raises both flags, and they are given extra time to
    // appear. With an answer that can't be used, only networkError is raised.
    if (c.transportFails) ASSERT_TRUE(waitFor([&] { return manager->requestFailed && manager->networkError; }, 5));
    EXPECT_TRUE(manager->networkError);
    EXPECT_EQ(manager->requestFailed, c.transportFails) << "the upload's report variant leaves it";
    // A null text means two things: for an answered request the text must still be "errNotSet",
    // and for an unanswered one it isn't checked.
    if (c.errorText)
        EXPECT_EQ(manager->errorText, c.errorText);
    else if (!c.transportFails)
        EXPECT_EQ(manager->errorText, "errNotSet");
    // The upload's wait ends as failed (0) or refused (1), never as uploaded.
    EXPECT_TRUE(manager->mapUploadState == 0 || manager->mapUploadState == 1) << manager->mapUploadState;
    EXPECT_EQ(game->getGem(), 17);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerFaults,
                         ::testing::Values(FaultCase{"500", false, "https json parsing error"},
                                           FaultCase{"empty", false, nullptr},
                                           FaultCase{"invalidjson", false, "https json parsing error"},
                                           FaultCase{"wrongtypes", false, nullptr},
                                           FaultCase{"noanswer", true, nullptr}));

// Here the replies are valid JSON, but hold members of the wrong kind, such as a number for an id,
// or an array where an object belongs. They must raise networkError and leave the waiting state as
// it was.
TEST_F(ServerClientTest, WrongMemberKindsAreFailedReplies) {
    struct Case {
        const char* fixture;
        const char* reply;
        std::function<void()> send;
        // Checks that the state a good reply would have moved on is still where it was.
        std::function<bool()> unchanged;
    } cases[] = {
        {"findmatch", R"({"id":5,"name":"x","trophy":1,"gold":1,"tree":1})", [&] { manager->findMatch(1); },
         [&] { return game->matchState == 2; }},
        {"getp6rank", R"({"names":["a"]})", [&] { manager->requestPvp6Rank(); },
         [&] { return heroPage.arenaRequestState == 2; }},
        {"checkVersion", R"({"iosVersionCode":309})", [&] { manager->checkVersion(); },
         [&] { return !manager->versionChecked && game->latestVersionCode == -1; }},
        // No map data, and the page waiting for the map is told its download ended without one.
        {"getusmpget", R"({"mapdata":{"a":1}})", [&] { manager->downloadMap("m"); },
         [&] { return manager->mapDownloadState == 0; }},
        {"findtopplayers", R"({"result":[{"id":"1","name":"a","trophy":"9"}]})", [&] { manager->requestTopPlayers(3); },
         [&] { return hub.serverReplyState == 0 && manager->errorCode == 3; }},
        {"getp12rank", R"([1,2,3])", [&] { manager->requestPvp12Rank(); },
         [&] { return heroPage.arenaRequestState == 2; }},
    };
    ServerPages::get().heroPage = &heroPage;
    ServerPages::get().baseHub = &hub;
    // This state and the match state below are set to 2 beforehand, so that a reply wrongly
    // applied would show as a change.
    heroPage.arenaRequestState = 2;
    game->matchState = 2;
    size_t sent = 0;
    for (auto& c : cases) {
        server->setReply(c.fixture, c.reply);
        // The flag stays set once raised, so without this the wait below would end on the failure
        // of the case before.
        manager->networkError = false;
        c.send();
        ASSERT_TRUE(waitForRequests(++sent)) << c.fixture;
        // The request is logged before its answer leaves: on a loaded machine the answer takes a while.
        EXPECT_TRUE(waitFor([&] { return manager->networkError; }, 5.0)) << c.fixture;
        EXPECT_TRUE(c.unchanged()) << c.fixture;
    }
}

// The ports setting is taken whole or not at all: a bad one is refused with a log line
// naming it, and both defaults stay.
TEST(ServerSettingsTest, PortsFromTheEnvironmentAreWholeNumbersOrRefused) {
    // The expected ports, and whether the refusal is logged. A single port sets port0 and leaves
    // port1 at 8109. A value with one good half, such as "8200,", is refused whole. The forms with
    // a sign, a space or extra zeros matter because a plain atoi would read them as 8200.
    const struct {
        const char* value;
        int port0, port1;
        bool refused;
    } cases[] = {
        {"8200,8201", 8200, 8201, false},
        {"8200", 8200, 8109, false},
        {"1,65535", 1, 65535, false},
        {"abc", 8103, 8109, true},
        {"8200,", 8103, 8109, true},
        {",8201", 8103, 8109, true},
        {"70000", 8103, 8109, true},
        {"0,8201", 8103, 8109, true},
        {"-1", 8103, 8109, true},
        {"+8200", 8103, 8109, true},
        {" 8200", 8103, 8109, true},
        {"8200 ,8201", 8103, 8109, true},
        {"8200,8201,8202", 8103, 8109, true},
        {"", 8103, 8109, true},
        {"0008200", 8103, 8109, true},
    };
    ember::setLogWatcher(&captureLog);
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> lock(s_logMutex);
            // Cleared for each case, or a refusal logged earlier would count for a later one.
            s_logLines.clear();
        }
        // The last argument makes setenv replace the value left by the case before.
        setenv("SKIRMORA_SERVER_PORTS", c.value, 1);
        const ServerSettings settings = ServerSettings::fromEnvironment();
        EXPECT_EQ(settings.port0, c.port0) << c.value;
        EXPECT_EQ(settings.port1, c.port1) << c.value;
        // Compared with the flag instead of just expected, so an accepted value must also leave no
        // such line. The message has to quote the refused value exactly.
        EXPECT_EQ(logMentions(std::string("SKIRMORA_SERVER_PORTS wants \"PORT0,PORT1\" (or one port), each 1 to "
                                          "65535, not \"") +
                              c.value + "\"; using 8103,8109"),
                  c.refused)
            << c.value;
    }
    ember::setLogWatcher(nullptr);
    // The environment belongs to the whole process, so the last value would otherwise be seen by
    // whatever runs after this test.
    unsetenv("SKIRMORA_SERVER_PORTS");
}

} // namespace
