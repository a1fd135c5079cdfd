// Raid, ranking, arena and hero-arena commands of the game-server client.
#include "game/server/BuggyServerManager.h"
#include "game/server/SplitText.h"

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/shell/Shorthands.h"
#include "game/server/HeroLineup.h"
#include "game/server/ReplyMembers.h"

#include <algorithm>
#include <cstdlib>

using ember::network::HttpClient;
using ember::network::HttpResponse;
using Kind = ReplyMembers::Kind;

namespace {

// Works out raid loot as a share of the opponent's stock, cut down to a whole number. A cap of 0
// means no cap: a share of 0.5 with cap 0 turns 1001 into 500. With share 0.3 and cap 500, 1000
// gives 300, while 2000 gives 600 and is held at 500.
int loot(int amount, float share, int cap) {
    int value = static_cast<int>(static_cast<float>(amount) * share);
    return cap > 0 && value > cap ? cap : value;
}

// Upper bound on the entries taken from one ranking reply. The top player list and both arena rank
// lists stop at it, so the length of a reply does not decide how large the page's lists grow.
constexpr size_t kMaxRankEntries = 200;

// The opponent texts a raid reads, checked before they reach the unit tables.
bool validOpponent(const rapidjson::Document& reply) {
    // One failing text rejects the whole opponent. Both raid handlers call this before they write
    // any enemy field, so a rejected reply does not leave a mix of old and new opponent data.
    return HeroLineup::isValidHeroText(ReplyMembers::text(reply, "hdck"), HeroLineup::kMaxDeckHeroes) &&
           HeroLineup::isValidNumberRecords(ReplyMembers::text(reply, "deck"), 64) &&
           HeroLineup::isValidNumberRecords(ReplyMembers::text(reply, "heropos"), HeroLineup::kMaxDeckHeroes) &&
           HeroLineup::isBounded(ReplyMembers::text(reply, "buildings")) &&
           HeroLineup::isBounded(ReplyMembers::text(reply, "name"));
}

// Shared by the findmatch and getuserdata replies; the flag at the end of a rule says whether the
// member must be present. The handlers read id, name, gold and tree without a presence test
// because these are required here. The trophy is optional since a getuserdata reply may omit it,
// so onFindMatchCompleted asks for it separately.
const std::initializer_list<ReplyMembers::Rule> kOpponentRules = {
    {"id", Kind::Text, true},         {"name", Kind::Text, true},       {"trophy", Kind::Integer, false},
    {"gold", Kind::Integer, true},    {"tree", Kind::Integer, true},    {"_id", Kind::Text, false},
    {"deck", Kind::Text, false},      {"hdck", Kind::Text, false},      {"heropos", Kind::Text, false},
    {"buildings", Kind::Text, false}, {"shield_end", Kind::Text, false}, {"raid", Kind::Boolean, false}};

} // namespace

// The outcome arrives later in onFindMatchCompleted, which sets matchState to 3 for a usable
// opponent or 6 when the server answers with an error.
void BuggyServerManager::findMatch(int trophy) {
    sendPost("findmatch", idForm() + "&" + ember::StringUtils::formatString("trophy=%d", trophy),
             &BuggyServerManager::onFindMatchCompleted, Pace::BACKS_OFF);
}

// The caller builds the whole form. The reply is read by onOpponentDataReceived, which grants less
// loot than a found match does.
void BuggyServerManager::requestOpponentData(const std::string& body) {
    sendPost("getuserdata", body, &BuggyServerManager::onOpponentDataReceived);
}

// The game's own figures are kept in reportedRaid before the request goes out, because the reply
// may leave some of them out and onRaidReported then falls back on these. There is a single slot,
// so a report has to be answered before the next one is sent.
void BuggyServerManager::reportRaid(const std::string& body, int gold, int lumber, int trophies) {
    reportedRaid = {gold, lumber, trophies};
    sendPost("adddefencerecord", body, &BuggyServerManager::onRaidReported);
}

