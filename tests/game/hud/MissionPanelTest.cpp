/*
 * Checks the mission lines on the campaign panel: which of them a stage shows, how count, colour
 * and check mark follow the player's units, and when a line fades over the map. showMissionPanel()
 * comes first and picks the stage, own() then adds units and steps the world, and updateMissions()
 * rewrites the lines and returns whether the mission is met. The expected texts are English, so
 * SetUp() loads the language table before a battle is built.
 */
#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/shell/LanguageManager.h"

namespace {

class MissionPanelTest : public HudTest {
protected:
    explicit MissionPanelTest(int width = 320, int height = 240) : HudTest(width, height) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        LanguageManager::getInstance()->loadLanguageFile();
    }
    // Finds the label by name on each call and gives null if the panel, the mission node or the
    // label is missing.
    ember::ui::Text* line(int n) {
        ember::Node* mission = hud->campaignPanel ? hud->campaignPanel->getChildByName("ndMission") : nullptr;
        return mission ? dynamic_cast<ember::ui::Text*>(mission->getChildByName("lblCondition" + std::to_string(n)))
                       : nullptr;
    }
    // Tells whether a line has the colour of a met condition. The line must exist, since it is
    // used without a check.
    bool gold(int n) { return line(n)->getTextColor() == ember::Color4B(245, 213, 71, 255); }
    // Creates units for side 0, 60 apart from x 300 on, so three stand at 300, 360 and 420. Each
    // call begins at 300 again. Type 1, the swordman, is the only one not created as a building.
    void own(int type, int count) {
        for (int i = 0; i < count; ++i)
            sceneWorld->createUnit(type, 0, type != 1, ember::Vec2(300.0f + 60.0f * i, 200.0f),
                                   GameManager::getUnitName(type), 1, HelloWorld::getUnitFrameName(type));
        sceneWorld->updateWorld(0.01f);
    }
};

TEST_F(MissionPanelTest, EachMissionKindShowsItsLines) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    struct Case {
        int stage;
        bool shown[3];
        const char* first;
    };
    const Case cases[] = {
        {0, {true, true, true}, "Build farms(0/2)"},
        {4, {true, true, false}, "Protect your headquarters"},
        {1, {true, false, false}, "Destroy all enemies"},
        {3, {true, false, false}, "Survive for 20 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // The stages follow each other in one battle, so each call must also undo the last: after
        // the three lines of stage 0, stage 4 has to hide the third.
        sceneWorld->showMissionPanel(c.stage);
        for (int n = 0; n < 3; ++n) {
            ASSERT_NE(line(n), nullptr);
            EXPECT_EQ(line(n)->isVisible(), c.shown[n]) << n;
        }
        EXPECT_EQ(line(0)->getString(), c.first);
    }
}

TEST_F(MissionPanelTest, BuildTutorialChecksEachConditionOnceAndIsMetWithAllThree) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sceneWorld->showMissionPanel(0);
    own(9, 2);
    EXPECT_FALSE(sceneWorld->updateMissions());
    EXPECT_TRUE(gold(0));
    // The check mark is the line's only child, so a child count of 1 or 0 tells whether it is
    // there.
    EXPECT_EQ(line(0)->getChildrenCount(), 1u);
    EXPECT_FALSE(gold(1));
    EXPECT_EQ(line(1)->getString(), "Build a barracks(0/1)");
    EXPECT_EQ(line(1)->getChildrenCount(), 0u);

    own(6, 1);
    own(1, 3); // the map brings one swordman of its own
    // The farm line is met for the second time here, and its child count must still be 1 below, so
    // no second mark is added.
    EXPECT_TRUE(sceneWorld->updateMissions());
    EXPECT_TRUE(sceneWorld->wonFlag);
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(gold(n)) << n;
        ASSERT_EQ(line(n)->getChildrenCount(), 1u) << n;
        // The mark stands after the count, not over it.
        EXPECT_GE(line(n)->getChildren().at(0)->getBoundingBox().getMinX(), line(n)->getContentSize().width) << n;
    }
    EXPECT_EQ(line(2)->getString(), "Swordmen alive(4/4)");

    // A farm burnt: its line is no longer met and loses its colour and its check mark.
    for (Movable* unit : sceneWorld->ownUnits)
        if (unit->unitType == 9) {
            // The loop ends right after this call: one farm is enough, and the call may change the
            // list being walked.
            sceneWorld->onUnitDied(unit);
            break;
        }
    // The result follows the present counts, so 1 farm of 2 makes it false again after it was
    // true.
    EXPECT_FALSE(sceneWorld->updateMissions());
    EXPECT_EQ(line(0)->getString(), "Build farms(1/2)");
    EXPECT_FALSE(gold(0));
    EXPECT_EQ(line(0)->getChildrenCount(), 0u);
    EXPECT_TRUE(gold(1));
}

// More built than a line asks reads as what it asks, never past it.
TEST_F(MissionPanelTest, ACountPastWhatALineAsksReadsAsWhatItAsks) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sceneWorld->showMissionPanel(0);
    own(9, 3);
    own(6, 2);
    // Three farms read as 2/2 and two barracks as 1/1, but the mission isn't met, as the swordmen
    // are still too few.
    EXPECT_FALSE(sceneWorld->updateMissions());
    EXPECT_EQ(line(0)->getString(), "Build farms(2/2)");
    EXPECT_EQ(line(1)->getString(), "Build a barracks(1/1)");
}

// The mission's lines are read over the map: where a unit stands under a line it fades, so the
// fight shows through; the player's own buildings, which stand for good, leave it as it is.
// On a full-size screen, where the panel's lines lie over the map.
class MissionPanelScreenTest : public MissionPanelTest {
protected:
    MissionPanelScreenTest() : MissionPanelTest(2368, 1334) {}
};

TEST_F(MissionPanelScreenTest, ALineFadesWhereAUnitStandsUnderIt) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sceneWorld->showMissionPanel(1);
    ember::ui::Text* text = line(0);
    ASSERT_NE(text, nullptr);
    const ember::Rect box = text->getBoundingBox();
    const ember::Vec2 middle = text->getParent()->convertToWorldSpace(
        ember::Vec2(box.getMinX() + box.size.width / 2, box.getMinY() + box.size.height / 2));
    // Takes the world's position and scale back out to get the map point drawn under the text.
    // With the world at (-100, 0) and scale 2, a middle of (300, 400) gives (200, 200).
    const ember::Vec2 under = (middle - sceneWorld->getPosition()) / sceneWorld->getScale();
    const struct {
        const char* what;
        int type, side;
        bool building, faded;
    } cases[] = {{"an orc", 23, 1, false, true},
                 {"the enemy's tower", 28, 1, true, true},
                 {"the player's own farm", 9, 0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Movable* unit = sceneWorld->createUnit(c.type, c.side, c.building, under, GameManager::getUnitName(c.type), 1,
                                               HelloWorld::getUnitFrameName(c.type));
        sceneWorld->updateWorld(0.01f);
        // Forced visible after the world update, so that only side and kind decide the case.
        unit->setVisible(true);
        hud->update(0.1f);
        EXPECT_EQ(text->getOpacity() < 255, c.faded);
        // Moving the unit 2000 up must bring back full opacity, and it clears the spot for the
        // next case, since the unit isn't removed.
        unit->setPosition(under + ember::Vec2(0.0f, 2000.0f));
        hud->update(0.1f);
        EXPECT_EQ(text->getOpacity(), 255);
    }
}

} // namespace
