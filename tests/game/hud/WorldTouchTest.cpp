#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HudFixture.h"
#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Movable.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

// Screen-to-world conversions leave float rounding.
#define EXPECT_POINT_NEAR(a, b)                 \
    do {                                        \
        EXPECT_NEAR((a).x, (b).x, 0.05f) << #a; \
        EXPECT_NEAR((a).y, (b).y, 0.05f) << #a; \
    } while (0)

// Touches and taps on the world of a battle scene with its HUD: a 16 x 8 field.
class WorldTouchTest : public HudTest {
protected:
    explicit WorldTouchTest(int width = 320, int height = 240) : HudTest(width, height) {}
    void TearDown() override {
        for (ember::Touch* touch : touches) touch->release();
        touches.clear();
        HudTest::TearDown();
    }

    void start(int mode, const std::vector<Marker>& markers, int battleType = 0, int multiplay = 0) {
        ASSERT_NO_FATAL_FAILURE(build(mode, battleType, multiplay, markers));
        sceneWorld->updateWorld(0.01f); // new units join their sides
        // The 320 x 240 window over the world's left part, tiles 0-3 by 0-7 near the screen;
        // the minimap out of the way, so that touches land on the map.
        sceneWorld->minimapOrigin = ember::Vec2(10000.0f, 10000.0f);
        ember::Vec2 camera(0.0f, -200.0f);
        sceneWorld->scrollTo(camera);
    }

    // A touch at a screen point (GL coordinates, origin bottom left).
    std::vector<ember::Touch*> at(const ember::Vec2& screen, int id = 0) {
        auto* touch = new ember::Touch();
        const float height = ember::Director::getInstance()->getWinSize().height;
        touch->setTouchInfo(id, screen.x, height - screen.y);
        touches.push_back(touch);
        return {touch};
    }
    ember::Vec2 screenOf(const ember::Vec2& worldPoint) const {
        return worldPoint * sceneWorld->zoom + sceneWorld->getPosition();
    }
    // Down at a screen point, moved by an offset, lifted there.
    void gesture(const ember::Vec2& from, const ember::Vec2& by) {
        sceneWorld->onTouchesBegan(at(from));
        if (by != ember::Vec2::ZERO) sceneWorld->onTouchesMoved(at(from + by));
        sceneWorld->onTouchesEnded(at(from + by));
    }
    void tapWorld(const ember::Vec2& worldPoint) { gesture(screenOf(worldPoint), ember::Vec2::ZERO); }
    Movable* own(int i) { return sceneWorld->ownUnits.at(i); }
    Movable* ownOfType(int type) {
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == type) return unit;
        return nullptr;
    }
    // The command ids of the six radial buttons, -1 for a hidden one.
    std::vector<int> shownCommands() {
        std::vector<int> ids;
        for (int i = 0; i < 6; ++i) {
            ember::Node* button = sceneWorld->getChildByName("btnMenu" + std::to_string(i));
            ids.push_back(button->isVisible() ? button->getChildByName("btn")->getTag() : -1);
        }
        return ids;
    }

    std::vector<ember::Touch*> touches;
};

TEST_F(WorldTouchTest, ShortTouchIsATapLongerIsADrag) {
    const struct {
        float moved;
        bool tap;
    } cases[] = {{0.0f, true}, {40.0f, true}, {44.0f, true}, {45.0f, false}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}}));
        ASSERT_EQ(sceneWorld->ownUnits.size(), 1u);
        // Start the gesture beside the unit so that only a tap at the end point selects it.
        const ember::Vec2 end = screenOf(own(0)->getPosition());
        const ember::Vec2 from = end - ember::Vec2(c.moved, 0.0f);
        sceneWorld->onTouchesBegan(at(from));
        sceneWorld->onTouchesEnded(at(end));
        EXPECT_EQ(sceneWorld->selectedUnits.size(), c.tap ? 1u : 0u) << c.moved;
        EXPECT_FALSE(sceneWorld->tapPending);
        drop();
    }
}

