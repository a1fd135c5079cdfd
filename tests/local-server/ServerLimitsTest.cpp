// The server as a process, under password guessing and mass registration: slow checks run off the
// command thread, and tries and registrations are limited per account and per address.
#include "ServerProbes.h"
#include "KnownAddresses.h"
#include "TryLimits.h"
#include "support/JsonReply.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using testing_support::LocalServer;
using testing_support::parseReply;
using testing_support::rawPost;
using testing_support::replyString;
using server_test::Account;
using server_test::registerAccount;

class ServerLimits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }
    std::string restore(const Account& account, const std::string& password) {
        return rawPost(server.port(), "restoreuser", "id=" + account.id + "&password=" + password);
    }
    LocalServer server;
};

// Sixteen password checks are sent, then three saves one after the other: the saves do not queue
// behind the checks' hashing, so the last check is still unanswered when the third save is done.
TEST_F(ServerLimits, SavesDoNotWaitForOthersPasswordChecks) {
    constexpr size_t kGuesses = 16;
    std::vector<Account> guessed;
    for (size_t i = 0; i < kGuesses; ++i)
        guessed.push_back(registerAccount(server.port(), "Lock" + std::to_string(i), "&password=pw"));
    Account honest = registerAccount(server.port(), "Honest");
    ASSERT_FALSE(honest.secret.empty());
    server.clearLog();
    std::atomic<size_t> answered{0};
    std::vector<std::thread> guesses;
    for (const Account& account : guessed)
        guesses.emplace_back([&, account] {
            EXPECT_EQ(replyString(restore(account, "guess"), "error"), "wrong password");
            ++answered;
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests().size() < kGuesses && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(server.requests().size(), kGuesses) << "the guesses never reached the server";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            replyString(rawPost(server.port(), "saveuser", "id=" + honest.id + "&gold=5", honest.secret), "result"),
            "ok");
    EXPECT_LT(answered.load(), kGuesses) << "the saves were answered only after every password check";
    for (auto& guess : guesses) guess.join();
}

// An account's password takes five wrong tries, then waits; the right one, once the wait is over,
// starts the account's count and the address's again. An address takes twenty wrong tries, whatever
// the accounts.
TEST_F(ServerLimits, PasswordTriesAreLimitedPerAccountAndAddress) {
    std::vector<Account> accounts;
    for (int i = 0; i < 6; ++i) accounts.push_back(registerAccount(server.port(), "Pw" + std::to_string(i), "&password=pw"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(replyString(restore(accounts[0], "no"), "error"), "wrong password") << i;
    const std::string refused = restore(accounts[0], "pw");
    EXPECT_EQ(replyString(refused, "error"), "too many tries");
    auto document = parseReply(refused);
    EXPECT_TRUE(document.IsObject() && document.HasMember("wait") && document["wait"].GetInt() >= 1) << refused;
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reply = restore(accounts[0], "pw");
    } while (replyString(reply, "error") == "too many tries" && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(replyString(reply, "result"), accounts[0].id) << reply;
    EXPECT_EQ(replyString(restore(accounts[0], "no"), "error"), "wrong password")
        << "the success started the count again";
    // One wrong try from this address since the right one; nineteen more spread over five accounts.
    const int spread[] = {4, 4, 4, 3, 4};
    for (int a = 0; a < 5; ++a)
        for (int i = 0; i < spread[a]; ++i)
            EXPECT_EQ(replyString(restore(accounts[a + 1], "no"), "error"), "wrong password") << a << " " << i;
    EXPECT_EQ(replyString(restore(accounts[5], "pw"), "error"), "too many tries");
}

using server_test::Clock;
using server_test::secondsSince;

// Past its 300 registrations an address is refused; so is a flood of its saves that carry a password
// (registrations, and saves on an account it does not own), before any hashing: the flood is answered in
// a fraction of the time its hashes would take on every core, and the owner's own password save, sent
// while it runs, is not held behind it.
TEST_F(ServerLimits, RegistrationsAreLimitedPerAddressAndRefusalsTakeNoHashing) {
    const Account owner = registerAccount(server.port(), "Owner");
    ASSERT_FALSE(owner.secret.empty());
    const std::string ownSave = "id=" + owner.id + "&password=pw";
    double hashing = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        ASSERT_EQ(replyString(rawPost(server.port(), "saveuser", ownSave, owner.secret), "result"), "ok");
        hashing = std::min(hashing, secondsSince(start));
    }
    int taken = 1;
    std::string reply;
    for (; taken < 400; ++taken) {
        reply = rawPost(server.port(), "saveuser", "id=-1&name=Mass" + std::to_string(taken));
        if (replyString(reply, "result").empty()) break;
    }
    EXPECT_EQ(taken, 300);
    EXPECT_EQ(replyString(reply, "error"), "too many tries") << reply;

    // Half registrations, half saves on the owner's account without its secret; all refused.
    struct Flood {
        std::vector<std::thread> threads;
        std::atomic<int> refusedRight{0};
        Clock::time_point start = Clock::now();
        double join() {
            for (auto& thread : threads) thread.join();
            return secondsSince(start);
        }
    };
    constexpr int kFlood = 96;
    auto startFlood = [&](Flood& flood, const std::string& password) {
        for (int i = 0; i < kFlood; ++i)
            flood.threads.emplace_back([&, i, password] {
                const bool registration = i % 2 == 0;
                const std::string body = registration ? "id=-1&name=Flood" + std::to_string(i) + password
                                                      : "id=" + owner.id + password;
                // A connection a loaded machine drops unanswered is sent again: what counts is the
                // answer the server gives.
                std::string reply;
                for (int attempt = 0; attempt < 5 && reply.empty(); ++attempt)
                    reply = rawPost(server.port(), "saveuser", body);
                const std::string error = replyString(reply, "error");
                if (error == (registration ? "too many tries" : "not your account"))
                    ++flood.refusedRight;
                else
                    ADD_FAILURE() << body << ": " << (reply.empty() ? "no answer" : reply);
            });
    };
    Flood plain;
    startFlood(plain, "");
    const double plainSeconds = plain.join();
    Flood withPasswords;
    startFlood(withPasswords, "&password=pw");
    double ownSeconds = 0;
    std::thread own([&] {
        const auto ownStart = Clock::now();
        EXPECT_EQ(replyString(rawPost(server.port(), "saveuser", ownSave, owner.secret), "result"), "ok");
        ownSeconds = secondsSince(ownStart);
    });
    const double passwordSeconds = withPasswords.join();
    own.join();
    EXPECT_EQ(plain.refusedRight.load(), kFlood);
    EXPECT_EQ(withPasswords.refusedRight.load(), kFlood);
    // Hashed, the flood would take at least this long even on every core.
    const double allHashed = kFlood * hashing / std::max(1u, std::thread::hardware_concurrency());
    EXPECT_LT(passwordSeconds - plainSeconds, allHashed / 3)
        << "one hash takes " << hashing << " s; the flood without passwords " << plainSeconds << " s";
    // On a loaded machine a hash takes longer than it took before the flood: the owner's save is
    // measured against one sent again now, a few of them at most, never the flood's.
    const auto again = Clock::now();
    EXPECT_EQ(replyString(rawPost(server.port(), "saveuser", ownSave, owner.secret), "result"), "ok");
    const double hashingNow = secondsSince(again);
    EXPECT_LT(ownSeconds, std::max(allHashed / 2, 4 * hashingNow))
        << "one hash takes " << hashing << " s, after the flood " << hashingNow << " s";
}

TEST(TryLimits, FreeTriesThenWaitsThatDoubleUntilASuccess) {
    skirmora::TryLimits limits(2, 5, 20, 100);
    const struct {
        int64_t now;
        int64_t wait; // before the try at `now`
    } steps[] = {{0, 0}, {0, 0}, {1, 4}, {5, 0}, {6, 9}, {15, 0}, {15, 20}, {35, 0}, {35, 20}};
    for (const auto& step : steps) {
        EXPECT_EQ(limits.wait("a", step.now), step.wait) << step.now;
        if (step.wait == 0) limits.tried("a", step.now);
    }
    EXPECT_EQ(limits.wait("b", 35), 0) << "keys count apart";
    limits.succeeded("a");
    EXPECT_EQ(limits.wait("a", 35), 0);
    limits.tried("b", 0);
    limits.tried("b", 0);
    EXPECT_EQ(limits.wait("b", 99), 0) << "forgotten after a quiet while";
}

// The known pairs are bounded by forgetting the one seen longest ago, and one account's addresses
// by forgetting its own oldest: a secret sent from many addresses strips no other owner.
TEST(KnownAddresses, ForgetTheLeastRecentlySeenAndAnAccountsOwnOldest) {
    skirmora::KnownAddresses known(4, 2, 100);
    known.know(1, "a", 0);
    known.know(2, "a", 1);
    known.know(3, "a", 2);
    known.know(1, "b", 3);
    known.know(1, "a", 4); // seen again: now the latest of its account and of all
    known.know(1, "c", 5); // a third address of account 1 forgets its oldest, "b"
    EXPECT_TRUE(known.knows(1, "a", 5));
    EXPECT_FALSE(known.knows(1, "b", 5));
    EXPECT_TRUE(known.knows(1, "c", 5));
    for (int i = 0; i < 50; ++i) known.know(1, "churn" + std::to_string(i), 6);
    EXPECT_TRUE(known.knows(2, "a", 6)) << "one account's many addresses push out only its own";
    EXPECT_TRUE(known.knows(3, "a", 6));
    EXPECT_EQ(known.size(), 4u);
    known.know(4, "a", 7); // full: the pair seen longest ago, account 2's, goes
    EXPECT_FALSE(known.knows(2, "a", 7));
    EXPECT_TRUE(known.knows(3, "a", 7));
    EXPECT_FALSE(known.knows(3, "a", 102)) << "forgotten after a quiet while";
    known.know(5, "a", 200);
    EXPECT_EQ(known.size(), 1u) << "the forgotten pairs are dropped on the next one";
}

} // namespace
