// The server as a process is the authority on what it can know: trophies move only by the raid
// results it records, arena scores stay within what the game gives, raids are handed out only on
// bases that may be raided and reported once, and a map's results count once per account.
#include "support/JsonReply.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace {

using testing_support::LocalServer;
using testing_support::parseReply;
using testing_support::rawPost;
using testing_support::replyString;

int64_t number(const std::string& reply, const char* name) {
    auto document = parseReply(reply);
    return document.IsObject() && document.HasMember(name) && document[name].IsInt64() ? document[name].GetInt64()
                                                                                         : -1;
}

struct Keys {
    std::string id, rid, secret;
};

class ServerAuthority : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }
    std::string post(const std::string& command, const std::string& body, const Keys& as) {
        return rawPost(server.port(), command, body, as.secret);
    }
    Keys registerAccount(const std::string& name, const std::string& fields = "") {
        const std::string reply = rawPost(server.port(), "saveuser", "id=-1&name=" + name);
        Keys account{replyString(reply, "result"), replyString(reply, "_id"), replyString(reply, "secret")};
        EXPECT_FALSE(account.secret.empty()) << reply;
        if (!fields.empty())
            EXPECT_EQ(replyString(post("saveuser", "id=" + account.id + "&" + fields, account), "result"), "ok");
        return account;
    }
    int64_t read(const Keys& account, const char* field) {
        return number(post("getuserdata", "id=" + account.id + "&" + field + "=1", account), field);
    }
    // Numbers only the server's records set, written into its database beside it.
    void store(const Keys& account, const std::string& field, const std::string& value) {
        ASSERT_TRUE(server.storeField(account.id, field, value));
    }
    // As if the raider's raid had been fought for a minute.
    void foughtAMinute() { ASSERT_TRUE(server.ageRaids(60)); }
    // As if the base had rested since the last raid it lost.
    void rested(const Keys& base) { store(base, "raid_rest_end", ""); }
    std::string path = testing_support::makeTempDir("authority") + "/game.db";
    LocalServer server{{"--db", path}};
};

// The game's client sends its trophies (of raids and of PvP battles) with its saves: the save is
// taken, the trophies stay the server's, and so does the ranking.
TEST_F(ServerAuthority, ASaveNeverSetsTrophies) {
    Keys ann = registerAccount("Ann");
    store(ann, "multiplay_trophy", "1200");
    EXPECT_EQ(
        replyString(post("saveuser", "id=" + ann.id + "&gold=5&trophy=100000&multiplay_trophy=100000", ann), "result"),
        "ok");
    EXPECT_EQ(read(ann, "gold"), 5);
    EXPECT_EQ(read(ann, "trophy"), 0);
    EXPECT_EQ(replyString(post("getuserdata", "id=" + ann.id + "&multiplay_trophy=1", ann), "multiplay_trophy"),
              "1200");
    auto top = parseReply(rawPost(server.port(), "findtopplayers", "count=1"));
    ASSERT_TRUE(top.IsObject() && top.HasMember("result") && top["result"].Size() == 1);
    EXPECT_EQ(top["result"][0]["trophy"].GetInt64(), 0);
}

TEST_F(ServerAuthority, ArenaScoresStayWithinWhatAWeekGives) {
    Keys ann = registerAccount("Ann");
    const struct {
        const char* command;
        const char* score;
        bool taken;
    } saves[] = {
        {"arnsv", "score=1", false},
        {"arnsv", "score=9223372036854775807", false},
        {"arnsv", "score=75", true},
        {"p6sv", "trophy=9223372036854775807", false},
        {"p6sv", "trophy=100000", false},
        {"p6sv", "trophy=1130", true},
    };
    for (const auto& c : saves)
        EXPECT_EQ(replyString(post(c.command, "_id=" + ann.rid + "&name=Ann&data=d&" + c.score, ann), "error").empty(),
                  c.taken)
            << c.command << " " << c.score;
    EXPECT_EQ(replyString(rawPost(server.port(), "getarnrank", "_id=" + ann.rid), "names"), "Ann_75,");
    EXPECT_EQ(replyString(rawPost(server.port(), "getp6rank", "_id=" + ann.rid), "you"), "0|1130");
}

