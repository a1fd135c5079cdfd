/*
 * Runs game commands in process, with no socket, to check that a name holding control characters
 * or malformed UTF-8 is turned away by each command tried here that stores one. The fixture pairs
 * a database with a command handler, and its helpers build a request, parse the JSON reply and
 * pick out one string. The test registers an account first, because the later commands need its id
 * and secret.
 */
#include "GameCommands.h"
#include "GameDatabase.h"
#include "NameRule.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

using skirmora::GameCommands;
using skirmora::GameDatabase;
using skirmora::NameRule;

namespace {

class NameRuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.open(":memory:")); }

    rapidjson::Document post(const std::string& command, const std::string& body, const std::string& secret) {
        skirmora::Reply reply =
            commands.handle({"POST", "/qx/" + command + "/", body, secret.empty() ? "" : "Bearer " + secret});
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        EXPECT_FALSE(document.HasParseError()) << reply.body;
        return document;
    }
    // A member of the reply to a command sent as the account of `secret` (none: as anybody).
    std::string member(const std::string& command, const std::string& body, const char* name,
                       const std::string& secret = "") {
        rapidjson::Document document = post(command, body, secret);
        // A missing or non-string member comes back as "", so comparing with an expected error
        // text also fails when the command succeeded. The explicit length keeps any NUL inside the
        // value.
        return document.IsObject() && document.HasMember(name) && document[name].IsString()
                   ? std::string(document[name].GetString(), document[name].GetStringLength())
                   : "";
    }

    // Declared before the handler, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    GameDatabase db;
    GameCommands commands{db, skirmora::VersionSettings(), [] { return int64_t(1700000000); }};
};

TEST_F(NameRuleTest, ANameWithControlsOrBadBytesIsRefusedWhereverItEnters) {
    rapidjson::Document registered = post("saveuser", "id=-1&name=Ann", "");
    ASSERT_TRUE(registered.IsObject() && registered.HasMember("result") && registered.HasMember("secret"));
    const std::string id = registered["result"].GetString();
    const std::string secret = registered["secret"].GetString();
    const std::string rid = member("getuserdata", "id=" + id, "_id", secret);
    // Form-encoded, as a client sends them.
    for (const char* name : {"A%00b", "%00", "tab%09x", "line%0A", "del%7F", "bad%FF", "%C0%AF", "cut%E2%82"}) {
        SCOPED_TRACE(name);
        // The name stays percent-encoded here, so the bad bytes appear only once the body is
        // decoded: %C0%AF is an overlong slash, and %E2%82 lacks its third byte.
        const std::string field = std::string("name=") + name;
        EXPECT_EQ(member("saveuser", "id=-1&" + field, "error"), "save failed");
        EXPECT_EQ(member("rename", "id=" + id + "&" + field, "error", secret), "same name exist");
        EXPECT_EQ(member("saveuser", "id=" + id + "&" + field, "error", secret), "save failed");
        EXPECT_EQ(member("arnsv", "_id=" + rid + "&score=75&" + field, "error", secret), "save failed");
        EXPECT_EQ(member("p6sv", "_id=" + rid + "&trophy=5&data=d&" + field, "error", secret), "save failed");
        // The prefix "user" joins the field into "username=A%00b", so the uploader's name is the
        // bad one while the map's own name is fine.
        EXPECT_EQ(member("usmpupload", "userid=" + id + "&mapdata=m&mapname=map&user" + field, "result", secret), "fail");
    }
    // An error reply alone would not show that nothing was stored, so the name, ranking and map
    // list are read back.
    EXPECT_EQ(member("getuserdata", "id=" + id + "&name=1", "name", secret), "Ann");
    EXPECT_EQ(db.arenaRanking(0).size(), 0u);
    EXPECT_EQ(db.listMaps(0, 10).size(), 0u);

    // Any language's letters are names.
    EXPECT_EQ(member("rename", "id=" + id + "&name=Zo%C3%AB %E5%90%8D", "result", secret), "Zo\xC3\xAB \xE5\x90\x8D");
    EXPECT_FALSE(member("saveuser", "id=-1&name=%F0%9F%98%80", "result").empty());
    EXPECT_TRUE(NameRule::accepts("a_b,c|d"));
    EXPECT_FALSE(NameRule::accepts(""));
    // Empty text has no bad characters, so it is clean, yet it is not accepted as a name.
    EXPECT_TRUE(NameRule::isClean(""));
}

} // namespace
