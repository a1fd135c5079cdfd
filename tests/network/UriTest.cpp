#include "ember/network/Uri.h"

#include <gtest/gtest.h>

using ember::network::Uri;

namespace {

struct UriCase {
    const char* text;
    bool valid;
    const char* scheme;
    bool secure;
    const char* host;
    const char* hostName;
    unsigned port;
    const char* authority;
    const char* path;
    const char* pathEtc;
    const char* query;
    const char* fragment;
};

class UriCases : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriCases, SplitsTheText) {
    const UriCase& c = GetParam();
    Uri uri = Uri::parse(c.text);
    EXPECT_EQ(uri.isValid(), c.valid);
    EXPECT_EQ(uri.getScheme(), c.scheme);
    EXPECT_EQ(uri.isSecure(), c.secure);
    EXPECT_EQ(uri.getHost(), c.host);
    EXPECT_EQ(uri.getHostName(), c.hostName);
    EXPECT_EQ(uri.getPort(), c.port);
    EXPECT_EQ(uri.getAuthority(), c.authority);
    EXPECT_EQ(uri.getPath(), c.path);
    EXPECT_EQ(uri.getPathEtc(), c.pathEtc);
    EXPECT_EQ(uri.getQuery(), c.query);
    EXPECT_EQ(uri.getFragment(), c.fragment);
}

INSTANTIATE_TEST_SUITE_P(Texts, UriCases,
                         ::testing::Values(UriCase{"http://chat.example:8104", true, "http", false, "chat.example",
                                                   "chat.example", 8104, "chat.example:8104", "", "", "", ""},
                                           UriCase{"WSS://[::1]:9000/room/a?x=1#top", true, "wss", true, "[::1]", "::1",
                                                   9000, "[::1]:9000", "/room/a", "/room/a?x=1#top", "x=1", "top"},
                                           UriCase{"relay.example/path", true, "", false, "relay.example",
                                                   "relay.example", 0, "relay.example", "/path", "/path", "", ""},
                                           UriCase{"https://user:secret@host:443/", true, "https", true, "host", "host",
                                                   443, "user:secret@host:443", "/", "/", "", ""},
                                           UriCase{"ws://host:70000/", true, "ws", false, "host", "host",
                                                   70000 & 0xFFFF, "host:4464", "/", "/", "", ""},
                                           UriCase{"", false, "", false, "", "", 0, "", "", "", "", ""},
                                           UriCase{"1http://host/", false, "", false, "", "", 0, "", "", "", "", ""}));

TEST(Uri, TextWithoutSchemeHasAnAuthority) {
    Uri uri = Uri::parse("relay.example/path");
    EXPECT_TRUE(uri.hasAuthority());
    EXPECT_TRUE(Uri::parse("http://host").hasAuthority());
    EXPECT_FALSE(Uri::parse("mailto:someone").hasAuthority());
}

} // namespace
