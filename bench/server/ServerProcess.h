#pragma once

#include <string>
#include <vector>

// The local game server as a child process on a free loopback port, with a database file in
// a folder of its own; it can be killed at once (SIGKILL) and started again on the same port.
class ServerProcess {
public:
    ServerProcess(std::string binary, std::vector<std::string> extraArguments = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool isRunning() const { return _port != 0; }
    int port() const { return _port; }
    std::string databasePath() const { return _dir + "/game.db"; }
    void kill9();
    bool restart();

private:
    bool launch(const std::string& port);

    std::string _binary;
    std::vector<std::string> _extraArguments;
    std::string _dir;
    int _pid = 0;
    int _port = 0;
};