// Settles the raid that reportRaid announced. The pending gold, lumber and trophies grow only if
// the reply is readable, its members have the right types and its result is "ok".
void BuggyServerManager::onRaidReported(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    const bool taken = document &&
                       ReplyMembers::check(*document,
                                           {{"result", Kind::Text, false},
                                            {"trophy", Kind::Integer, false},
                                            {"gold", Kind::Integer, false},
                                            {"tree", Kind::Integer, false}},
                                           "adddefencerecord") &&
                       ReplyMembers::text(*document, "result") == "ok";
    // A raid the server did not take (no raid handed out, a win too soon, no answer) won nothing:
    // the defender kept it all.
    BattleHudServerFields* hud = ServerPages::get().hud;
    if (taken) {
        // What the server credited stands over what this game worked out: it moves only the
        // trophies the loser holds and the loot the defender still has.
        const rapidjson::Document& reply = *document;
        // Starts from the game's own figures and replaces just those the reply names. Gold and
        // tree arrive as amounts won, but trophy is the player's new total, so the gain is the
        // difference from the stored count: with 1000 held, a reply of 1018 gives 18 and one of
        // 985 gives -15.
        RaidGains credited = reportedRaid;
        const int held = store()->getIntegerForKey("KEY_TROPHY", 1000);
        if (ReplyMembers::has(reply, "trophy")) credited.trophies = ReplyMembers::integer(reply, "trophy") - held;
        if (ReplyMembers::has(reply, "gold")) credited.gold = ReplyMembers::integer(reply, "gold");
        if (ReplyMembers::has(reply, "tree")) credited.lumber = ReplyMembers::integer(reply, "tree");
        GameManager* game = GameManager::getInstance();
        // Added rather than assigned, so gains still waiting from an earlier raid are kept.
        game->pendingGold += credited.gold;
        game->pendingLumber += credited.lumber;
        game->pendingTrophy += credited.trophies;
        // The battle page may be gone by the time the reply comes. The pending amounts above do
        // not depend on it.
        if (hud) {
            hud->raidCredited = true;
            hud->creditedTrophies = credited.trophies;
            hud->creditedGold = credited.gold;
            hud->creditedLumber = credited.lumber;
        }
    } else {
        ember::log("sm the raid's report was not taken: nothing of it is paid");
    }
    // Reset on both outcomes, so the figures of this raid do not outlast its reply.
    reportedRaid = RaidGains();
    // Written on both outcomes too, so a refusal left from an earlier raid is cleared when this
    // one is taken.
    if (hud) hud->raidRefused = !taken;
}

// Whatever count is asked for, onTopPlayersReceived keeps no more than kMaxRankEntries players.
void BuggyServerManager::requestTopPlayers(int count) {
    sendPost("findtopplayers", ember::StringUtils::formatString("count=%d", count),
             &BuggyServerManager::onTopPlayersReceived, Pace::BACKS_OFF);
}

// The gem count is read once and kept in _shieldGems, because the player's gems may change while
// the request is under way. onAddShieldComplete must store the figure that was sent, not the one
// held when the reply arrives. For 8 hours and 120 gems the form gains "&hour=8&gem=120".
void BuggyServerManager::addShield(int hours) {
    ember::logDebug("addshield %d", hours);
    _shieldGems = GameManager::getInstance()->getGem();
    std::string form = idForm() + ember::StringUtils::formatString("&hour=%d&gem=%d", hours, _shieldGems);
    // The gems the server last gave this device: one from an older copy buys no shield.
    const int known = store()->getIntegerForKey("KEY_SERVER_GEM", -1);
    // The default of -1 marks that no server figure is stored yet, and known_gem is then left out.
    // A stored 0 is a real figure and is sent.
    if (known >= 0) form += ember::StringUtils::formatString("&known_gem=%d", known);
    sendPost("addshield", form, &BuggyServerManager::onAddShieldComplete);
}

void BuggyServerManager::requestArenaRank() {
    sendPost("getarnrank", formField("_id", stored("KEY_RID")), &BuggyServerManager::onArenaRankReceived,
             Pace::BACKS_OFF);
}

// The arenarid field is added only when one is stored, so the server does not get an empty one.
void BuggyServerManager::saveArenaScore(int score) {
    std::string body = formField("_id", stored("KEY_RID")) + ember::StringUtils::formatString("&score=%d", score) +
                       "&" + formField("name", stored("KEY_Name"));
    std::string arenaRid = stored("KEY_ARENA_RID");
    if (!arenaRid.empty()) body += "&" + formField("arenarid", arenaRid);
    sendPost("arnsv", body, &BuggyServerManager::onSaveUserCompleted);
}

