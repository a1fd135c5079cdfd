// The server as a process beside hostile clients on other loopback addresses: while each flood
// runs, an honest client from its own address is served in its usual time.
#include "ServerProbes.h"
#include "GameCommands.h"

#include "support/JsonReply.h"
#include "support/LocalRelays.h"
#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"
#include "support/RawHttpPost.h"
#include "support/RawWebSocketClient.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using server_test::Clock;
using server_test::isClosed;
using server_test::secondsSince;
using testing_support::LocalRelays;
using testing_support::LocalServer;
using testing_support::LoopbackSocket;
using testing_support::RawWebSocketClient;
using testing_support::rawPost;
using testing_support::replyString;

// Hostile clients, `each` threads for each of `addresses` addresses from 127.0.1.1 on, each running
// its step again and again (with the connections it holds) until the flood is stopped.
class Flood {
public:
    using Step = std::function<void(const std::string& from, std::vector<LoopbackSocket>& held)>;
    Flood(int addresses, Step step, int each = 1)
        : _each(static_cast<size_t>(each)), _steps(static_cast<size_t>(addresses * each)) {
        raiseDescriptorLimit();
        for (int i = 0; i < addresses * each; ++i)
            _threads.emplace_back([this, step, i, each] {
                const std::string from = "127.0.1." + std::to_string(i / each + 1);
                std::vector<LoopbackSocket> held;
                while (_running) {
                    step(from, held);
                    ++_steps[static_cast<size_t>(i)];
                }
            });
    }
    ~Flood() {
        _running = false;
        for (auto& thread : _threads) thread.join();
    }
    // Until every address has run its steps this many times.
    void waitUntilUnderWay(size_t times = 2) const {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        auto behind = [&] {
            for (size_t first = 0; first < _steps.size(); first += _each) {
                size_t ran = 0;
                for (size_t i = first; i < first + _each; ++i) ran += _steps[i];
                if (ran < times) return true;
            }
            return false;
        };
        while (behind() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    static void raiseDescriptorLimit() {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    std::atomic<bool> _running{true};
    size_t _each;
    std::vector<std::atomic<size_t>> _steps;
    std::vector<std::thread> _threads;
};

// Connections that send half a request and close at once.
Flood::Step halfAndClose(int port, int each) {
    return [port, each](const std::string& from, std::vector<LoopbackSocket>&) {
        for (int i = 0; i < each; ++i) {
            LoopbackSocket socket(port, from);
            socket.send("POST /qx/saveuser/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
        }
    };
}

// Connections held open, each having sent `opening` and nothing more; one the server closes is
// opened again.
Flood::Step holding(int port, int each, const std::string& opening) {
    return [port, each, opening](const std::string& from, std::vector<LoopbackSocket>& held) {
        held.erase(std::remove_if(held.begin(), held.end(), [](LoopbackSocket& s) { return isClosed(s); }),
                   held.end());
        while (static_cast<int>(held.size()) < each) {
            held.emplace_back(port, from);
            held.back().send(opening);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
}

// The seconds an honest client takes to register, save and ask the clock, each on a connection of
// its own, and whether all of them were answered right.
struct HonestRound {
    bool served = false;
    double slowest = 0;
};

HonestRound honestRound(int port, int round) {
    HonestRound result;
    auto timed = [&](const std::function<bool()>& step) {
        const auto start = Clock::now();
        const bool ok = step();
        result.slowest = std::max(result.slowest, secondsSince(start));
        return ok;
    };
    server_test::Account account;
    result.served =
        timed([&] {
            account = server_test::registerAccount(port, "Honest" + std::to_string(round));
            return !account.secret.empty();
        }) &&
        timed([&] {
            return replyString(rawPost(port, "saveuser", "id=" + account.id + "&gold=5", account.secret), "result") ==
                   "ok";
        }) &&
        timed([&] { return server_test::answersTime(port); });
    return result;
}

// Seventeen addresses that each open 64 connections and close them halfway through a request, and
// forty that hold 16 each (more than all the slots together, a few from each address): an honest
// client is served within a second (beyond the machine's own pace) all the while: in two rounds of
// three at least, and in the third within three times that.
TEST(ServerFloodTest, HttpServesANewHonestClientWithinASecondDuringEachFlood) {
    constexpr int kSlots = 256;
    LocalServer server({"--http-connections", std::to_string(kSlots), "--http-connections-per-ip", "16"});
    ASSERT_TRUE(server.isRunning());
    const struct {
        const char* what;
        int addresses;
        Flood::Step step;
    } floods[] = {
        {"half requests closed at once", 17, halfAndClose(server.port(), 64)},
        {"half requests held", 40, holding(server.port(), 16, "GET /time HTTP/1.1\r\nHost: 127.0.0.1\r\n")},
        {"idle connections held", 40, holding(server.port(), 16, "")},
    };
    int round = 0;
    // The machine's own pace, with no flood: a loaded machine is slower at every step.
    const HonestRound calm = honestRound(server.port(), round++);
    ASSERT_TRUE(calm.served);
    const double bound = 1.0 + 2.0 * calm.slowest;
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.what);
        Flood running(flood.addresses, flood.step);
        running.waitUntilUnderWay();
        // The flood's own threads share the machine's cores with the server: one round may come
        // late on a loaded machine, but a client kept waiting is kept waiting every round.
        std::vector<double> slowest;
        for (int i = 0; i < 3; ++i) {
            const HonestRound honest = honestRound(server.port(), round++);
            EXPECT_TRUE(honest.served);
            slowest.push_back(honest.slowest);
        }
        std::sort(slowest.begin(), slowest.end());
        EXPECT_LT(slowest[1], bound) << "with no flood " << calm.slowest << " s";
        EXPECT_LT(slowest[2], 3.0 * bound) << "with no flood " << calm.slowest << " s";
    }
}

std::string handshake(const std::string& secret) {
    std::string head =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!secret.empty()) head += "Authorization: Bearer " + secret + "\r\n";
    return head + "\r\n";
}

// The seconds two players take to see each other in the chat room and in a PvP room.
double pairMeets(LocalRelays& relays, const std::string& first, const std::string& second) {
    const auto start = Clock::now();
    const LocalRelays::Player one = relays.player(first), other = relays.player(second);
    const std::string a = one.secret, b = other.secret;
    RawWebSocketClient chatA(relays.chatPort(), "127.0.0.1", 0, a), chatB(relays.chatPort(), "127.0.0.1", 0, b);
    EXPECT_TRUE(chatA.isOpen() && chatB.isOpen());
    chatA.sendText("01qx_" + first);
    chatB.sendText("01qx_" + second);
    EXPECT_TRUE(chatA.waitForText("0" + second));
    chatB.sendText("11qx_hello");
    EXPECT_TRUE(chatA.waitForText("1" + second + " : hello"));
    RawWebSocketClient pvpA(relays.pvpPort(), "127.0.0.1", 0, a), pvpB(relays.pvpPort(), "127.0.0.1", 0, b);
    EXPECT_TRUE(pvpA.isOpen() && pvpB.isOpen());
    pvpA.sendText("a" + first + "_0_0");
    EXPECT_TRUE(pvpA.waitForText("0"));
    pvpB.sendText("a" + second + "_0_0");
    EXPECT_TRUE(pvpA.waitForText("0" + second + "_1000_" + other.id));
    return secondsSince(start);
}

// Connections held open from each address, each upgraded with an account of its own out of
// `secrets` (`each` of them an address); one the server closes is opened again.
Flood::Step holdingAsAccounts(int port, int each, std::vector<std::string> secrets) {
    return [port, each, secrets](const std::string& from, std::vector<LoopbackSocket>& held) {
        const size_t first = (std::stoul(from.substr(from.rfind('.') + 1)) - 1) * static_cast<size_t>(each);
        held.erase(std::remove_if(held.begin(), held.end(), [](LoopbackSocket& s) { return isClosed(s); }),
                   held.end());
        while (static_cast<int>(held.size()) < each) {
            const std::string& secret = secrets[(first + held.size()) % secrets.size()];
            held.emplace_back(port, from);
            held.back().send(handshake(secret));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
}

// One account from twenty addresses, handshakes begun and never finished from seventeen,
// handshakes without an account, and sixteen addresses whose every connection is an account of its
// own: an honest pair meets in the chat room and in PvP all the while.
TEST(ServerFloodTest, AnHonestPairMeetsThroughTheRelaysDuringEachFlood) {
    LocalRelays relays({"--relay-connections", "256", "--relay-connections-per-ip", "16"});
    ASSERT_TRUE(relays.isRunning());
    const std::string hog = relays.player("Hog").secret;
    std::vector<std::string> fresh;
    for (int i = 0; i < 16 * 16; ++i) fresh.push_back(relays.player("Fresh" + std::to_string(i)).secret);
    for (int i = 0; i < 4; ++i) {
        relays.player("Ann" + std::to_string(i));
        relays.player("Bob" + std::to_string(i));
    }
    const struct {
        const char* what;
        int addresses;
        Flood::Step step;
    } floods[] = {
        {"one account from many addresses", 20, holding(relays.chatPort(), 16, handshake(hog))},
        {"handshakes never finished", 17, holding(relays.pvpPort(), 16, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")},
        {"handshakes without an account", 17, holding(relays.chatPort(), 16, handshake(""))},
        {"an account of its own for each connection", 16, holdingAsAccounts(relays.chatPort(), 16, fresh)},
    };
    for (size_t i = 0; i < std::size(floods); ++i) {
        SCOPED_TRACE(floods[i].what);
        Flood running(floods[i].addresses, floods[i].step);
        running.waitUntilUnderWay();
        EXPECT_LT(pairMeets(relays, "Ann" + std::to_string(i), "Bob" + std::to_string(i)), 2.0);
    }
}

std::string restore(int port, const std::string& id, const std::string& password, const std::string& from) {
    const std::string reply =
        LoopbackSocket::request(port, "POST", "/qx/restoreuser/", "id=" + id + "&password=" + password, from);
    return reply.substr(reply.find('\n') + 1);
}

// Sixty-four guessers from addresses of their own try wrong passwords on the owner's account and
// on others, one after the other without a pause: the owner's login from its own address and from
// a new one, and another account's login from an address new to it, are not queued behind their
// checks.
TEST(ServerFloodTest, LoginsAreNotQueuedBehindSixtyFourGuessers) {
    const std::string database = testing_support::makeTempDir("login-flood") + "/game.db";
    auto server = std::make_unique<LocalServer>(std::vector<std::string>{"--db", database});
    ASSERT_TRUE(server->isRunning());
    const int port = server->port();
    const server_test::Account owner = server_test::registerAccount(port, "Owner", "&password=pw");
    const server_test::Account other = server_test::registerAccount(port, "Other", "&password=pw");
    ASSERT_FALSE(owner.secret.empty() || other.secret.empty());
    // Enough accounts with a password that the guessers' free tries on them keep checks queued
    // while the logins go; the password's hash is made here once and stored beside the server.
    skirmora::Request hashed;
    hashed.body = "password=pw";
    skirmora::GameCommands::hashPassword(hashed);
    constexpr int kTargets = 32;
    std::vector<std::string> targets{owner.id};
    for (int i = 1; i < kTargets; ++i) {
        targets.push_back(server_test::registerAccount(port, "Target" + std::to_string(i)).id);
        ASSERT_TRUE(server->storeField(targets.back(), "password", hashed.passwordHash));
    }
    auto timedLogin = [&](const server_test::Account& account, const std::string& from) {
        const auto start = Clock::now();
        const std::string reply = restore(port, account.id, "pw", from);
        EXPECT_EQ(replyString(reply, "result"), account.id) << from << ": " << reply;
        return secondsSince(start);
    };
    double hash = 1e9;
    for (int i = 0; i < 3; ++i) hash = std::min(hash, timedLogin(owner, "127.0.0.1"));

    // The first try of a fresh address is taken as anyone's login and goes before the guessers'
    // later ones: each guesser makes it before the flood, and the logins are timed once the checks
    // queued by then are done, which a login queued behind them shows.
    constexpr int kGuessers = 64;
    std::vector<std::thread> firstTries;
    for (int g = 1; g <= kGuessers; ++g)
        firstTries.emplace_back([&, g] { restore(port, targets[g % kTargets], "guess", "127.0.1." + std::to_string(g)); });
    for (std::thread& firstTry : firstTries) firstTry.join();
    // Sixty-four checks, each as long as a login at most, on one hashing thread or more.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(30.0, 2.0 * kGuessers * hash)));
    while (replyString(restore(port, owner.id, "pw", "127.0.0.1"), "result") != owner.id && Clock::now() < deadline) {
    }
    ASSERT_LT(Clock::now(), deadline) << "one check takes " << hash << " s";

    // Each guesser keeps four tries under way; one told to wait tries again a little later, so that
    // the checks queued, not the refusals, are what the logins meet.
    std::atomic<int> turn{0};
    Flood guessers(
        kGuessers,
        [&](const std::string& from, std::vector<LoopbackSocket>&) {
            const std::string error =
                replyString(restore(port, targets[turn++ % targets.size()], "guess", from), "error");
            if (error != "wrong password") std::this_thread::sleep_for(std::chrono::milliseconds(50));
        },
        4);
    guessers.waitUntilUnderWay();
    double slowestLogin = 0, slowestSave = 0;
    for (int i = 0; i < 3; ++i) {
        slowestLogin = std::max({slowestLogin, timedLogin(owner, "127.0.0.1"), timedLogin(other, "127.0.0.3"),
                                 timedLogin(owner, "127.0.0." + std::to_string(10 + i))});
        const auto start = Clock::now();
        EXPECT_EQ(replyString(rawPost(port, "saveuser", "id=" + other.id + "&gold=1", other.secret), "result"), "ok");
        slowestSave = std::max(slowestSave, secondsSince(start));
    }
    // A login takes one check and two runs of its command, and waits at most for one check under
    // way (on a busy machine the checks beside it slow its own, many times over on two cores);
    // behind the guessers' checks, one at a time, it would wait for some two hundred.
    EXPECT_LT(slowestLogin, std::max(0.1, 40 * hash + 2 * slowestSave))
        << "one check takes " << hash << " s, a save beside the guessers " << slowestSave << " s";
    // The guessers still waiting for their checks are let go with the server.
    server.reset();
}

} // namespace
