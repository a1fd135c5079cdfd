// Account and save commands of the game-server client.
#include "game/server/BuggyServerManager.h"
#include "game/server/AccountClaims.h"
#include "game/server/DefenceRecordLosses.h"
#include "game/server/SplitText.h"

#include <algorithm>
#include <iterator>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/network/HttpResponse.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/server/HeroLineup.h"
#include "game/server/ReplyMembers.h"
#include "game/shell/Shorthands.h"

using ember::network::HttpClient;
using ember::network::HttpRequest;
using ember::network::HttpResponse;
using Kind = ReplyMembers::Kind;

namespace {

// Hero records of an account text, the caller's to free; items that are not valid heroes
// are left out.
std::vector<UnitRecord*> heroRecords(const std::string& text, size_t maxHeroes) {
    // The cap counts parsed records rather than items, so invalid and empty items use up no place.
    // With a cap of 2, a bad item followed by three good ones yields the first two good ones. The
    // caller must free what comes back unless it passes the vector on to something that does.
    std::vector<UnitRecord*> records;
    for (const auto& item : splitText(text, "_")) {
        if (item.empty()) continue;
        if (!HeroLineup::isValidHeroItem(item)) {
            ember::log("sm hero record %s is not valid", item.c_str());
            continue;
        }
        if (records.size() == maxHeroes) break;
        // parseUnitRecord can still give null for an item that passed the validity check. Such an
        // item is dropped, so callers never meet a null pointer.
        if (UnitRecord* record = GameManager::parseUnitRecord(item)) records.push_back(record);
    }
    return records;
}

// Splits "x/y" pairs joined by "_" into numbered settings keys. The number moves on only for a
// usable pair, so the keys have no gaps: "3/4_7_5/6" stores 3 and 4 under 0, skips "7", and stores
// 5 and 6 under 1.
void storeHeroPositions(const std::string& text) {
    int n = 0;
    for (const auto& piece : splitText(text, "_")) {
        std::vector<std::string> parts = splitText(piece, "/");
        if (parts.size() < 2) continue;
        store()->setIntegerForKey(ember::StringUtils::formatString("KEY_HERO_POS_X_FORMAT_%d", n).c_str(),
                                  atoi(parts[0].c_str()));
        store()->setIntegerForKey(ember::StringUtils::formatString("KEY_HERO_POS_Y_FORMAT_%d", n).c_str(),
                                  atoi(parts[1].c_str()));
        ++n;
    }
}

// The stocks whose figure the server keeps, with the settings key of the figure it last gave this
// device (absent while it never gave one).
struct Stock {
    const char* field;
    const char* knownKey;
};
// The order is part of the contract: learnStock maps index 0 to gold, 1 to lumber and the rest to
// gems, and the SentStock arrays use the same indexes. A new stock needs a place here, in
// kStockCount, in the initialisers of SentStock and in learnStock.
const Stock kStocks[] = {{"gold", "KEY_SERVER_GOLD"}, {"tree", "KEY_SERVER_TREE"}, {"gem", "KEY_SERVER_GEM"}};

// Reads a number at a fixed place in a date text: for "2024-03-09", position 5 and count 2 give 3.
// The bounds test matters because substr throws when the position lies beyond the end; a text that
// is too short gives 0 instead.
int datePart(const std::string& text, size_t position, size_t count) {
    return position < text.size() ? atoi(text.substr(position, count).c_str()) : 0;
}

} // namespace

// Uses the same "saveuser" command as an ordinary save, but identifies itself with idForm alone
// and has its own completion, which reads the new id, record id and secret from the reply.
void BuggyServerManager::registerUser(const std::string& name) {
    sendPost("saveuser", idForm() + "&" + formField("name", name), &BuggyServerManager::onRegisterCompleted);
}

// The name is taken by reference so that the caller sees the replacement for an empty one. The
// stored name changes only in onRenameCompleted, once the server has agreed.
void BuggyServerManager::rename(std::string& name) {
    if (name.empty()) name = "Noname";
    sendPost("rename", recordAndIdForm() + "&" + formField("name", name), &BuggyServerManager::onRenameCompleted);
}