// Uses the same getuserdata command as the opponent request but with its own handler. The extra
// field carries the name of the reply member that onArenaRewardReceived looks for.
void BuggyServerManager::requestArenaReward() {
    sendPost("getuserdata", recordOrIdForm(stored("KEY_RID"), 1) + "&arena_reward=1",
             &BuggyServerManager::onArenaRewardReceived, Pace::BACKS_OFF);
}

// The three extra fields have the same names as the reply members that applyPvpTickets reads, so a
// change of name must be made in both places. Besides direct calls, applyPvpRank sends this
// request when pvp6TicketsAfterRank is set.
void BuggyServerManager::requestPvp6Ticket() {
    sendPost("getuserdata", recordOrIdForm(rid, 1) + "&pvp6Ticket=1&pvp6_refill_start_time=1&pvp_rwd_6=1",
             &BuggyServerManager::onPvp6TicketReceived, Pace::BACKS_OFF);
}

// Counterpart for the 12 arena, sent from applyPvpRank when pvp12TicketsAfterRank is set.
void BuggyServerManager::requestPvp12Ticket() {
    sendPost("getuserdata", recordOrIdForm(rid, 1) + "&pvp12Ticket=1&pvp12_refill_start_time=1&pvp_rwd_12=1",
             &BuggyServerManager::onPvp12TicketReceived, Pace::BACKS_OFF);
}

// The "_" default keeps the _id field from being empty while no record id is stored. The reply
// ends in applyPvpRank, which may go on to ask for the tickets.
void BuggyServerManager::requestPvp6Rank() {
    sendPost("getp6rank", formField("_id", stored("KEY_RID", "_")), &BuggyServerManager::onPvp6RankReceived,
             Pace::BACKS_OFF);
}

void BuggyServerManager::requestPvp12Rank() {
    sendPost("getp12rank", formField("_id", stored("KEY_RID", "_")), &BuggyServerManager::onPvp12RankReceived,
             Pace::BACKS_OFF);
}

// The trophy count sent is the stored one, which applyPvpRank and applyPvpResult refresh from the
// server's replies. Until one is stored, 0 is sent.
void BuggyServerManager::findPvp6Match() {
    sendPost("p6findmatch",
             ember::StringUtils::formatString("trophy=%d", store()->getIntegerForKey("KEY_PVP6_TROPHY", 0)),
             &BuggyServerManager::onPvp6MatchFound);
}

void BuggyServerManager::findPvp12Match() {
    sendPost("p12findmatch",
             ember::StringUtils::formatString("trophy=%d", store()->getIntegerForKey("KEY_PVP12_TROPHY", 0)),
             &BuggyServerManager::onPvp12MatchFound);
}

void BuggyServerManager::savePvp6Result(bool won, int opponentTrophy, int trophy) {
    savePvpResult(6, won, opponentTrophy, trophy);
}

void BuggyServerManager::savePvp12Result(bool won, int opponentTrophy, int trophy) {
    savePvpResult(12, won, opponentTrophy, trophy);
}

// Any arena other than 12 is handled as the 6 arena, in both the command and the reply handler.
// The opponent's trophies are held to 0 through 100000, so -5 is sent as 0. A win with 40 trophies
// against 55 yields "&trophy=40&result=win&opponent=55&", whose last ampersand joins on the data
// field.
void BuggyServerManager::savePvpResult(int arena, bool won, int opponentTrophy, int trophy) {
    sendPost(arena == 12 ? "p12sv" : "p6sv",
             formField("_id", stored("KEY_RID", "_")) + "&" + formField("name", stored("KEY_Name", "Unknown")) +
                 ember::StringUtils::formatString("&trophy=%d&result=%s&opponent=%d&", trophy, won ? "win" : "loss",
                                                  std::clamp(opponentTrophy, 0, 100000)) +
                 formField("data", stored("KEY_UNITS_HERO_DECK", "_")),
             arena == 12 ? &BuggyServerManager::onPvp12ResultSaved : &BuggyServerManager::onPvp6ResultSaved);
}

