/*
 * Checks what each kind of reply writes: pages, the manager, the game and the local store are
 * inspected after a fixed answer to one request. Failed answers are paired with good ones, to show
 * which fields an error must leave alone and which must change either way. The last test swaps the
 * plain server for one that speaks TLS and sends a registration and a password through it.
 */
#include "ServerClientFixture.h"

#include "ember/network/HttpClient.h"
#include "support/TestCertificate.h"
#include "support/TestPaths.h"

#include <fstream>

namespace {

// Counts the calls, so a test can tell a page that was notified from one that was passed over.
struct WaitingHeroPage : HeroPageServerFields {
    int timeCalls = 0;
    void onServerTimeReceived() override { ++timeCalls; }
};

// Each completion writes its own fields; canned replies stand for the server.
TEST_F(ServerClientTest, CompletionsWriteTheirFields) {
    ServerPages::get().title = &title;
    ServerPages::get().hud = &hud;
    // Running total of requests, raised by the helper below; a request sent outside it would put
    // every later wait one short.
    size_t sent = 0;
    // The reply set, the request sent; fails when the server does not see it.
    auto answer = [&](const char* fixture, const std::string& reply,
                      const std::function<void()>& send) -> testing::AssertionResult {
        // The reply has to be in place before the request goes out, or the server could answer
        // with the previous one.
        server->setReply(fixture, reply);
        send();
        if (waitForRequests(++sent)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no " << fixture << " request";
    };

    ASSERT_TRUE(answer("rename", R"({"result":"Newer"})", [&] {
        std::string n = "Newer";
        manager->rename(n);
    }));
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "Newer");
    EXPECT_EQ(title.renameState, 3);
    ASSERT_TRUE(answer("rename", R"({"error":"same name exist"})", [&] {
        std::string n = "x";
        manager->rename(n);
    }));
    // A refused rename keeps the server's words in resultText and leaves the stored name as it
    // was.
    EXPECT_EQ(manager->resultText, "same name exist");
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "Newer");

    ASSERT_TRUE(answer("saveuser", R"({"error":"save failed"})", [&] { manager->saveUser("gem=1"); }));
    EXPECT_FALSE(title.hideLoadingRequested);
    // A battle waiting on its save is let go whatever the answer.
    EXPECT_TRUE(hud.saveDone);
    // Lowered again so that the second save has to raise it itself.
    hud.saveDone = false;
    // During a registration a good save also finishes it: the state moves to 3 and the loading
    // screen may go.
    title.registering = true;
    ASSERT_TRUE(answer("saveuser", R"({"result":"ok","arenarid":"ar1"})", [&] { manager->saveUser("gem=1"); }));
    EXPECT_TRUE(title.hideLoadingRequested);
    EXPECT_EQ(title.registrationState, 3);
    EXPECT_TRUE(hud.saveDone);
    EXPECT_EQ(store()->getStringForKey("KEY_ARENA_RID"), "ar1");

    // The answer -1 means no play id, so the marker must survive it; only the later 1234 replaces
    // it.
    game->savedPlayId = "none";
    ASSERT_TRUE(answer("checkplayid", R"({"result":"-1"})", [&] { manager->checkPlayId("p"); }));
    EXPECT_EQ(game->savedPlayId, "none");
    title.playIdCheckInFlight = true;
    ASSERT_TRUE(answer("checkplayid", R"({"result":"1234"})", [&] { manager->checkPlayId("p"); }));
    EXPECT_EQ(game->savedPlayId, "1234");
    EXPECT_FALSE(title.playIdCheckInFlight);
    EXPECT_TRUE(title.playIdCheckDone);

    store()->setBoolForKey("KEY_MONTHLY_EVENT_INFO_INVALIDATE", true);
    manager->userDataFieldsRequested = true;
    // The reply takes this flag down and raises heroDataReady in its place.
    title.openHeroPageAfterSync = true;
    // What counts is what the reply holds, not what was asked for: one field is requested, and all
    // those sent are taken over.
    ASSERT_TRUE(answer("getuserdata",
           R"({"_id":"rid9","rewarded_index":4,"monthlyEvent":"m1","shield_end":"2024-01-02 00:00:00",)"
           R"("first_launch_date":"2024-01-01 00:00:00","time":"2024-01-11 05:00:00","trophy":77})",
           [&] { manager->requestUserDataFields("rewarded_index=1"); }));
    EXPECT_EQ(manager->rid, "rid9");
    EXPECT_EQ(store()->getStringForKey("KEY_RID"), "rid9");
    EXPECT_EQ(game->rewardedCode, 4);
    EXPECT_EQ(store()->getStringForKey("KEY_MONTHLY_EVENT_INFO"), "m1");
    EXPECT_EQ(store()->getStringForKey("KEY_SHIELD_END_TIME_STR"), "2024-01-02 00:00:00");
    // From January 1 at midnight to January 11 at 05:00 is 10 days and 5 hours; the odd hours do
    // not count.
    EXPECT_EQ(store()->getIntegerForKey("DayCount", 0), 10);
    EXPECT_EQ(store()->getIntegerForKey("KEY_TROPHY", 0), 77);
    EXPECT_TRUE(manager->userDataFieldsArrived);
    EXPECT_FALSE(title.openHeroPageAfterSync);
    EXPECT_TRUE(title.heroDataReady);

