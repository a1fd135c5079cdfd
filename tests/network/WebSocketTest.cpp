#include "ember/network/WebSocket.h"

#include "ember/core/EventDispatcher.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"

#include "support/LocalRelays.h"
#include "support/MainThreadPump.h"
#include "support/RawWebSocketPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <gtest/gtest.h>

using ember::network::WebSocket;
using testing_support::pumpMainThreadUntil;
using testing_support::RawWebSocketPeer;

namespace {

const std::vector<std::string> kGameProtocols = {"", "echo-protocol"};

// Records every event the way the delegate sees it.
struct Recorder : WebSocket::Delegate {
    std::vector<std::string> events;
    std::vector<std::string> messages;
    bool zeroAfterText = true;
    void onOpen(WebSocket*) override { events.push_back("open"); }
    void onMessage(WebSocket*, const WebSocket::Message& data) override {
        events.push_back("message");
        messages.emplace_back(data.bytes, static_cast<size_t>(data.length));
        if (!data.binary && data.bytes[data.length] != '\0') zeroAfterText = false;
    }
    void onClose(WebSocket*) override { events.push_back("close"); }
    void onError(WebSocket*, const WebSocket::ErrorCode& code) override {
        events.push_back(std::string("error:") + WebSocket::errorCodeName(code));
    }
    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

class WebSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::startMainThread(); }

    // Opens a socket to the raw peer and waits for the open event.
    std::unique_ptr<WebSocket> openToPeer(const std::string& path = "") {
        auto socket = std::make_unique<WebSocket>();
        EXPECT_TRUE(socket->init(recorder, peer.url(path), &kGameProtocols));
        EXPECT_TRUE(peer.accept());
        EXPECT_TRUE(pumpMainThreadUntil([&] { return recorder.saw("open"); }));
        EXPECT_EQ(socket->getReadyState(), WebSocket::State::OPEN);
        return socket;
    }

    Recorder recorder;
    RawWebSocketPeer peer;
};

TEST_F(WebSocketTest, HandshakeCarriesPathHostOriginAndProtocolList) {
    auto socket = openToPeer("/room/7?side=1");
    EXPECT_EQ(peer.requestLine(), "GET /room/7?side=1 HTTP/1.1");
    EXPECT_EQ(peer.header("Host"), "127.0.0.1");
    EXPECT_EQ(peer.header("Origin"), "http://127.0.0.1:" + std::to_string(peer.port()));
    EXPECT_EQ(peer.header("Sec-WebSocket-Protocol"), ",echo-protocol");
    socket->close();
}

TEST_F(WebSocketTest, UrlWithoutPathAsksForTheRoot) {
    auto socket = openToPeer();
    EXPECT_EQ(peer.requestLine(), "GET / HTTP/1.1");
    socket->close();
}

TEST_F(WebSocketTest, LongTextsGoOutInFragmentsOf64KiB) {
    auto socket = openToPeer();
    struct Case {
        size_t size;
        std::vector<std::pair<int, bool>> frames; // opcode, fin
        std::vector<size_t> lengths;
    };
    const Case cases[] = {
        {150000, {{1, false}, {0, false}, {0, true}}, {65536, 65536, 18928}},
        {65536, {{1, true}}, {65536}},
        {65537, {{1, false}, {0, true}}, {65536, 1}},
        {5, {{1, true}}, {5}},
    };
    for (const Case& c : cases) {
        std::string text(c.size, 'x');
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        socket->send(text);
        std::string joined;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            RawWebSocketPeer::Frame frame = peer.readFrame();
            EXPECT_EQ(frame.opcode, c.frames[i].first) << c.size << " frame " << i;
            EXPECT_EQ(frame.fin, c.frames[i].second) << c.size << " frame " << i;
            EXPECT_EQ(frame.payload.size(), c.lengths[i]) << c.size << " frame " << i;
            joined += frame.payload;
        }
        EXPECT_EQ(joined, text) << c.size;
    }
    socket->close();
}

