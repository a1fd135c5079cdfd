// The hero page played as a player plays it, against a local server: the program on
// sessions/hero-page.input, its dumps and the server's request log read afterwards.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "PlayedDevice.h"
#include "Played.h"
#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"
#include "support/RawHttpPost.h"
#include "tests/game/LocalAccount.h"

namespace {

// The value of a key of the device's store (a plist), empty when it has none.
std::string storedText(const std::string& plist, const std::string& key) {
    const std::string tag = "<key>" + key + "</key><string>";
    const size_t at = plist.find(tag);
    if (at == std::string::npos) return "";
    const size_t start = at + tag.size();
    return plist.substr(start, plist.find('<', start) - start);
}

std::vector<std::string> texts(const std::string& dir, const std::string& dump) {
    rapidjson::Document doc;
    doc.Parse(program_run::readFile(dir + "/" + dump).c_str());
    std::vector<std::string> shown;
    if (doc.HasParseError() || !doc.IsObject() || !doc["texts"].IsArray()) {
        ADD_FAILURE() << "no dump " << dump;
        return shown;
    }
    for (const auto& text : doc["texts"].GetArray())
        if (text["text"].IsString()) shown.push_back(text["text"].GetString());
    return shown;
}

int countOf(const std::vector<std::string>& shown, const std::string& text) {
    return static_cast<int>(std::count(shown.begin(), shown.end(), text));
}

// A form field of a logged body, percent-decoded ("" when absent).
std::string field(const std::string& body, const std::string& name) {
    const std::string key = name + "=";
    size_t at = body.rfind("&" + key);
    at = at == std::string::npos ? (body.compare(0, key.size(), key) == 0 ? 0 : std::string::npos) : at + 1;
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    const std::string raw = body.substr(start, body.find('&', start) - start);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size()) {
            out += static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += raw[i] == '+' ? ' ' : raw[i];
        }
    }
    return out;
}

// The items of an inventory or deck string, as "type/levelAndRank".
std::vector<std::string> heroes(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('_', start), text.size());
        const std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            const size_t second = item.find('/', item.find('/') + 1);
            items.push_back(item.substr(0, second));
        }
        start = end + 1;
    }
    return items;
}

// Adds entries to the device's store, as the file writes them.
void addToStore(const std::string& plistPath, const std::string& entries) {
    std::string plist = program_run::readFile(plistPath);
    const size_t end = plist.rfind("</dict>");
    ASSERT_NE(end, std::string::npos);
    plist.insert(end, entries);
    std::ofstream(plistPath) << plist;
}

// The account's fields as a game that owns it saves them.
void saveAccount(int port, const std::string& secret, const std::string& body) {
    const std::string reply = testing_support::rawPost(port, "saveuser", body, secret);
    ASSERT_NE(reply.find("\"ok\""), std::string::npos) << body << ": " << reply;
}

// A device that has played before whose account then holds four common orc chiefs
// and 400 gems, and which keeps one wood key, opens the hero page from the chapters, opens
// The hero page's player: 400 gems, four orc chiefs and a wood key, on a device of its own in
// `home` (with `settings` besides); false, with a failure added, when the server keeps none.
bool heroPagePlayer(testing_support::LocalServer& server, const std::string& home,
                    const std::map<std::string, std::string>& settings = {}) {
    if (!writePlayedDevice(home, server.port(), "Tester", settings)) return false;
    const std::string plistPath = home + "/skirmora/UserDefaults.plist";
    std::string plist = program_run::readFile(plistPath);
    const std::string id = storedText(plist, "KEY_SAVED_ID");
    const std::string secret = storedText(plist, "KEY_SERVER_SECRET");
    EXPECT_FALSE(id.empty());
    EXPECT_FALSE(secret.empty());
    const std::string body = "id=" + id + "&gem=400&hivt=_47/0_47/0_47/0_47/0_";
    testing_support::LoopbackSocket socket(server.port());
    EXPECT_TRUE(socket.send("POST /qx/saveuser/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                            "Authorization: Bearer " +
                            secret + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body));
    std::string reply;
    while (socket.read(reply, 10.0) == testing_support::LoopbackSocket::Read::Data) {
    }
    if (reply.find("\"ok\"") == std::string::npos) {
        ADD_FAILURE() << reply;
        return false;
    }
    // Keys stay on the device; the menu fetches the account's heroes before the page opens.
    const size_t end = plist.rfind("</dict>");
    if (end == std::string::npos) return false;
    plist.insert(end, "<key>KEY_WOOD_KEY_COUNT</key><integer>1</integer>\n<key>KEY_HERO_INVALIDATE</key><true/>\n");
    std::ofstream(plistPath) << plist;
    return true;
}

