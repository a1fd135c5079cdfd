// The server program's command line, run as a user runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestCertificate.h"
#include "support/TestPaths.h"

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ServerProgramTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::makeTempDir("ServerProgram"); }

    // Runs the server to its end; a refused command line ends it before it listens.
    Outcome run(const std::vector<std::string>& args) {
        std::vector<char*> argv{const_cast<char*>(SKIRMORA_SERVER_BINARY)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::string out = dir + "/out", err = dir + "/err";
        const pid_t child = fork();
        if (child == 0) {
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        waitpid(child, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = readFile(out);
        outcome.err = readFile(err);
        return outcome;
    }

    std::string dir;
};

TEST_F(ServerProgramTest, HelpGoesToStandardOutput) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* text : {"usage: skirmora-server", "--port N", "0 to 65535", "--tls-cert F", "--help"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
}

TEST_F(ServerProgramTest, BadOptionsAreRefusedBeforeListeningSayingWhy) {
    const testing_support::TestCertificate pem = testing_support::makeTestCertificate();
    const std::string cert = dir + "/cert.pem", key = dir + "/key.pem", junk = dir + "/junk.pem";
    std::ofstream(cert) << pem.pem;
    std::ofstream(key) << pem.key;
    std::ofstream(junk) << "certificate";
    const std::string portWants = " wants a whole number from 0 to 65535, not \"";
    const std::string countWants = " wants a whole number from 1 to 1000000, not \"";
    const std::string secondsWants = " wants a number of seconds above 0 and at most 1000000, not \"";
    const std::string codeWants = " wants a whole number from 0 to 2147483647, not \"";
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
        {{"--fast"}, "unknown option \"--fast\""},
        {{"--ban", "abc"}, "--ban wants an account id, not \"abc\""},
        {{"--unban", "5"}, "--unban wants an account id, not \"5\""},
        {{"--ban", " 5000"}, "--ban wants an account id, not \" 5000\""},
        {{"--ban", "+5000"}, "--ban wants an account id, not \"+5000\""},
        {{"--unban", "99999999999999999999"}, "--unban wants an account id, not \"99999999999999999999\""},
        {{"--ban", "5000"}, "--ban 5000: no such account"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += "[" + arg + "] ";
        const Outcome refused = run(c.args);
        EXPECT_EQ(refused.exitCode, 2) << line;
        EXPECT_NE(refused.err.find("skirmora-server: " + c.says), std::string::npos) << line << "\n"
                                                                                     << c.says << "\n"
                                                                                     << refused.err;
        EXPECT_EQ(refused.out, "") << line;
    }
}

} // namespace
