/*
 * Pins down which hero texts and number lists are accepted from the server, and how such texts are
 * split and turned into unit records. The checks work on plain strings, without a server or any
 * shared state.
 */
#include "game/shell/GameManager.h"
#include "game/server/HeroLineup.h"
#include "game/server/SplitText.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// Types run from 47 to 91 and the second number from 0 to 499. Empty pieces between underscores
// are skipped, and a number too large for an int is refused rather than wrapped.
TEST(HeroLineup, AcceptsOnlyHeroesInRange) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"_", true},
        {"", true},
        {"_47/0/-1/-1_91/499/-1/-1_", true},
        {"_47/0__57/0", true},
        {"_46/0_", false}, // not a hero type
        {"_92/0_", false},
        {"_47/500_", false}, // rank 5
        {"_47/-1_", false},
        {"_47_", false},       // one field
        {"_47/0/x/1_", false}, // not an integer
        {"_47/0/1/2/3/4/5_", false},
        {"_47/0/ -1/-1_", false},
        {"_47/99999999999_", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeroLineup::isValidHeroText(c.text, HeroLineup::kMaxDeckHeroes), c.valid) << c.text;
}

TEST(HeroLineup, BoundsListLengths) {
    std::string twelve = "_", thirteen;
    for (int i = 0; i < 12; ++i) twelve += "47/0/-1/-1_";
    // One hero past the limit of twelve.
    thirteen = twelve + "48/0/-1/-1_";
    EXPECT_TRUE(HeroLineup::isValidHeroText(twelve, HeroLineup::kMaxDeckHeroes));
    EXPECT_FALSE(HeroLineup::isValidHeroText(thirteen, HeroLineup::kMaxDeckHeroes));
    EXPECT_FALSE(HeroLineup::isBounded(std::string(HeroLineup::kMaxTextLength + 1, 'a')));
    // The 2 limits the records, not the numbers in them; fractions and negatives pass.
    EXPECT_TRUE(HeroLineup::isValidNumberRecords("1/2_3.5/-4", 2));
    EXPECT_FALSE(HeroLineup::isValidNumberRecords("1/2_3/4_5/6", 2));
    EXPECT_FALSE(HeroLineup::isValidNumberRecords("1/a", 2));
}

// The server texts go through the game's own splitter, quoted cells included.
TEST(SplitText, SplitsAsTheGameDoesAndParsesRecords) {
    EXPECT_EQ(splitText("", "_"), (std::vector<std::string>{""}));
    EXPECT_EQ(splitText("_a__b", "_"), (std::vector<std::string>{"", "a", "", "b"}));
    EXPECT_EQ(splitText("a,\"b,c\",d", ","), (std::vector<std::string>{"a", "b,c", "d"}));
    EXPECT_EQ(GameManager::parseUnitRecord("47"), nullptr);
    std::unique_ptr<UnitRecord> record(GameManager::parseUnitRecord("48/417/12/-1"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->unitType, 48);
    // The second field packs two values: 417 is rank 4 (417 / 100) and level 17 (the remainder).
    EXPECT_EQ(record->level, 17);
    EXPECT_EQ(record->rank, 4);
    EXPECT_EQ(record->x, 12.0f);
    // 2024 is a leap year, so February 29 lies between.
    EXPECT_EQ(GameManager::daysBetweenDates(2024, 2, 28, 2024, 3, 1), 2);
}

} // namespace
