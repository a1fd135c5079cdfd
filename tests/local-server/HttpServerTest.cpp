#include "GameDatabase.h"

#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

using skirmora::GameDatabase;
using testing_support::LocalServer;
using testing_support::LoopbackSocket;

namespace {

// The body of a reply, parsed the way a strict client parses it: bytes that are not UTF-8 fail.
rapidjson::Document strictReply(int port, const std::string& command, const std::string& body) {
    std::string reply = LoopbackSocket::request(port, "POST", "/qx/" + command + "/", body);
    std::string json = reply.substr(reply.find('\n') + 1);
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(json.c_str(), json.size());
    EXPECT_FALSE(document.HasParseError()) << rapidjson::GetParseError_En(document.GetParseError()) << ": " << reply;
    return document;
}

std::string text(const rapidjson::Value& value) { return std::string(value.GetString(), value.GetStringLength()); }

TEST(HttpServerTest, EveryJsonReplyIsUtf8AndKeepsWholeNames) {
    // An account stored by an older server, under a name the rule now refuses, with stray bytes
    // in a saved text.
    const std::string path = testing_support::makeTempDir("legacy-names") + "/game.db";
    const std::string legacyName("Old\0\xFF one", 9);
    std::string id;
    {
        GameDatabase db;
        ASSERT_TRUE(db.open(path));
        GameDatabase::Account account;
        ASSERT_TRUE(db.create(legacyName, 1700000000, "", account));
        ASSERT_TRUE(db.setField(account.id, "trophy", "50"));
        ASSERT_TRUE(db.setField(account.id, "deck", "d\xC3"));
        id = std::to_string(account.id);
    }
    LocalServer server({"--db", path});
    ASSERT_TRUE(server.isRunning());

    const std::string shown = std::string("Old\0\xEF\xBF\xBD one", 11);
    rapidjson::Document top = strictReply(server.port(), "findtopplayers", "count=5");
    ASSERT_TRUE(top.IsObject() && top["result"].IsArray() && top["result"].Size() == 1);
    EXPECT_EQ(text(top["result"][0]["name"]), shown);
    rapidjson::Document data = strictReply(server.port(), "getuserdata", "id=" + id + "&name=1&deck=1");
    ASSERT_TRUE(data.IsObject());
    EXPECT_EQ(text(data["name"]), shown);
    EXPECT_EQ(text(data["deck"]), "d\xEF\xBF\xBD");
    rapidjson::Document refused = strictReply(server.port(), "saveuser", "id=-1&name=%FF%FE");
    ASSERT_TRUE(refused.IsObject());
    EXPECT_EQ(text(refused["error"]), "save failed");
}

} // namespace
