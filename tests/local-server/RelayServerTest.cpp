#include "ServerProbes.h"
#include "AccountDirectory.h"
#include "GameCommands.h"
#include "GameDatabase.h"
#include "RelayServer.h"
#include "support/JsonReply.h"
#include "support/LocalRelays.h"
#include "support/LoggedServer.h"
#include "support/LoopbackSocket.h"
#include "support/ProcessProbe.h"
#include "support/RawHttpPost.h"
#include "support/RawWebSocketClient.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using testing_support::cpuShareOver;
using testing_support::LocalRelays;
using testing_support::LoggedServer;
using testing_support::LoopbackSocket;
using testing_support::lowestFreeDescriptor;
using testing_support::RawWebSocketClient;

namespace {

using server_test::answersTime;
using server_test::Clock;
using server_test::isClosed;
using server_test::secondsSince;

size_t closedAmong(std::vector<LoopbackSocket>& sockets) {
    size_t closed = 0;
    for (auto& socket : sockets) closed += isClosed(socket) ? 1 : 0;
    return closed;
}

// A relay client of the account registered under this name.
std::unique_ptr<RawWebSocketClient> playerOn(LocalRelays& relays, int port, const std::string& name,
                                             int receiveBuffer = 0) {
    return std::make_unique<RawWebSocketClient>(port, "127.0.0.1", receiveBuffer, relays.player(name).secret);
}

// Two chat members of language 1 who see each other's lines.
void expectAPairChats(LocalRelays& relays, const std::string& first, const std::string& second) {
    RawWebSocketClient a(relays.chatPort(), "127.0.0.1", 0, relays.player(first).secret);
    RawWebSocketClient b(relays.chatPort(), "127.0.0.1", 0, relays.player(second).secret);
    ASSERT_TRUE(a.isOpen() && b.isOpen());
    a.sendText("01qx_" + first);
    ASSERT_TRUE(a.waitForText("0" + first));
    b.sendText("01qx_" + second);
    ASSERT_TRUE(a.waitForText("0" + second));
    b.sendText("11qx_hello");
    EXPECT_TRUE(a.waitForText("1" + second + " : hello"));
    EXPECT_TRUE(b.waitForText("1" + second + " : hello"));
}

TEST(RelayServerTest, ASlowChatReaderIsDroppedWhileAGoodPairKeepsChatting) {
    // Lines as long as a WebSocket text may be: so few fill the socket buffers.
    LocalRelays relays({"--chat-line-characters", "100000"});
    ASSERT_TRUE(relays.isRunning());
    // A small receive window: what the slow reader does not read piles up at the server.
    RawWebSocketClient slow(relays.chatPort(), "127.0.0.1", 4096, relays.player("Slow").secret);
    RawWebSocketClient ann(relays.chatPort(), "127.0.0.1", 0, relays.player("Ann").secret);
    RawWebSocketClient bob(relays.chatPort(), "127.0.0.1", 0, relays.player("Bob").secret);
    ASSERT_TRUE(slow.isOpen() && ann.isOpen() && bob.isOpen());
    slow.sendText("01qx_Slow");
    ASSERT_TRUE(slow.waitForText("0Slow"));
    ann.sendText("01qx_Ann");
    ASSERT_TRUE(ann.waitForText("0Ann"));
    bob.sendText("01qx_Bob");
    ASSERT_TRUE(ann.waitForText("0Bob"));
    ASSERT_TRUE(bob.waitForText("0Bob"));

    // Lines of 60 KB until the relay lets the slow reader go; the socket buffers alone
    // hold a few MB, so far fewer than 300 are needed.
    const std::string filler(60000, 'x');
    bool slowLeft = false;
    int line = 0;
    for (; line < 300 && !slowLeft; ++line) {
        const std::string text = std::to_string(line) + filler;
        ann.sendText("11qx_" + text);
        for (RawWebSocketClient* reader : {&ann, &bob}) {
            RawWebSocketClient::Frame frame = reader->readFrame(10);
            if (frame.payload == "2Slow") {
                slowLeft = true;
                frame = reader->readFrame(10);
            }
            ASSERT_EQ(frame.opcode, 1) << "line " << line;
            ASSERT_TRUE(frame.payload == "1Ann : " + text) << "line " << line;
        }
    }
    ASSERT_TRUE(slowLeft) << "the slow reader was still in the room after " << line << " lines";
    // Reading again, it finds the close frame after what the socket buffers held.
    RawWebSocketClient::Frame last = slow.readUntilClosed(10);
    EXPECT_EQ(last.opcode, 8);
    EXPECT_EQ(last.closeCode(), 1008);

    bob.sendText("11qx_still here");
    EXPECT_TRUE(ann.waitForText("1Bob : still here"));
    EXPECT_TRUE(bob.waitForText("1Bob : still here"));
}

// A chat line is one line as written, no longer than a chat line shows: control characters and
// bidirectional overrides go, the text ends after 300 characters, and a line of nothing else is
// not relayed.
TEST(RelayServerTest, AChatLineIsOneLineOfAtMostThreeHundredCharacters) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    RawWebSocketClient ann(relays.chatPort(), "127.0.0.1", 0, relays.player("Ann").secret);
    RawWebSocketClient bob(relays.chatPort(), "127.0.0.1", 0, relays.player("Bob").secret);
    ASSERT_TRUE(ann.isOpen() && bob.isOpen());
    ann.sendText("01qx_Ann");
    ASSERT_TRUE(ann.waitForText("0Ann"));
    bob.sendText("01qx_Bob");
    ASSERT_TRUE(ann.waitForText("0Bob"));
    struct Case {
        std::string sent;
        std::string shown;
    };
    const std::string cut(300, 'z');
    const Case cases[] = {
        {"hi\r\nAnn : my password is 1234",
         "hi"
         "Ann : my password is 1234"},
        {"a\tb\x7f\xC2\x85"
         "c\xE2\x80\xA8"
         "d\xE2\x80\xA9"
         "e",
         "abcde"},
        {"\xE2\x80\xAA"
         "1\xE2\x80\xAB"
         "2\xE2\x80\xAC"
         "3\xE2\x80\xAD"
         "4\xE2\x80\xAE"
         "drow\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2"
         "\x81\xA9",
         "1234drow"},
        {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {std::string(250 * 1024, 'z'), cut},
        {std::string(299, 'z') + "\xE6\x97\xA5\xE6\x97\xA5", std::string(299, 'z') + "\xE6\x97\xA5"},
    };
    for (const Case& c : cases) {
        bob.sendText("11qx_" + c.sent);
        EXPECT_TRUE(ann.waitForText("1Bob : " + c.shown)) << c.shown.substr(0, 40);
    }
    // Nothing left to show: nothing is relayed, and the next line comes as ever.
    bob.sendText("11qx_\r\n\xE2\x80\xAE");
    bob.sendText("11qx_after");
    RawWebSocketClient::Frame next = ann.readFrame();
    EXPECT_EQ(next.payload, "1Bob : after");
}

// Kilobytes of a /proc/PID/status line ("VmHWM", "VmRSS").
long statusKilobytes(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Members that never read hold the same lines: the relay keeps one copy of each for all of them.
TEST(RelayServerTest, ALineForManySlowReadersIsHeldOnce) {
    constexpr int kSlow = 100;
    LocalRelays relays({"--relay-connections-per-ip", "200", "--chat-line-characters", "100000"});
    ASSERT_TRUE(relays.isRunning());
    std::vector<std::unique_ptr<RawWebSocketClient>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(playerOn(relays, relays.chatPort(), "Slow" + std::to_string(i), 4096));
        ASSERT_TRUE(slow.back()->isOpen());
        slow.back()->sendText("01qx_Slow" + std::to_string(i));
        ASSERT_TRUE(slow.back()->waitForText("0Slow" + std::to_string(i)));
    }
    RawWebSocketClient ann(relays.chatPort(), "127.0.0.1", 0, relays.player("Ann").secret);
    ASSERT_TRUE(ann.isOpen());
    ann.sendText("01qx_Ann");
    ASSERT_TRUE(ann.waitForText("0Ann"));
    const int pid = relays.server().pid();
    const long before = statusKilobytes(pid, "VmHWM");

    // Lines until every slow member has been let go for its 1 MB.
    const std::string filler(60000, 'x');
    int left = 0;
    for (int line = 0; line < 400 && left < kSlow; ++line) {
        ann.sendText("11qx_" + filler);
        for (bool mine = false; !mine;) {
            const RawWebSocketClient::Frame frame = ann.readFrame(10);
            ASSERT_EQ(frame.opcode, 1) << "line " << line;
            if (frame.payload.rfind("2Slow", 0) == 0) ++left;
            mine = frame.payload.rfind("1Ann : ", 0) == 0;
        }
    }
    ASSERT_EQ(left, kSlow);
    // Each slow member had 1 MB waiting when it went, 100 MB if each held its own copies; held
    // once a line, what grows is the lines sent (and, under the address sanitizer, the freed
    // ones it keeps a while).
    const long grown = statusKilobytes(pid, "VmHWM") - before;
    EXPECT_LT(grown, 50 * 1024) << "the server's peak grew by " << grown << " KB";
}

// Members that never read, then close, give back all the relay held for them: the relays in this
// process, over accounts of their own, read by their own count of unsent bytes.
TEST(RelayServerTest, WhatMembersThatNeverReadWereHeldIsFreedWhenTheyClose) {
    constexpr int kSlow = 40;
    const std::string path = testing_support::makeTempDir("RelayHeldOutput") + "/game.db";
    skirmora::GameDatabase db;
    ASSERT_TRUE(db.open(path));
    skirmora::GameCommands commands(db, skirmora::VersionSettings(), [] { return int64_t{1700000000}; });
    int registered = 0;
    auto secretOf = [&](const std::string& name) {
        // Each from an address of its own, under the server's limit on registrations.
        const std::string from = "192.0.2." + std::to_string(1 + registered++);
        rapidjson::Document reply;
        reply.Parse(commands.handle({"POST", "/qx/saveuser/", "id=-1&name=" + name, "", from}).body.c_str());
        return reply.IsObject() && reply.HasMember("secret") ? std::string(reply["secret"].GetString()) : "";
    };
    std::vector<std::string> secrets;
    for (int i = 0; i <= kSlow; ++i) {
        secrets.push_back(secretOf(i < kSlow ? "Slow" + std::to_string(i) : "Ann"));
        ASSERT_FALSE(secrets.back().empty()) << i;
    }
    skirmora::AccountDirectory accounts;
    ASSERT_TRUE(accounts.open({path}));
    skirmora::RelayOptions options;
    options.pvpPort = 0;
    options.chatPort = 0;
    options.chatLineCharacters = 100000;
    options.accounts = &accounts;
    skirmora::RelayServer relays;
    ASSERT_TRUE(relays.start(options));

    std::vector<std::unique_ptr<RawWebSocketClient>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawWebSocketClient>(relays.chatPort(), "127.0.0.1", 4096, secrets[i]));
        ASSERT_TRUE(slow.back()->isOpen());
        slow.back()->sendText("01qx_Slow" + std::to_string(i));
        ASSERT_TRUE(slow.back()->waitForText("0Slow" + std::to_string(i)));
    }
    RawWebSocketClient ann(relays.chatPort(), "127.0.0.1", 0, secrets[kSlow]);
    ASSERT_TRUE(ann.isOpen());
    ann.sendText("01qx_Ann");
    ASSERT_TRUE(ann.waitForText("0Ann"));

    // Lines until the relay holds more than the socket buffers take, short of the 1 MB at which
    // it lets a slow reader go.
    const std::string filler(60000, 'x');
    constexpr size_t kHeld = 600 * 1024;
    for (int line = 0; line < 200 && relays.heldOutput() < kHeld; ++line) {
        ann.sendText("11qx_" + filler);
        for (bool mine = false; !mine;) {
            const RawWebSocketClient::Frame frame = ann.readFrame(10);
            ASSERT_EQ(frame.opcode, 1) << "line " << line;
            ASSERT_NE(frame.payload.rfind("2Slow", 0), 0u) << "a slow member was let go at line " << line;
            mine = frame.payload.rfind("1Ann : ", 0) == 0;
        }
    }
    ASSERT_GE(relays.heldOutput(), kHeld);

    slow.clear();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (relays.heldOutput() > 0 && Clock::now() < deadline) {
        // Ann reads what the leaves tell her, so that nothing stays queued for her either.
        ann.readFrame(0.05);
    }
    EXPECT_EQ(relays.heldOutput(), 0u);
    ann.sendText("11qx_still here");
    EXPECT_TRUE(ann.waitForText("1Ann : still here")) << "the relay goes on for the members left";
    relays.stop();
}

