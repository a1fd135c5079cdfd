#include "GameCommands.h"

#include "FieldLimits.h"
#include "NameRule.h"
#include "RewardClaims.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

namespace skirmora {

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// One JSON object written member by member.
class JsonReply {
public:
    JsonReply() { _writer.StartObject(); }
    JsonReply& text(const char* name, const std::string& value) {
        _writer.Key(name);
        _writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    JsonReply& integer(const char* name, int64_t value) {
        _writer.Key(name);
        _writer.Int64(value);
        return *this;
    }
    JsonReply& boolean(const char* name, bool value) {
        _writer.Key(name);
        _writer.Bool(value);
        return *this;
    }
    JsonWriter& writer() { return _writer; }
    Reply done() {
        _writer.EndObject();
        Reply reply;
        reply.body = _buffer.GetString();
        return reply;
    }

private:
    rapidjson::StringBuffer _buffer;
    JsonWriter _writer{_buffer};
};

// The game's client reads a refusal from the "error" member.
Reply error(const std::string& text) {
    Reply reply = JsonReply().text("error", text).done();
    reply.refused = true;
    return reply;
}

Reply result(const std::string& text) { return JsonReply().text("result", text).done(); }

// Asks for the form's password to be hashed off the command thread; the command runs again with it.
Reply hashFirst() {
    Reply reply = JsonReply().text("error", "password not hashed yet").done();
    reply.refused = true;
    reply.hashPassword = true;
    return reply;
}

// Too many tries from this address or on this account: `wait` seconds until the next may go.
Reply limited(int64_t wait) {
    Reply reply = JsonReply().text("error", "too many tries").integer("wait", wait).done();
    reply.refused = true;
    return reply;
}

const char kNotOwner[] = "not your account";

int64_t toInteger(const std::string& text, int64_t fallback = 0) {
    int64_t value = 0;
    return FieldLimits::parseInteger(text, value) ? value : fallback;
}

// Account members that the client reads as JSON numbers; every other one is text.
const std::set<std::string>& integerMembers() {
    static const std::set<std::string> names = {"trophy",     "arena_clr_cnt", "stage_clr_idx", "gem",
                                                "gold",       "tree",          "ban",           "rewarded_index",
                                                "pvp6Ticket", "pvp12Ticket",   "hero_tour",     "attend",
                                                "gift_day",   "roulette_day",  "base_tour"};
    return names;
}

// What raids and rankings show of an account to anyone.
bool isPublicMember(const std::string& name) {
    static const std::set<std::string> names = {"name", "trophy", "gold",    "tree",      "buildings",
                                                "deck", "hdck",   "heropos", "shield_end"};
    return names.count(name) > 0;
}

// Form fields that name the account or steer the command rather than being saved.
bool isIdentityField(const std::string& name) {
    return name == "_id" || name == "id" || name == "confirm" || name == "password";
}

// The stocks a save may set, each with the field giving the figure the saving device last had
// from the server. Gems are also spent on shields (`addshield`).
struct Stock {
    const char* field;
    const char* known;
};
const Stock kStocks[] = {{"gold", "known_gold"}, {"tree", "known_tree"}, {"gem", "known_gem"}};

bool isKnownFigure(const std::string& name) {
    return name == "known_gold" || name == "known_tree" || name == "known_gem";
}

// Fields that record a reward taken: a claim goes with the stock that pays it, or not at all.
bool claimsAReward(const std::string& name) {
    return RewardClaims::isClaim(name) || name == "post" || name == "arena_reward";
}

// A stock the saving device knew wrong, with the server's figure of it; none when the form
// carries no known figure of it or the account never saved it.
bool staleStock(GameDatabase& db, int64_t account, const FormDecoder& form, const Stock& stock, int64_t& held) {
    std::string stored;
    if (!form.has(stock.field) || !form.has(stock.known) || !db.getField(account, stock.field, stored)) return false;
    held = toInteger(stored);
    return toInteger(form.get(stock.known), -1) != held;
}

std::string hex(const unsigned char* bytes, size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool unhex(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long value = strtol(pair, &end, 16);
        if (end != pair + 2) return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

constexpr int kPasswordRounds = 100000;

// Passwords are kept only as a salted PBKDF2 hash.
std::string pbkdf2Hash(const std::string& password) {
    unsigned char salt[16];
    unsigned char key[32];
    if (RAND_bytes(salt, sizeof salt) != 1) return "";
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, kPasswordRounds,
                          EVP_sha256(), sizeof key, key) != 1)
        return "";
    return "pbkdf2-sha256$100000$" + hex(salt, sizeof salt) + "$" + hex(key, sizeof key);
}

bool passwordMatches(const std::string& password, const std::string& stored) {
    const std::string prefix = "pbkdf2-sha256$100000$";
    if (stored.compare(0, prefix.size(), prefix) != 0) return false;
    size_t dollar = stored.find('$', prefix.size());
    if (dollar == std::string::npos) return false;
    std::vector<unsigned char> salt;
    if (!unhex(stored.substr(prefix.size(), dollar - prefix.size()), salt)) return false;
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), kPasswordRounds, EVP_sha256(), sizeof key, key) != 1)
        return false;
    return sameText(hex(key, sizeof key), stored.substr(dollar + 1));
}

// The records of a post text, "|" between them, empty ones left out.
std::multiset<std::string> postRecords(const std::string& text) {
    std::multiset<std::string> records;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) records.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return records;
}

// A player's save may take gifts out of the account (collect them), never put any in: a post
// text only loses records, and a season reward is only marked collected.
bool collects(const std::string& field, const std::string& stored, const std::string& next) {
    if (field == "arena_reward") return next == "0" || next.empty() || next == stored;
    const std::multiset<std::string> have = postRecords(stored);
    std::multiset<std::string> left = have;
    for (const std::string& record : postRecords(next)) {
        auto found = left.find(record);
        if (found == left.end()) return false;
        left.erase(found);
    }
    return true;
}

