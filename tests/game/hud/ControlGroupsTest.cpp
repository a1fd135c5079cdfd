/*
 * Tests how the HUD stores, recalls and deletes numbered unit selections, and where it places
 * their buttons. Each test builds a battle through the fixture, selects units in the world and
 * then either calls the HUD's click handler directly or, in the last test, sends real touches.
 * Outcomes are read back from the HUD's `groupMembers` and `selectedGroup`, from the group's child
 * nodes and from the world's selection. `start()` has to come first, because the helpers
 * dereference `hud` and `sceneWorld` unchecked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/Movable.h"
#include "game/shell/PPLabel.h"

namespace {

// The five control groups beside the minimap on a battle scene with three swordmen and an archer.
class ControlGroupsTest : public HudTest {
protected:
    // The inner ASSERT leaves only this function, so callers wrap `start()` in
    // ASSERT_NO_FATAL_FAILURE again to stop the test itself when the build fails.
    void start(int battleType = 0) {
        ASSERT_NO_FATAL_FAILURE(build(0, battleType, 0, {{1, 4, 9}, {2, 4, 9}, {3, 4, 9}, {5, 5, 10}}));
        sceneWorld->updateWorld(0.01f);
    }

    ember::Node* group(int i) { return hud->getChildByName("btnShortcut" + std::to_string(i)); }
    // Dereferences the group unchecked, so a test that may lack groups must look at `group(i)`
    // first.
    ember::Node* part(int i, const char* name) { return group(i)->getChildByName(name); }
    std::string count(int i) { return dynamic_cast<ember::ui::Text*>(part(i, "lblCount"))->getString(); }
    bool green(int i) { return part(i, "btn")->getColor() == ember::Color3B(0, 255, 0); }
    bool white(int i) { return part(i, "btn")->getColor() == ember::Color3B::WHITE; }
    // Passes the inner button rather than the group node: the button's tag carries the group
    // index.
    void tap(int i) { hud->onControlGroupClicked(part(i, "btn")); }
    ember::Node* eraser() { return hud->getChildByName("deleteShortcut"); }
    // Indexes the list as it is now. A death shifts later units down, so tests that kill a unit
    // keep pointers or ids taken beforehand.
    Movable* own(int i) { return sceneWorld->ownUnits.at(i); }
    std::string id(int i) { return std::to_string(own(i)->unitId); }
    // Clears first and then adds one by one, so the selection has exactly the given units in the
    // given order; stored groups depend on that order.
    void select(const std::vector<Movable*>& units) {
        sceneWorld->clearSelection();
        for (Movable* unit : units) sceneWorld->selectUnit(unit);
    }
    std::vector<Movable*> selection() {
        return std::vector<Movable*>(sceneWorld->selectedUnits.begin(), sceneWorld->selectedUnits.end());
    }
    // Gives an empty string when no label carries the tag, so a missing message fails the
    // comparison instead of crashing.
    std::string message() {
        auto* label = dynamic_cast<PPLabel*>(hud->getChildByTag(77));
        return label ? label->getString() : "";
    }
};

TEST_F(ControlGroupsTest, MapLoadingPlacesFiveButtonsRightOfTheMinimap) {
    ASSERT_NO_FATAL_FAILURE(start());
    float x = 440.0f + 20.0f;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(group(i), nullptr);
        EXPECT_EQ(group(i)->getPosition(), ember::Vec2(x, 20.0f));
        EXPECT_EQ(part(i, "btn")->getTag(), i);
        EXPECT_EQ(dynamic_cast<ember::ui::Text*>(part(i, "lblIndex"))->getString(), std::to_string(i + 1));
        EXPECT_EQ(count(i), "0");
        EXPECT_TRUE(part(i, "lblPlus")->isVisible());
        EXPECT_FALSE(part(i, "img")->isVisible());
        EXPECT_TRUE(hud->groupMembers[i].empty());
        // After the fifth pass x is already 10 past that button, and the eraser adds 10 more: a
        // gap of 20. With buttons of equal width w, group i stands at 460 + i * (w + 10).
        x += part(i, "btn")->getContentSize().width + 10.0f;
    }
    ASSERT_NE(eraser(), nullptr);
    EXPECT_FALSE(eraser()->isVisible());
    EXPECT_EQ(eraser()->getPosition(), ember::Vec2(x + 10.0f, 30.0f));
    EXPECT_EQ(eraser()->getTag(), 5);
    EXPECT_FLOAT_EQ(eraser()->getScale(), 0.5f);
    EXPECT_EQ(hud->selectedGroup, -1);
    drop();

    ASSERT_NO_FATAL_FAILURE(start(6)); // a hero arena has no groups
    EXPECT_EQ(group(0), nullptr);
    EXPECT_EQ(eraser(), nullptr);
}

TEST_F(ControlGroupsTest, StoreThenRecallTheLivingMembers) {
    ASSERT_NO_FATAL_FAILURE(start());
    Movable* a = own(0);
    Movable* b = own(1);
    Movable* c = own(2);
    ASSERT_EQ(a->unitType, 1);
    // Deliberately not the order of `ownUnits`: the stored text "c|a|b" then proves that the
    // selection's order is kept.
    select({c, a, b});
    tap(1);
    EXPECT_EQ(hud->groupMembers[1], id(2) + "|" + id(0) + "|" + id(1));
    EXPECT_EQ(count(1), "3");
    EXPECT_FALSE(part(1, "lblPlus")->isVisible());
    ASSERT_TRUE(part(1, "img")->isVisible());
    EXPECT_TRUE(part(1, "img")->getContentSize().equals(ember::Size(80.0f, 80.0f)));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(green(i), i == 1) << i;
    EXPECT_EQ(hud->selectedGroup, 1);
    EXPECT_TRUE(eraser()->isVisible());

    // One member dies; the group brings back the other two in the stored order.
    const std::string deadId = std::to_string(a->unitId);
    sceneWorld->onUnitDied(a);
    // With `a` gone from `ownUnits`, the archer has moved from index 3 to index 2.
    select({own(2)}); // the archer
    ember::Vec2 away(0.0f, -200.0f);
    sceneWorld->scrollTo(away);
    tap(1);
    EXPECT_EQ(selection(), (std::vector<Movable*>{c, b}));
    // The recall also rewrites the stored ids, dropping the dead member for good.
    EXPECT_EQ(hud->groupMembers[1], std::to_string(c->unitId) + "|" + std::to_string(b->unitId));
    EXPECT_EQ(count(1), "2");
    EXPECT_TRUE(green(1));
    // The camera centres on the last member selected.
    const ember::Vec2 camera = sceneWorld->getPosition();
    // Half the window minus the unit's scaled position puts the unit in the middle: at width 320,
    // zoom 1 and unit x 400, that is 160 - 400 = -240. Sending it through `scrollTo` subjects the
    // expected value to whatever adjustment that call makes.
    ember::Vec2 centred = ember::Vec2(width() / 2.0f, height() / 2.0f) - b->getPosition() * sceneWorld->zoom;
    sceneWorld->scrollTo(centred);
    EXPECT_EQ(sceneWorld->getPosition(), camera);
    // Rules out a camera that simply stayed where the test had scrolled it.
    EXPECT_NE(camera, ember::Vec2(0.0f, -200.0f));

    // A second tap recalls again: it never stores the selection of the moment.
    select({own(2)});
    tap(1);
    EXPECT_EQ(selection(), (std::vector<Movable*>{c, b}));
    EXPECT_EQ(hud->groupMembers[1].find(deadId), std::string::npos);
}

TEST_F(ControlGroupsTest, GroupsAreKeptApart) {
    ASSERT_NO_FATAL_FAILURE(start());
    select({own(0), own(1)});
    tap(0);
    select({own(3)});
    tap(2);
    EXPECT_EQ(hud->groupMembers[0], id(0) + "|" + id(1));
    EXPECT_EQ(hud->groupMembers[2], id(3));
    EXPECT_EQ(count(0), "2");
    EXPECT_EQ(count(2), "1");
    EXPECT_TRUE(white(0));
    EXPECT_TRUE(green(2));
    // Group 0 already has members, so this tap recalls them and replaces the selected archer.
    tap(0);
    EXPECT_TRUE(green(0));
    EXPECT_TRUE(white(2));
    EXPECT_EQ(selection(), (std::vector<Movable*>{own(0), own(1)}));
}

TEST_F(ControlGroupsTest, DeadOrEmptyGroupSaysNoSelectedUnits) {
    ASSERT_NO_FATAL_FAILURE(start());
    // An empty group tapped with nothing selected stays empty.
    sceneWorld->clearSelection();
    tap(3);
    EXPECT_EQ(message(), "no selected units");
    EXPECT_TRUE(hud->groupMembers[3].empty());
    // Even a tap that stores nothing makes the group the last used one, which is what brings up
    // the eraser.
    EXPECT_EQ(hud->selectedGroup, 3);
    EXPECT_TRUE(eraser()->isVisible());

    // A group whose members are all gone keeps their ids until it is deleted.
    Movable* lone = own(3);
    const std::string ids = std::to_string(lone->unitId);
    select({lone});
    tap(4);
    sceneWorld->onUnitDied(lone);
    // Replaces the text left by `tap(3)`, so the next check can only be met by a fresh message.
    hud->showMessage("other");
    // A living unit is selected on purpose: were the dead group treated as empty, the tap would
    // store this unit's id over the old ones.
    select({own(0)});
    tap(4);
    EXPECT_EQ(message(), "no selected units");
    EXPECT_EQ(count(4), "0");
    EXPECT_TRUE(part(4, "lblPlus")->isVisible());
    EXPECT_FALSE(part(4, "img")->isVisible());
    EXPECT_TRUE(white(4));
    EXPECT_EQ(hud->groupMembers[4], ids);
    EXPECT_EQ(selection(), (std::vector<Movable*>{own(0)}));

    // Acts on `selectedGroup`, here 4 from the last tap, and resets it to -1.
    hud->deleteControlGroup();
    EXPECT_TRUE(hud->groupMembers[4].empty());
    EXPECT_EQ(hud->selectedGroup, -1);
    EXPECT_FALSE(eraser()->isVisible());
    // Now the group stores again.
    tap(4);
    EXPECT_EQ(hud->groupMembers[4], id(0));
}

TEST_F(ControlGroupsTest, DeleteEmptiesTheGroupLastTapped) {
    ASSERT_NO_FATAL_FAILURE(start());
    select({own(0), own(1)});
    tap(0);
    select({own(2)});
    tap(1);
    tap(0); // recall: group 0 is the last one used
    hud->deleteControlGroup();
    EXPECT_TRUE(hud->groupMembers[0].empty());
    EXPECT_EQ(hud->groupMembers[1], id(2));
    EXPECT_TRUE(part(0, "lblPlus")->isVisible());
    EXPECT_FALSE(part(0, "img")->isVisible());
    EXPECT_TRUE(white(0));
    EXPECT_EQ(count(0), "2"); // the count keeps the last number shown
    EXPECT_FALSE(eraser()->isVisible());

    // With no group last used the delete does nothing.
    hud->deleteControlGroup();
    EXPECT_EQ(hud->groupMembers[1], id(2));
}

// A deleted group shows its "+" beside the count it keeps: the "+" overlaps neither it (up to two digits)
// nor the group's number.
TEST_F(ControlGroupsTest, ThePlusOfAnEmptyGroupKeepsClearOfItsCount) {
    ASSERT_NO_FATAL_FAILURE(start());
    select({own(0), own(1)});
    tap(0);
    hud->deleteControlGroup();
    ASSERT_TRUE(part(0, "lblPlus")->isVisible());
    // The button and its labels are children of one group node, so their bounding boxes share the
    // same coordinates and can be compared directly.
    const ember::Rect button = part(0, "btn")->getBoundingBox();
    for (const char* shown : {"0", "2", "11", "88"}) {
        SCOPED_TRACE(shown);
        // Set directly, since a battle with four own units cannot reach two-digit counts.
        dynamic_cast<ember::ui::Text*>(part(0, "lblCount"))->setString(shown);
        const ember::Rect plus = part(0, "lblPlus")->getBoundingBox();
        const ember::Rect number = part(0, "lblCount")->getBoundingBox();
        EXPECT_FALSE(plus.intersectsRect(number));
        EXPECT_FALSE(plus.intersectsRect(part(0, "lblIndex")->getBoundingBox()));
        EXPECT_TRUE(button.containsPoint(number.origin) && button.containsPoint(plus.origin));
    }
}

TEST_F(ControlGroupsTest, ButtonsAnswerTouches) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Touches need a running scene, unlike the direct handler calls of the other tests.
    director->runWithScene(scene);
    frame();
    select({own(0)});
    // Touches in GL points: y down from the top of the window.
    auto press = [&](ember::Node* node) {
        // The centre is taken in the node's own space and then converted, so anchor, scale and
        // parent offsets are accounted for, including the eraser's scale of 0.5.
        const ember::Vec2 at = node->convertToWorldSpace(
            ember::Vec2(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f));
        intptr_t touch = 0;
        // Flips the y axis: in a window 480 high, a centre at y 120 is touched at 360.
        float x = at.x, y = static_cast<float>(height()) - at.y;
        view->handleTouchesBegin(1, &touch, &x, &y);
        view->handleTouchesEnd(1, &touch, &x, &y);
    };
    // The window is 320 points wide: bring the first button into it, clear of the panels.
    hud->campaignPanel->setVisible(false);
    hud->getChildByName("imgResourceBack")->setVisible(false);
    // By the normal layout this group starts at x 460, outside the window.
    group(0)->setPosition(ember::Vec2(100.0f, 120.0f));
    press(part(0, "btn"));
    EXPECT_EQ(hud->groupMembers[0], id(0));
    eraser()->setPosition(ember::Vec2(220.0f, 120.0f));
    // The first press made the eraser visible; a frame runs with it shown in its new place before
    // it is touched.
    frame();
    press(eraser());
    EXPECT_TRUE(hud->groupMembers[0].empty());
}

} // namespace