TEST_F(WorldTouchTest, TapSelectsAndGroundTapMovesThenAttackMoves) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}, {2, 6, 9}}));
    Movable* swordman = own(0);
    tapWorld(swordman->getPosition());
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), swordman);
    EXPECT_FLOAT_EQ(sceneWorld->groundDoubleTapTimer, -1.0f);

    const ember::Vec2 ground(500.0f, 200.0f);
    tapWorld(ground);
    EXPECT_POINT_NEAR(swordman->destination, ground);
    EXPECT_EQ(swordman->orderState, 1);
    EXPECT_POINT_NEAR(sceneWorld->moveMarker->getPosition(), ground);
    EXPECT_EQ(sceneWorld->commandMode, 0);
    EXPECT_FLOAT_EQ(sceneWorld->groundDoubleTapTimer, 0.3f);
    EXPECT_NE(sceneWorld->getChildByName("targetCircle"), nullptr);
    ember::Node* pointer = sceneWorld->getChildByName("pointer");
    ASSERT_NE(pointer, nullptr);
    EXPECT_POINT_NEAR(pointer->getPosition(), ground + ember::Vec2(50.0f, 50.0f));
    // A quick second tap turns the move into an attack-move; the selection stays.
    tapWorld(ground + ember::Vec2(50.0f, 0.0f));
    EXPECT_POINT_NEAR(swordman->destination, ground + ember::Vec2(50.0f, 0.0f));
    EXPECT_EQ(swordman->orderState, 2);
    EXPECT_EQ(sceneWorld->selectedUnits.size(), 1u);

    // A ground tap with the timer run out and nothing selected only clears.
    sceneWorld->clearSelection();
    tapWorld(ground);
    EXPECT_TRUE(sceneWorld->selectedUnits.empty());
}

TEST_F(WorldTouchTest, SecondTapOnAUnitSelectsItsKindOnScreen) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 4, 9}, {2, 4, 9}, {3, 7, 10}}));
    sceneWorld->gameSpeed = 2;
    tapWorld(own(0)->getPosition());
    EXPECT_FLOAT_EQ(sceneWorld->unitDoubleTapTimer, 0.6f);
    tapWorld(own(0)->getPosition());
    EXPECT_EQ(sceneWorld->selectedUnits.size(), 2u); // both swordmen, not the archer
    for (Movable* unit : sceneWorld->selectedUnits) EXPECT_EQ(unit->unitType, 1);
}

TEST_F(WorldTouchTest, TapOnEnemyAttacksOrInspects) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}, {2, 4, 74}}));
    Movable* swordman = own(0);
    Movable* enemy = sceneWorld->enemyUnits.at(0);
    // Nothing selected: the enemy is selected to inspect it.
    tapWorld(enemy->getPosition());
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), enemy);
    sceneWorld->clearSelection();
    sceneWorld->selectUnit(swordman);
    tapWorld(enemy->getPosition());
    EXPECT_EQ(swordman->target, enemy);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), swordman);
    EXPECT_EQ(sceneWorld->moveMarker->getPosition(), enemy->getPosition());
}

TEST_F(WorldTouchTest, LoadedWorkersTakeTheirLoadToATappedDropOff) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}, {2, 3, 8}, {1, 5, 9}}));
    std::vector<Movable*> workers;
    Movable* swordman = nullptr;
    for (Movable* unit : sceneWorld->ownUnits) {
        if (unit->unitType == 0) workers.push_back(unit);
        if (unit->unitType == 1) swordman = unit;
    }
    ASSERT_EQ(workers.size(), 2u);
    ASSERT_NE(swordman, nullptr);
    Movable* woodCarrier = workers[0];
    Movable* goldCarrier = workers[1];
    woodCarrier->carryingWood = true;
    goldCarrier->carryingGold = true;
    sceneWorld->selectUnit(woodCarrier);
    sceneWorld->selectUnit(goldCarrier);
    // A castle takes both loads; the tap ends there and the selection stays.
    swordman->unitType = 7;
    tapWorld(swordman->getPosition());
    EXPECT_EQ(woodCarrier->dropOff, swordman);
    EXPECT_EQ(woodCarrier->orderState, 6);
    EXPECT_TRUE(woodCarrier->choppingAssigned);
    EXPECT_EQ(goldCarrier->dropOff, swordman);
    EXPECT_EQ(goldCarrier->orderState, 5);
    EXPECT_TRUE(goldCarrier->miningAssigned);
    EXPECT_EQ(sceneWorld->selectedUnits.size(), 2u);
    // Any other unit of the player's just becomes the selection.
    swordman->unitType = 1;
    woodCarrier->dropOff = goldCarrier->dropOff = nullptr;
    tapWorld(swordman->getPosition());
    EXPECT_EQ(woodCarrier->dropOff, nullptr);
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), swordman);
}

