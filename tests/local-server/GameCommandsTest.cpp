#include "FieldLimits.h"
#include "FormDecoder.h"
#include "GameCommands.h"
#include "GameDatabase.h"
#include "KeeperCommands.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "support/FuzzSeeds.h"

using skirmora::FormDecoder;
using skirmora::GameCommands;
using skirmora::GameDatabase;

namespace {

TEST(FormDecoder, DecodesFieldsInOrder) {
    FormDecoder form("name=Ann%26x%3D1&empty=&flag&sp=a+b%20c&bad=%zz%4&name=second&=v");
    ASSERT_EQ(form.fields().size(), 7u);
    EXPECT_EQ(form.get("name"), "Ann&x=1");
    EXPECT_EQ(form.get("empty", "fallback"), "");
    EXPECT_TRUE(form.has("flag"));
    EXPECT_EQ(form.get("sp"), "a b c");
    EXPECT_EQ(form.get("bad"), "%zz%4");
    EXPECT_EQ(form.get("missing", "fallback"), "fallback");
    EXPECT_EQ(FormDecoder::decode(FormDecoder::encode("x=1&y=%2 é")), "x=1&y=%2 é");
}

class GameCommandsTest : public ::testing::Test {
protected:
    struct Account {
        std::string id, rid, secret;
    };

    void SetUp() override { ASSERT_TRUE(db.open(":memory:")); }

    // As the commit queue runs it: a password hashed or checked between two runs, when a run asks.
    skirmora::Reply run(const std::string& command, const std::string& body, const std::string& secret = "",
                        const std::string& from = "192.0.2.1") {
        skirmora::Request request{"POST", "/qx/" + command + "/", body, secret.empty() ? "" : "Bearer " + secret,
                                  from};
        skirmora::Reply reply = commands.handle(request);
        for (int round = 0; round < 4 && (reply.hashPassword || !reply.checkPassword.empty()); ++round) {
            if (reply.hashPassword)
                GameCommands::hashPassword(request);
            else
                GameCommands::checkPassword(request, reply);
            reply = commands.handle(request);
        }
        return reply;
    }
    rapidjson::Document post(const std::string& command, const std::string& body, const std::string& secret = "") {
        // With a secret: the target sends its own account's (flag 0x40).
        testing_support::recordFuzzSeedForEachSelector("ServerRequestFuzz", body, secret.empty() ? 0 : 0x40);
        skirmora::Reply reply = run(command, body, secret);
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        EXPECT_FALSE(document.HasParseError()) << reply.body;
        return document;
    }
    static std::string text(const rapidjson::Document& reply, const char* name) {
        return reply.IsObject() && reply.HasMember(name) && reply[name].IsString() ? reply[name].GetString() : "";
    }
    static bool refused(const rapidjson::Document& reply) { return reply.IsObject() && reply.HasMember("error"); }
    Account registered(const std::string& name, const std::string& fields = "") {
        auto reply = post("saveuser", "id=-1&name=" + name);
        Account account{text(reply, "result"), text(reply, "_id"), text(reply, "secret")};
        EXPECT_FALSE(account.secret.empty()) << name;
        if (!fields.empty()) EXPECT_FALSE(refused(post("saveuser", "id=" + account.id + "&" + fields, account.secret)));
        return account;
    }
    std::string field(const Account& account, const std::string& key) {
        std::string value;
        db.getField(std::stoll(account.id), key, value);
        return value;
    }
    int64_t number(const Account& account, const std::string& key) {
        std::string value = field(account, key);
        return value.empty() ? -1 : std::stoll(value);
    }

