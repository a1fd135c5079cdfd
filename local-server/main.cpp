// skirmora-server: a local game server for playing and testing against.
#include "AccountDirectory.h"
#include "CommitQueue.h"
#include "DescriptorShares.h"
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
#include <memory>
#include <ctime>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The defaults in this text are typed by hand, not read from the option structs, so a changed
// default in Options (the ports, the 5 raid seconds) has to be changed here too.
void usage(FILE* out) {
    fprintf(out,
            "usage: skirmora-server [options]   (--opt value or --opt=value)\n"
            "  --address A        listen on this IPv4 address (default 127.0.0.1, loopback only)\n"
            "  --ports N,M        server 0 on port N and server 1 on port M, one process (default 8103,8109)\n"
            "  --port N           one server alone on this port, 0 to 65535 (0 picks a free one)\n"
            "  --port-file F      write the ports taken (server 0's first) to this file once listening\n"
            "  --db F             server 0's SQLite database file; server 1's is F's sibling with\n"
            "                     \".server1\" before the extension (default: both in memory)\n"
            "  --script DIR       fixtures: <name>.reply canned bodies, <name>.fault faults\n"
            "  --log F            append every request to this file, one JSON object a line\n"
            "  --tls-cert F --tls-key F   serve https with this PEM certificate and key\n"
            "  --pvp-port N --chat-port N   WebSocket relays (default 8105, 8104; 0 picks free ones)\n"
            "  --relay-port-file F   write the relays' ports (pvp chat) to this file once listening\n"
            "  --chat-line-characters N   a chat line's characters at most (default 300)\n"
            "  --version-code N   the game version the version check answers (default 308)\n"
            "  --maintenance N    the version check's maintenance mark (default 0)\n"
            "  --reward-code A_B  the version check's reward, two whole numbers (default 0_0)\n"
            "  --reward-msg TEXT  the version check's reward message (\"ko_.../en_...\")\n"
            "  --clock SECONDS    the server's clock stands at this time, seconds since 1970, so that\n"
            "                     a recorded session replays to the same replies (default: the system's)\n"
            "  --clock-from SECONDS   the server's clock starts at this time and runs on, so that a\n"
            "                     session plays on one date whatever day it runs\n"
            "  --least-raid-seconds S   a won raid counts only this long after its search (default 5)\n"
            "  --ban ID --unban ID   mark the account banned (or not) in the database before serving; repeatable\n"
            "  --http-connections N --http-connections-per-ip N   (default 1024, 64)\n"
            "  --http-idle-seconds S   close an HTTP connection silent this long (default 30)\n"
            "  --http-request-seconds S   close an HTTP connection whose request is not all in\n"
            "                     (headers and body) this long after it began (default 30)\n"
            "  --relay-connections N --relay-connections-per-ip N   both relays together (default 1024, 64)\n"
            "  --relay-connections-per-account N   upgraded connections of one account (default 4)\n"
            "  --relay-output-megabytes N   unsent output of all relay clients together; past it the\n"
            "                     furthest behind are closed (default 256; 1 MB a client at most)\n"
            "  --relay-handshake-seconds S   time to finish the WebSocket handshake (default 5)\n"
            "  --relay-first-message-seconds S   time for the first message after it (default 5)\n"
            "  --relay-idle-seconds S   close an upgraded connection silent this long, pinged at half (default 60)\n"
            "  --add-post ID RECORD   put a post (gem-COUNT-MESSAGE or unit-TYPE/LEVELRANK_...-MESSAGE)\n"
            "                     into account ID's post box in the --db file (or its sibling), then exit\n"
            "  --end-colosseum-season   give every ranked account its season place, restart the\n"
            "                     ranking in the --db file and its sibling, then exit\n"
            "  --version          print the server's version and exit\n"
            "  --help             print this and exit\n");
}

