// The game server under load: keep-alive clients register, save and load their accounts for a
// while (SKIRMORA_LOAD_SECONDS, default 60; SKIRMORA_LOAD_CLIENTS, default 200), then every
// acknowledged save is read back. The same load on SQLite alone (one transaction a save, a
// connection a client) is the peer. Also: the load with a kill -9 halfway, 16 clients' load beside
// 16 clients guessing passwords, the load while 4 other addresses hold slow requests, single
// large saves, and the relays' memory with many chat members that never read. After each run
// against the server: the database's and its log's sizes, and the largest the log was during it.
// SKIRMORA_LOAD_SERVER names another server program to measure, alone or beside this build's.
#include "bench/server/ServerLoad.h"
#include "bench/server/ServerProcess.h"
#include "bench/server/SlowHolders.h"
#include "bench/server/ChatCrowd.h"
#include "bench/support/ScratchDir.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

ServerLoad::Options loadOptions() {
    ServerLoad::Options options;
    if (const char* seconds = getenv("SKIRMORA_LOAD_SECONDS")) options.seconds = atof(seconds);
    if (const char* clients = getenv("SKIRMORA_LOAD_CLIENTS")) options.clients = atoi(clients);
    return options;
}

void report(benchmark::State& state, const ServerLoad::Result& result) {
    std::cout << ServerLoad::describe(result) << std::flush;
    state.counters["requests_per_s"] = result.requestsPerSecond;
    for (const auto& command : result.commands) {
        state.counters[command.name + "_p50_ms"] = command.p50Milliseconds;
        state.counters[command.name + "_p99_ms"] = command.p99Milliseconds;
    }
    state.counters["acknowledged"] = static_cast<double>(result.acknowledgedSaves);
    state.counters["lost"] = static_cast<double>(result.lost);
    state.counters["torn"] = static_cast<double>(result.torn);
    state.counters["stale_reads"] = static_cast<double>(result.staleReads);
    state.counters["failed"] = static_cast<double>(result.failures);
}

uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

const char* serverBinary() {
    const char* other = getenv("SKIRMORA_LOAD_SERVER");
    return other && *other ? other : SKIRMORA_SERVER_BINARY;
}