TEST_F(WorldTouchTest, FrontUnitWinsOverlappingTaps) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}, {2, 3, 9}}));
    own(1)->setPosition(own(0)->getPosition());
    own(0)->setLocalZOrder(5);
    own(1)->setLocalZOrder(7);
    tapWorld(own(0)->getPosition());
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), own(1));
}

// The second tap of a double tap on the ground is an attack-move even when one of the units sent
// there by the first has walked under the finger.
TEST_F(WorldTouchTest, ADoubleTapStaysOnTheGroundUnderAUnitWalkingThere) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{2, 3, 9}, {3, 3, 9}}));
    sceneWorld->selectUnit(own(0));
    sceneWorld->selectUnit(own(1));
    const ember::Vec2 ground(400.0f, 150.0f);
    tapWorld(ground);
    own(0)->setPosition(ground);
    tapWorld(ground);
    EXPECT_EQ(own(0)->orderState, 2);
    EXPECT_EQ(own(1)->orderState, 2);
    EXPECT_EQ(sceneWorld->selectedUnits.size(), 2u);
}

TEST_F(WorldTouchTest, BoxSelectionWithDragModeOn) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}, {2, 3, 8}, {3, 5, 74}}));
    Movable* a = own(0);
    Movable* b = own(1);
    const struct {
        ember::Vec2 from, to;
        size_t count;
        bool enemy;
    } cases[] = {
        {a->getPosition() - ember::Vec2(30, 30), b->getPosition() + ember::Vec2(30, 30), 2u, false},
        // Dragged up and to the left: the rectangle is turned around.
        {b->getPosition() + ember::Vec2(30, 30), a->getPosition() - ember::Vec2(30, 30), 2u, false},
        {ember::Vec2(150, 100), ember::Vec2(200, 150), 1u, true},
        {ember::Vec2(300, 300), ember::Vec2(400, 390), 0u, false},
    };
    for (const auto& c : cases) {
        sceneWorld->clearSelection();
        sceneWorld->hud->drawSelectIndicator->setVisible(true);
        const ember::Vec2 from = screenOf(c.from);
        gesture(from, screenOf(c.to) - from);
        EXPECT_EQ(sceneWorld->selectedUnits.size(), c.count);
        if (c.enemy && !sceneWorld->selectedUnits.empty()) EXPECT_TRUE(sceneWorld->selectedUnits.at(0)->isEnemy);
        EXPECT_FALSE(sceneWorld->hud->drawSelectIndicator->isVisible());
    }
}

TEST_F(WorldTouchTest, DragWithoutSelectModePansAndKeepsTheZoom) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}}));
    const ember::Vec2 before = sceneWorld->getPosition();
    sceneWorld->onTouchesBegan(at(ember::Vec2(200, 120)));
    std::vector<ember::Touch*> two = at(ember::Vec2(180, 110), 0);
    two.push_back(at(ember::Vec2(20, 20), 1)[0]);
    sceneWorld->onTouchesMoved(two);
    EXPECT_POINT_NEAR(sceneWorld->getPosition(), before + ember::Vec2(-20.0f, -10.0f));
    EXPECT_FLOAT_EQ(sceneWorld->getScale(), 2.0f);
    EXPECT_FLOAT_EQ(sceneWorld->zoom, 2.0f);
    sceneWorld->onTouchesEnded(at(ember::Vec2(180, 110)));
    EXPECT_TRUE(sceneWorld->selectedUnits.empty());
}

TEST_F(WorldTouchTest, MinimapDragNeverEndsInABoxSelection) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}, {2, 3, 8}}));
    sceneWorld->minimapOrigin = ember::Vec2(0.0f, 0.0f);
    sceneWorld->minimapOffset = ember::Vec2::ZERO;
    sceneWorld->minimapDrawnSize = ember::Size(320.0f, 240.0f); // the whole window
    sceneWorld->hud->drawSelectIndicator->setVisible(true);
    sceneWorld->onTouchesBegan(at(ember::Vec2(20.0f, 20.0f)));
    EXPECT_TRUE(sceneWorld->minimapDragging);
    sceneWorld->onTouchesMoved(at(ember::Vec2(200.0f, 200.0f)));
    EXPECT_TRUE(sceneWorld->suppressBoxSelect);
    sceneWorld->onTouchesEnded(at(ember::Vec2(200.0f, 200.0f)));
    EXPECT_TRUE(sceneWorld->selectedUnits.empty());
    EXPECT_FALSE(sceneWorld->hud->drawSelectIndicator->isVisible());
}

