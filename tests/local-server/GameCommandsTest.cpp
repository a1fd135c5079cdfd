#include "FormDecoder.h"
#include "GameCommands.h"
#include "GameDatabase.h"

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
    void SetUp() override { ASSERT_TRUE(db.open(":memory:")); }

    rapidjson::Document post(const std::string& command, const std::string& body) {
        testing_support::recordFuzzSeedForEachSelector("ServerRequestFuzz", body);
        skirmora::Reply reply = commands.handle("POST", "/qx/" + command + "/", body);
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        EXPECT_FALSE(document.HasParseError()) << reply.body;
        return document;
    }

    GameDatabase db;
    GameCommands commands{db, skirmora::VersionSettings(), [] { return int64_t(1700000000); }};
};

TEST_F(GameCommandsTest, PasswordsAreCheckedHashedAndNeverReturned) {
    auto registered = post("saveuser", "id=-1&name=Ann");
    ASSERT_TRUE(registered.HasMember("result"));
    std::string id = registered["result"].GetString();
    EXPECT_STREQ(post("saveuser", "id=" + id + "&password=a&confirm=b")["error"].GetString(), "password mismatch");
    EXPECT_STREQ(post("saveuser", "id=" + id + "&password=p%26w&gem=3")["result"].GetString(), "ok");
    std::string stored;
    ASSERT_TRUE(db.getField(std::stoll(id), "password", stored));
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(stored.find("p&w"), std::string::npos);
    auto data = post("getuserdata", "id=" + id + "&password=1&gem=1");
    EXPECT_FALSE(data.HasMember("password"));
    EXPECT_EQ(data["gem"].GetInt(), 3);
}

TEST_F(GameCommandsTest, NamesAreUniqueAndUnknownAccountsRefused) {
    std::string first = post("saveuser", "id=-1&name=Ann")["result"].GetString();
    EXPECT_STREQ(post("saveuser", "id=-1&name=Ann")["error"].GetString(), "same name exist");
    std::string second = post("saveuser", "id=-1&name=Bob")["result"].GetString();
    EXPECT_STREQ(post("rename", "id=" + second + "&name=Ann")["error"].GetString(), "same name exist");
    EXPECT_STREQ(post("rename", "id=" + second + "&name=Cy")["result"].GetString(), "Cy");
    EXPECT_STREQ(post("getuserdata", "id=999&name=1")["error"].GetString(), "no user");
    EXPECT_STREQ(post("getuserdata", "id=-1&name=1")["error"].GetString(), "no user");
    EXPECT_STREQ(post("nosuchcommand", "")["error"].GetString(), "unknown command");
    EXPECT_EQ(commands.handle("POST", "/qx/../etc/passwd/", "").status, 404);
    EXPECT_EQ(commands.handle("GET", "/qx/saveuser/", "").status, 404);
}

TEST_F(GameCommandsTest, MapListKeepsItsSeparators) {
    post("usmpupload", "userid=1&username=a_b%2Cc&mapdata=x&mapname=n_1%2C2");
    std::string maps = post("getusmprecent", "")["maps"].GetString();
    EXPECT_EQ(std::count(maps.begin(), maps.end(), '_'), 6);
    EXPECT_EQ(maps.find(','), std::string::npos);
    EXPECT_NE(maps.find("n 1 2"), std::string::npos);
}

TEST_F(GameCommandsTest, ClockAndVersion) {
    skirmora::Reply time = commands.handle("GET", "/time", "");
    EXPECT_EQ(time.body, "2023-11-14 22:13:20");
    EXPECT_EQ(time.contentType, "text/plain");
    EXPECT_EQ(GameCommands::parseTime(time.body), 1700000000);
    skirmora::Reply version = commands.handle("GET", "/checkVersion", "");
    rapidjson::Document document;
    document.Parse(version.body.c_str());
    EXPECT_STREQ(document["iosVersionCode"].GetString(), "308");
    EXPECT_STREQ(document["time"].GetString(), "2023-11-14 22:13:20");
}

} // namespace
