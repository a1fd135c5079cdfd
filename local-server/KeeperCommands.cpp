/*
 * Edits stored accounts straight through the database: one path appends a record to an account's
 * post field, the other turns the arena ranking into rewards and then clears it. A record's form
 * and the joined field's limits are checked before a transaction opens, so a refused post writes
 * nothing. Both paths return true only after a commit, and a failed write is rolled back.
 */
#include "KeeperCommands.h"

#include <cctype>
#include <cstdio>

#include "FieldLimits.h"

namespace skirmora {

namespace {

bool allDigits(const std::string& text) {
    // Nine digits at most keep the value below 2^31.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "TYPE/VALUE_" repeated: the hero list form the game's inventory reads.
bool isHeroList(const std::string& text) {
    if (text.empty() || text.back() != '_') return false;
    size_t start = 0;
    while (start < text.size()) {
        // Always finds one, because the text ends in '_': "3/12_5/40_" gives ends 4 and 9, then
        // start 10 stops the loop.
        const size_t end = text.find('_', start);
        const std::string hero = text.substr(start, end - start);
        const size_t slash = hero.find('/');
        // A second slash lands in the part after the first and fails the digit test there.
        if (slash == std::string::npos || !allDigits(hero.substr(0, slash)) || !allDigits(hero.substr(slash + 1)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool KeeperCommands::isPostRecord(const std::string& record) {
    const size_t first = record.find('-');
    const size_t second = first == std::string::npos ? first : record.find('-', first + 1);
    // Exactly two hyphens are allowed, so a message that holds one is refused.
    if (second == std::string::npos || record.find('-', second + 1) != std::string::npos) return false;
    // '|' separates the records in the post field, so one inside a record would split it.
    if (record.find('|') != std::string::npos) return false;
    for (char c : record)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    const std::string kind = record.substr(0, first);
    const std::string value = record.substr(first + 1, second - first - 1);
    if (kind == "gem") return allDigits(value);
    if (kind == "unit") return isHeroList(value);
    return false;
}

bool KeeperCommands::addPost(const std::string& accountId, const std::string& record) {
    int64_t id = 0;
    GameDatabase::Account account;
    if (!FieldLimits::parseInteger(accountId, id) || !_db.findById(id, account)) {
        fprintf(stderr, "skirmora-server: --add-post: no account %s\n", accountId.c_str());
        return false;
    }
    if (!isPostRecord(record)) {
        fprintf(stderr, "skirmora-server: --add-post: \"%s\" is not gem-COUNT-MESSAGE or unit-HEROES-MESSAGE\n",
                record.c_str());
        return false;
    }
    std::string posts;
    _db.getField(account.id, "post", posts);
    // The field keeps a '|' at both ends: an empty one given gem-50-Hi becomes "|gem-50-Hi|".
    if (posts.empty()) posts = "|";
    if (posts.back() != '|') posts += "|";
    posts += record + "|";
    if (!FieldLimits::check("post", posts).empty()) {
        fprintf(stderr, "skirmora-server: --add-post: account %s's post box is full\n", accountId.c_str());
        return false;
    }
    if (!_db.begin()) return false;
    if (!_db.setField(account.id, "post", posts)) {
        _db.rollback();
        return false;
    }
    if (!_db.commit()) return false;
    fprintf(stderr, "skirmora-server: %s: account %s has the post %s\n", _name.c_str(), accountId.c_str(),
            record.c_str());
    return true;
}

bool KeeperCommands::endColosseumSeason() {
    // Read before the clearing below, which shares one transaction with the rewards. Three ranked
    // accounts get "0_3", "1_3" and "2_3"; with none ranked, the arena is still cleared.
    const auto ranking = _db.arenaRanking(0);
    if (!_db.begin()) return false;
    for (size_t place = 0; place < ranking.size(); ++place) {
        const std::string reward = std::to_string(place) + "_" + std::to_string(ranking.size());
        if (!_db.setField(ranking[place].account, "arena_reward", reward)) {
            _db.rollback();
            return false;
        }
    }
    if (!_db.clearArena(0)) {
        _db.rollback();
        return false;
    }
    if (!_db.commit()) return false;
    fprintf(stderr, "skirmora-server: %s: colosseum season closed, %zu places rewarded\n", _name.c_str(),
            ranking.size());
    return true;
}

} // namespace skirmora