TEST_F(WorldTouchTest, LiftingFromAnOutlineWithoutDragKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}}));
    ember::Node* ghost = ember::Node::create();
    sceneWorld->addChild(ghost);
    sceneWorld->placementGhost = ghost;
    sceneWorld->commandMode = 4;
    // With an outline up a new touch keeps the gesture's start point: the last one.
    sceneWorld->touchStartLocation = ember::Vec2(100.0f, 100.0f);
    gesture(ember::Vec2(100.0f, 100.0f), ember::Vec2(10.0f, 0.0f)); // within the outline's drag threshold
    EXPECT_EQ(sceneWorld->commandMode, -1);
    EXPECT_EQ(sceneWorld->placementGhost, ghost);
    EXPECT_FALSE(sceneWorld->touchMoved);
    sceneWorld->placementGhost = nullptr;
}

TEST_F(WorldTouchTest, HeroArenaTouchesStartNothing) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}}, 6));
    for (Movable* unit : sceneWorld->ownUnits) tapWorld(unit->getPosition());
    tapWorld(ember::Vec2(75.0f, 175.0f));
    EXPECT_TRUE(sceneWorld->selectedUnits.empty());
    EXPECT_FALSE(sceneWorld->tapPending);
}

TEST_F(WorldTouchTest, NetworkTapsQueueStampedCommands) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}}, 0, 1));
    sceneWorld->frameCount = 10;
    sceneWorld->selectUnit(own(0));
    sceneWorld->pendingCommands.clear();
    const ember::Vec2 ground(400.5f, 150.5f);
    tapWorld(ground);
    ASSERT_EQ(sceneWorld->pendingCommands.size(), 1u);
    const MultiplayMessage& move = sceneWorld->pendingCommands[0];
    EXPECT_EQ(move.code, "4");
    EXPECT_EQ(move.subject, std::to_string(own(0)->unitId) + "|");
    EXPECT_EQ(move.value1, 400);
    EXPECT_EQ(move.value2, 150);
    EXPECT_EQ(move.frameStamp, 52);
    // The local order waits for its frame.
    EXPECT_NE(own(0)->destination, ground);
    tapWorld(ground);
    ASSERT_EQ(sceneWorld->pendingCommands.size(), 2u);
    EXPECT_EQ(sceneWorld->pendingCommands[1].code, "m");
    EXPECT_TRUE(sceneWorld->attackMoveSent);
}

TEST_F(WorldTouchTest, FirstGroundTapOfARaidPlacesTheDecks) {
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_DECK", "1/1/-1/-1_1/1/-1/-1_2/1/-1/-1");
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_HERO_DECK", "");
    ASSERT_NO_FATAL_FAILURE(start(-3, {{14, 3, 74}}));
    const size_t before = sceneWorld->newUnits.size() + sceneWorld->ownUnits.size();
    const ember::Vec2 ground(5 * 50.0f + 25.0f, 4 * 50.0f + 25.0f);
    tapWorld(ground);
    EXPECT_TRUE(sceneWorld->hud->soldiersPlaced);
    EXPECT_EQ(sceneWorld->newUnits.size() + sceneWorld->ownUnits.size(), before + 3);
    // One unit per tile: the tapped one, then the spiral.
    std::vector<ember::Vec2> places;
    for (Movable* unit : sceneWorld->newUnits) places.push_back(unit->getPosition());
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0], ground);
    EXPECT_NE(places[1], places[0]);
    EXPECT_NE(places[2], places[1]);
    // Later ground taps do not place them again.
    tapWorld(ground);
    EXPECT_EQ(sceneWorld->newUnits.size(), 3u);
}

TEST_F(WorldTouchTest, RaidDecksStopWhereNoFreeTileRemains) {
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_DECK", "1/1/-1/-1_1/1/-1/-1_2/1/-1/-1");
    ASSERT_NO_FATAL_FAILURE(start(-3, {{14, 3, 74}}));
    for (auto& column : game()->walkGrid)
        for (auto& cell : column) cell = 1;
    // Tile (5, 3), rows counted from the top of the raid's map.
    const float height = sceneWorld->mapSizeInTiles.height;
    game()->walkGrid[5][3] = 0; // only the tapped tile is free
    const size_t before = sceneWorld->newUnits.size();
    tapWorld(ember::Vec2(5 * 50.0f + 25.0f, (height - 3 - 1) * 50.0f + 25.0f));
    EXPECT_TRUE(sceneWorld->hud->soldiersPlaced);
    EXPECT_EQ(sceneWorld->newUnits.size(), before + 1);
}