    ASSERT_TRUE(answer("getuserdata", R"({"arena_reward":"gems_50"})", [&] { manager->requestArenaReward(); }));
    EXPECT_EQ(title.arenaRewardText, "gems_50");
    EXPECT_TRUE(title.arenaRewardReceived);
    // A ranking with a total but no list is an error, not an empty ranking, so rankReceived stays
    // false.
    ASSERT_TRUE(answer("getarnrank", R"({"total":3})", [&] { manager->requestArenaRank(); }));
    EXPECT_EQ(manager->errorCode, 7);
    EXPECT_TRUE(manager->requestFailed);
    EXPECT_FALSE(title.rankReceived);
}

// The reward is read with the tickets and stays on the server: the claim's own save takes it away,
// once it pays it.
TEST_F(ServerClientTest, ATicketRewardIsReadAndLeftOnTheServerForItsClaim) {
    WaitingHeroPage page;
    ServerPages::get().heroPage = &page;
    store()->setStringForKey("KEY_RID", "abc123");
    server->setReply("getuserdata", R"({"pvp_rwd_12":"gold_9","pvp12Ticket":1,"pvp12_refill_start_time":"55"})");
    manager->requestPvp12Ticket();
    ASSERT_TRUE(waitForRequests(1));
    // The server having seen the request does not mean the reply has been handled, and the fields
    // below are written by the reply. It would also be the reply that sent a further request,
    // which the count below rules out.
    ASSERT_TRUE(waitForReplies());
    EXPECT_EQ(page.pvp12RewardText, "gold_9");
    EXPECT_EQ(page.arenaRequestState, 3);
    EXPECT_EQ(manager->pvp12Tickets, 1);
    EXPECT_EQ(server->requests().size(), 1u) << "nothing clears the reward before its claim";

    // The time reply tells a hero page that waits for it.
    server->setReply("time", "2024-06-01 12:00:00");
    manager->requestServerTime();
    ASSERT_TRUE(waitForRequests(2));
    // The first time reply passes the page by, since it has not said that it is waiting; the
    // second calls it once.
    EXPECT_EQ(page.timeCalls, 0);
    page.waitingForServerTime = true;
    manager->requestServerTime();
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(page.timeCalls, 1);
}

} // namespace

namespace {

// With an https base URL the account, its password included, travels encrypted to a verified server.
TEST_F(ServerClientTest, RegistersOverHttps) {
    std::string dir = testing_support::makeTempDir("ServerClientTls");
    testing_support::TestCertificate certificate = testing_support::makeTestCertificate();
    // Each of these streams is a temporary that closes at the end of its statement, so the files
    // are complete when the server starts and reads them. The server gets the certificate and key
    // as PEM, the client the same certificate as DER to check it against.
    std::ofstream(dir + "/server.pem") << certificate.pem;
    std::ofstream(dir + "/server.key") << certificate.key;
    std::ofstream(dir + "/anchor.der", std::ios::binary) << certificate.der;
    testing_support::LocalServer secure({"--tls-cert", dir + "/server.pem", "--tls-key", dir + "/server.key"});
    ASSERT_TRUE(secure.isRunning());
    ServerSettings settings;
    settings.scheme = "https";
    settings.port0 = secure.port();
    settings.anchorCertificate = dir + "/anchor.der";
    BuggyServerManager::setServerSettings(settings);
    // The new settings reach serverUrl through this call, so it has to come before the first
    // request.
    manager->selectServerUrl();
    EXPECT_EQ(manager->serverUrl, "https://127.0.0.1:" + std::to_string(secure.port()));

    ServerPages::get().title = &title;
    manager->userId = "-1";
    manager->registerUser("Secure");
    ASSERT_TRUE(waitFor([&] { return title.registrationState == 3; }));
    // The registration may have raised this already; cleared, it shows that the password save was
    // answered.
    title.hideLoadingRequested = false;
    ASSERT_TRUE(manager->savePassword("tls-only", "tls-only"));
    ASSERT_TRUE(waitFor([&] { return title.hideLoadingRequested; }));
    ember::network::HttpClient::getInstance()->setSSLVerification("");
    EXPECT_FALSE(manager->networkError);
    EXPECT_NE(manager->userId, "-1");
    // The registration and the password save both arrived at the TLS server, so neither went to
    // the fixture's plain one.
    EXPECT_EQ(secure.requests().size(), 2u);
}

} // namespace
