#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FormDecoder.h"
#include "GameDatabase.h"
#include "KnownAddresses.h"
#include "TryLimits.h"

namespace skirmora {

struct Request {
    std::string method;
    std::string path;
    std::string body;
    // The Authorization header's value ("Bearer <secret>"), empty when absent.
    std::string authorization;
    // The client's address, which the limits on registrations and password tries count by.
    std::string address = {};
    // Slow work done off the command thread (GameCommands::hashPassword and checkPassword): a fresh
    // hash of the form's password, and the form's password checked against a stored hash.
    std::string passwordHash = {};
    std::string checkedAgainst = {};
    bool passwordMatches = false;
    // Posted by the server's own relays, never read off the network: `path` names the record
    // ("pvpresult") and `body` is its form.
    bool fromRelay = false;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A refused command: whatever it wrote is rolled back.
    bool refused = false;
    // Set when the command needs the form's password checked against this stored hash first: the
    // check is made off the command thread and the command runs again with its outcome.
    std::string checkPassword;
    // Set when the command, its limits and ownership checked, needs the form's password hashed to
    // store it: the hash is made off the command thread and the command runs again with it.
    bool hashPassword = false;
    // Set with checkPassword for a try on an account that has wrong ones, from an address it does
    // not know: the check waits behind every other.
    bool checkLast = false;
};

// What the version check answers.
struct VersionSettings {
    std::string versionCode = "308";
    std::string maintenance = "0";
    std::string rewardCode = "0_0";
    std::string rewardMessage = "en_Welcome/ko_Welcome";
};

// The game's commands: POST /qx/<command>/ with a form body, GET /time and
// GET /checkVersion. An account is named by its id (or record id) and owned by
// whoever holds the secret issued at its registration, sent as a bearer token.
// Each command runs in a savepoint of the database: it applies wholly or not at
// all. Not thread-safe: one thread (the commit queue's) runs the commands.
class GameCommands {
public:
    GameCommands(GameDatabase& database, VersionSettings version, std::function<int64_t()> clock);

    Reply handle(const Request& request);
    // The slow work a run of the command asked for (Reply::hashPassword, Reply::checkPassword), on
    // any thread, before the command runs again: a hash of the form's password, or its check
    // against the stored hash.
    static void hashPassword(Request& request);
    static void checkPassword(Request& request, const Reply& asked);
    // On any thread: a password try that must wait is refused here, before it takes its turn.
    bool refusedEarly(const Request& request, Reply& reply);
    // GET /time and /checkVersion, which touch no account and may run on any thread.
    bool isPlainResource(const Request& request) const;

    // The PvP battle rule: a win is worth 10 against a player with more trophies, else 3; a
    // defeat costs 10 against a player with fewer, else 3.
    static int64_t pvpTrophyChange(bool won, int64_t mine, int64_t theirs);
    // The form of one player's PvP result as the relay posts it; `mine` and `theirs` are the
    // trophies both players were shown when they met.
    static Request pvpResult(int64_t account, bool won, int64_t mine, int64_t theirs);

    // How a raider was shown a base, which sets the share of its stock that the game lets a raid win.
    enum class HandOut { Search, Read, Revenge };

    // A won raid counts only once it could have been fought: this long after the base was
    // handed out (a test server's scripted raids may take less).
    void setLeastRaidSeconds(int64_t seconds) { _leastRaidSeconds = seconds; }

    static std::string formatTime(int64_t time);
    static int64_t parseTime(const std::string& text);
    // Hex SHA-256, the stored form of a secret.
    static std::string secretHash(const std::string& secret);

private:
    // Who sent the command: the account whose secret came with it, if any.
    struct Caller {
        std::string secret;
        std::string hash;
        bool known = false;
        GameDatabase::Account account;
        bool owns(const GameDatabase::Account& target) const;
    };

    // Whether the form's password is the stored one, known once it has been checked off this
    // thread; until then `reply` asks for the check. Tries are limited per account and address.
    enum class PasswordCheck { Matches, Wrong, Replied };
    PasswordCheck passwordCheck(int64_t account, const std::string& stored, Reply& reply);
    // A registration from the caller's address, within its limit; else `reply` refuses it.
    bool mayRegister(Reply& reply);