// Sets the known figure and the game's own stock together, so that the next save starts from the
// server's figure in both. The reply must have passed a check that these members are integers.
void BuggyServerManager::learnStock(const rapidjson::Value& reply) {
    static_assert(sizeof kStocks / sizeof kStocks[0] == kStockCount, "one known figure a stock");
    GameManager* game = GameManager::getInstance();
    for (size_t i = 0; i < kStockCount; ++i) {
        // A stock the reply does not carry keeps its figures; absence does not mean zero.
        if (!ReplyMembers::has(reply, kStocks[i].field)) continue;
        const int figure = ReplyMembers::integer(reply, kStocks[i].field);
        store()->setIntegerForKey(kStocks[i].knownKey, figure);
        if (i == 0)
            game->setGold(figure);
        else if (i == 1)
            game->setLumber(figure);
        else
            game->setGem(figure);
    }
}

// Scans the form text for stock fields, returns the matching "known_" fields and records in `sent`
// how to undo the change. With a known gold of 450, "gold=500" returns "&known_gold=450", stores
// 500 as the new known figure and keeps 450 as `before`. Calling it changes the settings, so it
// belongs to a save that is really being sent.
std::string BuggyServerManager::knownStockFields(const std::string& fields, SentStock& sent) {
    std::string known;
    for (const std::string& item : splitText(fields, "&")) {
        for (size_t i = 0; i < kStockCount; ++i) {
            // The "=" is part of the prefix and the match starts at the beginning of the item, so
            // a longer field name that merely begins with "gold", or a "known_gold" field, is not
            // taken for the stock.
            const std::string prefix = std::string(kStocks[i].field) + "=";
            if (item.compare(0, prefix.size(), prefix) != 0) continue;
            // A device the server never told a figure has none to send: its save is taken.
            const int before = store()->getIntegerForKey(kStocks[i].knownKey, -1);
            if (before >= 0) known += ember::StringUtils::formatString("&known_%s=%d", kStocks[i].field, before);
            sent.sets[i] = true;
            sent.before[i] = before;
            sent.figure[i] = atoi(item.c_str() + prefix.size());
            // Stored before any reply arrives, so that a second save sent meanwhile carries this
            // figure as its known one. Otherwise the second would quote the figure from before the
            // first and look like an older copy to the server.
            store()->setIntegerForKey(kStocks[i].knownKey, sent.figure[i]);
        }
    }
    return known;
}

// Undoes knownStockFields for a save that was not recorded. Say one save moved gold from 450 to
// 500 and failed: the known figure returns to 450. If a second save has since made it 480, the
// figure no longer equals 500 and is left alone.
void BuggyServerManager::settleStock(const SentStock& sent, bool recorded) {
    if (recorded) return;
    for (size_t i = 0; i < kStockCount; ++i) {
        // A later save sent since holds the known figure now; a wrong one is refused and corrected.
        if (!sent.sets[i] || store()->getIntegerForKey(kStocks[i].knownKey, -1) != sent.figure[i]) continue;
        // A negative `before` means there was no known figure when the save went out. Deleting the
        // key restores that state, so the next save again sends no "known_" field for this stock.
        if (sent.before[i] < 0)
            store()->deleteValueForKey(kStocks[i].knownKey);
        else
            store()->setIntegerForKey(kStocks[i].knownKey, sent.before[i]);
    }
}

// The null answer becomes an empty function, so no entry is made in _saveAnswers and the
// completion calls nobody.
void BuggyServerManager::saveUser(const std::string& fields) { saveUser(fields, nullptr); }