// A whole number of decimal digits (no sign, no blanks, no fraction) from `min` to `max`.
bool readWhole(const char* text, long long min, long long max, long long& into) {
    if (!*text) return false;
    long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const int digit = *p - '0';
        // Checks before multiplying, so value cannot overflow even when max is INT64_MAX. With max
        // 65535 and value 6553, a next digit 5 passes, since (65535 - 5) / 10 is 6553, while a 6
        // gives 6552 and is refused.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (value < min) return false;
    // Written on success alone, so a refused text leaves the caller's default as it was.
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
    // The characters are checked by hand because strtod alone would also take signs, blanks,
    // exponents and "inf". "5." and ".5" pass; a lone "." has no digit and is refused.
    const char* p = text;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) digits = true;
    if (!digits || *p != '\0') return false;
    const double value = strtod(text, nullptr);
    if (!(value > 0) || value > kMaxLimit) return false;
    // "0.5" is accepted and becomes 1.0, while "0" was already refused above.
    into = std::max(value, 1.0);
    return true;
}

// Says when the descriptors the process has now allow fewer connections than asked for.
void tellDescriptorShares(const skirmora::DescriptorShares& shares, const skirmora::ServerOptions& http,
                          const skirmora::RelayOptions& relays) {
    // Speaks only when a share is below the cap asked for, and prints the smaller of the two
    // numbers. It changes no cap itself, and a limit that cannot be read is passed over in
    // silence.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (static_cast<unsigned>(relays.maxConnections) > shares.relays() || http.maxConnections > shares.http())
        fprintf(stderr,
                "skirmora-server: %llu descriptors allow %u HTTP connections a server and %u relay connections\n",
                static_cast<unsigned long long>(limit.rlim_cur), std::min(http.maxConnections, shares.http()),
                std::min(static_cast<unsigned>(relays.maxConnections), shares.relays()));
}

// The whole file, or false with errno set.
bool readFile(const std::string& path, std::string& text) {
    // A read that fails midway leaves text alone, since it is filled only after the end has been
    // reached.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string content;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
    // close may overwrite errno, so the read's error is put aside and restored for the caller's
    // message.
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
    // A failed parse leaves entries in the thread's OpenSSL error queue, where a later TLS call
    // could mistake them for its own.
    ERR_clear_error();
    return ok;
}

// RUN goes on to serve or do keeper work; EXIT means --help or --version has been answered and
// ends with status 0; ERROR means the reason is already on standard error and ends with status 2.
enum class Parsed { RUN, EXIT, ERROR };

// What the command line sets, starting from the defaults. parseOptions fills it; main then works
// on server and relays by reference and adds the port, the descriptor shares and the account
// lookup before starting anything with them.
struct Options {
    skirmora::ServerOptions server;
    skirmora::VersionSettings version;
    // Server 0's port, then server 1's when both are served.
    std::vector<uint16_t> ports{8103, 8109};
    std::string database = ":memory:";
    std::string script;
    std::string logPath;
    std::string portFile;
    std::string relayPortFile;
    skirmora::RelayOptions relays;
    // Keeper work done on the database instead of serving.
    std::vector<std::pair<std::string, std::string>> posts;
    bool endSeason = false;
    // Account ids and whether each is to be banned, in the order given.
    std::vector<std::pair<int64_t, bool>> bans;
    // A clock that stands at this time (seconds since 1970), or the system's when below 0.
    long long standingClock = -1;
    // A clock that starts at this time when the server starts and runs on, when not below 0.
    long long runningClockStart = -1;
    long long leastRaidSeconds = 5;
};

// The connection caps and the HTTP idle time, whole numbers: what each option sets.
std::function<void(Options&, long long)> wholeLimitOption(const std::string& name) {
    // Returns the setter for a known name and an empty function for others, which parseOptions
    // tests as false to go on to the next table. The setters do no checking: the number has been
    // held to 1..kMaxLimit before they run, so the casts keep its value.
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
    if (name == "--relay-connections-per-account")
        return [](Options& o, long long v) { o.relays.maxConnectionsPerAccount = static_cast<int>(v); };
    // Megabytes become bytes by the shift: 256 gives 268435456. The cast to size_t comes first so
    // that the shift happens in that type.
    if (name == "--relay-output-megabytes")
        return [](Options& o, long long v) { o.relays.maxTotalPendingOutput = static_cast<size_t>(v) << 20; };
    return nullptr;
}

