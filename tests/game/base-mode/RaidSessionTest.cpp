// Raids between two accounts on one local server, played as the players play them: the
// raider finds the other's base from the hub, the defender reads the raid in its defence
// record and takes revenge, and a shield bought for gems keeps the raider out of searches.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "PlayedDevice.h"
#include "Played.h"
#include "ProgramRun.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"

namespace {

using program_run::Played;

// One player's device: its own settings folder, pointed at the shared server.
struct Device {
    std::string name;
    std::string home;
    int port;

    Device(const std::string& deviceName, int serverPort)
        : name(deviceName), home(std::string(SKIRMORA_SESSION_OUTPUT) + "/" + deviceName + "-home"), port(serverPort) {
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }

    Played play(const std::string& session) const {
        return program_run::play(session, program_run::localServer(home, port), {}, name + "-" + session);
    }

    std::string settings() const { return program_run::readFile(home + "/skirmora/UserDefaults.plist"); }

    // A setting written as the game writes it, over what it held, before the program starts.
    bool give(const std::string& key, const std::string& element) const {
        const std::string path = home + "/skirmora/UserDefaults.plist";
        std::string text = settings();
        const size_t held = text.find("<key>" + key + "</key>");
        if (held != std::string::npos) text.erase(held, text.find('\n', held) + 1 - held);
        const size_t end = text.rfind("</dict>");
        if (end == std::string::npos) return false;
        text.insert(end, "<key>" + key + "</key>" + element + "\n");
        std::ofstream out(path, std::ios::trunc);
        out << text;
        return static_cast<bool>(out);
    }
    // Gold ("gold") or lumber ("tree") is the server's: the account holds it, as a save of it
    // would leave it, and the device shows it once the title has read it.
    bool giveStock(const std::string& field, int value) const {
        const std::string body = "id=" + stored("KEY_SAVED_ID") + "&" + field + "=" + std::to_string(value);
        const std::string reply = testing_support::rawPost(port, "saveuser", body, stored("KEY_SERVER_SECRET"));
        return reply.find("\"ok\"") != std::string::npos;
    }
    bool give(const std::string& key, int value) const {
        return give(key, "<integer>" + std::to_string(value) + "</integer>");
    }
    // A text setting as the program left it, or "".
    std::string stored(const std::string& key) const {
        const std::string text = settings();
        const size_t at = text.find("<key>" + key + "</key>");
        if (at == std::string::npos) return "";
        const size_t open = text.find('>', text.find('<', at + key.size() + 11)) + 1;
        const size_t close = text.find('<', open);
        return text.substr(open, close - open);
    }
};

// The text of the first visible node whose path holds `within` and ends in `name`, or "".
std::string nodeText(const rapidjson::Document& dump, const std::string& within, const std::string& name) {
    if (!dump.IsObject() || !dump.HasMember("nodes")) return "";
    for (const auto& node : dump["nodes"].GetArray()) {
        const std::string path = node["path"].GetString();
        if (path.find(within) == std::string::npos || !node.HasMember("text")) continue;
        if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
            return node["text"].GetString();
    }
    return "";
}

using program_run::showsText;

// The body of the last request to this command, or "".
// The session's date, and raids that count however fast a scripted one falls: the server's
// least raid time is a player's, and a scripted raid on a quick machine is over sooner.
std::vector<std::string> scriptedRaidServer() {
    std::vector<std::string> arguments = testing_support::onTheSessionDate();
    arguments.insert(arguments.end(), {"--least-raid-seconds", "0"});
    return arguments;
}

std::string lastBody(const testing_support::LocalServer& server, const std::string& command) {
    std::string body;
    for (const auto& request : server.requests())
        if (request.path.find("/" + command + "/") != std::string::npos) body = request.body;
    return body;
}

// The body of the last request to this command that holds these words, or "".
std::string lastBodyWith(const testing_support::LocalServer& server, const std::string& command,
                         const std::string& words) {
    std::string body;
    for (const auto& request : server.requests())
        if (request.path.find("/" + command + "/") != std::string::npos &&
            request.body.find(words) != std::string::npos)
            body = request.body;
    return body;
}

class RaidSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        raider = std::make_unique<Device>("raider", server.port());
        defender = std::make_unique<Device>("defender", server.port());
        ASSERT_TRUE(writePlayedDevice(defender->home, server.port(), "Defender"));
        ASSERT_TRUE(writePlayedDevice(raider->home, server.port(), "Raider"));
        // The defender comes to its base with the stock its campaign left it.
        ASSERT_TRUE(defender->giveStock("gold", 2000));
        ASSERT_TRUE(defender->giveStock("tree", 1000));
        // Both open their first base once: the server then holds a base for each.
        ASSERT_EQ(defender->play("raid-home").outcome.exitCode, 0);
        ASSERT_EQ(raider->play("raid-home").outcome.exitCode, 0);
        defenderName = defender->stored("KEY_Name");
        raiderName = raider->stored("KEY_Name");
        ASSERT_FALSE(defenderName.empty());
        ASSERT_NE(defenderName, raiderName);
    }

    testing_support::LocalServer server{scriptedRaidServer()};
    std::unique_ptr<Device> raider, defender;
    std::string defenderName, raiderName;
};

