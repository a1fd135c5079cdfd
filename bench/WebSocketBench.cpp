// The WebSocket client against the local relay: round trips of 100-byte texts (p50,
// p99) beside a raw loopback TCP round trip, 10 MB sent as 150 KB texts, the network
// thread's idle CPU, and PvP end to end from sendMoveUnit to the opponent's record.
#include "bench/support/ScratchDir.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/network/WebSocket.h"
#include "ember/platform/UserDefault.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayBattle.h"
#include "game/server/MultiplayManager.h"
#include "game/server/MultiplayMessage.h"
#include "game/server/NetworkWebSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ember::network::WebSocket;

// Runs the server binary as a child process on ports the system picks, and learns them from files
// the child writes. A start that fails leaves the ports at 0; callers notice when their sockets do
// not open.
class Relays {
public:
    Relays() {
        // The port files live in a folder of the run's, which goes with it however it ends.
        static const std::string folder = benchsupport::scratchDir("ws-bench");
        // With no folder nothing is started: _pid stays -1 and _file empty, so the destructor has
        // nothing to undo.
        if (folder.empty()) return;
        _file = folder + "/relay-ports";
        const std::string httpFile = folder + "/http-port";
        // The folder is shared by all Relays of this process, so ports left by an earlier child
        // must go before the polling below could read them.
        remove(_file.c_str());
        remove(httpFile.c_str());
        // Both paths are built before the fork, so the child goes straight to execl without
        // allocating in a process that may have had other threads.
        _pid = fork();
        if (_pid == 0) {
            execl(SKIRMORA_SERVER_BINARY, SKIRMORA_SERVER_BINARY, "--port", "0", "--port-file", httpFile.c_str(),
                  "--pvp-port", "0", "--chat-port", "0", "--relay-port-file", _file.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips the exit handlers and stream buffers
            // copied from the parent.
            _exit(127);
        }
        // Polls up to 500 times, 10 ms apart, so about five seconds, and stops as soon as both
        // ports are known.
        for (int i = 0; i < 500 && (_pvp == 0 || _http == 0); ++i) {
            std::ifstream in(_file), http(httpFile);
            int chat = 0;
            // The PvP port counts only once the chat port after it can be read too; a file still
            // being written is tried again on the next turn.
            if (!(in >> _pvp >> chat)) _pvp = 0;
            if (!(http >> _http)) _http = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        remove(httpFile.c_str());
    }
    // The secret of a new account: the relays take only the server's players.
    std::string player(const std::string& name) const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(_http));
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Stays empty when connecting or sending fails, and the search below then finds no mark
        // and returns an empty secret.
        std::string reply;
        if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
            const std::string body = "id=-1&name=" + name;
            const std::string request =
                "POST /qx/saveuser/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                char chunk[4096];
                // The request asks for the connection to be closed, so the end of the stream marks
                // the end of the reply and no length needs parsing.
                for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;)
                    reply.append(chunk, static_cast<size_t>(got));
            }
        }
        close(fd);
        // The value is cut out by text search, so the mark must match the reply to the letter,
        // without a space after the colon. In {"secret":"abcd"} the mark starts at 1 and is 10
        // long, the closing quote is at 15, and 15 - 1 - 10 leaves 4 characters.
        const std::string mark = "\"secret\":\"";
        const size_t start = reply.find(mark);
        if (start == std::string::npos) return "";
        const size_t end = reply.find('"', start + mark.size());
        return reply.substr(start + mark.size(), end - start - mark.size());
    }
    ~Relays() {
        // The test matters: kill with -1 would signal every process this user may signal.
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            // Reaps the child, so it has ended and leaves no zombie before another Relays starts.
            waitpid(_pid, nullptr, 0);
        }
        if (!_file.empty()) remove(_file.c_str());
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_pvp); }

private:
    std::string _file;
    int _pid = -1;
    // 0 means not known yet; the start loop runs on that value.
    int _pvp = 0;
    int _http = 0;
};

// Drives the scheduler on the calling thread until done() holds, or returns false after the given
// seconds. The peers' flags and counters change while it runs, so code that waits for a message
// has to wait through here. It does not sleep between turns, which keeps the polling out of the
// measured latencies.
bool pumpUntil(const std::function<bool()>& done, double seconds = 20) {
    ember::Scheduler* scheduler = ember::Director::getInstance()->getScheduler();
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (Clock::now() > deadline) return false;
        // Each turn hands over a sixtieth of a second, however short the turn really was.
        scheduler->update(1.0f / 60.0f);
    }
    return true;
}

