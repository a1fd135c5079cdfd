/*
 * Tests the lists of save slots for loading and for saving, and the short labels they show.
 * Records are written straight into UserDefault or by the save handler, and each list is read back
 * through its buttons and labels. The lists and the questions they raise are stacked in
 * hud->popups, with the topmost at the back. The helpers look at that topmost popup, so the slot
 * helpers work only while no question covers the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Button.h"
#include "game/shell/PPLabel.h"

namespace {

class SaveSlotsTest : public HudTest {
protected:
    void TearDown() override {
        // The load test leaves this flag set, and a later build would otherwise try to continue a
        // saved battle.
        game()->continueSavedBattle = false;
        HudTest::TearDown();
    }
    static void store(const std::string& key, const std::string& value) {
        ember::UserDefault::getInstance()->setStringForKey(key.c_str(), value);
    }
    static std::string stored(const std::string& key) {
        return ember::UserDefault::getInstance()->getStringForKey(key.c_str());
    }
    ember::ui::Button* slotButton(int slot) {
        return dynamic_cast<ember::ui::Button*>(hud->popups.back()->getChildByName("btnSlot" + std::to_string(slot)));
    }
    // The name labels share one name, so they are told apart by child order: index 0 is taken to
    // be slot 0, and so on.
    std::vector<PPLabel*> nameLabels() {
        std::vector<PPLabel*> labels;
        for (ember::Node* child : hud->popups.back()->getChildren())
            if (child->getName() == "effect") labels.push_back(dynamic_cast<PPLabel*>(child));
        return labels;
    }
    ember::ui::Button* promptButton(const std::string& name) {
        return dynamic_cast<ember::ui::Button*>(hud->popups.back()->getChildByName(name));
    }
};

// The stage is shown one higher than stored, so 11 reads "12.". Titles of up to three bytes stay
// as they are. Longer ones get dots, even "abcd", which loses nothing, and keep at most six bytes:
// "abcdefghi" becomes "abcdef...". The Japanese characters take three bytes each, so two of them
// just fit.
TEST(SlotLabel, CutsLongTitlesAtACharacterBoundary) {
    struct Case {
        int stage;
        std::string title, label;
    };
    const std::vector<Case> cases = {
        {0, "abc", "1. abc"},
        {0, "abcd", "1. abcd..."},
        {0, "abcdefghi", "1. abcdef..."},
        {11, "ab", "12. ab"},
        {0, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "1. \xe6\x97\xa5\xe6\x9c\xac..."},
        // The sixth byte falls inside the second character, which is left out whole.
        {0, "ab\xe6\x97\xa5\xe6\x9c\xac", "1. ab\xe6\x97\xa5..."},
    };
    for (const Case& c : cases) EXPECT_EQ(HudLayer::slotLabel(c.stage, c.title), c.label) << c.title;
}

TEST_F(SaveSlotsTest, LoadListShowsEachSlotsStateAndColour) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    // A record begins with the stage and the clock. Stage 1 gives the label "2. ", and a clock
    // above 0 makes the time visible.
    store("savedData1", "1,125,500,300,0.0000000,0.0000000,");
    // The first field of the extra record goes with the button's colour: 2 gives red here, and 0
    // in slot 3 gives white.
    store("savedDataExtra1", "2,,");
    store("savedData2", "-1,30,");
    store("savedData3", "0,0,");
    store("savedDataExtra3", "0,,");
    hud->showLoadSlots();
    ASSERT_EQ(hud->popups.size(), 1u);
    const std::vector<PPLabel*> names = nameLabels();
    ASSERT_EQ(names.size(), 4u);

    // Slot 0 has no record at all, which is what disables its button; a slot with a negative stage
    // stays enabled.
    EXPECT_FALSE(slotButton(0)->isEnabled());
    EXPECT_EQ(slotButton(0)->getColor(), ember::Color3B(200, 200, 200));
    EXPECT_EQ(names[0]->getString(), "Empty");
    EXPECT_FALSE(hud->popups.back()->getChildByName("time0")->isVisible());

    EXPECT_TRUE(slotButton(1)->isEnabled());
    EXPECT_EQ(slotButton(1)->getColor(), ember::Color3B(215, 0, 0));
    // Checks the number alone, as the rest is the stage's title.
    EXPECT_EQ(names[1]->getString().substr(0, 3), "2. ");
    EXPECT_TRUE(hud->popups.back()->getChildByName("time1")->isVisible());

    // A negative stage is shown empty but can still be chosen.
    EXPECT_TRUE(slotButton(2)->isEnabled());
    EXPECT_EQ(names[2]->getString(), "Empty");
    EXPECT_TRUE(hud->popups.back()->getChildByName("time2")->isVisible());

    EXPECT_EQ(slotButton(3)->getColor(), ember::Color3B::WHITE);
    EXPECT_FALSE(hud->popups.back()->getChildByName("time3")->isVisible());

    // Choosing a slot asks first; ok flags the continued battle and covers the screen.
    hud->onLoadSlotTapped(slotButton(1));
    // The list stays open below the question.
    ASSERT_EQ(hud->popups.size(), 2u);
    hud->confirmLoadSlot();
    EXPECT_TRUE(game()->continueSavedBattle);
    EXPECT_EQ(game()->savedBattleSlot, 1);
    EXPECT_NE(hud->getChildByName("lblLoading"), nullptr);
}

TEST_F(SaveSlotsTest, SavingAsksOnlyBeforeOverwriting) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    store("savedData2", "4,60,1,1,0.0000000,0.0000000,");
    // Differs from the 60 in the stored record, so the tests below can tell a new save from the
    // old one.
    sceneWorld->clockSecond = 77;
    hud->showSaveSlots();
    // An empty slot can be chosen here, unlike in the load list.
    EXPECT_TRUE(slotButton(0)->isEnabled());

    // An empty slot is written at once and the list shows it.
    hud->onSaveSlotTapped(slotButton(0));
    // Still one popup, so no question was asked.
    ASSERT_EQ(hud->popups.size(), 1u);
    EXPECT_EQ(stored("savedData0").substr(0, 5), "1,77,");
    EXPECT_EQ(nameLabels()[0]->getString().substr(0, 3), "2. ");

    // A filled slot asks; cancel keeps its old record and leaves its button disabled.
    hud->onSaveSlotTapped(slotButton(2));
    ASSERT_EQ(hud->popups.size(), 2u);
    ASSERT_NE(promptButton("btnCancel"), nullptr);
    // Closing the question without confirming is the cancel path.
    hud->closeTopPopup();
    ASSERT_EQ(hud->popups.size(), 1u);
    EXPECT_FALSE(slotButton(2)->isEnabled());
    EXPECT_TRUE(slotButton(3)->isEnabled());
    EXPECT_EQ(stored("savedData2").substr(0, 5), "4,60,");

    // Opened again, the list takes the overwrite.
    hud->closeTopPopup();
    // A newly built list has the button enabled again, which the cancelled one left disabled.
    hud->showSaveSlots();
    hud->onSaveSlotTapped(slotButton(2));
    ASSERT_EQ(hud->popups.size(), 2u);
    hud->confirmOverwriteSave();
    ASSERT_EQ(hud->popups.size(), 1u);
    EXPECT_EQ(stored("savedData2").substr(0, 5), "1,77,");
    // Confirming enables the button again, where cancelling does not.
    EXPECT_TRUE(slotButton(2)->isEnabled());
}

} // namespace
