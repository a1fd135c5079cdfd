#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The local game server as a child on free loopback ports (HTTP and both relays), whose standard
// error the test reads; stopped with the object.
class LoggedServer {
public:
    explicit LoggedServer(const std::vector<std::string>& extraArguments);
    ~LoggedServer();
    LoggedServer(const LoggedServer&) = delete;
    LoggedServer& operator=(const LoggedServer&) = delete;

    int port() const { return _port; }
    int pvpPort() const { return _pvpPort; }
    int chatPort() const { return _chatPort; }
    int pid() const { return _pid; }
    // How many of the lines logged so far hold the words.
    size_t logged(const std::string& words) const;

private:
    std::string _dir;
    int _pid = 0;
    int _port = 0;
    int _pvpPort = 0;
    int _chatPort = 0;
};

} // namespace testing_support