// Raids: no hand-out on a shielded base, the loot bounded by what the hand-out let the raid win, one
// report per hand-out, and trophies that move both ways by the game's rule: a loss never gains.
TEST_F(ServerAuthority, RaidsFollowTheHandOutAndTheGamesRule) {
    Keys raider = registerAccount("Raider");
    Keys shielded = registerAccount("Shielded", "gold=800&tree=300&buildings=9/1/10/10");
    EXPECT_FALSE(replyString(post("addshield", "id=" + shielded.id + "&hour=24", shielded), "result").empty());
    Keys open = registerAccount("Open", "gold=1000&tree=500&buildings=9/1/10/10");
    store(raider, "trophy", "100000");

    post("getuserdata", "id=" + shielded.id + "&name=1&gold=1", raider);
    const std::string onShielded = "id=" + shielded.id + "&enemyid=" + raider.id + "&star=3&gold=-800&tree=-300";
    EXPECT_EQ(replyString(post("adddefencerecord", onShielded, raider), "error"), "no raid");
    EXPECT_EQ(read(shielded, "gold"), 800);
    EXPECT_EQ(read(shielded, "tree"), 300);

    // Two lost raids on a far weaker base: each costs the raider 100 and gives the defender 100.
    const std::string lost = "id=" + open.id + "&enemyid=" + raider.id + "&star=0&gold=0&tree=0";
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(replyString(post("findmatch", "id=" + raider.id + "&trophy=100000", raider), "id"), open.id);
        EXPECT_EQ(replyString(post("adddefencerecord", lost, raider), "result"), "ok");
    }
    EXPECT_EQ(read(raider, "trophy"), 99800);
    EXPECT_EQ(read(open, "trophy"), 200);
    EXPECT_EQ(replyString(post("adddefencerecord", lost, raider), "error"), "no raid") << "one report per hand-out";

    // The base grows after it was shown; three stars take only the half of what the search showed.
    ASSERT_EQ(replyString(post("findmatch", "id=" + raider.id + "&trophy=100000", raider), "id"), open.id);
    EXPECT_EQ(replyString(post("saveuser", "id=" + open.id + "&gold=50000", open), "result"), "ok");
    const std::string won = "id=" + open.id + "&enemyid=" + raider.id + "&star=3&gold=-50000&tree=-500";
    EXPECT_EQ(replyString(post("adddefencerecord", won, raider), "error"), "raid too short");
    foughtAMinute();
    EXPECT_EQ(replyString(post("adddefencerecord", won, raider), "result"), "ok");
    EXPECT_EQ(read(open, "gold"), 49500);
    EXPECT_EQ(read(open, "tree"), 250);
    EXPECT_EQ(read(raider, "trophy"), 99810);
    EXPECT_EQ(read(open, "trophy"), 190);

    // The base rests after the raid it lost; once rested, a revenge (the base read by its player's
    // id) is fought for trophies alone: three stars that claim the stock take none of it.
    post("getuserdata", "id=" + open.id + "&name=1&gold=1&tree=1", raider);
    const std::string early = "id=" + open.id + "&enemyid=" + raider.id + "&star=3&gold=-49000&tree=-500";
    EXPECT_EQ(replyString(post("adddefencerecord", early, raider), "error"), "no raid");
    rested(open);
    post("getuserdata", "id=" + open.id + "&name=1&gold=1&tree=1", raider);
    foughtAMinute();
    const std::string revenge = "id=" + open.id + "&enemyid=" + raider.id + "&star=3&gold=-49000&tree=-500";
    EXPECT_EQ(replyString(post("adddefencerecord", revenge, raider), "result"), "ok");
    EXPECT_EQ(read(open, "gold"), 49000);
    EXPECT_EQ(read(raider, "trophy"), 99820);
    EXPECT_EQ(read(open, "trophy"), 180);
}