// The time limits that may be fractions of a second.
std::function<void(Options&, double)> secondsOption(const std::string& name) {
    if (name == "--relay-handshake-seconds") return [](Options& o, double v) { o.relays.handshakeSeconds = v; };
    if (name == "--relay-first-message-seconds")
        return [](Options& o, double v) { o.relays.firstMessageSeconds = v; };
    if (name == "--relay-idle-seconds") return [](Options& o, double v) { o.relays.idleSeconds = v; };
    if (name == "--http-request-seconds") return [](Options& o, double v) { o.server.requestSeconds = v; };
    return nullptr;
}

// Server 1's database beside server 0's: "dir/game.db" -> "dir/game.server1.db".
std::string siblingDatabase(const std::string& path) {
    if (path == ":memory:") return path;
    const size_t slash = path.find_last_of('/');
    // The last dot counts as an extension only inside the file's own name and not at its start.
    // "v1.2/game" has its dot in the folder and becomes "v1.2/game.server1"; "dir/.db" becomes
    // "dir/.db.server1". Without a slash, npos + 1 wraps to 0, so the same test catches a bare
    // ".db".
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path + ".server1";
    return path.substr(0, dot) + ".server1" + path.substr(dot);
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file cannot be made or written at `path`, or empty when it can; nothing is left behind.
std::string unwritableFile(const std::string& path, bool keep) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return strerror(EISDIR);
    // Noted before the open, which creates a missing file; afterwards there would be no telling
    // whether the file was there already and must be left.
    const bool existed = access(path.c_str(), F_OK) == 0;
    // Really opening it also catches a missing folder or a read-only file system. Append mode
    // without truncation leaves existing content untouched.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return strerror(errno);
    close(fd);
    // keep is true for the request log, which is wanted anyway; a port file made by this probe is
    // removed again.
    if (!existed && !keep) unlink(path.c_str());
    return "";
}

// Two whole numbers joined by '_', as the game reads a reward.
bool isRewardCode(const std::string& text) {
    // Splits at the first bar: "7_50" is read as 7 and 50, while "7_5_0" fails because "5_0" is
    // not all digits. An empty half, as in "7_", fails too.
    const size_t bar = text.find('_');
    if (bar == std::string::npos) return false;
    long long number = 0;
    return readWhole(text.substr(0, bar).c_str(), 0, INT32_MAX, number) &&
           readWhole(text.substr(bar + 1).c_str(), 0, INT32_MAX, number);
}

