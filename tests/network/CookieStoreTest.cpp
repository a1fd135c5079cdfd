/*
 * Exercises cookie matching, replacement, expiry, parsing and saving. Records go in through
 * storeCookie and come out as a match, as a Cookie header for a URL, or as lines of a
 * tab-separated file. The current time is an argument wherever expiry matters, so results do not
 * depend on the real clock. The tests share no store, so no record passes from one to another.
 */
#include "ember/network/CookieStore.h"

#include "support/TestPaths.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using ember::network::CookieRecord;
using ember::network::CookieStore;

namespace {

constexpr int64_t kNow = 1700000000;

// Leaves secure, expires and includeSubdomains at the defaults of CookieRecord; a test that
// depends on one of the first two sets it afterwards.
CookieRecord cookie(const char* name, const char* domain, const char* path, const char* value = "v") {
    CookieRecord record;
    record.name = name;
    record.domain = domain;
    record.path = path;
    record.value = value;
    return record;
}

TEST(CookieStore, MatchesDomainAndPathByTheCookieRules) {
    CookieStore store("");
    store.storeCookie(cookie("a", "game.example", "/qx"), kNow);
    // A path matches whole segments: "/qx" covers "/qx" and "/qx/saveuser/" but not "/qxother/",
    // although the text begins the same.
    struct Case {
        const char* url;
        bool sent;
    } cases[] = {
        {"http://game.example/qx/saveuser/", true},
        {"http://www.game.example/qx/", true},
        {"http://game.example/qx", true},
        {"http://game.example/qxother/", false},
        {"http://game.example/", false},
        {"http://example/qx/", false},         // a parent of the domain
        {"http://notgame.example/qx/", false}, // the domain as a mere suffix of the text
        {"http://evil.test/?game.example/qx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(store.findCookieForUrl(c.url, kNow) != nullptr, c.sent) << c.url;
}

TEST(CookieStore, KeysCookiesByNameDomainAndPath) {
    CookieStore store("");
    store.storeCookie(cookie("a", "game.example", "/", "1"), kNow);
    store.storeCookie(cookie("b", "game.example", "/", "2"), kNow);
    store.storeCookie(cookie("a", "game.example", "/qx", "3"), kNow);
    // Same name, domain and path as the first record, so it replaces that value in place: three
    // records remain, and "a=4" still leads the header. The header follows storage order, not path
    // length.
    store.storeCookie(cookie("a", "game.example", "/", "4"), kNow);
    ASSERT_EQ(store.getRecords().size(), 3u);
    EXPECT_EQ(store.getRecords()[0].value, "4");
    EXPECT_EQ(store.cookieHeaderForUrl("http://game.example/qx/x", kNow), "a=4; b=2; a=3");
}

TEST(CookieStore, HonoursSecureAndExpiry) {
    CookieStore store("");
    CookieRecord secure = cookie("s", "game.example", "/");
    secure.secure = true;
    store.storeCookie(secure, kNow);
    CookieRecord later = cookie("e", "game.example", "/");
    later.expires = std::to_string(kNow + 10);
    store.storeCookie(later, kNow);

    EXPECT_EQ(store.cookieHeaderForUrl("http://game.example/", kNow), "e=v");
    EXPECT_EQ(store.cookieHeaderForUrl("https://game.example/", kNow), "s=v; e=v");
    // The expiry second itself already counts as expired: at kNow + 10 the cookie is gone from the
    // header, while the one without an expiry is still sent.
    EXPECT_EQ(store.cookieHeaderForUrl("https://game.example/", kNow + 10), "s=v");

    CookieRecord removal = cookie("e", "game.example", "/");
    // Storing a record whose expiry has passed deletes the one with the same key, so two records
    // become one.
    removal.expires = std::to_string(kNow - 1);
    store.storeCookie(removal, kNow);
    EXPECT_EQ(store.getRecords().size(), 1u);
}

TEST(CookieStore, ReadsSetCookieLines) {
    CookieRecord record;
    ASSERT_TRUE(CookieStore::parseSetCookie("sid=abc; Path=/qx; Domain=.game.example; Secure; Max-Age=60",
                                            "https://www.game.example/login", kNow, record));
    EXPECT_EQ(record.name, "sid");
    EXPECT_EQ(record.value, "abc");
    EXPECT_EQ(record.domain, "game.example");
    EXPECT_TRUE(record.includeSubdomains);
    EXPECT_EQ(record.path, "/qx");
    EXPECT_TRUE(record.secure);
    EXPECT_EQ(record.expires, std::to_string(kNow + 60));

    // The record is reused, so fields left from the first line must be overwritten. Without Domain
    // the host is taken and subdomains are excluded; without Path, "/a/b" gives "/a". The date
    // lies before kNow, yet parsing succeeds, since parsing does not judge expiry.
    ASSERT_TRUE(CookieStore::parseSetCookie("k=v; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://h.example/a/b", kNow,
                                            record));
    EXPECT_EQ(record.domain, "h.example");
    EXPECT_FALSE(record.includeSubdomains);
    EXPECT_EQ(record.path, "/a");
    EXPECT_EQ(record.expires, "1445412480");

    // A server cannot set cookies for another domain, and a line needs a name.
    EXPECT_FALSE(CookieStore::parseSetCookie("k=v; Domain=other.example", "http://h.example/", kNow, record));
    EXPECT_FALSE(CookieStore::parseSetCookie("=v", "http://h.example/", kNow, record));
    EXPECT_FALSE(CookieStore::parseSetCookie("novalue", "http://h.example/", kNow, record));
}

TEST(CookieStore, WritesTheNetscapeFile) {
    std::string dir = testing_support::makeTempDir("CookieStore");
    CookieStore empty(dir + "/empty.txt");
    ASSERT_TRUE(empty.saveToFile());
    std::ifstream emptyFile(dir + "/empty.txt");
    std::stringstream emptyText;
    emptyText << emptyFile.rdbuf();
    std::string header = emptyText.str();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(header.rfind("# Netscape HTTP Cookie File\n", 0), 0u);
    // Five line ends make up the header that is written even when there are no cookies.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 5);

    CookieStore store(dir + "/cookies.txt");
    CookieRecord record = cookie("sid", "game.example", "/qx", "abc");
    record.secure = true;
    record.expires = "1800000000";
    store.storeCookie(record, kNow);
    ASSERT_TRUE(store.saveToFile());
    std::ifstream file(dir + "/cookies.txt");
    std::string line, last;
    while (std::getline(file, line)) last = line;
    EXPECT_EQ(last, "game.example\tTRUE\t/qx\tTRUE\t1800000000\tsid\tabc");
    // A directory that does not exist makes the save report failure through its return value.
    EXPECT_FALSE(CookieStore("/nonexistent-dir/x/cookies.txt").saveToFile());
}

} // namespace
