// Sequential small POSTs to the local game server: through the engine's HTTP
// client (request to callback on the main thread) and through libcurl alone
// with one reused handle. Both should keep one TCP connection for the run.
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "bench/support/ScratchDir.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Requests per benchmark iteration, so the reported time is for a batch of 1000 POSTs, while the
// latency counters are per request.
constexpr int kRequests = 1000;
// An array and not a pointer, so that sizeof works: 43 with the terminating zero, hence the "- 1"
// at both users, which sends 42 bytes.
const char kBody[] = "_id=0123456789abcdef01234567&id=1000&gem=5";

// Owns the server process: forks it on construction and stops it on destruction. Each failure on
// the way leaves _port at 0, which running() reports.
class Server {
public:
    Server() {
        _dir = benchsupport::scratchDir("http-bench");
        if (_dir.empty()) return;
        std::string portFile = _dir + "/port";
        // A port file left by an earlier run would be read below as the port of this server.
        remove(portFile.c_str());
        remove(log().c_str());
        _pid = fork();
        if (_pid == 0) {
            // Port 0 lets the system pick a free port, so the real one has to come back through
            // the port file.
            execl(SKIRMORA_SERVER_BINARY, SKIRMORA_SERVER_BINARY, "--port", "0", "--pvp-port", "0", "--chat-port", "0",
                  "--port-file", portFile.c_str(), "--log", log().c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
            // from the parent.
            _exit(127);
        }
        // Waits at most about 5 seconds (500 times 10 ms). While the file is missing or empty the
        // read fails and _port stays 0.
        for (int i = 0; i < 500 && _port == 0; ++i) {
            std::ifstream in(portFile);
            in >> _port;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Server() {
        // A failed fork leaves -1 here, and kill(-1) would signal every process this user may
        // signal.
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/qx/adddefencerecord/"; }
    std::string log() const { return _dir + "/requests.jsonl"; }
    // Distinct connections among the logged requests.
    size_t connections() const {
        std::ifstream in(log());
        std::set<std::string> ids;
        std::string line;
        while (std::getline(in, line)) {
            size_t at = line.find("\"connection\":");
            // Takes the text up to the next comma, so "connection":7, gives "connection":7. With
            // no comma the rest of the line is taken.
            if (at != std::string::npos) ids.insert(line.substr(at, line.find(',', at) - at));
        }
        return ids.size();
    }
    void clearLog() const { remove(log().c_str()); }
    bool running() const { return _port != 0; }

private:
    std::string _dir;
    pid_t _pid = 0;
    int _port = 0;
};

Server& server() {
    // Started by the first caller, shared by both benchmarks and stopped when the program exits
    // normally.
    static Server instance;
    return instance;
}

void BM_HttpClientSequentialPosts(benchmark::State& state) {
    if (!server().running()) {
        state.SkipWithError("the local server did not start");
        return;
    }
    ember::Scheduler* scheduler = ember::Director::getInstance()->getScheduler();
    auto* client = ember::network::HttpClient::getInstance();
    double latencySum = 0;
    int64_t total = 0;
    server().clearLog();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            // The callback holds a reference to this local, so the pass must not end before the
            // callback has run; the loop on the scheduler sees to that.
            bool done = false;
            auto* request = new ember::network::HttpRequest();
            request->setMethod(ember::network::HttpRequest::Method::POST);
            request->setUrl(server().url());
            request->setBody(kBody, sizeof kBody - 1);
            request->setResponseCallback([&done](ember::network::HttpClient*, ember::network::HttpResponse* response) {
                done = response->isCompleted();
            });
            auto start = std::chrono::steady_clock::now();
            client->send(request);
            // Gives up the reference that came with new; from here on the request lives by the
            // references others hold.
            request->release();
            while (!done) scheduler->update(0.0f);
            latencySum += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            ++total;
        }
    }
    state.SetItemsProcessed(total);
    state.counters["latency_us"] = latencySum / static_cast<double>(total);
    state.counters["connections"] = static_cast<double>(server().connections());
}
// Wall-clock time, because most of a request is spent waiting, which this thread's CPU time would
// not show.
BENCHMARK(BM_HttpClientSequentialPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returning the full byte count tells libcurl the data was taken; a smaller count would abort the
// transfer. Without a callback the reply would go to stdout.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlReuseSequentialPosts(benchmark::State& state) {
    if (!server().running()) {
        state.SkipWithError("the local server did not start");
        return;
    }
    CURL* curl = curl_easy_init();
    // A header name with nothing after the colon makes libcurl leave that header out, so no
    // request waits for a "100 Continue". The list must live until the last transfer.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    std::string url = server().url();
    double latencySum = 0;
    int64_t total = 0;
    server().clearLog();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            auto start = std::chrono::steady_clock::now();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            // libcurl keeps this pointer without copying the body, which is fine for a static
            // array. Setting it also makes the request a POST.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(sizeof kBody - 1));
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
            if (curl_easy_perform(curl) != CURLE_OK) {
                state.SkipWithError("request failed");
                break;
            }
            latencySum += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            ++total;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(total);
    // If the very first request fails, total is 0 and the counter becomes 0 instead of a division
    // by zero.
    state.counters["latency_us"] = total ? latencySum / static_cast<double>(total) : 0;
    state.counters["connections"] = static_cast<double>(server().connections());
}
BENCHMARK(BM_CurlReuseSequentialPosts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