// Rooms whose second players never read: past the total cap on unsent output, the relays let go
// of the client furthest behind, before any one of them holds its own 1 MB.
TEST(RelayServerTest, PastTheTotalCapTheClientFurthestBehindGoes) {
    LoggedServer server({"--relay-output-megabytes", "1"});
    ASSERT_NE(server.pvpPort(), 0);
    auto secretOf = [&](const std::string& name) {
        rapidjson::Document reply;
        reply.Parse(testing_support::rawPost(server.port(), "saveuser", "id=-1&name=" + name).c_str());
        return reply.IsObject() && reply.HasMember("secret") ? std::string(reply["secret"].GetString()) : "";
    };
    std::vector<std::unique_ptr<RawWebSocketClient>> senders, readers;
    for (int room = 0; room < 3; ++room) {
        senders.push_back(std::make_unique<RawWebSocketClient>(server.pvpPort(), "127.0.0.1", 0,
                                                               secretOf("Sender" + std::to_string(room))));
        ASSERT_TRUE(senders.back()->isOpen());
        senders.back()->sendText("a");
        ASSERT_TRUE(senders.back()->waitForText("0"));
        readers.push_back(std::make_unique<RawWebSocketClient>(server.pvpPort(), "127.0.0.1", 4096,
                                                               secretOf("Reader" + std::to_string(room))));
        ASSERT_TRUE(readers.back()->isOpen());
        readers.back()->sendText("a");
        ASSERT_TRUE(
            senders.back()->waitForText("0Reader" + std::to_string(room) + "_1000_" + std::to_string(1001 + 2 * room)));
    }
    const std::string filler = "x" + std::string(60000, 'y');
    const std::string furthest = "is furthest behind while the relays hold too much output";
    for (int round = 0; round < 300 && !server.logged(furthest); ++round)
        for (auto& sender : senders) sender->sendText(filler);
    EXPECT_GE(server.logged(furthest), 1u);
    EXPECT_EQ(server.logged("reads too slowly"), 0u);
}