// The paths named are checked before anything is served, so that a mistake stops the start
// with the path and the reason instead of showing later, or never.
bool checkPaths(const Options& options) {
    auto refuse = [](const char* option, const std::string& path, const std::string& why) {
        fprintf(stderr, "skirmora-server: %s %s: %s\n", option, path.c_str(), why.c_str());
        return false;
    };
    if (!options.script.empty()) {
        struct stat info {};
        if (stat(options.script.c_str(), &info) != 0) return refuse("--script", options.script, strerror(errno));
        if (!S_ISDIR(info.st_mode)) return refuse("--script", options.script, strerror(ENOTDIR));
    }
    if (!options.logPath.empty()) {
        const std::string why = unwritableFile(options.logPath, true);
        if (!why.empty()) return refuse("--log", options.logPath, why);
    }
    for (const auto& [option, path] : {std::pair<const char*, std::string>{"--port-file", options.portFile},
                                       {"--relay-port-file", options.relayPortFile}}) {
        if (path.empty()) continue;
        // The temporary name is probed because that is the file writePortFile creates before
        // renaming it; the message still names the path the user gave.
        const std::string why = unwritableFile(path + ".part", false);
        if (!why.empty()) return refuse(option, path, why);
    }
    if (options.database != ":memory:") {
        struct stat info {};
        if (stat(options.database.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) return refuse("--db", options.database, "is a folder, not a database file");
            char head[16] = {};
            const int fd = open(options.database.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return refuse("--db", options.database, strerror(errno));
            const ssize_t got = read(fd, head, sizeof head);
            close(fd);
            // An empty file passes, since SQLite takes one as a new database. Otherwise the first
            // 16 bytes must be SQLite's header: 15 characters and the closing zero byte, which the
            // string literal supplies.
            if (got != 0 && (got != sizeof head || memcmp(head, "SQLite format 3", 16) != 0))
                return refuse("--db", options.database, "not an SQLite database");
        } else if (errno != ENOENT) {
            // errno is still that of the stat on the database path. A missing file is accepted as
            // a database yet to be made, provided its folder is there, because SQLite creates
            // files but not folders.
            return refuse("--db", options.database, strerror(errno));
        } else if (stat(parentFolder(options.database).c_str(), &info) != 0) {
            return refuse("--db", options.database, std::string("its folder: ") + strerror(errno));
        }
    }
    return true;
}

// One pass over the arguments. Branches that need a value take it through the lambdas below and
// have printed their complaint by the time ok is false. Rules between options wait until the loop
// is done, so order on the command line does not matter to them. --help and --version act where
// they stand: an earlier mistake wins over them, and later arguments are not read.
Parsed parseOptions(int argc, char** argv, Options& options) {
    // Kept apart from the ports themselves, which already have defaults and so cannot show which
    // option was given.
    bool oneServer = false;
    bool bothServers = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--opt=value" is "--opt value".
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first '=', so "--db=a=b" names the file "a=b". arg is cut down to the
            // option's name for the comparisons and messages below.
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                inlineValue = arg.substr(equals + 1);
                arg.resize(equals);
                hasInline = true;
            }
        }
        // Hands out the inline value once, then the following arguments, so "--add-post=1000
        // RECORD" takes 1000 from the first argument and RECORD from the next. A following
        // argument is taken as it stands, even one that begins with "--". Null means none was left
        // and that this has been said.
        auto value = [&]() -> const char* {
            if (hasInline) {
                hasInline = false;
                return inlineValue.c_str();
            }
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
            // Stores the number written anew, not the text typed: "0308" becomes "308".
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
        // into ends up holding the PEM text itself, not the path. Reading and parsing it here
        // stops the start on a wrong file, such as a certificate given as the key.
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
        // Options without a value have to be known before the branches, since --help and --version
        // return at once and would let "--help=x" pass unremarked.
        const bool flag = arg == "--help" || arg == "-h" || arg == "--version" || arg == "--end-colosseum-season";
        if (flag && hasInline) {
            fprintf(stderr, "skirmora-server: %s takes no value\n", arg.c_str());
            return Parsed::ERROR;
        }
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return Parsed::EXIT;
        } else if (arg == "--version") {
            printf("skirmora-server %s\n", SKIRMORA_VERSION);
            return Parsed::EXIT;
        } else if (arg == "--address") {
            in_addr address{};
            ok = take(options.server.address);
            // inet_pton takes dotted IPv4 numbers and no host names, so "localhost" is refused.
            if (ok && inet_pton(AF_INET, options.server.address.c_str(), &address) != 1) {
                fprintf(stderr, "skirmora-server: --address wants an IPv4 address, not \"%s\"\n",
                        options.server.address.c_str());
                ok = false;
            }
        } else if (arg == "--port") {
            int port = 0;
            ok = takePort(port);
            // Replaces both default ports with one. The number of entries later decides how many
            // servers run.
            options.ports = {static_cast<uint16_t>(port)};
            oneServer = true;
        } else if (arg == "--ports") {
            const char* text = value();
            ok = text != nullptr;
            if (ok) {
                const std::string both = text;
                const size_t comma = both.find(',');
                int first = 0, second = 0;
                // A missing half is refused by readWhole's empty-text rule: "8103," and ",8109"
                // both fail, as does "1,2,3", whose second half is "2,3".
                ok = comma != std::string::npos && readPort(both.substr(0, comma).c_str(), first) &&
                     readPort(both.substr(comma + 1).c_str(), second);
                if (!ok)
                    fprintf(stderr, "skirmora-server: --ports wants two ports N,M from 0 to 65535, not \"%s\"\n", text);
                options.ports = {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
                bothServers = true;
            }
        } else if (arg == "--port-file") {
            ok = take(options.portFile);
        } else if (arg == "--pvp-port") {
            ok = takePort(options.relays.pvpPort);
        } else if (arg == "--chat-port") {
            ok = takePort(options.relays.chatPort);
        } else if (arg == "--chat-line-characters") {
            std::string characters;
            ok = takeWholeText(characters);
            if (ok) options.relays.chatLineCharacters = static_cast<size_t>(std::stoll(characters));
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
            if (ok && !isRewardCode(options.version.rewardCode)) {
                fprintf(stderr,
                        "skirmora-server: --reward-code wants A_B, two whole numbers such as 7_50, not \"%s\"\n",
                        options.version.rewardCode.c_str());
                ok = false;
            }
        } else if (arg == "--reward-msg") {
            ok = take(options.version.rewardMessage);
        } else if (arg == "--clock") {
            const char* text = value();
            // 0 is a valid time here, since unset is -1. When --clock and --clock-from are both
            // given, the standing clock wins in main's lambda.
            ok = text && readWhole(text, 0, INT32_MAX, options.standingClock);
            if (text && !ok) fprintf(stderr, "skirmora-server: --clock wants seconds since 1970, not \"%s\"\n", text);
        } else if (arg == "--clock-from") {
            const char* text = value();
            ok = text && readWhole(text, 0, INT32_MAX, options.runningClockStart);
            if (text && !ok)
                fprintf(stderr, "skirmora-server: --clock-from wants seconds since 1970, not \"%s\"\n", text);
        } else if (arg == "--least-raid-seconds") {
            const char* text = value();
            ok = text && readWhole(text, 0, 3600, options.leastRaidSeconds);
            if (text && !ok)
                fprintf(stderr, "skirmora-server: --least-raid-seconds wants 0 to 3600, not \"%s\"\n", text);
        } else if (arg == "--add-post") {
            std::string account;
            std::string record;
            // Both values have to be there before the pair is kept. Their content is checked later
            // by keeperWork, which can refuse one post and still put in the others.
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
            // Kept in command-line order, so "--ban 1000 --unban 1000" ends with the account not
            // banned.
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
            fprintf(stderr, "skirmora-server: unknown option \"%s\"; skirmora-server --help lists them\n", arg.c_str());
            return Parsed::ERROR;
        }
        if (!ok) return Parsed::ERROR;
        if (hasInline) {
            fprintf(stderr, "skirmora-server: %s takes no value\n", arg.c_str());
            return Parsed::ERROR;
        }
    }
    if (oneServer && bothServers) {
        fprintf(stderr, "skirmora-server: --port (one server) and --ports (two) exclude each other\n");
        return Parsed::ERROR;
    }
    // Both hold PEM text that has been parsed by now, so empty means the option was not given.
    // main goes by the certificate alone when it prints http or https.
    if (options.server.tlsCertificate.empty() != options.server.tlsKey.empty()) {
        fprintf(stderr, "skirmora-server: --tls-cert and --tls-key go together\n");
        return Parsed::ERROR;
    }
    return checkPaths(options) ? Parsed::RUN : Parsed::ERROR;
}