// `fields` is form text without a leading "&", its values already encoded. The answer and the sent
// stock are filed under the request's tag before sendPost, because onSaveUserCompleted finds them
// by that tag alone.
void BuggyServerManager::saveUser(const std::string& fields, SaveAnswer answered) {
    // The counter gives each save its own tag ("save 1", "save 2"), so several saves can be out at
    // once without mixing up their answers or stock figures.
    const std::string tag = "save " + std::to_string(++_saves);
    if (answered) _saveAnswers[tag] = std::move(answered);
    SentStock sent;
    const std::string known = knownStockFields(fields, sent);
    // Only a save that sets a stock needs an entry. For the others the completion uses a default
    // SentStock, whose `sets` are false throughout, and settling it changes nothing.
    if (std::find(std::begin(sent.sets), std::end(sent.sets), true) != std::end(sent.sets)) _stockSent[tag] = sent;
    sendPost("saveuser", recordAndIdForm() + "&" + fields + known, &BuggyServerManager::onSaveUserCompleted,
             Pace::ALWAYS, tag);
}

// True means only that the save was handed on, not that the server recorded it. The gem count
// travels in the same save, so it goes through the known-figure check like any other stock.
bool BuggyServerManager::savePassword(const std::string& password, const std::string& confirm) {
    if (password.empty() || password != confirm) {
        ember::log("sm the password and its confirmation differ");
        return false;
    }
    saveUser(formField("password", password) +
             ember::StringUtils::formatString("&gem=%d", GameManager::getInstance()->getGem()));
    return true;
}

// Turns a list of field numbers into one save of the current values, taken from GameManager or
// from the settings. Numbers without a case are ignored. The caller's list is emptied in every
// case, so a list that is filled up over time can be reused directly.
void BuggyServerManager::saveUserData(std::vector<int>& fieldIds) {
    GameManager* game = GameManager::getInstance();
    std::string text;
    for (int id : fieldIds) {
        switch (id) {
            case 0:
                text += ember::StringUtils::formatString("&gem=%d", game->getGem());
                break;
            case 1:
                text += ember::StringUtils::formatString("&gold=%d", game->getGold());
                break;
            case 2:
                text += ember::StringUtils::formatString("&tree=%d", game->getLumber());
                break;
            case 3:
                text += "&" + formField("buildings", stored("KEY_BUILDINGS"));
                break;
            case 4:
                text += "&" + formField("inventory", stored("KEY_UNITS_INVENTORY"));
                break;
            case 5:
                text += "&" + formField("deck", stored("KEY_UNITS_DECK"));
                break;
            case 7:
                text += "&" + formField("search_state", stored("KEY_SEARCH_STATE", "000"));
                break;
            case 10:
                text += "&" + formField("hivt", stored("KEY_UNITS_HERO_INVENTORY"));
                break;
            case 11:
                text += "&" + formField("hdck", stored("KEY_UNITS_HERO_DECK"));
                break;
            case 14:
                // With no cleared stage stored, this sends -1, the same default onUserDataReceived
                // compares against when it reads the field back.
                text += ember::StringUtils::formatString("&stage_clr_idx=%d",
                                                         store()->getIntegerForKey("LastClearStage", -1));
                break;
            default:
                break;
        }
    }
    fieldIds.clear();
    // A list that names no field sends nothing.
    if (text.empty()) return;
    // Each part was added with a leading "&" and saveUser supplies its own separator, so the first
    // one is cut: fields 0 and 2 give "&gem=30&tree=200", which is sent as "gem=30&tree=200".
    text.erase(0, 1);
    saveUser(text);
    ember::logDebug("save data: %s", text.c_str());
}

// Asks for the account's fields by name in one request. In the pause after an unreachable server
// the request is not sent, but onUserDataReceived still runs, as for a request without an answer.
void BuggyServerManager::requestUserData() {
    sendPost("getuserdata",
             recordOrIdForm(stored("KEY_RID"), 2) +
                 "&name=1&trophy=1&arena_clr_cnt=1&stage_clr_idx=1&buildings=1&inventory=1&deck=1&hdck=1&hivt=1"
                 "&gem=1&gold=1&tree=1&spc_units=1&defence_record=1&search_state=1&search_items=1&attend=1"
                 "&gift_day=1&post=1&ban=1&shield_end=1&first_launch_date=1&mission_claim=1&base_tour=1",
             &BuggyServerManager::onUserDataReceived, Pace::BACKS_OFF);
}

