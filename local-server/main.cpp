// skirmora-server: a local game server for playing and testing against.
#include "CommitQueue.h"
#include "GameCommands.h"
#include "GameDatabase.h"
#include "HttpServer.h"
#include "KeeperCommands.h"
#include "RelayServer.h"
#include "ScriptedMode.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void usage(FILE* out) {
    fprintf(out,
            "usage: skirmora-server [options]\n"
            "  --address A        listen on this IPv4 address (default 127.0.0.1, loopback only)\n"
            "  --port N           port, 0 to 65535 (default 8103; 0 picks a free one)\n"
            "  --port-file F      write the port taken to this file once listening\n"
            "  --db F             SQLite database file (default: in memory)\n"
            "  --script DIR       fixtures: <name>.reply canned bodies, <name>.fault faults\n"
            "  --log F            append every request to this file, one JSON object a line\n"
            "  --tls-cert F --tls-key F   serve https with this PEM certificate and key\n"
            "  --pvp-port N --chat-port N   WebSocket relays (default 8105, 8104; 0 picks free ones)\n"
            "  --relay-port-file F   write the relays' ports (pvp chat) to this file once listening\n"
            "  --version-code N --maintenance N --reward-code A_B --reward-msg TEXT\n"
            "  --ban ID --unban ID   mark the account banned (or not) in the database before serving; repeatable\n"
            "  --http-connections N --http-connections-per-ip N   (default 1024, 256)\n"
            "  --http-idle-seconds S   close an HTTP connection silent this long (default 30)\n"
            "  --relay-connections N --relay-connections-per-ip N   both relays together (default 1024, 64)\n"
            "  --relay-handshake-seconds S   time to finish the WebSocket handshake (default 10)\n"
            "  --relay-idle-seconds S   close an upgraded connection silent this long, pinged at half (default 60)\n"
            "  --add-post ID RECORD   put a post (gem-COUNT-MESSAGE or unit-TYPE/LEVELRANK_...-MESSAGE)\n"
            "                     into account ID's post box in the --db file, then exit\n"
            "  --end-colosseum-season   give every ranked account its season place, restart the\n"
            "                     ranking in the --db file, then exit\n"
            "  --help             print this and exit\n");
}

// A whole number of decimal digits (no sign, no blanks, no fraction) from `min` to `max`.
bool readWhole(const char* text, long long min, long long max, long long& into) {
    if (!*text) return false;
    long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const int digit = *p - '0';
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (value < min) return false;
    into = value;
    return true;
}

// A port, 0 to 65535.
bool readPort(const char* text, int& port) {
    long long value = 0;
    if (!readWhole(text, 0, 65535, value)) return false;
    port = static_cast<int>(value);
    return true;
}

constexpr long long kMaxLimit = 1000000;

// A number of seconds written as digits with an optional fraction ("0.5", "30"), above 0 and
// at most kMaxLimit; taken as 1 at least.
bool readSeconds(const char* text, double& into) {
    const char* p = text;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (!digits || *p != '\0') return false;
    const double value = strtod(text, nullptr);
    if (!(value > 0) || value > kMaxLimit) return false;
    into = std::max(value, 1.0);
    return true;
}

// Shares the process's descriptors between HTTP and the relays, keeping some for the database,
// the logs and the listeners, so that a flood of one side never leaves the other without any.
void shareDescriptors(skirmora::ServerOptions& http, skirmora::RelayOptions& relays) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 65536);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t reserve = 64;
    const rlim_t usable = limit.rlim_cur > reserve + 2 ? limit.rlim_cur - reserve : 2;
    const auto relayShare = static_cast<int>(std::min<rlim_t>(usable / 2, 1u << 20));
    const auto httpShare = static_cast<unsigned>(std::min<rlim_t>(usable - relayShare, 1u << 20));
    if (relays.maxConnections > relayShare || http.maxConnections > httpShare)
        fprintf(stderr, "skirmora-server: %llu descriptors allow %u HTTP and %d relay connections\n",
                static_cast<unsigned long long>(limit.rlim_cur), std::min(http.maxConnections, httpShare),
                std::min(relays.maxConnections, relayShare));
    relays.maxConnections = std::min(relays.maxConnections, relayShare);
    http.maxConnections = std::min(http.maxConnections, httpShare);
}