// both chests, sorts, moves a hero into the deck, fuses three orc chiefs and quits.
TEST(HeroPageSession, ChestsDeckAndFusionReachTheAccountAndTheQuitSendsTheHeroes) {
    testing_support::LocalServer server{testing_support::onTheSessionDate()};
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/hero-home";
    ASSERT_TRUE(heroPagePlayer(server, home));
    server.clearLog();

    const program_run::Played session = program_run::play("hero-page", program_run::localServer(home, server.port()));
    ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.err;
    const std::string& dir = session.dir;

    const auto note = texts(dir, "01-note.json");
    EXPECT_EQ(countOf(note, "LV.1"), 4) << "the account's four heroes in the strip";
    const auto page = texts(dir, "02-hero.json");
    EXPECT_EQ(countOf(page, "Empty"), 12);
    EXPECT_EQ(countOf(page, "1"), 1) << "the wood chest shows its one key";
    EXPECT_EQ(countOf(page, "300"), 1) << "the gold chest shows its price";
    const auto ask = texts(dir, "04-ask.json");
    EXPECT_EQ(countOf(ask, "Open this chest with gems?"), 1);
    EXPECT_EQ(countOf(ask, "60"), 1) << "the key is spent: the wood chest shows its price";
    const auto detail = texts(dir, "06-detail.json");
    EXPECT_EQ(countOf(detail, "To deck"), 1);
    EXPECT_EQ(countOf(detail, "Dismiss"), 1);
    EXPECT_EQ(countOf(detail, "100"), 1) << "300 gems paid for the gold chest";
    const auto deck = texts(dir, "07-deck.json");
    EXPECT_EQ(countOf(deck, "Empty"), 11);
    const auto fused = texts(dir, "10-fused.json");
    EXPECT_EQ(countOf(fused, "Success!"), 1);
    EXPECT_EQ(countOf(fused, "12"), 1) << "a good hero's highest level";
    const auto after = texts(dir, "11-after.json");
    EXPECT_EQ(countOf(after, "Empty"), 11);
    EXPECT_EQ(countOf(after, "LV.1"), 4) << "one deck hero and three in the strip";
    // The rates name the heroes the player has met and hide the others.
    EXPECT_GT(countOf(texts(dir, "12-rates.json"), "???"), 0);
    EXPECT_EQ(countOf(texts(dir, "13-rates-closed.json"), "???"), 0) << "a tap beside the board closes it";
    EXPECT_EQ(countOf(texts(dir, "13-rates-closed.json"), "Fusion"), 1) << "back on the hero page";

    // The last save is the quit's (the fusion sent the inventory alone): it carries the deck and
    // the inventory as they end.
    std::vector<testing_support::ServerRequest> saves;
    for (const auto& request : server.requests())
        if (request.path.find("saveuser") != std::string::npos) saves.push_back(request);
    ASSERT_FALSE(saves.empty());
    const std::string& last = saves.back().body;
    ASSERT_FALSE(field(last, "hdck").empty()) << last;
    const std::vector<std::string> deckHeroes = heroes(field(last, "hdck"));
    ASSERT_EQ(deckHeroes.size(), 1u);
    EXPECT_GE(std::atoi(deckHeroes[0].substr(deckHeroes[0].find('/') + 1).c_str()), 200) << "the gold chest's hero";
    const std::vector<std::string> inventory = heroes(field(last, "hivt"));
    EXPECT_EQ(inventory.size(), 3u) << field(last, "hivt");
    EXPECT_EQ(std::count(inventory.begin(), inventory.end(), "47/100"), 1) << "the fused orc chief, now good";
    bool gemsSaved = false;
    for (const auto& save : saves) gemsSaved = gemsSaved || field(save.body, "gem") == "100";
    EXPECT_TRUE(gemsSaved) << "the gold chest's price reached the account";
}