// A client end that counts what arrives. The counters only grow between resets, so callers compare
// them with a value taken before sending.
struct Peer : WebSocket::Delegate {
    WebSocket socket;
    bool open = false;
    size_t received = 0;
    size_t receivedBytes = 0;
    std::function<void(const std::string&)> onText;
    void onOpen(WebSocket*) override { open = true; }
    void onMessage(WebSocket*, const WebSocket::Message& data) override {
        ++received;
        receivedBytes += static_cast<size_t>(data.length);
        // Built from pointer and length, so the text need not end in a zero byte.
        if (onText) onText(std::string(data.bytes, static_cast<size_t>(data.length)));
    }
    void onClose(WebSocket*) override {}
    void onError(WebSocket*, const WebSocket::ErrorCode&) override {}
};

// The sockets get a pointer to this list; at namespace scope it outlives each Room.
const std::vector<std::string> kProtocols = {"", "echo-protocol"};

// Two sockets paired in one relay room.
struct Room {
    // Declared before the peers and so destroyed after them: the sockets go first, then the server
    // they talk to.
    Relays relays;
    Peer a, b;
    bool ready = false;
    Room() {
        ember::Director::getInstance();
        // Set before init, since the authorization belongs to the opening request. Each peer has
        // an account of its own.
        a.socket.setHeaderLines({"Authorization: Bearer " + relays.player("A")});
        b.socket.setHeaderLines({"Authorization: Bearer " + relays.player("B")});
        a.socket.init(a, relays.url(), &kProtocols);
        b.socket.init(b, relays.url(), &kProtocols);
        if (!pumpUntil([&] { return a.open && b.open; })) return;
        // A joins first and B only after A has had one message, so the expected counts are fixed:
        // two messages for A and one for B once the pair is complete.
        a.socket.send("aA_1_1");
        pumpUntil([&] { return a.received == 1; });
        b.socket.send("aB_1_2");
        ready = pumpUntil([&] { return a.received == 2 && b.received == 1; });
        // The joining messages are taken out of the counts before a benchmark starts.
        a.received = b.received = 0;
        a.receivedBytes = b.receivedBytes = 0;
    }
    ~Room() {
        a.socket.close();
        b.socket.close();
    }
};

