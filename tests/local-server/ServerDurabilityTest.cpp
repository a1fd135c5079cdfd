// The server as a process: saves against kill -9, abandoned requests, the secret and the log,
// and a short run of the load benchmark with a kill in the middle.
#include "ServerProbes.h"
#include "bench/server/ServerLoad.h"
#include "support/LocalServer.h"
#include "support/TestPaths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using server_test::Account;
using server_test::registerAccount;
using testing_support::LocalServer;

// One request on a connection of its own; false when no whole answer came within the timeout.
bool post(int port, const std::string& command, const std::string& body, const std::string& secret, std::string& reply,
          int timeoutMilliseconds = 10000) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    timeval timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "POST /qx/" + command + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!secret.empty()) request += "Authorization: Bearer " + secret + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        size_t sent = 0;
        while (sent < request.size()) {
            ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        std::string received;
        char chunk[65536];
        ssize_t n;
        while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) received.append(chunk, static_cast<size_t>(n));
        size_t head = received.find("\r\n\r\n");
        answered = n == 0 && head != std::string::npos;
        if (answered) reply = received.substr(head + 4);
    }
    close(fd);
    return answered;
}

rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

class ServerDurability : public ::testing::Test {
protected:
    void SetUp() override {
        db = testing_support::makeTempDir("durability") + "/game.db";
        server = std::make_unique<LocalServer>(std::vector<std::string>{"--db", db});
        ASSERT_TRUE(server->isRunning());
    }
    static uintmax_t size(const std::string& path) {
        std::error_code error;
        const uintmax_t bytes = std::filesystem::file_size(path, error);
        return error ? 0 : bytes;
    }
    std::string db;
    std::unique_ptr<LocalServer> server;
};

std::string saveOf(const Account& account, int fields, size_t bytes, char fill) {
    std::string body = "id=" + account.id;
    for (int i = 0; i < fields; ++i) body += "&big" + std::to_string(i) + "=" + std::string(bytes, fill);
    return body;
}

