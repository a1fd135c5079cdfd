/*
 * Runs the game server as a child process for a test and talks to it through files in a temporary
 * directory. launch() starts the binary and waits for the port it writes; the set methods put
 * replies, faults, statuses and headers into the script directory, and requests() parses the log
 * the server was told to write. Two methods change the server's SQLite file directly. The process
 * id and port are the shared state: _pid is 0 when no child is left to signal or wait for.
 */
#include "support/LocalServer.h"

#include "support/BuildPaths.h"
#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"

#include <rapidjson/document.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

namespace {
// Gives each server of this process a directory of its own.
int s_serverCount = 0;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
} // namespace

LocalServer::LocalServer(const std::vector<std::string>& extraArguments, int descriptorLimit)
    : _extraArguments(extraArguments), _descriptorLimit(descriptorLimit) {
    _dir = makeTempDir("local-server-" + std::to_string(++s_serverCount));
    fs::create_directories(_dir + "/script");
    // Port 0 leaves the choice to the system; the number taken comes back through the port file.
    launch("0");
}

bool LocalServer::launch(const std::string& port) {
    std::string portFile = _dir + "/port";
    // A port file left by an earlier launch would be read at once below, before the new server
    // listens.
    fs::remove(portFile);
    std::vector<std::string> arguments = {SKIRMORA_SERVER_BINARY, "--port", port,
                                          "--port-file",          portFile, "--script",
                                          _dir + "/script",       "--log",  _dir + "/requests.jsonl"};
    arguments.insert(arguments.end(), _extraArguments.begin(), _extraArguments.end());
    // The relays' default ports are the game's own: another server on this machine (a
    // player's, another test program's) may hold them.
    auto named = [&](const char* option) {
        return std::find(_extraArguments.begin(), _extraArguments.end(), option) != _extraArguments.end();
    };
    // A port the caller named is kept, and just a missing option gets 0.
    if (!named("--pvp-port")) arguments.insert(arguments.end(), {"--pvp-port", "0"});
    if (!named("--chat-port")) arguments.insert(arguments.end(), {"--chat-port", "0"});
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must not change from here until
    // execv. The list has to end with a null pointer.
    for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The TLS library keeps a few allocations until the process ends.
    std::string suppressions = _dir + "/lsan.supp";
    writeFile(suppressions, "leak:libgnutls\nleak:libtasn1\nleak:libp11-kit\nleak:libnettle\nleak:libhogweed\n");
    std::string lsanOptions = "print_suppressions=0:suppressions=" + suppressions;

    _port = 0;
    pid_t pid = fork();
    if (pid == 0) {
        // A test program that crashes must not leave its server holding CTest's output pipe.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("LSAN_OPTIONS", lsanOptions.c_str(), 1);
        // The limit is set in the child, so the test program keeps its own; 0 leaves the inherited
        // limit.
        if (_descriptorLimit > 0) {
            rlimit limit{static_cast<rlim_t>(_descriptorLimit), static_cast<rlim_t>(_descriptorLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Appending keeps the output of earlier launches when the server is restarted.
        freopen((_dir + "/server.out").c_str(), "a", stdout);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and buffers copied from the test
        // program, and the parent sees the child end.
        _exit(127);
    }
    if (pid < 0) return false;
    _pid = pid;
    // A sanitized server on a loaded machine may take many seconds to listen: the wait is on the
    // clock, not a count of polls, whose sleeps and reads stretch as the machine slows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        int taken = 0;
        // A missing or still empty file fails to read, and the loop goes on polling.
        if (in >> taken && taken > 0) {
            _port = taken;
            return true;
        }
        int status = 0;
        // The child ended before giving a port, for instance because the port was held. WNOHANG
        // keeps this check from blocking, and clearing _pid keeps a later kill from hitting a
        // process that got the same number.
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// SIGKILL cannot be caught, so the server gets no chance to save or shut down in order. Waiting
// for it makes sure that it is gone before a restart.
void LocalServer::kill9() {
    if (_pid <= 0) return;
    kill(_pid, SIGKILL);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = 0;
}

bool LocalServer::restart() {
    // Read before launching, because launch() sets _port to 0. Asking for the same number keeps
    // url() unchanged for clients that hold it.
    const std::string port = std::to_string(_port);
    kill9();
    // The port may linger a moment after the kill, or a short-lived connection of another test
    // may hold it for a while on a busy machine.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (launch(port)) return true;
        // 200 attempts with 100 ms between them give the port about 20 seconds to come free,
        // besides the time the launches take.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

LocalServer::~LocalServer() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        int status = 0;
        // The server is waited for before its directory is removed, so it no longer writes there.
        waitpid(_pid, &status, 0);
    }
    fs::remove_all(_dir);
}

std::string LocalServer::url() const { return "http://127.0.0.1:" + std::to_string(_port); }

// A second reply under the same name replaces the first, as the file is truncated. The body is
// also recorded as a seed for the reply parser's fuzzer.
void LocalServer::setReply(const std::string& name, const std::string& body) {
    writeFile(_dir + "/script/" + name + ".reply", body);
    testing_support::recordFuzzSeedForEachSelector("ReplyParserFuzz", body);
}

void LocalServer::setFault(const std::string& name, const std::string& fault) {
    writeFile(_dir + "/script/" + name + ".fault", fault);
}

void LocalServer::setStatus(const std::string& name, int status) {
    writeFile(_dir + "/script/" + name + ".status", std::to_string(status));
}

void LocalServer::setHeaders(const std::string& name, const std::string& lines) {
    writeFile(_dir + "/script/" + name + ".headers", lines);
}

void LocalServer::clearScript() {
    fs::remove_all(_dir + "/script");
    // The directory has to exist again, since writeFile() does not create it and a later
    // setReply() would write nothing.
    fs::create_directories(_dir + "/script");
}

std::vector<ServerRequest> LocalServer::requests() const {
    std::vector<ServerRequest> result;
    std::ifstream in(_dir + "/requests.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        rapidjson::Document entry;
        entry.Parse(line.c_str());
        // A line that is not a whole JSON object, such as one still being written, is passed over.
        if (entry.HasParseError() || !entry.IsObject()) continue;
        ServerRequest request;
        request.method = entry["method"].GetString();
        request.path = entry["path"].GetString();
        // The length is passed along so that a body with zero bytes in it is not cut short.
        request.body.assign(entry["body"].GetString(), entry["body"].GetStringLength());
        request.connection = entry["connection"].GetUint64();
        for (const auto& header : entry["headers"].GetObject())
            request.headers[header.name.GetString()] = header.value.GetString();
        result.push_back(request);
    }
    return result;
}

void LocalServer::clearLog() { fs::remove(_dir + "/requests.jsonl"); }

// Empty when --db is absent, has no value after it or names an in-memory database, which a second
// connection could not reach. The methods below then return false.
std::string LocalServer::databaseFile() const {
    auto db = std::find(_extraArguments.begin(), _extraArguments.end(), "--db");
    if (db == _extraArguments.end() || db + 1 == _extraArguments.end() || *(db + 1) == ":memory:") return "";
    return *(db + 1);
}

// Makes raids look older by moving their issue time back: with 60 seconds, 1000 becomes 940. True
// means that the statement ran, even if the table had no rows.
bool LocalServer::ageRaids(int seconds) const {
    const std::string path = databaseFile();
    if (path.empty()) return false;
    sqlite3* connection = nullptr;
    bool aged = false;
    if (sqlite3_open(path.c_str(), &connection) == SQLITE_OK) {
        // The server may hold a lock on the same file, so wait up to 10 seconds for it instead of
        // failing at once.
        sqlite3_busy_timeout(connection, 10000);
        const std::string sql = "UPDATE raids SET issued = issued - " + std::to_string(seconds);
        aged = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(connection);
    return aged;
}

// Inserts the field or overwrites the value the account already has under that key. accountId must
// be a number, as std::stoll throws otherwise.
bool LocalServer::storeField(const std::string& accountId, const std::string& key, const std::string& value) const {
    const std::string path = databaseFile();
    if (path.empty()) return false;
    sqlite3* connection = nullptr;
    bool stored = false;
    if (sqlite3_open(path.c_str(), &connection) == SQLITE_OK) {
        sqlite3_busy_timeout(connection, 10000);
        sqlite3_stmt* upsert = nullptr;
        if (sqlite3_prepare_v2(connection,
                               "INSERT INTO fields (account, key, value) VALUES (?, ?, ?)"
                               " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value",
                               -1, &upsert, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(upsert, 1, std::stoll(accountId));
            sqlite3_bind_text(upsert, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 3, value.c_str(), -1, SQLITE_TRANSIENT);
            // An insert returns no rows, so SQLITE_DONE means success; a lock held past the
            // timeout or a failed constraint gives false.
            stored = sqlite3_step(upsert) == SQLITE_DONE;
        }
        sqlite3_finalize(upsert);
    }
    // SQLite usually hands out a connection even when opening fails, so it is closed on both
    // paths.
    sqlite3_close(connection);
    return stored;
}

} // namespace testing_support
