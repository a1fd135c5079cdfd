/*
 * Keeps the game's accounts, their key/value fields, maps, arena scores and raid hand-outs in one
 * SQLite database. Queries go through Statement, which borrows a prepared statement from the
 * database's cache, binds values in order and resets it when its scope ends. Commands are grouped
 * by begin and commit, with a savepoint inside for undoing a single one. In WAL mode a commit
 * lands in the log first: syncLog makes it durable, a merge thread with its own connection copies
 * the log back, and boundLog takes over when the log grows too large. The main connection and the
 * statement cache carry no lock, so they belong to one thread at a time.
 */
#include "GameDatabase.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skirmora {

// A cached prepared statement with bound values; reset for its next use when it goes out of scope.
class Statement {
public:
    // A statement that failed to compile is null here; bind then does nothing and step and run
    // answer false, so callers need only check the final result. Two of these alive at once on the
    // same cached statement would share its cursor and bindings, so keep scopes short.
    Statement(GameDatabase& db, const char* sql) : _db(db._db), _statement(db.prepared(sql)) {}
    // The reset matters for reads that stop at their first row: an unfinished statement keeps its
    // read open, which would hold back the truncation of the log. Clearing the bindings drops the
    // copied texts.
    ~Statement() {
        if (_statement) {
            sqlite3_reset(_statement);
            sqlite3_clear_bindings(_statement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Each call fills the next "?", counting from 1, so binds must follow the order of the
    // placeholders in the SQL. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string
    // may be passed.
    Statement& bind(const std::string& text) {
        if (_statement)
            sqlite3_bind_text(_statement, ++_index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int64_t value) {
        if (_statement) sqlite3_bind_int64(_statement, ++_index, value);
        return *this;
    }
    // False means either no more rows or an error, and the error is not logged. Columns may be
    // read only after a true.
    bool step() { return _statement && sqlite3_step(_statement) == SQLITE_ROW; }
    bool run() {
        if (!_statement) return false;
        int result = sqlite3_step(_statement);
        if (result == SQLITE_DONE || result == SQLITE_ROW) return true;
        fprintf(stderr, "skirmora-server: %s\n", sqlite3_errmsg(_db));
        return false;
    }
    // SQLite keeps this count for the connection's latest INSERT, UPDATE or DELETE, so read it
    // straight after a successful run and before any other write.
    int changes() const { return sqlite3_changes(_db); }
    int64_t integer(int column) { return sqlite3_column_int64(_statement, column); }
    std::string text(int column) {
        // The text is fetched before its length, because the fetch may convert the value and
        // change its size. NULL becomes an empty string, and the copy is needed since the pointer
        // dies at the next step or reset.
        const unsigned char* value = sqlite3_column_text(_statement, column);
        return value ? std::string(reinterpret_cast<const char*>(value),
                                   static_cast<size_t>(sqlite3_column_bytes(_statement, column)))
                     : std::string();
    }

private:
    sqlite3* _db;
    sqlite3_stmt* _statement;
    int _index = 0;
};

namespace {

// Reads five columns in the order of ACCOUNT_COLUMNS, starting at `first`. The joined queries
// spell out the same list with a table prefix, so a change of order must be made in all of them.
void readAccount(Statement& row, GameDatabase::Account& account, int first = 0) {
    account.id = row.integer(first);
    account.rid = row.text(first + 1);
    account.name = row.text(first + 2);
    account.created = row.integer(first + 3);
    account.secretHash = row.text(first + 4);
}

void readMap(Statement& row, GameDatabase::Map& map) {
    map.id = row.integer(0);
    map.rid = row.text(1);
    map.name = row.text(2);
    map.userId = row.text(3);
    map.userName = row.text(4);
    map.data = row.text(5);
    map.likes = row.integer(6);
    map.dislikes = row.integer(7);
    map.successes = row.integer(8);
    map.fails = row.integer(9);
}

// Macros rather than constants, so that the lists join the surrounding SQL literals at compile
// time. The coalesce turns the NULL of an unclaimed account into an empty hash.
#define ACCOUNT_COLUMNS "id, rid, name, created, coalesce(secret, '')"
#define MAP_COLUMNS "id, rid, name, userid, username, data, likes, dislikes, successes, fails"

} // namespace

// The order is needed: the merge thread uses this object's members until it is joined, and
// sqlite3_close refuses a connection that still has unfinalized statements. The flag is set under
// the mutex so that the loop cannot miss it between its test and its wait.
GameDatabase::~GameDatabase() {
    {
        std::lock_guard<std::mutex> lock(_checkpointMutex);
        _closing = true;
    }
    _checkpointWake.notify_all();
    if (_checkpointer.joinable()) _checkpointer.join();
    for (auto& statement : _statements) sqlite3_finalize(statement.second);
    if (_db) sqlite3_close(_db);
    if (_logFd >= 0) close(_logFd);
}

// Gives two digits a byte, high half first: 0xa7 becomes "a7", and 12 bytes make 24 characters. An
// empty result means the random source failed, which callers must check before using it as an id.
std::string GameDatabase::randomHex(size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(bytes)) != 1) return "";
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char b : random) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

namespace {

// A checkpoint whose frame counts are read: a connection that is not in WAL mode reports -1 and
// copies nothing, so that counts as a failure. True when it ran; `complete` when the whole log is
// in the database now.
bool checkpoint(sqlite3* db, int mode, const char* what, bool& complete) {
    int logFrames = -1, copied = -1;
    const int result = sqlite3_wal_checkpoint_v2(db, nullptr, mode, &logFrames, &copied);
    complete = false;
    // Another connection holds a lock the checkpoint needs. That is ordinary contention, left to
    // the caller to try again, so nothing is logged.
    if (result == SQLITE_BUSY) return false;
    if (result != SQLITE_OK) {
        fprintf(stderr, "skirmora-server: the %s copy of the log back into the database failed: %s\n", what,
                sqlite3_errmsg(db));
        return false;
    }
    if (logFrames < 0) {
        fprintf(stderr, "skirmora-server: the %s copy of the log back into the database did nothing: the"
                        " connection is not in WAL mode\n", what);
        return false;
    }
    // With 40 frames in the log and 25 copied, because a reader still needs an older state, the
    // call succeeded but is not complete. After a successful truncation both counts are 0, which
    // counts as complete.
    complete = copied == logFrames;
    return true;
}

// A connection learns that the database is in WAL mode only once it has read it.
bool readsInWalMode(sqlite3* db) {
    // The query's result is unimportant; running it makes the connection open the file and read
    // its header.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK && sqlite3_step(mode) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(mode, 0);
        wal = text && strcmp(reinterpret_cast<const char*>(text), "wal") == 0;
    }
    sqlite3_finalize(mode);
    return wal;
}

} // namespace

// SQLite calls this on the committing thread after each commit, with the number of frames now in
// the log. It only leaves a note for the merge thread, so that commits don't wait for a copy. Any
// result but SQLITE_OK would be reported as a failure of the commit's statement.
int GameDatabase::onCommit(void* self, sqlite3*, const char*, int frames) {
    auto* database = static_cast<GameDatabase*>(self);
    database->_logFrames = frames;
    {
        std::lock_guard<std::mutex> lock(database->_checkpointMutex);
        database->_committed = true;
    }
    database->_checkpointWake.notify_all();
    return SQLITE_OK;
}

// Runs on the merge thread with a connection of its own. The mutex guards only the flags and is
// released while copying, so onCommit never waits for the disk here.
void GameDatabase::checkpointLoop(std::string path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || !readsInWalMode(db)) {
        fprintf(stderr, "skirmora-server: the log of %s is not copied back: %s\n", path.c_str(),
                db ? sqlite3_errmsg(db) : "cannot open it");
        // A failed sqlite3_open usually still hands back a handle that must be closed, and closing
        // null does nothing. The ended thread stays joinable, so boundLog goes on copying once the
        // log passes its limit.
        sqlite3_close(db);
        return;
    }
    // A truncation waits this long for the committing thread, which then goes first.
    sqlite3_busy_timeout(db, 100);
    const auto idleAfter = std::chrono::seconds(1);
    auto lastCommit = std::chrono::steady_clock::now();
    // Starts as false so that a log left from an earlier run is also emptied after the first idle
    // second.
    bool logEmpty = false;
    std::unique_lock<std::mutex> lock(_checkpointMutex);
    while (!_closing) {
        // Skipped when a commit came in during the last copy. The wait has a time limit because
        // the idle truncation needs a turn even when nobody commits; a wake without cause only
        // brings that turn forward.
        if (!_committed) _checkpointWake.wait_for(lock, std::chrono::milliseconds(250));
        if (_closing) break;
        const bool committed = _committed;
        // Cleared before the copy, not after it: a commit that arrives while copying sets it again
        // and gets a round of its own.
        _committed = false;
        lock.unlock();
        bool complete = false;
        if (committed) {
            // A passive copy never blocks the writer; the next commit after a whole copy starts the log over.
            // At most one every 50 ms: each ends with a sync of the database, which the commits share the disk with.
            std::this_thread::sleep_until(lastCommit + std::chrono::milliseconds(50));
            // Taken after the sleep, so it marks the start of this copy rather than the commit,
            // and serves both the spacing and the idle clock. With a copy at 0 ms and a commit at
            // 10 ms, the next copy starts at 50 ms.
            lastCommit = std::chrono::steady_clock::now();
            checkpoint(db, SQLITE_CHECKPOINT_PASSIVE, "passive", complete);
            // Even a complete passive copy leaves the log file at its size, so the idle truncation
            // is still due.
            logEmpty = false;
        } else if (!logEmpty && std::chrono::steady_clock::now() - lastCommit >= idleAfter) {
            // Idle: the log file goes back to nothing on disk.
            logEmpty = checkpoint(db, SQLITE_CHECKPOINT_TRUNCATE, "truncating", complete) && complete;
            if (logEmpty) _logFrames = 0;
        }
        lock.lock();
    }
    lock.unlock();
    sqlite3_close(db);
}