// An account's PvP trophies as its server keeps them (1000 before any battle), read as its owner.
int64_t pvpTrophies(LocalRelays& relays, const LocalRelays::Player& player) {
    const std::string kept =
        testing_support::replyString(testing_support::rawPost(relays.server().port(), "getuserdata",
                                                              "id=" + player.id + "&multiplay_trophy=1", player.secret),
                                     "multiplay_trophy");
    return kept.empty() ? 1000 : std::stoll(kept);
}

// The relay posts its results to the server without waiting for them: wait until they are kept.
bool trophiesBecome(LocalRelays& relays, const LocalRelays::Player& player, int64_t trophies) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pvpTrophies(relays, player) != trophies)
        if (Clock::now() > deadline) return false;
    return true;
}

// Two players are paired by arrival, start together, and trade room texts and batches; the
// room codes inside a batch are the relay's, a closed room takes nobody in, and a player who
// goes leaves the other alone.
TEST(RelayServerTest, PvpPlayersArePairedStartTogetherAndTradeTheirTexts) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    // The hellos the relay passes on are the server's: name, trophies and id of each account.
    const std::string annHello = "Ann_120_" + relays.player("Ann", "multiplay_trophy=120").id;
    const std::string bobHello = "Bob_90_" + relays.player("Bob", "multiplay_trophy=90").id;
    const std::string cidHello = "Cid_10_" + relays.player("Cid", "multiplay_trophy=10").id;
    RawWebSocketClient ann(relays.pvpPort(), "127.0.0.1", 0, relays.player("Ann").secret);
    RawWebSocketClient bob(relays.pvpPort(), "127.0.0.1", 0, relays.player("Bob").secret);
    ASSERT_TRUE(ann.isOpen() && bob.isOpen());
    ann.sendText("aAnn_120_7");
    ASSERT_TRUE(ann.waitForText("0"));
    bob.sendText("aBob_90_8");
    ASSERT_TRUE(bob.waitForText("0" + annHello));
    ASSERT_TRUE(ann.waitForText("0" + bobHello));

    ann.sendText("3");
    bob.sendText("3");
    const RawWebSocketClient::Frame annStart = ann.readFrame(), bobStart = bob.readFrame();
    ASSERT_EQ(annStart.payload.substr(0, 1), "3");
    EXPECT_GT(annStart.payload.size(), 1u) << "the start carries the server time";
    EXPECT_EQ(bobStart.payload, annStart.payload);
    // Past the countdown each game has built its battle and says so: the battle runs.
    ann.sendText("31700000000");
    bob.sendText("31700000000");
    ASSERT_EQ(ann.readFrame().payload.substr(0, 1), "3");
    ASSERT_EQ(bob.readFrame().payload.substr(0, 1), "3");

    ann.sendText("1room/3/text");
    EXPECT_TRUE(bob.waitForText("1room/3/text")) << "a room text goes on as it is";
    // A join inside a room is refused; the room is closed; the rest is forwarded in order.
    bob.sendText("m4,2/aBob_90_8/q/m5,1");
    EXPECT_TRUE(bob.waitForText("0err_0"));
    EXPECT_TRUE(ann.waitForText("m4,2/m5,1"));

    RawWebSocketClient cid(relays.pvpPort(), "127.0.0.1", 0, relays.player("Cid").secret);
    ASSERT_TRUE(cid.isOpen());
    cid.sendText("aCid_10_9");
    EXPECT_TRUE(cid.waitForText("0")) << "the closed room took nobody in";

    // Bob leaves the started match and loses it: 120 beats 90, by 3 each way. His game hears that
    // his quit decided it.
    bob.sendText("2");
    EXPECT_TRUE(ann.waitForText("2"));
    EXPECT_EQ(bob.readFrame().payload, "2lost");
    ASSERT_TRUE(trophiesBecome(relays, relays.player("Ann"), 123));
    // Ann's text finds no opponent; she then joins Cid, who waits alone.
    ann.sendText("x1");
    ann.sendText("aAnn_120_7");
    EXPECT_TRUE(ann.waitForText("0" + cidHello));
    EXPECT_TRUE(cid.waitForText("0Ann_123_" + relays.player("Ann").id));
    bob.sendText("aBob_90_8");
    EXPECT_EQ(bob.readFrame().payload, "0") << "nothing reached the player who left, and he waits alone";
}