    GameDatabase db;
    int64_t now = 1700000000;
    GameCommands commands{db, skirmora::VersionSettings(), [this] { return now; }};
};

TEST_F(GameCommandsTest, PasswordsAreCheckedHashedAndNeverReturned) {
    Account ann = registered("Ann");
    EXPECT_STREQ(post("saveuser", "id=" + ann.id + "&password=a&confirm=b", ann.secret)["error"].GetString(),
                 "password mismatch");
    EXPECT_STREQ(post("saveuser", "id=" + ann.id + "&password=p%26w&gem=3", ann.secret)["result"].GetString(), "ok");
    std::string stored = field(ann, "password");
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(stored.find("p&w"), std::string::npos);
    auto data = post("getuserdata", "id=" + ann.id + "&password=1&gem=1", ann.secret);
    EXPECT_FALSE(data.HasMember("password"));
    EXPECT_EQ(data["gem"].GetInt(), 3);
}

TEST_F(GameCommandsTest, NamesAreUniqueAndUnknownAccountsRefused) {
    registered("Ann");
    EXPECT_STREQ(post("saveuser", "id=-1&name=Ann")["error"].GetString(), "same name exist");
    Account bob = registered("Bob");
    EXPECT_STREQ(post("rename", "id=" + bob.id + "&name=Ann", bob.secret)["error"].GetString(), "same name exist");
    EXPECT_STREQ(post("rename", "id=" + bob.id + "&name=Cy", bob.secret)["result"].GetString(), "Cy");
    EXPECT_STREQ(post("getuserdata", "id=999&name=1")["error"].GetString(), "no user");
    EXPECT_STREQ(post("getuserdata", "id=-1&name=1")["error"].GetString(), "no user");
    EXPECT_STREQ(post("nosuchcommand", "")["error"].GetString(), "unknown command");
    EXPECT_EQ(commands.handle({"POST", "/qx/../etc/passwd/", "", ""}).status, 404);
    EXPECT_EQ(commands.handle({"GET", "/qx/saveuser/", "", ""}).status, 404);
}

TEST_F(GameCommandsTest, SecretsAreStoredHashed) {
    Account ann = registered("Ann");
    EXPECT_EQ(ann.secret.size(), 64u);
    GameDatabase::Account stored;
    ASSERT_TRUE(db.findById(std::stoll(ann.id), stored));
    EXPECT_NE(stored.secretHash, ann.secret);
    EXPECT_EQ(stored.secretHash, GameCommands::secretHash(ann.secret));
    // A second registration gets a secret of its own.
    EXPECT_NE(registered("Bob").secret, ann.secret);
}

// Knowing an account's id hands nobody the account: only its password gives a device a secret
// of its own, beside the registering device's, and nothing of the refusals leaves one behind.
TEST_F(GameCommandsTest, ARestoreNeedsThePasswordAndGivesTheDeviceItsOwnSecret) {
    Account ann = registered("Ann", "password=pw&gem=7");
    Account bob = registered("Bob");
    // Registered with the name form's password fields left empty, as the game sends them.
    Account cid = registered("Cid", "password=&gem=0");
    const struct {
        std::string body;
        const char* error;
    } refusals[] = {
        {"id=" + ann.id, "wrong password"},
        {"id=" + ann.id + "&password=PW", "wrong password"},
        {"id=" + bob.id + "&password=", "wrong password"}, // no password was ever set
        {"id=" + cid.id + "&password=", "wrong password"}, // nor is an empty one a password
        {"id=999&password=pw", "no user"},
        {"password=pw", "no user"},
    };
    for (const auto& c : refusals) EXPECT_EQ(text(post("restoreuser", c.body), "error"), c.error) << c.body;

    auto restored = post("restoreuser", "id=" + ann.id + "&password=pw");
    EXPECT_EQ(text(restored, "result"), ann.id);
    EXPECT_EQ(text(restored, "_id"), ann.rid);
    EXPECT_EQ(text(restored, "name"), "Ann");
    const std::string device = text(restored, "secret");
    ASSERT_EQ(device.size(), 64u);
    EXPECT_NE(device, ann.secret);
    // Both devices are the owner now; the new secret is kept only as its hash.
    for (const std::string& secret : {ann.secret, device}) {
        EXPECT_EQ(post("getuserdata", "id=" + ann.id + "&gem=1", secret)["gem"].GetInt(), 7);
        EXPECT_FALSE(refused(post("saveuser", "id=" + ann.id + "&gold=5", secret)));
    }
    EXPECT_TRUE(refused(post("saveuser", "id=" + bob.id + "&gold=5", device))) << "another account's device";
    GameDatabase::Account owner;
    ASSERT_TRUE(db.findBySecretHash(GameCommands::secretHash(device), owner));
    EXPECT_EQ(std::to_string(owner.id), ann.id);
    EXPECT_FALSE(db.findBySecretHash(device, owner));
}

// Every write to an account needs its secret: none, another account's, or a made-up one are refused,
// and the account stays as it was.
TEST_F(GameCommandsTest, WritesNeedTheAccountsSecret) {
    Account ann = registered("Ann", "gold=100&gem=5");
    Account eve = registered("Eve");
    ASSERT_FALSE(refused(post("usmpupload", "userid=" + ann.id + "&username=Ann&mapdata=x&mapname=m1", ann.secret)));
    std::string maps = text(post("getusmprecent", ""), "maps");
    const std::string map = maps.substr(0, maps.find('_'));
    struct Case {
        const char* command;
        std::string body;
    };
    const Case cases[] = {
        {"saveuser", "id=" + ann.id + "&gold=999999"},
        {"saveuser", "_id=" + ann.rid + "&gem=99"},
        {"saveuser", "id=" + ann.id + "&password=x&confirm=x"},
        {"rename", "id=" + ann.id + "&name=Pwned"},
        {"addshield", "id=" + ann.id + "&hour=24&gem=0"},
        {"arnsv", "_id=" + ann.rid + "&score=65&name=Ann"},
        {"p6sv", "_id=" + ann.rid + "&name=Ann&trophy=5&data=x"},
        {"usmpdelete", "_id=" + map},
        {"usmpupload", "userid=" + ann.id + "&username=Ann&mapdata=x&mapname=forged"},
    };
    for (const std::string& secret : {std::string(), eve.secret, std::string(64, 'a')}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.command) + " " + c.body + " secret " + secret.substr(0, 4));
            EXPECT_TRUE(refused(post(c.command, c.body, secret)));
        }
    }
    EXPECT_EQ(number(ann, "gold"), 100);
    EXPECT_EQ(number(ann, "gem"), 5);
    EXPECT_EQ(field(ann, "password"), "");
    EXPECT_EQ(field(ann, "shield_end"), "");
    GameDatabase::Account stored;
    ASSERT_TRUE(db.findById(std::stoll(ann.id), stored));
    EXPECT_EQ(stored.name, "Ann");
    EXPECT_TRUE(db.arenaRanking(0).empty());
    EXPECT_TRUE(db.arenaRanking(6).empty());
    EXPECT_EQ(text(post("getusmprecent", ""), "maps"), maps);

    // With the secret, the same writes go through.
    EXPECT_FALSE(refused(post("saveuser", "id=" + ann.id + "&gold=300", ann.secret)));
    EXPECT_FALSE(refused(post("arnsv", "_id=" + ann.rid + "&score=65&name=Ann", ann.secret)));
    EXPECT_FALSE(refused(post("addshield", "id=" + ann.id + "&hour=1&gem=4", ann.secret)));
    EXPECT_TRUE(post("usmpdelete", "_id=" + map, ann.secret)["result"].GetBool());
    EXPECT_EQ(number(ann, "gold"), 300);
    EXPECT_EQ(number(ann, "gem"), 4);
}

TEST_F(GameCommandsTest, OthersReadOnlyWhatRaidsAndRankingsShow) {
    Account ann = registered("Ann", "gold=100&tree=50&gem=7&deck=1/1/5/5&inventory=secretstuff");
    // Trophies come from raid results, never from a save.
    ASSERT_TRUE(db.setField(std::stoll(ann.id), "trophy", "1200"));
    // Posts come from the server's keeper, never from a save.
    ASSERT_TRUE(db.setField(std::stoll(ann.id), "post", "hi"));
    Account eve = registered("Eve");
    const std::string ask = "id=" + ann.id +
                            "&name=1&gold=1&tree=1&gem=1&trophy=1&deck=1&inventory=1&post=1&password=1"
                            "&first_launch_date=1&defence_record=1";
    for (const std::string& secret : {std::string(), eve.secret}) {
        SCOPED_TRACE(secret.empty() ? "no secret" : "another's secret");
        auto seen = post("getuserdata", ask, secret);
        EXPECT_EQ(text(seen, "name"), "Ann");
        EXPECT_EQ(seen["gold"].GetInt(), 100);
        EXPECT_EQ(seen["trophy"].GetInt(), 1200);
        EXPECT_EQ(text(seen, "deck"), "1/1/5/5");
        for (const char* hidden : {"gem", "inventory", "post", "password", "first_launch_date", "defence_record"})
            EXPECT_FALSE(seen.HasMember(hidden)) << hidden;
    }
    // A base that never saved its stock is raided for none rather than refused; its owner is
    // not told a stock it never had.
    Account bob = registered("Bob");
    const std::string stock = "id=" + bob.id + "&name=1&gold=1&tree=1";
    auto raided = post("getuserdata", stock, eve.secret);
    EXPECT_EQ(raided["gold"].GetInt(), 0);
    EXPECT_EQ(raided["tree"].GetInt(), 0);
    EXPECT_FALSE(post("getuserdata", stock, bob.secret).HasMember("gold"));
    auto own = post("getuserdata", ask, ann.secret);
    EXPECT_EQ(own["gem"].GetInt(), 7);
    EXPECT_EQ(text(own, "inventory"), "secretstuff");
    EXPECT_TRUE(own.HasMember("first_launch_date"));
}

