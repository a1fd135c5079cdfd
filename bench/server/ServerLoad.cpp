/*
 * Loads the game server with many clients at once and checks that saved data survives. Each client
 * thread registers an account, then saves an increasing version number into all fields and loads
 * it back, which exposes mixed or outdated data. Optional guessers try wrong passwords beside the
 * load, and an optional midway action runs in the middle of it. After the threads have joined, the
 * accounts are read once more and compared with what was sent and acknowledged. Counters shared
 * between threads are atomic; latencies are gathered per thread and merged under a mutex.
 */
#include "bench/server/ServerLoad.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// One keep-alive HTTP/1.1 connection; reconnects on the next request after a failure.
class Connection {
public:
    // From `from`, a loopback address, when it is given.
    Connection(std::string host, int port, std::string from = "")
        : _host(std::move(host)), _port(port), _from(std::move(from)) {}
    ~Connection() { close(); }

    // The reply body, or false when the server did not answer.
    bool post(const std::string& command, const std::string& body, const std::string& secret, std::string& reply) {
        // Connects lazily, so a connection closed by a failure is opened again by the next
        // request. A failed request is not repeated here, as the server may already have acted on
        // it.
        if (_fd < 0 && !open()) return false;
        std::string request = "POST /qx/" + command + "/ HTTP/1.1\r\nHost: " + _host +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
        if (!secret.empty()) request += "Authorization: Bearer " + secret + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (!sendAll(request) || !receive(reply)) {
            close();
            return false;
        }
        return true;
    }
    void close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
        // Bytes left from a broken reply must not be read as the start of the next connection's
        // first one.
        _buffer.clear();
    }