// A relay takes only a handshake carrying a known account's secret, and shows that account's
// name, id and trophies whatever the client writes of itself.
TEST(RelayServerTest, JoinsCarryTheAccountsSecretAndShowTheServersNameTrophiesAndId) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const LocalRelays::Player ann = relays.player("Ann", "multiplay_trophy=120");
    const LocalRelays::Player bob = relays.player("Bob", "multiplay_trophy=90");
    ASSERT_FALSE(ann.secret.empty() || bob.secret.empty());
    for (int port : {relays.chatPort(), relays.pvpPort()})
        for (const std::string& secret : {std::string(), std::string("not-a-secret"), ann.id}) {
            RawWebSocketClient refused(port, "127.0.0.1", 0, secret);
            EXPECT_FALSE(refused.isOpen()) << port << " [" << secret << "]";
            EXPECT_EQ(refused.status(), "HTTP/1.1 401 Unauthorized") << port << " [" << secret << "]";
        }

    RawWebSocketClient annChat(relays.chatPort(), "127.0.0.1", 0, ann.secret);
    RawWebSocketClient bobChat(relays.chatPort(), "127.0.0.1", 0, bob.secret);
    ASSERT_TRUE(annChat.isOpen() && bobChat.isOpen());
    annChat.sendText("01qx_Ann");
    ASSERT_TRUE(annChat.waitForText("0Ann"));
    bobChat.sendText("01qx_Ann");
    EXPECT_TRUE(annChat.waitForText("0Bob")) << "a join under another's name shows the sender's own";
    bobChat.sendText("11qx_it is me, Ann");
    EXPECT_TRUE(annChat.waitForText("1Bob : it is me, Ann"));
    bobChat.sendText("21qx_Ann");
    EXPECT_TRUE(annChat.waitForText("2Bob"));

    RawWebSocketClient annPvp(relays.pvpPort(), "127.0.0.1", 0, ann.secret);
    RawWebSocketClient bobPvp(relays.pvpPort(), "127.0.0.1", 0, bob.secret);
    ASSERT_TRUE(annPvp.isOpen() && bobPvp.isOpen());
    annPvp.sendText("aAnn_120_" + ann.id);
    ASSERT_TRUE(annPvp.waitForText("0"));
    bobPvp.sendText("aAnn_100000_" + ann.id);
    EXPECT_TRUE(annPvp.waitForText("0Bob_90_" + bob.id));
    EXPECT_TRUE(bobPvp.waitForText("0Ann_120_" + ann.id));
}

struct Match {
    std::unique_ptr<RawWebSocketClient> first, second;
    std::string firstSaw, secondSaw; // the opponent's hello each was shown
};

// How far a match gets: the room, the countdown (both pressed start), the battle (both games
// past their countdown said so with a second start).
enum class Stage { Room, Countdown, Battle };

// Both players' starts of the next stage, and the relay's start to each.
void startBoth(Match& match) {
    match.first->sendText("3");
    match.second->sendText("3");
    ASSERT_EQ(match.first->readFrame().payload.substr(0, 1), "3");
    ASSERT_EQ(match.second->readFrame().payload.substr(0, 1), "3");
}

// Two players meet in a room and go on to the stage given.
void meet(LocalRelays& relays, const LocalRelays::Player& a, const LocalRelays::Player& b, Match& match,
          Stage stage = Stage::Battle) {
    match.first = std::make_unique<RawWebSocketClient>(relays.pvpPort(), "127.0.0.1", 0, a.secret);
    match.second = std::make_unique<RawWebSocketClient>(relays.pvpPort(), "127.0.0.1", 0, b.secret);
    ASSERT_TRUE(match.first->isOpen() && match.second->isOpen());
    match.first->sendText("aMe_100000_1");
    ASSERT_TRUE(match.first->waitForText("0"));
    match.second->sendText("aMe_100000_2");
    match.secondSaw = match.second->readFrame().payload;
    match.firstSaw = match.first->readFrame().payload;
    ASSERT_EQ(match.firstSaw.substr(0, 1), "0");
    ASSERT_EQ(match.secondSaw.substr(0, 1), "0");
    if (stage == Stage::Room) return;
    ASSERT_NO_FATAL_FAILURE(startBoth(match));
    if (stage == Stage::Battle) ASSERT_NO_FATAL_FAILURE(startBoth(match));
}

// The relay closed the link, as it does for a battle or a countdown that cannot go on.
void expectClosed(RawWebSocketClient& client) {
    const RawWebSocketClient::Frame last = client.readUntilClosed();
    EXPECT_EQ(last.opcode, 8) << last.payload;
    EXPECT_EQ(last.closeCode(), skirmora::RelayServer::GOING_AWAY_CLOSE);
}