// Saves go to the log first; the server copies them back into the database, and once it is idle
// the log file is emptied. What was saved reads back after a kill -9.
TEST_F(ServerDurability, TheLogIsCopiedBackAndEmptiedWhenIdle) {
    Account account = registerAccount(server->port(), "Merge");
    ASSERT_FALSE(account.secret.empty());
    std::string reply;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(post(server->port(), "saveuser", saveOf(account, 4, 100000, char('a' + i)), account.secret, reply));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((size(db + "-wal") > 0 || size(db) < 400000) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(size(db + "-wal"), 0u) << "the log was never emptied";
    EXPECT_GE(size(db), 400000u) << "the saves never reached the database";
    server->kill9();
    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(post(server->port(), "getuserdata", "id=" + account.id + "&big3=1", account.secret, reply));
    EXPECT_EQ(parse(reply)["big3"].GetString(), std::string(100000, 't'));
}

// Under a steady stream of large saves the log is reused rather than grown: it stays within its
// limit plus one group of commands, however many saves go through.
TEST_F(ServerDurability, TheLogStaysBoundedUnderLoad) {
    constexpr int kClients = 4, kSavesEach = 40;
    std::vector<Account> accounts;
    for (int i = 0; i < kClients; ++i) accounts.push_back(registerAccount(server->port(), "Steady" + std::to_string(i)));
    std::atomic<bool> running{true};
    std::atomic<uintmax_t> largest{0};
    std::thread watcher([&] {
        while (running) {
            largest = std::max<uintmax_t>(largest, size(db + "-wal"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::atomic<int> saved{0};
    std::vector<std::thread> clients;
    for (const Account& account : accounts)
        clients.emplace_back([&, account] {
            for (int i = 0; i < kSavesEach; ++i) {
                std::string reply;
                if (post(server->port(), "saveuser", saveOf(account, 4, 256 * 1024, char('a' + i % 26)),
                         account.secret, reply) &&
                    reply.find("\"ok\"") != std::string::npos)
                    ++saved;
            }
        });
    for (auto& client : clients) client.join();
    running = false;
    watcher.join();
    // 160 saves of 1 MB each went through the log.
    EXPECT_EQ(saved.load(), kClients * kSavesEach);
    EXPECT_LT(largest.load(), uintmax_t(64) << 20);
    std::cout << "the log grew to " << largest.load() << " bytes at most\n";
}

// Saves of many fields, all carrying one version, killed at a random moment: after the restart the
// account holds one whole save, the last acknowledged one or the one in flight.
TEST_F(ServerDurability, ASaveKilledMidRequestLeavesTheAccountWholeOldOrWholeNew) {
    Account account = registerAccount(server->port(), "Crash");
    ASSERT_FALSE(account.secret.empty());
    constexpr int kFields = 1500;
    std::string read = "id=" + account.id;
    for (int i = 0; i < kFields; ++i) read += "&f" + std::to_string(i) + "=1";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<long> acknowledged{0}, sent{0};
        std::atomic<bool> running{true};
        const long base = (round + 1) * 100000;
        std::thread saver([&] {
            for (long version = base; running; ++version) {
                std::string body = "id=" + account.id;
                for (int i = 0; i < kFields; ++i) body += "&f" + std::to_string(i) + "=" + std::to_string(version);
                sent = version;
                std::string reply;
                if (post(server->port(), "saveuser", body, account.secret, reply) &&
                    reply.find("\"result\":\"ok\"") != std::string::npos)
                    acknowledged = version;
            }
        });
        // The kill falls a little after the first acknowledged save, however slow the machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (acknowledged < base && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(97 * round));
        server->kill9();
        running = false;
        saver.join();
        ASSERT_GE(acknowledged.load(), base) << "no save was acknowledged before the kill";
        ASSERT_TRUE(server->restart());
        std::string reply;
        ASSERT_TRUE(post(server->port(), "getuserdata", read, account.secret, reply));
        auto document = parse(reply);
        ASSERT_TRUE(document.IsObject() && document.HasMember("f0")) << reply.substr(0, 200);
        const std::string first = document["f0"].GetString();
        for (int i = 1; i < kFields; ++i) ASSERT_EQ(document[("f" + std::to_string(i)).c_str()].GetString(), first);
        EXPECT_GE(std::stol(first), acknowledged.load());
        EXPECT_LE(std::stol(first), sent.load());
    }
}

// A save whose client gave up before the server came to it is never applied, not even later
// over a newer one.
TEST_F(ServerDurability, AnAbandonedRequestNeverLandsLater) {
    Account account = registerAccount(server->port(), "Gone");
    ASSERT_FALSE(account.secret.empty());
    server->setFault("saveuser", "delay 1500");
    std::string reply;
    EXPECT_FALSE(post(server->port(), "saveuser", "id=" + account.id + "&gold=1", account.secret, reply, 300));
    server->clearScript();
    ASSERT_TRUE(post(server->port(), "saveuser", "id=" + account.id + "&gold=2", account.secret, reply));
    EXPECT_NE(reply.find("\"result\":\"ok\""), std::string::npos) << reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_TRUE(post(server->port(), "getuserdata", "id=" + account.id + "&gold=1", account.secret, reply));
    EXPECT_EQ(parse(reply)["gold"].GetInt(), 2);
}

TEST_F(ServerDurability, TheSecretNeverReachesTheLog) {
    Account account = registerAccount(server->port(), "Quiet");
    ASSERT_FALSE(account.secret.empty());
    std::string reply;
    ASSERT_TRUE(post(server->port(), "saveuser", "id=" + account.id + "&gem=1", account.secret, reply));
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers["Authorization"], "Bearer *");
    std::ifstream log(server->dir() + "/requests.jsonl");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str().find(account.secret), std::string::npos);
}

// The load benchmark, short: keep-alive clients register, save and load while the server is
// killed and restarted halfway; every acknowledged save reads back whole. The run is counted in
// saves, not in seconds, so a loaded machine still has each client save before and after the kill.
TEST_F(ServerDurability, LoadWithAKillLosesNoAcknowledgedSave) {
    ServerLoad::Options options;
    options.port = server->port();
    options.clients = 30;
    options.seconds = 4.0;
    options.savesEachSide = 2;
    options.midway = [&] { EXPECT_TRUE(server->restart()); };
    ServerLoad::Result result = ServerLoad::run(options);
    std::cout << ServerLoad::describe(result);
    EXPECT_EQ(result.accounts, 30u);
    EXPECT_GE(result.acknowledgedSaves, 30u * 2 * options.savesEachSide);
    EXPECT_EQ(result.lost, 0u);
    EXPECT_EQ(result.torn, 0u);
    EXPECT_EQ(result.staleReads, 0u);
}

} // namespace