// `fields` is appended as it stands, so it must be encoded form text without a leading "&". The
// reply is handled by the same completion as the full request, which touches only what the reply
// carries. userDataFieldsRequested is not set here; a caller that waits for userDataFieldsArrived
// has to see to it.
void BuggyServerManager::requestUserDataFields(const std::string& fields) {
    sendPost("getuserdata", recordOrIdForm(stored("KEY_RID"), 2) + "&" + fields,
             &BuggyServerManager::onUserDataReceived, Pace::BACKS_OFF);
}

void BuggyServerManager::checkPlayId(const std::string& playId) {
    sendPost("checkplayid", formField("playid", playId), &BuggyServerManager::onCheckPlayIdCompleted, Pace::BACKS_OFF);
}

// The body names the account being taken over, not the one this device holds now. Nothing on the
// device changes until onRestoreCompleted accepts the reply.
void BuggyServerManager::restoreAccount(const std::string& id, const std::string& password) {
    sendPost("restoreuser", formField("id", id) + "&" + formField("password", password),
             &BuggyServerManager::onRestoreCompleted);
}

// Both fields are written on each call, so a success wipes the refusal before it. An "error" with
// a "wait" of 30 gives true and 30, an "error" alone gives true and 0, and a "wait" without an
// "error" is ignored. The caller must already have checked that "wait" is an integer.
void BuggyServerManager::keepRefusal(const rapidjson::Value& reply) {
    resultRefused = ReplyMembers::has(reply, "error");
    resultWait = resultRefused && ReplyMembers::has(reply, "wait") ? ReplyMembers::integer(reply, "wait") : 0;
}

// A usable reply ends in registrationState 3 whether the server accepted or refused, so the title
// page has to read resultRefused and resultText to tell the two apart. An unusable reply goes
// through failReport and stores nothing.
void BuggyServerManager::onRegisterCompleted(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document ||
        !ReplyMembers::check(*document,
                             {{"result", Kind::Text, false},
                              {"error", Kind::Any, false},
                              {"wait", Kind::Integer, false},
                              {"_id", Kind::Text, false}},
                             "saveuser")) {
        failReport();
        return;
    }
    keepRefusal(*document);
    if (!ReplyMembers::has(*document, "result")) {
        resultText = ReplyMembers::text(*document, "error");
    } else {
        userId = ReplyMembers::text(*document, "result");
        store()->setStringForKey("KEY_SAVED_ID", userId);
        keepSecret(*document);
        resultText = userId;
        // The record id is optional: without it the earlier `rid` and its stored copy stay as they
        // were.
        if (ReplyMembers::has(*document, "_id")) {
            rid = ReplyMembers::text(*document, "_id");
            store()->setStringForKey("KEY_RID", rid);
        }
    }
    if (TitleServerFields* title = ServerPages::get().title) title->registrationState = 3;
}

// Stores the name the server sends back rather than the one that was asked for, as the two may
// differ. An empty resultText marks success and a refusal leaves its reason there; renameState
// becomes 3 in both cases.
void BuggyServerManager::onRenameCompleted(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document ||
        !ReplyMembers::check(
            *document, {{"result", Kind::Text, false}, {"error", Kind::Any, false}, {"wait", Kind::Integer, false}},
            "rename")) {
        failReport();
        return;
    }
    keepRefusal(*document);
    if (ReplyMembers::has(*document, "result")) {
        store()->setStringForKey("KEY_Name", ReplyMembers::text(*document, "result"));
        resultText.clear();
    } else {
        resultText = ReplyMembers::text(*document, "error");
    }
    if (TitleServerFields* title = ServerPages::get().title) title->renameState = 3;
}

