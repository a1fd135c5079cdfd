#include "GameDatabase.h"

#include <sqlite3.h>

#include <cstdio>
#include <openssl/rand.h>

namespace skirmora {

namespace {

// Prepared statement with bound values; finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr) != SQLITE_OK) {
            fprintf(stderr, "skirmora-server: %s: %s\n", sql, sqlite3_errmsg(db));
            _statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(_statement); }
    Statement& bind(const std::string& text) {
        if (_statement)
            sqlite3_bind_text(_statement, ++_index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int64_t value) {
        if (_statement) sqlite3_bind_int64(_statement, ++_index, value);
        return *this;
    }
    bool step() { return _statement && sqlite3_step(_statement) == SQLITE_ROW; }
    bool run() {
        if (!_statement) return false;
        int result = sqlite3_step(_statement);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    int64_t integer(int column) { return sqlite3_column_int64(_statement, column); }
    std::string text(int column) {
        const unsigned char* value = sqlite3_column_text(_statement, column);
        return value ? std::string(reinterpret_cast<const char*>(value),
                                   static_cast<size_t>(sqlite3_column_bytes(_statement, column)))
                     : std::string();
    }

private:
    sqlite3_stmt* _statement = nullptr;
    int _index = 0;
};

std::string newRecordId() {
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
    static const char* digits = "0123456789abcdef";
    std::string rid;
    for (unsigned char b : bytes) {
        rid += digits[b >> 4];
        rid += digits[b & 15];
    }
    return rid;
}

void readAccount(Statement& row, GameDatabase::Account& account) {
    account.id = row.integer(0);
    account.rid = row.text(1);
    account.name = row.text(2);
    account.created = row.integer(3);
}

void readMap(Statement& row, GameDatabase::Map& map) {
    map.id = row.integer(0);
    map.rid = row.text(1);
    map.name = row.text(2);
    map.userId = row.text(3);
    map.userName = row.text(4);
    map.data = row.text(5);
    map.likes = static_cast<int>(row.integer(6));
    map.dislikes = static_cast<int>(row.integer(7));
    map.successes = static_cast<int>(row.integer(8));
    map.fails = static_cast<int>(row.integer(9));
}

const char* kMapColumns = "id, rid, name, userid, username, data, likes, dislikes, successes, fails";

} // namespace

GameDatabase::~GameDatabase() {
    if (_db) sqlite3_close(_db);
}

bool GameDatabase::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        fprintf(stderr, "skirmora-server: %s\n", error ? error : "database error");
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool GameDatabase::open(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) {
        fprintf(stderr, "skirmora-server: cannot open %s\n", path.c_str());
        return false;
    }
    sqlite3_busy_timeout(_db, 2000);
    // Player ids start at 1000 so that they never look like the client's "-1"/"-2" placeholders.
    return exec(
        "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, rid TEXT UNIQUE NOT NULL,"
        " name TEXT UNIQUE, created INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO accounts (id, rid, name, created) VALUES (999, '-', NULL, 0);"
        "CREATE TABLE IF NOT EXISTS fields (account INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
        " PRIMARY KEY (account, key));"
        "CREATE TABLE IF NOT EXISTS maps (id INTEGER PRIMARY KEY, rid TEXT UNIQUE NOT NULL, name TEXT UNIQUE NOT NULL,"
        " userid TEXT, username TEXT, data TEXT, likes INTEGER DEFAULT 0, dislikes INTEGER DEFAULT 0,"
        " successes INTEGER DEFAULT 0, fails INTEGER DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS arenas (arena INTEGER NOT NULL, account INTEGER NOT NULL, name TEXT,"
        " score INTEGER NOT NULL, data TEXT, PRIMARY KEY (arena, account));");
}

bool GameDatabase::findById(int64_t id, Account& account) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, "SELECT id, rid, name, created FROM accounts WHERE id = ? AND id >= 1000");
    if (!row.bind(id).step()) return false;
    readAccount(row, account);
    return true;
}

bool GameDatabase::findByRid(const std::string& rid, Account& account) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, "SELECT id, rid, name, created FROM accounts WHERE rid = ? AND id >= 1000");
    if (!row.bind(rid).step()) return false;
    readAccount(row, account);
    return true;
}

bool GameDatabase::nameTaken(const std::string& name, int64_t exceptId) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, "SELECT id FROM accounts WHERE name = ? AND id != ?");
    return row.bind(name).bind(exceptId).step();
}

bool GameDatabase::create(const std::string& name, int64_t now, Account& account) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::string rid = newRecordId();
    if (rid.empty()) return false;
    Statement insert(_db, "INSERT INTO accounts (rid, name, created) VALUES (?, ?, ?)");
    if (!insert.bind(rid).bind(name).bind(now).run()) return false;
    return findByRid(rid, account);
}