// Turns a found match into the opponent of the coming raid. An unreadable or invalid reply goes to
// failReport before any enemy field is written.
void BuggyServerManager::onFindMatchCompleted(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document) {
        failReport();
        return;
    }
    GameManager* game = GameManager::getInstance();
    // Tested before the opponent rules, because an error reply need not carry id, name, gold or
    // tree and would otherwise count as malformed. The member has not been type-checked at this
    // point, hence the IsString test before its text is read.
    if (ReplyMembers::has(*document, "error")) {
        const auto& error = (*document)["error"];
        ember::log("error: %s", error.IsString() ? error.GetString() : "(not a text)");
        game->matchState = 6;
        return;
    }
    // The shared rules leave trophy optional, but a match needs it: enemyTrophy is assigned below
    // without a presence test.
    if (!ReplyMembers::check(*document, kOpponentRules, "findmatch") || !ReplyMembers::has(*document, "trophy") ||
        !validOpponent(*document)) {
        failReport();
        return;
    }
    const rapidjson::Document& reply = *document;
    game->enemyId = ReplyMembers::text(reply, "id");
    game->enemyName = ReplyMembers::text(reply, "name");
    game->enemyTrophy = ReplyMembers::integer(reply, "trophy");
    // A found match offers half of the stock with no cap, so 999 gold gives 499.
    game->enemyLootGold = loot(ReplyMembers::integer(reply, "gold"), 0.5f, 0);
    game->enemyLootLumber = loot(ReplyMembers::integer(reply, "tree"), 0.5f, 0);
    game->enemyRecordId = ReplyMembers::text(reply, "_id");
    game->enemyDeck = ReplyMembers::text(reply, "deck");
    game->enemyHeroDeck = ReplyMembers::text(reply, "hdck");
    game->enemyHeroPositions = ReplyMembers::text(reply, "heropos");
    if (ReplyMembers::has(reply, "buildings"))
        game->enemyBuildings = ReplyMembers::text(reply, "buildings");
    else
        ember::log("sm find match: the reply names no buildings");
    // Set last, when the enemy fields above are filled, so code that waits for state 3 finds the
    // opponent in place.
    game->matchState = 3;
}

// Loads a chosen opponent, for instance for a revenge. It applies the same checks as a found
// match, but differs in the loot share, in accepting a reply without a trophy count, and in
// reporting failure as code 2.
void BuggyServerManager::onOpponentDataReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document || !ReplyMembers::check(*document, kOpponentRules, "getuserdata") || !validOpponent(*document)) {
        failWithCode(2);
        return;
    }
    const rapidjson::Document& reply = *document;
    GameManager* game = GameManager::getInstance();
    requestFailed = false;
    game->enemyId = ReplyMembers::text(reply, "id");
    game->enemyName = ReplyMembers::text(reply, "name");
    // Without a trophy in the reply, the count already held for the enemy stays.
    if (ReplyMembers::has(reply, "trophy")) game->enemyTrophy = ReplyMembers::integer(reply, "trophy");
    // Three tenths of the stock, at most 500 of each: 1000 gold gives 300 and 4000 gives 500. The
    // revenge and shield tests below must come after this, since they overwrite the result with 0.
    game->enemyLootGold = loot(ReplyMembers::integer(reply, "gold"), 0.3f, 500);
    game->enemyLootLumber = loot(ReplyMembers::integer(reply, "tree"), 0.3f, 500);
    if (game->isRevenge) {
        game->enemyLootGold = 0;
        game->enemyLootLumber = 0;
    }
    // No loot while the opponent's shield is still up.
    if (ReplyMembers::has(reply, "shield_end") &&
        parseTime(ReplyMembers::text(reply, "shield_end")) > getServerTime()) {
        game->enemyLootGold = 0;
        game->enemyLootLumber = 0;
    }
    game->enemyDeck = ReplyMembers::text(reply, "deck");
    game->enemyHeroDeck = ReplyMembers::text(reply, "hdck");
    game->enemyHeroPositions = ReplyMembers::text(reply, "heropos");
    if (ReplyMembers::has(reply, "buildings")) game->enemyBuildings = ReplyMembers::text(reply, "buildings");
    if (BaseHubServerFields* hub = ServerPages::get().baseHub) {
        // A base shielded, resting or under another's raid is shown but not raided now: the
        // server would take no report of it. A server that does not say lets the raid go.
        hub->opponentMayBeRaided = !ReplyMembers::has(reply, "raid") || reply["raid"].GetBool();
        // Set after opponentMayBeRaided, so a page that waits for this state finds that flag
        // already decided.
        hub->serverReplyState = 3;
    }
}