// The whole file, or false with errno set.
bool readFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string content;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
    const int error = errno;
    close(fd);
    if (got < 0) {
        errno = error;
        return false;
    }
    text = std::move(content);
    return true;
}

// Whether the PEM text holds a certificate (or, for a key, a private key) OpenSSL can read.
bool readablePem(const std::string& text, bool key) {
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!bio) return false;
    bool ok = false;
    if (key) {
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        ok = pkey != nullptr;
        EVP_PKEY_free(pkey);
    } else {
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        ok = certificate != nullptr;
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error();
    return ok;
}

enum class Parsed { RUN, EXIT, ERROR };

struct Options {
    skirmora::ServerOptions server;
    skirmora::VersionSettings version;
    std::string database = ":memory:";
    std::string script;
    std::string logPath;
    std::string portFile;
    std::string relayPortFile;
    skirmora::RelayOptions relays;
    bool relayPortsGiven = false;
    // Keeper work done on the database instead of serving.
    std::vector<std::pair<std::string, std::string>> posts;
    bool endSeason = false;
    // Account ids and whether each is to be banned, in the order given.
    std::vector<std::pair<int64_t, bool>> bans;
};

// The connection caps and the HTTP idle time, whole numbers: what each option sets.
std::function<void(Options&, long long)> wholeLimitOption(const std::string& name) {
    if (name == "--http-connections")
        return [](Options& o, long long v) { o.server.maxConnections = static_cast<unsigned>(v); };
    if (name == "--http-connections-per-ip")
        return [](Options& o, long long v) { o.server.maxConnectionsPerAddress = static_cast<unsigned>(v); };
    if (name == "--http-idle-seconds")
        return [](Options& o, long long v) { o.server.idleSeconds = static_cast<unsigned>(v); };
    if (name == "--relay-connections")
        return [](Options& o, long long v) { o.relays.maxConnections = static_cast<int>(v); };
    if (name == "--relay-connections-per-ip")
        return [](Options& o, long long v) { o.relays.maxConnectionsPerAddress = static_cast<int>(v); };
    return nullptr;
}

// The relays' time limits, which may be fractions of a second.
std::function<void(Options&, double)> secondsOption(const std::string& name) {
    if (name == "--relay-handshake-seconds") return [](Options& o, double v) { o.relays.handshakeSeconds = v; };
    if (name == "--relay-idle-seconds") return [](Options& o, double v) { o.relays.idleSeconds = v; };
    return nullptr;
}