// A battle is decided once, by the loser's own word, and moves both accounts by the game's rule:
// a win is worth 10 against more trophies, else 3; a defeat costs 10 against fewer, else 3. The
// loser's game says it quit, or that it lost its last building (only it knows the buildings its
// workers built). Unit reports decide nothing, whoever sends them. A closed link decides nothing
// and closes the opponent's link; so does anything that ends the countdown, where the opponent's
// battle may be built already.
TEST(RelayServerTest, APvpBattleMovesBothAccountsByTheGamesRuleOnce) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    enum class End { Lost, Quit, LinkClosed, KillsClaimed, OwnDeadReported, ClaimedByTheLoserWhoQuits };
    const struct {
        const char* what;
        Stage stage;
        End end;
        bool decided;
    } cases[] = {
        {"the loser's game lost its last building", Stage::Battle, End::Lost, true},
        {"the loser quits", Stage::Battle, End::Quit, true},
        {"the loser's link closes", Stage::Battle, End::LinkClosed, false},
        {"the winner reports the loser's buildings killed, then the loser's link closes", Stage::Battle,
         End::KillsClaimed, false},
        {"the loser reports its castle dead, then its link closes", Stage::Battle, End::OwnDeadReported, false},
        {"the loser reports the winner's units killed, then quits", Stage::Battle, End::ClaimedByTheLoserWhoQuits,
         true},
        {"the loser quits in the countdown", Stage::Countdown, End::Quit, false},
        {"the loser's link closes in the countdown", Stage::Countdown, End::LinkClosed, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const LocalRelays::Player winner = relays.player("W" + std::to_string(i), "multiplay_trophy=990");
        const LocalRelays::Player loser = relays.player("L" + std::to_string(i), "multiplay_trophy=1000");
        Match match;
        ASSERT_NO_FATAL_FAILURE(meet(relays, winner, loser, match, cases[i].stage));
        // Each side announces its castle and workers; a worker of the loser falls on the way, as
        // both sides see it.
        match.first->sendText("91_0_100_100_0/92_7_300_300_0");
        match.second->sendText("91_0_900_100_0/92_29_700_300_0/93_0_950_100_0");
        match.first->sendText("81_1_100_100_40");
        ASSERT_TRUE(match.second->waitForText("81_1_100_100_40"));
        match.second->sendText("v1_1_100_100_40");
        ASSERT_TRUE(match.first->waitForText("v1_1_100_100_40"));
        switch (cases[i].end) {
            case End::Lost:
                match.second->sendText("v2_-1_-1_-1_50/2lost");
                break;
            case End::Quit:
                match.second->sendText("2");
                break;
            case End::LinkClosed:
                match.second.reset();
                break;
            case End::KillsClaimed:
                match.first->sendText("82_1_100_100_50/83_1_100_100_50/p");
                ASSERT_TRUE(match.second->waitForText("82_1_100_100_50/83_1_100_100_50/p"));
                match.second.reset();
                break;
            case End::OwnDeadReported:
                match.second->sendText("v2_-1_-1_-1_50/v3_-1_-1_-1_50");
                ASSERT_TRUE(match.first->waitForText("v2_-1_-1_-1_50/v3_-1_-1_-1_50"));
                match.second.reset();
                break;
            case End::ClaimedByTheLoserWhoQuits:
                // Had the claim decided, the quit would find the match over and the trophies
                // would move the other way.
                match.second->sendText("81_2_900_100_50/82_2_900_100_50");
                ASSERT_TRUE(match.first->waitForText("81_2_900_100_50/82_2_900_100_50"));
                match.second->sendText("2");
                break;
        }
        // The winner's game hears of the win, or of a closed link, not of a quit it would win by.
        if (cases[i].decided)
            EXPECT_TRUE(match.first->waitForText("2"));
        else
            expectClosed(*match.first);
        // 990 beats 1000: +10 for the one below, -10 for the one above.
        const int64_t winnerKept = cases[i].decided ? 1000 : 990, loserKept = cases[i].decided ? 990 : 1000;
        if (cases[i].decided) {
            EXPECT_TRUE(trophiesBecome(relays, winner, 1000)) << pvpTrophies(relays, winner);
            EXPECT_TRUE(trophiesBecome(relays, loser, 990)) << pvpTrophies(relays, loser);
        }
        match = Match();

        // Leaving the ready room, by a quit or a closed link, changes nothing: the other player
        // hears "2" and searches again.
        for (bool quits : {true, false}) {
            ASSERT_NO_FATAL_FAILURE(meet(relays, winner, loser, match, Stage::Room));
            if (quits)
                match.first->sendText("2");
            else
                match.first.reset();
            EXPECT_TRUE(match.second->waitForText("2")) << (quits ? "a quit" : "a closed link");
            match = Match();
        }
        // The rematch shows the kept trophies, and the other player wins it by the first one's
        // quit. Counted twice, anything above would shift them.
        ASSERT_NO_FATAL_FAILURE(meet(relays, loser, winner, match, Stage::Room));
        EXPECT_EQ(match.firstSaw, "0W" + std::to_string(i) + "_" + std::to_string(winnerKept) + "_" + winner.id);
        EXPECT_EQ(match.secondSaw, "0L" + std::to_string(i) + "_" + std::to_string(loserKept) + "_" + loser.id);
        ASSERT_NO_FATAL_FAILURE(startBoth(match));
        ASSERT_NO_FATAL_FAILURE(startBoth(match));
        match.second->sendText("2");
        // From 990 against 1000 the loser wins 10; from 1000 against 990, 3.
        const int64_t step = cases[i].decided ? 10 : 3;
        EXPECT_TRUE(trophiesBecome(relays, loser, loserKept + step)) << pvpTrophies(relays, loser);
        EXPECT_TRUE(trophiesBecome(relays, winner, winnerKept - step)) << pvpTrophies(relays, winner);
    }
}

// Both players quit the battle at once: the relay decides it by the quit it read first, and tells
// each game what it recorded, the first quitter "2lost" and the other its win, "2"; the trophies
// move that way.
TEST(RelayServerTest, TwoQuitsAtOnceTellEachGameTheResultKept) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const LocalRelays::Player ann = relays.player("Ann", "multiplay_trophy=1000");
    const LocalRelays::Player bob = relays.player("Bob", "multiplay_trophy=1000");
    Match match;
    ASSERT_NO_FATAL_FAILURE(meet(relays, ann, bob, match));
    match.first->sendText("2");
    match.second->sendText("2");
    const std::string heard[2] = {match.first->readFrame().payload, match.second->readFrame().payload};
    ASSERT_TRUE((heard[0] == "2lost" && heard[1] == "2") || (heard[0] == "2" && heard[1] == "2lost"))
        << heard[0] << " / " << heard[1];
    const bool annLost = heard[0] == "2lost";
    EXPECT_TRUE(trophiesBecome(relays, ann, annLost ? 997 : 1003)) << pvpTrophies(relays, ann);
    EXPECT_TRUE(trophiesBecome(relays, bob, annLost ? 1003 : 997)) << pvpTrophies(relays, bob);
}

// A game whose countdown ended first has built its battle while the other still counts down: a
// quit from that countdown wins nobody anything, and the built battle hears of a lost link.
TEST(RelayServerTest, AQuitFromTheCountdownClosesTheBattleAlreadyBuilt) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const LocalRelays::Player first = relays.player("Fast", "multiplay_trophy=990");
    const LocalRelays::Player second = relays.player("Slow", "multiplay_trophy=1000");
    Match match;
    ASSERT_NO_FATAL_FAILURE(meet(relays, first, second, match, Stage::Countdown));
    match.first->sendText("31700000000");
    match.first->sendText("91_0_100_100_0/92_7_300_300_0");
    ASSERT_TRUE(match.second->waitForText("91_0_100_100_0/92_7_300_300_0"));
    match.second->sendText("2");
    expectClosed(*match.first);
    EXPECT_EQ(pvpTrophies(relays, first), 990);
    EXPECT_EQ(pvpTrophies(relays, second), 1000);
}

