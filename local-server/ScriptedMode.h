#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "GameCommands.h"

namespace skirmora {

struct LoggedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    uint64_t connection = 0;
};

// What a test asks of the server: canned replies and faults read from a
// fixture folder at every request (so a test may change them between
// requests), and a log of every request, one JSON object a line.
class ScriptedMode {
public:
    enum class Fault { None, Delay, NoAnswer, ServerError, EmptyBody, InvalidJson, WrongTypes };
    struct Plan {
        Fault fault = Fault::None;
        int delayMilliseconds = 0;
        bool canned = false;
        std::string cannedBody;
        int status = 0; // 0: the reply's own
        std::vector<std::pair<std::string, std::string>> headers;
    };

    ScriptedMode(std::string fixtureFolder, std::string logPath);

    void logRequest(const LoggedRequest& request);
    // The fixture name of a path: the command word, "time" or "checkVersion".
    static std::string fixtureName(const std::string& path);
    Plan planFor(const std::string& path) const;
    // Applies a planned fault that changes the reply itself.
    static void applyFault(const Plan& plan, Reply& reply);

private:
    bool readFixture(const std::string& name, std::string& text) const;

    std::string _folder;
    std::string _logPath;
    std::mutex _logMutex;
};

} // namespace skirmora