// A save is taken whole or refused whole: one value out of range leaves every field as it was.
TEST_F(GameCommandsTest, SavesOutOfRangeAreRefusedWhole) {
    Account ann = registered("Ann", "gold=10&gem=1&trophy=5");
    const char* refusedSaves[] = {
        "gold=-5",          "gem=-1e9",        "gem=1e9",          "trophy=4611686018427387904",
        "trophy=100001",    "gold=2147483648", "tree=12abc",       "gold=",
        "stage_clr_idx=-2", "ban=0",           "defence_record=x", "shield_end=2099-01-01%2000:00:00",
        "secret=abc",       "bad%20key=1",     "gold=+5",          "gem=99999999999999999999",
    };
    for (const char* save : refusedSaves) {
        SCOPED_TRACE(save);
        auto reply = post("saveuser", "id=" + ann.id + "&gold=20&deck=new&" + save, ann.secret);
        EXPECT_TRUE(refused(reply));
        EXPECT_EQ(number(ann, "gold"), 10);
        EXPECT_EQ(field(ann, "deck"), "");
    }
    std::string many = "id=" + ann.id;
    for (size_t i = 0; i <= skirmora::FieldLimits::kMaxFields; ++i) many += "&f" + std::to_string(i) + "=1";
    EXPECT_TRUE(refused(post("saveuser", many, ann.secret)));
    EXPECT_EQ(field(ann, "f0"), "");
    EXPECT_TRUE(refused(post("saveuser", "id=" + ann.id + "&deck=" + std::string(300 * 1024, 'x'), ann.secret)));
    EXPECT_TRUE(refused(post("addshield", "id=" + ann.id + "&hour=-3", ann.secret)));
    EXPECT_TRUE(refused(post("addshield", "id=" + ann.id + "&hour=1&gem=-1", ann.secret)));

    EXPECT_FALSE(refused(
        post("saveuser", "id=" + ann.id + "&gold=2147483647&trophy=100000&gem=0&stage_clr_idx=-1", ann.secret)));
    EXPECT_EQ(number(ann, "gold"), 2147483647);
    EXPECT_EQ(number(ann, "trophy"), -1) << "trophies are the server's to keep";
}

// Arena scores hold what the game can give: colosseum times above a minute and within a day, hero
// arena trophies what a week of battles can reach from 1000.
TEST_F(GameCommandsTest, ArenaScoresStayWithinWhatTheGameGives) {
    Account ann = registered("Ann");
    const struct {
        const char* command;
        std::string score;
        bool taken;
    } saves[] = {
        {"arnsv", "score=60", false},  {"arnsv", "score=86401", false}, {"arnsv", "score=1099511627783", false},
        {"arnsv", "score=61", true},   {"p12sv", "trophy=-1", false},   {"p12sv", "trophy=4391", false},
        {"p12sv", "trophy=4390", true},
    };
    for (const auto& c : saves)
        EXPECT_EQ(!refused(post(c.command, "_id=" + ann.rid + "&name=Ann&data=d&" + c.score, ann.secret)), c.taken)
            << c.command << " " << c.score;
    EXPECT_EQ(text(post("getarnrank", "_id=" + ann.rid), "names"), "Ann_61,");
    EXPECT_EQ(post("p12findmatch", "trophy=0")["trophy"].GetInt64(), 4390);
}

TEST_F(GameCommandsTest, TheColosseumRankingListsEveryEntryWithItsPlaceFromZero) {
    Account ann = registered("Ann");
    Account bob = registered("Bob_x,y");
    Account cid = registered("Cid");
    EXPECT_FALSE(refused(post("arnsv", "_id=" + ann.rid + "&score=65&name=Ann", ann.secret)));
    EXPECT_FALSE(refused(post("arnsv", "_id=" + bob.rid + "&score=120&name=Bob_x,y", bob.secret)));
    // A record is a time: Bob's slower run after his first leaves it, Ann's faster one leads.
    EXPECT_FALSE(refused(post("arnsv", "_id=" + bob.rid + "&score=150&name=Bob_x,y", bob.secret)));
    auto ranked = post("getarnrank", "_id=" + bob.rid);
    // The separators of a name become blanks, so that the list splits as the game reads it.
    EXPECT_EQ(text(ranked, "names"), "Ann_65,Bob x y_120,");
    EXPECT_EQ(ranked["total"].GetInt(), 2);
    EXPECT_EQ(ranked["you"].GetInt(), 1);
    EXPECT_FALSE(post("getarnrank", "_id=" + cid.rid).HasMember("you")) << "no record, no place";
}