// One game server: its database, its commands and their commit queue.
struct GameServer {
    // Declaration order matters: commands is built on db, queue on both, and http on queue.
    // Members are destroyed in reverse, so each goes before what it was built on. GameServer
    // objects live behind unique_ptr, so db keeps its address while the vector of servers grows.
    skirmora::GameDatabase db;
    std::unique_ptr<skirmora::GameCommands> commands;
    std::unique_ptr<skirmora::CommitQueue> queue;
    std::unique_ptr<skirmora::HttpServer> http;
};

// The database among `servers` that holds account `id`, or null with the reason said.
skirmora::GameDatabase* databaseOf(std::vector<std::unique_ptr<GameServer>>& servers,
                                   const std::vector<std::string>& paths, const char* option, int64_t id) {
    // The search goes on after a hit, because both databases can hold the same id; then neither is
    // picked and the message names the two files. The pointer returned belongs to its GameServer.
    skirmora::GameDatabase* found = nullptr;
    size_t where = 0;
    for (size_t i = 0; i < servers.size(); ++i) {
        skirmora::GameDatabase::Account account;
        if (!servers[i]->db.findById(id, account)) continue;
        if (found) {
            fprintf(stderr,
                    "skirmora-server: %s %lld: both %s and %s hold this account; name one with --db FILE --port N\n",
                    option, static_cast<long long>(id), paths[where].c_str(), paths[i].c_str());
            return nullptr;
        }
        found = &servers[i]->db;
        where = i;
    }
    if (!found) fprintf(stderr, "skirmora-server: %s %lld: no such account\n", option, static_cast<long long>(id));
    return found;
}