TEST_F(RaidSession, ARaidIsRecordedAvengedForTenGoldAndAShieldKeepsTheRaiderOutOfSearches) {
    // The gold the first base's tutorial gives a new player.
    ASSERT_TRUE(raider->giveStock("gold", 3000));
    const Played found = raider->play("raid-find");
    ASSERT_EQ(found.outcome.exitCode, 0) << found.outcome.err;
    EXPECT_NE(lastBody(server, "adddefencerecord").find("&star=3"), std::string::npos);
    const std::string deck = raider->stored("KEY_UNITS_DECK_COUNT");
    EXPECT_EQ(std::atoi(deck.c_str()), 3) << "the deck hired on the hub";
    EXPECT_TRUE(showsText(found.dump("03-raid.json"), defenderName)) << "the raid is on " << defenderName;
    EXPECT_TRUE(found.logged("send post: " + std::string("id=") + raider->stored("KEY_SAVED_ID") + "&trophy="));
    EXPECT_NE((lastBodyWith(server, "saveuser", "gold=2310") + "&").find("gold=2310&"), std::string::npos)
        << "three hires from the day's pool (220, 200 and 220 gold) and the search's 50";

    // The three hires land by one tap and take the castle and the mine before the time is up:
    // the game itself reports the three-star win for the base the server handed out, and the
    // raider is home again.
    const std::string raiderId = raider->stored("KEY_SAVED_ID");
    const std::string defenderId = defender->stored("KEY_SAVED_ID");
    const rapidjson::Document& result = found.dump("06-result.json");
    EXPECT_TRUE(showsText(result, "Victory"));
    // Won by play, not by the clock: each soldier that felled a building took the next in its
    // sight, long before the raid's 180 s were up.
    ASSERT_TRUE(result.HasMember("battle") && result["battle"].IsObject());
    EXPECT_LT(result["battle"]["world"]["elapsedTime"].GetDouble(), 150.0);
    // The first visit sent the defender's stock with its layout: the raid takes loot of it.
    EXPECT_NE(lastBodyWith(server, "saveuser", "gold=2000&tree=1000&buildings="), "");
    const std::string loot = nodeText(result, "raidResult", "/lblGold");
    EXPECT_GT(std::atoi(loot.c_str()), 0) << "the raid's gold: \"" << loot << "\"";
    const std::string lumberLoot = nodeText(result, "raidResult", "/lblTree");
    EXPECT_GT(std::atoi(lumberLoot.c_str()), 0) << "the raid's lumber: \"" << lumberLoot << "\"";
    const std::string report = lastBody(server, "adddefencerecord");
    EXPECT_EQ(report.rfind("id=" + defenderId + "&enemyid=" + raiderId + "&", 0), 0u) << report;
    EXPECT_NE(report.find("&trophy=-1&"), std::string::npos) << report;
    EXPECT_NE(report.find("&star=3"), std::string::npos) << report;
    const rapidjson::Document& home = found.dump("01-hub.json");
    const rapidjson::Document& back = found.dump("07-back.json");
    ASSERT_TRUE(home.HasMember("battle") && home["battle"].IsObject());
    ASSERT_TRUE(back.HasMember("battle") && back["battle"].IsObject()) << "the hub's world shows again";
    auto buildings = [](const rapidjson::Document& dump) {
        std::vector<std::string> found;
        for (const auto& unit : dump["battle"]["units"].GetArray())
            if (unit["building"].GetBool() && std::string(unit["side"].GetString()) == "own")
                found.push_back(std::to_string(unit["type"].GetInt()) + "@" +
                                std::to_string(unit["world"][0].GetFloat()) + "," +
                                std::to_string(unit["world"][1].GetFloat()));
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_FALSE(buildings(home).empty());
    EXPECT_EQ(buildings(back), buildings(home)) << "the raider's own base, as it was left";

    // The defender comes home to what the raid left of its 2000 gold and 1000 lumber, reads the
    // raid in its record and takes revenge on the raider's base.
    server.clearLog();
    const Played avenged = defender->play("raid-defence");
    ASSERT_EQ(avenged.outcome.exitCode, 0) << avenged.outcome.err;
    const rapidjson::Document& defended = avenged.dump("01-hub.json");
    EXPECT_EQ(nodeText(defended, "ndTopBar", "/lblGold"), std::to_string(2000 - std::atoi(loot.c_str())));
    EXPECT_EQ(nodeText(defended, "ndTopBar", "/lblTree"), std::to_string(1000 - std::atoi(lumberLoot.c_str())));
    const rapidjson::Document& record = avenged.dump("03-record.json");
    EXPECT_TRUE(showsText(record, raiderName)) << "the raider's row";
    EXPECT_FALSE(showsText(record, "No one has raided"));
    EXPECT_EQ(nodeText(record, "/svRecord/", "/lblGold"), "-" + loot) << "the gold the raid took, on its row";
    EXPECT_EQ(nodeText(record, "/svRecord/", "/lblTree"), "-" + lumberLoot) << "the lumber, on its row";
    // The lumber ends where the revenge button starts, not under it.
    const std::vector<double> lumber = program_run::boxOf(record, "/imgTemplate/lblTree");
    const std::vector<double> revengeButton = program_run::boxOf(record, "/imgTemplate/" + raiderId);
    ASSERT_EQ(lumber.size(), 4u);
    ASSERT_EQ(revengeButton.size(), 4u);
    EXPECT_LE(lumber[2], revengeButton[0]);
    EXPECT_EQ(nodeText(record, "/svRecord/", "/lblRevengePrice"), "10") << "the price the revenge charges, shown";
    EXPECT_TRUE(avenged.logged("revenge id: " + raiderId));
    EXPECT_TRUE(showsText(avenged.dump("04-revenge.json"), raiderName)) << "the revenge is on the raider's base";
    std::string revengeRead = lastBodyWith(server, "getuserdata", "id=" + raiderId + "&");
    EXPECT_EQ(revengeRead.rfind("id=" + raiderId + "&name=1", 0), 0u) << revengeRead;
    EXPECT_NE(revengeRead.find("shield_end=1"), std::string::npos);
    const std::string paid = "gold=" + std::to_string(2000 - std::atoi(loot.c_str()) - 10);
    EXPECT_NE((lastBodyWith(server, "saveuser", paid) + "&").find(paid + "&"), std::string::npos)
        << "10 gold, paid on arrival";
    // Given up at once, the revenge still ends with its result and its report on the raider.
    EXPECT_TRUE(avenged.dump("05-result.json").HasMember("texts"));
    // Lost, every line of the result has its number beside its icon: nothing won is 0.
    for (const char* line : {"/lblGold", "/lblTree"})
        EXPECT_EQ(nodeText(avenged.dump("05-result.json"), "raidResult", line), "0") << line;
    EXPECT_FALSE(nodeText(avenged.dump("05-result.json"), "raidResult", "/lblTrophy").empty());
    const std::string revenge = lastBody(server, "adddefencerecord");
    EXPECT_EQ(revenge.rfind("id=" + raiderId + "&enemyid=" + defenderId + "&", 0), 0u) << revenge;
    ASSERT_TRUE(avenged.dump("06-back.json").HasMember("battle")) << "the defender is home again";
    // The trophy counter opens the same popup: the rankings beside the record of the raid.
    const rapidjson::Document& ranking = avenged.dump("07-ranking.json");
    EXPECT_TRUE(showsText(ranking, "Top ranks"));
    EXPECT_TRUE(showsText(ranking, raiderName)) << "the raid's row";
    // In other languages the raid's row keeps its lumber whole, ending where the revenge button starts.
    const Played languages = defender->play("raid-record-languages");
    ASSERT_EQ(languages.outcome.exitCode, 0) << languages.outcome.why();
    for (const char* language : {"german", "russian", "turkish", "french", "spanish", "korean", "japanese", "pt"}) {
        SCOPED_TRACE(language);
        const rapidjson::Document& shown = languages.dump(std::string("record-") + language + ".json");
        EXPECT_EQ(nodeText(shown, "/svRecord/", "/lblTree"), "-" + lumberLoot);
        const std::vector<double> tree = program_run::boxOf(shown, "/imgTemplate/lblTree");
        const std::vector<double> revengeAgain = program_run::boxOf(shown, "/imgTemplate/" + raiderId);
        ASSERT_EQ(tree.size(), 4u);
        ASSERT_EQ(revengeAgain.size(), 4u);
        EXPECT_LE(tree[2], revengeAgain[0]);
    }

    // The raider buys a day's shield with gems the server holds; the defender's next search finds nobody.
    ASSERT_NE(testing_support::rawPost(server.port(), "saveuser", "id=" + raiderId + "&gem=500",
                                       raider->stored("KEY_SERVER_SECRET"))
                  .find("ok"),
              std::string::npos);
    const Played shielded = raider->play("raid-shield");
    ASSERT_EQ(shielded.outcome.exitCode, 0) << shielded.outcome.err;
    EXPECT_NE(lastBody(server, "addshield").find("hour=24&gem=400"), std::string::npos)
        << lastBody(server, "addshield");
    EXPECT_FALSE(raider->stored("KEY_SHIELD_END_TIME_STR").empty()) << "the server's shield end is kept";
    ASSERT_TRUE(defender->giveStock("gold", 1000));
    server.clearLog();
    const Played blocked = defender->play("raid-search-none");
    ASSERT_EQ(blocked.outcome.exitCode, 0) << blocked.outcome.err;
    EXPECT_FALSE(showsText(blocked.dump("02-none.json"), raiderName));
    // A search that found no one cost nothing, twice: the gold on the hub, and the server's, is
    // what it was before the first.
    const std::string before = nodeText(blocked.dump("01-deck.json"), "ndTopBar", "/lblGold");
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(showsText(blocked.dump("02-none.json"), "no gold was spent"));
    for (const char* home : {"03-home.json", "05-home.json"})
        EXPECT_EQ(nodeText(blocked.dump(home), "ndTopBar", "/lblGold"), before) << home;
    EXPECT_TRUE(showsText(blocked.dump("04-none-again.json"), "No opponent was found")) << "no rest to wait out";
    const std::string saved = lastBodyWith(server, "saveuser", "gold=");
    EXPECT_NE((saved + "&").find("gold=" + before + "&"), std::string::npos) << saved;
}

// The search in Korean, the language whose tip wraps the most: a device that has opened its base
// once hires a unit and searches on a server with no other base; the search's page and tip, and
// the answer that no one was found, go through the screen check.
TEST(RaidSessionInKorean, TheSearchAndItsTipRead) {
    testing_support::LocalServer server{scriptedRaidServer()};
    ASSERT_TRUE(server.isRunning());
    const program_run::Language* korean = nullptr;
    for (const program_run::Language& language : program_run::otherLanguages())
        if (language.column == "korean") korean = &language;
    ASSERT_NE(korean, nullptr);
    Device device("korean", server.port());
    ASSERT_TRUE(writePlayedDevice(device.home, server.port(), "Tester", {korean->setting()}));
    // The hire and the search are paid in gold the account holds.
    ASSERT_TRUE(device.giveStock("gold", 2000));
    const program_run::Environment environment = program_run::localServer(device.home, server.port());
    ASSERT_EQ(program_run::playInLanguage("raid-home", *korean, environment).outcome.exitCode, 0);
    const Played search = program_run::playInLanguage("raid-search-none", *korean, environment);
    ASSERT_EQ(search.outcome.exitCode, 0) << search.outcome.why();
    const std::string tip = nodeText(search.dump("02-search.json"), "", "/lblTip");
    EXPECT_EQ(tip.rfind("팁:", 0), 0u) << tip;
}

} // namespace
