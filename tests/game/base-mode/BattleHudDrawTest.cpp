// Unit draws on a hub in the headless engine: what each draw costs, the inventory's room at
// the grant, the free repeat, and the card grid of the result popup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HubFixture.h"
#include "ember/core/Vector.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"

namespace {

// Presses the hub's draw buttons by hand and checks what each draw takes in gems, what it adds to
// the inventory and what the result popup shows. Every test starts from an empty inventory, no
// stored time for the next free draw and a server clock set to a known second. A draw goes in
// through onDrawButton, onDrawAgain or grantRaidOrDrawVideo; its effects are then read from the
// hub's inventory, the gem count, the settings store and the nodes under "itemGet". The helpers
// only find nodes or prepare state, so the expectations stay in the tests.
class HubDrawTest : public LobbyHubTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base set-up returns only from that function; this wrapper
        // ends the set-up here too, before the hub is used.
        ASSERT_NO_FATAL_FAILURE(LobbyHubTest::SetUp());
        // With no next free time stored, the first single draw of each test is free.
        store()->setStringForKey("KEY_GACHA_NEXT_FREE_TIME_STR", "");
        store()->setStringForKey("KEY_UNITS_INVENTORY", "");
        loadBase("7/0/14/15_11/0/17/18_");
        BuggyServerManager::getInstance()->setServerTimeFromText("2026-12-16 08:00:00");
        now = BuggyServerManager::getInstance()->getServerTime();
    }
    // The tag tells the hub which draw is wanted: 1 is a single one, 2 is eleven through
    // onDrawButton, and 11 is eleven through onDrawAgain.
    ember::ui::Button* drawButton(int tag) {
        auto* button = ember::ui::Button::create();
        button->setTag(tag);
        buttons.pushBack(button);
        return button;
    }
    // Fills up to a total of count and does not add count: from 41 units, fillInventory(50) adds
    // 9. An inventory already that large is left alone.
    void fillInventory(int count) {
        while (static_cast<int>(hub->unitInventory.size()) < count) {
            auto* record = new UnitRecord();
            record->unitType = 1;
            hub->unitInventory.push_back(record);
        }
    }
    ember::Node* itemGet() const { return hub->getChildByName("itemGet"); }
    // Counts up from drawCard0 and stops at the first missing number, so the result is in draw
    // order. Without a popup it is empty.
    std::vector<ember::Node*> cards() const {
        std::vector<ember::Node*> found;
        ember::Node* front = itemGet() ? itemGet()->getChildByName("ndFront") : nullptr;
        for (int i = 0; front; ++i) {
            ember::Node* card = front->getChildByName("drawCard" + std::to_string(i));
            if (!card) break;
            found.push_back(card);
        }
        return found;
    }
    // A missing popup, button or text gives an empty string, so a comparison fails with a message
    // and nothing null is followed.
    std::string againText(const char* name) const {
        ember::Node* again = itemGet() ? itemGet()->getChildByName("btnAgain") : nullptr;
        auto* text = again ? dynamic_cast<ember::ui::Text*>(again->getChildByName(name)) : nullptr;
        return text ? text->getString() : "";
    }

    int64_t now = 0;
    ember::Vector<ember::ui::Button*> buttons;
};

TEST_F(HubDrawTest, TheSingleDrawIsFreeOnceThenCostsAHundredGems) {
    game()->setGem(100);
    hub->onDrawButton(drawButton(1));
    // The server clock runs on while the test does: the draw's own second lies between.
    const int64_t drawnBy = BuggyServerManager::getInstance()->getServerTime();
    ASSERT_EQ(hub->unitInventory.size(), 1u);
    EXPECT_EQ(game()->getGem(), 100) << "a new account's first single draw is free";
    const int64_t nextFree =
        BuggyServerManager::getInstance()->parseTime(store()->getStringForKey("KEY_GACHA_NEXT_FREE_TIME_STR", ""));
    // The wait is 84600 seconds, 23 and a half hours, counted from the second of the draw. That
    // second lies between now and drawnBy, hence two bounds and not one equality.
    EXPECT_GE(nextFree, now + 84600);
    EXPECT_LE(nextFree, drawnBy + 84600);
    EXPECT_EQ(hub->unitInventory.back()->level, 0);

    hub->onDrawButton(drawButton(1));
    EXPECT_EQ(hub->unitInventory.size(), 2u);
    EXPECT_EQ(game()->getGem(), 0) << "exactly 100 gems pay the next one";

    // One gem short: the draw is refused whole, with neither a unit added nor a gem taken.
    game()->setGem(99);
    hub->onDrawButton(drawButton(1));
    EXPECT_EQ(hub->unitInventory.size(), 2u);
    EXPECT_EQ(game()->getGem(), 99);
}