// A keeper's bans go into the account's stored fields, where the account's own data reads them.
bool applyBans(std::vector<std::unique_ptr<GameServer>>& servers, const std::vector<std::string>& paths,
               const std::vector<std::pair<int64_t, bool>>& bans) {
    for (const auto& ban : bans) {
        skirmora::GameDatabase* db = databaseOf(servers, paths, ban.second ? "--ban" : "--unban", ban.first);
        // Stops at the first ban that fails; those before it are not undone here. For a null,
        // databaseOf has already told the reason.
        if (!db || !db->setField(ban.first, "ban", ban.second ? "1" : "0")) return false;
        fprintf(stderr, "skirmora-server: account %lld %s\n", static_cast<long long>(ban.first),
                ban.second ? "banned" : "no longer banned");
    }
    return true;
}

// A keeper's work on the databases: each post is put in on its own; an id no database holds or a
// record the game could not read is refused, and then the program ends with 2, as it does for a
// bad value; a database that fails ends it with 1.
int keeperWork(std::vector<std::unique_ptr<GameServer>>& servers, const std::vector<std::string>& paths,
               const Options& parsed) {
    // A bad post is noted and skipped, so the others still go in; the flag just turns the final
    // status into 2.
    bool refused = false;
    for (const auto& [account, record] : parsed.posts) {
        long long id = 0;
        if (!readWhole(account.c_str(), 0, INT64_MAX, id)) {
            fprintf(stderr, "skirmora-server: --add-post: no account %s\n", account.c_str());
            refused = true;
            continue;
        }
        if (!skirmora::KeeperCommands::isPostRecord(record)) {
            fprintf(stderr, "skirmora-server: --add-post: \"%s\" is not gem-COUNT-MESSAGE or unit-HEROES-MESSAGE\n",
                    record.c_str());
            refused = true;
            continue;
        }
        skirmora::GameDatabase* db = databaseOf(servers, paths, "--add-post", id);
        if (!db) {
            refused = true;
            continue;
        }
        // Finds the path that goes with db. The search ends because databaseOf returned the
        // address of a db in this same vector.
        size_t where = 0;
        while (&servers[where]->db != db) ++where;
        // A database failure gives up at once with 1; posts already added are not undone here, and
        // the season step below is not reached.
        if (!skirmora::KeeperCommands(*db, paths[where]).addPost(account, record)) return 1;
    }
    // Runs after the posts, and even when one of them was refused.
    if (parsed.endSeason)
        for (size_t i = 0; i < servers.size(); ++i)
            if (!skirmora::KeeperCommands(servers[i]->db, paths[i]).endColosseumSeason()) return 1;
    return refused ? 2 : 0;
}