TEST_F(WebSocketTest, FragmentedAndLargeMessagesArriveWholeAndInOrder) {
    auto socket = openToPeer();
    peer.sendFrame(1, false, "abc");
    peer.sendFrame(0, false, "def");
    peer.sendFrame(0, true, "g");
    std::string large(200000, 'q');
    large[100] = '\0';
    peer.sendFrame(1, true, large);
    peer.sendFrame(1, true, "last");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return recorder.messages.size() == 3; }));
    EXPECT_EQ(recorder.messages[0], "abcdefg");
    EXPECT_EQ(recorder.messages[1], large);
    EXPECT_EQ(recorder.messages[2], "last");
    EXPECT_TRUE(recorder.zeroAfterText);
    socket->close();
}

TEST_F(WebSocketTest, ServerCloseReachesTheDelegate) {
    auto socket = openToPeer();
    peer.sendFrame(8, true, std::string("\x03\xe8", 2));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return recorder.saw("close"); }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::CLOSED);
    // Sending on a closed socket drops the text quietly; a blocking close reports at once.
    socket->send("late");
    socket->close();
    EXPECT_EQ(recorder.events.back(), "close");
    EXPECT_EQ(recorder.events.size(), 3u);
}

TEST_F(WebSocketTest, ClientCloseSendsTheCloseFrameAndReportsInsideTheCall) {
    auto socket = openToPeer();
    std::thread answer([&] {
        RawWebSocketPeer::Frame frame = peer.readFrame();
        EXPECT_EQ(frame.opcode, 8);
        peer.sendFrame(8, true, frame.payload);
        peer.closeConnection();
    });
    socket->close();
    answer.join();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "close"}));
    // A second close does nothing.
    socket->close();
    testing_support::pumpMainThread();
    EXPECT_EQ(recorder.events.size(), 2u);
}

TEST_F(WebSocketTest, MessagesSentJustBeforeTheCloseGoOutAheadOfTheCloseFrame) {
    auto socket = openToPeer();
    std::vector<RawWebSocketPeer::Frame> frames;
    std::thread answer([&] {
        for (RawWebSocketPeer::Frame frame = peer.readFrame(); frame.opcode != -1; frame = peer.readFrame()) {
            frames.push_back(frame);
            if (frame.opcode != 8) continue;
            peer.sendFrame(8, true, frame.payload);
            peer.closeConnection();
            break;
        }
    });
    socket->send("bye");
    socket->send("and gone");
    socket->close();
    answer.join();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].opcode, 1);
    EXPECT_EQ(frames[0].payload, "bye");
    EXPECT_EQ(frames[1].payload, "and gone");
    EXPECT_EQ(frames[2].opcode, 8);
}

TEST_F(WebSocketTest, CloseDoesNotWaitForAPeerThatNeverAnswers) {
    auto socket = openToPeer();
    auto started = std::chrono::steady_clock::now();
    socket->close();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(waited, 10.0);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return recorder.saw("close"); }));
    testing_support::pumpMainThread();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "close"}));
}

TEST_F(WebSocketTest, RefusedConnectionReportsErrorThenClose) {
    WebSocket socket;
    ASSERT_TRUE(socket.init(recorder, "http://127.0.0.1:" + std::to_string(RawWebSocketPeer::closedPort())));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return recorder.saw("close"); }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:CONNECTION_FAILURE", "close"}));
}

TEST_F(WebSocketTest, EmptyUrlIsRefusedAndSendBeforeOpenIsDropped) {
    WebSocket empty;
    EXPECT_FALSE(empty.init(recorder, ""));
    auto socket = std::make_unique<WebSocket>();
    ASSERT_TRUE(socket->init(recorder, peer.url(), &kGameProtocols));
    socket->send("too early");
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(pumpMainThreadUntil([&] { return recorder.saw("open"); }));
    socket->send("after");
    RawWebSocketPeer::Frame frame = peer.readFrame();
    EXPECT_EQ(frame.payload, "after");
    socket->close();
}

TEST_F(WebSocketTest, CloseWhileConnectingReturnsAtOnce) {
    // The peer takes the TCP connection but never answers the upgrade.
    auto socket = std::make_unique<WebSocket>();
    ASSERT_TRUE(socket->init(recorder, peer.url(), &kGameProtocols));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto started = std::chrono::steady_clock::now();
    socket->close();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(waited, 1.0);
    EXPECT_NE(socket->getReadyState(), WebSocket::State::OPEN);
    socket.reset();
    EXPECT_FALSE(recorder.saw("open"));
}

