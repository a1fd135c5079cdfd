#include "GameCommands.h"

#include "NameRule.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

Reply error(const std::string& text) { return JsonReply().text("error", text).done(); }

Reply result(const std::string& text) { return JsonReply().text("result", text).done(); }

int64_t toInteger(const std::string& text, int64_t fallback = 0) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? fallback : value;
}

// Account members that the client reads as JSON numbers; every other one is text.
const std::set<std::string>& integerMembers() {
    static const std::set<std::string> names = {"trophy",     "arena_clr_cnt", "stage_clr_idx", "gem",
                                                "gold",       "tree",          "ban",           "rewarded_index",
                                                "pvp6Ticket", "pvp12Ticket"};
    return names;
}

// Form fields that name the account or steer the command rather than being saved.
bool isIdentityField(const std::string& name) {
    return name == "_id" || name == "id" || name == "confirm" || name == "password";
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

// Passwords are kept only as a salted PBKDF2 hash.
std::string hashPassword(const std::string& password) {
    unsigned char salt[16];
    unsigned char key[32];
    if (RAND_bytes(salt, sizeof salt) != 1) return "";
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, 100000, EVP_sha256(),
                          sizeof key, key) != 1)
        return "";
    return "pbkdf2-sha256$100000$" + hex(salt, sizeof salt) + "$" + hex(key, sizeof key);
}

// List texts use "," and "_" (maps) or "," and "|" (rankings) as separators.
std::string listSafe(std::string text, const char* separators) {
    for (char& c : text)
        if (strchr(separators, c)) c = ' ';
    return text;
}

// The raid rules the game plays by: the defender's trophy change and the share of a
// resource that the stars take.
int64_t raidTrophyChange(int64_t mine, int64_t theirs, bool won) {
    int64_t t;
    if (won && theirs < mine)
        t = -10;
    else if (won)
        t = static_cast<int64_t>(-0.3 * static_cast<double>(std::min<int64_t>(theirs - mine, 100)) - 1.0);
    else if (theirs > mine)
        t = 10;
    else
        t = std::llabs(static_cast<int64_t>(0.3 * static_cast<double>(theirs - mine) + 1.0));
    return std::clamp<int64_t>(t, -100, 100);
}

int64_t raidLoot(int64_t held, int64_t stars) {
    if (stars >= 3) return held;
    return static_cast<int64_t>(static_cast<double>(held) * static_cast<double>(stars) * 0.33);
}

} // namespace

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

Reply GameCommands::handle(const std::string& method, const std::string& path, const std::string& body) {
    if (method == "GET" && path == "/time") {
        Reply reply;
        reply.contentType = "text/plain";
        reply.body = formatTime(_clock());
        return reply;
    }
    if (method == "GET" && path == "/checkVersion") return checkVersion();
    const std::string prefix = "/qx/";
    if (method == "POST" && path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size() + 1 &&
        path.back() == '/') {
        std::string word = path.substr(prefix.size(), path.size() - prefix.size() - 1);
        if (word.find('/') == std::string::npos) return command(word, FormDecoder(body));
    }
    Reply reply;
    reply.status = 404;
    reply.body = "{\"error\":\"not found\"}";
    return reply;
}

Reply GameCommands::command(const std::string& word, const FormDecoder& form) {
    if (word == "saveuser") return saveUser(form);
    if (word == "rename") return rename(form);
    if (word == "getuserdata") return getUserData(form);
    if (word == "checkplayid") return checkPlayId(form);
    if (word == "findmatch") return findMatch(form);
    if (word == "findtopplayers") return findTopPlayers(form);
    if (word == "addshield") return addShield(form);
    if (word == "getarnrank") return arenaRank(form);
    if (word == "arnsv") return arenaSave(form);
    if (word == "getp6rank") return heroArenaRank(6, form);
    if (word == "getp12rank") return heroArenaRank(12, form);
    if (word == "p6findmatch") return heroArenaFind(6, form);
    if (word == "p12findmatch") return heroArenaFind(12, form);
    if (word == "p6sv") return heroArenaSave(6, form);
    if (word == "p12sv") return heroArenaSave(12, form);
    if (word == "usmpupload") return uploadMap(form);
    if (word == "usmpdelete") return deleteMap(form);
    if (word == "getusmprecent") return listMaps(0);
    if (word == "getusmptrophy") return listMaps(1);
    if (word == "getusmplike") return listMaps(2);
    if (word == "getusmpget") return getMap(form);
    if (word == "setusmpresult") return mapResult(form);
    if (word == "adddefencerecord") return addDefenceRecord(form);
    return error("unknown command");
}