TEST_F(HubDrawTest, ElevenCardsLayOutInRowsOfFiveWithOneLeftEdge) {
    game()->setGem(1000);
    hub->onDrawButton(drawButton(2));
    EXPECT_EQ(game()->getGem(), 0);
    ASSERT_EQ(hub->unitInventory.size(), 11u);
    const std::vector<ember::Node*> shown = cards();
    // Fatal, because the checks below index up to card 10.
    ASSERT_EQ(shown.size(), 11u);
    // Settled: the cards have moved down from a page height above.
    for (int i = 0; i < 120; ++i) frame();
    std::vector<float> rowsY;
    // The cards come in draw order, so a new row begins where the height differs by more than 1
    // from the last row's. Eleven cards make 5 + 5 + 1, three rows.
    for (ember::Node* card : shown)
        if (rowsY.empty() || std::abs(rowsY.back() - card->getPositionY()) > 1) rowsY.push_back(card->getPositionY());
    EXPECT_EQ(rowsY.size(), 3u);
    EXPECT_FLOAT_EQ(shown[10]->getPositionX(), shown[0]->getPositionX()) << "the last row starts at the same edge";
    EXPECT_FLOAT_EQ(shown[5]->getPositionX(), shown[0]->getPositionX());
    EXPECT_GT(shown[4]->getPositionX(), shown[0]->getPositionX());
    EXPECT_EQ(againText("lblPickCount"), "x11");
    // The popup already offers the repeat's price, 900, though this first draw cost 1000.
    EXPECT_EQ(againText("lblPrice"), "900");
}

TEST_F(HubDrawTest, RepeatsChargeTheLowerPriceAndAFreeRepeatNeedsNoGems) {
    game()->setGem(900);
    ember::ui::Button* again = drawButton(11);
    hub->onDrawAgain(again);
    EXPECT_EQ(game()->getGem(), 0);
    EXPECT_EQ(hub->unitInventory.size(), 11u);
    EXPECT_EQ(againText("lblPickCount"), "x11");

    // The single repeat is free under the single draw's rule, so no gems are asked for.
    hub->onDrawAgain(drawButton(1));
    EXPECT_EQ(hub->unitInventory.size(), 12u);
    EXPECT_EQ(game()->getGem(), 0);
    // The label shows the paid price of a single repeat even though this one was free.
    EXPECT_EQ(againText("lblPrice"), "90");

    hub->onDrawAgain(drawButton(1));
    EXPECT_EQ(hub->unitInventory.size(), 12u) << "the next repeat is paid, and 0 gems do not pay it";
    game()->setGem(90);
    hub->onDrawAgain(drawButton(1));
    EXPECT_EQ(hub->unitInventory.size(), 13u);
    EXPECT_EQ(game()->getGem(), 0);
}

TEST_F(HubDrawTest, AWatchedVideoGrantsOneCardAndStartsTheCoolDown) {
    store()->setStringForKey("KEY_VIDEO_GACHA_WATCHED_TIME_STR", "");
    // 12 is the draw's kind of video reward; 9 below is turned down with false.
    EXPECT_TRUE(hub->grantRaidOrDrawVideo(12, now));
    EXPECT_EQ(hub->unitInventory.size(), 1u);
    EXPECT_EQ(cards().size(), 1u);
    EXPECT_EQ(againText("lblPickCount"), "x1");
    // The cool-down starts at the time passed in and not at a fresh clock reading, so the two are
    // exactly equal.
    EXPECT_EQ(game()->loadTime("KEY_VIDEO_GACHA_WATCHED_TIME_STR"), now);
    EXPECT_FALSE(hub->grantRaidOrDrawVideo(9, now)) << "the video store's rewards are not the draw's";
}

TEST_F(HubDrawTest, TheInventorysRoomDecidesAtTheGrantAndTheWriterKeepsEveryUnit) {
    hub->unitCapacity = 50;
    fillInventory(40);
    game()->setGem(5000);
    hub->onDrawButton(drawButton(2));
    // 40 + 11 = 51 is one more than the capacity of 50, and none of the eleven is granted; the
    // single draw below still fits.
    EXPECT_EQ(hub->unitInventory.size(), 40u) << "eleven do not fit";
    EXPECT_EQ(game()->getGem(), 5000);
    hub->onDrawButton(drawButton(1));
    EXPECT_EQ(hub->unitInventory.size(), 41u);

    // A video's unit arriving at a full inventory is refused, and its cool-down is not started.
    fillInventory(50);
    store()->setStringForKey("KEY_VIDEO_GACHA_WATCHED_TIME_STR", "");
    // True says only that the reward was the draw's to handle, not that a unit was granted.
    EXPECT_TRUE(hub->grantRaidOrDrawVideo(12, now));
    EXPECT_EQ(hub->unitInventory.size(), 50u);
    EXPECT_NE(game()->loadTime("KEY_VIDEO_GACHA_WATCHED_TIME_STR"), now);
    // Showing a result only displays the units: the inventory does not grow by the two listed
    // here.
    hub->showDrawResult({1, 2});
    EXPECT_EQ(hub->unitInventory.size(), 50u);

    // Units held past the capacity (a castle level lost, an older save) are all written.
    fillInventory(53);
    hub->saveInventory();
    const std::string text = store()->getStringForKey("KEY_UNITS_INVENTORY", "");
    // The text holds one '_' more than there are units, so 53 units give 54. A writer that stopped
    // at the capacity would give fewer.
    EXPECT_EQ(std::count(text.begin(), text.end(), '_'), 54);
}

} // namespace