// A gift's claim takes something: a post text that loses no record, or a season reward marked
// collected that was collected already, is another device of the account asking a second time.
bool takesAGift(const std::string& field, const std::string& stored, const std::string& next) {
    if (field == "arena_reward") return stored != "0" && !stored.empty();
    return postRecords(next).size() < postRecords(stored).size();
}

// List texts use "," and "_" (maps) or "," and "|" (rankings) as separators.
std::string listSafe(std::string text, const char* separators) {
    for (char& c : text)
        if (strchr(separators, c)) c = ' ';
    return text;
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT64_MAX : INT64_MIN;
}

uint64_t distance(int64_t a, int64_t b) {
    return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                 : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

// The raid rules the game plays by: the defender's trophy change and the share of a
// resource that the stars take. The difference is taken in checked arithmetic and the
// change stays within 100 either way.
int64_t raidTrophyChange(int64_t mine, int64_t theirs, bool won) {
    const double gap = static_cast<double>(std::clamp<int64_t>(saturatingSub(theirs, mine), -1000, 1000));
    int64_t t;
    if (won && theirs < mine)
        t = -10;
    else if (won)
        t = static_cast<int64_t>(-0.3 * std::min(gap, 100.0) - 1.0);
    else if (theirs > mine)
        t = 10;
    else
        t = std::llabs(static_cast<int64_t>(0.3 * gap + 1.0));
    return std::clamp<int64_t>(t, -100, 100);
}

int64_t raidLoot(int64_t held, int64_t stars) {
    if (stars >= 3) return held;
    return static_cast<int64_t>(static_cast<double>(held) * static_cast<double>(stars) * 0.33);
}

// What a raid may win of a stock, as the game reckons it from the reply that showed the base (in
// single precision, truncated): half from a search, 30% up to 500 from a base read by id, nothing
// on a revenge.
int64_t lootable(int64_t stock, GameCommands::HandOut kind) {
    const float held = static_cast<float>(std::clamp<int64_t>(stock, 0, FieldLimits::kMaxResource));
    switch (kind) {
        case GameCommands::HandOut::Search:
            return static_cast<int64_t>(held * 0.5f);
        case GameCommands::HandOut::Read:
            return std::min<int64_t>(static_cast<int64_t>(held * 0.3f), 500);
        case GameCommands::HandOut::Revenge:
            return 0;
    }
    return 0;
}

// The stars a raid report stands for. The report says what the raid took and whether it was won
// (trophy -1) or lost (0), not what fell; and its loot cannot bound its stars, for a report may
// claim less than its stars would take. So the stars, 0 to 3, count only when the report's own
// outcome agrees: a report marked lost has none. What the stars may take is bounded apart from them,
// by what the hand-out let the raid win.
int64_t standingStars(const FormDecoder& form) {
    if (form.has("trophy") && form.get("trophy") == "0") return 0;
    return std::clamp<int64_t>(toInteger(form.get("star")), 0, 3);
}

// A raid is reported within this long of its hand-out, or not at all, and holds its base from
// other raiders meanwhile: the game's raid lasts 180 s, and its scene opens and its result is sent
// within the rest.
constexpr int64_t kRaidSeconds = 5 * 60;
// No won raid is over sooner: its scene opens, its deck lands and its units take a building.
// A base that lost a raid is handed out to no one for this long after the report.
constexpr int64_t kRaidRestSeconds = 30 * 60;

// The defence record keeps this many raids, newest last.
constexpr size_t kDefenceRecordEntries = 50;

std::string appendRecord(const std::string& history, const std::string& record) {
    std::string joined = history.empty() ? record : history + "_" + record;
    size_t entries = static_cast<size_t>(std::count(joined.begin(), joined.end(), '_')) + 1;
    size_t start = 0;
    while (entries > kDefenceRecordEntries) {
        start = joined.find('_', start) + 1;
        --entries;
    }
    return joined.substr(start);
}

} // namespace

bool GameCommands::Caller::owns(const GameDatabase::Account& target) const { return known && account.id == target.id; }

GameCommands::GameCommands(GameDatabase& database, VersionSettings version, std::function<int64_t()> clock)
    : _db(database), _version(std::move(version)), _clock(std::move(clock)) {}

