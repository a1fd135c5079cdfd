#pragma once

#include <string>
#include <vector>

// The local game server as a child process on a free loopback port, with a database file in
// a folder of its own (its standard error in a file there); it can be killed at once (SIGKILL) and started again on the same port.
class ServerProcess {
public:
    ServerProcess(std::string binary, std::vector<std::string> extraArguments = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool isRunning() const { return _port != 0; }
    int port() const { return _port; }
    int pid() const { return _pid; }
    // The chat relay's port, once the server has written it.
    int chatPort() const;
    std::string databasePath() const { return _dir + "/game.db"; }
    // What the server writes to its standard error, across restarts.
    std::string logPath() const { return _dir + "/server.log"; }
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