private:
    bool open() {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        if (_fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(_port));
        inet_pton(AF_INET, _host.c_str(), &address.sin_addr);
        // A receive that waits 10 s fails, which makes post() return false and drop the
        // connection.
        timeval timeout{10, 0};
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        int one = 1;
        // Sends small requests without waiting to merge them, so that wait does not appear in the
        // latencies.
        setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Binding before connect sets the source address the server sees. The local port stays 0,
        // so the system picks it.
        if (!_from.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, _from.c_str(), &local.sin_addr);
            if (bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                close();
                return false;
            }
        }
        if (connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            return false;
        }
        return true;
    }
    bool sendAll(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            ssize_t n = ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Appends one read to the buffer; false on a closed connection, an error or the timeout.
    bool fill() {
        char chunk[16384];
        ssize_t n = recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        _buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }
    // Takes exactly one reply off the buffer, reading more as needed, and hands back its body.
    bool receive(std::string& body) {
        size_t end;
        while ((end = _buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return false;
        std::string head = _buffer.substr(0, end);
        // Header names may come in any case. Only this copy of the head is lowered, so the body
        // keeps its case.
        for (char& c : head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        size_t field = head.find("content-length:");
        // On a connection that stays open only the length tells where the body ends, so a reply
        // without it counts as failed.
        if (field == std::string::npos) return false;
        // 15 is the length of the name with its colon; atol skips the space after it.
        size_t length = static_cast<size_t>(atol(head.c_str() + field + 15));
        while (_buffer.size() < end + 4 + length)
            if (!fill()) return false;
        body = _buffer.substr(end + 4, length);
        // Bytes beyond this reply stay for the next call.
        _buffer.erase(0, end + 4 + length);
        return true;
    }

    std::string _host;
    int _port;
    std::string _from;
    int _fd = -1;
    std::string _buffer;
};

// Latencies by command name. Each client thread fills one of its own, so add() needs no lock.
struct Timings {
    std::map<std::string, std::vector<double>> milliseconds;
    void add(const std::string& command, Clock::time_point start) {
        milliseconds[command].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
};

// Names the same fields that save() writes and readVersion() compares; the three have to agree on
// the list.
std::string loadBody(const ServerLoad::Account& account) {
    std::string body = "_id=" + account.rid + "&id=" + account.id;
    for (const auto& field : ServerLoad::savedFields()) body += "&" + field + "=1";
    return body;
}

// Reduces a loaded account to one number. Save puts the same version in all fields, so equal
// values give that version, and a difference gives -1, a torn save. -2 stands for a reply that
// cannot be used. With seven fields at 5 and one at 4 the result is -1.
long readVersion(const std::string& reply) {
    rapidjson::Document document;
    document.Parse(reply.c_str());
    if (document.HasParseError() || !document.IsObject() || document.HasMember("error")) return -2;
    // -3 marks that no field has been looked at yet, so the first one sets the version to compare
    // with.
    long version = -3;
    for (const auto& field : ServerLoad::savedFields()) {
        auto member = document.FindMember(field.c_str());
        // A missing field, or one that is neither integer nor string, counts as 0, so an account
        // with no fields saved reads as version 0.
        long value = 0;
        if (member == document.MemberEnd())
            value = 0;
        else if (member->value.IsInt64())
            value = static_cast<long>(member->value.GetInt64());
        else if (member->value.IsString())
            value = atol(member->value.GetString());
        if (version == -3)
            version = value;
        else if (value != version)
            return -1;
    }
    return version;
}

class HttpClient : public ServerLoad::Client {
public:
    HttpClient(const std::string& host, int port, const std::string& from) : _connection(host, port, from) {}
    // False means no answer came. An answer without an account returns true but leaves account.id
    // empty, so callers have to test both.
    bool registerAccount(const std::string& name, ServerLoad::Account& account) override {
        std::string reply;
        if (!_connection.post("saveuser", "id=-1&name=" + name, "", reply)) return false;
        rapidjson::Document document;
        document.Parse(reply.c_str());
        if (document.HasParseError() || !document.IsObject() || !document.HasMember("result") ||
            !document.HasMember("secret"))
            return true;
        account.id = document["result"].GetString();
        account.rid = document["_id"].GetString();
        account.secret = document["secret"].GetString();
        return true;
    }
    bool save(const ServerLoad::Account& account, const std::string& version) override {
        std::string body = "_id=" + account.rid + "&id=" + account.id;
        // One version in all fields is what lets a later load tell a whole save from a mixed one.
        for (const auto& field : ServerLoad::savedFields()) body += "&" + field + "=" + version;
        std::string reply;
        // An answer is not enough: the save counts only if the reply holds this exact text.
        return _connection.post("saveuser", body, account.secret, reply) &&
               reply.find("\"result\":\"ok\"") != std::string::npos;
    }
    long load(const ServerLoad::Account& account) override {
        std::string reply;
        if (!_connection.post("getuserdata", loadBody(account), account.secret, reply)) return -2;
        return readVersion(reply);
    }

private:
    Connection _connection;
};

// Sorts the caller's values in place. With 250 values a share of 0.99 gives 247.5, cut to index
// 247; the cap keeps a share of 1 on the last value.
double percentile(std::vector<double>& values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[index];
}

} // namespace

std::string ServerLoad::clientAddress(size_t index) {
    // 250 clients share each third number: index 249 ends in 2.250 and index 250 in 3.1. The third
    // number stays within 255 for indexes below 63500.
    return "127.0." + std::to_string(2 + index / 250) + "." + std::to_string(1 + index % 250);
}

const std::vector<std::string>& ServerLoad::savedFields() {
    static const std::vector<std::string> fields = {"gold",      "tree", "gem",  "buildings",
                                                    "inventory", "deck", "hdck", "hivt"};
    return fields;
}

ServerLoad::Result ServerLoad::run(const Options& options) {
    // Each client from an address of its own, as players are.
    return run(options, [&](size_t index) {
        return std::unique_ptr<Client>(new HttpClient(options.host, options.port, clientAddress(index)));
    });
}

// Runs the whole test and blocks until it is over. The calling thread starts the clients and
// guessers, performs midway itself, joins the threads and then does the final check. makeClient is
// called from the client threads at the same time, so it must bear concurrent calls.
ServerLoad::Result ServerLoad::run(const Options& options, const ClientMaker& makeClient) {
    std::mutex mutex;
    Result result;
    Timings all;
    // Sized before the threads start and not resized after. Each client writes only its own
    // element, and the others are read after the join, so no lock is needed.
    std::vector<Account> accounts(static_cast<size_t>(options.clients));
    std::atomic<size_t> failures{0}, torn{0}, stale{0}, requests{0}, acknowledged{0};
    // Saves acknowledged per client, sent before midway and after it, for runs counted in saves.
    std::vector<std::atomic<size_t>> before(accounts.size()), after(accounts.size());
    // Goes from false to true once, after midway has returned, and decides which side a save
    // counts for.
    std::atomic<bool> pastMidway{false};
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    // Bounds the extra time a run may take beyond its seconds to reach the wanted number of saves.
    const auto countLimit = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(options.countLimitSeconds));
    // Counts runs within this process, so that names differ between runs that share a process id.
    static std::atomic<int> s_run{0};
    const int run = ++s_run;
    // Whether client `index` still has saves to make before the run may end.
    auto owes = [&](size_t index) {
        if (Clock::now() < deadline) return true;
        // Past the deadline a client goes on only in a run counted in saves. With 5 saves a side
        // and a midway action, it stays until midway is done and 5 of its later saves are
        // acknowledged, or until countLimit.
        return options.savesEachSide > 0 && Clock::now() < countLimit &&
               ((options.midway && !pastMidway) || after[index] < options.savesEachSide);
    };

    auto client = [&](size_t index) {
        std::unique_ptr<Client> connection = makeClient(index);
        Timings timings;
        Account& account = accounts[index];
        for (int attempt = 0; account.id.empty() && owes(index); ++attempt) {
            const auto begun = Clock::now();
            // A registration whose answer was lost may have taken its name: the next one takes another.
            const std::string name = "load" + std::to_string(getpid()) + "r" + std::to_string(run) + "c" +
                                     std::to_string(index) + "a" + std::to_string(attempt);
            ++requests;
            // Both no answer and an answer without an account are failures, and either leads to a
            // fresh attempt.
            if (!connection->registerAccount(name, account) || account.id.empty()) {
                ++failures;
                // The short pause keeps clients from spinning while the server is down.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            timings.add("register", begun);
        }
        // A client that never got an account skips this loop and has no saves to check.
        while (!account.id.empty() && owes(index)) {
            const long version = account.sent + 1;
            // Raised before the request, while acknowledged follows only after the reply. If save
            // 7 gets no answer, sent is 7 and acknowledged 6, and either may be what the server
            // holds. The number is not used again; the next save is 8.
            account.sent = version;
            // A save sent while midway ran may still have reached the server before the kill.
            const bool afterMidway = pastMidway;
            auto begun = Clock::now();
            ++requests;
            if (!connection->save(account, std::to_string(version))) {
                ++failures;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            timings.add("save", begun);
            account.acknowledged = version;
            ++acknowledged;
            ++(afterMidway ? after : before)[index];
            begun = Clock::now();
            ++requests;
            const long read = connection->load(account);
            // An unusable load counts as a failed request, not as torn or stale data, and leaves
            // no latency sample.
            if (read == -2) {
                ++failures;
                continue;
            }
            timings.add("load", begun);
            // This thread is the account's only writer, so a load below the version just
            // acknowledged is stale.
            if (read == -1)
                ++torn;
            else if (read < account.acknowledged)
                ++stale;
        }
        // Merged once per thread at its end, so the lock does not disturb the latencies.
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& entry : timings.milliseconds) {
            auto& into = all.milliseconds[entry.first];
            into.insert(into.end(), entry.second.begin(), entry.second.end());
        }
    };

    std::atomic<size_t> guesses{0}, guessesLimited{0};
    std::atomic<bool> loadRunning{true};
    // Registers an account with a known password, then keeps trying wrong ones on it until the
    // load ends. If the registration fails the guesser ends quietly, so a run may report no
    // guesses. With no source address given, guessers share the default one, apart from the
    // clients' own.
    auto guesser = [&](int index) {
        Connection connection(options.host, options.port);
        std::string reply;
        const std::string name = "guess" + std::to_string(getpid()) + "r" + std::to_string(run) + "g" + std::to_string(index);
        if (!connection.post("saveuser", "id=-1&name=" + name + "&password=right", "", reply)) return;
        rapidjson::Document document;
        document.Parse(reply.c_str());
        if (document.HasParseError() || !document.IsObject() || !document.HasMember("result")) return;
        const std::string target = document["result"].GetString();
        // Each guesser tries at most 20 times a second, refused or not, as a patient script would.
        auto next = Clock::now();
        for (long attempt = 0; loadRunning; ++attempt) {
            // Counted from the previous due time, not from the answer, so one slow reply does not
            // lower the average rate: sleep_until returns at once for a time already past.
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
            if (!connection.post("restoreuser", "id=" + target + "&password=wrong" + std::to_string(attempt), "", reply)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            // Only answered tries count, and the refused ones are a part of them.
            ++guesses;
            if (reply.find("too many tries") != std::string::npos) ++guessesLimited;
        }
    };
    std::vector<std::thread> guessing;
    // Started before the clients and stopped after them, so guessing covers the whole load.
    for (int i = 0; i < options.guessers; ++i) guessing.emplace_back(guesser, i);

    std::vector<std::thread> threads;
    for (size_t i = 0; i < accounts.size(); ++i) threads.emplace_back(client, i);
    if (options.midway) {
        // Half the planned time: 5 s into a run of 10 s.
        std::this_thread::sleep_until(start + (deadline - start) / 2);
        auto everyClientSaved = [&] {
            return std::all_of(before.begin(), before.end(),
                               [&](const std::atomic<size_t>& saves) { return saves >= options.savesEachSide; });
        };
        // In a run counted in saves, midway waits until each client has enough acknowledged saves
        // before it, or until countLimit.
        while (options.savesEachSide > 0 && !everyClientSaved() && Clock::now() < countLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        options.midway();
        // Set only after midway has returned. Set earlier, it would let a save handled before or
        // during the action count as one made after it.
        pastMidway = true;
    }
    for (auto& thread : threads) thread.join();
    // The guessers loop on this flag, so it must fall before they are joined.
    loadRunning = false;
    for (auto& thread : guessing) thread.join();
    // Taken before the final check, so the check does not lower the request rate.
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Every acknowledged save must read back whole.
    std::unique_ptr<Client> check = makeClient(0);
    for (const Account& account : accounts) {
        // A client that never registered has nothing to verify and is not counted among the
        // accounts.
        if (account.id.empty()) continue;
        ++result.accounts;
        long read = -2;
        // Tries up to 50 times with 100 ms between, about 5 s of pauses, in case the server is
        // still coming back.
        for (int attempt = 0; attempt < 50 && read == -2; ++attempt) {
            read = check->load(account);
            if (read == -2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Whole data must lie between acknowledged and sent, both included: with 6 acknowledged
        // and 7 sent, 6 and 7 pass, while 5 and 8 count as lost. A read still at -2 after all
        // tries falls below an acknowledged version and counts as lost too. Lost is a number of
        // accounts, not of saves.
        if (read == -1)
            ++torn;
        else if (read < account.acknowledged || read > account.sent)
            ++result.lost;
    }
    // Registrations, saves and loads of the clients only; guesses and the final reads are not in
    // it.
    result.requests = requests;
    result.requestsPerSecond = result.seconds > 0 ? static_cast<double>(result.requests) / result.seconds : 0.0;
    result.acknowledgedSaves = acknowledged;
    result.torn = torn;
    result.staleReads = stale;
    result.failures = failures;
    result.guesses = guesses;
    result.guessesLimited = guessesLimited;
    // The map hands out the commands in order of name, and percentile() sorts each list in place,
    // hence the non-const reference.
    for (auto& entry : all.milliseconds) {
        Command command;
        command.name = entry.first;
        command.count = entry.second.size();
        command.p50Milliseconds = percentile(entry.second, 0.50);
        command.p99Milliseconds = percentile(entry.second, 0.99);
        result.commands.push_back(command);
    }
    return result;
}

std::string ServerLoad::describe(const Result& result) {
    // One buffer serves all lines in turn; snprintf cuts a longer line at 255 characters instead
    // of overrunning it.
    char line[256];
    snprintf(line, sizeof line,
             "%.1f s, %zu requests, %.0f requests/s; %zu accounts, %zu acknowledged saves, %zu lost, %zu torn, "
             "%zu stale reads, %zu failed requests\n",
             result.seconds, result.requests, result.requestsPerSecond, result.accounts, result.acknowledgedSaves,
             result.lost, result.torn, result.staleReads, result.failures);
    std::string text = line;
    // Left out when no guess was answered, as in a run without guessers.
    if (result.guesses > 0) {
        snprintf(line, sizeof line, "  %zu password guesses answered beside the load, %zu of them refused for too many tries\n",
                 result.guesses, result.guessesLimited);
        text += line;
    }
    for (const Command& command : result.commands) {
        snprintf(line, sizeof line, "  %-9s %8zu   p50 %8.2f ms   p99 %8.2f ms\n", command.name.c_str(), command.count,
                 command.p50Milliseconds, command.p99Milliseconds);
        text += line;
    }
    return text;
}
