#include "game/server/NetworkWebSocket.h"

#include "ember/core/Scheduler.h"
#include "support/LocalRelays.h"
#include "support/MainThreadPump.h"
#include "support/RawWebSocketPeer.h"

#include <chrono>
#include <memory>
#include <thread>
#include <gtest/gtest.h>

using testing_support::pumpMainThreadUntil;

namespace {

// A wrapper with its callbacks recorded.
struct Client {
    explicit Client(const std::string& url, const std::string& secret = "") : socket(NetworkWebSocket::create(url)) {
        if (!secret.empty()) socket->setAccountSecret(secret);
        connected = socket->connect();
        socket->setOnOpen([this] { opened = true; });
        socket->setOnMessage([this](std::string text) { messages.push_back(text); });
        socket->setOnClose([this] { closed = true; });
        socket->setOnError([this](const ember::network::WebSocket::ErrorCode&) { failed = true; });
    }
    std::unique_ptr<NetworkWebSocket> socket;
    bool connected = false;
    bool opened = false;
    bool closed = false;
    bool failed = false;
    std::vector<std::string> messages;
};

class NetworkWebSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::startMainThread(); }
};

TEST_F(NetworkWebSocketTest, TextsSentWhileConnectingGoFirstAndInOrder) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    Client waiting(relays.pvpUrl(), relays.player("Ann").secret);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return waiting.opened; }, 30.0));
    waiting.socket->send("aAnn_1000_1");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return waiting.messages.size() == 1; }, 30.0));

    const std::string bobId = relays.player("Bob", "multiplay_trophy=1200").id;
    Client joining(relays.pvpUrl(), relays.player("Bob").secret);
    ASSERT_TRUE(joining.connected);
    joining.socket->send("aBob_1200_2");
    // The socket opens on its worker before the wrapper hears of it: texts sent in that gap
    // still wait behind the first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (joining.socket->getSocket()->getReadyState() != ember::network::WebSocket::State::OPEN &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(joining.opened);
    joining.socket->send("412|_300_520_1042");
    joining.socket->send("j12|_77_1044");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return joining.opened; }, 30.0));
    joining.socket->send("p");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return waiting.messages.size() == 5; }, 30.0));
    EXPECT_EQ(waiting.messages,
              (std::vector<std::string>{"0", "0Bob_1200_" + bobId, "412|_300_520_1042", "j12|_77_1044", "p"}));

    // Closing an open wrapper reports the close inside the call; later texts are dropped.
    joining.socket->close();
    EXPECT_TRUE(joining.closed);
    joining.socket->send("dropped");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return waiting.messages.size() == 6; }));
    EXPECT_EQ(waiting.messages[5], "2");
}

// The relays know the player by the secret; the opponent, who sees only the messages, never does.
TEST_F(NetworkWebSocketTest, TheAccountSecretTravelsInTheHandshakeAlone) {
    testing_support::RawWebSocketPeer peer;
    Client client(peer.url(), "s3cret");
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(peer.header("Authorization"), "Bearer s3cret");
    EXPECT_EQ(peer.requestLine().find("s3cret"), std::string::npos) << peer.requestLine();
    ASSERT_TRUE(pumpMainThreadUntil([&] { return client.opened; }));
    client.socket->send("aAnn_1000_7");
    EXPECT_EQ(peer.readFrame().payload, "aAnn_1000_7");
}

TEST_F(NetworkWebSocketTest, MessagesWithZeroBytesArriveWhole) {
    testing_support::RawWebSocketPeer peer;
    Client client(peer.url());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(pumpMainThreadUntil([&] { return client.opened; }));
    peer.sendFrame(1, true, std::string("a\0b", 3));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !client.messages.empty(); }));
    EXPECT_EQ(client.messages[0], std::string("a\0b", 3));
}

// The connect runs on the socket's worker, which a loaded machine may start late: the waits are
// long deadlines that only a lost attempt runs into.
TEST_F(NetworkWebSocketTest, CloseWhileConnectingLeavesItConnecting) {
    constexpr double kPatientSeconds = 60.0;
    testing_support::RawWebSocketPeer peer;
    Client client(peer.url());
    client.socket->close();
    EXPECT_EQ(client.socket->getSocket()->getReadyState(), ember::network::WebSocket::State::CONNECTING);
    ASSERT_TRUE(peer.accept("echo-protocol", kPatientSeconds));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return client.opened; }, kPatientSeconds));
    EXPECT_FALSE(client.closed);
}

// A socket that opened on its worker and was closed before the wrapper heard of the open: its
// owner has heard the close, and a late open would make it take a gone link for a live one.
TEST_F(NetworkWebSocketTest, AnOpenThatComesAfterTheCloseIsNotReported) {
    testing_support::RawWebSocketPeer peer;
    Client client(peer.url());
    ASSERT_TRUE(peer.accept());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client.socket->getSocket()->getReadyState() != ember::network::WebSocket::State::OPEN &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(client.opened);
    client.socket->close();
    ASSERT_TRUE(client.closed);
    client.socket->send("dropped");
    // The open was posted to the main thread before the close; what is posted now comes after it.
    bool flushed = false;
    ember::Scheduler::getCurrent()->performFunctionInMainThread([&] { flushed = true; });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return flushed; }));
    EXPECT_FALSE(client.opened);
}

TEST_F(NetworkWebSocketTest, DestroyedWrapperGetsNoQueuedEvents) {
    testing_support::RawWebSocketPeer peer;
    auto client = std::make_unique<Client>(peer.url());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(pumpMainThreadUntil([&] { return client->opened; }));
    peer.sendFrame(1, true, "queued");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.reset();
    // Under the address sanitizer a delivery to the freed wrapper would be reported here.
    testing_support::pumpMainThread(20);
}

TEST_F(NetworkWebSocketTest, RefusedConnectionReportsErrorAndClose) {
    Client client("http://127.0.0.1:" + std::to_string(testing_support::RawWebSocketPeer::closedPort()));
    ASSERT_TRUE(client.connected);
    client.socket->send("kept while connecting");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return client.closed; }));
    EXPECT_TRUE(client.failed);
    EXPECT_FALSE(client.opened);
    Client empty("");
    EXPECT_FALSE(empty.connected);
}

} // namespace

namespace {

TEST_F(NetworkWebSocketTest, ChatRelayTalksToTheSpeakersOfOneLanguage) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    Client ann(relays.chatUrl(), relays.player("Ann").secret), bob(relays.chatUrl(), relays.player("Bob").secret),
        carl(relays.chatUrl(), relays.player("Carl").secret);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return ann.opened && bob.opened && carl.opened; }));
    ann.socket->send("01qx_Ann");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return ann.messages.size() == 1; }));
    bob.socket->send("01qx_Bob");
    carl.socket->send("012qx_Carl");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return ann.messages.size() == 2 && carl.messages.size() == 1; }));
    // Malformed texts are dropped by the relay.
    bob.socket->send("9garbage");
    bob.socket->send("11_no_code");
    bob.socket->send("11qx_hello there");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return ann.messages.size() == 3 && bob.messages.size() == 2; }));
    bob.socket->send("21qx_Bob");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return ann.messages.size() == 4; }));
    EXPECT_EQ(ann.messages, (std::vector<std::string>{"0Ann", "0Bob", "1Bob : hello there", "2Bob"}));
    ASSERT_GE(bob.messages.size(), 2u);
    EXPECT_EQ(bob.messages[0], "0Bob");
    EXPECT_EQ(bob.messages[1], "1Bob : hello there");
    EXPECT_EQ(carl.messages, (std::vector<std::string>{"0Carl"}));
}

} // namespace