TEST_F(WorldTouchTest, OccupiedTapPlacesNothing) {
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_DECK", "1/1/-1/-1");
    ASSERT_NO_FATAL_FAILURE(start(-3, {{14, 3, 74}}));
    const float height = sceneWorld->mapSizeInTiles.height;
    game()->walkGrid[5][3] = 1;
    const size_t before = sceneWorld->newUnits.size();
    tapWorld(ember::Vec2(5 * 50.0f + 25.0f, (height - 3 - 1) * 50.0f + 25.0f));
    EXPECT_FALSE(sceneWorld->hud->soldiersPlaced);
    EXPECT_EQ(sceneWorld->newUnits.size(), before);
}

} // namespace

TEST_F(WorldTouchTest, AUnitThatDiesWhileSelectedTakesItsRingAndTheMenuFollows) {
    // The enemy far off and the barracks keep the battle going when the last soldier falls.
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}, {2, 3, 9}, {12, 4, 58}, {14, 3, 74}}));
    Movable* worker = ownOfType(0);
    Movable* swordman = ownOfType(1);
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(swordman, nullptr);
    sceneWorld->selectUnit(worker);
    sceneWorld->selectUnit(swordman);
    EXPECT_EQ(shownCommands(), std::vector<int>(6, -1));
    sceneWorld->moveGroup({worker}, {600.0f, 200.0f});
    ASSERT_NE(swordman->selectionCircle, nullptr);
    ASSERT_TRUE(swordman->selectionCircle->isVisible());

    swordman->hp = 0;
    sceneWorld->onUnitDied(swordman);
    EXPECT_FALSE(swordman->selectionCircle->isVisible());
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), worker);
    // The menu is the remaining worker's; the worker keeps walking where it was sent.
    EXPECT_EQ(shownCommands(), (std::vector<int>{4, 5, -1, -1, -1, -1}));
    EXPECT_EQ(worker->orderState, 1);
    EXPECT_POINT_NEAR(worker->destination, ember::Vec2(600.0f, 200.0f));

    // A unit that was not selected leaves the selection and the menu alone.
    Movable* other = sceneWorld->createUnit(1, 0, false, {300, 200}, "swordman", 1, "workerAxeStand1.png");
    sceneWorld->updateWorld(0.01f);
    sceneWorld->onUnitDied(other);
    EXPECT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(shownCommands(), (std::vector<int>{4, 5, -1, -1, -1, -1}));
}

// An outline let go where the ground is taken stays up, and the HUD says why nothing was built.
TEST_F(WorldTouchTest, AnOutlineLetGoOnTakenGroundSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}}));
    // A pond right of the worker.
    ASSERT_NE(sceneWorld->soilLayer, nullptr);
    for (int x = 8; x < 16; ++x)
        for (int y = 0; y < 8; ++y) sceneWorld->soilLayer->setTileGID(143, ember::Vec2(x, y));
    LanguageManager::getInstance()->loadLanguageFile();
    sceneWorld->gold = sceneWorld->lumber = 10000;
    Movable* worker = ownOfType(0);
    ASSERT_NE(worker, nullptr);
    sceneWorld->selectUnit(worker);
    sceneWorld->commandMode = 4;
    sceneWorld->onAttackButton();
    ASSERT_NE(sceneWorld->placementGhost, nullptr);
    const ember::Vec2 from = screenOf(sceneWorld->tileToPosition(5.0f, 3.0f));
    gesture(from, screenOf(sceneWorld->tileToPosition(11.0f, 3.0f)) - from);
    ASSERT_FALSE(sceneWorld->placementValid);
    EXPECT_NE(sceneWorld->placementGhost, nullptr);
    EXPECT_FALSE(worker->buildPending);
    auto* message = dynamic_cast<PPLabel*>(hud->getChildByTag(77));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getString(), "You cannot build there");
}

