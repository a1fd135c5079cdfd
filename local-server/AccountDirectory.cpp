/*
 * Looks up which account holds a secret across several game servers' SQLite databases. open()
 * fills the list of connections, find() asks them in that order, and the destructor closes them. A
 * connection's position in the list is the server number reported in Account, so the order of the
 * paths matters.
 */
#include "AccountDirectory.h"

#include "FieldLimits.h"

#include <sqlite3.h>

#include <cstdio>

namespace skirmora {

AccountDirectory::~AccountDirectory() {
    for (sqlite3* db : _databases) sqlite3_close(db);
}

bool AccountDirectory::open(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            fprintf(stderr, "skirmora-server: the relays cannot read %s: %s\n", path.c_str(),
                    db ? sqlite3_errmsg(db) : "out of memory");
            // SQLite can hand back a handle even when opening fails, so it is closed here, after
            // its message has been read. Databases opened earlier stay in the list for the
            // destructor.
            sqlite3_close(db);
            return false;
        }
        // A join waits a moment for a commit in progress rather than failing.
        sqlite3_busy_timeout(db, 200);
        _databases.push_back(db);
    }
    return true;
}

// The first server with a match wins, and `account` is left untouched when the result is false. A
// database that can't be queried is logged and passed over, so the remaining ones are still asked.
bool AccountDirectory::find(const std::string& secretHash, Account& account) const {
    if (secretHash.empty()) return false;
    // ?1 is the hash, compared with the account's own secret and with those of its devices; ids
    // below 1000 never match. ?2 stands in for the trophies when the account has no
    // multiplay_trophy value.
    static const char* const kQuery =
        "SELECT a.id, a.name, COALESCE((SELECT f.value FROM fields f WHERE f.account = a.id"
        " AND f.key = 'multiplay_trophy'), ?2)"
        " FROM accounts a WHERE a.id >= 1000 AND (a.secret = ?1"
        " OR a.id = (SELECT d.account FROM device_secrets d WHERE d.secret = ?1)) LIMIT 1";
    for (size_t server = 0; server < _databases.size(); ++server) {
        sqlite3* db = _databases[server];
        sqlite3_stmt* row = nullptr;
        if (sqlite3_prepare_v2(db, kQuery, -1, &row, nullptr) != SQLITE_OK) {
            fprintf(stderr, "relay: cannot look accounts up: %s\n", sqlite3_errmsg(db));
            sqlite3_finalize(row);
            continue;
        }
        sqlite3_bind_text(row, 1, secretHash.data(), static_cast<int>(secretHash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 2, FieldLimits::kStartingPvpTrophies);
        const int step = sqlite3_step(row);
        if (step == SQLITE_ROW) {
            account.server = server;
            account.id = sqlite3_column_int64(row, 0);
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
            // Copied before the finalize below, which invalidates SQLite's text pointer. A NULL
            // name becomes an empty string of zero bytes.
            account.name.assign(name ? name : "", static_cast<size_t>(sqlite3_column_bytes(row, 1)));
            account.trophies = sqlite3_column_int64(row, 2);
        } else if (step != SQLITE_DONE) {
            fprintf(stderr, "relay: cannot look accounts up: %s\n", sqlite3_errmsg(db));
        }
        sqlite3_finalize(row);
        if (step == SQLITE_ROW) return true;
    }
    return false;
}

} // namespace skirmora
