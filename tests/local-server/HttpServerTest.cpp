#include "ServerProbes.h"
#include "GameDatabase.h"

#include "support/LocalServer.h"
#include "support/LoggedServer.h"
#include "support/LoopbackSocket.h"
#include "support/ProcessProbe.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using skirmora::GameDatabase;
using testing_support::LocalServer;
using testing_support::LoggedServer;
using testing_support::LoopbackSocket;

namespace {

// The body of a reply, parsed the way a strict client parses it: bytes that are not UTF-8 fail.
rapidjson::Document strictReply(int port, const std::string& command, const std::string& body) {
    std::string reply = LoopbackSocket::request(port, "POST", "/qx/" + command + "/", body);
    std::string json = reply.substr(reply.find('\n') + 1);
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str(), json.size());
    EXPECT_FALSE(document.HasParseError()) << rapidjson::GetParseError_En(document.GetParseError()) << ": " << reply;
    return document;
}

std::string text(const rapidjson::Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

TEST(HttpServerTest, EveryJsonReplyIsUtf8AndKeepsWholeNames) {
    // An account stored by an older server, under a name the rule now refuses, with stray bytes
    // in a saved text.
    const std::string path = testing_support::makeTempDir("legacy-names") + "/game.db";
    const std::string legacyName("Old\0\xFF one", 9);
    std::string id;
    {
        GameDatabase db;
        ASSERT_TRUE(db.open(path));
        GameDatabase::Account account;
        ASSERT_TRUE(db.create(legacyName, 1700000000, "", account));
        ASSERT_TRUE(db.setField(account.id, "trophy", "50"));
        ASSERT_TRUE(db.setField(account.id, "deck", "d\xC3"));
        id = std::to_string(account.id);
    }
    LocalServer server({"--db", path});
    ASSERT_TRUE(server.isRunning());

    const std::string shown = std::string("Old\0\xEF\xBF\xBD one", 11);
    rapidjson::Document top = strictReply(server.port(), "findtopplayers", "count=5");
    ASSERT_TRUE(top.IsObject() && top["result"].IsArray() && top["result"].Size() == 1);
    EXPECT_EQ(text(top["result"][0]["name"]), shown);
    rapidjson::Document data = strictReply(server.port(), "getuserdata", "id=" + id + "&name=1&deck=1");
    ASSERT_TRUE(data.IsObject());
    EXPECT_EQ(text(data["name"]), shown);
    EXPECT_EQ(text(data["deck"]), "d\xEF\xBF\xBD");
    rapidjson::Document refused = strictReply(server.port(), "saveuser", "id=-1&name=%FF%FE");
    ASSERT_TRUE(refused.IsObject());
    EXPECT_EQ(text(refused["error"]), "save failed");
}

using server_test::answersTime;
using server_test::answersTimeSoon;
using server_test::Clock;
using server_test::isClosed;

// A standing clock answers its one time whenever asked; a clock given a start begins there and
// runs on at the system's pace, so that a session keeps one date whatever day it runs.
TEST(HttpServerTest, TheClockStandsOrRunsFromTheTimeItIsGiven) {
    LocalServer standing({"--clock", "1798113600"});
    LocalServer running({"--clock-from", "1798113600"});
    ASSERT_TRUE(standing.isRunning() && running.isRunning());
    auto timeOf = [](const LocalServer& server) {
        const std::string reply = LoopbackSocket::request(server.port(), "GET", "/time", "");
        return reply.substr(reply.find('\n') + 1);
    };
    const std::string first = timeOf(running);
    EXPECT_GE(first, "2026-12-24 12:00:00");
    EXPECT_LT(first, "2026-12-24 12:01:00");
    std::string later = first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (later == first && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later = timeOf(running);
    }
    EXPECT_GT(later, first) << "the clock runs on";
    EXPECT_LT(later, "2026-12-24 12:01:00");
    EXPECT_EQ(timeOf(standing), "2026-12-24 12:00:00");
}

TEST(HttpServerTest, TricklingRequestsAreCutAndAFewAddressesLeaveRoomForOthers) {
    LoggedServer server({"--http-connections", "32", "--http-connections-per-ip", "32", "--http-request-seconds", "2",
                         "--http-idle-seconds", "30"});
    ASSERT_NE(server.port(), 0);
    // Four addresses each open more than their share, and feed a byte at a time, never finishing.
    std::vector<LoopbackSocket> hogs;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 12; ++i) {
            hogs.emplace_back(server.port(), from);
            ASSERT_TRUE(hogs.back().isConnected());
            hogs.back().send("G");
        }
    // Others still get in.
    EXPECT_TRUE(answersTimeSoon(server.port()));
    EXPECT_TRUE(answersTimeSoon(server.port(), "127.0.0.6"));

    // However steadily they trickle, the unfinished requests end at their deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
    size_t open = hogs.size();
    while (open && Clock::now() < deadline) {
        open = 0;
        for (auto& hog : hogs) {
            if (!hog.isConnected()) continue;
            if (isClosed(hog)) {
                hog.close();
                continue;
            }
            hog.send("E");
            ++open;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(open, 0u);
    EXPECT_GE(server.logged("not all in after 2 s, closed"), 1u);
    EXPECT_TRUE(answersTime(server.port(), "127.0.0.2"));
}

// A body that can never fit is refused at once, before any of it is read, in the server's words:
// a declared length past the limit (413), and a chunked one (411), whose chunk sizes and extensions
// the library would read (a size of 2^64-1 held to the timeout, a long extension answered with the
// library's own page).
TEST(HttpServerTest, ABodyThatCanNeverFitIsRefusedAtOnceInTheServersWords) {
    LocalServer server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        std::string headers;
        std::string body;
        std::string status;
        std::string reply;
    };
    const std::string head = "POST /qx/saveuser/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const Case cases[] = {
        {"Content-Length: 18446744073709551615\r\n", "", "HTTP/1.1 413", "{\"error\":\"too large\"}"},
        {"Content-Length: 4194305\r\n", "id=", "HTTP/1.1 413", "{\"error\":\"too large\"}"},
        {"Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFFFFFF\r\nid=", "HTTP/1.1 411",
         "{\"error\":\"length required\"}"},
        {"Transfer-Encoding: chunked\r\n", "5;" + std::string(100 * 1024, 'x') + "\r\nid=-1\r\n0\r\n\r\n",
         "HTTP/1.1 411", "{\"error\":\"length required\"}"},
    };
    for (const Case& c : cases) {
        LoopbackSocket client(server.port());
        ASSERT_TRUE(client.isConnected());
        const auto start = std::chrono::steady_clock::now();
        client.send(head + c.headers + "\r\n" + c.body);
        std::string reply;
        while (reply.find(c.reply) == std::string::npos && client.read(reply, 5) == LoopbackSocket::Read::Data) {
        }
        EXPECT_EQ(reply.substr(0, c.status.size()), c.status) << c.headers << reply.substr(0, 200);
        EXPECT_NE(reply.find(c.reply), std::string::npos) << reply.substr(0, 300);
        EXPECT_EQ(reply.find("libmicrohttpd"), std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.headers;
    }
    EXPECT_TRUE(answersTime(server.port())) << "the server serves on";
}

TEST(HttpServerTest, OpenConnectionsTakeNoThreadsAndAHeldRequestHoldsUpNoOther) {
    LocalServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(answersTime(server.port()));
    const size_t idle = testing_support::threadCount(server.pid());
    // Connections halfway through a request, from three addresses.
    std::vector<LoopbackSocket> halfway;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        for (int i = 0; i < 100; ++i) {
            halfway.emplace_back(server.port(), from);
            ASSERT_TRUE(halfway.back().isConnected());
            halfway.back().send("POST /qx/saveuser/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        }
    // Connections are taken in turn: once a later one is answered, all of them are in.
    ASSERT_TRUE(answersTime(server.port(), "127.0.0.5"));
    EXPECT_LT(testing_support::threadCount(server.pid()), idle + 16);

    // Requests the script holds for a minute keep no other client waiting, whichever thread
    // their connections share.
    server.setFault("getuserdata", "delay 60000");
    std::vector<LoopbackSocket> held;
    for (int i = 0; i < 8; ++i) {
        held.emplace_back(server.port(), "127.0.0.6");
        held.back().send("POST /qx/getuserdata/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 7\r\n\r\nid=1000");
    }
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(answersTime(server.port())) << i;
    for (auto& request : held) {
        std::string reply;
        EXPECT_EQ(request.read(reply, 0.05), LoopbackSocket::Read::Timeout) << reply;
    }
}

TEST(HttpServerTest, OutOfDescriptorsAfterStartHttpPausesLogsRarelyAndRecovers) {
    LoggedServer server({});
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(answersTime(server.port()));
    rlimit original{};
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = testing_support::lowestFreeDescriptor(server.pid());
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);

    std::vector<LoopbackSocket> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.emplace_back(server.port());
        waiting.back().send("GET /time HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    const std::string shortage = "out of descriptors";
    const Clock::time_point first = Clock::now();
    while (!server.logged(shortage) && Clock::now() - first < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(server.logged(shortage), 1u);
    const Clock::time_point seen = Clock::now();
    EXPECT_LT(testing_support::cpuShareOver(server.pid(), 2.0), 0.5);
    const double seconds = std::chrono::duration<double>(Clock::now() - seen).count();
    EXPECT_LE(static_cast<double>(server.logged(shortage)), seconds + 2);

    // With descriptors back, the waiting clients are answered.
    ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &original, nullptr), 0);
    for (auto& client : waiting) {
        std::string reply;
        ASSERT_EQ(client.read(reply, 10), LoopbackSocket::Read::Data);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    }
}

} // namespace
