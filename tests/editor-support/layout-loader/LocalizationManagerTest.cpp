/*
 * Exercises the table of translated strings: what it answers for known and unknown keys, which
 * items a load keeps, and how damaged data is refused. languageBuffer builds a language set in
 * memory, and the tests load it from a file made by writeFile or straight from bytes. The manager
 * is one shared instance, so the fixture empties it after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "flatbuffers/flatbuffers.h"

#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"

using studio::BinLocalizationManager;
using studio::ILocalizationManager;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// A language set: field 0 the item vector; each item key (0) and value (1).
std::vector<uint8_t> languageBuffer(const Items& items, bool withVector = true) {
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<flatbuffers::Table>> offsets;
    for (const auto& item : items) {
        auto key = fbb.CreateString(item.first);
        auto value = fbb.CreateString(item.second);
        auto start = fbb.StartTable();
        // These are vtable byte offsets: field n sits at 4 + 2n, so 4 is the key and 6 the value.
        fbb.AddOffset(4, key);
        fbb.AddOffset(6, value);
        offsets.emplace_back(fbb.EndTable(start));
    }
    auto vector = fbb.CreateVector(offsets);
    auto start = fbb.StartTable();
    // Without this field the vector's bytes remain in the buffer, but nothing points to them.
    if (withVector) fbb.AddOffset(4, vector);
    fbb.Finish(flatbuffers::Offset<flatbuffers::Table>(fbb.EndTable(start)));
    std::vector<uint8_t> bytes(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
    testing_support::recordFuzzSeed("LanguageFuzz", bytes);
    return bytes;
}

// The directory is made on the first call and shared by later ones, so a repeated name overwrites
// the earlier file. The temporary stream closes before the path is returned, so the file is
// complete when it is loaded.
std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    static const std::string dir = testing_support::makeTempDir("localization");
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

class LocalizationManagerTest : public testing::Test {
protected:
    // A load of null with length 0 clears the table, so no key leaks into a test that expects the
    // key itself as the answer.
    void TearDown() override { manager->loadLanguageData(nullptr, 0); }
    BinLocalizationManager* manager = BinLocalizationManager::getInstance();
};

TEST_F(LocalizationManagerTest, CurrentManagerIsTheBinaryOneAndAnswersWithTheKey) {
    ILocalizationManager* current = ILocalizationManager::getCurrent();
    ASSERT_EQ(current, manager);
    EXPECT_TRUE(ILocalizationManager::isCurrentBinary());
    EXPECT_EQ(studio::getCurrentLocalizationManager(), current);
    EXPECT_EQ(current->getLocalizedString("Menu_Start"), "Menu_Start");
    EXPECT_EQ(current->getLocalizedString(""), "");
}

TEST_F(LocalizationManagerTest, LoadsItemsLaterDuplicatesWinEmptyKeysSkipped) {
    std::string path =
        writeFile("en.lang",
                  languageBuffer({{"hello", "Hello"}, {"bye", "Bye"}, {"", "orphan"}, {"hello", "Hi"}, {"blank", ""}}));
    ASSERT_TRUE(ILocalizationManager::getCurrent()->loadLanguageData(path));
    // Five items leave three: the second hello replaces the first, and the empty key is dropped.
    EXPECT_EQ(manager->size(), 3u);
    EXPECT_EQ(manager->getLocalizedString("hello"), "Hi");
    EXPECT_EQ(manager->getLocalizedString("bye"), "Bye");
    // A stored empty value is returned as it is; the fallback to the key is for keys that are
    // missing.
    EXPECT_EQ(manager->getLocalizedString("blank"), "");
    EXPECT_EQ(manager->getLocalizedString(""), "");
    EXPECT_EQ(manager->getLocalizedString("Hello"), "Hello"); // keys are exact

    // Loading another file replaces the table entirely.
    ASSERT_TRUE(manager->loadLanguageData(writeFile("fr.lang", languageBuffer({{"bye", "Salut"}}))));
    EXPECT_EQ(manager->getLocalizedString("bye"), "Salut");
    EXPECT_EQ(manager->getLocalizedString("hello"), "hello");
}

TEST_F(LocalizationManagerTest, FailedLoadEmptiesTheTable) {
    std::vector<uint8_t> good = languageBuffer({{"hello", "Hello"}});
    std::vector<uint8_t> garbage(good.size(), 0xEE);
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", "/nonexistent/dir/none.lang"},
        {"empty file", writeFile("empty.lang", {})},
        {"no item vector", writeFile("novector.lang", languageBuffer({}, false))},
        {"empty item vector", writeFile("noitems.lang", languageBuffer({}))},
        {"truncated", writeFile("short.lang", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2))},
        {"garbage", writeFile("garbage.lang", garbage)},
    };
    std::string goodPath = writeFile("good.lang", good);
    for (const Case& c : cases) {
        // Each case starts from a filled table, so the empty one below must come from the failed
        // load.
        ASSERT_TRUE(manager->loadLanguageData(goodPath));
        ASSERT_EQ(manager->getLocalizedString("hello"), "Hello");
        EXPECT_FALSE(manager->loadLanguageData(c.path)) << c.what;
        EXPECT_EQ(manager->size(), 0u) << c.what;
        EXPECT_EQ(manager->getLocalizedString("hello"), "hello") << c.what;
    }
}

// Every prefix and every single-byte corruption of a valid file is read safely:
// the verifier refuses what would lead outside the buffer.
TEST_F(LocalizationManagerTest, DamagedBuffersNeverReadOutOfBounds) {
    std::vector<uint8_t> good = languageBuffer({{"a", "one"}, {"b", "two"}});
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> prefix(good.begin(), good.begin() + n);
        // Only the trailing alignment padding may go without losing an item.
        if (manager->loadLanguageData(prefix.data(), prefix.size())) {
            // FlatBuffers fills the buffer from its end backwards, so the first key closes it: the
            // letter a, its zero byte and two bytes of padding to reach a multiple of four. Such
            // padding is at most three bytes, hence the bound.
            EXPECT_GE(n, good.size() - 3) << n;
            EXPECT_EQ(manager->getLocalizedString("a"), "one");
            EXPECT_EQ(manager->getLocalizedString("b"), "two");
        }
    }
    for (size_t i = 0; i < good.size(); ++i) {
        // The masks flip the whole byte, its top bit or its lowest bit: 0x04 becomes 0xFB, 0x84 or
        // 0x05.
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
            std::vector<uint8_t> bad = good;
            bad[i] ^= flip;
            if (manager->loadLanguageData(bad.data(), bad.size())) {
                // A flip inside the text leaves a valid buffer, so a load may succeed; it must not
                // yield more than the two items.
                EXPECT_LE(manager->size(), 2u);
            }
        }
    }
}

} // namespace
