// The story bag: stacking, the room it reports, removal with compaction, and its saved form.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/editor/ItemInventory.h"

namespace {

using Slots = std::vector<std::pair<std::string, int>>;

// Collects name and count pairs through the public accessors, stopping at the first slot whose
// count is 0. Items sitting behind a gap would be left out, so a comparison with this list also
// checks that the bag is packed from slot 0.
Slots slots(ItemInventory& bag) {
    Slots out;
    for (int i = 0; i < ItemInventory::kSlotCount && bag.getSlotCount(i) > 0; ++i)
        out.emplace_back(bag.getSlotName(i), bag.getSlotCount(i));
    return out;
}

TEST(ItemInventory, StacksFillUpToFiftyAndSpillIntoNewSlots) {
    const struct {
        const char* what;
        int first, then;
        Slots expected;
    } cases[] = {
        {"120 into an empty bag", 120, 0, {{"apple", 50}, {"apple", 50}, {"apple", 20}}},
        {"30 then 25", 30, 25, {{"apple", 50}, {"apple", 5}}},
        {"a full stack is not topped up", 50, 1, {{"apple", 50}, {"apple", 1}}},
    };
    for (const auto& c : cases) {
        ItemInventory bag;
        // The second argument is the stackable flag: 1 lets units share a slot, 0 gives each unit
        // its own.
        bag.addItems("apple", 1, c.first);
        if (c.then) bag.addItems("apple", 1, c.then);
        EXPECT_EQ(slots(bag), c.expected) << c.what;
    }
}

TEST(ItemInventory, AFullBagTakesOnlyWhatItsMatchingStackHasRoomFor) {
    ItemInventory bag;
    EXPECT_EQ(bag.getCapacity(), 36);
    bag.addItems("apple", 1, 40);
    // The 40 apples share one slot and the 35 swords take one each, so all 36 are used. The only
    // room left is the 10 missing from the apple stack.
    bag.addItems("sword", 0, 35);
    EXPECT_TRUE(bag.canAdd("apple", 1, 10));
    EXPECT_FALSE(bag.canAdd("apple", 1, 11));
    EXPECT_FALSE(bag.canAdd("shield", 0, 1));
    EXPECT_FALSE(bag.canAdd("pear", 1, 1));
    bag.addItems("apple", 1, 10);
    EXPECT_EQ(bag.getSlotCount(0), 50);
    EXPECT_EQ(bag.countItem("sword"), 35);

    ItemInventory roomy;
    // Thirty swords leave 6 free slots, and each further sword needs one.
    roomy.addItems("sword", 0, 30);
    EXPECT_TRUE(roomy.canAdd("sword", 0, 6));
    EXPECT_FALSE(roomy.canAdd("sword", 0, 7));
}

TEST(ItemInventory, RemovalTakesFromTheFrontAndCloseTheGaps) {
    ItemInventory bag;
    bag.addItems("apple", 1, 70);
    // The 70 apples sit as 50 and 20, so removing 60 uses up one whole stack and part of the
    // other. The remaining 10 must end up in slot 0.
    bag.removeItem("apple", 60);
    EXPECT_EQ(slots(bag), (Slots{{"apple", 10}}));

    ItemInventory five;
    for (const char* name : {"a", "b", "c", "d", "e"}) five.addItem(name, 0);
    // Index 2 holds "c"; the items behind it move down one slot and keep their order.
    five.removeOneAt(2);
    EXPECT_EQ(slots(five), (Slots{{"a", 1}, {"b", 1}, {"d", 1}, {"e", 1}}));
    five.removeItem("zzz", 3);
    EXPECT_EQ(five.countItem("d"), 1);
    // Asking for more than the bag holds removes what is there.
    five.removeItem("a", 99);
    EXPECT_EQ(slots(five), (Slots{{"b", 1}, {"d", 1}, {"e", 1}}));
}

TEST(ItemInventory, TheSavedTextReadsBackIntoTheSameBag) {
    ItemInventory bag;
    bag.addItems("apple", 1, 12);
    bag.addItem("sword", 0);
    EXPECT_EQ(bag.saveText(), "1,apple,12,0,sword,1");

    ItemInventory loaded;
    ASSERT_TRUE(loaded.loadText(bag.saveText()));
    EXPECT_EQ(slots(loaded), slots(bag));
    // The slot lists carry no stackable flag, so comparing the saved text covers it.
    EXPECT_EQ(loaded.saveText(), bag.saveText());

    ItemInventory empty;
    EXPECT_EQ(empty.saveText(), "");
    EXPECT_TRUE(empty.loadText(""));
}

TEST(ItemInventory, ASlotKeepsItsStackableFlagWhenTheBagCompacts) {
    const struct {
        const char* what;
        const char* thrownAway;
        const char* saved;
    } cases[] = {
        {"a sword, then 12 apples, the sword thrown away", "sword", "1,apple,12"},
        {"12 apples, then a sword, the apples thrown away", "apple", "0,sword,1"},
    };
    for (const auto& c : cases) {
        ItemInventory bag;
        if (std::string(c.thrownAway) == "sword") {
            bag.addItem("sword", 0);
            bag.addItems("apple", 1, 12);
        } else {
            bag.addItems("apple", 1, 12);
            bag.addItem("sword", 0);
        }
        // 99 exceeds either amount, so the first item goes entirely and the survivor moves into
        // slot 0. Its flag must move with it: a 0 left behind by the sword would save the apples
        // as "0,apple,12".
        bag.removeItem(c.thrownAway, 99);
        EXPECT_EQ(bag.saveText(), c.saved) << c.what;
        ItemInventory loaded;
        EXPECT_TRUE(loaded.loadText(bag.saveText())) << c.what;
        EXPECT_EQ(loaded.saveText(), c.saved) << c.what;
    }
}

TEST(ItemInventory, AStackSavedUnderANotStackableFlagReadsBackAsAStack) {
    ItemInventory bag;
    // A count of 12 under flag 0 is accepted as a stack and saved again with flag 1, while the
    // single sword keeps 0.
    ASSERT_TRUE(bag.loadText("0,apple,12,0,sword,1"));
    EXPECT_EQ(slots(bag), (Slots{{"apple", 12}, {"sword", 1}}));
    EXPECT_EQ(bag.saveText(), "1,apple,12,0,sword,1");
}

TEST(ItemInventory, AMalformedSavedTextLeavesTheBagEmpty) {
    for (const char* bad : {"1,apple", "1,apple,x", "0,sword,51", "1,apple,51", "1,,3", "1,apple,-4"}) {
        ItemInventory bag;
        // The pear shows that a failed load also clears what the bag held before.
        bag.addItem("pear", 1);
        EXPECT_FALSE(bag.loadText(bad)) << bad;
        EXPECT_TRUE(slots(bag).empty()) << bad;
    }
}

TEST(ItemInventory, SlotAccessorsOutsideTheBagReadNothing) {
    ItemInventory bag;
    bag.addItem("apple", 1);
    // Valid indexes run from 0 to 35, so 36 is the first one past the end.
    EXPECT_EQ(bag.getSlotCount(36), 0);
    EXPECT_EQ(bag.getSlotName(-1), "");
    bag.removeOneAt(99);
    EXPECT_EQ(bag.countItem("apple"), 1);
}

} // namespace