// Works in two passes. Each entry is checked before the page's lists are cleared, so a single
// malformed entry rejects the reply and leaves the former ranking on the page. A reply with
// "error" and no "result" is accepted and empties the lists.
void BuggyServerManager::onTopPlayersReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    bool readable =
        document && ReplyMembers::check(*document, {{"result", Kind::Array, !ReplyMembers::has(*document, "error")}},
                                        "findtopplayers");
    // The presence test is still needed after the check, since result is optional when the reply
    // carries an error.
    if (readable && ReplyMembers::has(*document, "result")) {
        for (const auto& entry : (*document)["result"].GetArray()) {
            if (!ReplyMembers::check(
                    entry, {{"id", Kind::Text, true}, {"name", Kind::Text, true}, {"trophy", Kind::Integer, true}},
                    "findtopplayers")) {
                readable = false;
                break;
            }
        }
    }
    if (!readable) {
        failWithCode(3);
        return;
    }
    requestFailed = false;
    BaseHubServerFields* hub = ServerPages::get().baseHub;
    if (!hub) return;
    // The three lists run in parallel, with one index standing for one player. They must be
    // cleared and filled together.
    hub->topPlayerIds.clear();
    hub->topPlayerNames.clear();
    hub->topPlayerTrophies.clear();
    if (ReplyMembers::has(*document, "result")) {
        for (const auto& entry : (*document)["result"].GetArray()) {
            // An entry above the trophy limit is skipped without using up a place: 100000 is kept
            // and 100001 is dropped.
            if (ReplyMembers::integer(entry, "trophy") > 100000) continue;
            if (hub->topPlayerIds.size() == kMaxRankEntries) break;
            hub->topPlayerIds.push_back(ReplyMembers::text(entry, "id"));
            hub->topPlayerNames.push_back(ReplyMembers::text(entry, "name"));
            hub->topPlayerTrophies.push_back(ReplyMembers::integer(entry, "trophy"));
        }
    }
    hub->serverReplyState = 3;
}

// Finishes a shield purchase. The shield end is stored and shown only when the reply has a
// "result" text; other replies end as failure code 9.
void BuggyServerManager::onAddShieldComplete(HttpClient*, HttpResponse* response) {
    ember::logDebug("onAddShieldComplete");
    Document document = readReply(response);
    // This branch does not return. It takes over the server's gem figure and flags it for the
    // page, and then the result check below still turns a reply without a shield end into a failed
    // purchase. The flag lets the page tell this case from other failures.
    if (document && ReplyMembers::has(*document, "error") && ReplyMembers::has(*document, "gem") &&
        ReplyMembers::check(*document, {{"error", Kind::Text, true}, {"gem", Kind::Integer, true}}, "addshield")) {
        ember::log("sm the shield's gems were an older copy's (%s): the server's figure is taken",
                   ReplyMembers::text(*document, "error").c_str());
        learnStock(*document);
        if (BaseHubServerFields* hub = ServerPages::get().baseHub) hub->shieldGemsFromServer = true;
    }
    // A refusal ("error", no shield end) is a failed purchase, not a shield.
    if (!document || !ReplyMembers::check(*document, {{"result", Kind::Text, true}}, "addshield")) {
        failWithCode(9);
        return;
    }
    requestFailed = false;
    // Stores the count that went out with the request. The next addShield sends it back as
    // known_gem.
    store()->setIntegerForKey("KEY_SERVER_GEM", _shieldGems);
    const std::string end = ReplyMembers::text(*document, "result");
    // The stored end is what the defence record reads when it opens again.
    store()->setStringForKey("KEY_SHIELD_END_TIME_STR", end);
    BaseHubServerFields* hub = ServerPages::get().baseHub;
    // The shield end is already stored by now, so a missing page costs just the display.
    if (!hub) return;
    hub->shieldEndTime = parseTime(end);
    ember::logDebug("shield end time: %s", end.c_str());
    hub->serverReplyState = 3;
}