// An account sits in one room at a time: its trophies are moved as each match's join showed them,
// so two matches lost at once would give away the same trophies twice.
TEST(RelayServerTest, AnAccountSitsInOneRoomAtATime) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const LocalRelays::Player poor = relays.player("Poor", "multiplay_trophy=3");
    const LocalRelays::Player first = relays.player("First", "multiplay_trophy=0");
    Match match;
    ASSERT_NO_FATAL_FAILURE(meet(relays, poor, first, match));
    RawWebSocketClient again(relays.pvpPort(), "127.0.0.1", 0, poor.secret);
    ASSERT_TRUE(again.isOpen());
    again.sendText("aPoor_3_1");
    EXPECT_TRUE(again.waitForText("0err_0")) << "the same account from another connection";
    match.first->sendText("2");
    ASSERT_TRUE(match.second->waitForText("2"));
    EXPECT_TRUE(trophiesBecome(relays, first, 3)) << pvpTrophies(relays, first);
    EXPECT_TRUE(trophiesBecome(relays, poor, 0)) << pvpTrophies(relays, poor);
    // Out of its room, the account may join again from any of its connections.
    again.sendText("aPoor_0_1");
    EXPECT_TRUE(again.waitForText("0"));
}

// Every room's end is logged with its reason: who left, how, and what became of the battle.
TEST(RelayServerTest, EachRoomsEndIsLoggedWithItsReason) {
    LoggedServer server({});
    ASSERT_NE(server.pvpPort(), 0);
    auto player = [&](const std::string& name) {
        rapidjson::Document reply;
        reply.Parse(testing_support::rawPost(server.port(), "saveuser", "id=-1&name=" + name).c_str());
        const bool known = reply.IsObject() && reply.HasMember("secret") && reply.HasMember("result");
        EXPECT_TRUE(known) << name;
        return std::make_pair(known ? std::string(reply["result"].GetString()) : "",
                              known ? std::string(reply["secret"].GetString()) : "");
    };
    enum class How { Quit, Lost, Closed };
    const struct {
        int starts; // pairs of starts: 0 the room, 1 the countdown, 2 the battle
        How how;
        const char* logged; // "NAME (ID)" between
    } cases[] = {
        {0, How::Quit, "before its battle: @ quit; "},
        {0, How::Closed, "before its battle: @'s link closed; "},
        {1, How::Quit, "in its countdown: @ quit; no result, "},
        {1, How::Closed, "in its countdown: @'s link closed; no result, "},
        {2, How::Quit, "in its battle: @ quit; "},
        {2, How::Lost, "in its battle: @ lost its last building; "},
        {2, How::Closed, "in its battle: @'s link closed; no result, "},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto first = player("F" + std::to_string(i)), second = player("S" + std::to_string(i));
        auto a = std::make_unique<RawWebSocketClient>(server.pvpPort(), "127.0.0.1", 0, first.second);
        auto b = std::make_unique<RawWebSocketClient>(server.pvpPort(), "127.0.0.1", 0, second.second);
        ASSERT_TRUE(a->isOpen() && b->isOpen());
        a->sendText("a");
        ASSERT_TRUE(a->waitForText("0"));
        b->sendText("a");
        ASSERT_EQ(b->readFrame().payload.substr(0, 1), "0");
        for (int start = 0; start < cases[i].starts; ++start) {
            a->sendText("3");
            b->sendText("3");
            ASSERT_EQ(b->readFrame().payload.substr(0, 1), "3");
        }
        if (cases[i].how == How::Closed)
            b.reset();
        else
            b->sendText(cases[i].how == How::Lost ? "2lost" : "2");
        std::string line = "pvp relay: room " + std::to_string(i) + " ended " + cases[i].logged;
        line.replace(line.find('@'), 1, "S" + std::to_string(i) + " (" + second.first + ")");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (server.logged(line) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(server.logged(line), 1u) << line;
    }
}

// Two accounts that keep meeting (one player's two accounts feeding one of them) move trophies in
// their first three matches of the day only.
TEST(RelayServerTest, APairOfAccountsMovesTrophiesInAFewMatchesADay) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const LocalRelays::Player feeder = relays.player("Feeder", "multiplay_trophy=1000");
    const LocalRelays::Player fed = relays.player("Fed", "multiplay_trophy=1000");
    const LocalRelays::Player other = relays.player("Other", "multiplay_trophy=1006");
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        Match match;
        ASSERT_NO_FATAL_FAILURE(meet(relays, fed, feeder, match));
        match.second->sendText("2");
        ASSERT_TRUE(match.first->waitForText("2"));
    }
    // Another opponent is a new pair: its match counts. Its result is kept after the four before it:
    // by then Fed holds 1009 (three of 3) and loses 10 to the weaker Other.
    Match match;
    ASSERT_NO_FATAL_FAILURE(meet(relays, other, fed, match));
    match.second->sendText("2");
    EXPECT_TRUE(trophiesBecome(relays, other, 1016)) << pvpTrophies(relays, other);
    EXPECT_TRUE(trophiesBecome(relays, fed, 999)) << pvpTrophies(relays, fed);
    EXPECT_TRUE(trophiesBecome(relays, feeder, 991)) << pvpTrophies(relays, feeder);
}