// Collects what saveUser filed under the tag, lets applySaveReply settle the save, and then tells
// the waiting caller. A save with neither an answer nor a stock has no entries, and its reply is
// still applied.
void BuggyServerManager::onSaveUserCompleted(HttpClient*, HttpResponse* response) {
    SaveAnswer answered;
    if (const HttpRequest* request = response->getRequest()) {
        auto waiting = _saveAnswers.find(request->getTag());
        if (waiting != _saveAnswers.end()) {
            // The answer is moved out and its entry erased before it is called. It therefore runs
            // at most once, and it may send another save, which adds to the same map, without
            // disturbing this one.
            answered = std::move(waiting->second);
            _saveAnswers.erase(waiting);
        }
    }
    SentStock sent;
    if (const HttpRequest* request = response->getRequest()) {
        auto found = _stockSent.find(request->getTag());
        if (found != _stockSent.end()) {
            sent = found->second;
            _stockSent.erase(found);
        }
    }
    const bool recorded = applySaveReply(response, sent);
    // Called last, so that the answer already sees the settled stock figures and the updated
    // saveRefusal, which saveFoundClaimed reads.
    if (answered) answered(recorded);
}

// An "error" means the save was not recorded, while "refused" means it was recorded without its
// stock. So an "error" with a gold of 300 returns false and sets the gold to 300, and a "refused"
// with the same gold returns true and sets it too.
bool BuggyServerManager::applySaveReply(HttpResponse* response, const SentStock& sent) {
    // A battle waits on its save with the loading indicator up; whatever the answer, it goes down.
    if (BattleHudServerFields* hud = ServerPages::get().hud) hud->saveDone = true;
    Document document = readReply(response);
    if (!document || !ReplyMembers::check(*document,
                                          {{"arenarid", Kind::Text, false},
                                           {"refused", Kind::Text, false},
                                           {"gold", Kind::Integer, false},
                                           {"tree", Kind::Integer, false},
                                           {"gem", Kind::Integer, false}},
                                          "saveuser")) {
        failReport();
        // Without a readable reply the save counts as not recorded, so the known figures go back
        // to those from before it.
        settleStock(sent, false);
        return false;
    }
    const bool recorded = !ReplyMembers::has(*document, "error");
    // Must come before learnStock. settleStock recognises its own figure by comparing it with the
    // known one; run afterwards, it could take a server figure equal to the sent one for its own
    // and put the old figure back.
    settleStock(sent, recorded);
    // A stock this device's copy had older than the account's did not go: with the rest of the
    // save ("refused"), or with all of a save that claimed a reward it would have paid ("error").
    if (ReplyMembers::has(*document, recorded ? "refused" : "error") &&
        (ReplyMembers::has(*document, "gold") || ReplyMembers::has(*document, "tree") ||
         ReplyMembers::has(*document, "gem"))) {
        ember::log("sm the save's stock was older than the account's (%s): the server's figures are taken",
                   ReplyMembers::text(*document, recorded ? "refused" : "error").c_str());
        learnStock(*document);
    }
    if (!recorded) {
        saveRefusal = ReplyMembers::text(*document, "error");
        return false;
    }
    saveRefusal.clear();
    keepSecret(*document);
    if (TitleServerFields* title = ServerPages::get().title) {
        title->hideLoadingRequested = true;
        // A save answered while the title page is registering also completes that step, with the
        // same state 3 that onRegisterCompleted sets.
        if (title->registering) title->registrationState = 3;
    }
    if (ReplyMembers::has(*document, "arenarid")) {
        std::string arenaRid = ReplyMembers::text(*document, "arenarid");
        ember::logDebug("arena rid: %s", arenaRid.c_str());
        store()->setStringForKey("KEY_ARENA_RID", arenaRid);
    }
    return true;
}

