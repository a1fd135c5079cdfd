#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace skirmora {

// Accounts, their saved fields, shared maps and the arena tables, in one
// SQLite database (a file, or memory). Every call is serialised.
class GameDatabase {
public:
    struct Account {
        int64_t id = 0;
        std::string rid;
        std::string name;
        int64_t created = 0;
    };
    struct Map {
        int64_t id = 0;
        std::string rid;
        std::string name;
        std::string userId;
        std::string userName;
        std::string data;
        int likes = 0;
        int dislikes = 0;
        int successes = 0;
        int fails = 0;
    };
    struct ArenaEntry {
        int64_t account = 0;
        std::string name;
        int score = 0;
        std::string data;
    };

    GameDatabase() = default;
    ~GameDatabase();
    GameDatabase(const GameDatabase&) = delete;
    GameDatabase& operator=(const GameDatabase&) = delete;

    // ":memory:" keeps everything in memory.
    bool open(const std::string& path);

    bool findById(int64_t id, Account& account);
    bool findByRid(const std::string& rid, Account& account);
    bool nameTaken(const std::string& name, int64_t exceptId);
    bool create(const std::string& name, int64_t now, Account& account);
    bool setName(int64_t id, const std::string& name);
    bool getField(int64_t id, const std::string& key, std::string& value);
    bool setField(int64_t id, const std::string& key, const std::string& value);
    bool findByField(const std::string& key, const std::string& value, Account& account);
    std::vector<Account> accounts();

    bool insertMap(Map& map);
    bool findMap(const std::string& rid, Map& map);
    bool mapNameTaken(const std::string& name);
    bool deleteMap(const std::string& rid);
    bool addMapResult(const std::string& rid, int likes, int dislikes, int successes, int fails);
    // order 0 newest first, 1 most successes first, 2 most likes first.
    std::vector<Map> listMaps(int order, int limit);

    bool saveArenaScore(int arena, int64_t account, const std::string& name, int score, const std::string& data);
    // Best score first.
    std::vector<ArenaEntry> arenaRanking(int arena);

private:
    bool exec(const char* sql);

    sqlite3* _db = nullptr;
    std::recursive_mutex _mutex;
};

} // namespace skirmora