// A report says its stars, its loot and whether it won, not what fell: its stars count when its
// own outcome agrees, and take at most their share of what the raid may win of the base read by id
// (30% of 1000 gold).
TEST_F(ServerAuthority, RaidStarsCountOnlyWithTheReportsOwnOutcome) {
    Keys raider = registerAccount("Raider");
    Keys base = registerAccount("Base");
    const struct {
        const char* report;
        int stars;
        int gold;
    } cases[] = {
        {"star=3&gold=-1000&tree=-500&trophy=-1", 3, 300},
        {"star=2&gold=-1000&tree=-500&trophy=-1", 2, 198},
        {"star=1&gold=-50&tree=-50&trophy=-1", 1, 50},
        {"star=1&gold=-100&tree=-50&trophy=-1", 1, 99},
        {"star=3&gold=-1000&tree=-500&trophy=0", 0, 0},
        {"star=9&gold=-1000&tree=-500", 3, 300},
        {"star=-4&gold=-1000&tree=-500", 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(replyString(post("saveuser", "id=" + base.id + "&gold=1000&tree=500", base), "result"), "ok");
        rested(base);
        post("getuserdata", "id=" + base.id + "&name=1", raider);
        foughtAMinute();
        ASSERT_EQ(replyString(post("adddefencerecord", "id=" + base.id + "&enemyid=" + raider.id + "&" + c.report,
                                   raider),
                              "result"),
                  "ok")
            << c.report;
        const std::string history =
            replyString(post("getuserdata", "id=" + base.id + "&defence_record=1", base), "defence_record");
        const std::string last = history.substr(history.rfind('_') + 1);
        const std::string prefix = raider.id + "/Raider/" + std::to_string(c.stars) + "/";
        EXPECT_EQ(last.substr(0, prefix.size()), prefix) << c.report << ": " << last;
        EXPECT_EQ(read(base, "gold"), 1000 - c.gold) << c.report;
    }
}

// What a raid may win follows how the raider was shown the base, as the game reckons its loot: half
// the stock from a search, 30% up to 500 from a base read by id, nothing on a revenge (read with its
// shield's end). A report claiming the whole stock takes no more.
TEST_F(ServerAuthority, RaidLootFollowsHowTheBaseWasShown) {
    Keys raider = registerAccount("Raider");
    Keys base = registerAccount("Base", "buildings=9/1/10/10");
    const struct {
        const char* handOut;
        std::string command, body;
        int gold, tree;
    } cases[] = {
        {"search", "findmatch", "id=" + raider.id + "&trophy=0", 1000, 500},
        {"read by id", "getuserdata", "id=" + base.id + "&name=1&gold=1&tree=1", 500, 300},
        {"revenge", "getuserdata", "id=" + base.id + "&name=1&gold=1&tree=1&shield_end=1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handOut);
        ASSERT_EQ(replyString(post("saveuser", "id=" + base.id + "&gold=2000&tree=1000", base), "result"), "ok");
        rested(base);
        ASSERT_EQ(replyString(post(c.command, c.body, raider), "id"), base.id);
        foughtAMinute();
        const std::string report =
            "id=" + base.id + "&enemyid=" + raider.id + "&trophy=-1&star=3&gold=-2000&tree=-1000";
        ASSERT_EQ(replyString(post("adddefencerecord", report, raider), "result"), "ok");
        EXPECT_EQ(read(base, "gold"), 2000 - c.gold);
        EXPECT_EQ(read(base, "tree"), 1000 - c.tree);
    }
}

TEST_F(ServerAuthority, AMapsSuccessesCountOncePerAccount) {
    Keys maker = registerAccount("Maker");
    Keys player = registerAccount("Player");
    ASSERT_EQ(
        replyString(post("usmpupload", "userid=" + maker.id + "&username=Maker&mapdata=x&mapname=m", maker), "result"),
        "upload success");
    const std::string maps = replyString(rawPost(server.port(), "getusmptrophy", ""), "maps");
    const std::string map = maps.substr(0, maps.find('_'));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            replyString(post("setusmpresult", "_id=" + map + "&like=0&dislike=0&success=1&fail=0", player), "result"),
            "ok");
    // "rid_name_likes_successes_dislikes_fails_user"
    EXPECT_EQ(replyString(rawPost(server.port(), "getusmptrophy", ""), "maps"), map + "_m_0_1_0_0_Maker");
}

} // namespace