Parsed parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                fprintf(stderr, "skirmora-server: %s needs a value\n", arg.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        auto take = [&](std::string& into) {
            const char* text = value();
            if (text) into = text;
            return text != nullptr;
        };
        auto takePort = [&](int& into) {
            const char* text = value();
            if (!text) return false;
            if (readPort(text, into)) return true;
            fprintf(stderr, "skirmora-server: %s wants a whole number from 0 to 65535, not \"%s\"\n", arg.c_str(),
                    text);
            return false;
        };
        // The game reads these as 32-bit numbers.
        auto takeWholeText = [&](std::string& into) {
            const char* text = value();
            if (!text) return false;
            long long number = 0;
            if (readWhole(text, 0, INT32_MAX, number)) {
                into = std::to_string(number);
                return true;
            }
            fprintf(stderr, "skirmora-server: %s wants a whole number from 0 to %d, not \"%s\"\n", arg.c_str(),
                    INT32_MAX, text);
            return false;
        };
        auto takePem = [&](std::string& into, bool key) {
            const char* text = value();
            if (!text) return false;
            if (!readFile(text, into)) {
                fprintf(stderr, "skirmora-server: %s %s: %s\n", arg.c_str(), text, strerror(errno));
                return false;
            }
            if (readablePem(into, key)) return true;
            fprintf(stderr, "skirmora-server: %s %s: not a PEM %s\n", arg.c_str(), text,
                    key ? "private key" : "certificate");
            return false;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return Parsed::EXIT;
        } else if (arg == "--address") {
            in_addr address{};
            ok = take(options.server.address);
            if (ok && inet_pton(AF_INET, options.server.address.c_str(), &address) != 1) {
                fprintf(stderr, "skirmora-server: --address wants an IPv4 address, not \"%s\"\n",
                        options.server.address.c_str());
                ok = false;
            }
        } else if (arg == "--port") {
            int port = 0;
            ok = takePort(port);
            options.server.port = static_cast<uint16_t>(port);
        } else if (arg == "--port-file") {
            ok = take(options.portFile);
        } else if (arg == "--pvp-port") {
            ok = takePort(options.relays.pvpPort);
            options.relayPortsGiven = true;
        } else if (arg == "--chat-port") {
            ok = takePort(options.relays.chatPort);
            options.relayPortsGiven = true;
        } else if (arg == "--relay-port-file") {
            ok = take(options.relayPortFile);
        } else if (arg == "--db") {
            ok = take(options.database);
        } else if (arg == "--script") {
            ok = take(options.script);
        } else if (arg == "--log") {
            ok = take(options.logPath);
        } else if (arg == "--tls-cert") {
            ok = takePem(options.server.tlsCertificate, false);
        } else if (arg == "--tls-key") {
            ok = takePem(options.server.tlsKey, true);
        } else if (arg == "--version-code") {
            ok = takeWholeText(options.version.versionCode);
        } else if (arg == "--maintenance") {
            ok = takeWholeText(options.version.maintenance);
        } else if (arg == "--reward-code") {
            ok = take(options.version.rewardCode);
        } else if (arg == "--reward-msg") {
            ok = take(options.version.rewardMessage);
        } else if (arg == "--add-post") {
            std::string account;
            std::string record;
            ok = take(account) && take(record);
            if (ok) options.posts.emplace_back(account, record);
        } else if (arg == "--end-colosseum-season") {
            options.endSeason = true;
        } else if (arg == "--ban" || arg == "--unban") {
            const char* text = value();
            long long id = 0;
            ok = text && readWhole(text, 1000, INT64_MAX, id);
            if (text && !ok)
                fprintf(stderr, "skirmora-server: %s wants an account id, not \"%s\"\n", arg.c_str(), text);
            if (ok) options.bans.emplace_back(id, arg == "--ban");
        } else if (const auto limit = wholeLimitOption(arg)) {
            const char* text = value();
            long long amount = 0;
            ok = text && readWhole(text, 1, kMaxLimit, amount);
            if (text && !ok)
                fprintf(stderr, "skirmora-server: %s wants a whole number from 1 to %lld, not \"%s\"\n", arg.c_str(),
                        kMaxLimit, text);
            if (ok) limit(options, amount);
        } else if (const auto limit = secondsOption(arg)) {
            const char* text = value();
            double seconds = 0;
            ok = text && readSeconds(text, seconds);
            if (text && !ok)
                fprintf(stderr, "skirmora-server: %s wants a number of seconds above 0 and at most %lld, not \"%s\"\n",
                        arg.c_str(), kMaxLimit, text);
            if (ok) limit(options, seconds);
        } else {
            fprintf(stderr, "skirmora-server: unknown option \"%s\"\n", arg.c_str());
            usage(stderr);
            return Parsed::ERROR;
        }
        if (!ok) return Parsed::ERROR;
    }
    if (options.server.tlsCertificate.empty() != options.server.tlsKey.empty()) {
        fprintf(stderr, "skirmora-server: --tls-cert and --tls-key go together\n");
        return Parsed::ERROR;
    }
    return Parsed::RUN;
}