TEST_F(WorldTouchTest, APlacedBuildingTakesTheCancelButtonAndOpensTheSecondBuildPage) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}}));
    sceneWorld->gold = sceneWorld->lumber = 10000;
    Movable* worker = ownOfType(0);
    ASSERT_NE(worker, nullptr);
    sceneWorld->selectUnit(worker);
    ember::Node* mission = sceneWorld->hud->campaignPanel->getChildByName("ndMission");
    ember::Node* info = sceneWorld->hud->campaignPanel->getChildByName("ndInfo");
    ASSERT_NE(mission, nullptr);
    ASSERT_NE(info, nullptr);
    mission->setVisible(false);
    info->setVisible(true);

    // The attack slot of the first build page is the barracks.
    sceneWorld->commandMode = 4;
    sceneWorld->onAttackButton();
    ASSERT_NE(sceneWorld->placementGhost, nullptr);
    EXPECT_EQ(sceneWorld->placementGhost->getTag(), 6);
    EXPECT_TRUE(mission->isVisible());
    EXPECT_FALSE(info->isVisible());
    EXPECT_NE(hud->getChildByName("btnCancelBuilding"), nullptr);

    // A touch beside the outline without a drag leaves the build page; dragged onto open ground
    // and let go, the worker goes to build, the cancel button goes and the second build page opens.
    const ember::Vec2 beside = sceneWorld->placementGhost->getPosition() + ember::Vec2(-30.0f, -30.0f);
    gesture(screenOf(beside), ember::Vec2::ZERO);
    EXPECT_EQ(sceneWorld->commandMode, -1);
    EXPECT_NE(sceneWorld->placementGhost, nullptr);
    const ember::Vec2 from = screenOf(sceneWorld->tileToPosition(7.0f, 3.0f));
    gesture(from, ember::Vec2(60.0f, 0.0f));
    EXPECT_EQ(sceneWorld->placementGhost, nullptr);
    EXPECT_TRUE(worker->buildPending);
    EXPECT_EQ(hud->getChildByName("btnCancelBuilding"), nullptr);
    EXPECT_EQ(shownCommands(), (std::vector<int>{17, 16, -1, -1, -1, 31}));
    EXPECT_EQ(sceneWorld->commandMode, -1);
}

// The outline says what a drag, a lift and its cancel do as it shows. Lifted without a drag it
// only resets the command mode and stays, ordering nothing; dragged onto open ground and let go,
// the worker goes to build there.
TEST_F(WorldTouchTest, AnOutlineIsBuiltByADragAndItsLiftNotByATap) {
    LanguageManager::getInstance()->loadLanguageFile();
    ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 8}}));
    sceneWorld->gold = sceneWorld->lumber = 10000;
    Movable* worker = ownOfType(0);
    ASSERT_NE(worker, nullptr);
    sceneWorld->selectUnit(worker);
    sceneWorld->commandMode = 4;
    sceneWorld->onAttackButton();
    ember::Node* ghost = sceneWorld->placementGhost;
    ASSERT_NE(ghost, nullptr);
    auto* hint = dynamic_cast<PPLabel*>(hud->getChildByTag(77));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getString(), "Drag the outline to green ground and lift to build. The red button cancels.");
    const ember::Vec2 middle = ghost->getPosition() + ember::Vec2(sceneWorld->placementFootprint.width * 25.0f,
                                                                  sceneWorld->placementFootprint.height * 25.0f);
    sceneWorld->commandMode = 4;
    tapWorld(middle);
    EXPECT_EQ(sceneWorld->commandMode, -1);
    EXPECT_EQ(sceneWorld->placementGhost, ghost);
    EXPECT_FALSE(worker->buildPending);
    const ember::Vec2 from = screenOf(sceneWorld->tileToPosition(7.0f, 3.0f));
    gesture(from, ember::Vec2(60.0f, 0.0f));
    EXPECT_EQ(sceneWorld->placementGhost, nullptr);
    EXPECT_TRUE(worker->buildPending);
}

TEST_F(WorldTouchTest, ATapAfterTheOpponentLeftWinsANetworkBattle) {
    MultiplayManager* peer = MultiplayManager::getInstance();
    const struct {
        const char* what;
        int multiplay;
        bool roomChanged;
        int opponent; // -1: gone
        bool won;
    } cases[] = {{"opponent left", 1, true, -1, true},
                 {"opponent came back", 1, true, 0, false},
                 {"room unchanged", 1, false, -1, false},
                 {"campaign battle", 0, true, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start(0, {{1, 3, 9}}, 0, c.multiplay));
        peer->roomChanged = c.roomChanged;
        peer->enemyRace = c.opponent;
        tapWorld(ember::Vec2(500.0f, 200.0f));
        EXPECT_EQ(sceneWorld->battleEnded, c.won);
        if (c.won) EXPECT_FALSE(sceneWorld->combatFrozen);
        // Only a network battle reads (and clears) the room's news.
        EXPECT_EQ(peer->roomChanged, c.roomChanged && !c.multiplay);
        drop();
    }
    peer->roomChanged = false;
    peer->enemyRace = -1;
}