std::string GameCommands::formatTime(int64_t time) {
    time_t seconds = static_cast<time_t>(time < 1 ? 0 : time);
    struct tm parts;
    gmtime_r(&seconds, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

int64_t GameCommands::parseTime(const std::string& text) {
    if (text.size() < 19) return 0;
    struct tm parts = {};
    parts.tm_year = atoi(text.substr(0, 4).c_str()) - 1900;
    parts.tm_mon = atoi(text.substr(5, 2).c_str()) - 1;
    parts.tm_mday = atoi(text.substr(8, 2).c_str());
    parts.tm_hour = atoi(text.substr(11, 2).c_str());
    parts.tm_min = atoi(text.substr(14, 2).c_str());
    parts.tm_sec = atoi(text.substr(17, 2).c_str());
    return static_cast<int64_t>(timegm(&parts));
}

std::string GameCommands::secretHash(const std::string& secret) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
    return hex(digest, sizeof digest);
}

bool GameCommands::isPlainResource(const Request& request) const {
    return request.method == "GET" && (request.path == "/time" || request.path == "/checkVersion");
}

Reply GameCommands::handle(const Request& request) {
    if (request.method == "GET" && request.path == "/time") {
        Reply reply;
        reply.contentType = "text/plain";
        reply.body = formatTime(_clock());
        return reply;
    }
    if (request.method == "GET" && request.path == "/checkVersion") return checkVersion();
    const std::string prefix = "/qx/";
    const std::string& path = request.path;
    if (request.method == "POST" && path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size() + 1 &&
        path.back() == '/') {
        std::string word = path.substr(prefix.size(), path.size() - prefix.size() - 1);
        if (word.find('/') == std::string::npos) {
            return inSavepoint([&] {
                _request = &request;
                Caller caller = identify(request.authorization);
                Reply reply = command(word, FormDecoder(request.body), caller);
                _request = nullptr;
                return reply;
            });
        }
    }
    if (request.fromRelay && request.path == "pvpresult")
        return inSavepoint([&] { return recordPvpResult(FormDecoder(request.body)); });
    Reply reply;
    reply.status = 404;
    reply.body = "{\"error\":\"not found\"}";
    reply.refused = true;
    return reply;
}

Reply GameCommands::inSavepoint(const std::function<Reply()>& run) {
    if (!_db.savepoint()) return error("database failure");
    Reply reply = run();
    if (reply.refused) {
        _db.rollbackToSavepoint();
    } else if (!_db.release()) {
        _db.rollbackToSavepoint();
        return error("database failure");
    }
    return reply;
}

int64_t GameCommands::pvpTrophyChange(bool won, int64_t mine, int64_t theirs) {
    if (won) return mine < theirs ? 10 : 3;
    return mine > theirs ? -10 : -3;
}

Request GameCommands::pvpResult(int64_t account, bool won, int64_t mine, int64_t theirs) {
    Request request;
    request.method = "POST";
    request.path = "pvpresult";
    request.fromRelay = true;
    request.body = "account=" + std::to_string(account) + "&won=" + (won ? "1" : "0") +
                   "&mine=" + std::to_string(mine) + "&theirs=" + std::to_string(theirs);
    return request;
}

// One player's side of a PvP battle the relay saw decided: the change follows from the trophies
// both were shown when they met and moves what the account holds now, within 0..100,000.
Reply GameCommands::recordPvpResult(const FormDecoder& form) {
    GameDatabase::Account account;
    int64_t mine = 0, theirs = 0;
    if (!_db.findById(toInteger(form.get("account"), -1), account)) return error("no user");
    if (!FieldLimits::integerIn(form.get("mine"), 0, FieldLimits::kMaxTrophies, mine) ||
        !FieldLimits::integerIn(form.get("theirs"), 0, FieldLimits::kMaxTrophies, theirs))
        return error("invalid value");
    const bool won = form.get("won") == "1";
    const int64_t rule = pvpTrophyChange(won, mine, theirs);
    // Trophies change hands: a winner gains no more than the loser had to lose.
    const int64_t change = won ? std::min(rule, theirs) : -std::min(-rule, mine);
    std::string stored;
    int64_t now = FieldLimits::kStartingPvpTrophies;
    if (_db.getField(account.id, "multiplay_trophy", stored))
        now = std::clamp<int64_t>(toInteger(stored), 0, FieldLimits::kMaxTrophies);
    const int64_t after = std::clamp<int64_t>(now + change, 0, FieldLimits::kMaxTrophies);
    if (!_db.setField(account.id, "multiplay_trophy", std::to_string(after))) return error("database failure");
    return result("ok");
}

void GameCommands::hashPassword(Request& request) {
    request.passwordHash = pbkdf2Hash(FormDecoder(request.body).get("password"));
}

void GameCommands::checkPassword(Request& request, const Reply& asked) {
    request.checkedAgainst = asked.checkPassword;
    request.passwordMatches = passwordMatches(FormDecoder(request.body).get("password"), asked.checkPassword);
}

bool GameCommands::refusedEarly(const Request& request, Reply& reply) {
    if (request.method != "POST" || request.path != "/qx/restoreuser/") return false;
    const int64_t id = toInteger(FormDecoder(request.body).get("id"), -1);
    const int64_t now = _clock();
    std::lock_guard<std::mutex> lock(_limitsMutex);
    const int64_t wait = tryWait(std::to_string(id), request.address, knows(id, request.address, now), now);
    if (wait <= 0) return false;
    reply = limited(wait);
    return true;
}

int64_t GameCommands::tryWait(const std::string& account, const std::string& address, bool known,
                              int64_t now) const {
    int64_t wait = std::max(_pairTries.wait(pairKey(account, address), now), _addressTries.wait(address, now));
    if (suspect(address, known, now)) wait = std::max(wait, _accountTries.wait(account, now));
    return wait;
}

bool GameCommands::suspect(const std::string& address, bool known, int64_t now) const {
    return !known && _addressTries.hasTries(address, now);
}

void GameCommands::know(int64_t account, const std::string& address) {
    const int64_t now = _clock();
    std::lock_guard<std::mutex> lock(_limitsMutex);
    _known.know(account, address, now);
}

bool GameCommands::knows(int64_t account, const std::string& address, int64_t now) const {
    return _known.knows(account, address, now);
}

GameCommands::PasswordCheck GameCommands::passwordCheck(int64_t account, const std::string& stored, Reply& reply) {
    const std::string accountKey = std::to_string(account);
    const std::string& address = _request->address;
    const std::string pair = pairKey(accountKey, address);
    if (!stored.empty() && _request->checkedAgainst == stored) {
        if (!_request->passwordMatches) return PasswordCheck::Wrong;
        {
            std::lock_guard<std::mutex> lock(_limitsMutex);
            // Whoever knows the password starts again from the address; the account's count of
            // others' wrong tries stays.
            _pairTries.succeeded(pair);
            _addressTries.succeeded(address);
        }
        know(account, address);
        return PasswordCheck::Matches;
    }
    const int64_t now = _clock();
    std::lock_guard<std::mutex> lock(_limitsMutex);
    const bool known = knows(account, address, now);
    const int64_t wait = tryWait(accountKey, address, known, now);
    if (wait > 0) {
        reply = limited(wait);
        return PasswordCheck::Replied;
    }
    const bool checkLast = suspect(address, known, now);
    // Counted as failed until the check proves it right; logged once a wait begins, not per refusal.
    if (!known) _accountTries.tried(accountKey, now);
    _pairTries.tried(pair, now);
    _addressTries.tried(address, now);
    const int64_t next = tryWait(accountKey, address, known, now);
    if (next > 0)
        fprintf(stderr, "skirmora-server: password tries on account %s from %s wait %lld s from now\n",
                accountKey.c_str(), address.c_str(), static_cast<long long>(next));
    reply = error("password not checked yet");
    reply.checkPassword = stored;
    reply.checkLast = checkLast;
    return PasswordCheck::Replied;
}

bool GameCommands::mayRegister(Reply& reply) {
    const int64_t now = _clock();
    std::lock_guard<std::mutex> lock(_limitsMutex);
    const int64_t wait = _registrations.wait(_request->address, now);
    if (wait > 0) {
        reply = limited(wait);
        return false;
    }
    _registrations.tried(_request->address, now);
    const int64_t next = _registrations.wait(_request->address, now);
    if (next > 0)
        fprintf(stderr, "skirmora-server: registrations from %s wait %lld s from now\n", _request->address.c_str(),
                static_cast<long long>(next));
    return true;
}

GameCommands::Caller GameCommands::identify(const std::string& authorization) {
    Caller caller;
    const std::string scheme = "Bearer ";
    if (authorization.compare(0, scheme.size(), scheme) != 0) return caller;
    caller.secret = authorization.substr(scheme.size());
    while (!caller.secret.empty() && caller.secret.back() == ' ') caller.secret.pop_back();
    if (caller.secret.empty()) return caller;
    caller.hash = secretHash(caller.secret);
    caller.known = _db.findBySecretHash(caller.hash, caller.account);
    if (caller.known && _request) know(caller.account.id, _request->address);
    return caller;
}

Reply GameCommands::command(const std::string& word, const FormDecoder& form, const Caller& caller) {
    if (word == "saveuser") return saveUser(form, caller);
    if (word == "rename") return rename(form, caller);
    if (word == "getuserdata") return getUserData(form, caller);
    if (word == "checkplayid") return checkPlayId(form);
    if (word == "restoreuser") return restoreUser(form);
    if (word == "findmatch") return findMatch(form, caller);
    if (word == "findtopplayers") return findTopPlayers(form);
    if (word == "addshield") return addShield(form, caller);
    if (word == "getarnrank") return arenaRank(form);
    if (word == "arnsv") return arenaSave(form, caller);
    if (word == "getp6rank") return heroArenaRank(6, form);
    if (word == "getp12rank") return heroArenaRank(12, form);
    if (word == "p6findmatch") return heroArenaFind(6, form);
    if (word == "p12findmatch") return heroArenaFind(12, form);
    if (word == "p6sv") return heroArenaSave(6, form, caller);
    if (word == "p12sv") return heroArenaSave(12, form, caller);
    if (word == "usmpupload") return uploadMap(form, caller);
    if (word == "usmpdelete") return deleteMap(form, caller);
    if (word == "getusmprecent") return listMaps(0);
    if (word == "getusmptrophy") return listMaps(1);
    if (word == "getusmplike") return listMaps(2);
    if (word == "getusmpget") return getMap(form);
    if (word == "setusmpresult") return mapResult(form, caller);
    if (word == "adddefencerecord") return addDefenceRecord(form, caller);
    return error("unknown command");
}

bool GameCommands::findAccount(const FormDecoder& form, GameDatabase::Account& account, bool recordFirst) {
    std::string rid = form.get("_id");
    if (recordFirst && rid.size() >= 2 && _db.findByRid(rid, account)) return true;
    std::string id = form.get("id");
    return !id.empty() && _db.findById(toInteger(id, -1), account);
}

Reply GameCommands::saveUser(const FormDecoder& form, const Caller& caller) {
    if (form.has("password") && form.has("confirm") && form.get("password") != form.get("confirm"))
        return error("password mismatch");
    // The whole save is checked before anything is written: it is taken whole or refused whole.
    size_t saved = 0;
    for (const auto& field : form.fields()) {
        if (isIdentityField(field.first) || field.first == "name") continue;
        if (++saved > FieldLimits::kMaxFields) return error("too many fields");
        std::string refusal = FieldLimits::check(field.first, field.second);
        if (!refusal.empty()) return error(refusal);
        if (RewardClaims::isClaim(field.first) && !RewardClaims::readable(field.second)) return error("invalid value");
    }
    GameDatabase::Account account;
    std::string issued;
    // A password is hashed only for a save that may go, once its limits and ownership are checked, so
    // that a refused one costs no hashing.
    const bool hashMissing = form.has("password") && _request->passwordHash.empty();
    // A claim by the account's password keeps the stored hash: it is of the same password.
    bool keepsPassword = false;
    bool registering = !findAccount(form, account);
    if (registering) {
        // A save without a known account registers a new one under the given name.
        std::string name = form.get("name");
        if (!NameRule::accepts(name)) return error("save failed");
        if (_db.nameTaken(name, 0)) return error("same name exist");
        // A run with the hash it asked for was counted when it asked.
        Reply refusal;
        if (_request->passwordHash.empty() && !mayRegister(refusal)) return refusal;
        if (hashMissing) return hashFirst();
        issued = GameDatabase::randomHex(32);
        if (issued.empty() || !_db.create(name, _clock(), secretHash(issued), account))
            return error("database failure");
        know(account.id, _request->address);
    } else if (!account.secretHash.empty()) {
        if (!caller.owns(account)) return error(kNotOwner);
        if (hashMissing) return hashFirst();
    } else {
        // An account from before secrets is claimed by its password, or by its first save when it has none.
        std::string stored;
        if (_db.getField(account.id, "password", stored)) {
            Reply reply;
            switch (passwordCheck(account.id, stored, reply)) {
                case PasswordCheck::Replied:
                    return reply;
                case PasswordCheck::Wrong:
                    return error(kNotOwner);
                case PasswordCheck::Matches:
                    keepsPassword = true;
                    break;
            }
        } else if (hashMissing) {
            return hashFirst();
        }
        issued = GameDatabase::randomHex(32);
        if (issued.empty() || !_db.setSecretHash(account.id, secretHash(issued))) return error("database failure");
    }
    // A stock whose figure the device knew wrong comes from an older copy: the rest of the save goes,
    // that stock keeps the server's figure, which the reply gives back.
    std::map<std::string, int64_t> stale;
    if (!registering)
        for (const Stock& stock : kStocks) {
            int64_t held = 0;
            if (staleStock(_db, account.id, form, stock, held)) stale[stock.field] = held;
        }
    // A reward claimed from an older copy would be recorded while its payment is not: the save is
    // refused whole, and the device, told the server's figures, may claim it again.
    if (!stale.empty())
        for (const auto& field : form.fields())
            if (claimsAReward(field.first)) {
                JsonReply refusal;
                refusal.text("error", "stale copy");
                for (const auto& figure : stale) refusal.integer(figure.first.c_str(), figure.second);
                return refusal.done();
            }
    for (const auto& field : form.fields()) {
        if (isIdentityField(field.first) || (field.first == "name" && registering)) continue;
        if (FieldLimits::keptByServer(field.first) || isKnownFigure(field.first) || stale.count(field.first)) continue;
        if (field.first == "name") {
            if (!NameRule::accepts(field.second)) return error("save failed");
            if (_db.nameTaken(field.second, account.id)) return error("same name exist");
            if (!_db.setName(account.id, field.second)) return error("database failure");
            continue;
        }
        if (field.first == "post" || field.first == "arena_reward") {
            std::string stored;
            _db.getField(account.id, field.first, stored);
            if (!collects(field.first, stored, field.second)) return error("gifts are granted by the server");
            if (!takesAGift(field.first, stored, field.second)) return error("already claimed");
        }
        if (RewardClaims::isClaim(field.first)) {
            // A reward's record only grows: what one device of the account took, another cannot take again.
            std::string stored;
            _db.getField(account.id, field.first, stored);
            if (!RewardClaims::advances(stored, field.second)) return error("already claimed");
        }
        if (!_db.setField(account.id, field.first, field.second)) return error("database failure");
    }
    if (form.has("password") && !keepsPassword) {
        const std::string& hash = _request->passwordHash;
        if (hash.empty() || !_db.setField(account.id, "password", hash)) return error("database failure");
    }
    JsonReply reply;
    if (registering)
        reply.text("result", std::to_string(account.id)).text("_id", account.rid);
    else
        reply.text("result", "ok");
    if (!issued.empty()) reply.text("secret", issued);
    if (!stale.empty()) {
        reply.text("refused", "stale copy");
        for (const auto& figure : stale) reply.integer(figure.first.c_str(), figure.second);
    }
    return reply.done();
}

Reply GameCommands::rename(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("save failed");
    if (!caller.owns(account)) return error(kNotOwner);
    std::string name = form.get("name");
    if (!NameRule::accepts(name) || _db.nameTaken(name, account.id)) return error("same name exist");
    if (!_db.setName(account.id, name)) return error("database failure");
    return result(name);
}

Reply GameCommands::getUserData(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    const bool owner = caller.owns(account);
    // A player who looks up another's base may raid it (a revenge, a raid from the rankings); the
    // game asks a revenge's base with its shield's end, and its other reads without.
    bool handedOut = false;
    if (!owner && caller.known) {
        std::string gold, tree;
        _db.getField(account.id, "gold", gold);
        _db.getField(account.id, "tree", tree);
        const HandOut kind = form.get("shield_end") == "1" ? HandOut::Revenge : HandOut::Read;
        if (!handOutRaid(caller.account.id, account, toInteger(gold), toInteger(tree), kind, handedOut))
            return error("database failure");
    }
    JsonReply reply;
    reply.text("id", std::to_string(account.id)).text("_id", account.rid);
    // Whether this read is a raid the server will take a report of: a base shielded, resting or
    // held by another raider is shown, but not raided now.
    if (!owner) reply.boolean("raid", handedOut);
    std::set<std::string> written = {"id", "_id"};
    for (const auto& field : form.fields()) {
        const std::string& name = field.first;
        if (isIdentityField(name) || field.second != "1" || !written.insert(name).second) continue;
        if (!owner && !isPublicMember(name)) continue;
        std::string value;
        bool stored = _db.getField(account.id, name, value);
        if (name == "name") {
            reply.text("name", account.name);
        } else if (name == "first_launch_date") {
            reply.text("first_launch_date", formatTime(account.created)).text("time", formatTime(_clock()));
        } else if (name == "pvp6Ticket" || name == "pvp12Ticket") {
            reply.integer(name.c_str(), stored ? toInteger(value) : 3);
        } else if (name == "trophy" || name == "ban" || name == "rewarded_index") {
            reply.integer(name.c_str(), toInteger(value));
        } else if (!owner && (name == "gold" || name == "tree")) {
            // Another's base that never saved its stock answers none, as a search does: raids read it.
            reply.integer(name.c_str(), toInteger(value));
        } else if (!stored) {
            continue;
        } else if (integerMembers().count(name)) {
            reply.integer(name.c_str(), toInteger(value));
        } else {
            reply.text(name.c_str(), value);
        }
    }
    return reply.done();
}

Reply GameCommands::checkPlayId(const FormDecoder& form) {
    GameDatabase::Account account;
    std::string playId = form.get("playid");
    if (!playId.empty() && _db.findByField("playid", playId, account)) return result(std::to_string(account.id));
    return result("-1");
}

// A player's account on another device: the account's id alone names it but does not hand it
// over; its password does, and the device then gets a secret of its own.
Reply GameCommands::restoreUser(const FormDecoder& form) {
    GameDatabase::Account account;
    std::string stored;
    if (!_db.findById(toInteger(form.get("id"), -1), account)) return error("no user");
    // An account registered without a password is not handed over by an empty one: its id is shown
    // on screen and counts up from 1000.
    if (form.get("password").empty()) return error("wrong password");
    if (!_db.getField(account.id, "password", stored)) return error("wrong password");
    Reply reply;
    switch (passwordCheck(account.id, stored, reply)) {
        case PasswordCheck::Replied:
            return reply;
        case PasswordCheck::Wrong:
            return error("wrong password");
        case PasswordCheck::Matches:
            break;
    }
    const std::string issued = GameDatabase::randomHex(32);
    if (issued.empty() || !_db.addDeviceSecretHash(account.id, secretHash(issued))) return error("database failure");
    return JsonReply()
        .text("result", std::to_string(account.id))
        .text("_id", account.rid)
        .text("name", account.name)
        .text("secret", issued)
        .done();
}

Reply GameCommands::findMatch(const FormDecoder& form, const Caller& caller) {
    int64_t self = toInteger(form.get("id"), -1);
    int64_t trophy = toInteger(form.get("trophy"));
    GameDatabase::Account best;
    const int64_t now = _clock();
    if (!_db.findOpponent(self, trophy, formatTime(now), now - kRaidSeconds, best)) return error("no match");
    JsonReply reply;
    reply.text("id", std::to_string(best.id)).text("_id", best.rid).text("name", best.name);
    int64_t shown[3] = {0, 0, 0};
    const char* numbers[3] = {"trophy", "gold", "tree"};
    for (int i = 0; i < 3; ++i) {
        std::string value;
        _db.getField(best.id, numbers[i], value);
        shown[i] = toInteger(value);
        reply.integer(numbers[i], shown[i]);
    }
    // The one raid the searcher may report.
    bool handedOut = false;
    if (caller.known && caller.account.id != best.id &&
        !handOutRaid(caller.account.id, best, shown[1], shown[2], HandOut::Search, handedOut))
        return error("database failure");
    for (const char* name : {"deck", "hdck", "heropos", "buildings"}) {
        std::string value;
        if (_db.getField(best.id, name, value)) reply.text(name, value);
    }
    return reply.done();
}

bool GameCommands::mayBeRaided(int64_t defender, int64_t raider, int64_t now) {
    for (const char* name : {"shield_end", "raid_rest_end"}) {
        std::string until;
        if (_db.getField(defender, name, until) && parseTime(until) > now) return false;
    }
    return !_db.raidUnderWay(defender, raider, now - kRaidSeconds);
}

bool GameCommands::handOutRaid(int64_t raider, const GameDatabase::Account& defender, int64_t gold, int64_t tree,
                               HandOut kind, bool& handedOut) {
    handedOut = false;
    // A raider holds one raid at a time: a new read or search lets go of the last.
    if (!_db.dropRaid(raider)) return false;
    const int64_t now = _clock();
    if (!mayBeRaided(defender.id, raider, now)) return true;
    GameDatabase::Raid raid;
    raid.issued = now;
    raid.gold = lootable(gold, kind);
    raid.tree = lootable(tree, kind);
    handedOut = _db.recordRaid(raider, defender.id, raid);
    return handedOut;
}

Reply GameCommands::findTopPlayers(const FormDecoder& form) {
    int64_t count = std::clamp<int64_t>(toInteger(form.get("count"), 10), 0, 100);
    JsonReply reply;
    JsonWriter& writer = reply.writer();
    writer.Key("result");
    writer.StartArray();
    for (const auto& entry : _db.topPlayers(count)) {
        writer.StartObject();
        writer.Key("id");
        writer.String(std::to_string(entry.account.id).c_str());
        writer.Key("name");
        writer.String(entry.account.name.data(), static_cast<rapidjson::SizeType>(entry.account.name.size()));
        writer.Key("trophy");
        writer.Int64(entry.trophy);
        writer.EndObject();
    }
    writer.EndArray();
    return reply.done();
}

Reply GameCommands::addShield(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    if (!caller.owns(account)) return error(kNotOwner);
    int64_t hours = 0, gem = 0, known = 0;
    if (!FieldLimits::integerIn(form.get("hour"), 0, 24 * 365, hours)) return error("invalid value");
    if (form.has("gem") && !FieldLimits::integerIn(form.get("gem"), 0, FieldLimits::kMaxResource, gem))
        return error("invalid value");
    if (form.has("known_gem") && !FieldLimits::integerIn(form.get("known_gem"), 0, FieldLimits::kMaxResource, known))
        return error("invalid value");
    // A shield paid from an older copy's gems is not bought: the device takes the server's figure.
    int64_t held = 0;
    if (staleStock(_db, account.id, form, kStocks[2], held))
        return JsonReply().text("error", "stale copy").integer("gem", held).done();
    std::string current;
    int64_t start = _clock();
    if (_db.getField(account.id, "shield_end", current)) start = std::max(start, parseTime(current));
    // Shields stack, up to a year ahead.
    std::string end = formatTime(std::min(start + hours * 3600, _clock() + 24 * 365 * 3600));
    if (!_db.setField(account.id, "shield_end", end)) return error("database failure");
    if (form.has("gem") && !_db.setField(account.id, "gem", form.get("gem"))) return error("database failure");
    return result(end);
}

Reply GameCommands::arenaRank(const FormDecoder& form) {
    GameDatabase::Account account;
    bool known = findAccount(form, account);
    auto ranking = _db.arenaRanking(0);
    // "NAME_SECONDS," for each of the first fifty; the player's place counts from 0.
    std::string names;
    int you = -1;
    for (size_t i = 0; i < ranking.size(); ++i) {
        if (i < 50) names += listSafe(ranking[i].name, ",_") + "_" + std::to_string(ranking[i].score) + ",";
        if (known && ranking[i].account == account.id) you = static_cast<int>(i);
    }
    JsonReply reply;
    reply.text("names", names).integer("total", static_cast<int64_t>(ranking.size()));
    if (you >= 0) reply.integer("you", you);
    return reply.done();
}

Reply GameCommands::arenaSave(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    if (!caller.owns(account)) return error(kNotOwner);
    int64_t score = 0, best = 0;
    if (!FieldLimits::integerIn(form.get("score"), FieldLimits::kMinArenaSeconds, FieldLimits::kMaxArenaSeconds, score))
        return error("invalid value");
    std::string name = form.get("name", account.name);
    if (!NameRule::isClean(name)) return error("save failed");
    if (name.size() > FieldLimits::kMaxKeyLength) return error("invalid value");
    // A record is a time: a slower one never replaces the faster.
    if (_db.arenaScore(0, account.id, best)) score = std::min(score, best);
    if (!_db.saveArenaScore(0, account.id, name, score, "")) return error("database failure");
    return JsonReply().text("result", "ok").text("arenarid", account.rid).done();
}

int64_t GameCommands::heroArenaWeek() const {
    // Weeks begin on Sunday at 00:00 UTC, as the game counts them; 1970-01-01 was a Thursday.
    const int64_t days = _clock() / 86400;
    return (days + 4) / 7;
}

int64_t GameCommands::heroArenaTrophies(int arena, int64_t account) {
    std::string week;
    int64_t score = 0;
    _db.getField(account, arena == 12 ? "pvp12_week" : "pvp6_week", week);
    if (week.empty() || toInteger(week, -1) != heroArenaWeek() || !_db.arenaScore(arena, account, score))
        return kHeroArenaWeekStart;
    return score;
}

Reply GameCommands::heroArenaRank(int arena, const FormDecoder& form) {
    GameDatabase::Account account;
    bool known = findAccount(form, account);
    auto ranking = _db.arenaRanking(arena);
    std::string names;
    int64_t place = -1;
    for (size_t i = 0; i < ranking.size(); ++i) {
        if (i < 50) {
            if (!names.empty()) names += ",";
            names += listSafe(ranking[i].name, ",|") + "|" + std::to_string(ranking[i].score) + "|" +
                     listSafe(ranking[i].data, ",|");
        }
        // The place counts from 0, as the colosseum's does: the game shows it plus one.
        if (known && ranking[i].account == account.id) place = static_cast<int64_t>(i);
    }
    JsonReply reply;
    reply.text("names", names).integer("total", static_cast<int64_t>(ranking.size()));
    // The account's trophies as the server counts them this week (place -1: not ranked).
    if (known) reply.text("you", std::to_string(place) + "|" + std::to_string(heroArenaTrophies(arena, account.id)));
    return reply.done();
}

Reply GameCommands::heroArenaFind(int arena, const FormDecoder& form) {
    int64_t trophy = toInteger(form.get("trophy"));
    auto ranking = _db.arenaRanking(arena);
    const GameDatabase::ArenaEntry* best = nullptr;
    for (const auto& entry : ranking)
        if (!entry.data.empty() && (!best || distance(entry.score, trophy) < distance(best->score, trophy)))
            best = &entry;
    if (!best) return error("no match");
    return JsonReply().integer("trophy", best->score).text("data", best->data).text("name", best->name).done();
}

Reply GameCommands::heroArenaSave(int arena, const FormDecoder& form, const Caller& caller) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    if (!caller.owns(account)) return error(kNotOwner);
    int64_t score = 0, opponent = 0, held = 0;
    const std::string outcome = form.get("result");
    if (outcome.empty()) {
        // An older game sends its own count.
        if (!FieldLimits::integerIn(form.get("trophy"), 0, FieldLimits::kMaxHeroArenaTrophies, score))
            return error("invalid value");
    } else {
        // The count moves from the server's own by the game's rule against the opponent's trophies.
        if ((outcome != "win" && outcome != "loss") ||
            !FieldLimits::integerIn(form.get("opponent"), 0, FieldLimits::kMaxHeroArenaTrophies, opponent))
            return error("invalid value");
        held = heroArenaTrophies(arena, account.id);
        const int64_t change = outcome == "win" ? (held < opponent ? 10 : 3) : (held > opponent ? -10 : -3);
        score = std::clamp<int64_t>(held + change, 0, FieldLimits::kMaxHeroArenaTrophies);
    }
    std::string name = form.get("name", account.name);
    if (!NameRule::isClean(name)) return error("save failed");
    std::string data = form.get("data");
    if (name.size() > FieldLimits::kMaxKeyLength || data.size() > FieldLimits::kMaxTextLength)
        return error("invalid value");
    if (!_db.saveArenaScore(arena, account.id, name, score, data) ||
        !_db.setField(account.id, arena == 12 ? "pvp12_week" : "pvp6_week", std::to_string(heroArenaWeek())))
        return error("database failure");
    JsonReply reply;
    reply.text("result", "ok").integer("trophy", score);
    if (!outcome.empty()) reply.integer("change", score - held);
    return reply.done();
}