// Two failures are told apart here: code 6 for a reply that is unreadable or has wrong types, and
// code 7 for a readable reply that holds no list of names.
void BuggyServerManager::onArenaRankReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document ||
        !ReplyMembers::check(
            *document, {{"names", Kind::Text, false}, {"total", Kind::Integer, false}, {"you", Kind::Integer, false}},
            "getarnrank")) {
        failWithCode(6);
        return;
    }
    requestFailed = false;
    if (!ReplyMembers::has(*document, "names")) {
        networkError = true;
        requestFailed = true;
        errorCode = 7;
        return;
    }
    ember::logDebug("names: %s", stored("KEY_Name").c_str());
    TitleServerFields* title = ServerPages::get().title;
    if (!title) return;
    title->rankTotal = ReplyMembers::integer(*document, "total");
    // The former rank stays when the reply does not name one.
    if (ReplyMembers::has(*document, "you")) title->ownRank = ReplyMembers::integer(*document, "you");
    title->rankReceived = true;
    title->rankListText = ReplyMembers::text(*document, "names");
}

// A reply without arena_reward is a success with nothing to hand over: requestFailed is cleared,
// but arenaRewardReceived is left alone.
void BuggyServerManager::onArenaRewardReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document || !ReplyMembers::check(*document, {{"arena_reward", Kind::Text, false}}, "getuserdata")) {
        failWithCode(8);
        return;
    }
    requestFailed = false;
    TitleServerFields* title = ServerPages::get().title;
    if (title && ReplyMembers::has(*document, "arena_reward")) {
        title->arenaRewardText = ReplyMembers::text(*document, "arena_reward");
        title->arenaRewardReceived = true;
    }
}

// Serves both arenas; any value other than 6 means the 12 arena. With no hero page the reply is
// dropped whole, including the ticket counts and refill times kept in this manager.
void BuggyServerManager::applyPvpTickets(const rapidjson::Document& reply, int arena) {
    HeroPageServerFields* heroPage = ServerPages::get().heroPage;
    if (!heroPage) return;
    bool six = arena == 6;
    const char* rewardName = six ? "pvp_rwd_6" : "pvp_rwd_12";
    // The reward and the tickets are applied independently, so a reply may bring either one alone.
    if (ReplyMembers::has(reply, rewardName)) {
        std::string reward = ReplyMembers::text(reply, rewardName);
        // The page's claim of it clears it on the server, in the save that pays it.
        (six ? heroPage->pvp6RewardText : heroPage->pvp12RewardText) = reward;
    }
    const char* ticketName = six ? "pvp6Ticket" : "pvp12Ticket";
    if (ReplyMembers::has(reply, ticketName)) {
        (six ? pvp6Tickets : pvp12Tickets) = ReplyMembers::integer(reply, ticketName);
        (six ? pvp6RefillStartTime : pvp12RefillStartTime) =
            ReplyMembers::text(reply, six ? "pvp6_refill_start_time" : "pvp12_refill_start_time");
        // Reached only when the ticket count has come. A reply with just a reward leaves the
        // request state as it was.
        heroPage->arenaRequestState = 3;
    }
}

// All three members are optional, so the check fails on a wrong type and not on absence;
// applyPvpTickets then uses what is there.
void BuggyServerManager::onPvp6TicketReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document || !ReplyMembers::check(*document,
                                          {{"pvp_rwd_6", Kind::Text, false},
                                           {"pvp6Ticket", Kind::Integer, false},
                                           {"pvp6_refill_start_time", Kind::Text, false}},
                                          "getuserdata")) {
        failReport();
        return;
    }
    applyPvpTickets(*document, 6);
}

void BuggyServerManager::onPvp12TicketReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document || !ReplyMembers::check(*document,
                                          {{"pvp_rwd_12", Kind::Text, false},
                                           {"pvp12Ticket", Kind::Integer, false},
                                           {"pvp12_refill_start_time", Kind::Text, false}},
                                          "getuserdata")) {
        failReport();
        return;
    }
    applyPvpTickets(*document, 12);
}