// Sorts the samples in place and picks by index, without interpolation: 1000 samples give entries
// 500 and 990, 60 samples give 30 and 59.
void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_RelayRoundTrip100Bytes(benchmark::State& state) {
    Room room;
    if (!room.ready) {
        state.SkipWithError("relay room did not form");
        return;
    }
    // A one-character prefix and 99 letters make the 100 bytes.
    std::string text = "4" + std::string(99, 'x');
    // B answers from inside its message callback, in the same pump that A waits in, so one thread
    // serves both ends and a round trip crosses the relay twice.
    room.b.onText = [&](const std::string& t) { room.b.socket.send(t); };
    std::vector<double> micros;
    for (auto _ : state) {
        size_t before = room.a.received;
        auto start = Clock::now();
        room.a.socket.send(text);
        pumpUntil([&] { return room.a.received > before; });
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_RelayRoundTrip100Bytes)->Iterations(1000)->UseRealTime();

// The floor for the relay figures: the same 100 bytes over loopback with neither relay nor
// WebSocket client between.
void BM_RawTcpRoundTrip100Bytes(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks one; getsockname writes it into address, which
    // connect uses below.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Listening before the thread starts means the client can connect even if accept has not been
    // reached.
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread echo([listener] {
        int fd = accept(listener, nullptr, nullptr);
        char buffer[100];
        while (recv(fd, buffer, sizeof buffer, MSG_WAITALL) == sizeof buffer) send(fd, buffer, sizeof buffer, 0);
        close(fd);
    });
    int client = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    // Without this the kernel may hold back small writes to merge them, and the delay would show
    // up as latency.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char buffer[100] = {};
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        send(client, buffer, sizeof buffer, 0);
        // Waits for all 100 bytes, so a reply that arrives in pieces still ends the round trip at
        // its last byte.
        recv(client, buffer, sizeof buffer, MSG_WAITALL);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // The order matters: closing the client ends the echo thread's receive loop, without which
    // join would not return, and the listener stays open until the thread is done.
    close(client);
    echo.join();
    close(listener);
    reportPercentiles(state, micros);
}
BENCHMARK(BM_RawTcpRoundTrip100Bytes)->Iterations(1000)->UseRealTime();

void BM_Send10MegabytesAs150KTexts(benchmark::State& state) {
    Room room;
    if (!room.ready) {
        state.SkipWithError("relay room did not form");
        return;
    }
    std::string text = "4" + std::string(150 * 1024 - 1, 'y');
    // Rounded up past 10 MB: 10485760 / 153600 gives 68, plus one makes 69 texts, or 10598400
    // bytes.
    const size_t count = (10u << 20) / text.size() + 1;
    // The relay drops a reader that falls 1 MB behind: the sender keeps at most half of that on
    // the way, so that the time is the link's throughput and every text arrives.
    const size_t window = std::max<size_t>(1, (512u << 10) / text.size());
    for (auto _ : state) {
        // The count runs on across the passes, so each pass measures from its own start.
        const size_t before = room.b.received;
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        // All waits of a pass draw on one 120 s deadline rather than getting a fresh allowance
        // each.
        auto secondsLeft = [&] { return std::chrono::duration<double>(deadline - Clock::now()).count(); };
        bool arrived = true;
        for (size_t sent = 0; sent < count && arrived; ++sent) {
            // Waits while three texts are on the way: with 3 sent and none received the fourth is
            // held, and the first arrival lets it go.
            arrived = pumpUntil([&] { return sent - (room.b.received - before) < window; }, secondsLeft());
            if (arrived) room.a.socket.send(text);
        }
        // The last texts are still under way when the loop ends; the pass counts only once the
        // reader has all of them.
        if (!arrived || !pumpUntil([&] { return room.b.received == before + count; }, secondsLeft())) {
            state.SkipWithError(("the reader got " + std::to_string(room.b.received - before) + " of " +
                                 std::to_string(count) + " texts in 120 s")
                                    .c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * text.size()));
}
BENCHMARK(BM_Send10MegabytesAs150KTexts)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// User plus system time of all threads in this process, the network thread included.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This thread sleeps and does not pump the scheduler, so the CPU time spent meanwhile belongs to
// the other threads. 0.03 s of it over 3 s would read as 1 percent.
void BM_IdleNetworkThreadCpu(benchmark::State& state) {
    Room room;
    if (!room.ready) {
        state.SkipWithError("relay room did not form");
        return;
    }
    for (auto _ : state) {
        double cpu = processCpuSeconds();
        auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu_percent_of_core"] = 100.0 * (processCpuSeconds() - cpu) / wall;
    }
}
BENCHMARK(BM_IdleNetworkThreadCpu)->Iterations(1)->UseRealTime();

// The least a battle must provide for the manager: a fixed frame number and no reaction to a lost
// link.
struct Battle : MultiplayBattle {
    int getBattleFrame() const override { return 1000; }
    void endBattleOnLostLink() override {}
};

// From sendMoveUnit on one client, through its 0.3 s batch and the relay, to the parsed
// record on the other; the manager's update runs once per 60 Hz frame.
void BM_PvpMoveEndToEnd(benchmark::State& state) {
    ember::Director::getInstance();
    Relays relays;
    auto* manager = MultiplayManager::getInstance();
    manager->serverUrl = relays.url();
    std::unique_ptr<NetworkWebSocket> opponent(NetworkWebSocket::create(relays.url()));
    opponent->setAccountSecret(relays.player("Opp"));
    // The opponent is handed its secret directly, while this client's goes into the user defaults,
    // and both before their connect calls.
    ember::UserDefault::getInstance()->setStringForKey(BuggyServerManager::kSecretKey, relays.player("Me"));
    bool opened = false;
    std::vector<MultiplayMessage> records;
    opponent->connect();
    opponent->setOnOpen([&] { opened = true; });
    opponent->setOnMessage([&](std::string text) {
        MultiplayMessage message;
        // Texts that start with the character 0 are passed over, and so are those that do not
        // parse; the rest count as arrived records.
        if (text[0] != '0' && MultiplayMessage::parse(text, message)) records.push_back(message);
    });
    // The opponent opens and joins before the manager asks for a match, so somebody is already
    // waiting there.
    pumpUntil([&] { return opened; });
    opponent->send("aOpp_1_1");
    manager->connect();
    pumpUntil([&] { return manager->connected; });
    manager->sendQuickMatchRequest();
    Battle battle;
    manager->battle = &battle;
    // One game frame in real time. The sleep makes the sixtieth given to update match the clock,
    // so a batch period counted in game time lasts as long on the wall.
    auto frame = [&] {
        manager->update(1.0f / 60.0f);
        ember::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    };
    // pumpUntil calls the condition once per turn, so putting frame() in it moves the manager
    // along. A race of 0 or more is taken as the sign that the opponent is known.
    if (!pumpUntil([&] {
            frame();
            return manager->enemyRace >= 0;
        })) {
        state.SkipWithError("no room");
        return;
    }
    std::vector<double> micros;
    // Commands come at random phases of the batch period.
    for (auto _ : state) {
        size_t before = records.size();
        // Idles 0 to 16 frames before sending, since 0.3 s is 18 frames: sample 20 waits 3. These
        // frames are outside the percentiles but inside the benchmark's own time.
        for (int i = 0; i < static_cast<int>(micros.size() % 17); ++i) frame();
        auto start = Clock::now();
        manager->sendMoveUnit("12|", 300, 520, 0);
        // The record is looked for once per frame, so a sample is accurate to about 17 ms.
        pumpUntil([&] {
            frame();
            return records.size() > before;
        });
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // The manager outlives this function and battle does not, so the pointer is cleared before the
    // local goes.
    manager->battle = nullptr;
    manager->disconnect();
    opponent->close();
    reportPercentiles(state, micros);
}
BENCHMARK(BM_PvpMoveEndToEnd)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