// A keeper's bans go into the account's stored fields, where the account's own data reads them.
bool applyBans(skirmora::GameDatabase& db, const std::vector<std::pair<int64_t, bool>>& bans) {
    for (const auto& ban : bans) {
        skirmora::GameDatabase::Account account;
        if (!db.findById(ban.first, account)) {
            fprintf(stderr, "skirmora-server: --%s %lld: no such account\n", ban.second ? "ban" : "unban",
                    static_cast<long long>(ban.first));
            return false;
        }
        if (!db.setField(account.id, "ban", ban.second ? "1" : "0")) return false;
        printf("skirmora-server: account %lld %s\n", static_cast<long long>(account.id),
               ban.second ? "banned" : "no longer banned");
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options parsed;
    switch (parseOptions(argc, argv, parsed)) {
        case Parsed::EXIT:
            return 0;
        case Parsed::ERROR:
            return 2;
        case Parsed::RUN:
            break;
    }
    skirmora::ServerOptions& options = parsed.server;
    skirmora::RelayOptions& relays = parsed.relays;

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    shareDescriptors(options, relays);

    skirmora::GameDatabase db;
    if (!db.open(parsed.database)) return 1;
    if (!applyBans(db, parsed.bans)) return 2;
    if ((!parsed.posts.empty() || parsed.endSeason) && parsed.database == ":memory:") {
        fprintf(stderr, "skirmora-server: --add-post and --end-colosseum-season work on a --db file\n");
        return 2;
    }
    if (!parsed.posts.empty() || parsed.endSeason) {
        skirmora::KeeperCommands keeper(db);
        bool done = true;
        for (const auto& [account, record] : parsed.posts) done = keeper.addPost(account, record) && done;
        if (parsed.endSeason) done = keeper.endColosseumSeason() && done;
        return done ? 0 : 1;
    }
    skirmora::GameCommands commands(db, parsed.version, [] { return static_cast<int64_t>(time(nullptr)); });
    skirmora::CommitQueue queue(db, commands);
    queue.start();
    skirmora::ScriptedMode scripted(parsed.script, parsed.logPath);
    skirmora::HttpServer server(queue, scripted);
    if (!server.start(options)) {
        fprintf(stderr, "skirmora-server: cannot listen on %s:%u\n", options.address.c_str(), options.port);
        return 1;
    }
    relays.address = options.address;
    skirmora::RelayServer relayServer;
    // Servers started for HTTP alone (tests run several at once) go on without the
    // default relay ports when another server holds them.
    if (!relayServer.start(relays)) {
        fprintf(stderr, "skirmora-server: cannot open the relays on %s:%d and %d\n", relays.address.c_str(),
                relays.pvpPort, relays.chatPort);
        if (parsed.relayPortsGiven) return 1;
    }
    if (!parsed.relayPortFile.empty()) {
        std::string temporary = parsed.relayPortFile + ".part";
        FILE* fp = fopen(temporary.c_str(), "w");
        if (fp) {
            fprintf(fp, "%d %d\n", relayServer.pvpPort(), relayServer.chatPort());
            fclose(fp);
            rename(temporary.c_str(), parsed.relayPortFile.c_str());
        }
    }
    if (!parsed.portFile.empty()) {
        std::string temporary = parsed.portFile + ".part";
        FILE* fp = fopen(temporary.c_str(), "w");
        if (fp) {
            fprintf(fp, "%u\n", server.port());
            fclose(fp);
            rename(temporary.c_str(), parsed.portFile.c_str());
        }
    }
    printf("skirmora-server listening on %s://%s:%u\n", options.tlsCertificate.empty() ? "http" : "https",
           options.address.c_str(), server.port());
    fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    relayServer.stop();
    server.stop();
    queue.stop();
    return 0;
}