// A second device of an account whose tour (and its 100 gems) was taken on the first: the hero
// page greets it with its note, not with the tour, and the account keeps the gems it had.
TEST(HeroPageSession, ANewDeviceOfAnAccountThatTookTheTourMeetsNeitherItNorItsGemsAgain) {
    testing_support::LocalServer server{testing_support::onTheSessionDate()};
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/hero-tour-home";
    ASSERT_TRUE(writePlayedDevice(home, server.port(), "Tourist"));
    const std::string plist = program_run::readFile(home + "/skirmora/UserDefaults.plist");
    const std::string id = storedText(plist, "KEY_SAVED_ID");
    const std::string secret = storedText(plist, "KEY_SERVER_SECRET");
    ASSERT_NO_FATAL_FAILURE(saveAccount(server.port(), secret, "id=" + id + "&gem=110&hero_tour=1"));
    const program_run::Played session =
        program_run::play("hero-tour-taken", program_run::localServer(home, server.port()));
    ASSERT_EQ(session.outcome.exitCode, 0) << session.outcome.err;

    const std::vector<std::string> shown = texts(session.dir, "01-hero.json");
    auto starting = [&](const std::string& start) {
        return std::count_if(shown.begin(), shown.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(starting("Heroes fight beside your army"), 1) << "the hero page's note";
    EXPECT_EQ(starting("Welcome to the hero hall"), 0) << "the tour again";
    EXPECT_EQ(countOf(shown, "110"), 1) << "the account's gems";
    const std::string account = testing_support::rawPost(server.port(), "getuserdata", "id=" + id + "&gem=1", secret);
    EXPECT_NE(account.find("\"gem\":110"), std::string::npos) << account;

    // On a 4:3 screen the note's dim covers the whole window, the bands above and below the
    // design's height included.
    const program_run::Played tablet =
        program_run::play("hero-tour-taken-tablet", program_run::localServer(home, server.port()), {}, "", "800x600");
    ASSERT_EQ(tablet.outcome.exitCode, 0) << tablet.outcome.err;
    const std::vector<double> dim = program_run::boxOf(tablet.dump("01-hero.json"), "/neverAlertHero/imgDim");
    ASSERT_EQ(dim.size(), 4u);
    EXPECT_LE(dim[0], 0.0);
    EXPECT_LE(dim[1], 0.0);
    EXPECT_GE(dim[2], 2368.0);
    EXPECT_GE(dim[3], 1776.0);
}

// Another player of the local server, ranked in both hero arenas with a line-up of twelve.
void rankRival(int port, const std::string& name, int trophy, const std::string& lineUp) {
    const game_test::LocalAccount account = game_test::registerAccount(port, name);
    ASSERT_FALSE(account.secret.empty());
    for (const char* command : {"p6sv", "p12sv"}) {
        const std::string reply = testing_support::rawPost(
            port, command,
            "id=" + account.id + "&name=" + name + "&trophy=" + std::to_string(trophy) + "&data=" + lineUp,
            account.secret);
        ASSERT_NE(reply.find("ok"), std::string::npos) << command << ": " << reply;
    }
}

// The arena's battle replaced the hero page: the rival's name stands over the field, where the
// arena's number of heroes of each side came in and fight (a few may have fallen already).
void expectArenaBattle(const std::string& dir, const std::string& dump, const std::string& rival, int arena) {
    rapidjson::Document doc;
    doc.Parse(program_run::readFile(dir + "/" + dump).c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("battle") && doc["battle"]["units"].IsArray()) << dump;
    EXPECT_EQ(countOf(texts(dir, dump), rival), 1) << dump;
    std::map<std::string, int> heroes;
    for (const auto& unit : doc["battle"]["units"].GetArray())
        if (unit["side"].IsString() && unit["type"].IsInt() && unit["type"].GetInt() >= 47)
            ++heroes[unit["side"].GetString()];
    for (const char* side : {"own", "enemy"}) {
        EXPECT_LE(heroes[side], arena) << dump << ": " << side;
        EXPECT_GT(heroes[side], arena / 2) << dump << ": " << side;
    }
}

std::string buttonText(const std::string& dir, const std::string& dump, const std::string& prefix) {
    for (const std::string& text : texts(dir, dump))
        if (text.rfind(prefix, 0) == 0) return text;
    return "";
}

// The hero arenas from the menu against a local server: a device whose account holds twelve
// deck heroes, three tickets of each arena and last week's reward of the 6 arena; two rivals are
// ranked. The first session looks at both arenas, takes the reward, reads a rival's line-up and
// fights in the 6 arena; the second fights in the 12 arena.
TEST(HeroArenaSession, BothArenasOpenFromTheHeroPageShowTheirRanksPayTheRewardAndStartTheirBattles) {
    // The server's clock stands mid-week: the arenas close in the last minutes of a week.
    const std::string now = "1780488000"; // Wednesday 2026-06-03 12:00 UTC
    testing_support::LocalServer server({"--clock", now});
    ASSERT_TRUE(server.isRunning());
    const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/hero-arena-home";
    const program_run::ScopedEnvironment environment(program_run::localServer(home, server.port()));
    ASSERT_TRUE(writePlayedDevice(home, server.port(), "Tester"));
    const std::string plistPath = home + "/skirmora/UserDefaults.plist";
    const std::string plist = program_run::readFile(plistPath);
    const std::string id = storedText(plist, "KEY_SAVED_ID");
    const std::string secret = storedText(plist, "KEY_SERVER_SECRET");
    ASSERT_FALSE(id.empty());
    std::string deck = "_";
    for (int type = 47; type < 59; ++type) deck += std::to_string(type) + "/0/-1/-1_";
    ASSERT_NO_FATAL_FAILURE(rankRival(server.port(), "Rival", 1100, deck));
    ASSERT_NO_FATAL_FAILURE(rankRival(server.port(), "Z", 700, deck));
    ASSERT_NO_FATAL_FAILURE(saveAccount(server.port(), secret,
                                        "id=" + id + "&gem=10&hdck=" + deck + "&pvp6Ticket=3&pvp12Ticket=3" +
                                            "&pvp6_refill_start_time=" + now + "&pvp12_refill_start_time=" + now +
                                            "&pvp_rwd_6=1_150_1300"));
    ASSERT_NO_FATAL_FAILURE(addToStore(plistPath,
                                       "<key>KEY_HERO_INVALIDATE</key><true/>\n"
                                       "<key>KEY_HERO_ALERT_NEVER_SHOW</key><true/>\n"));
    server.clearLog();

    const program_run::Played six = program_run::play("hero-arena-6");
    ASSERT_EQ(six.outcome.exitCode, 0) << six.outcome.err;
    const std::string& dir = six.dir;
    const auto entry = texts(dir, "02-entry.json");
    EXPECT_EQ(countOf(entry, "Heroes arena"), 1);
    // The 12 arena leaves out a one-letter name; the 6 arena lists it.
    const auto twelve = texts(dir, "03-detail-12.json");
    EXPECT_EQ(countOf(twelve, "12 vs 12"), 1);
    EXPECT_EQ(countOf(twelve, "1. Rival(1100)"), 1);
    EXPECT_EQ(countOf(twelve, "2. Z(700)"), 0);
    EXPECT_EQ(countOf(twelve, "3/3"), 1) << "the 12 arena's tickets";
    const auto detail = texts(dir, "04-detail-6.json");
    EXPECT_EQ(countOf(detail, "6 vs 6"), 1);
    EXPECT_EQ(countOf(detail, "1. Rival(1100)"), 1);
    EXPECT_EQ(countOf(detail, "2. Z(700)"), 1);
    EXPECT_EQ(countOf(detail, "Tester(1000)"), 1) << "the player's own row, unranked at 1000 trophies";
    EXPECT_EQ(buttonText(dir, "04-detail-6.json", "0. "), "") << "no place 0 for the unranked player";
    // Last week's reward: first of 150 pays 300 gems and three gold keys.
    const auto reward = texts(dir, "04-detail-6.json");
    EXPECT_EQ(countOf(reward, "No.1 / 150"), 1);
    EXPECT_EQ(countOf(reward, "300"), 1);
    EXPECT_EQ(countOf(reward, "1300"), 1);
    const auto ranker = texts(dir, "05-ranker.json");
    EXPECT_EQ(countOf(ranker, "1. Rival"), 1);
    EXPECT_EQ(countOf(ranker, "LV.1") - countOf(texts(dir, "04-after-reward.json"), "LV.1"), 12)
        << "the rival's twelve heroes over the page's deck";
    EXPECT_EQ(countOf(texts(dir, "04-after-reward.json"), "No.1 / 150"), 0) << "the reward's OK closes it";
    EXPECT_NO_FATAL_FAILURE(expectArenaBattle(dir, "06-battle.json", "Rival", 6));

    const program_run::Played twelveBattle = program_run::play("hero-arena-12");
    ASSERT_EQ(twelveBattle.outcome.exitCode, 0) << twelveBattle.outcome.err;
    EXPECT_EQ(countOf(texts(twelveBattle.dir, "02-detail-12.json"), "12 vs 12"), 1);
    // The server counts an account without a battle of the 12 arena this week at the week's 1,000,
    // as the page read it: the rival nearest to it is Rival (1,100), not Z (700).
    EXPECT_NO_FATAL_FAILURE(expectArenaBattle(twelveBattle.dir, "03-battle.json", "Rival", 12));

    // The server holds the reward's gems, a ticket spent in each arena and the reward taken.
    bool gems = false, ticket6 = false, ticket12 = false, rewardTaken = false;
    for (const auto& request : server.requests()) {
        if (request.path.find("saveuser") == std::string::npos) continue;
        gems |= field(request.body, "gem") == "310";
        ticket6 |= field(request.body, "pvp6Ticket") == "2";
        ticket12 |= field(request.body, "pvp12Ticket") == "2";
        rewardTaken |= field(request.body, "pvp_rwd_6") == "_";
    }
    EXPECT_TRUE(gems) << "the reward's 300 gems";
    EXPECT_TRUE(ticket6) << "a ticket of the 6 arena";
    EXPECT_TRUE(ticket12) << "a ticket of the 12 arena";
    EXPECT_TRUE(rewardTaken) << "the reward is taken off the account";
}

// The cell of the language table's row `key` in the column of that name (the row's cells hold no comma).
std::string tableText(const std::string& key, const std::string& column) {
    std::ifstream table(std::string(EMBER_SOURCE_DIR) + "/content/language/language.csv");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(table, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            cells.push_back(line.substr(start, comma - start));
        cells.push_back(line.substr(start));
        rows.push_back(cells);
    }
    if (rows.empty()) return "";
    const size_t at = std::find(rows[0].begin(), rows[0].end(), column) - rows[0].begin();
    for (const auto& row : rows)
        if (row.size() > at && row[0] == key) return row[at];
    return "";
}

// The hero page's taps in each of the other eight languages, on a player of its own: every
// page they open goes through the screen check, and the deck's free slots and the draw rates'
// slots say "Empty" in the language.
TEST(HeroPageInLanguages, TheHeroPagePlaysInEveryLanguage) {
    for (const program_run::Language& language : program_run::otherLanguages()) {
        testing_support::LocalServer server{testing_support::onTheSessionDate()};
        ASSERT_TRUE(server.isRunning());
        const std::string home = std::string(SKIRMORA_SESSION_OUTPUT) + "/hero-home-" + language.column;
        ASSERT_TRUE(heroPagePlayer(server, home, {language.setting()}));
        const program_run::Played pass =
            program_run::playInLanguage("hero-page", language, program_run::localServer(home, server.port()));
        EXPECT_EQ(pass.outcome.exitCode, 0) << language.column << ": " << pass.outcome.why();
        const std::string empty = tableText("slot empty", language.column);
        ASSERT_FALSE(empty.empty()) << language.column;
        for (const char* dump : {"02-hero.json", "12-rates.json"}) {
            EXPECT_TRUE(program_run::showsText(pass.dump(dump), empty)) << language.column << " " << dump << ": no " << empty;
            for (const auto& text : pass.dump(dump)["texts"].GetArray())
                EXPECT_NE(std::string(text["text"].GetString()), "Empty") << language.column << " " << dump;
        }
    }
}

} // namespace
