/*
 * Runs the game server as a child whose standard error goes to a file, and counts lines in that
 * file on request. The constructor forks, then waits up to 20 seconds for the port number the
 * child writes to a file, and after that reads the two relay ports. A port that was not learned
 * stays 0.
 */
#include "support/LoggedServer.h"

#include "support/BuildPaths.h"
#include "support/TestPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace testing_support {

LoggedServer::LoggedServer(const std::vector<std::string>& extraArguments) {
    _dir = makeTempDir("logged-server");
    const std::string portFile = _dir + "/port", relayFile = _dir + "/relays";
    std::vector<std::string> args{
        SKIRMORA_SERVER_BINARY, "--port", "0", "--pvp-port", "0", "--chat-port", "0", "--port-file", portFile,
        "--relay-port-file",    relayFile};
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    // These pointers reach into the strings of args, so args must not change from here until execv
    // has run.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    _pid = fork();
    if (_pid == 0) {
        dup2(open((_dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        dup2(open("/dev/null", O_WRONLY), 1);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    // The relays' port file is written before the HTTP one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!_port && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        if (!(in >> _port)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream relays(relayFile);
    // Both relay ports count or neither does: a missing or half-read file leaves the two at 0.
    if (!(relays >> _pvpPort >> _chatPort)) _pvpPort = _chatPort = 0;
}

LoggedServer::~LoggedServer() {
    if (_pid <= 0) return;
    // The wait after the signal reaps the child, so no zombie is left.
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
}

size_t LoggedServer::logged(const std::string& words) const {
    std::ifstream in(_dir + "/err");
    size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(words) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace testing_support