Reply GameCommands::uploadMap(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Map map;
    map.name = form.get("mapname");
    map.data = form.get("mapdata");
    map.userId = form.get("userid");
    map.userName = form.get("username");
    if (map.name.empty() || map.data.empty() || !NameRule::isClean(map.userName)) return result("fail");
    if (!caller.known || map.userId != std::to_string(caller.account.id)) return error(kNotOwner);
    if (map.name.size() > FieldLimits::kMaxKeyLength || map.data.size() > FieldLimits::kMaxMapLength)
        return error("too large");
    if (_db.mapNameTaken(map.name)) return error("map exist");
    if (!_db.insertMap(map)) return error("database failure");
    return result("upload success");
}

Reply GameCommands::deleteMap(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Map map;
    if (!_db.findMap(form.get("_id"), map)) return JsonReply().boolean("result", false).done();
    if (!caller.known || map.userId != std::to_string(caller.account.id)) return error(kNotOwner);
    return JsonReply().boolean("result", _db.deleteMap(map.rid)).done();
}

Reply GameCommands::listMaps(int order) {
    std::string maps;
    for (const auto& map : _db.listMaps(order, 100)) {
        if (!maps.empty()) maps += ",";
        maps += map.rid + "_" + listSafe(map.name, ",_") + "_" + std::to_string(map.likes) + "_" +
                std::to_string(map.successes) + "_" + std::to_string(map.dislikes) + "_" + std::to_string(map.fails) +
                "_" + listSafe(map.userName, ",_");
    }
    return JsonReply().text("maps", maps).done();
}