TEST_F(WebSocketTest, EventsOfADestroyedSocketAreDropped) {
    auto socket = openToPeer();
    peer.sendFrame(1, true, "one");
    peer.sendFrame(1, true, "two");
    // Let the network thread post both, then destroy before the main thread runs them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    socket->close();
    size_t before = recorder.messages.size();
    socket.reset();
    testing_support::pumpMainThread(20);
    EXPECT_EQ(recorder.messages.size(), before);
}

TEST_F(WebSocketTest, SocketsShareOneThreadAndTalkThroughTheRelay) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    Recorder first, second;
    auto a = std::make_unique<WebSocket>();
    auto b = std::make_unique<WebSocket>();
    // The relay takes players of the server's accounts, named by a handshake header.
    const testing_support::LocalRelays::Player ann = relays.player("Ann", "multiplay_trophy=1100");
    const testing_support::LocalRelays::Player bob = relays.player("Bob", "multiplay_trophy=1200");
    ASSERT_TRUE(a->setHeaderLines({"Authorization: Bearer " + ann.secret}));
    ASSERT_TRUE(b->setHeaderLines({"authorization:Bearer " + bob.secret}));
    ASSERT_TRUE(a->init(first, relays.pvpUrl(), &kGameProtocols));
    ASSERT_TRUE(b->init(second, relays.pvpUrl(), &kGameProtocols));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return first.saw("open") && second.saw("open"); }))
        << testing::PrintToString(first.events);
    a->send("aAnn_1100_7");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return first.messages.size() == 1; }));
    b->send("aBob_1200_8");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return first.messages.size() == 2 && second.messages.size() == 1; }));
    EXPECT_EQ(first.messages, (std::vector<std::string>{"0", "0Bob_1200_" + bob.id}));
    EXPECT_EQ(second.messages, (std::vector<std::string>{"0Ann_1100_" + ann.id}));
    std::string big(150000, 'z');
    big[0] = '4';
    a->send(big);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return second.messages.size() == 2; }));
    EXPECT_EQ(second.messages[1], big);
    a->close();
    ASSERT_TRUE(pumpMainThreadUntil([&] { return second.messages.size() == 3; }));
    EXPECT_EQ(second.messages[2], "2");
    b->close();
}

TEST_F(WebSocketTest, AnIdleSocketAnswersTheRelaysPingsAndStaysOpen) {
    // A player waiting for an opponent sends nothing; the relay pings it after half its idle limit.
    testing_support::LocalRelays relays({"--relay-idle-seconds", "2"});
    ASSERT_TRUE(relays.isRunning());
    Recorder waiting;
    auto socket = std::make_unique<WebSocket>();
    ASSERT_TRUE(socket->setHeaderLines({"Authorization: Bearer " + relays.player("Ann").secret}));
    EXPECT_FALSE(socket->setHeaderLines({"Authorization: Bearer x\r\nX-Other: y"}));
    EXPECT_FALSE(socket->setHeaderLines({"no colon"}));
    ASSERT_TRUE(socket->init(waiting, relays.pvpUrl(), &kGameProtocols));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return waiting.saw("open"); }));
    // Three idle limits of silence from the player's side.
    EXPECT_FALSE(pumpMainThreadUntil([&] { return waiting.saw("close"); }, 6.0));
    socket->send("aAnn_1100_7");
    EXPECT_TRUE(pumpMainThreadUntil([&] { return waiting.messages.size() == 1; }));
    socket->close();
}

} // namespace

namespace {

size_t threadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Threads of earlier tests (a close finishing in the background) may still be ending.
size_t settledThreadCount() {
    size_t last = threadCount();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const size_t now = threadCount();
        if (now == last) return now;
        last = now;
    }
    return last;
}

TEST_F(WebSocketTest, LastSocketGoneStopsTheThreadAndANewOneStartsAgain) {
    for (int round = 0; round < 2; ++round) {
        const size_t before = settledThreadCount();
        RawWebSocketPeer roundPeer;
        Recorder roundRecorder;
        auto socket = std::make_unique<WebSocket>();
        ASSERT_TRUE(socket->init(roundRecorder, roundPeer.url(), &kGameProtocols));
        ASSERT_TRUE(roundPeer.accept());
        ASSERT_TRUE(pumpMainThreadUntil([&] { return roundRecorder.saw("open"); })) << "round " << round;
        EXPECT_EQ(threadCount(), before + 1);
        socket->close();
        socket.reset();
        EXPECT_TRUE(pumpMainThreadUntil([&] { return threadCount() == before; })) << "round " << round;
    }
}