// Applies a rank reply for either arena. "names" is a comma-separated list whose entries hold
// name, trophies and team split by "|": "Fox|120,Owl|90" gives the names Fox and Owl, the trophies
// 120 and 90, and no teams.
void BuggyServerManager::applyPvpRank(const rapidjson::Document& reply, int arena) {
    HeroPageServerFields* heroPage = ServerPages::get().heroPage;
    bool six = arena == 6;
    // Only the lists need the page. The stored trophies and the follow-up ticket request below are
    // handled even when it is gone.
    if (heroPage && ReplyMembers::has(reply, "names")) {
        auto& names = six ? heroPage->pvp6RankNames : heroPage->pvp12RankNames;
        auto& trophies = six ? heroPage->pvp6RankTrophies : heroPage->pvp12RankTrophies;
        auto& teams = six ? heroPage->pvp6RankTeams : heroPage->pvp12RankTeams;
        // Emptied first, so a new reply replaces the ranking instead of being added to it.
        names.clear();
        trophies.clear();
        teams.clear();
        for (const auto& entry : splitText(ReplyMembers::text(reply, "names"), ",")) {
            if (names.size() == kMaxRankEntries) break;
            // In the 12 arena an empty entry, such as one left by a trailing comma, is skipped,
            // and an entry with a blank name is listed as "Unknown". The 6 arena does neither.
            if (!six && entry.empty()) continue;
            std::vector<std::string> parts = splitText(entry, "|");
            if (!parts.empty()) names.push_back(!six && parts[0].empty() ? "Unknown" : parts[0]);
            // Text that does not begin with a number counts as 0 trophies, as atoi returns 0 for
            // it.
            if (parts.size() >= 2) trophies.push_back(atoi(parts[1].c_str()));
            if (parts.size() >= 3) {
                // Another player's line-up: a bad one is shown as an empty team.
                bool valid = HeroLineup::isValidHeroText(parts[2], HeroLineup::kMaxDeckHeroes);
                if (!valid) ember::log("sm ranked team %s is not valid", parts[2].c_str());
                teams.push_back(valid ? parts[2] : "_");
            }
        }
    }
    // The player's own standing is "rank|trophies": "17|240" shows rank 17 and stores 240
    // trophies, which the next match search in that arena sends. Without the second part the
    // stored trophies stay.
    if (ReplyMembers::has(reply, "you")) {
        std::vector<std::string> parts = splitText(ReplyMembers::text(reply, "you"), "|");
        if (heroPage) (six ? heroPage->pvp6MyRank : heroPage->pvp12MyRank) = atoi(parts[0].c_str());
        if (parts.size() >= 2)
            store()->setIntegerForKey(six ? "KEY_PVP6_TROPHY" : "KEY_PVP12_TROPHY", atoi(parts[1].c_str()));
    }
    if (heroPage && ReplyMembers::has(reply, "total"))
        (six ? heroPage->pvp6RankTotal : heroPage->pvp12RankTotal) = ReplyMembers::integer(reply, "total");
    // A reference, so that clearing it below changes the flag of the right arena.
    bool& ticketsAfterRank = six ? pvp6TicketsAfterRank : pvp12TicketsAfterRank;
    if (ticketsAfterRank) {
        // Cleared before the request so that one rank reply leads to one ticket request. The
        // page's state is not set to 3 on this path; applyPvpTickets does that once the tickets
        // have arrived.
        ticketsAfterRank = false;
        if (six)
            requestPvp6Ticket();
        else
            requestPvp12Ticket();
    } else if (heroPage) {
        heroPage->arenaRequestState = 3;
    }
}

// Here "you" is a text holding rank and trophies, unlike the plain integer in the getarnrank
// reply. The rules must keep that type because applyPvpRank splits it.
void BuggyServerManager::onPvp6RankReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document ||
        !ReplyMembers::check(
            *document, {{"names", Kind::Text, false}, {"you", Kind::Text, false}, {"total", Kind::Integer, false}},
            "getp6rank")) {
        failReport();
        return;
    }
    applyPvpRank(*document, 6);
}

void BuggyServerManager::onPvp12RankReceived(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    if (!document ||
        !ReplyMembers::check(
            *document, {{"names", Kind::Text, false}, {"you", Kind::Text, false}, {"total", Kind::Integer, false}},
            "getp12rank")) {
        failReport();
        return;
    }
    applyPvpRank(*document, 12);
}