Reply GameCommands::getMap(const FormDecoder& form) {
    GameDatabase::Map map;
    if (!_db.findMap(form.get("_id"), map)) return error("no map");
    return JsonReply().text("mapdata", map.data).text("mapname", map.name).done();
}

Reply GameCommands::mapResult(const FormDecoder& form, const Caller& caller) {
    if (!caller.known) return error(kNotOwner);
    auto count = [&](const char* name) {
        return static_cast<int>(std::clamp<int64_t>(toInteger(form.get(name)), 0, 1));
    };
    const std::string rid = form.get("_id");
    const int likes = count("like"), dislikes = count("dislike");
    // One like or dislike per account and map.
    if ((likes || dislikes) && !_db.firstVote(rid, caller.account.id)) return error("already rated");
    // One success or fail per account and map; a replay's result is taken and not counted.
    int successes = count("success"), fails = count("fail");
    if ((successes || fails) && !_db.firstResult(rid, caller.account.id)) successes = fails = 0;
    if (!_db.addMapResult(rid, likes, dislikes, successes, fails)) return error("no map");
    return result("ok");
}

Reply GameCommands::checkVersion() {
    return JsonReply()
        .text("iosVersionCode", _version.versionCode)
        .text("serverMaintenance", _version.maintenance)
        .text("rewardCode", _version.rewardCode)
        .text("rewardMsg", _version.rewardMessage)
        .text("time", formatTime(_clock()))
        .done();
}