// The connections a bench process may hold: the slow holders want more than the usual 1024.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Arg 0: the load alone; 1: the server is killed (SIGKILL) halfway and started again on its port;
// 2: 16 clients (SKIRMORA_LOAD_FLOOD_CLIENTS) load while 16 more guess passwords throughout;
// 3: those 16 clients load while 4 other addresses (127.0.0.2-5) each hold 300 slow requests.
void BM_GameServerLoad(benchmark::State& state) {
    raiseDescriptorLimit();
    for (auto _ : state) {
        ServerProcess server(serverBinary());
        if (!server.isRunning()) {
            state.SkipWithError("the server did not start");
            return;
        }
        ServerLoad::Options options = loadOptions();
        options.port = server.port();
        if (state.range(0) == 1)
            options.midway = [&] {
                if (!server.restart()) fprintf(stderr, "the server did not come back after the kill\n");
            };
        if (state.range(0) == 2) {
            // Few honest clients, so that their saves wait on the guesses rather than on each other.
            const char* honest = getenv("SKIRMORA_LOAD_FLOOD_CLIENTS");
            options.clients = honest ? atoi(honest) : 16;
            options.guessers = 16;
        }
        std::unique_ptr<SlowHolders> slow;
        if (state.range(0) == 3) {
            const char* honest = getenv("SKIRMORA_LOAD_FLOOD_CLIENTS");
            options.clients = honest ? atoi(honest) : 16;
            slow = std::make_unique<SlowHolders>(server.port(), 4, 300);
            slow->waitUntilStarted();
        }
        const std::string wal = server.databasePath() + "-wal";
        std::atomic<bool> running{true};
        std::atomic<uintmax_t> largestLog{0};
        std::thread watcher([&] {
            while (running) {
                largestLog = std::max(largestLog.load(), fileSize(wal));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        const ServerLoad::Result result = ServerLoad::run(options);
        running = false;
        watcher.join();
        report(state, result);
        if (slow) {
            printf("  slow requests: at most %zu held at once, %zu opened in all\n", slow->mostHeld(), slow->opened());
            state.counters["slow_held"] = static_cast<double>(slow->mostHeld());
            state.counters["slow_opened"] = static_cast<double>(slow->opened());
            slow.reset();
        }
        const double mb = 1024.0 * 1024.0;
        const double database = static_cast<double>(fileSize(server.databasePath())) / mb;
        const double log = static_cast<double>(fileSize(wal)) / mb;
        const double largest = static_cast<double>(largestLog.load()) / mb;
        const double serverLog = static_cast<double>(fileSize(server.logPath())) / 1024.0;
        printf(
            "  database %.1f MB, log %.1f MB after the run, the log at most %.1f MB during it; the server wrote "
            "%.1f KB to its standard error\n",
            database, log, largest, serverLog);
        fflush(stdout);
        state.counters["db_MB"] = database;
        state.counters["wal_MB"] = log;
        state.counters["wal_max_MB"] = largest;
        state.counters["stderr_KB"] = serverLog;
        if (result.guesses > 0) state.counters["guesses"] = static_cast<double>(result.guesses);
    }
}
BENCHMARK(BM_GameServerLoad)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double saveP99(const ServerLoad::Result& result) {
    for (const auto& command : result.commands)
        if (command.name == "save") return command.p99Milliseconds;
    return 0.0;
}

// This build's server and another (SKIRMORA_LOAD_SERVER, such as last round's) under the same load
// in turns, SKIRMORA_LOAD_ROUNDS rounds (default 3) each starting with the other one than the
// last, so that a drifting machine weighs on both alike: the medians of their requests a second
// and of their saves' p99, beside the aims of 5,000 requests a second and 50 ms.
void BM_GameServerLoadBeside(benchmark::State& state) {
    const char* other = getenv("SKIRMORA_LOAD_SERVER");
    if (!other || !*other) {
        state.SkipWithError("SKIRMORA_LOAD_SERVER names no server to measure beside this build's");
        return;
    }
    raiseDescriptorLimit();
    const char* roundsText = getenv("SKIRMORA_LOAD_ROUNDS");
    const int rounds = std::max(1, roundsText ? atoi(roundsText) : 3);
    const char* programs[2] = {SKIRMORA_SERVER_BINARY, other};
    const char* names[2] = {"this build", "SKIRMORA_LOAD_SERVER"};
    for (auto _ : state) {
        std::vector<double> rates[2], p99s[2];
        for (int round = 0; round < rounds; ++round)
            for (int turn = 0; turn < 2; ++turn) {
                const int which = (round + turn) % 2;
                ServerProcess server(programs[which]);
                if (!server.isRunning()) {
                    state.SkipWithError("a server did not start");
                    return;
                }
                ServerLoad::Options options = loadOptions();
                options.port = server.port();
                const ServerLoad::Result result = ServerLoad::run(options);
                rates[which].push_back(result.requestsPerSecond);
                p99s[which].push_back(saveP99(result));
                printf("  round %d, %s: %.0f requests/s, save p99 %.1f ms, %zu failed\n", round + 1, names[which],
                       result.requestsPerSecond, saveP99(result), result.failures);
                fflush(stdout);
            }
        for (int which = 0; which < 2; ++which)
            printf("  %s, median of %d: %.0f requests/s (aim 5000), save p99 %.1f ms (aim 50)\n", names[which],
                   rounds, median(rates[which]), median(p99s[which]));
        fflush(stdout);
        state.counters["requests_per_s"] = median(rates[0]);
        state.counters["save_p99_ms"] = median(p99s[0]);
        state.counters["other_requests_per_s"] = median(rates[1]);
        state.counters["other_save_p99_ms"] = median(p99s[1]);
    }
}
BENCHMARK(BM_GameServerLoadBeside)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The server's resident memory in MB, from /proc (the sanitizers' builds keep freed memory, so
// this means something only for a Release server).
double residentMegabytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// What the relays hold for chat members that never read, and what they give back once those go:
// the server's resident memory before they join, while a talker fills their queues, and after
// they have left (the lowest over the next two seconds).
void BM_RelayMemory(benchmark::State& state) {
    raiseDescriptorLimit();
    for (auto _ : state) {
        // All the members come from one address.
        ServerProcess server(serverBinary(), {"--relay-connections-per-ip", "1024"});
        if (!server.isRunning() || server.chatPort() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        const double before = residentMegabytes(server.pid());
        auto crowd = std::make_unique<ChatCrowd>(server.port(), server.chatPort(), static_cast<int>(state.range(0)));
        const double joined = residentMegabytes(server.pid());
        double during = joined;
        // Lines of 16 KB, 16 MB in all: more than the kernel buffers and a member may have unsent.
        for (int burst = 0; burst < 16; ++burst) {
            if (!crowd->talk(64, 16384)) break;
            during = std::max(during, residentMegabytes(server.pid()));
        }
        const size_t members = crowd->joined();
        crowd.reset();
        double after = residentMegabytes(server.pid());
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            after = std::min(after, residentMegabytes(server.pid()));
        }
        printf(
            "  %zu silent chat members: server RSS %.1f MB before, %.1f MB joined, %.1f MB at most while the "
            "talker filled their queues, %.1f MB after they left\n",
            members, before, joined, during, after);
        fflush(stdout);
        state.counters["members"] = static_cast<double>(members);
        state.counters["rss_before_MB"] = before;
        state.counters["rss_during_MB"] = during;
        state.counters["rss_after_MB"] = after;
    }
}
BENCHMARK(BM_RelayMemory)->Arg(120)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The peer: each client its own SQLite connection to one WAL database with full sync.
class SqliteClient : public ServerLoad::Client {
public:
    explicit SqliteClient(const std::string& path) {
        sqlite3_open(path.c_str(), &_db);
        sqlite3_busy_timeout(_db, 30000);
        exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
    }
    ~SqliteClient() override { sqlite3_close(_db); }
    static void createSchema(const std::string& path) {
        SqliteClient client(path);
        client.exec(
            "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
            "CREATE TABLE IF NOT EXISTS fields (account INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
            " PRIMARY KEY (account, key));");
    }
    bool registerAccount(const std::string& name, ServerLoad::Account& account) override {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(_db, "INSERT INTO accounts (name) VALUES (?)", -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        bool done = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        if (done) account.id = std::to_string(sqlite3_last_insert_rowid(_db));
        return done;
    }
    bool save(const ServerLoad::Account& account, const std::string& version) override {
        if (!exec("BEGIN IMMEDIATE")) return false;
        sqlite3_stmt* upsert = nullptr;
        sqlite3_prepare_v2(_db,
                           "INSERT INTO fields (account, key, value) VALUES (?, ?, ?)"
                           " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value",
                           -1, &upsert, nullptr);
        bool ok = true;
        for (const auto& field : ServerLoad::savedFields()) {
            sqlite3_bind_int64(upsert, 1, atoll(account.id.c_str()));
            sqlite3_bind_text(upsert, 2, field.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 3, version.c_str(), -1, SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(upsert) == SQLITE_DONE;
            sqlite3_reset(upsert);
        }
        sqlite3_finalize(upsert);
        if (ok && exec("COMMIT")) return true;
        exec("ROLLBACK");
        return false;
    }
    long load(const ServerLoad::Account& account) override {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(_db, "SELECT value FROM fields WHERE account = ?", -1, &select, nullptr);
        sqlite3_bind_int64(select, 1, atoll(account.id.c_str()));
        long version = -3;
        size_t rows = 0;
        int step;
        while ((step = sqlite3_step(select)) == SQLITE_ROW) {
            long value = atol(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            ++rows;
            if (version == -3)
                version = value;
            else if (value != version)
                version = -1;
        }
        sqlite3_finalize(select);
        if (step != SQLITE_DONE) return -2;
        if (rows == 0) return 0;
        return rows == ServerLoad::savedFields().size() ? version : -1;
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3* _db = nullptr;
};

void BM_SqliteAloneLoad(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = benchsupport::scratchDir("sqlite-peer");
        if (dir.empty()) {
            state.SkipWithError("no folder for the database");
            return;
        }
        const std::string path = dir + "/peer.db";
        SqliteClient::createSchema(path);
        report(state, ServerLoad::run(loadOptions(), [&](size_t) { return std::make_unique<SqliteClient>(path); }));
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_SqliteAloneLoad)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

size_t collect(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// One save of many fields (Arg: fields, each of Arg(1) bytes) on a fresh account, on one
// kept connection; the body of 16 fields of 250,000 bytes is about 4 MB.
void BM_LargeSave(benchmark::State& state) {
    ServerProcess server(serverBinary());
    CURL* curl = curl_easy_init();
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/qx/saveuser/";
    curl_easy_setopt(curl, CURLOPT_URL, base.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "id=-1&name=big");
    if (curl_easy_perform(curl) != CURLE_OK) {
        state.SkipWithError("no registration");
        curl_easy_cleanup(curl);
        return;
    }
    auto member = [&](const char* name) {
        size_t at = reply.find(std::string("\"") + name + "\":\"");
        if (at == std::string::npos) return std::string();
        at += strlen(name) + 4;
        return reply.substr(at, reply.find('"', at) - at);
    };
    const std::string id = member("result");
    const std::string secret = member("secret");
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + secret).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    std::string body = "id=" + id;
    const std::string value(static_cast<size_t>(state.range(1)), '7');
    for (int64_t i = 0; i < state.range(0); ++i) body += "&field" + std::to_string(i) + "=" + value;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    for (auto _ : state) {
        reply.clear();
        if (curl_easy_perform(curl) != CURLE_OK || reply.find("\"ok\"") == std::string::npos) {
            state.SkipWithError(("the save was not taken: " + reply).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_LargeSave)->Args({1000, 8})->Args({16, 250000})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