TEST_F(GameCommandsTest, APlayersSaveCollectsGiftsButGrantsNone) {
    Account ann = registered("Ann");
    ASSERT_TRUE(db.setField(std::stoll(ann.id), "post", "|gem-50-Hi|unit-47/102_-Heroes|"));
    ASSERT_TRUE(db.setField(std::stoll(ann.id), "arena_reward", "3_10"));
    const struct {
        const char* fields;
        bool taken;
    } cases[] = {
        {"post=%7Cgem-5000-Hi%7C", false},           // a record the server never gave
        {"post=%7Cgem-50-Hi%7Cgem-50-Hi%7C", false}, // the same record twice
        {"arena_reward=0_100", false},               // a season place of its own making
        {"post=%7Cunit-47%2F102_-Heroes%7C", true},  // the gem post collected
        {"arena_reward=0", true},                    // the season reward collected
        {"arena_reward=0", false},                   // and collected again, on another device
        {"post=%7C", true},                          // the rest collected
        {"post=%7C", false},                         // a claim that takes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(!refused(post("saveuser", "id=" + ann.id + "&" + c.fields, ann.secret)), c.taken) << c.fields;
    EXPECT_EQ(field(ann, "post"), "|");
    EXPECT_EQ(field(ann, "arena_reward"), "0");
}

// A reward's record only grows: a save that claims what the account took already, from this
// device or another, is refused whole, with the gems it carried.
TEST_F(GameCommandsTest, ARewardIsClaimedOncePerAccount) {
    Account ann = registered("Ann", "password=pw");
    const std::string other = text(post("restoreuser", "id=" + ann.id + "&password=pw"), "secret");
    ASSERT_FALSE(other.empty());
    const struct {
        const char* field;
        const char* first;
        std::vector<const char*> again;
        const char* later;
    } cases[] = {
        {"hero_tour", "1", {"1", "0"}, nullptr},
        {"base_tour", "1", {"1"}, nullptr},
        {"gift_day", "20440", {"20440", "20439"}, "20441"},
        {"roulette_day", "20440", {"20440"}, "20441"},
        {"mission_claim", "20440/2", {"20440/2", "20440/1", "20439/15"}, "20440/3"},
        {"monthly_claim", "97212/5", {"97212/4", "97211/7"}, "97213/0"},
        {"rewarded_index", "7", {"7", "6"}, "8"},
    };
    int gems = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const std::string claim = std::string("&") + c.field + "=";
        EXPECT_FALSE(refused(post("saveuser", "id=" + ann.id + "&gem=" + std::to_string(gems += 10) + claim + c.first,
                                  ann.secret)));
        for (const char* again : c.again)
            for (const std::string& device : {ann.secret, other}) {
                auto reply = post("saveuser", "id=" + ann.id + "&gem=999" + claim + again, device);
                EXPECT_EQ(text(reply, "error"), "already claimed") << again;
            }
        EXPECT_EQ(number(ann, "gem"), gems) << "a refused claim pays nothing";
        if (c.later) EXPECT_FALSE(refused(post("saveuser", "id=" + ann.id + claim + c.later, other))) << c.later;
    }
    for (const char* unreadable : {"mission_claim=x", "monthly_claim=3%2Fx", "gift_day=-1"})
        EXPECT_TRUE(refused(post("saveuser", "id=" + ann.id + "&" + unreadable, ann.secret))) << unreadable;
    EXPECT_EQ(post("getuserdata", "id=" + ann.id + "&gift_day=1&mission_claim=1", ann.secret)["gift_day"].GetInt(),
              20441);
}
// Device A saved the base tour's stock; a copy of A from before it saves what it shows. Its stock
// is taken only with the server's figure known; the rest of the save goes either way.
TEST_F(GameCommandsTest, AStockFromAnOlderCopyIsRefusedAndTheRestOfTheSaveKept) {
    // Never saved, the account has no figure to protect: a device never told one saves as it is.
    Account ann = registered("Ann", "gold=3000&tree=3000&known_gold=5&known_tree=5");
    ASSERT_EQ(number(ann, "gold"), 3000);
    const struct {
        const char* save;
        const char* buildings; // what the account holds after it
        int64_t gold, tree;    // the server's figures after it
        bool goldStale, treeStale;
    } cases[] = {
        {"gold=0&tree=0&buildings=old&known_gold=0&known_tree=0", "old", 3000, 3000, true, true},
        {"gold=0&buildings=older&known_gold=2999", "older", 3000, 3000, true, false},
        {"gold=10&tree=20&buildings=mixed&known_gold=0&known_tree=3000", "mixed", 3000, 20, true, false},
        {"gold=2500&tree=2800&buildings=new&known_gold=3000&known_tree=20", "new", 2500, 2800, false, false},
        {"gold=2400&buildings=newer&known_gold=2500", "newer", 2400, 2800, false, false},
        // An older game sends no known figure: its save goes as before.
        {"gold=7&buildings=oldgame", "oldgame", 7, 2800, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        auto reply = post("saveuser", "id=" + ann.id + "&" + c.save, ann.secret);
        ASSERT_FALSE(refused(reply));
        EXPECT_EQ(field(ann, "buildings"), c.buildings) << "the rest of the save is kept";
        EXPECT_EQ(number(ann, "gold"), c.gold);
        EXPECT_EQ(number(ann, "tree"), c.tree);
        EXPECT_EQ(text(reply, "refused"), c.goldStale || c.treeStale ? "stale copy" : "");
        // The reply gives the server's figure of each refused stock, for the device to take.
        EXPECT_EQ(reply.HasMember("gold"), c.goldStale);
        EXPECT_EQ(reply.HasMember("tree"), c.treeStale);
        if (c.goldStale && reply.HasMember("gold")) EXPECT_EQ(reply["gold"].GetInt64(), c.gold);
        if (c.treeStale && reply.HasMember("tree")) EXPECT_EQ(reply["tree"].GetInt64(), c.tree);
    }
    EXPECT_EQ(field(ann, "known_gold"), "") << "the known figure steers the save and is not kept";
    EXPECT_TRUE(refused(post("saveuser", "id=" + ann.id + "&gold=1&known_gold=x", ann.secret)));
    EXPECT_EQ(number(ann, "gold"), 7);
}

// Gems follow the same rule, through the saves and the shields they buy; a reward claimed from an
// older copy goes with the stock that pays it or not at all, so it is neither recorded unpaid nor
// paid twice.
TEST_F(GameCommandsTest, GemsAndTheClaimsTheyPayFromAnOlderCopyAreRefused) {
    Account ann = registered("Ann", "gem=500&buildings=start");
    const struct {
        const char* command;
        const char* form;
        const char* error;     // the refusal, empty when taken
        bool stale;            // the reply gives the server's gems
        int64_t gem;           // the server's figure after it
        const char* claim;     // the day's missions claimed after it
        const char* buildings; // what the account holds after it
        const char* shieldEnd; // empty while no shield was bought
    } cases[] = {
        {"saveuser", "gem=100&buildings=old&known_gem=0", "", true, 500, "", "old", ""},
        // The claim's gems are an older copy's: neither the claim nor the rest of the save goes.
        {"saveuser", "gem=505&mission_claim=20441%2F1&buildings=claim&known_gem=0", "stale copy", true, 500, "", "old",
         ""},
        {"saveuser", "gem=505&base_tour=1&known_gem=499", "stale copy", true, 500, "", "old", ""},
        {"saveuser", "gem=505&mission_claim=20441%2F1&known_gem=500", "", false, 505, "20441/1", "old", ""},
        {"saveuser", "gem=510&mission_claim=20441%2F1&known_gem=505", "already claimed", false, 505, "20441/1", "old",
         ""},
        {"addshield", "hour=24&gem=400&known_gem=500", "stale copy", true, 505, "20441/1", "old", ""},
        {"addshield", "hour=24&gem=405&known_gem=505", "", false, 405, "20441/1", "old", "2023-11-15"},
        // An older game knows no figure: its shield and its save go as before.
        {"addshield", "hour=1&gem=300", "", false, 300, "20441/1", "old", "2023-11-15"},
        {"saveuser", "gem=290&buildings=oldgame", "", false, 290, "20441/1", "oldgame", "2023-11-15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.form);
        auto reply = post(c.command, "id=" + ann.id + "&" + c.form, ann.secret);
        EXPECT_EQ(text(reply, "error"), c.error);
        if (!*c.error && std::string(c.command) == "saveuser")
            EXPECT_EQ(text(reply, "refused"), c.stale ? "stale copy" : "");
        ASSERT_EQ(reply.HasMember("gem"), c.stale);
        if (c.stale) EXPECT_EQ(reply["gem"].GetInt64(), c.gem) << "the reply gives the figure the server kept";
        EXPECT_EQ(number(ann, "gem"), c.gem);
        EXPECT_EQ(field(ann, "mission_claim"), c.claim);
        EXPECT_EQ(field(ann, "buildings"), c.buildings);
        EXPECT_EQ(field(ann, "shield_end").substr(0, 10), c.shieldEnd);
    }
    EXPECT_EQ(field(ann, "base_tour"), "") << "the tour claimed from the older copy was recorded";
    EXPECT_EQ(field(ann, "known_gem"), "");
}

// A hero arena's result says won or lost against whom; the count is the server's, of its week, and
// the ranking gives it back whether the account is ranked or not.
TEST_F(GameCommandsTest, HeroArenaTrophiesAreTheServersCountOfTheWeek) {
    Account ann = registered("Ann");
    auto you = [&](const char* command) { return text(post(command, "_id=" + ann.rid), "you"); };
    EXPECT_EQ(you("getp6rank"), "-1|1000");
    const struct {
        const char* form;
        int64_t trophy, change;
    } results[] = {
        // The game's own count (trophy=) is what an older server keeps; this one counts from its own.
        {"result=win&opponent=1010&trophy=4000", 1010, 10},
        {"result=win&opponent=900", 1013, 3},
        {"result=loss&opponent=2000", 1010, -3},
        {"result=loss&opponent=900", 1000, -10},
        {"result=win&opponent=900", 1003, 3},
    };
    for (const auto& r : results) {
        SCOPED_TRACE(r.form);
        auto reply = post("p6sv", "_id=" + ann.rid + "&data=d&" + std::string(r.form), ann.secret);
        ASSERT_FALSE(refused(reply));
        EXPECT_EQ(reply["trophy"].GetInt64(), r.trophy);
        EXPECT_EQ(reply["change"].GetInt64(), r.change);
    }
    EXPECT_EQ(you("getp6rank"), "0|1003");
    EXPECT_EQ(you("getp12rank"), "-1|1000") << "each arena counts its own";
    for (const char* bad :
         {"result=draw&opponent=900", "result=win", "result=win&opponent=-1", "result=loss&opponent=x"})
        EXPECT_TRUE(refused(post("p6sv", "_id=" + ann.rid + "&data=d&" + std::string(bad), ann.secret))) << bad;
    EXPECT_TRUE(refused(post("saveuser", "id=" + ann.id + "&pvp6_week=0", ann.secret))) << "the week is the server's";
    // A new week starts again at 1,000, the last week's count left in the ranking until played over.
    now += 7 * 86400;
    EXPECT_EQ(you("getp6rank"), "0|1000");
    auto reply = post("p6sv", "_id=" + ann.rid + "&data=d&result=win&opponent=1010", ann.secret);
    EXPECT_EQ(reply["trophy"].GetInt64(), 1010);
    // An older game sends its own count, taken as before.
    reply = post("p6sv", "_id=" + ann.rid + "&data=d&trophy=1130", ann.secret);
    EXPECT_EQ(reply["trophy"].GetInt64(), 1130);
    EXPECT_FALSE(reply.HasMember("change"));
    EXPECT_EQ(you("getp6rank"), "0|1130");
}

TEST(KeeperCommands, PostsGoOnlyToAnAccountThatExistsInTheFormTheGameReads) {
    GameDatabase db;
    ASSERT_TRUE(db.open(":memory:"));
    GameDatabase::Account ann;
    ASSERT_TRUE(db.create("Ann", 1, "", ann));
    skirmora::KeeperCommands keeper(db);
    const std::string id = std::to_string(ann.id);
    const struct {
        std::string account, record;
        bool taken;
    } cases[] = {
        {id, "gem-50-Welcome", true},      {id, "unit-47/102_48/0_-Heroes", true},
        {"999", "gem-50-Welcome", false},  {id, "gem-50", false},
        {id, "gem-x-Welcome", false},      {id, "gem-5-a|unit-1/1_-b", false},
        {id, "unit-47/102-Heroes", false}, {id, "coin-5-x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(keeper.addPost(c.account, c.record), c.taken) << c.record;
    std::string posts;
    ASSERT_TRUE(db.getField(ann.id, "post", posts));
    EXPECT_EQ(posts, "|gem-50-Welcome|unit-47/102_48/0_-Heroes|");
}

TEST(KeeperCommands, TheSeasonsEndGivesEachRankedAccountItsPlaceAndRestartsTheRanking) {
    GameDatabase db;
    ASSERT_TRUE(db.open(":memory:"));
    GameDatabase::Account ann, bob;
    ASSERT_TRUE(db.create("Ann", 1, "", ann));
    ASSERT_TRUE(db.create("Bob", 1, "", bob));
    // Bob's time is the faster: he is first.
    ASSERT_TRUE(db.saveArenaScore(0, ann.id, "Ann", 90, ""));
    ASSERT_TRUE(db.saveArenaScore(0, bob.id, "Bob", 10, ""));
    ASSERT_TRUE(db.saveArenaScore(6, bob.id, "Bob", 90, ""));
    ASSERT_TRUE(skirmora::KeeperCommands(db).endColosseumSeason());
    std::string reward;
    ASSERT_TRUE(db.getField(bob.id, "arena_reward", reward));
    EXPECT_EQ(reward, "0_2");
    ASSERT_TRUE(db.getField(ann.id, "arena_reward", reward));
    EXPECT_EQ(reward, "1_2");
    EXPECT_TRUE(db.arenaRanking(0).empty());
    EXPECT_EQ(db.arenaRanking(6).size(), 1u) << "the hero arenas have seasons of their own";
}

TEST_F(GameCommandsTest, MapLikesCountOncePerAccount) {
    Account ann = registered("Ann");
    Account bob = registered("Bob");
    ASSERT_FALSE(refused(post("usmpupload", "userid=" + ann.id + "&username=Ann&mapdata=x&mapname=m", ann.secret)));
    std::string maps = text(post("getusmprecent", ""), "maps");
    const std::string map = maps.substr(0, maps.find('_'));
    const std::string like = "_id=" + map + "&like=1&dislike=0&success=1&fail=0";
    EXPECT_TRUE(refused(post("setusmpresult", like)));
    EXPECT_FALSE(refused(post("setusmpresult", like, bob.secret)));
    EXPECT_TRUE(refused(post("setusmpresult", like, bob.secret)));
    EXPECT_FALSE(refused(post("setusmpresult", "_id=" + map + "&like=0&dislike=0&success=1&fail=0", bob.secret)));
    EXPECT_FALSE(refused(post("setusmpresult", like, ann.secret)));
    GameDatabase::Map stored;
    ASSERT_TRUE(db.findMap(map, stored));
    EXPECT_EQ(stored.likes, 2);
    EXPECT_EQ(stored.successes, 2) << "one success per account";
}

// Accounts made before secrets: the first save claims one without a password; one with a password
// is claimed only by a save that carries it.
TEST_F(GameCommandsTest, OlderAccountsAreClaimedOnce) {
    GameDatabase::Account open, locked;
    ASSERT_TRUE(db.create("Old", 1, "", open));
    ASSERT_TRUE(db.create("Locked", 1, "", locked));
    const std::string lockedId = std::to_string(locked.id), openId = std::to_string(open.id);
    ASSERT_FALSE(refused(post("saveuser", "id=" + lockedId + "&password=pw&confirm=pw")));
    ASSERT_TRUE(db.setSecretHash(locked.id, ""));

    auto claim = post("saveuser", "id=" + openId + "&gold=5");
    const std::string secret = text(claim, "secret");
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_TRUE(refused(post("saveuser", "id=" + openId + "&gold=6")));
    EXPECT_FALSE(refused(post("saveuser", "id=" + openId + "&gold=7", secret)));

    EXPECT_TRUE(refused(post("saveuser", "id=" + lockedId + "&password=wrong&gold=1")));
    EXPECT_TRUE(refused(post("saveuser", "id=" + lockedId + "&gold=1")));
    auto login = post("saveuser", "id=" + lockedId + "&password=pw&gold=2");
    EXPECT_EQ(text(login, "secret").size(), 64u);
    EXPECT_FALSE(refused(post("saveuser", "id=" + lockedId + "&gold=3", text(login, "secret"))));
}

// A save carrying a password asks for it to be hashed only once its limits and ownership let it go, so
// that refused ones cost no hashing; the registration that asked is counted once.
TEST_F(GameCommandsTest, OnlyASaveThatMayGoAsksForItsPasswordHashed) {
    Account ann = registered("Ann");
    GameDatabase::Account locked;
    ASSERT_TRUE(db.create("Locked", 1, "", locked));
    const std::string lockedId = std::to_string(locked.id);
    ASSERT_FALSE(refused(post("saveuser", "id=" + lockedId + "&password=pw")));
    ASSERT_TRUE(db.setSecretHash(locked.id, ""));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(refused(post("saveuser", "id=" + lockedId + "&password=no")));
    for (int i = 1; i < 299; ++i) ASSERT_FALSE(refused(post("saveuser", "id=-1&name=Mass" + std::to_string(i))));
    EXPECT_FALSE(text(post("saveuser", "id=-1&name=Last&password=pw"), "result").empty())
        << "the registration's two runs counted it twice";

    const struct {
        const char* what;
        std::string body, secret;
    } cases[] = {
        {"past the address's registrations", "id=-1&name=Late&password=pw", ""},
        {"not the owner", "id=" + ann.id + "&password=pw", ""},
        {"a secret of no account", "id=" + ann.id + "&password=pw", "00"},
        {"a claim whose tries must wait", "id=" + lockedId + "&password=pw", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        skirmora::Request request{"POST", "/qx/saveuser/", c.body, c.secret.empty() ? "" : "Bearer " + c.secret,
                                  "192.0.2.1"};
        const skirmora::Reply reply = commands.handle(request);
        EXPECT_TRUE(reply.refused) << reply.body;
        EXPECT_FALSE(reply.hashPassword);
        EXPECT_TRUE(reply.checkPassword.empty());
    }
    skirmora::Request own{"POST", "/qx/saveuser/", "id=" + ann.id + "&password=pw", "Bearer " + ann.secret,
                          "192.0.2.1"};
    EXPECT_TRUE(commands.handle(own).hashPassword);
}

// A raid report is taken only from the raider it was handed out to, once, and with loot in range;
// a refused report leaves the raid for a good one.
TEST_F(GameCommandsTest, RaidReportsOnlyForRaidsHandedOut) {
    Account defender = registered("Wall", "gold=1000&tree=500&buildings=9/1/10/10");
    Account raider = registered("Raider");
    db.setField(std::stoll(defender.id), "trophy", "1000");
    db.setField(std::stoll(raider.id), "trophy", "1000");
    Account eve = registered("Eve");
    const std::string report = "id=" + defender.id + "&enemyid=" + raider.id + "&name=R&trophy=-1&star=1&tree=0";
    EXPECT_TRUE(refused(post("adddefencerecord", report + "&gold=-100", raider.secret))) << "never handed out";
    ASSERT_EQ(text(post("findmatch", "id=" + raider.id + "&trophy=1000", raider.secret), "id"), defender.id);
    EXPECT_TRUE(refused(post("adddefencerecord", report + "&gold=-100")));
    EXPECT_TRUE(refused(post("adddefencerecord", report + "&gold=-100", eve.secret)));
    now += 10;
    for (const char* loot : {"&gold=-9223372036854775808", "&gold=-2147483648", "&gold=-1e9", "&gold=99999999999"}) {
        SCOPED_TRACE(loot);
        EXPECT_TRUE(refused(post("adddefencerecord", report + loot, raider.secret)));
    }
    EXPECT_FALSE(refused(post("adddefencerecord", report + "&gold=-100", raider.secret)));
    EXPECT_TRUE(refused(post("adddefencerecord", report + "&gold=-100", raider.secret))) << "reported twice";
    EXPECT_EQ(number(defender, "gold"), 900);
    EXPECT_EQ(number(defender, "trophy"), 999);
    EXPECT_EQ(number(raider, "trophy"), 1001);
    EXPECT_EQ(field(defender, "defence_record"), raider.id + "/Raider/1/-1/-100/0");
    // A later read hands out a new raid and replaces the one not reported.
    now += 31 * 60;
    post("getuserdata", "id=" + defender.id + "&name=1", raider.secret);
    post("getuserdata", "id=" + eve.id + "&name=1", raider.secret);
    now += 10;
    EXPECT_EQ(text(post("adddefencerecord", report + "&gold=-100", raider.secret), "error"), "no raid");
    // A hand-out expires with the raid's length.
    post("getuserdata", "id=" + defender.id + "&name=1", raider.secret);
    now += 6 * 60;
    EXPECT_EQ(text(post("adddefencerecord", report + "&gold=-100", raider.secret), "error"), "raid expired");
    EXPECT_EQ(number(defender, "gold"), 900);
}

// Trophies change hands: whoever loses gives what it has, up to the game's change, and the winner
// takes no more than it has room for.
TEST_F(GameCommandsTest, RaidTrophiesPassFromTheLoserToTheWinner) {
    const struct {
        const char* what;
        int64_t raider, defender;
        int stars;
        int64_t raiderAfter, defenderAfter;
    } cases[] = {
        {"a raider without trophies loses", 0, 0, 0, 0, 0},
        {"a raider with 4 loses against a stronger base", 4, 500, 0, 0, 504},
        {"a base with 5 loses to a stronger raider", 1000, 5, 3, 1005, 0},
        {"a raider at the top wins", 100000, 99990, 1, 100000, 99990},
        {"the game's rule between equals", 1000, 1000, 1, 1001, 999},
    };
    Account raider = registered("Raider");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        Account base = registered("Base" + std::to_string(i), "buildings=9/1/10/10");
        db.setField(std::stoll(raider.id), "trophy", std::to_string(c.raider));
        db.setField(std::stoll(base.id), "trophy", std::to_string(c.defender));
        post("getuserdata", "id=" + base.id + "&name=1", raider.secret);
        now += 60;
        const std::string report = "id=" + base.id + "&enemyid=" + raider.id + "&gold=0&tree=0&star=" +
                                   std::to_string(c.stars) + "&trophy=" + (c.stars ? "-1" : "0");
        const rapidjson::Document reply = post("adddefencerecord", report, raider.secret);
        ASSERT_FALSE(refused(reply));
        EXPECT_EQ(number(raider, "trophy"), c.raiderAfter);
        ASSERT_TRUE(reply.HasMember("trophy") && reply["trophy"].IsInt64());
        EXPECT_EQ(reply["trophy"].GetInt64(), c.raiderAfter) << "the raider's game shows the server's figure";
        EXPECT_EQ(number(base, "trophy"), c.defenderAfter);
        EXPECT_EQ(field(base, "defence_record"), raider.id + "/Raider/" + std::to_string(c.stars) + "/" +
                                                     std::to_string(c.defenderAfter - c.defender) + "/0/0");
    }
}

// A base is raided by one raider at a time, not won sooner than a raid can be, and rests after a
// lost raid: a dozen reads and reports in a moment take its loot once.
TEST_F(GameCommandsTest, ABaseIsRaidedOnceAtATimeAndRestsAfterARaid) {
    Account base = registered("Base", "gold=5000&tree=5000&buildings=9/1/10/10");
    Account first = registered("First");
    Account second = registered("Second");
    const std::string won = "&gold=-5000&tree=-5000&star=3&trophy=-1";
    auto report = [&](const Account& raider, const std::string& outcome) {
        return post("adddefencerecord", "id=" + base.id + "&enemyid=" + raider.id + outcome, raider.secret);
    };
    auto search = [&](const Account& raider) {
        auto reply = post("findmatch", "id=" + raider.id + "&trophy=0", raider.secret);
        return refused(reply) ? text(reply, "error") : text(reply, "id");
    };
    ASSERT_EQ(search(first), base.id);
    EXPECT_EQ(search(second), "no match") << "held by the first raider's search";
    post("getuserdata", "id=" + base.id + "&name=1&gold=1", second.secret);
    now += 60;
    EXPECT_EQ(text(report(second, won), "error"), "no raid") << "a read while the first raid is under way";
    // The first raid ends lost at once; the second raider may then go.
    ASSERT_FALSE(refused(report(first, "&gold=0&tree=0&star=0&trophy=0")));
    ASSERT_EQ(search(second), base.id);
    now += 4;
    EXPECT_EQ(text(report(second, won), "error"), "raid too short");
    now += 1;
    const rapidjson::Document credited = report(second, won);
    ASSERT_FALSE(refused(credited));
    EXPECT_EQ(number(base, "gold"), 2500);
    ASSERT_TRUE(credited.HasMember("gold") && credited["gold"].IsInt64() && credited.HasMember("tree"));
    EXPECT_EQ(credited["gold"].GetInt64(), 2500) << "the loot the raider's base takes in";
    EXPECT_EQ(credited["tree"].GetInt64(), 2500);
    // The raided base rests: a dozen searches and reads in the next half hour hand out nothing.
    for (int i = 0; i < 12; ++i) {
        const Account& raider = i % 2 ? first : second;
        EXPECT_EQ(search(raider), "no match");
        post("getuserdata", "id=" + base.id + "&name=1&gold=1", raider.secret);
        now += 150;
        EXPECT_EQ(text(report(raider, won), "error"), "no raid");
    }
    EXPECT_EQ(number(base, "gold"), 2500);
    now += 5 * 60;
    EXPECT_EQ(search(first), base.id) << "rested";
    // A hand-out not reported holds the base only for the raid's length.
    now += 5 * 60 + 1;
    EXPECT_EQ(search(second), base.id);
}

// A read of another's base says whether it is a raid the server will take a report of, so that the
// game does not fight, and pay, a raid on a base shielded, resting or held by another raider.
TEST_F(GameCommandsTest, AReadByIdSaysWhetherTheBaseMayBeRaidedNow) {
    Account raider = registered("Raider");
    Account other = registered("Other");
    auto read = [&](const Account& base, const Account& as) {
        return post("getuserdata", "id=" + base.id + "&name=1&gold=1", as.secret);
    };
    auto raidable = [&](const Account& base) {
        const rapidjson::Document reply = read(base, raider);
        EXPECT_EQ(text(reply, "name"), text(read(base, base), "name")) << "the base is shown all the same";
        return reply.HasMember("raid") && reply["raid"].IsBool() ? (reply["raid"].GetBool() ? "yes" : "no") : "none";
    };
    Account free = registered("Free", "buildings=9/1/10/10");
    Account held = registered("Held", "buildings=9/1/10/10");
    ASSERT_FALSE(refused(read(held, other)));
    Account resting = registered("Resting", "buildings=9/1/10/10");
    db.setField(std::stoll(resting.id), "raid_rest_end", GameCommands::formatTime(now + 60));
    Account shielded = registered("Shielded", "buildings=9/1/10/10");
    ASSERT_FALSE(refused(post("addshield", "id=" + shielded.id + "&hour=1", shielded.secret)));
    const struct {
        const Account& base;
        const char* raid;
    } cases[] = {{free, "yes"}, {held, "no"}, {resting, "no"}, {shielded, "no"}};
    for (const auto& c : cases) EXPECT_STREQ(raidable(c.base), c.raid) << text(read(c.base, c.base), "name");
    EXPECT_FALSE(read(raider, raider).HasMember("raid")) << "the owner's own read is no raid";
    // A base read as no raid takes no report.
    now += 60;
    EXPECT_EQ(text(post("adddefencerecord", "id=" + held.id + "&enemyid=" + raider.id + "&star=1&trophy=-1",
                        raider.secret),
                   "error"),
              "no raid");
}

// A PvP result moves what the loser has to give: a loser without trophies feeds nobody.
TEST_F(GameCommandsTest, PvpTrophiesPassFromTheLoserToTheWinner) {
    Account winner = registered("Winner");
    Account loser = registered("Loser");
    const struct {
        int64_t winnerShown, loserShown, winnerAfter, loserAfter;
    } cases[] = {{990, 1000, 1000, 990}, {1000, 0, 1000, 0}, {0, 2, 2, 0}, {1000, 990, 1003, 987}};
    for (const auto& c : cases) {
        db.setField(std::stoll(winner.id), "multiplay_trophy", std::to_string(c.winnerShown));
        db.setField(std::stoll(loser.id), "multiplay_trophy", std::to_string(c.loserShown));
        for (const auto& [account, won] : {std::make_pair(winner, true), std::make_pair(loser, false)})
            EXPECT_FALSE(commands
                             .handle(GameCommands::pvpResult(std::stoll(account.id), won,
                                                             won ? c.winnerShown : c.loserShown,
                                                             won ? c.loserShown : c.winnerShown))
                             .refused);
        EXPECT_EQ(number(winner, "multiplay_trophy"), c.winnerAfter) << c.winnerShown << " beat " << c.loserShown;
        EXPECT_EQ(number(loser, "multiplay_trophy"), c.loserAfter) << c.winnerShown << " beat " << c.loserShown;
    }
}

// Wrong passwords from addresses the account does not know slow the next tries from such addresses
// that have tried before, as guessers' would; an address that has tried nothing lately has its
// try checked, as the owner's first from a new device; the address the account was registered
// from counts its own tries alone.
TEST_F(GameCommandsTest, WrongPasswordsFromElsewhereSlowTheAccountButNotItsOwnAddress) {
    Account ann = registered("Ann", "password=pw");
    auto restore = [&](const std::string& password, const std::string& from) {
        const skirmora::Reply reply = run("restoreuser", "id=" + ann.id + "&password=" + password, "", from);
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        return refused(document) ? text(document, "error") : text(document, "result");
    };
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(restore("no", "198.51.100." + std::to_string(i)), "wrong password") << i;
    EXPECT_EQ(restore("pw", "198.51.100.1"), "too many tries") << "an address that guessed before";
    EXPECT_EQ(restore("no", "198.51.100.7"), "wrong password") << "a fresh address's first try";
    EXPECT_EQ(restore("pw", "198.51.100.7"), "too many tries") << "and its second";
    EXPECT_EQ(restore("pw", "198.51.100.6"), ann.id) << "the owner from a new device";
    EXPECT_EQ(restore("pw", "198.51.100.6"), ann.id) << "which it knows now";
    EXPECT_EQ(restore("pw", "192.0.2.1"), ann.id) << "the owner's own address";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(restore("no", "192.0.2.1"), "wrong password") << i;
    EXPECT_EQ(restore("pw", "192.0.2.1"), "too many tries") << "its own wrong tries count";
}

TEST_F(GameCommandsTest, RaidArithmeticStaysInRange) {
    Account defender = registered("Edge");
    Account raider = registered("Raider");
    // Numbers stored before the range checks, at the edges of int64.
    const int64_t d = std::stoll(defender.id), r = std::stoll(raider.id);
    db.setField(d, "buildings", "9/1/10/10");
    db.setField(d, "gold", "-9223372036854775808");
    db.setField(d, "tree", "9223372036854775807");
    db.setField(d, "trophy", "9223372036854775807");
    db.setField(r, "trophy", "-9223372036854775808");
    auto raid = [&](const std::string& loot) {
        // Past the rest of a base that lost the last raid, and the least length of a won one.
        now += 31 * 60;
        post("findmatch", "id=" + raider.id + "&trophy=1000", raider.secret);
        now += 10;
        return post("adddefencerecord", "id=" + defender.id + "&enemyid=" + raider.id + "&" + loot, raider.secret);
    };
    EXPECT_FALSE(refused(raid("gold=-2147483647&tree=-2147483647&star=3")));
    EXPECT_EQ(number(defender, "gold"), 0);
    // A search may take half the stock, as the game reckons it in single precision (2^30 of it).
    EXPECT_EQ(number(defender, "tree"), skirmora::FieldLimits::kMaxResource - (int64_t{1} << 30));
    EXPECT_GE(number(defender, "trophy"), 0);
    EXPECT_LE(number(defender, "trophy"), skirmora::FieldLimits::kMaxTrophies);
    // The defence record keeps the last 50 raids, newest last.
    for (int i = 0; i < 60; ++i) ASSERT_FALSE(refused(raid("gold=0&tree=0&star=" + std::to_string(i % 2 * 3))));
    std::string record = field(defender, "defence_record");
    EXPECT_EQ(std::count(record.begin(), record.end(), '_'), 49);
    EXPECT_EQ(record.substr(record.rfind('_') + 1), raider.id + "/Raider/3/-31/0/0");
    EXPECT_LE(number(defender, "trophy"), skirmora::FieldLimits::kMaxTrophies);
}

TEST_F(GameCommandsTest, MapListKeepsItsSeparators) {
    Account ann = registered("a_b%2Cc");
    post("usmpupload", "userid=" + ann.id + "&username=a_b%2Cc&mapdata=x&mapname=n_1%2C2", ann.secret);
    std::string maps = text(post("getusmprecent", ""), "maps");
    EXPECT_EQ(std::count(maps.begin(), maps.end(), '_'), 6);
    EXPECT_EQ(maps.find(','), std::string::npos);
    EXPECT_NE(maps.find("n 1 2"), std::string::npos);
}

TEST_F(GameCommandsTest, ClockAndVersion) {
    skirmora::Reply time = commands.handle({"GET", "/time", "", ""});
    EXPECT_EQ(time.body, "2023-11-14 22:13:20");
    EXPECT_EQ(time.contentType, "text/plain");
    EXPECT_EQ(GameCommands::parseTime(time.body), 1700000000);
    skirmora::Reply version = commands.handle({"GET", "/checkVersion", "", ""});
    rapidjson::Document document;
    document.Parse(version.body.c_str());
    EXPECT_STREQ(document["iosVersionCode"].GetString(), "308");
    EXPECT_STREQ(document["time"].GetString(), "2023-11-14 22:13:20");
}

} // namespace