bool GameDatabase::setName(int64_t id, const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement update(_db, "UPDATE accounts SET name = ? WHERE id = ?");
    return update.bind(name).bind(id).run();
}

bool GameDatabase::getField(int64_t id, const std::string& key, std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, "SELECT value FROM fields WHERE account = ? AND key = ?");
    if (!row.bind(id).bind(key).step()) return false;
    value = row.text(0);
    return true;
}

bool GameDatabase::setField(int64_t id, const std::string& key, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement upsert(_db,
                     "INSERT INTO fields (account, key, value) VALUES (?, ?, ?)"
                     " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value");
    return upsert.bind(id).bind(key).bind(value).run();
}

bool GameDatabase::findByField(const std::string& key, const std::string& value, Account& account) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db,
                  "SELECT a.id, a.rid, a.name, a.created FROM accounts a JOIN fields f ON f.account = a.id"
                  " WHERE f.key = ? AND f.value = ? ORDER BY a.id LIMIT 1");
    if (!row.bind(key).bind(value).step()) return false;
    readAccount(row, account);
    return true;
}

std::vector<GameDatabase::Account> GameDatabase::accounts() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<Account> result;
    Statement row(_db, "SELECT id, rid, name, created FROM accounts WHERE id >= 1000 ORDER BY id");
    while (row.step()) {
        Account account;
        readAccount(row, account);
        result.push_back(account);
    }
    return result;
}

bool GameDatabase::insertMap(Map& map) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    map.rid = newRecordId();
    Statement insert(_db, "INSERT INTO maps (rid, name, userid, username, data) VALUES (?, ?, ?, ?, ?)");
    return !map.rid.empty() &&
           insert.bind(map.rid).bind(map.name).bind(map.userId).bind(map.userName).bind(map.data).run();
}

bool GameDatabase::findMap(const std::string& rid, Map& map) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, (std::string("SELECT ") + kMapColumns + " FROM maps WHERE rid = ?").c_str());
    if (!row.bind(rid).step()) return false;
    readMap(row, map);
    return true;
}

bool GameDatabase::mapNameTaken(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, "SELECT id FROM maps WHERE name = ?");
    return row.bind(name).step();
}

bool GameDatabase::deleteMap(const std::string& rid) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement remove(_db, "DELETE FROM maps WHERE rid = ?");
    return remove.bind(rid).run() && sqlite3_changes(_db) > 0;
}

bool GameDatabase::addMapResult(const std::string& rid, int likes, int dislikes, int successes, int fails) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement update(_db,
                     "UPDATE maps SET likes = likes + ?, dislikes = dislikes + ?, successes = successes + ?,"
                     " fails = fails + ? WHERE rid = ?");
    return update.bind(static_cast<int64_t>(likes))
               .bind(static_cast<int64_t>(dislikes))
               .bind(static_cast<int64_t>(successes))
               .bind(static_cast<int64_t>(fails))
               .bind(rid)
               .run() &&
           sqlite3_changes(_db) > 0;
}

std::vector<GameDatabase::Map> GameDatabase::listMaps(int order, int limit) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const char* by = order == 1 ? "successes DESC, id DESC" : order == 2 ? "likes DESC, id DESC" : "id DESC";
    Statement row(_db, (std::string("SELECT ") + kMapColumns + " FROM maps ORDER BY " + by + " LIMIT ?").c_str());
    row.bind(static_cast<int64_t>(limit));
    std::vector<Map> result;
    while (row.step()) {
        Map map;
        readMap(row, map);
        result.push_back(map);
    }
    return result;
}

bool GameDatabase::saveArenaScore(int arena, int64_t account, const std::string& name, int score,
                                  const std::string& data) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement upsert(_db,
                     "INSERT INTO arenas (arena, account, name, score, data) VALUES (?, ?, ?, ?, ?)"
                     " ON CONFLICT (arena, account) DO UPDATE SET name = excluded.name, score = excluded.score,"
                     " data = excluded.data");
    return upsert.bind(static_cast<int64_t>(arena))
        .bind(account)
        .bind(name)
        .bind(static_cast<int64_t>(score))
        .bind(data)
        .run();
}

std::vector<GameDatabase::ArenaEntry> GameDatabase::arenaRanking(int arena) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Statement row(_db, "SELECT account, name, score, data FROM arenas WHERE arena = ? ORDER BY score DESC, account");
    row.bind(static_cast<int64_t>(arena));
    std::vector<ArenaEntry> result;
    while (row.step()) {
        ArenaEntry entry;
        entry.account = row.integer(0);
        entry.name = row.text(1);
        entry.score = static_cast<int>(row.integer(2));
        entry.data = row.text(3);
        result.push_back(entry);
    }
    return result;
}

} // namespace skirmora