// Takes over the opponent found for an arena match. The pvpOpponent fields are shared by both
// arenas, so a later match replaces them. A reply without "data" means no opponent: the 12 arena
// then sets state 6, while the 6 arena leaves the page's state unchanged.
void BuggyServerManager::applyPvpMatch(const rapidjson::Document& reply, int arena) {
    ember::logDebug("find pvp 6 match complete");
    HeroPageServerFields* heroPage = ServerPages::get().heroPage;
    if (ReplyMembers::has(reply, "data")) {
        pvpOpponentTrophy = ReplyMembers::integer(reply, "trophy");
        pvpOpponentData = ReplyMembers::text(reply, "data");
        pvpOpponentName = ReplyMembers::text(reply, "name");
        if (heroPage) heroPage->arenaRequestState = 3;
    } else if (arena == 12 && heroPage) {
        heroPage->arenaRequestState = 6;
    }
}

void BuggyServerManager::onPvp6MatchFound(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    // Decides how strict the check is. Trophy and name are required only along with an opponent's
    // data, so a reply that names no opponent still passes and reaches applyPvpMatch.
    bool hasData = document && ReplyMembers::has(*document, "data");
    if (!document ||
        !ReplyMembers::check(
            *document, {{"data", Kind::Text, false}, {"trophy", Kind::Integer, hasData}, {"name", Kind::Text, hasData}},
            "p6findmatch") ||
        (hasData && !HeroLineup::isValidHeroText(ReplyMembers::text(*document, "data"), HeroLineup::kMaxDeckHeroes))) {
        failReport();
        return;
    }
    applyPvpMatch(*document, 6);
}

// Follows the same rules as the 6 arena: the line-up is validated before it can become
// pvpOpponentData, and a bad one ends in failReport.
void BuggyServerManager::onPvp12MatchFound(HttpClient*, HttpResponse* response) {
    Document document = readReply(response);
    bool hasData = document && ReplyMembers::has(*document, "data");
    if (!document ||
        !ReplyMembers::check(
            *document, {{"data", Kind::Text, false}, {"trophy", Kind::Integer, hasData}, {"name", Kind::Text, hasData}},
            "p12findmatch") ||
        (hasData && !HeroLineup::isValidHeroText(ReplyMembers::text(*document, "data"), HeroLineup::kMaxDeckHeroes))) {
        failReport();
        return;
    }
    applyPvpMatch(*document, 12);
}

void BuggyServerManager::onPvp6ResultSaved(HttpClient*, HttpResponse* response) { applyPvpResult(response, 6); }

void BuggyServerManager::onPvp12ResultSaved(HttpClient*, HttpResponse* response) { applyPvpResult(response, 12); }

// Shared end of both result saves. Whatever the reply, the battle page is told that an answer
// came, so it need not go on waiting after a failure.
void BuggyServerManager::applyPvpResult(HttpResponse* response, int arena) {
    Document document = readReply(response);
    const bool read =
        document && ReplyMembers::check(*document, {{"trophy", Kind::Integer, false}, {"change", Kind::Integer, false}},
                                        arena == 12 ? "p12sv" : "p6sv");
    // There is no return here, because the page below must hear of a failed save too.
    if (!read) failReport();
    // The count the server keeps; an older server's answer has none, and the game's own stands.
    const bool credited = read && !ReplyMembers::has(*document, "error") && ReplyMembers::has(*document, "trophy") &&
                          ReplyMembers::has(*document, "change");
    // These stay 0 unless the server credited the result. arenaCredited is what tells a real
    // change of 0 from no answer.
    int trophies = 0, change = 0;
    if (credited) {
        // Both figures are limited before they are stored or shown: a total of 100250 becomes
        // 100000 and a change of -130 becomes -100.
        trophies = std::clamp(ReplyMembers::integer(*document, "trophy"), 0, 100000);
        change = std::clamp(ReplyMembers::integer(*document, "change"), -100, 100);
        store()->setIntegerForKey(arena == 12 ? "KEY_PVP12_TROPHY" : "KEY_PVP6_TROPHY", trophies);
    }
    // The credited trophies are stored before this point, so they are kept even if the battle page
    // has closed.
    if (BattleHudServerFields* hud = ServerPages::get().hud) {
        hud->arenaResultAnswered = true;
        hud->arenaCredited = credited;
        hud->arenaCreditedTrophies = trophies;
        hud->arenaCreditedChange = change;
    }
}
