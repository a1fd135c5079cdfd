#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace skirmora {

// The game servers' accounts as the relays see them: read-only connections to the same
// databases, asked who holds a secret. Used by the relays' thread alone.
class AccountDirectory {
public:
    struct Account {
        int64_t id = 0;
        std::string name;
        int64_t trophies = 0; // of PvP battles, as the PvP relay's results left them
        size_t server = 0;    // which game server's database holds it
    };

    AccountDirectory() = default;
    ~AccountDirectory();
    AccountDirectory(const AccountDirectory&) = delete;
    AccountDirectory& operator=(const AccountDirectory&) = delete;

    // The databases, read-only, in the order of the servers; false (and a message) when one
    // cannot be opened.
    bool open(const std::vector<std::string>& paths);
    // The account whose registration or device secret hashes to `secretHash`, in whichever
    // server's database holds it.
    bool find(const std::string& secretHash, Account& account) const;

private:
    std::vector<sqlite3*> _databases;
};

} // namespace skirmora