// A raid reported by its raider, for a raid the server handed out to it within the raid's length
// (one report per hand-out), a win no sooner than a raid can be won. Only the stars are taken from
// the report, when its outcome agrees (standingStars): the trophy change follows from both
// players' stored trophies by the game's rule and passes from one to the other, as far as the
// loser has them and the winner has room below 100,000; the loot is at most the reported amount,
// what the stars take of what the hand-out let the raid win, and what the defender holds now. The
// defender's numbers are updated, a won raid rests its base, and the raid is appended to its
// defence record ("raider id/raider name/stars/trophies/gold/lumber", joined by "_", newest last).
// The reply gives the raider's trophies after it and the loot its base takes in.
Reply GameCommands::addDefenceRecord(const FormDecoder& form, const Caller& caller) {
    GameDatabase::Account defender, raider;
    if (!findAccount(form, defender, false)) return error("no user");
    if (!_db.findById(toInteger(form.get("enemyid"), -1), raider) || raider.id == defender.id)
        return error("no raider");
    if (!caller.owns(raider)) return error(kNotOwner);
    const char* resources[2] = {"gold", "tree"};
    int64_t reported[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        if (form.has(resources[i]) && !FieldLimits::integerIn(form.get(resources[i]), -FieldLimits::kMaxResource,
                                                              FieldLimits::kMaxResource, reported[i]))
            return error("invalid value");
    GameDatabase::Raid raid;
    if (!_db.takeRaid(raider.id, defender.id, raid)) return error("no raid");
    const int64_t now = _clock();
    if (now - raid.issued > kRaidSeconds) return error("raid expired");
    const int64_t winnable[2] = {raid.gold, raid.tree};
    const int64_t stars = standingStars(form);
    const bool won = stars >= 1;
    // A loss may come at once (a raider who gives up); a win only once a raid could have been fought.
    if (won && now - raid.issued < _leastRaidSeconds) return error("raid too short");

    auto stored = [this](int64_t account, const char* name, int64_t high) {
        std::string value;
        _db.getField(account, name, value);
        return std::clamp<int64_t>(toInteger(value), 0, high);
    };
    const int64_t theirs = stored(defender.id, "trophy", FieldLimits::kMaxTrophies);
    const int64_t mine = stored(raider.id, "trophy", FieldLimits::kMaxTrophies);
    const int64_t t = raidTrophyChange(mine, theirs, won);
    int64_t taken[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const int64_t held = stored(defender.id, resources[i], FieldLimits::kMaxResource);
        taken[i] = won ? std::min<int64_t>({std::llabs(reported[i]), raidLoot(winnable[i], stars), held}) : 0;
        if (!_db.setField(defender.id, resources[i], std::to_string(held - taken[i]))) return error("database failure");
    }
    // Trophies change hands: the defender gains only what the raider has to lose, and the other way.
    const int64_t moved = t > 0 ? std::min({t, mine, FieldLimits::kMaxTrophies - theirs})
                                : -std::min({-t, theirs, FieldLimits::kMaxTrophies - mine});
    if (!_db.setField(defender.id, "trophy", std::to_string(theirs + moved)) ||
        !_db.setField(raider.id, "trophy", std::to_string(mine - moved)))
        return error("database failure");
    if (won && !_db.setField(defender.id, "raid_rest_end", formatTime(now + kRaidRestSeconds)))
        return error("database failure");

    std::string record = listSafe(std::to_string(raider.id), "/_") + "/" + listSafe(raider.name, "/_") + "/" +
                         std::to_string(stars) + "/" + std::to_string(moved) + "/" + std::to_string(-taken[0]) + "/" +
                         std::to_string(-taken[1]);
    std::string history;
    _db.getField(defender.id, "defence_record", history);
    if (!_db.setField(defender.id, "defence_record", appendRecord(history, record))) return error("database failure");
    // The raider's game shows and keeps what was credited: its trophies now and the loot taken.
    return JsonReply()
        .text("result", "ok")
        .integer("trophy", mine - moved)
        .integer("gold", taken[0])
        .integer("tree", taken[1])
        .done();
}

} // namespace skirmora
