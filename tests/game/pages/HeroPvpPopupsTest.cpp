/*
 * Pins down the hero arena's popups: what a final rank pays, how the ranking is laid out and
 * filtered, and what the reward, detail, line-up and entry popups show. The first two tests call
 * static helpers with plain values and need no scene. The others run on a fixture that supplies a
 * twelve-hero deck and ranking lists, open a popup on the page `title`, then read its labels by
 * node name or tap its buttons. Ranks go in counted from zero for the ranking popups and come out
 * counted from one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShopPagesFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/ScrollView.h"
#include "game/pages/HeroPvpPopups.h"
#include "game/shell/GameManager.h"
#include "game/shell/UnitRecord.h"

namespace {

// The row follows rank divided by total, and a share exactly on a limit falls to the lower row: 1
// of 150 is under 1% and pays 300 gems, while 1 of 100 is exactly 1% and pays 200. A total of 0
// has no share and must land on the lowest row, 30 gems and 2 plain keys.
TEST(HeroPvpReward, TheShareOfTheRankPicksTheRow) {
    const struct {
        int rank, total, gems, keys;
        bool gold;
    } cases[] = {{1, 150, 300, 3, true},  {0, 100, 300, 3, true},  {1, 100, 200, 2, true},   {5, 100, 100, 1, true},
                 {20, 100, 50, 3, false}, {49, 100, 50, 3, false}, {100, 150, 30, 2, false}, {3, 0, 30, 2, false}};
    for (const auto& c : cases) {
        const HeroPvpPopups::Reward reward = HeroPvpPopups::rewardFor(c.rank, c.total);
        EXPECT_EQ(reward.gems, c.gems) << c.rank << "/" << c.total;
        EXPECT_EQ(reward.keys, c.keys) << c.rank << "/" << c.total;
        EXPECT_EQ(reward.goldKeys, c.gold) << c.rank << "/" << c.total;
    }
}

TEST(HeroPvpRanks, RowsAndNames) {
    // Four rows in a height of 400 start 50 below the top and step down by 90. With 20 rows the
    // first one moves up to 550, so the height given does not cap the position.
    const float rows[] = {350, 260, 170, 80};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(HeroPvpPopups::rowY(i, 4, 400.0f), rows[i]);
    EXPECT_FLOAT_EQ(HeroPvpPopups::rowY(0, 20, 400.0f), 550.0f);
    // The same one-letter name is left out in arena 12 but listed in arena 6, where only the empty
    // name is refused here.
    EXPECT_FALSE(HeroPvpPopups::listsName(12, "a"));
    EXPECT_TRUE(HeroPvpPopups::listsName(6, "a"));
    EXPECT_FALSE(HeroPvpPopups::listsName(6, ""));
}

class HeroPvpTest : public ShopPagesTest {
protected:
    void SetUp() override {
        // A fatal assertion in the base set-up returns only from that function, so this wrapper is
        // what stops the deck from being built on a broken fixture.
        ASSERT_NO_FATAL_FAILURE(ShopPagesTest::SetUp());
        for (int i = 0; i < 12; ++i) {
            records.push_back(std::make_unique<UnitRecord>());
            records.back()->unitType = 47 + i;
            // The deck holds bare pointers; `records` owns the units and must outlive every use of
            // it.
            deck.push_back(records.back().get());
        }
    }
    std::vector<std::unique_ptr<UnitRecord>> records;
    std::vector<UnitRecord*> deck;
    std::vector<std::string> names{"Ann", "B", "Cid", "Dora"};
    // Shorter than `names` on purpose: indexes 2 and 3 have a name but no trophy count, and no
    // team either.
    std::vector<int> trophies{1500, 1400};
    std::vector<std::string> teams{"_47/0_a_48/102", "_x"};
};

// The popup shows what the final rank pays; the pay itself waits for the server's record of
// the claim (HeroPageTest), so showing it pays nothing.
TEST_F(HeroPvpTest, TheRewardPopupShowsTheGemsAndKeysOfTheFinalRank) {
    GameManager* game = GameManager::getInstance();
    // Emptying the gems lets the later checks compare with exact totals; gold keys are compared
    // with their starting count instead.
    game->addGem(-game->getGem());
    const int goldKeys = game->getGoldKeys();
    ember::Node* popup = HeroPvpPopups::showReward(title, "1_150_1300");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(textOf(popup, "lblRank"), "No.1 / 150");
    EXPECT_EQ(textOf(popup, "lblTrophy"), "1300");
    EXPECT_EQ(textOf(popup, "lblGem"), "300");
    EXPECT_EQ(textOf(popup, "lblKey"), "3");
    EXPECT_EQ(game->getGem(), 0);
    EXPECT_EQ(game->getGoldKeys(), goldKeys);
    HeroPvpPopups::grantReward(HeroPvpPopups::rewardFor(1, 150));
    EXPECT_EQ(game->getGem(), 300);
    EXPECT_EQ(game->getGoldKeys(), goldKeys + 3);
    // Each text breaks the form of rank, total and trophies: a field missing, not a number, empty,
    // negative, or too large for an int.
    for (const char* bad : {"1_150", "x_150_1", "", "1__9", "-1_150_1", "99999999999_150_1"}) {
        int rank = 0, total = 0;
        EXPECT_FALSE(HeroPvpPopups::readRewardText(bad, rank, total)) << bad;
        EXPECT_EQ(HeroPvpPopups::showReward(title, bad), nullptr) << bad;
    }
    // Closing detaches the popup, which could free it, so an extra reference keeps the parent
    // check valid until the release.
    popup->retain();
    ASSERT_TRUE(tap(find(popup, "btnOk")));
    EXPECT_EQ(popup->getParent(), nullptr);
    popup->release();
}

TEST_F(HeroPvpTest, TheDetailListsOnlyTheRanksThatHaveTheirTrophies) {
    ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Me");
    int rankers = 0;
    // Rank 7 counts from zero, so the player's own row reads 8.
    const HeroPvpPopups::Ranking ranking{names, trophies, teams, 7};
    ember::Node* popup = HeroPvpPopups::showDetail(
        title, 12, deck, ranking, [](ember::Ref*) {}, [](ember::Ref*) {}, [&](ember::Ref*) { ++rankers; });
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getTag(), 12);
    auto* sv = dynamic_cast<ember::ui::ScrollView*>(find(popup, "sv"));
    ASSERT_NE(sv, nullptr);
    // "B" is one character in arena 12; "Cid" and "Dora" have no trophy count.
    ASSERT_EQ(sv->getChildrenCount(), 1u);
    EXPECT_EQ(textOf(sv->getChildren().front(), "lbl"), "1. Ann(1500)");
    EXPECT_EQ(textOf(find(popup, "btnMe"), "lbl"), "8. Me(1000)");
    EXPECT_EQ(textOf(find(popup, "btnTitle"), "lbl"), "12 vs 12");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(find(popup, "img_" + std::to_string(i)), nullptr) << "placeholder " << i;
}

// The player's own row: its place when ranked, and no made-up place when not (rank -1).
TEST_F(HeroPvpTest, TheOwnRowShowsAPlaceOnlyForARankedPlayer) {
    ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Tester");
    ember::UserDefault::getInstance()->setIntegerForKey("KEY_PVP6_TROPHY", 1000);
    const struct {
        int myRank;
        const char* shown;
    } cases[] = {{-1, "Tester(1000)"}, {0, "1. Tester(1000)"}, {4, "5. Tester(1000)"}};
    for (const auto& c : cases) {
        const HeroPvpPopups::Ranking ranking{names, trophies, teams, c.myRank};
        ember::Node* popup = HeroPvpPopups::showDetail(
            title, 6, deck, ranking, [](ember::Ref*) {}, [](ember::Ref*) {}, [](ember::Ref*) {});
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(textOf(find(popup, "btnMe"), "lbl"), c.shown) << c.myRank;
        // Closes this round's popup so the next case does not open on top of it.
        title->closePopup();
    }
}

// Ann's team text has three parts, of which "a" is no hero, so 47 and 48 fill hero0 and hero1
// without a gap and hero2 stays absent. The text "_x" yields no hero, and index 3, beyond the end
// of `teams`, still opens with its name.
TEST_F(HeroPvpTest, ARankersLineUpShowsTheHeroesItReads) {
    const HeroPvpPopups::Ranking ranking{names, trophies, teams, 0};
    ember::Node* first = HeroPvpPopups::showRanker(title, 6, 0, ranking);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(textOf(first, "lblName"), "1. Ann");
    EXPECT_NE(find(first, "hero0"), nullptr);
    EXPECT_NE(find(first, "hero1"), nullptr);
    EXPECT_EQ(textOf(first, "lblLevel_1"), "LV.3");
    EXPECT_EQ(find(first, "hero2"), nullptr);
    ember::Node* second = HeroPvpPopups::showRanker(title, 6, 1, ranking);
    EXPECT_EQ(find(second, "hero0"), nullptr);
    ember::Node* missing = HeroPvpPopups::showRanker(title, 6, 3, ranking);
    EXPECT_EQ(textOf(missing, "lblName"), "4. Dora");
    EXPECT_EQ(find(missing, "hero0"), nullptr);
}

TEST_F(HeroPvpTest, TheEntryShowsTheDeckOnBothArenas) {
    // Starts at -1 because 0 is a real arena tag; tapping btn1 before btn0 makes each tap change
    // the value.
    int chosen = -1;
    ember::Node* popup = HeroPvpPopups::showEntry(
        title, deck, [&](ember::Ref* sender) { chosen = dynamic_cast<ember::Node*>(sender)->getTag(); });
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(textOf(find(popup, "imgTitle"), "lbl"), "Heroes arena");
    ASSERT_TRUE(tap(find(popup, "btn1")));
    EXPECT_EQ(chosen, 1);
    ASSERT_TRUE(tap(find(popup, "btn0")));
    EXPECT_EQ(chosen, 0);
}

} // namespace
