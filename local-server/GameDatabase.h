#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace skirmora {

// Accounts, their saved fields, shared maps, the arena tables and the raids handed
// out, in one SQLite database (a file in WAL mode, or memory). One thread uses it at
// a time; the caller groups commands into transactions (begin/commit) and each
// command into a savepoint, so a command applies wholly or not at all.
class GameDatabase {
public:
    struct Account {
        int64_t id = 0;
        std::string rid;
        std::string name;
        int64_t created = 0;
        // Hex SHA-256 of the account's secret; empty for an account made before secrets.
        std::string secretHash;
    };
    struct Map {
        int64_t id = 0;
        std::string rid;
        std::string name;
        std::string userId;
        std::string userName;
        std::string data;
        int64_t likes = 0;
        int64_t dislikes = 0;
        int64_t successes = 0;
        int64_t fails = 0;
    };
    struct ArenaEntry {
        int64_t account = 0;
        std::string name;
        int64_t score = 0;
        std::string data;
    };
    struct Ranked {
        Account account;
        int64_t trophy = 0;
    };

    GameDatabase() = default;
    ~GameDatabase();
    GameDatabase(const GameDatabase&) = delete;
    GameDatabase& operator=(const GameDatabase&) = delete;

    // ":memory:" keeps everything in memory. A file's log is copied back into the database by
    // a thread of its own after each commit, so that the commits rarely wait for it, and the
    // log is emptied once the server has been idle for a second.
    bool open(const std::string& path);

    // Between commits, on the committing thread: once the log holds more than kLogLimitBytes,
    // the rest of it is copied back now, so that the next commit starts the log over.
    void boundLog();
    static constexpr int64_t kLogLimitBytes = 24 * 1024 * 1024;

    bool begin();
    // Commits without waiting for the disk: the commit is on disk once syncLog, called after it on
    // any thread, has returned true.
    bool commit();
    bool syncLog();
    void rollback();
    bool inTransaction() const;
    // A command's own unit inside the open transaction (or a transaction of its own).
    bool savepoint();
    bool release();
    void rollbackToSavepoint();

    bool findById(int64_t id, Account& account);
    bool findByRid(const std::string& rid, Account& account);
    // The account whose registration secret, or one of whose restored devices' secrets, hashes so.
    bool findBySecretHash(const std::string& hash, Account& account);
    bool nameTaken(const std::string& name, int64_t exceptId);
    bool create(const std::string& name, int64_t now, const std::string& secretHash, Account& account);
    bool setName(int64_t id, const std::string& name);
    bool setSecretHash(int64_t id, const std::string& hash);
    // A further device's secret for the account; the registration's stays valid beside it.
    bool addDeviceSecretHash(int64_t id, const std::string& hash);
    bool getField(int64_t id, const std::string& key, std::string& value);
    bool setField(int64_t id, const std::string& key, const std::string& value);
    bool findByField(const std::string& key, const std::string& value, Account& account);
    // The account other than `self` with buildings, no shield nor rest after `nowText`, no raid of
    // another raider handed out after `heldSince`, and the trophies nearest `trophy`.
    bool findOpponent(int64_t self, int64_t trophy, const std::string& nowText, int64_t heldSince, Account& account);
    std::vector<Ranked> topPlayers(int64_t count);

    // A raid handed out to the raider, with the gold and lumber it may win of the defender's stock as
    // it was shown; a new one replaces the raider's last.
    struct Raid {
        int64_t issued = 0;
        int64_t gold = 0;
        int64_t tree = 0;
    };
    bool recordRaid(int64_t raider, int64_t defender, const Raid& raid);
    bool dropRaid(int64_t raider);
    // Whether a raider other than `exceptRaider` holds a raid on the defender handed out after `since`.
    bool raidUnderWay(int64_t defender, int64_t exceptRaider, int64_t since);
    // True (and the raid used up) when this raid was handed out.
    bool takeRaid(int64_t raider, int64_t defender, Raid& raid);

    bool insertMap(Map& map);
    bool findMap(const std::string& rid, Map& map);
    bool mapNameTaken(const std::string& name);
    bool deleteMap(const std::string& rid);
    bool addMapResult(const std::string& rid, int likes, int dislikes, int successes, int fails);
    // True the first time this account votes on this map.
    bool firstVote(const std::string& rid, int64_t account);
    // True the first time this account reports a success or fail on this map.
    bool firstResult(const std::string& rid, int64_t account);
    // order 0 newest first, 1 most successes first, 2 most likes first.
    std::vector<Map> listMaps(int order, int limit);

    bool saveArenaScore(int arena, int64_t account, const std::string& name, int64_t score, const std::string& data);
    bool arenaScore(int arena, int64_t account, int64_t& score);
    // A season's end: the arena's ranking starts again.
    bool clearArena(int arena);
    // Best score first.
    std::vector<ArenaEntry> arenaRanking(int arena);

    // Random hex text of `bytes` bytes; empty if the random source fails.
    static std::string randomHex(size_t bytes);

private:
    friend class Statement;
    bool exec(const char* sql);
    // One statement without values, prepared once.
    bool run(const char* sql);
    sqlite3_stmt* prepared(const char* sql);

    void checkpointLoop(std::string path);
    // The descriptor of the log file as it is on disk now; the log fd lock is held.
    int logDescriptor();
    static int onCommit(void* self, sqlite3* db, const char* name, int frames);

    sqlite3* _db = nullptr;
    // By the address of their text: every statement is a literal of this file, so one text has
    // one address, and finding it costs no copy or comparison of the text.
    std::unordered_map<const char*, sqlite3_stmt*> _statements;
    // The log file, synced by syncLog beside the commits; -1 until there is one (never for a
    // database in memory).
    std::string _logPath;
    int _logFd = -1;
    std::mutex _logFdMutex;
    std::thread _checkpointer;
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointWake;
    bool _closing = false;
    bool _committed = false;
    // Frames in the log after the last commit, and the bytes one frame takes.
    std::atomic<int64_t> _logFrames{0};
    int64_t _frameBytes = 4096 + 24;
};

} // namespace skirmora
