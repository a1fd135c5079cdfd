// The server program's command line, run as a user runs it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/LoopbackSocket.h"
#include "support/TestCertificate.h"
#include "support/TestPaths.h"

namespace {

// Runs the server binary as a child process and judges it by what a user sees: exit code, standard
// output and standard error. The fixture's run() forks, sends both streams to files in the test's
// folder, waits for the end and hands the three back as an Outcome; the help, bad option and busy
// port tests go through it. The last test forks for itself, because its server must stay up while
// requests are sent to it. It stops that server before it reads the log and before it runs the
// keeper's commands on the databases left behind.
struct Outcome {
    // Stands for "not run yet": run() stores 0 to 255 from a normal exit or 128 plus a signal
    // number, so -1 cannot come from a finished child.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, the same
// as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder is set before a test's body starts, and the tests put their certificates, databases
// and port files in it beside the captured output.
class ServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::makeTempDir("ServerProgram"); }

    // Runs the server to its end; a refused command line ends it before it listens.
    Outcome run(const std::vector<std::string>& args) {
        // argv holds pointers into the strings of args, so args has to outlive the exec. The
        // const_casts are there because execv takes char* const[]; it does not write to the
        // strings.
        std::vector<char*> argv{const_cast<char*>(SKIRMORA_SERVER_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // The same two names serve run after run. That works because a run waits for its child,
        // and O_TRUNC empties what the previous one left.
        const std::string out = dir + "/out", err = dir + "/err";
        const pid_t child = fork();
        if (child == 0) {
            // The streams are redirected in the child, before the exec: descriptors 1 and 2 stay
            // open across it, so the server writes to the files while the test's own output is
            // untouched.
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execv(argv[0], argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and buffers copied
            // from the test process, which exit() would run a second time, and 127 differs from
            // the 0 and 2 the tests expect.
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        // Waits without a time limit, so run() is for command lines that end by themselves; one
        // that starts serving would block here. The files are read after this, when the child can
        // write no more.
        waitpid(child, &status, 0);
        // A child ended by a signal has no exit code of its own, so it is given 128 plus the
        // signal: an abort (6) becomes 134, which cannot pass for success (0) or a refusal (2).
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        return outcome;
    }

    std::string dir;
};

// Text the user asked for belongs on standard output with exit code 0 and nothing on standard
// error, the reverse of a refused command line.
TEST_F(ServerProgramTest, HelpAndVersionGoToStandardOutput) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // Some texts carry their value's name to tell an option from a longer one: "--port N" is not
    // found in "--port-file", nor "--clock SECONDS" in "--clock-from SECONDS".
    for (const char* text : {"usage: skirmora-server",
                             "--port N",
                             "--ports N,M",
                             "0 to 65535",
                             "--opt=value",
                             "--address",
                             "--port-file",
                             "--db",
                             "--script",
                             "--log",
                             "--tls-cert F",
                             "--tls-key",
                             "--pvp-port",
                             "--chat-port",
                             "--relay-port-file",
                             "--version-code",
                             "--maintenance",
                             "--reward-code",
                             "--reward-msg",
                             "--clock SECONDS",
                             "--clock-from SECONDS",
                             "--least-raid-seconds",
                             "--ban",
                             "--unban",
                             "--http-connections",
                             "--http-connections-per-ip",
                             "--http-idle-seconds",
                             "--http-request-seconds",
                             "--relay-connections",
                             "--relay-connections-per-ip",
                             "--relay-handshake-seconds",
                             "--relay-idle-seconds",
                             "--add-post",
                             "--end-colosseum-season",
                             "--version",
                             "--help"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind from position 0 can match at the start only, so this is a prefix test; the version
    // after the name is left open.
    EXPECT_EQ(version.out.rfind("skirmora-server ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
}

// A refusal has one shape whatever the option: exit code 2, nothing on standard output, and a
// single line on standard error that starts from the program's name and gives the reason.
TEST_F(ServerProgramTest, BadOptionsAreRefusedBeforeListeningSayingWhy) {
    const testing_support::TestCertificate pem = testing_support::makeTestCertificate();
    // The certificate and key are a real pair, so a case can spoil one side at a time. The
    // certificate file also serves as a path that is neither a folder nor a database.
    const std::string cert = dir + "/cert.pem", key = dir + "/key.pem", junk = dir + "/junk.pem";
    // Each stream is a temporary closed at the end of its statement, so the contents are on file
    // before the first server starts.
    std::ofstream(cert) << pem.pem;
    std::ofstream(key) << pem.key;
    std::ofstream(junk) << "certificate";
    // These pieces fit between the option and the refused value, and end with the opening quote.
    // "--port" + portWants + "abc\"" reads: --port wants a whole number from 0 to 65535, not
    // "abc".
    const std::string portWants = " wants a whole number from 0 to 65535, not \"";
    const std::string countWants = " wants a whole number from 1 to 1000000, not \"";
    const std::string secondsWants = " wants a number of seconds above 0 and at most 1000000, not \"";
    // The upper bound is the largest signed 32-bit number; the case with 2147483648 is one past
    // it, as 65536 is for ports and 1000001 for counts.
    const std::string codeWants = " wants a whole number from 0 to 2147483647, not \"";
    // Arguments go to the server as they stand, with no shell between, so " 5" keeps its space and
    // "" arrives as an empty value. File errors are compared with strerror's text for the errno,
    // not with wording fixed here.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--port", "abc"}, "--port" + portWants + "abc\""},
        {{"--port", "70000"}, "--port" + portWants + "70000\""},
        {{"--port", "65536"}, "--port" + portWants + "65536\""},
        {{"--port", "-1"}, "--port" + portWants + "-1\""},
        {{"--port", "+5"}, "--port" + portWants + "+5\""},
        {{"--port", " 5"}, "--port" + portWants + " 5\""},
        {{"--port", "5 "}, "--port" + portWants + "5 \""},
        {{"--port", ""}, "--port" + portWants + "\""},
        {{"--port", "8103x"}, "--port" + portWants + "8103x\""},
        {{"--port", "99999999999999999999"}, "--port" + portWants + "99999999999999999999\""},
        {{"--pvp-port", "abc"}, "--pvp-port" + portWants + "abc\""},
        {{"--chat-port", "100000"}, "--chat-port" + portWants + "100000\""},
        {{"--http-connections", "1.5"}, "--http-connections" + countWants + "1.5\""},
        {{"--http-connections", "0"}, "--http-connections" + countWants + "0\""},
        {{"--http-connections", "1e3"}, "--http-connections" + countWants + "1e3\""},
        {{"--http-connections-per-ip", "-4"}, "--http-connections-per-ip" + countWants + "-4\""},
        {{"--http-idle-seconds", "2.5"}, "--http-idle-seconds" + countWants + "2.5\""},
        {{"--relay-connections", " 64"}, "--relay-connections" + countWants + " 64\""},
        {{"--relay-connections-per-ip", "1000001"}, "--relay-connections-per-ip" + countWants + "1000001\""},
        {{"--relay-idle-seconds", "0x10"}, "--relay-idle-seconds" + secondsWants + "0x10\""},
        {{"--relay-idle-seconds", "0"}, "--relay-idle-seconds" + secondsWants + "0\""},
        {{"--relay-handshake-seconds", "+5"}, "--relay-handshake-seconds" + secondsWants + "+5\""},
        {{"--relay-handshake-seconds", "."}, "--relay-handshake-seconds" + secondsWants + ".\""},
        {{"--version-code", "x"}, "--version-code" + codeWants + "x\""},
        {{"--version-code", "2147483648"}, "--version-code" + codeWants + "2147483648\""},
        {{"--maintenance", "abc"}, "--maintenance" + codeWants + "abc\""},
        {{"--maintenance", "-1"}, "--maintenance" + codeWants + "-1\""},
        {{"--maintenance", ""}, "--maintenance" + codeWants + "\""},
        {{"--clock", "noon"}, "--clock wants seconds since 1970, not \"noon\""},
        {{"--clock-from", "-5"}, "--clock-from wants seconds since 1970, not \"-5\""},
        {{"--least-raid-seconds", "-1"}, "--least-raid-seconds wants 0 to 3600, not \"-1\""},
        {{"--tls-cert", "/nonexistent", "--tls-key", key},
         std::string("--tls-cert /nonexistent: ") + std::strerror(ENOENT)},
        {{"--tls-cert", cert, "--tls-key", dir}, "--tls-key " + dir + ": " + std::strerror(EISDIR)},
        {{"--tls-cert", junk, "--tls-key", key}, "--tls-cert " + junk + ": not a PEM certificate"},
        {{"--tls-cert", cert, "--tls-key", cert}, "--tls-key " + cert + ": not a PEM private key"},
        {{"--tls-cert", cert}, "--tls-cert and --tls-key go together"},
        {{"--tls-key", key}, "--tls-cert and --tls-key go together"},
        {{"--address", "localhost"}, "--address wants an IPv4 address, not \"localhost\""},
        {{"--port"}, "--port needs a value"},
        {{"--db"}, "--db needs a value"},
        {{"--fast"}, "unknown option \"--fast\"; skirmora-server --help lists them"},
        {{"--port=abc"}, "--port" + portWants + "abc\""},
        {{"--help=yes"}, "--help takes no value"},
        {{"--ports", "8103"}, "--ports wants two ports N,M from 0 to 65535, not \"8103\""},
        {{"--port", "0", "--ports", "0,0"}, "--port (one server) and --ports (two) exclude each other"},
        {{"--script", "/nonexistent"}, std::string("--script /nonexistent: ") + std::strerror(ENOENT)},
        {{"--script", cert}, "--script " + cert + ": " + std::strerror(ENOTDIR)},
        {{"--log", "/nonexistent/x.log"}, std::string("--log /nonexistent/x.log: ") + std::strerror(ENOENT)},
        {{"--log", dir}, "--log " + dir + ": " + std::strerror(EISDIR)},
        {{"--port-file", "/nonexistent/p"}, std::string("--port-file /nonexistent/p: ") + std::strerror(ENOENT)},
        {{"--relay-port-file=/nonexistent/p"},
         std::string("--relay-port-file /nonexistent/p: ") + std::strerror(ENOENT)},
        {{"--reward-code", "zz"}, "--reward-code wants A_B, two whole numbers such as 7_50, not \"zz\""},
        {{"--reward-code", "7_"}, "--reward-code wants A_B, two whole numbers such as 7_50, not \"7_\""},
        {{"--db", "/etc"}, "--db /etc: is a folder, not a database file"},
        {{"--db", "/nonexistent/x.db"}, std::string("--db /nonexistent/x.db: its folder: ") + std::strerror(ENOENT)},
        {{"--db", cert}, "--db " + cert + ": not an SQLite database"},
        {{"--ban", "abc"}, "--ban wants an account id, not \"abc\""},
        {{"--unban", "5"}, "--unban wants an account id, not \"5\""},
        {{"--ban", " 5000"}, "--ban wants an account id, not \" 5000\""},
        {{"--ban", "+5000"}, "--ban wants an account id, not \"+5000\""},
        {{"--unban", "99999999999999999999"}, "--unban wants an account id, not \"99999999999999999999\""},
        {{"--ban", "5000"}, "--ban 5000: no such account"},
    };
    for (const auto& c : cases) {
        // The brackets make blanks and empty values visible in a failure: {"--port", ""} is shown
        // as [--port] [].
        std::string line;
        for (const std::string& arg : c.args) line += "[" + arg + "] ";
        const Outcome refused = run(c.args);
        EXPECT_EQ(refused.exitCode, 2) << line;
        EXPECT_NE(refused.err.find("skirmora-server: " + c.says), std::string::npos) << line << "\n"
                                                                                     << c.says << "\n"
                                                                                     << refused.err;
        EXPECT_EQ(refused.out, "") << line;
        // One newline means one line: the reason must not be followed by the usage text or by
        // lines from a server that went on starting.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << line << "\n" << refused.err;
    }
}

// A listening socket on a free loopback port, held while the object lives.
struct HeldPort {
    // Leaves port empty when a step fails, which the test checks before using it.
    HeldPort() {
        // Without SOCK_CLOEXEC the servers started by run() would inherit this socket through the
        // exec and hold the port themselves.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The braces zero the address, and port 0 asks the system to choose a free one.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        // The order matters: bind picks the port, listen makes it busy even for a socket that sets
        // SO_REUSEADDR on Linux, and getsockname then reads the number back, in network byte
        // order.
        if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && listen(fd, 1) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) == 0)
            port = std::to_string(ntohs(where.sin_port));
    }
    // Closing frees the port, so the object must outlive the runs that should find it taken, and a
    // copy of it would close the same descriptor twice.
    ~HeldPort() { close(fd); }
    int fd = -1;
    std::string port;
};

// Takes the four listeners in turn: the single game port, the second of a pair, the PvP relay and
// the chat relay. The others get port 0, so the held port is the one thing that can stop the
// start.
TEST_F(ServerProgramTest, APortInUseStopsTheStartNamingIt) {
    const HeldPort held;
    ASSERT_FALSE(held.port.empty());
    // Copied into a string because a later strerror call may overwrite the buffer it returns.
    const std::string inUse = std::strerror(EADDRINUSE);
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--port", held.port, "--pvp-port", "0", "--chat-port", "0"},
         "cannot listen on 127.0.0.1:" + held.port + ": " + inUse},
        {{"--ports", "0," + held.port, "--pvp-port", "0", "--chat-port", "0"},
         "cannot listen on 127.0.0.1:" + held.port + ": " + inUse},
        {{"--port", "0", "--pvp-port", held.port, "--chat-port", "0"},
         "cannot open the PvP relay on 127.0.0.1:" + held.port + ": " + inUse},
        {{"--port", "0", "--pvp-port", "0", "--chat-port=" + held.port},
         "cannot open the chat relay on 127.0.0.1:" + held.port + ": " + inUse},
    };
    for (const auto& c : cases) {
        const Outcome refused = run(c.args);
        EXPECT_EQ(refused.exitCode, 2) << c.says;
        EXPECT_NE(refused.err.find("skirmora-server: " + c.says), std::string::npos) << c.says << "\n" << refused.err;
    }
}

// The process's own reply to one request on a fresh connection.
std::string post(const std::string& port, const std::string& command, const std::string& body) {
    // Returns the whole response as text, status line included, so callers search it for a piece.
    // The port must be a number: std::stoi throws on an empty string.
    return testing_support::LoopbackSocket::request(std::stoi(port), "POST", "/qx/" + command + "/", body);
}

// Follows one server from start to stop, then works on its files: both ports answer, an account
// made on the second is unknown to the first, and the keeper's commands reach both databases.
TEST_F(ServerProgramTest, OneProcessServesBothGameServersEachWithItsOwnDatabase) {
    const std::string db = dir + "/game.db", ports = dir + "/ports";
    // Mixes "--opt=value" and "--opt value" on purpose of coverage: both forms must work in one
    // command line. With every port given as 0, the port file is where the test learns the
    // numbers.
    std::vector<std::string> args{"--ports=0,0", "--pvp-port=0", "--chat-port",
                                  "0",           "--db=" + db,   "--port-file=" + ports};
    std::vector<char*> argv{const_cast<char*>(SKIRMORA_SERVER_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Names of their own, since the later calls of run() truncate out and err.
        dup2(open((dir + "/serving").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open((dir + "/serving-log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string first, second;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The file may be absent or hold one number while the server starts. The wait goes on until
    // two numbers are read, for 20 seconds at most.
    while (second.empty() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(ports);
        if (!(in >> first >> second)) second.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // A player registered on server 1 is server 1's alone.
    EXPECT_NE(post(second, "saveuser", "id=-1&name=Second").find("\"result\":\"1000\""), std::string::npos);
    // The same request goes to both servers: id 1000 has the name Second on the server that
    // registered it, and the other must not show that name.
    EXPECT_NE(post(second, "getuserdata", "id=1000&name=1").find("Second"), std::string::npos);
    EXPECT_EQ(post(first, "getuserdata", "id=1000&name=1").find("Second"), std::string::npos);
    // SIGTERM must lead to an orderly end with exit code 0; a server that simply died of the
    // signal would fail WIFEXITED. The wait also makes sure its log is complete and the databases
    // are no longer in use by it.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The second server's file is named after --db with ".server1" put before the extension:
    // game.db gives game.server1.db. Servers count from 0, so the second port belongs to server 1.
    EXPECT_TRUE(std::filesystem::exists(dir + "/game.server1.db"));
    // Its start lines are its log's: standard error, standard output left empty.
    std::ifstream served(dir + "/serving"), logged(dir + "/serving-log");
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string out((std::istreambuf_iterator<char>(served)), std::istreambuf_iterator<char>());
    const std::string log((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "");
    EXPECT_NE(log.find("skirmora-server 1 listening on http://127.0.0.1:" + second + " (" + dir + "/game.server1.db)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("skirmora-server relays: pvp on "), std::string::npos) << log;

    // The keeper's --db finds the account in either server's file.
    // Each says what it did, naming its database; a bad id or record is a bad value (2), and the
    // posts beside it are put in all the same.
    const Outcome posted = run({"--db", db, "--add-post", "1000", "gem-50-Welcome"});
    // The account lives in game.server1.db although --db names game.db, so success shows that the
    // second file was searched too. The report goes to standard error, as the server's own log
    // does.
    EXPECT_EQ(posted.exitCode, 0) << posted.err;
    EXPECT_NE(posted.err.find(dir + "/game.server1.db: account 1000 has the post gem-50-Welcome"), std::string::npos)
        << posted.err;
    // One thing is wrong in each row: an id nobody registered, a count that is not a number, and
    // an account that is not an id. The other half of the row is the one accepted above.
    const struct {
        const char* account;
        const char* record;
        const char* says;
    } refused[] = {{"1001", "gem-50-Welcome", "--add-post 1001: no such account"},
                   {"1000", "gem-fifty-Welcome", "\"gem-fifty-Welcome\" is not gem-COUNT-MESSAGE"},
                   {"first", "gem-50-Welcome", "--add-post: no account first"}};
    for (const auto& c : refused) {
        const Outcome bad = run({"--db", db, "--add-post", c.account, c.record});
        EXPECT_EQ(bad.exitCode, 2) << c.record;
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    }
    const Outcome season = run({"--db", db, "--end-colosseum-season"});
    EXPECT_EQ(season.exitCode, 0) << season.err;
    // One line for each of the two databases, naming it.
    EXPECT_EQ(std::count(season.err.begin(), season.err.end(), '\n'), 2) << season.err;
    // With the count of two lines above, finding both names shows that each database was closed
    // once, not one of them twice.
    EXPECT_NE(season.err.find(db + ": colosseum season closed"), std::string::npos) << season.err;
    EXPECT_NE(season.err.find(dir + "/game.server1.db: colosseum season closed"), std::string::npos) << season.err;
}

} // namespace