bool GameCommands::findAccount(const FormDecoder& form, GameDatabase::Account& account, bool recordFirst) {
    std::string rid = form.get("_id");
    if (recordFirst && rid.size() >= 2 && _db.findByRid(rid, account)) return true;
    std::string id = form.get("id");
    return !id.empty() && _db.findById(toInteger(id, -1), account);
}

Reply GameCommands::saveUser(const FormDecoder& form) {
    if (form.has("password") && form.has("confirm") && form.get("password") != form.get("confirm"))
        return error("password mismatch");
    GameDatabase::Account account;
    bool registering = !findAccount(form, account);
    if (registering) {
        // A save without a known account registers a new one under the given name.
        std::string name = form.get("name");
        if (!NameRule::accepts(name)) return error("save failed");
        if (_db.nameTaken(name, 0)) return error("same name exist");
        if (!_db.create(name, _clock(), account)) return error("database failure");
    }
    for (const auto& field : form.fields()) {
        if (isIdentityField(field.first) || (field.first == "name" && registering)) continue;
        if (field.first == "name") {
            if (!NameRule::accepts(field.second)) return error("save failed");
            if (_db.nameTaken(field.second, account.id)) return error("same name exist");
            _db.setName(account.id, field.second);
            continue;
        }
        if (!_db.setField(account.id, field.first, field.second)) return error("database failure");
    }
    if (form.has("password")) {
        std::string hash = hashPassword(form.get("password"));
        if (hash.empty() || !_db.setField(account.id, "password", hash)) return error("database failure");
    }
    if (registering) return JsonReply().text("result", std::to_string(account.id)).text("_id", account.rid).done();
    return result("ok");
}

Reply GameCommands::rename(const FormDecoder& form) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("save failed");
    std::string name = form.get("name");
    if (!NameRule::accepts(name) || _db.nameTaken(name, account.id)) return error("same name exist");
    if (!_db.setName(account.id, name)) return error("database failure");
    return result(name);
}