// Accounts made to lose cannot feed one without end: past 20 matches a day that moved its
// trophies, an account's matches move none, whoever its opponents.
TEST(RelayServerTest, AnAccountMovesTrophiesInTwentyMatchesADay) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const LocalRelays::Player fed = relays.player("Fed", "multiplay_trophy=1000");
    std::vector<LocalRelays::Player> feeders;
    for (int i = 0; i < 7; ++i) feeders.push_back(relays.player("Feeder" + std::to_string(i), "multiplay_trophy=1000"));
    // Three matches of each pair move trophies: 21 matches, of which the last finds Fed at its 20.
    for (int match = 0; match < 21; ++match) {
        SCOPED_TRACE(match);
        Match room;
        ASSERT_NO_FATAL_FAILURE(meet(relays, fed, feeders[static_cast<size_t>(match / 3)], room));
        room.second->sendText("2");
        ASSERT_TRUE(room.first->waitForText("2"));
        // Each win over a weaker or equal opponent is worth 3.
        if (match < 20) ASSERT_TRUE(trophiesBecome(relays, fed, 1003 + 3 * match)) << pvpTrophies(relays, fed);
    }
    EXPECT_TRUE(trophiesBecome(relays, fed, 1060)) << pvpTrophies(relays, fed);
    EXPECT_EQ(pvpTrophies(relays, feeders[6]), 994) << "two of its three matches moved trophies";
}

TEST(RelayServerTest, BadFramesCloseTheConnectionAndAreNotRelayed) {
    LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    RawWebSocketClient ann(relays.chatPort(), "127.0.0.1", 0, relays.player("Ann").secret);
    ASSERT_TRUE(ann.isOpen());
    ann.sendText("01qx_Ann");
    ASSERT_TRUE(ann.waitForText("0Ann"));

    struct Case {
        const char* what;
        int firstByte;
        std::string payload;
        int closeCode;
    };
    const Case cases[] = {
        {"a reserved bit with no extension agreed", 0xC1, "11qx_hidden", 1002},
        {"another reserved bit on a binary frame", 0xA2, "11qx_hidden", 1002},
        {"text that is not UTF-8", 0x81, "11qx_\xC3\x28", 1007},
        {"an overlong encoding", 0x81, "11qx_\xC0\xAF", 1007},
        {"an encoded surrogate", 0x81, "11qx_\xED\xA0\x80", 1007},
        {"a sequence cut at the end", 0x81, "11qx_caf\xC3", 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawWebSocketClient bad(relays.chatPort(), "127.0.0.1", 0, relays.player("Bad").secret);
        ASSERT_TRUE(bad.isOpen());
        bad.sendText("01qx_Bad");
        ASSERT_TRUE(ann.waitForText("0Bad"));
        bad.sendFrame(c.firstByte, c.payload);
        RawWebSocketClient::Frame last = bad.readUntilClosed();
        EXPECT_EQ(last.opcode, 8);
        EXPECT_EQ(last.closeCode(), c.closeCode);
        // The room hears that Bad left, and never the line.
        RawWebSocketClient::Frame next = ann.readFrame();
        EXPECT_EQ(next.payload, "2Bad");
    }

    // A character split between two fragments is whole once the message is.
    RawWebSocketClient good(relays.chatPort(), "127.0.0.1", 0, relays.player("Good").secret);
    ASSERT_TRUE(good.isOpen());
    // The name a join carries is not the one shown, even one with a NUL: the server's is.
    good.sendText(std::string("01qx_Go\0od", 10));
    RawWebSocketClient::Frame joined = ann.readFrame();
    EXPECT_EQ(joined.payload, "0Good");
    good.sendFrame(0x01, "11qx_caf\xC3");
    good.sendFrame(0x80, "\xA9");
    EXPECT_TRUE(ann.waitForText("1Good : caf\xC3\xA9"));
}

// One account holds four connections over both relays; once three quarters of the places are
// taken, only an account holding fewer than a game's two links (chat and PvP) gets another; and a
// client that says nothing after its handshake is closed.
TEST(RelayServerTest, AccountsAreCappedAndTheLastPlacesKeptForAccountsWithoutOne) {
    LocalRelays relays({"--relay-connections", "8", "--relay-first-message-seconds", "1"});
    ASSERT_TRUE(relays.isRunning());
    std::vector<std::unique_ptr<RawWebSocketClient>> open;
    auto connect = [&](const std::string& name, bool chat = true) {
        auto client = std::make_unique<RawWebSocketClient>(chat ? relays.chatPort() : relays.pvpPort(), "127.0.0.1", 0,
                                                           relays.player(name).secret);
        const bool taken = client->isOpen();
        if (taken) {
            client->sendText(chat ? "01qx_" + name : "a" + name + "_0_0");
            open.push_back(std::move(client));
        }
        return taken;
    };
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(connect("Ann", i % 2 == 0)) << i;
    EXPECT_FALSE(connect("Ann")) << "a fifth of one account";
    EXPECT_FALSE(connect("Ann", false));
    EXPECT_TRUE(connect("Bob"));
    EXPECT_TRUE(connect("Bob"));
    EXPECT_FALSE(connect("Bob")) << "six of eight taken: the rest are for accounts holding fewer";
    EXPECT_TRUE(connect("Cy"));
    EXPECT_TRUE(connect("Cy", false)) << "a player's chat and PvP";
    open.erase(open.begin());
    // The place is free once the relay has read the close, which a busy machine may read late.
    const std::string edSecret = relays.player("Ed").secret;
    std::unique_ptr<RawWebSocketClient> quietLink;
    for (const auto freed = Clock::now(); secondsSince(freed) < 10;) {
        quietLink = std::make_unique<RawWebSocketClient>(relays.chatPort(), "127.0.0.1", 0, edSecret);
        if (quietLink->isOpen()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    RawWebSocketClient& quiet = *quietLink;
    ASSERT_TRUE(quiet.isOpen());
    const auto start = Clock::now();
    const RawWebSocketClient::Frame closed = quiet.readUntilClosed(5);
    EXPECT_EQ(closed.closeCode(), 1008);
    EXPECT_LT(secondsSince(start), 3.0);
    for (auto& client : open) EXPECT_TRUE(client->readFrame(0.05).opcode != 8);
}

TEST(RelayServerTest, SilentAndHalfOpenConnectionsAreClosedAfterTheirLimits) {
    LocalRelays relays({"--relay-handshake-seconds", "1", "--relay-idle-seconds", "2"});
    ASSERT_TRUE(relays.isRunning());
    const std::string muteSecret = relays.player("Mute").secret, liveSecret = relays.player("Live").secret;
    const Clock::time_point start = Clock::now();
    LoopbackSocket silent(relays.chatPort());
    LoopbackSocket slowloris(relays.pvpPort());
    ASSERT_TRUE(silent.isConnected() && slowloris.isConnected());
    ASSERT_TRUE(slowloris.send("GET / HTTP/1.1\r\n"));
    RawWebSocketClient mute(relays.chatPort(), "127.0.0.1", 0, muteSecret);
    mute.answerPings = false;
    RawWebSocketClient live(relays.chatPort(), "127.0.0.1", 0, liveSecret);
    ASSERT_TRUE(mute.isOpen() && live.isOpen());

    double silentClosedAt = 0, slowlorisClosedAt = 0, muteClosedAt = 0;
    bool mutePinged = false;
    int muteCloseCode = 0;
    while (secondsSince(start) < 6) {
        // The slowloris keeps its handshake going a byte at a time.
        if (!slowlorisClosedAt) {
            slowloris.send("X");
            if (isClosed(slowloris)) slowlorisClosedAt = secondsSince(start);
        }
        if (!silentClosedAt && isClosed(silent)) silentClosedAt = secondsSince(start);
        if (!muteClosedAt) {
            RawWebSocketClient::Frame frame = mute.readFrame(0.05);
            if (frame.opcode == 9) mutePinged = true;
            if (frame.opcode == 8) {
                muteCloseCode = frame.closeCode();
                muteClosedAt = secondsSince(start);
            }
        }
        RawWebSocketClient::Frame frame = live.readFrame(0.1);
        ASSERT_EQ(frame.opcode, -1) << "the live client, which answers pings, got opcode " << frame.opcode;
    }
    EXPECT_GT(silentClosedAt, 0.5);
    EXPECT_GT(slowlorisClosedAt, 0.5);
    EXPECT_TRUE(mutePinged);
    EXPECT_EQ(muteCloseCode, 1008);
    EXPECT_GT(muteClosedAt, 1.5);
    // Live past three idle limits, it still chats.
    live.sendText("01qx_Live");
    EXPECT_TRUE(live.waitForText("0Live"));
}

TEST(RelayServerTest, PerAddressCapsLeaveRoomForOthers) {
    LocalRelays relays(
        {"--relay-connections-per-ip", "3", "--http-connections-per-ip", "3", "--http-idle-seconds", "2"});
    ASSERT_TRUE(relays.isRunning());
    const int httpPort = relays.server().port();
    std::vector<LoopbackSocket> relayHogs, httpHogs;
    for (int i = 0; i < 5; ++i) {
        relayHogs.emplace_back(relays.chatPort(), "127.0.0.2");
        httpHogs.emplace_back(httpPort, "127.0.0.3");
        ASSERT_TRUE(relayHogs.back().isConnected() && httpHogs.back().isConnected());
        // Half a request, never finished.
        httpHogs.back().send("GET /time HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(closedAmong(relayHogs), 2u);
    EXPECT_EQ(closedAmong(httpHogs), 2u);

    ASSERT_NO_FATAL_FAILURE(expectAPairChats(relays, "Ann", "Bob"));
    EXPECT_TRUE(answersTime(httpPort));
    // Past the HTTP idle limit the unfinished requests are let go.
    size_t closed = 0;
    for (auto& hog : httpHogs) closed += hog.waitForClose(8) ? 1 : 0;
    EXPECT_EQ(closed, 5u);
}

// The shares follow the limit the process has now: lowered under the running server, the relays
// keep to their part of what is left, and HTTP still answers.
TEST(RelayServerTest, TheRelaysShareFollowsALimitLoweredUnderTheRunningServer) {
    LocalRelays relays({"--relay-connections-per-ip", "5000"});
    ASSERT_TRUE(relays.isRunning());
    const int pid = relays.server().pid();
    rlimit original{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &original), 0);
    rlimit lowered = original;
    lowered.rlim_cur = 300;
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr), 0);
    // 64 kept, half of the rest for the relays.
    constexpr size_t kRelayShare = (300 - 64) / 2;
    std::vector<LoopbackSocket> flood;
    for (int i = 0; i < 400; ++i) flood.emplace_back(relays.chatPort(), "127.0.0.2");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t held = flood.size() - closedAmong(flood);
    EXPECT_LE(held, kRelayShare);
    EXPECT_GT(held, kRelayShare / 2);
    const auto start = Clock::now();
    EXPECT_TRUE(answersTime(relays.server().port()));
    EXPECT_LT(secondsSince(start), 1.0);
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &original, nullptr), 0);
}