namespace {

// Taps and placement outlines on a full-size screen, over the whole 16 x 8 field.
class FullScreenTouchTest : public WorldTouchTest {
protected:
    FullScreenTouchTest() : WorldTouchTest(2368, 1334) {}
    ember::Rect outline() const {
        return ember::Rect(sceneWorld->placementGhost->getPosition(),
                           sceneWorld->placementFootprint * HelloWorld::kTileSide);
    }
};

// A worker's building opens on free ground in view beside it: not on water, not over a unit, not
// where an enemy sees its builder, not on the site another worker walks to.
TEST_F(FullScreenTouchTest, AnOutlineOpensOnFreeGroundBesideItsBuilder) {
    const struct {
        const char* what;
        bool water, orc, site;
    } cases[] = {{"open ground", false, false, false},
                 {"water on the right", true, false, false},
                 {"an orc on the right", false, true, false},
                 {"a site another worker walks to", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Marker> markers = {{6, 4, 8}, {7, 3, 9}, {1, 1, 8}};
        if (c.orc) markers.push_back({15, 4, 19});
        ASSERT_NO_FATAL_FAILURE(start(0, markers));
        if (c.water)
            for (int x = 7; x < 11; ++x)
                for (int y = 0; y < 8; ++y) sceneWorld->soilLayer->setTileGID(143, ember::Vec2(x, y));
        sceneWorld->gold = sceneWorld->lumber = 10000;
        std::vector<Movable*> workers;
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == 0) workers.push_back(unit);
        ASSERT_EQ(workers.size(), 2u);
        Movable* builder = workers[0]->getPositionX() > workers[1]->getPositionX() ? workers[0] : workers[1];
        Movable* walker = builder == workers[0] ? workers[1] : workers[0];
        // The other worker is on his way to a farm right beside the builder.
        if (c.site) sceneWorld->orderConstruction(walker, 9, 7, 5);
        const ember::Rect site(350.0f, (8.0f - 5.0f) * 50.0f, 150.0f, 100.0f);
        sceneWorld->selectUnit(builder);
        sceneWorld->commandMode = 4;
        sceneWorld->onAttackButton(); // the barracks
        ASSERT_NE(sceneWorld->placementGhost, nullptr);
        EXPECT_TRUE(sceneWorld->placementValid);
        const ember::Rect area = outline();
        const ember::Vec2 middle(area.getMinX() + area.size.width / 2, area.getMinY() + area.size.height / 2);
        EXPECT_LT(middle.distance(builder->getPosition()), 250.0f) << "beside the builder";
        EXPECT_TRUE(sceneWorld->visibleWorldRect.containsPoint(area.origin));
        EXPECT_TRUE(sceneWorld->visibleWorldRect.containsPoint(ember::Vec2(area.getMaxX(), area.getMaxY())));
        for (Movable* unit : sceneWorld->ownUnits)
            if (!unit->isBuilding) EXPECT_FALSE(area.intersectsRect(unit->getFigureRect())) << unit->unitId;
        for (Movable* enemy : sceneWorld->enemyUnits)
            EXPECT_GE(middle.distance(enemy->getPosition()), std::sqrt(static_cast<float>(enemy->sightRangeSq)))
                << "an enemy sees it";
        if (c.site) EXPECT_FALSE(area.intersectsRect(ember::Rect(site.origin, site.size - ember::Size(1, 1))));
        // Nor under the HUD's controls.
        const ember::Vec2 from = sceneWorld->convertToWorldSpace(area.origin);
        const ember::Vec2 to = sceneWorld->convertToWorldSpace(ember::Vec2(area.getMaxX(), area.getMaxY()));
        for (const ember::Rect& control : hud->controlRects())
            EXPECT_FALSE(ember::Rect(from, ember::Size(to.x - from.x, to.y - from.y)).intersectsRect(control));
        drop();
    }
}

// A tap goes by the figure a unit's frame draws, not by the frame's empty margin: of two workers
// a tile apart on the diagonal, whose frames overlap, each is chosen by a tap on its body, and a
// tap on the margin beside both chooses neither.
TEST_F(FullScreenTouchTest, ATapSelectsTheUnitWhoseFigureItTouches) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{2, 3, 8}, {3, 2, 8}}));
    Movable* low = own(0);
    Movable* high = own(1);
    low->setPosition(ember::Vec2(150.0f, 150.0f));
    high->setPosition(ember::Vec2(200.0f, 200.0f));
    ASSERT_TRUE(low->getBoundingBox().intersectsRect(high->getBoundingBox())) << "the frames overlap";
    ASSERT_FALSE(low->getFigureRect().intersectsRect(high->getFigureRect()));
    auto middleOf = [](const ember::Rect& r) {
        return ember::Vec2(r.getMinX() + r.size.width / 2, r.getMinY() + r.size.height / 2);
    };
    // The frame's upper left corner is the low worker's, and empty.
    const ember::Vec2 margin(low->getBoundingBox().getMinX() + 3.0f, low->getBoundingBox().getMaxY() - 3.0f);
    ASSERT_FALSE(low->getFigureRect().containsPoint(margin));
    const struct {
        const char* where;
        ember::Vec2 point;
        Movable* selected;
    } cases[] = {
        {"the low worker's body", middleOf(low->getFigureRect()), low},
        {"the high worker's body", middleOf(high->getFigureRect()), high},
        {"the high worker's feet over the low one's frame", high->getPosition() + ember::Vec2(0.0f, 5.0f), high},
        {"the empty corner of a frame", margin, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        sceneWorld->clearSelection();
        sceneWorld->unitDoubleTapTimer = 0.0f;
        tapWorld(c.point);
        ASSERT_EQ(sceneWorld->selectedUnits.size(), c.selected ? 1u : 0u);
        if (c.selected) EXPECT_EQ(sceneWorld->selectedUnits.at(0), c.selected);
    }
}