TEST_F(WebSocketTest, DirectorResetClosesTheSocket) {
    auto socket = openToPeer();
    std::thread answer([&] {
        RawWebSocketPeer::Frame frame = peer.readFrame();
        EXPECT_EQ(frame.opcode, 8);
        peer.closeConnection();
    });
    // The director enables its dispatcher with a GL view, which these tests have none of.
    ember::EventDispatcher* dispatcher = ember::EventDispatcher::getCurrent();
    bool enabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    dispatcher->dispatchCustomEvent("director_reset");
    dispatcher->setEnabled(enabled);
    answer.join();
    EXPECT_TRUE(recorder.saw("close"));
}

} // namespace

namespace {

// Seeded random splits of random texts: each arrives whole, in order, however it was cut.
TEST_F(WebSocketTest, RandomFragmentationReassemblesEveryMessage) {
    auto socket = openToPeer();
    std::mt19937 random(27);
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        std::string text(std::uniform_int_distribution<size_t>(1, 300000)(random), '\0');
        for (char& c : text) c = static_cast<char>(random() & 0xff);
        size_t at = 0;
        bool first = true;
        while (at < text.size()) {
            size_t chunk = std::min(text.size() - at, std::uniform_int_distribution<size_t>(1, 70000)(random));
            bool last = at + chunk == text.size();
            peer.sendFrame(first ? 2 : 0, last, text.substr(at, chunk));
            // Control frames may come between fragments.
            if (!last && random() % 4 == 0) peer.sendFrame(9, true, "ping");
            at += chunk;
            first = false;
        }
        sent.push_back(text);
    }
    ASSERT_TRUE(pumpMainThreadUntil([&] { return recorder.messages.size() == sent.size(); }, 30));
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(recorder.messages[i] == sent[i]) << "message " << i << " of " << sent[i].size() << " bytes";
    socket->close();
}

} // namespace

namespace {

// A loopback listener whose one-place accept queue is already taken: the kernel drops further
// connects' handshakes, so an attempt on it stays pending until the listener is closed.
class SilentListener {
public:
    SilentListener() {
        _listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(_listener, 0) != 0 ||
            getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        _port = ntohs(address.sin_port);
        _filler = socket(AF_INET, SOCK_STREAM, 0);
        _full = connect(_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SilentListener() { shut(); }
    bool isFull() const { return _full; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // Ends every pending attempt: the next handshake retry is refused.
    void shut() {
        if (_filler >= 0) ::close(_filler);
        if (_listener >= 0) ::close(_listener);
        _filler = _listener = -1;
    }

private:
    int _listener = -1;
    int _filler = -1;
    int _port = 0;
    bool _full = false;
};

// A host that never answers: the main thread goes on ticking while the attempt is pending, and
// closing and destroying the socket return while its outcome is still unknown.
TEST_F(WebSocketTest, UnreachableHostNeverHoldsTheMainThread) {
    SilentListener silent;
    ASSERT_TRUE(silent.isFull());
    // Should a call wait on the attempt, the attempt is ended after a while, so that the test
    // fails instead of hanging; a sound socket never comes to it.
    std::mutex mutex;
    std::condition_variable wake;
    bool returned = false;
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!wake.wait_for(lock, std::chrono::seconds(120), [&] { return returned; })) {
            ended = true;
            silent.shut();
        }
    });

    auto socket = std::make_unique<WebSocket>();
    EXPECT_TRUE(socket->init(recorder, silent.url(), &kGameProtocols));
    std::atomic<bool> ticked{false};
    std::thread poster(
        [&] { ember::Director::getInstance()->getScheduler()->performFunctionInMainThread([&] { ticked = true; }); });
    poster.join();
    EXPECT_TRUE(pumpMainThreadUntil([&] { return ticked.load(); }, 60));
    EXPECT_EQ(socket->getReadyState(), WebSocket::State::CONNECTING);
    socket->close();
    socket.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    wake.notify_all();
    watchdog.join();
    EXPECT_FALSE(ended) << "closing or destroying the socket waited for the attempt's outcome";
    EXPECT_FALSE(recorder.saw("open"));
}

} // namespace