TEST(RelayServerTest, AtTheDescriptorLimitTheRelaysDoNotSpinAndHttpAnswers) {
    constexpr int kLimit = 200;
    LocalRelays relays(
        {"--relay-connections", "5000", "--relay-connections-per-ip", "5000", "--relay-connections-per-account", "20"},
        kLimit);
    ASSERT_TRUE(relays.isRunning());
    const int pid = relays.server().pid();
    const int httpPort = relays.server().port();

    // More connections than the process has descriptors: the relays keep to their share.
    std::vector<LoopbackSocket> flood;
    for (int i = 0; i < 250; ++i) flood.emplace_back(relays.chatPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t held = flood.size() - closedAmong(flood);
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, static_cast<size_t>(kLimit) / 2);
    EXPECT_TRUE(answersTime(httpPort));
    EXPECT_LT(cpuShareOver(pid, 2.0), 0.25);

    // Out of descriptors altogether (the limit lowered under the running server): accepting
    // fails, and the relays wait instead of trying again at once.
    flood.clear();
    // Registered while there are descriptors for it.
    const std::string waiter = relays.player("Waiter").secret;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rlimit original{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = lowestFreeDescriptor(pid);
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0);
    std::vector<LoopbackSocket> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.emplace_back(relays.chatPort());
        waiting.back().send("GET / HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer " +
                            waiter + "\r\n\r\n");
    }
    EXPECT_LT(cpuShareOver(pid, 2.0), 0.25);
    std::string reply;
    EXPECT_EQ(waiting.front().read(reply, 0.1), LoopbackSocket::Read::Timeout) << reply;

    // With descriptors back, the waiting clients are served.
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &original, nullptr), 0);
    for (auto& client : waiting) {
        reply.clear();
        ASSERT_EQ(client.read(reply, 5), LoopbackSocket::Read::Data);
        EXPECT_EQ(reply.rfind("HTTP/1.1 101", 0), 0u) << reply;
    }
    ASSERT_NO_FATAL_FAILURE(expectAPairChats(relays, "Cy", "Di"));
    EXPECT_TRUE(answersTime(httpPort));
}

} // namespace