Reply GameCommands::getUserData(const FormDecoder& form) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    JsonReply reply;
    reply.text("id", std::to_string(account.id)).text("_id", account.rid);
    std::set<std::string> written = {"id", "_id"};
    for (const auto& field : form.fields()) {
        const std::string& name = field.first;
        if (isIdentityField(name) || field.second != "1" || !written.insert(name).second) continue;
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

Reply GameCommands::findMatch(const FormDecoder& form) {
    int64_t self = toInteger(form.get("id"), -1);
    int64_t trophy = toInteger(form.get("trophy"));
    int64_t now = _clock();
    bool found = false;
    GameDatabase::Account best;
    int64_t bestDistance = 0;
    for (const auto& account : _db.accounts()) {
        std::string buildings, shield, trophies;
        if (account.id == self || !_db.getField(account.id, "buildings", buildings) || buildings.empty()) continue;
        if (_db.getField(account.id, "shield_end", shield) && parseTime(shield) > now) continue;
        _db.getField(account.id, "trophy", trophies);
        int64_t distance = std::llabs(toInteger(trophies) - trophy);
        if (!found || distance < bestDistance) {
            found = true;
            best = account;
            bestDistance = distance;
        }
    }
    if (!found) return error("no match");
    JsonReply reply;
    reply.text("id", std::to_string(best.id)).text("_id", best.rid).text("name", best.name);
    for (const char* name : {"trophy", "gold", "tree"}) {
        std::string value;
        _db.getField(best.id, name, value);
        reply.integer(name, toInteger(value));
    }
    for (const char* name : {"deck", "hdck", "heropos", "buildings"}) {
        std::string value;
        if (_db.getField(best.id, name, value)) reply.text(name, value);
    }
    return reply.done();
}

Reply GameCommands::findTopPlayers(const FormDecoder& form) {
    int64_t count = std::clamp<int64_t>(toInteger(form.get("count"), 10), 0, 100);
    struct Entry {
        GameDatabase::Account account;
        int64_t trophy;
    };
    std::vector<Entry> entries;
    for (const auto& account : _db.accounts()) {
        std::string trophy;
        _db.getField(account.id, "trophy", trophy);
        entries.push_back({account, toInteger(trophy)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.trophy > b.trophy; });
    JsonReply reply;
    JsonWriter& writer = reply.writer();
    writer.Key("result");
    writer.StartArray();
    for (size_t i = 0; i < entries.size() && static_cast<int64_t>(i) < count; ++i) {
        writer.StartObject();
        writer.Key("id");
        writer.String(std::to_string(entries[i].account.id).c_str());
        writer.Key("name");
        writer.String(entries[i].account.name.data(), static_cast<rapidjson::SizeType>(entries[i].account.name.size()));
        writer.Key("trophy");
        writer.Int64(entries[i].trophy);
        writer.EndObject();
    }
    writer.EndArray();
    return reply.done();
}

Reply GameCommands::addShield(const FormDecoder& form) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    int64_t hours = std::clamp<int64_t>(toInteger(form.get("hour")), 0, 24 * 365);
    std::string current;
    int64_t start = _clock();
    if (_db.getField(account.id, "shield_end", current)) start = std::max(start, parseTime(current));
    std::string end = formatTime(start + hours * 3600);
    _db.setField(account.id, "shield_end", end);
    if (form.has("gem")) _db.setField(account.id, "gem", form.get("gem"));
    return result(end);
}

Reply GameCommands::arenaRank(const FormDecoder& form) {
    GameDatabase::Account account;
    bool known = findAccount(form, account);
    auto ranking = _db.arenaRanking(0);
    std::string names;
    int you = 0;
    for (size_t i = 0; i < ranking.size(); ++i) {
        if (i < 50) {
            if (!names.empty()) names += ",";
            names += listSafe(ranking[i].name, ",|") + "|" + std::to_string(ranking[i].score);
        }
        if (known && ranking[i].account == account.id) you = static_cast<int>(i) + 1;
    }
    JsonReply reply;
    reply.text("names", names).integer("total", static_cast<int64_t>(ranking.size()));
    if (you > 0) reply.integer("you", you);
    return reply.done();
}

Reply GameCommands::arenaSave(const FormDecoder& form) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    int score = static_cast<int>(toInteger(form.get("score")));
    std::string name = form.get("name", account.name);
    if (!NameRule::isClean(name)) return error("save failed");
    auto ranking = _db.arenaRanking(0);
    for (const auto& entry : ranking)
        if (entry.account == account.id && entry.score > score) score = entry.score;
    _db.saveArenaScore(0, account.id, name, score, "");
    return JsonReply().text("result", "ok").text("arenarid", account.rid).done();
}

Reply GameCommands::heroArenaRank(int arena, const FormDecoder& form) {
    GameDatabase::Account account;
    bool known = findAccount(form, account);
    auto ranking = _db.arenaRanking(arena);
    std::string names;
    std::string you;
    for (size_t i = 0; i < ranking.size(); ++i) {
        if (i < 50) {
            if (!names.empty()) names += ",";
            names += listSafe(ranking[i].name, ",|") + "|" + std::to_string(ranking[i].score) + "|" +
                     listSafe(ranking[i].data, ",|");
        }
        if (known && ranking[i].account == account.id)
            you = std::to_string(i + 1) + "|" + std::to_string(ranking[i].score);
    }
    JsonReply reply;
    reply.text("names", names).integer("total", static_cast<int64_t>(ranking.size()));
    if (!you.empty()) reply.text("you", you);
    return reply.done();
}

