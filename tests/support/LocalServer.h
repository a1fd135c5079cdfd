#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The server's arguments for a session that keeps one date whatever day it runs: its clock starts
// at a mid-month noon, 2026-03-14 12:00 UTC, and runs on.
inline std::vector<std::string> onTheSessionDate() { return {"--clock-from", "1773489600"}; }

// One request as the local game server logged it.
struct ServerRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
    unsigned long connection = 0;
};

// The local game server as a child process on a free loopback port, with its
// own fixture folder, request log and in-memory database (or the --db file among the
// extra arguments); stopped with the object.
// A descriptor limit, when given, is the server process's RLIMIT_NOFILE (soft and hard).
class LocalServer {
public:
    explicit LocalServer(const std::vector<std::string>& extraArguments = {}, int descriptorLimit = 0);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool isRunning() const { return _port != 0; }
    int port() const { return _port; }
    int pid() const { return _pid; }
    std::string url() const;

    // A canned reply body or a fault ("delay 500", "noanswer", "500", "empty",
    // "invalidjson", "wrongtypes") for one fixture name ("saveuser", "time", ...).
    void setReply(const std::string& name, const std::string& body);
    void setFault(const std::string& name, const std::string& fault);
    // The answer's status and extra header lines ("Name: value" each) for one fixture name.
    void setStatus(const std::string& name, int status);
    void setHeaders(const std::string& name, const std::string& lines);
    void clearScript();

    // Kills the server at once (SIGKILL), as a crash or a power cut would.
    void kill9();
    // Starts it again on the same port with the same arguments; false if it does not come up.
    bool restart();
    std::string dir() const { return _dir; }

    std::vector<ServerRequest> requests() const;
    void clearLog();

    // Writes an account field that only the server's own records set (trophies) into the --db file
    // among the extra arguments, beside the running server; false without such a file.
    bool storeField(const std::string& accountId, const std::string& key, const std::string& value) const;
    // As if the raids handed out so far had been fought for this long: their hand-outs moved back
    // in the --db file. False without such a file.
    bool ageRaids(int seconds) const;

private:
    bool launch(const std::string& port);
    // The --db file among the extra arguments, or empty.
    std::string databaseFile() const;

    std::vector<std::string> _extraArguments;
    int _descriptorLimit = 0;
    std::string _dir;
    int _pid = 0;
    int _port = 0;
};

} // namespace testing_support
