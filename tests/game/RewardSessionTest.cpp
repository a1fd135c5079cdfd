// A reward is paid once an account, whatever device asks: each session pays its rewards on one
// device of an account, then plays again on a fresh settings copy of the same account (another
// device), which must neither be offered them again nor see the server's figures grow. Faults
// that today's game still has are listed in tests/game/monkey.known as paid-again.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Played.h"
#include "PlayedDevice.h"
#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/JsonReply.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"
#include "support/TestPaths.h"
#include "tests/game/LocalAccount.h"

namespace {

using program_run::Played;

// The server's clock stands on a day of a month whose roulette runs.
const char* const kClock = "1780315200"; // 2026-06-01 12:00 UTC

struct Offer {
    const char* reward; // as monkey.known names it
    const char* dump;
    const char* text; // what the screen shows while the reward is still to take
};

struct RewardSession {
    const char* session;
    // What the server holds before the first device plays: a post, a closed season.
    std::function<void(const testing_support::LocalServer&, const std::string& database,
                       const game_test::LocalAccount&)>
        prepare;
    const char* field; // the account's figure on the server that the rewards raise
    std::vector<Offer> offers;
};

void keeper(const std::string& database, const std::string& arguments) {
    const std::string command = std::string("'") + SKIRMORA_SERVER_BINARY + "' --db '" + database + "' " + arguments +
                                " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A reward offered again on the second device fails the test unless monkey.known lists it.
void paidAgain(const std::string& reward, const std::string& what) {
    if (program_run::knownFault("paid-again", reward))
        std::printf("known fault, paid again: %s: %s\n", reward.c_str(), what.c_str());
    else
        ADD_FAILURE() << "paid again: " << reward << ": " << what;
}

} // namespace

TEST(RewardSession, ASecondDeviceOfTheAccountIsNotPaidAgain) {
    const RewardSession sessions[] = {
        {"reward-base", nullptr, "gem",
         {{"base-tour", "02-tour.json", "Tour complete! Here are your gems."},
          {"attendance", "04-attendance.json", "Receive"}}},
        {"reward-roulette", nullptr, "gem", {{"roulette", "02-roulette.json", "Free"}}},
        {"reward-post",
         [](const testing_support::LocalServer&, const std::string& database, const game_test::LocalAccount& account) {
             keeper(database, "--add-post " + account.id + " gem-25-Welcome");
         },
         "gem", {{"post", "01-postbox.json", "Welcome"}}},
        {"reward-season",
         [](const testing_support::LocalServer& server, const std::string& database,
            const game_test::LocalAccount& account) {
             testing_support::rawPost(server.port(), "arnsv", "_id=" + account.rid + "&score=95&name=Tester",
                                      account.secret);
             keeper(database, "--end-colosseum-season");
         },
         "gem", {{"season", "01-colosseum.json", "Season result"}}},
    };
    for (const RewardSession& reward : sessions) {
        SCOPED_TRACE(reward.session);
        const std::string database = testing_support::makeTempDir(reward.session) + "/game.db";
        testing_support::LocalServer server({"--db", database, "--clock", kClock});
        ASSERT_TRUE(server.isRunning());
        const game_test::LocalAccount account = game_test::registerAccount(server.port(), "Tester");
        ASSERT_FALSE(account.secret.empty());
        if (reward.prepare) ASSERT_NO_FATAL_FAILURE(reward.prepare(server, database, account));
        const std::string output = std::string(SKIRMORA_SESSION_OUTPUT) + "/" + reward.session;
        auto playOn = [&](const std::string& device) {
            const std::string home = output + "-" + device + "-home";
            EXPECT_TRUE(writeDeviceOf(home, account, "Tester", {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"}}));
            return program_run::play(reward.session, program_run::localServer(home, server.port()), {},
                                     std::string(reward.session) + "-" + device);
        };

        const Played first = playOn("first");
        ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.why();
        const long long earned = game_test::accountField(server.port(), account, reward.field);
        for (const Offer& offer : reward.offers)
            EXPECT_TRUE(program_run::showsText(first.dump(offer.dump), offer.text)) << offer.reward << ": the first device was not offered it";

        const Played second = playOn("second");
        ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.why();
        const long long after = game_test::accountField(server.port(), account, reward.field);
        const std::string figures =
            std::string(reward.field) + " on the server " + std::to_string(earned) + " -> " + std::to_string(after);
        for (const Offer& offer : reward.offers)
            if (program_run::showsText(second.dump(offer.dump), offer.text))
                paidAgain(offer.reward, std::string(offer.dump) + " shows \"" + offer.text + "\" again; " + figures);
        // An offer known to show again must still not pay: the server's figure is the payment.
        EXPECT_EQ(after, earned) << figures << ": paid on the second device";
    }
}

// The account holds 3,000 gold and lumber that another device saved; a copy of a device's settings
// from before that (a phone restored from an old backup, told 0 of each then) opens the base: it
// shows the server's stock, read at the title, and its saves, the base's among them, leave it there.
TEST(RewardSession, AnOlderCopyOfADeviceKeepsTheServersStock) {
    const std::string database = testing_support::makeTempDir("reward-old-copy") + "/game.db";
    testing_support::LocalServer server({"--db", database, "--clock", kClock});
    ASSERT_TRUE(server.isRunning());
    const game_test::LocalAccount account = game_test::registerAccount(server.port(), "Tester");
    ASSERT_FALSE(account.secret.empty());
    testing_support::rawPost(server.port(), "saveuser", "id=" + account.id + "&gold=3000&tree=3000", account.secret);
    ASSERT_EQ(game_test::accountField(server.port(), account, "gold"), 3000);
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/reward-old-copy-home";
    const auto zero = "<integer>0</integer>";
    ASSERT_TRUE(writeDeviceOf(home, account, "Tester",
                              {{"KEY_RATE_POPUP_NEVER_SHOW", "<true/>"},
                               {"coinCount", zero},
                               {"KEY_TREE_COUNT", zero},
                               {"KEY_SERVER_GOLD", zero},
                               {"KEY_SERVER_TREE", zero}}));
    const Played old =
        program_run::play("reward-old-copy", program_run::localServer(home, server.port()), {}, "reward-old-copy");
    ASSERT_EQ(old.outcome.exitCode, 0) << old.outcome.why();
    EXPECT_TRUE(program_run::showsText(old.dump("01-base.json"), "3000")) << "the base shows the server's stock";
    EXPECT_EQ(game_test::accountField(server.port(), account, "gold"), 3000) << "the older copy saved over it";
    EXPECT_EQ(game_test::accountField(server.port(), account, "tree"), 3000);
    // The base the copy laid out went with its save.
    const std::string buildings = testing_support::replyString(
        testing_support::rawPost(server.port(), "getuserdata", "id=" + account.id + "&buildings=1", account.secret),
        "buildings");
    EXPECT_FALSE(buildings.empty()) << "the base's save was lost";
}