Reply GameCommands::heroArenaFind(int arena, const FormDecoder& form) {
    int64_t trophy = toInteger(form.get("trophy"));
    auto ranking = _db.arenaRanking(arena);
    const GameDatabase::ArenaEntry* best = nullptr;
    for (const auto& entry : ranking)
        if (!entry.data.empty() && (!best || std::llabs(entry.score - trophy) < std::llabs(best->score - trophy)))
            best = &entry;
    if (!best) return error("no match");
    return JsonReply().integer("trophy", best->score).text("data", best->data).text("name", best->name).done();
}

Reply GameCommands::heroArenaSave(int arena, const FormDecoder& form) {
    GameDatabase::Account account;
    if (!findAccount(form, account)) return error("no user");
    int score = static_cast<int>(toInteger(form.get("trophy")));
    std::string name = form.get("name", account.name);
    if (!NameRule::isClean(name)) return error("save failed");
    if (!_db.saveArenaScore(arena, account.id, name, score, form.get("data"))) return error("database failure");
    return result("ok");
}

Reply GameCommands::uploadMap(const FormDecoder& form) {
    GameDatabase::Map map;
    map.name = form.get("mapname");
    map.data = form.get("mapdata");
    map.userId = form.get("userid");
    map.userName = form.get("username");
    if (map.name.empty() || map.data.empty() || !NameRule::isClean(map.userName)) return result("fail");
    if (_db.mapNameTaken(map.name)) return error("map exist");
    if (!_db.insertMap(map)) return error("database failure");
    return result("upload success");
}

Reply GameCommands::deleteMap(const FormDecoder& form) {
    return JsonReply().boolean("result", _db.deleteMap(form.get("_id"))).done();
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

Reply GameCommands::mapResult(const FormDecoder& form) {
    auto count = [&](const char* name) {
        return static_cast<int>(std::clamp<int64_t>(toInteger(form.get(name)), 0, 1));
    };
    if (!_db.addMapResult(form.get("_id"), count("like"), count("dislike"), count("success"), count("fail")))
        return error("no map");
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

// A raid reported by its raider. Only the stars are taken from the report: the trophy change
// follows from both players' stored trophies, and the loot is at most the reported amount,
// at most what the stars take of what the defender holds. The defender's numbers are
// updated and the raid is appended to its defence record
// ("raider id/raider name/stars/trophies/gold/lumber", joined by "_", newest last).
Reply GameCommands::addDefenceRecord(const FormDecoder& form) {
    GameDatabase::Account defender, raider;
    if (!findAccount(form, defender, false)) return error("no user");
    if (!_db.findById(toInteger(form.get("enemyid"), -1), raider) || raider.id == defender.id)
        return error("no raider");
    const int64_t stars = std::clamp<int64_t>(toInteger(form.get("star")), 0, 3);
    const bool won = stars >= 1;

    std::lock_guard<std::mutex> lock(_raidMutex);
    auto stored = [this](int64_t account, const char* name) {
        std::string value;
        _db.getField(account, name, value);
        return toInteger(value);
    };
    const int64_t theirs = stored(defender.id, "trophy");
    const int64_t t = raidTrophyChange(stored(raider.id, "trophy"), theirs, won);
    int64_t taken[2] = {0, 0};
    const char* resources[2] = {"gold", "tree"};
    for (int i = 0; i < 2; ++i) {
        const int64_t held = std::max<int64_t>(stored(defender.id, resources[i]), 0);
        const int64_t reported = std::llabs(toInteger(form.get(resources[i])));
        taken[i] = won ? std::min(reported, raidLoot(held, stars)) : 0;
        if (!_db.setField(defender.id, resources[i], std::to_string(held - taken[i]))) return error("database failure");
    }
    if (!_db.setField(defender.id, "trophy", std::to_string(std::max<int64_t>(theirs + t, 0))))
        return error("database failure");

    std::string record = listSafe(std::to_string(raider.id), "/_") + "/" + listSafe(raider.name, "/_") + "/" +
                         std::to_string(stars) + "/" + std::to_string(t) + "/" + std::to_string(-taken[0]) + "/" +
                         std::to_string(-taken[1]);
    std::string history;
    _db.getField(defender.id, "defence_record", history);
    if (!_db.setField(defender.id, "defence_record", history.empty() ? record : history + "_" + record))
        return error("database failure");
    return result("ok");
}

} // namespace skirmora