// Called between transactions, on the thread that owns the main connection: SQLite refuses a
// checkpoint while the connection's own transaction is open. Below the limit it costs one
// comparison. Above it, the caller is held up until the whole log is copied or the tries run out,
// 2500 of them 2 ms apart, about five seconds.
void GameDatabase::boundLog() {
    if (!_checkpointer.joinable() || _logFrames.load() * _frameBytes <= kLogLimitBytes) return;
    // The merge thread has copied most of the log while the commits went on; with no writer now, a
    // passive copy takes the rest. It is busy only while the merge thread runs one of its own.
    for (int attempt = 0; attempt < 2500; ++attempt) {
        bool complete = false;
        if (checkpoint(_db, SQLITE_CHECKPOINT_PASSIVE, "catching-up", complete) && complete) {
            _logFrames = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fprintf(stderr, "skirmora-server: the log could not be copied back in five seconds; it grows on\n");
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

// Entries stay until the database is closed, so the SQL should be a fixed text with its values
// bound; text built from values would add an entry for each one. A failed compile is not stored
// and is tried again at the next use.
sqlite3_stmt* GameDatabase::prepared(const char* sql) {
    auto found = _statements.find(sql);
    if (found != _statements.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        fprintf(stderr, "skirmora-server: %s: %s\n", sql, sqlite3_errmsg(_db));
        return nullptr;
    }
    _statements[sql] = statement;
    return statement;
}

// Must succeed before any other method is used. Tables are created if absent and older ones gain
// their new columns, so opening an existing database again changes nothing. The merge thread
// starts only after the schema is complete.
bool GameDatabase::open(const std::string& path) {
    if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) {
        fprintf(stderr, "skirmora-server: cannot open %s\n", path.c_str());
        return false;
    }
    // A statement that finds the database locked by another connection retries for up to two
    // seconds before it fails.
    sqlite3_busy_timeout(_db, 2000);
    // WAL; a commit's log is synced by syncLog, beside the next commit, rather than inside the
    // commit (which is otherwise as with full sync: the checkpoints sync the log and the database).
    // One commit covers a whole group of commands.
    if (!exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = OFF;")) return false;
    // Player ids start at 1000 so that they never look like the client's "-1"/"-2" placeholders.
    if (!exec("CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, rid TEXT UNIQUE NOT NULL,"
              " name TEXT UNIQUE, created INTEGER NOT NULL);"
              "INSERT OR IGNORE INTO accounts (id, rid, name, created) VALUES (999, '-', NULL, 0);"
              "CREATE TABLE IF NOT EXISTS fields (account INTEGER NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
              " PRIMARY KEY (account, key));"
              "CREATE INDEX IF NOT EXISTS fields_by_value ON fields (key, value);"
              "CREATE TABLE IF NOT EXISTS maps (id INTEGER PRIMARY KEY, rid TEXT UNIQUE NOT NULL,"
              " name TEXT UNIQUE NOT NULL, userid TEXT, username TEXT, data TEXT, likes INTEGER DEFAULT 0,"
              " dislikes INTEGER DEFAULT 0, successes INTEGER DEFAULT 0, fails INTEGER DEFAULT 0);"
              "CREATE TABLE IF NOT EXISTS arenas (arena INTEGER NOT NULL, account INTEGER NOT NULL, name TEXT,"
              " score INTEGER NOT NULL, data TEXT, PRIMARY KEY (arena, account));"
              "CREATE TABLE IF NOT EXISTS raids (raider INTEGER PRIMARY KEY, defender INTEGER NOT NULL,"
              " issued INTEGER NOT NULL);"
              "CREATE INDEX IF NOT EXISTS raids_by_defender ON raids (defender);"
              "CREATE TABLE IF NOT EXISTS votes (map TEXT NOT NULL, account INTEGER NOT NULL,"
              " PRIMARY KEY (map, account));"
              "CREATE TABLE IF NOT EXISTS device_secrets (secret TEXT PRIMARY KEY, account INTEGER NOT NULL);"
              "CREATE TABLE IF NOT EXISTS map_results (map TEXT NOT NULL, account INTEGER NOT NULL,"
              " PRIMARY KEY (map, account));"))
        return false;
    // Hand-outs made before they kept the base's stock have none to lose.
    bool raidsKeepStock = false;
    {
        // Column 1 of table_info is the column's name. The block closes the read before the table
        // is altered.
        Statement columns(*this, "PRAGMA table_info(raids)");
        while (columns.step())
            if (columns.text(1) == "gold") raidsKeepStock = true;
    }
    if (!raidsKeepStock && !exec("ALTER TABLE raids ADD COLUMN gold INTEGER NOT NULL DEFAULT 0;"
                                 "ALTER TABLE raids ADD COLUMN tree INTEGER NOT NULL DEFAULT 0"))
        return false;
    // Databases made before accounts had secrets gain the column; their accounts stay unclaimed.
    bool hasSecret = false;
    {
        Statement columns(*this, "PRAGMA table_info(accounts)");
        while (columns.step())
            if (columns.text(1) == "secret") hasSecret = true;
    }
    if (!hasSecret && !exec("ALTER TABLE accounts ADD COLUMN secret TEXT")) return false;
    // Created after the column is sure to exist. SQLite lets a unique index hold many NULLs, so
    // accounts without a secret don't collide, while two empty strings would; hence the nullif
    // where secrets are written.
    if (!exec("CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_secret ON accounts (secret)")) return false;
    // Only a database with a log to copy back gets the merge thread (an in-memory one has none).
    bool wal = false;
    {
        // Asking for WAL is no error when the database can't have it, as with one in memory, so
        // the mode actually in force is read back.
        Statement mode(*this, "PRAGMA journal_mode");
        wal = mode.step() && mode.text(0) == "wal";
    }
    if (wal) {
        // The merge thread and boundLog copy the log back; a log started over is cut back to this size.
        if (!exec("PRAGMA wal_autocheckpoint = 0; PRAGMA journal_size_limit = 16777216")) return false;
        {
            Statement pageSize(*this, "PRAGMA page_size");
            // Each frame in the log is one page plus a 24-byte header: 4120 bytes for a page of
            // 4096. boundLog multiplies this by the frame count.
            if (pageSize.step()) _frameBytes = pageSize.integer(0) + 24;
        }
        sqlite3_wal_hook(_db, &GameDatabase::onCommit, this);
        // The path is captured by copy since the loop outlives this call. The thread and the hook
        // both keep `this`, so the object must stay at its address.
        _checkpointer = std::thread([this, path] { checkpointLoop(path); });
        _logPath = path + "-wal";
    }
    return true;
}

bool GameDatabase::run(const char* sql) {
    Statement statement(*this, sql);
    return statement.run();
}

// IMMEDIATE takes the write lock at once, so a wait for another writer happens here and not at the
// first write halfway through a group of commands.
bool GameDatabase::begin() { return run("BEGIN IMMEDIATE"); }

bool GameDatabase::commit() { return run("COMMIT"); }

// The caller holds _logFdMutex. An inode number is unique only within its device, so both are
// compared before the held descriptor is taken to be the named file.
int GameDatabase::logDescriptor() {
    // The log keeps its file while the database is open; should it be made anew all the same, the
    // new one is synced.
    struct stat held {}, named {};
    if (_logFd >= 0 && (fstat(_logFd, &held) != 0 || stat(_logPath.c_str(), &named) != 0 ||
                        held.st_ino != named.st_ino || held.st_dev != named.st_dev)) {
        close(_logFd);
        _logFd = -1;
    }
    if (_logFd < 0) _logFd = ::open(_logPath.c_str(), O_RDONLY | O_CLOEXEC);
    return _logFd;
}

// A commit is certain to survive a power cut only once this has returned true after it. The sync
// covers everything written to the log so far, so one call serves all the commits before it. It
// uses only the path and the descriptor, never the connection. Without a log there is nothing to
// sync.
bool GameDatabase::syncLog() {
    if (_logPath.empty()) return true;
    std::lock_guard<std::mutex> lock(_logFdMutex);
    const int fd = logDescriptor();
    if (fd >= 0 && fdatasync(fd) == 0) return true;
    fprintf(stderr, "skirmora-server: the log %s could not be synced: %s\n", _logPath.c_str(), strerror(errno));
    return false;
}

// The test is needed because SQLite ends the transaction by itself after some errors, such as a
// full disk, and ROLLBACK without one is an error.
void GameDatabase::rollback() {
    if (inTransaction()) run("ROLLBACK");
}

// Autocommit is off exactly while a transaction is open.
bool GameDatabase::inTransaction() const { return _db && !sqlite3_get_autocommit(_db); }

// Meant to run inside begin and commit. Without an open transaction SQLite would start one here,
// and release would then commit it.
bool GameDatabase::savepoint() { return run("SAVEPOINT command"); }

bool GameDatabase::release() { return run("RELEASE command"); }

// ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE removes it, so
// that they don't pile up over a group of commands.
void GameDatabase::rollbackToSavepoint() {
    run("ROLLBACK TO command");
    run("RELEASE command");
}

// The lower bound hides the placeholder row 999. On false, `account` is left as it was.
bool GameDatabase::findById(int64_t id, Account& account) {
    Statement row(*this, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE id = ? AND id >= 1000");
    if (!row.bind(id).step()) return false;
    readAccount(row, account);
    return true;
}

bool GameDatabase::findByRid(const std::string& rid, Account& account) {
    Statement row(*this, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE rid = ? AND id >= 1000");
    if (!row.bind(rid).step()) return false;
    readAccount(row, account);
    return true;
}

// Looks for the account's own secret first, then for one added for a further device. An empty hash
// is refused before any query.
bool GameDatabase::findBySecretHash(const std::string& hash, Account& account) {
    if (hash.empty()) return false;
    {
        Statement row(*this, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE secret = ? AND id >= 1000");
        if (row.bind(hash).step()) {
            readAccount(row, account);
            return true;
        }
    }
    Statement device(*this, "SELECT account FROM device_secrets WHERE secret = ?");
    return device.bind(hash).step() && findById(device.integer(0), account);
}

// The hash is the table's primary key, so adding one that is already there fails, whichever
// account holds it.
bool GameDatabase::addDeviceSecretHash(int64_t id, const std::string& hash) {
    Statement insert(*this, "INSERT INTO device_secrets (secret, account) VALUES (?, ?)");
    return !hash.empty() && insert.bind(hash).bind(id).run();
}

// `exceptId` lets an account keep its own name. The comparison is exact, so "Ann" and "ann" are
// two names. A failed query also reads as free, but the UNIQUE column still refuses a duplicate
// when it is written.
bool GameDatabase::nameTaken(const std::string& name, int64_t exceptId) {
    Statement row(*this, "SELECT id FROM accounts WHERE name = ? AND id != ?");
    return row.bind(name).bind(exceptId).step();
}

// The id is left to SQLite, which takes the largest one plus 1; the row 999 put in by open makes
// the first player 1000. The row is read back by its rid to fill in `account`. A name already in
// use makes the insert fail.
bool GameDatabase::create(const std::string& name, int64_t now, const std::string& secretHash, Account& account) {
    std::string rid = randomHex(12);
    if (rid.empty()) return false;
    {
        Statement insert(*this, "INSERT INTO accounts (rid, name, created, secret) VALUES (?, ?, ?, nullif(?, ''))");
        if (!insert.bind(rid).bind(name).bind(now).bind(secretHash).run()) return false;
    }
    return findByRid(rid, account);
}

bool GameDatabase::setName(int64_t id, const std::string& name) {
    Statement update(*this, "UPDATE accounts SET name = ? WHERE id = ?");
    return update.bind(name).bind(id).run();
}

// Replaces the account's main secret, so the former one stops matching; those in device_secrets
// are untouched. An empty hash is stored as NULL, which leaves the account unclaimed.
bool GameDatabase::setSecretHash(int64_t id, const std::string& hash) {
    Statement update(*this, "UPDATE accounts SET secret = nullif(?, '') WHERE id = ?");
    return update.bind(hash).bind(id).run();
}

// A stored empty value gives true and an empty text; a missing one gives false and leaves `value`
// alone, so a default set beforehand survives.
bool GameDatabase::getField(int64_t id, const std::string& key, std::string& value) {
    Statement row(*this, "SELECT value FROM fields WHERE account = ? AND key = ?");
    if (!row.bind(id).bind(key).step()) return false;
    value = row.text(0);
    return true;
}

// The conflict clause relies on the primary key (account, key), which keeps one value for each key
// of an account.
bool GameDatabase::setField(int64_t id, const std::string& key, const std::string& value) {
    Statement upsert(*this,
                     "INSERT INTO fields (account, key, value) VALUES (?, ?, ?)"
                     " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value");
    return upsert.bind(id).bind(key).bind(value).run();
}

// Values need not be unique: when several accounts hold the same one, the lowest id wins.
bool GameDatabase::findByField(const std::string& key, const std::string& value, Account& account) {
    Statement row(*this,
                  "SELECT a.id, a.rid, a.name, a.created, coalesce(a.secret, '') FROM accounts a"
                  " JOIN fields f ON f.account = a.id WHERE f.key = ? AND f.value = ? AND a.id >= 1000"
                  " ORDER BY a.id LIMIT 1");
    if (!row.bind(key).bind(value).step()) return false;
    readAccount(row, account);
    return true;
}

// Picks the base closest in trophies: for 100, an account with 90 (10 away) comes before one with
// 115 (15 away), and equal distances go to the lower id. The left joins let accounts without a
// shield, rest or trophy field take part, while an empty base is left out. End times are compared
// as text, so `nowText` must have the stored format, and that format must sort in order of time.
bool GameDatabase::findOpponent(int64_t self, int64_t trophy, const std::string& nowText, int64_t heldSince,
                                Account& account) {
    Statement row(*this,
                  "SELECT a.id, a.rid, a.name, a.created, coalesce(a.secret, '') FROM accounts a"
                  " JOIN fields b ON b.account = a.id AND b.key = 'buildings' AND b.value != ''"
                  " LEFT JOIN fields s ON s.account = a.id AND s.key = 'shield_end'"
                  " LEFT JOIN fields r ON r.account = a.id AND r.key = 'raid_rest_end'"
                  " LEFT JOIN fields t ON t.account = a.id AND t.key = 'trophy'"
                  " WHERE a.id >= 1000 AND a.id != ? AND (s.value IS NULL OR s.value <= ?)"
                  " AND (r.value IS NULL OR r.value <= ?)"
                  " AND NOT EXISTS (SELECT 1 FROM raids h WHERE h.defender = a.id AND h.raider != ? AND h.issued > ?)"
                  " ORDER BY abs(CAST(coalesce(t.value, '0') AS INTEGER) - ?), a.id LIMIT 1");
    // `nowText` serves the shield and the rest, and `self` appears twice: to leave out the
    // raider's own base, and to ignore a raid the raider already holds.
    if (!row.bind(self).bind(nowText).bind(nowText).bind(self).bind(heldSince).bind(trophy).step()) return false;
    readAccount(row, account);
    return true;
}

// Fields are stored as text, where "90" would sort above "1000"; the cast makes them numbers. An
// account without the field counts as 0.
std::vector<GameDatabase::Ranked> GameDatabase::topPlayers(int64_t count) {
    Statement row(*this,
                  "SELECT a.id, a.rid, a.name, a.created, coalesce(a.secret, ''),"
                  " CAST(coalesce(t.value, '0') AS INTEGER) AS trophy FROM accounts a"
                  " LEFT JOIN fields t ON t.account = a.id AND t.key = 'trophy'"
                  " WHERE a.id >= 1000 ORDER BY trophy DESC, a.id LIMIT ?");
    row.bind(count);
    std::vector<Ranked> result;
    while (row.step()) {
        Ranked entry;
        readAccount(row, entry.account);
        entry.trophy = row.integer(5);
        result.push_back(entry);
    }
    return result;
}

// The raider is the primary key, so a raider holds one raid at a time and a new hand-out replaces
// the one before it, whoever its defender was.
bool GameDatabase::recordRaid(int64_t raider, int64_t defender, const Raid& raid) {
    Statement upsert(*this,
                     "INSERT INTO raids (raider, defender, issued, gold, tree) VALUES (?, ?, ?, ?, ?)"
                     " ON CONFLICT (raider) DO UPDATE SET defender = excluded.defender, issued = excluded.issued,"
                     " gold = excluded.gold, tree = excluded.tree");
    return upsert.bind(raider).bind(defender).bind(raid.issued).bind(raid.gold).bind(raid.tree).run();
}

// True also when the raider held no raid.
bool GameDatabase::dropRaid(int64_t raider) {
    Statement remove(*this, "DELETE FROM raids WHERE raider = ?");
    return remove.bind(raider).run();
}

// A raid holds the base while it was issued strictly after `since`: with 820, one issued at 900
// holds it and one at 820 no longer does. findOpponent has the same test in its SQL, so the two
// must change together.
bool GameDatabase::raidUnderWay(int64_t defender, int64_t exceptRaider, int64_t since) {
    Statement row(*this, "SELECT 1 FROM raids WHERE defender = ? AND raider != ? AND issued > ? LIMIT 1");
    return row.bind(defender).bind(exceptRaider).bind(since).step();
}

// Reads the hand-out and deletes it, so that it can be used once: a second call for the same pair
// finds nothing. Run it within the command's savepoint, so that a refusal later in the command
// gives the raid back.
bool GameDatabase::takeRaid(int64_t raider, int64_t defender, Raid& raid) {
    {
        Statement row(*this, "SELECT issued, gold, tree FROM raids WHERE raider = ? AND defender = ?");
        if (!row.bind(raider).bind(defender).step()) return false;
        raid.issued = row.integer(0);
        raid.gold = row.integer(1);
        raid.tree = row.integer(2);
    }
    Statement remove(*this, "DELETE FROM raids WHERE raider = ? AND defender = ?");
    return remove.bind(raider).bind(defender).run() && remove.changes() > 0;
}

// Puts the new rid into `map`, but not the row's id. A name already in use fails on the UNIQUE
// column.
bool GameDatabase::insertMap(Map& map) {
    map.rid = randomHex(12);
    Statement insert(*this, "INSERT INTO maps (rid, name, userid, username, data) VALUES (?, ?, ?, ?, ?)");
    return !map.rid.empty() &&
           insert.bind(map.rid).bind(map.name).bind(map.userId).bind(map.userName).bind(map.data).run();
}

bool GameDatabase::findMap(const std::string& rid, Map& map) {
    Statement row(*this, "SELECT " MAP_COLUMNS " FROM maps WHERE rid = ?");
    if (!row.bind(rid).step()) return false;
    readMap(row, map);
    return true;
}

bool GameDatabase::mapNameTaken(const std::string& name) {
    Statement row(*this, "SELECT id FROM maps WHERE name = ?");
    return row.bind(name).step();
}

bool GameDatabase::deleteMap(const std::string& rid) {
    Statement remove(*this, "DELETE FROM maps WHERE rid = ?");
    return remove.bind(rid).run() && remove.changes() > 0;
}

// The arguments are amounts to add, and the sum is made within the UPDATE, so no earlier read of
// the counters is needed. SQLite counts matched rows even when the amounts are all 0, so false
// means no such map or a failure.
bool GameDatabase::addMapResult(const std::string& rid, int likes, int dislikes, int successes, int fails) {
    Statement update(*this,
                     "UPDATE maps SET likes = likes + ?, dislikes = dislikes + ?, successes = successes + ?,"
                     " fails = fails + ? WHERE rid = ?");
    return update.bind(static_cast<int64_t>(likes))
               .bind(static_cast<int64_t>(dislikes))
               .bind(static_cast<int64_t>(successes))
               .bind(static_cast<int64_t>(fails))
               .bind(rid)
               .run() &&
           update.changes() > 0;
}

// The primary key (map, account) decides: the first insert changes one row, a repeat is ignored
// and changes none. The check and the record are thus one step.
bool GameDatabase::firstVote(const std::string& rid, int64_t account) {
    Statement insert(*this, "INSERT OR IGNORE INTO votes (map, account) VALUES (?, ?)");
    return insert.bind(rid).bind(account).run() && insert.changes() > 0;
}

// Works as firstVote does, on a table of its own, so a vote and a result from the same account are
// counted apart.
bool GameDatabase::firstResult(const std::string& rid, int64_t account) {
    Statement insert(*this, "INSERT OR IGNORE INTO map_results (map, account) VALUES (?, ?)");
    return insert.bind(rid).bind(account).run() && insert.changes() > 0;
}

// A column to sort by can't be bound as a value, so each order has its own fixed query. 1 sorts by
// successes, 2 by likes, and any other number by newest, relying on ids that grow. Equal counts
// put the newer map first.
std::vector<GameDatabase::Map> GameDatabase::listMaps(int order, int limit) {
    static const char* byNewest = "SELECT " MAP_COLUMNS " FROM maps ORDER BY id DESC LIMIT ?";
    static const char* bySuccesses = "SELECT " MAP_COLUMNS " FROM maps ORDER BY successes DESC, id DESC LIMIT ?";
    static const char* byLikes = "SELECT " MAP_COLUMNS " FROM maps ORDER BY likes DESC, id DESC LIMIT ?";
    Statement row(*this, order == 1 ? bySuccesses : order == 2 ? byLikes : byNewest);
    row.bind(static_cast<int64_t>(limit));
    std::vector<Map> result;
    while (row.step()) {
        Map map;
        readMap(row, map);
        result.push_back(map);
    }
    return result;
}

// Overwrites the earlier entry even when the new score is worse; whether it should count is for
// the caller to decide first.
bool GameDatabase::saveArenaScore(int arena, int64_t account, const std::string& name, int64_t score,
                                  const std::string& data) {
    Statement upsert(*this,
                     "INSERT INTO arenas (arena, account, name, score, data) VALUES (?, ?, ?, ?, ?)"
                     " ON CONFLICT (arena, account) DO UPDATE SET name = excluded.name, score = excluded.score,"
                     " data = excluded.data");
    return upsert.bind(static_cast<int64_t>(arena)).bind(account).bind(name).bind(score).bind(data).run();
}

// False leaves `score` unchanged, so the caller can set a starting value before the call.
bool GameDatabase::arenaScore(int arena, int64_t account, int64_t& score) {
    Statement row(*this, "SELECT score FROM arenas WHERE arena = ? AND account = ?");
    if (!row.bind(static_cast<int64_t>(arena)).bind(account).step()) return false;
    score = row.integer(0);
    return true;
}

bool GameDatabase::clearArena(int arena) {
    Statement remove(*this, "DELETE FROM arenas WHERE arena = ?");
    return remove.bind(static_cast<int64_t>(arena)).run();
}

// Returns the whole arena with no limit, so an entry's rank is its place in the list plus 1. Equal
// scores are ordered by account id, which keeps ranks steady from one call to the next.
std::vector<GameDatabase::ArenaEntry> GameDatabase::arenaRanking(int arena) {
    // The colosseum's records are times, the fastest first; the hero arenas rank trophies, the most first.
    Statement row(*this,
                  arena == 0
                      ? "SELECT account, name, score, data FROM arenas WHERE arena = ? ORDER BY score ASC, account"
                      : "SELECT account, name, score, data FROM arenas WHERE arena = ? ORDER BY score DESC, account");
    row.bind(static_cast<int64_t>(arena));
    std::vector<ArenaEntry> result;
    while (row.step()) {
        ArenaEntry entry;
        entry.account = row.integer(0);
        entry.name = row.text(1);
        entry.score = row.integer(2);
        entry.data = row.text(3);
        result.push_back(entry);
    }
    return result;
}

} // namespace skirmora