    // Whether the defender may be raided now: no shield, no rest after a lost raid, and no raid of
    // another raider under way.
    bool mayBeRaided(int64_t defender, int64_t raider, int64_t now);
    // Hands the raider a raid on the defender when the defender may be raided, and says in
    // `handedOut` whether it did; `gold` and `tree` are the stock the raider is shown. False on a
    // database failure.
    bool handOutRaid(int64_t raider, const GameDatabase::Account& defender, int64_t gold, int64_t tree, HandOut kind,
                     bool& handedOut);
    Reply command(const std::string& word, const FormDecoder& form, const Caller& caller);
    // Runs `run` as one unit: a refusal or a failure part-way leaves nothing behind.
    Reply inSavepoint(const std::function<Reply()>& run);
    Reply recordPvpResult(const FormDecoder& form);
    bool findAccount(const FormDecoder& form, GameDatabase::Account& account, bool recordFirst = true);
    Caller identify(const std::string& authorization);

    Reply saveUser(const FormDecoder& form, const Caller& caller);
    Reply rename(const FormDecoder& form, const Caller& caller);
    Reply getUserData(const FormDecoder& form, const Caller& caller);
    Reply checkPlayId(const FormDecoder& form);
    Reply restoreUser(const FormDecoder& form);
    Reply findMatch(const FormDecoder& form, const Caller& caller);
    Reply findTopPlayers(const FormDecoder& form);
    Reply addShield(const FormDecoder& form, const Caller& caller);
    Reply arenaRank(const FormDecoder& form);
    Reply arenaSave(const FormDecoder& form, const Caller& caller);
    // The hero arenas' week, and an account's trophies in it (a week starts at 1,000).
    static constexpr int64_t kHeroArenaWeekStart = 1000;
    int64_t heroArenaWeek() const;
    int64_t heroArenaTrophies(int arena, int64_t account);
    Reply heroArenaRank(int arena, const FormDecoder& form);
    Reply heroArenaFind(int arena, const FormDecoder& form);
    Reply heroArenaSave(int arena, const FormDecoder& form, const Caller& caller);
    Reply uploadMap(const FormDecoder& form, const Caller& caller);
    Reply deleteMap(const FormDecoder& form, const Caller& caller);
    Reply listMaps(int order);
    Reply getMap(const FormDecoder& form);
    Reply mapResult(const FormDecoder& form, const Caller& caller);
    Reply addDefenceRecord(const FormDecoder& form, const Caller& caller);
    Reply checkVersion();

    GameDatabase& _db;
    VersionSettings _version;
    std::function<int64_t()> _clock;
    int64_t _leastRaidSeconds = 5;
    const Request* _request = nullptr;
    // Addresses an account knows: where it was registered, where its secret or its password came
    // from. Its own tries from them do not wait for the wrong ones of others.
    void know(int64_t account, const std::string& address);
    // The limits lock is held.
    bool knows(int64_t account, const std::string& address, int64_t now) const;
    // Seconds until a password try on the account from the address may go; the limits lock is held.
    int64_t tryWait(const std::string& account, const std::string& address, bool known, int64_t now) const;
    // Whether a try from an address the account does not know is taken as a guesser's: it waits on
    // the account's count and its check goes last. An address that has tried no password lately
    // is not, so that the owner's first try from a new device is neither locked out nor queued by
    // others' guesses; a guesser gains one try an address an hour by it. The limits lock is held.
    bool suspect(const std::string& address, bool known, int64_t now) const;
    static std::string pairKey(const std::string& account, const std::string& address) {
        return account + "|" + address;
    }

    // Free tries, then waits from 5 s doubling to 15 minutes (an hour for registrations); forgotten after a quiet hour.
    // An account counts the tries from addresses it does not know, a pair of account and address its
    // own. The limits are also read by refusedEarly on the HTTP threads.
    mutable std::mutex _limitsMutex;
    TryLimits _accountTries{5, 5, 15 * 60, 3600};
    TryLimits _pairTries{5, 5, 15 * 60, 3600};
    TryLimits _addressTries{20, 5, 15 * 60, 3600};
    TryLimits _registrations{300, 5, 3600, 3600};
    KnownAddresses _known{100000, 16, 30 * 24 * 3600};
};

} // namespace skirmora
