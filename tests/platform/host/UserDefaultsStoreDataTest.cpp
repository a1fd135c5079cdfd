/*
 * Checks that binary data and strings with a NUL come through the store's XML file unchanged. One
 * test writes a file by hand and reads it through a store; the other saves with one store and
 * loads with a second, so the file is the only link between them. Lookups return a pointer that is
 * null for a missing key, which is why each is asserted before its bytes are read.
 */
#include "ember/platform/host/UserDefaultsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/TestPaths.h"

using ember::host::UserDefaultsStore;
using Kind = UserDefaultsStore::Object::Kind;
using testing_support::readFile;

// Data and strings holding a NUL travel as base64: a file as earlier versions wrote it,
// padded and wrapped over lines, reads back byte for byte.
TEST(UserDefaultsStoreDataTest, FilesOfEarlierVersionsReadBackByteForByte) {
    const std::string path = testing_support::makeTempDir("store-data-old") + "/UserDefaults.plist";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the store opens it.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "<key>blob</key><data>AAEC/w==</data>\n"
                           "<key>wrapped</key><data>\n\tQUJD\n\tRA==\n</data>\n"
                           "<key>nul</key><string encoding=\"base64\">YQBi</string>\n"
                           "<key>one</key><data>QQ==</data>\n"
                           "</dict>\n</plist>\n";
    UserDefaultsStore store(path);
    const struct {
        const char* key;
        Kind kind;
        // Built with an explicit length where a NUL occurs, since a plain literal would end there.
        std::string bytes;
    } cases[] = {{"blob", Kind::Data, std::string("\x00\x01\x02\xff", 4)},
                 {"wrapped", Kind::Data, "ABCD"},
                 {"nul", Kind::String, std::string("a\0b", 3)},
                 {"one", Kind::Data, "A"}};
    for (const auto& c : cases) {
        const UserDefaultsStore::Object* object = store.objectForKey(c.key);
        ASSERT_NE(object, nullptr) << c.key;
        EXPECT_EQ(object->kind, c.kind) << c.key;
        EXPECT_EQ(object->bytes, c.bytes) << c.key;
    }
}

TEST(UserDefaultsStoreDataTest, EveryByteValueSurvivesASaveAndALoad) {
    const std::string path = testing_support::makeTempDir("store-data-round") + "/UserDefaults.plist";
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    {
        UserDefaultsStore store(path);
        // Lengths 1, 2 and 3 cover base64's three endings, with two, one and no padding signs; 0
        // is the empty value and 256 holds each byte value once.
        for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), all.size()}) {
            UserDefaultsStore::Object data;
            data.kind = Kind::Data;
            data.bytes = all.substr(0, length);
            store.setObject("data" + std::to_string(length), data);
        }
        UserDefaultsStore::Object text;
        text.kind = Kind::String;
        text.bytes = std::string("x\0y", 3);
        store.setObject("text", text);
        ASSERT_TRUE(store.synchronize());
    }
    // Pins the written form itself: the bytes 0 and 1 become "AAE=". A round trip alone would also
    // pass with a private encoding.
    EXPECT_NE(readFile(path).find("<key>data2</key><data>AAE=</data>"), std::string::npos) << readFile(path);

    UserDefaultsStore again(path);
    for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), all.size()}) {
        const UserDefaultsStore::Object* object = again.objectForKey("data" + std::to_string(length));
        ASSERT_NE(object, nullptr) << length;
        EXPECT_EQ(object->bytes, all.substr(0, length)) << length;
    }
    ASSERT_NE(again.objectForKey("text"), nullptr);
    EXPECT_EQ(again.objectForKey("text")->bytes, std::string("x\0y", 3));
}