// Written whole under a temporary name first, so that a reader never sees half of it.
void writePortFile(const std::string& path, const std::string& line) {
    if (path.empty()) return;
    // Beside the target, so that the rename stays within one file system and swaps the file in a
    // single step.
    const std::string temporary = path + ".part";
    FILE* fp = fopen(temporary.c_str(), "w");
    if (!fp) {
        // The server goes on without the file: by now it is listening, and the failure is only
        // told.
        fprintf(stderr, "skirmora-server: %s: %s\n", temporary.c_str(), strerror(errno));
        return;
    }
    fprintf(fp, "%s\n", line.c_str());
    // Closing flushes the line, so it has to come before the rename shows the file under its final
    // name.
    fclose(fp);
    rename(temporary.c_str(), path.c_str());
}

} // namespace

#ifdef EMBER_UBSAN_SUPPRESSIONS
// Faults of libraries we do not own that UBSan reports, skipped by name.
extern "C" const char* __ubsan_default_options() { return "suppressions=" EMBER_UBSAN_SUPPRESSIONS; }
#endif

// Runs in a fixed order: read the options, block the signals, open the databases, set bans, then
// either do keeper work and leave, or start the HTTP servers and the relays, write the port files
// and wait for a signal. Stopping begins with the relays, which were started last. Status 2 means
// something was refused or could not start, 1 that keeper work met a failing database, 0 a normal
// end.
int main(int argc, char** argv) {
    // Before any other use of SQLite: in-memory databases are opened by a URI name.
    sqlite3_config(SQLITE_CONFIG_URI, 1);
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

    // SIGINT and SIGTERM are blocked before the servers start, because a new thread inherits the
    // mask; otherwise the default action would end the process without the orderly stop. A signal
    // that comes during the start stays pending until sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a peer that has gone then returns an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    // Keeper work on an in-memory database would vanish at exit, so it is refused.
    const bool keeping = !parsed.posts.empty() || parsed.endSeason;
    if (keeping && parsed.database == ":memory:") {
        fprintf(stderr, "skirmora-server: --add-post and --end-colosseum-season work on a --db file\n");
        return 2;
    }
    // Server 1's file is made only when it is served; a keeper finds what is there.
    std::vector<std::string> paths{parsed.database};
    const std::string sibling = siblingDatabase(parsed.database);
    // paths decides how many servers are built, and it is never longer than ports, so ports[i]
    // below is in range. For keeper work a missing sibling is left out, since opening it would
    // create an empty one.
    if (parsed.ports.size() == 2 && (!keeping || access(sibling.c_str(), F_OK) == 0)) paths.push_back(sibling);
    // An in-memory database is one the relays' read-only connection can share: a named
    // in-memory file of this process.
    std::vector<std::string> opened;
    // paths stays as the name for messages while opened is what SQLite gets. The leading slash
    // makes a memdb database shareable within the process; the server number keeps the two apart,
    // as in "file:/skirmora-server-4242-0?vfs=memdb" and the same with 1.
    for (size_t i = 0; i < paths.size(); ++i)
        opened.push_back(paths[i] != ":memory:" ? paths[i]
                                                : "file:/skirmora-server-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(i) + "?vfs=memdb");
    std::vector<std::unique_ptr<GameServer>> servers;
    for (const std::string& path : opened) {
        servers.push_back(std::make_unique<GameServer>());
        if (!servers.back()->db.open(path)) {
            fprintf(stderr, "skirmora-server: --db %s: not a database this server can open\n", path.c_str());
            return 2;
        }
    }
    // Comes before keeping is looked at, so bans are set for a keeper's run as well as before
    // serving.
    if (!applyBans(servers, paths, parsed.bans)) return 2;
    if (keeping) return keeperWork(servers, paths, parsed);

    // The limit is raised first so that the shares are worked out from, and told about, the raised
    // number.
    skirmora::DescriptorShares::raiseLimit();
    const skirmora::DescriptorShares shares(servers.size());
    tellDescriptorShares(shares, options, relays);
    options.descriptors = &shares;
    relays.descriptors = &shares;
    skirmora::ScriptedMode scripted(parsed.script, parsed.logPath);
    std::string ports;
    // A running clock keeps the system's pace from its own start; both servers read one clock.
    const int64_t offset =
        parsed.runningClockStart >= 0 ? static_cast<int64_t>(parsed.runningClockStart - time(nullptr)) : 0;
    for (size_t i = 0; i < servers.size(); ++i) {
        GameServer& server = *servers[i];
        // A standing time of 0 or more wins over the offset. With --clock-from 1000000 and a start
        // at system time 1700000000, offset is -1699000000, so ten seconds later the clock reads
        // 1000010. With neither option the offset is 0 and the system's time comes through.
        const long long standing = parsed.standingClock;
        server.commands = std::make_unique<skirmora::GameCommands>(server.db, parsed.version, [standing, offset] {
            return standing >= 0 ? static_cast<int64_t>(standing) : static_cast<int64_t>(time(nullptr)) + offset;
        });
        server.commands->setLeastRaidSeconds(parsed.leastRaidSeconds);
        // The queue is started before HTTP, so the first request finds it running.
        server.queue = std::make_unique<skirmora::CommitQueue>(server.db, *server.commands);
        server.queue->start();
        server.http = std::make_unique<skirmora::HttpServer>(*server.queue, scripted);
        options.port = parsed.ports[i];
        if (!server.http->start(options)) return 2;
        // The port is asked of the server because 0 lets the system choose; the line ends up as
        // "8103 8109", server 0 first.
        ports += (i ? " " : "") + std::to_string(server.http->port());
    }
    relays.address = options.address;
    skirmora::AccountDirectory accounts;
    // Gets the names in opened, not paths, so that an in-memory database is reached under the same
    // shared name.
    if (!accounts.open(opened)) return 2;
    relays.accounts = &accounts;
    // Each side of a PvP result goes to the server whose database holds the account.
    relays.keepPvpResult = [&servers](const skirmora::AccountDirectory::Account& winner,
                                      const skirmora::AccountDirectory::Account& loser) {
        for (const auto& [account, won, theirs] :
             {std::make_tuple(winner, true, loser.trophies), std::make_tuple(loser, false, winner.trophies)}) {
            // account.server is used as an index into servers, so a number past the end is
            // skipped.
            if (account.server >= servers.size()) continue;
            // Goes through the queue of the account's own server rather than writing to its
            // database here. For a winner at 1200 trophies and a loser at 1100, the posts carry
            // (true, 1200, 1100) and (false, 1100, 1200). Both take the numbers from the records
            // handed in, so neither depends on the other being carried out first.
            servers[account.server]->queue->post(
                skirmora::GameCommands::pvpResult(account.id, won, account.trophies, theirs));
        }
    };
    // Declared after accounts and servers, which its options refer to, so it is destroyed before
    // them.
    skirmora::RelayServer relayServer;
    if (!relayServer.start(relays)) return 2;
    // Written once HTTP and relays have both started. The relay file comes first, so a script that
    // waits for the port file can then read the relays' ports as well.
    writePortFile(parsed.relayPortFile,
                  std::to_string(relayServer.pvpPort()) + " " + std::to_string(relayServer.chatPort()));
    writePortFile(parsed.portFile, ports);
    // The server's log is its standard error, start lines and all.
    for (size_t i = 0; i < servers.size(); ++i)
        fprintf(stderr, "skirmora-server %zu listening on %s://%s:%u (%s)\n", i,
                options.tlsCertificate.empty() ? "http" : "https", options.address.c_str(), servers[i]->http->port(),
                paths[i].c_str());
    fprintf(stderr, "skirmora-server relays: pvp on %d, chat on %d\n", relayServer.pvpPort(), relayServer.chatPort());

    int received = 0;
    // Takes a signal already pending from the start at once, otherwise sleeps here while the
    // servers work.
    sigwait(&signals, &received);
    // Relays go first because a PvP result posts into the servers' queues, which are stopped next.
    relayServer.stop();
    // The commands still waiting (checks queued behind guessers among them) are refused first, so
    // that the requests set aside get their replies at once and HTTP stops without waiting for them.
    for (auto& server : servers) server->queue->stop();
    for (auto& server : servers) server->http->stop();
    return 0;
}