// A unit standing in front of a building is drawn over it and chosen over it; the building is
// chosen where no unit stands over it. A worker bringing gold out of the mine is chosen too,
// unless other workers are being sent to the mine.
TEST_F(FullScreenTouchTest, UnitsBeforeBuildingsAndMinesAreTappedAsDrawn) {
    ASSERT_NO_FATAL_FAILURE(start(0, {{2, 3, 8}, {6, 2, 58}, {11, 2, 57}, {9, 6, 8}}));
    std::vector<Movable*> workers;
    for (Movable* unit : sceneWorld->ownUnits)
        if (unit->unitType == 0) workers.push_back(unit);
    Movable* barracks = ownOfType(6);
    Movable* mine = nullptr;
    for (Movable* unit : sceneWorld->neutralUnits)
        if (unit->unitType == 11) mine = unit;
    ASSERT_EQ(workers.size(), 2u);
    ASSERT_TRUE(barracks && mine);
    Movable* worker = workers[0];
    Movable* other = workers[1];
    // The worker at the barracks' lower edge, its head over the building, and the barracks
    // ordered above it: the unit is drawn in front all the same.
    worker->setPosition(barracks->getPosition() - ember::Vec2(0.0f, 40.0f));
    barracks->setLocalZOrder(worker->getLocalZOrder() + 100);
    const ember::Vec2 head(worker->getPositionX(), worker->getFigureRect().getMaxY() - 5.0f);
    ASSERT_TRUE(barracks->getBoundingBox().containsPoint(head));
    tapWorld(head);
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), worker);
    sceneWorld->clearSelection();
    sceneWorld->unitDoubleTapTimer = 0.0f;
    tapWorld(barracks->getPosition() + ember::Vec2(50.0f, 50.0f));
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), barracks);

    // A gold carrier on the mine's picture.
    worker->setPosition(mine->getPosition());
    worker->carryingGold = true;
    sceneWorld->clearSelection();
    sceneWorld->unitDoubleTapTimer = 0.0f;
    tapWorld(worker->getPosition() + ember::Vec2(0.0f, 20.0f));
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), worker);
    sceneWorld->clearSelection();
    sceneWorld->selectUnit(other);
    tapWorld(worker->getPosition() + ember::Vec2(0.0f, 20.0f));
    EXPECT_EQ(other->target, mine) << "the selected worker goes to the mine";
    EXPECT_TRUE(other->miningAssigned);
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), other);
}

} // namespace