// Serves both the full request and requests for single fields: every member is optional, and one
// that is missing leaves the device's value alone. The whole reply is checked before anything is
// stored, so one member of the wrong kind rejects all of it with code 4.
void BuggyServerManager::onUserDataReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    const std::initializer_list<ReplyMembers::Rule> rules = {{"_id", Kind::Text, false},
                                                             {"name", Kind::Text, false},
                                                             {"trophy", Kind::Integer, false},
                                                             {"multiplay_trophy", Kind::DecimalText, false},
                                                             {"arena_clr_cnt", Kind::Integer, false},
                                                             {"stage_clr_idx", Kind::Integer, false},
                                                             {"spc_units", Kind::Text, false},
                                                             {"gold", Kind::Integer, false},
                                                             {"tree", Kind::Integer, false},
                                                             {"gem", Kind::Integer, false},
                                                             {"buildings", Kind::Text, false},
                                                             {"inventory", Kind::Text, false},
                                                             {"deck", Kind::Text, false},
                                                             {"heropos", Kind::Text, false},
                                                             {"hdck", Kind::Text, false},
                                                             {"hivt", Kind::Text, false},
                                                             {"defence_record", Kind::Text, false},
                                                             {"search_state", Kind::Text, false},
                                                             {"search_items", Kind::Text, false},
                                                             {"post", Kind::Text, false},
                                                             {"ban", Kind::Integer, false},
                                                             {"rewarded_index", Kind::Integer, false},
                                                             {"shield_end", Kind::Text, false},
                                                             {"last_launch_date", Kind::Text, false},
                                                             {"monthlyEvent", Kind::Text, false},
                                                             {"first_launch_date", Kind::Text, false},
                                                             {"hero_tour", Kind::Integer, false},
                                                             {"attend", Kind::Integer, false},
                                                             {AccountClaims::kAttendance, Kind::Integer, false},
                                                             {AccountClaims::kRoulette, Kind::Integer, false},
                                                             {AccountClaims::kBaseTour, Kind::Integer, false},
                                                             {AccountClaims::kDailyMissions, Kind::Text, false},
                                                             {AccountClaims::kMonthlyEvent, Kind::Text, false},
                                                             {"time", Kind::Text, false}};
    // "first_launch_date" is refused without "time", because the day count below is taken between
    // the two.
    if (!document || !ReplyMembers::check(*document, rules, "getuserdata") ||
        (ReplyMembers::has(*document, "first_launch_date") && !ReplyMembers::has(*document, "time"))) {
        failWithCode(4);
        return;
    }
    // A reply with an "error" only raises the two failure flags; none of its other members are
    // applied.
    if (ReplyMembers::has(*document, "error")) {
        networkError = true;
        requestFailed = true;
        return;
    }
    const rapidjson::Document& reply = *document;
    auto has = [&](const char* name) { return ReplyMembers::has(reply, name); };
    auto text = [&](const char* name) { return ReplyMembers::text(reply, name); };
    auto integer = [&](const char* name) { return ReplyMembers::integer(reply, name); };
    GameManager* game = GameManager::getInstance();

    requestFailed = false;
    // Marked only if a caller had announced that it waits for single fields, so that an unrelated
    // account read does not look like their arrival.
    if (userDataFieldsRequested) userDataFieldsArrived = true;
    if (has("_id")) {
        rid = text("_id");
        store()->setStringForKey("KEY_RID", rid);
    }
    if (has("name")) {
        store()->setStringForKey("KEY_Name", text("name"));
        ember::logDebug("name: %s", stored("KEY_Name").c_str());
    }
    if (has("trophy")) store()->setIntegerForKey("KEY_TROPHY", integer("trophy"));
    // The PvP count moves by the results the relay records, never by the game's own reckoning.
    if (has("multiplay_trophy"))
        store()->setIntegerForKey("KEY_MULTIPLAY_TROPHY",
                                  std::clamp(atoi(text("multiplay_trophy").c_str()), 0, 100000));
    // Progress only rises: with 12 stored, a reply of 9 changes nothing and 15 is taken. The stage
    // index below follows the same rule, starting from -1. An older server copy thus cannot take
    // back what this device has cleared.
    if (has("arena_clr_cnt") && integer("arena_clr_cnt") > store()->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0))
        store()->setIntegerForKey("KEY_ARENA_CLEAR_COUNT", integer("arena_clr_cnt"));
    if (has("stage_clr_idx") && integer("stage_clr_idx") > store()->getIntegerForKey("LastClearStage", -1))
        store()->setIntegerForKey("LastClearStage", integer("stage_clr_idx"));
    if (has("spc_units")) store()->setStringForKey("KEY_SPECIAL_UNITS", text("spc_units"));
    // Comes before the defence record on purpose: when the reply carries gold or lumber, that
    // figure is taken here and the raid losses below are not subtracted a second time.
    learnStock(reply);
    // An empty text, or one that fails the bounds check, keeps the device's own buildings instead
    // of wiping them. The unit inventory and deck below follow the same rule but need at least two
    // characters.
    if (has("buildings") && !text("buildings").empty() && HeroLineup::isBounded(text("buildings")))
        store()->setStringForKey("KEY_BUILDINGS", text("buildings"));
    if (has("inventory") && text("inventory").size() >= 2 && HeroLineup::isBounded(text("inventory")))
        store()->setStringForKey("KEY_UNITS_INVENTORY", text("inventory"));
    if (has("deck") && text("deck").size() >= 2 && HeroLineup::isBounded(text("deck")))
        store()->setStringForKey("KEY_UNITS_DECK", text("deck"));
    if (has("heropos") && !text("heropos").empty() &&
        HeroLineup::isValidNumberRecords(text("heropos"), HeroLineup::kMaxDeckHeroes))
        storeHeroPositions(text("heropos"));
    if (has("hdck") && !text("hdck").empty() && HeroLineup::isBounded(text("hdck"))) {
        store()->setStringForKey("KEY_UNITS_HERO_DECK", text("hdck"));
        std::vector<UnitRecord*> deck = heroRecords(text("hdck"), HeroLineup::kMaxDeckHeroes);
        game->saveHeroDeck(deck);
        // saveHeroDeck leaves the records with the caller, so they are freed here. The inventory
        // below is the opposite case, and freeing its records as well would delete them twice.
        for (UnitRecord* record : deck) delete record;
    }
    if (has("hivt") && !text("hivt").empty() && HeroLineup::isBounded(text("hivt"))) {
        store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", text("hivt"));
        // saveHeroInventory frees the records.
        std::vector<UnitRecord*> inventory = heroRecords(text("hivt"), HeroLineup::kMaxInventoryHeroes);
        game->saveHeroInventory(inventory);
    }
    if (has("defence_record")) {
        // The raids since the last read took their loot from the server's copy of the stock: the
        // device's own pays it too, or its next save would hand the loot back to the base.
        int gold = 0, lumber = 0;
        // Compares the stored record with the new one, so it has to run before the new one is
        // stored a few lines down; otherwise there would be no difference left to find. Losses
        // come back as negative numbers.
        DefenceRecordLosses::since(stored("KEY_DEFENCE_RECORD"), text("defence_record"), gold, lumber);
        // Applied only when the reply has no gold figure of its own. A loss of 120 turns 500 into
        // 380, and turns 100 into 0 rather than a negative stock.
        if (!has("gold") && gold < 0) game->setGold(std::max(0, game->getGold() + gold));
        if (!has("tree") && lumber < 0) game->setLumber(std::max(0, game->getLumber() + lumber));
        store()->setStringForKey("KEY_DEFENCE_RECORD", text("defence_record"));
    }
    if (has("search_state")) store()->setStringForKey("KEY_SEARCH_STATE", text("search_state"));
    if (has("search_items")) store()->setStringForKey("KEY_SEARCH_UNITS", text("search_items"));
    if (has("post") && HeroLineup::isBounded(text("post"))) postText = text("post");
    if (has("ban")) {
        banned = integer("ban") == 1;
        ember::logDebug("ban: %d", banned ? 1 : 0);
    }
    if (has("rewarded_index")) {
        game->rewardedCode = integer("rewarded_index");
        ember::logDebug("get user data rewarded_index: %d", game->rewardedCode);
    }
    if (has("shield_end")) store()->setStringForKey("KEY_SHIELD_END_TIME_STR", text("shield_end"));
    // The hero page's tour and its gems are the account's, whichever device took them.
    if (has("hero_tour") && integer("hero_tour") == 1) {
        store()->setBoolForKey(kHeroTourDoneKey, true);
        store()->setBoolForKey(kHeroTourPaidKey, true);
    }
    AccountClaims::apply(reply);
    if (has("last_launch_date")) store()->setStringForKey("KEY_LAST_LAUNCH_DATE", text("last_launch_date"));
    // The event text is replaced only while the settings mark the stored copy as invalid;
    // otherwise the reply's text is ignored. The mark itself is not cleared here.
    if (has("monthlyEvent") && store()->getBoolForKey("KEY_MONTHLY_EVENT_INFO_INVALIDATE", false))
        store()->setStringForKey("KEY_MONTHLY_EVENT_INFO", text("monthlyEvent"));
    if (has("first_launch_date")) {
        std::string first = text("first_launch_date");
        std::string now = text("time");
        store()->setStringForKey("KEY_FIRST_LAUNCH_DATE", first);
        // Both dates come from the same reply, so the device's clock has no part in the count. The
        // parts are cut at fixed places: "2024-03-01" gives 2024, 3 and 1.
        store()->setIntegerForKey("DayCount", GameManager::daysBetweenDates(
                                                  datePart(first, 0, 4), datePart(first, 5, 2), datePart(first, 8, 2),
                                                  datePart(now, 0, 4), datePart(now, 5, 2), datePart(now, 8, 2)));
    }
    // Set after the values above are stored, so a hub page that sees state 3 finds them in place.
    if (BaseHubServerFields* hub = ServerPages::get().baseHub) hub->serverReplyState = 3;
    if (TitleServerFields* title = ServerPages::get().title) {
        if (title->openHeroPageAfterSync) {
            // The request is used up here, so a later account read does not open the hero page
            // again.
            title->openHeroPageAfterSync = false;
            title->heroDataReady = true;
        }
    }
}

