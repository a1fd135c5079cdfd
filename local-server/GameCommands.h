#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FormDecoder.h"
#include "GameDatabase.h"

namespace skirmora {

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// What the version check answers.
struct VersionSettings {
    std::string versionCode = "308";
    std::string maintenance = "0";
    std::string rewardCode = "0_0";
    std::string rewardMessage = "en_Welcome/ko_Welcome";
};

// The game's commands: POST /qx/<command>/ with a form body, GET /time and
// GET /checkVersion. Accounts are known by their id (or record id) alone.
class GameCommands {
public:
    GameCommands(GameDatabase& database, VersionSettings version, std::function<int64_t()> clock);

    Reply handle(const std::string& method, const std::string& path, const std::string& body);

    static std::string formatTime(int64_t time);
    static int64_t parseTime(const std::string& text);

private:
    Reply command(const std::string& word, const FormDecoder& form);
    bool findAccount(const FormDecoder& form, GameDatabase::Account& account, bool recordFirst = true);

    Reply saveUser(const FormDecoder& form);
    Reply rename(const FormDecoder& form);
    Reply getUserData(const FormDecoder& form);
    Reply checkPlayId(const FormDecoder& form);
    Reply findMatch(const FormDecoder& form);
    Reply findTopPlayers(const FormDecoder& form);
    Reply addShield(const FormDecoder& form);
    Reply arenaRank(const FormDecoder& form);
    Reply arenaSave(const FormDecoder& form);
    Reply heroArenaRank(int arena, const FormDecoder& form);
    Reply heroArenaFind(int arena, const FormDecoder& form);
    Reply heroArenaSave(int arena, const FormDecoder& form);
    Reply uploadMap(const FormDecoder& form);
    Reply deleteMap(const FormDecoder& form);
    Reply listMaps(int order);
    Reply getMap(const FormDecoder& form);
    Reply mapResult(const FormDecoder& form);
    Reply addDefenceRecord(const FormDecoder& form);
    Reply checkVersion();

    GameDatabase& _db;
    VersionSettings _version;
    std::function<int64_t()> _clock;
    // A raid result reads and rewrites the defender's numbers in one step.
    std::mutex _raidMutex;
};

} // namespace skirmora
