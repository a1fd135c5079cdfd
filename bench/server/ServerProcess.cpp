#include "bench/server/ServerProcess.h"

#include "bench/support/ScratchDir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ServerProcess::ServerProcess(std::string binary, std::vector<std::string> extraArguments)
    : _binary(std::move(binary)), _extraArguments(std::move(extraArguments)) {
    // A folder of its own, which goes with the run however it ends; the end of the server takes
    // it sooner.
    _dir = benchsupport::scratchDir("server-bench");
    if (!_dir.empty()) launch("0");
}

ServerProcess::~ServerProcess() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    if (!_dir.empty()) std::filesystem::remove_all(_dir);
}

bool ServerProcess::launch(const std::string& port) {
    const std::string portFile = _dir + "/port";
    std::filesystem::remove(portFile);
    std::vector<std::string> arguments = {_binary,        "--port",     port, "--port-file", portFile, "--db",
                                          databasePath(), "--pvp-port", "0",  "--chat-port", "0"};
    arguments.insert(arguments.end(), {"--relay-port-file", _dir + "/relay-ports"});
    arguments.insert(arguments.end(), _extraArguments.begin(), _extraArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    _port = 0;
    _pid = fork();
    if (_pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen(logPath().c_str(), "a", stderr)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (int i = 0; i < 1000 && _pid > 0; ++i) {
        std::ifstream in(portFile);
        if (in >> _port && _port > 0) return true;
        _port = 0;
        if (waitpid(_pid, nullptr, WNOHANG) == _pid) _pid = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int ServerProcess::chatPort() const {
    // The relays' ports are written before the HTTP port file the launch waited for.
    std::ifstream in(_dir + "/relay-ports");
    int pvp = 0, chat = 0;
    return in >> pvp >> chat ? chat : 0;
}

void ServerProcess::kill9() {
    if (_pid <= 0) return;
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = 0;
}

bool ServerProcess::restart() {
    const std::string port = std::to_string(_port);
    kill9();
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (launch(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