void BuggyServerManager::onCheckPlayIdCompleted(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    // "result" is required unless the reply carries an "error", in which case the check is
    // skipped.
    if (!document || (!ReplyMembers::has(*document, "error") &&
                      !ReplyMembers::check(*document, {{"result", Kind::Text, true}}, "checkplayid"))) {
        failReport();
        return;
    }
    if (ReplyMembers::has(*document, "error")) return;
    std::string result = ReplyMembers::text(*document, "result");
    // "-1" is not kept as an id: savedPlayId stays as it was, but the check still counts as done
    // for the title page.
    if (result != "-1") GameManager::getInstance()->savedPlayId = result;
    if (TitleServerFields* title = ServerPages::get().title) {
        title->playIdCheckInFlight = false;
        title->playIdCheckDone = true;
    }
}

// Prepares the takeover but leaves the switch to the title page: userId and its stored copy are
// not changed here, and the accepted id waits in resultText.
void BuggyServerManager::onRestoreCompleted(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    TitleServerFields* title = ServerPages::get().title;
    if (!title) {
        // The secret belongs with the switch the page makes; without the page the device keeps its account.
        ember::log("sm restore reply dropped: no main menu");
        return;
    }
    // Cleared before the early returns below. restoreState 3 says only that the request has ended;
    // restoreAccepted tells whether it succeeded, and a true left from an earlier try must not
    // show through.
    title->restoreAccepted = false;
    title->restoreState = 3;
    if (!document || !ReplyMembers::check(*document,
                                          {{"result", Kind::Text, false},
                                           {"error", Kind::Any, false},
                                           {"_id", Kind::Text, false},
                                           {"name", Kind::Text, false},
                                           {"secret", Kind::Text, false}},
                                          "restoreuser")) {
        resultText = "network retry";
        return;
    }
    // Both members are needed: the secret goes with every later command, so an id without one
    // would leave the device unable to act for the account. When the server gives no reason,
    // resultText is left empty.
    if (!ReplyMembers::has(*document, "result") || !ReplyMembers::has(*document, "secret")) {
        resultText = ReplyMembers::has(*document, "error") ? ReplyMembers::text(*document, "error") : "";
        return;
    }
    keepSecret(*document);
    resultText = ReplyMembers::text(*document, "result");
    // A missing "_id" empties the record id instead of keeping the old one, which belongs to the
    // account this device held before.
    rid = ReplyMembers::has(*document, "_id") ? ReplyMembers::text(*document, "_id") : "";
    store()->setStringForKey("KEY_RID", rid);
    title->restoredName = ReplyMembers::has(*document, "name") ? ReplyMembers::text(*document, "name") : "";
    // Set last, once the secret, the id, the record id and the name are all in place for the page
    // to use.
    title->restoreAccepted = true;
}
