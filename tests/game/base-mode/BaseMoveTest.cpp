// Moving a building of the base: picked up by a touch on the selected building, ended by lifting
// the finger, by OK or by Cancel, always without an outline left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HubFixture.h"
#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

class BaseMoveTest : public LobbyHubTest {
protected:
    BaseMoveTest() : LobbyHubTest(true) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LobbyHubTest::SetUp());
        loadBase("7/0/14/15_9/0/20/10_");
        world->updateWorld(0.01f); // the base's buildings join the player's units
        for (Movable* b : hub->buildings)
            if (b->unitType == 9) farm = b;
        ASSERT_NE(farm, nullptr);
        home = farm->getPosition();
        homeTile = farm->footprintTile;
        world->selectUnit(farm);
        hub->showBuildingButtons(farm);
    }
    void TearDown() override {
        for (ember::Touch* touch : touches) touch->release();
        LobbyHubTest::TearDown();
    }
    std::vector<ember::Touch*> at(const ember::Vec2& worldPoint) {
        const ember::Vec2 screen = worldPoint * world->zoom + world->getPosition();
        auto* touch = new ember::Touch();
        touch->setTouchInfo(0, screen.x, ember::Director::getInstance()->getWinSize().height - screen.y);
        touches.push_back(touch);
        return {touch};
    }
    // Whether every tile of the farm's footprint with this corner is blocked.
    bool blocked(const ember::Vec2& corner) const {
        for (int dx = 0; dx < static_cast<int>(farm->footprintSize.x); ++dx)
            for (int dy = 0; dy < static_cast<int>(farm->footprintSize.y); ++dy)
                if (!world->isTileBlockedOnMap(static_cast<int>(corner.x) + dx, static_cast<int>(corner.y) + dy))
                    return false;
        return true;
    }
    bool anyBlocked(const ember::Vec2& corner) const {
        for (int dx = 0; dx < static_cast<int>(farm->footprintSize.x); ++dx)
            for (int dy = 0; dy < static_cast<int>(farm->footprintSize.y); ++dy)
                if (world->isTileBlockedOnMap(static_cast<int>(corner.x) + dx, static_cast<int>(corner.y) + dy))
                    return true;
        return false;
    }
    void pickUp() {
        world->onTouchesBegan(at(home));
        ASSERT_TRUE(world->movingBuilding);
        ASSERT_NE(world->placementGhost, nullptr);
        EXPECT_FALSE(blocked(homeTile)) << "its footprint is freed while it moves";
    }
    // The move is over: no outline, no flag, no placement buttons; taps reach the base again.
    void expectEnded() {
        EXPECT_EQ(world->placementGhost, nullptr);
        EXPECT_FALSE(world->movingBuilding);
        EXPECT_FALSE(hub->placementButtonsShown);
        world->onTouchesBegan(at(home + ember::Vec2(0, 400)));
        EXPECT_EQ(world->touchStartLocation, touches.back()->getLocation()) << "a new touch starts a gesture";
        world->onTouchesEnded(at(home + ember::Vec2(0, 400)));
    }

    Movable* farm = nullptr;
    ember::Vec2 home, homeTile;
    std::vector<ember::Touch*> touches;
};

TEST_F(BaseMoveTest, APickedUpBuildingShowsNoOkAndCancelAndIsFoundUnderAUnitInFront) {
    // A soldier standing on the farm, ahead of it among the units.
    Movable* soldier = world->createUnit(1, 0, false, home, "swordman", 1, HelloWorld::getUnitFrameName(1));
    ASSERT_NE(soldier, nullptr);
    world->updateWorld(0.01f);
    soldier->retain();
    world->ownUnits.eraseObject(soldier);
    world->ownUnits.insert(0, soldier);
    soldier->release();
    soldier->setPosition(home);
    ASSERT_TRUE(soldier->getBoundingBox().containsPoint(home));
    ASSERT_NO_FATAL_FAILURE(pickUp());
    EXPECT_FALSE(hub->placementButtonsShown) << "a move is dropped by lifting the finger";
    world->onTouchesEnded(at(home));
    EXPECT_EQ(farm->getPosition(), home);
    EXPECT_TRUE(blocked(homeTile));
    // Let go where it stood: nothing moved, so nothing says so.
    auto* toast = dynamic_cast<PPLabel*>(hub->getChildByTag(77));
    EXPECT_TRUE(!toast || toast->getString() != LanguageManager::getInstance()->getString("building moved"));
    expectEnded();
}

// A move ends at a free spot by a lift or OK, or back where it stood by Cancel; a refused spot
// keeps the outline for another try, says why and offers the Cancel. Each way says what happened.
TEST_F(BaseMoveTest, EveryWayAMoveEndsLeavesTheBuildingAndItsTilesInOnePlace) {
    const ember::Vec2 castleSpot = hub->buildings.at(0)->getPosition();
    auto toast = [&] {
        auto* label = dynamic_cast<PPLabel*>(hub->getChildByTag(77));
        return label ? label->getString() : std::string();
    };
    const std::string refused = LanguageManager::getInstance()->getString("you cannot build there");
    const std::string moved = LanguageManager::getInstance()->getString("building moved");
    enum class End { Lift, Ok, Cancel };
    // Each case starts where the last one left the farm; a free spot is 300 points off it.
    const struct {
        const char* what;
        bool onCastle;
        float away;
        End end;
        bool moves;
    } cases[] = {
        {"lifted on a free spot", false, 300.0f, End::Lift, true},
        {"lifted on the castle", true, 0.0f, End::Lift, false},
        {"OK on a free spot", false, -300.0f, End::Ok, true},
        {"OK on the castle", true, 0.0f, End::Ok, false},
        {"Cancel on a free spot", false, 300.0f, End::Cancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        home = farm->getPosition();
        homeTile = farm->footprintTile;
        const ember::Vec2 to = c.onCastle ? castleSpot : home + ember::Vec2(c.away, c.away);
        ASSERT_NO_FATAL_FAILURE(pickUp());
        world->onTouchesMoved(at(to));
        ASSERT_NE(world->placementGhost, nullptr);
        EXPECT_EQ(world->placementValid, !c.onCastle);
        if (c.end == End::Lift) world->onTouchesEnded(at(to));
        if (c.end == End::Ok) hub->onConfirmPlacement();
        if (c.end == End::Cancel) hub->onCancelPlacement();
        if (c.onCastle) {
            // The outline stays where it was refused; the player reads why and may cancel.
            EXPECT_NE(world->placementGhost, nullptr);
            EXPECT_TRUE(world->movingBuilding);
            EXPECT_EQ(toast(), refused);
            EXPECT_TRUE(hub->placementButtonsShown);
            hub->onCancelPlacement();
        } else if (c.moves) {
            EXPECT_EQ(toast(), moved);
        }
        const ember::Vec2 corner = farm->footprintTile;
        EXPECT_EQ(farm->getPosition() != home, c.moves);
        EXPECT_EQ(corner != homeTile, c.moves);
        EXPECT_TRUE(blocked(corner)) << "its tiles are blocked where it stands";
        if (c.moves) EXPECT_FALSE(anyBlocked(homeTile)) << "the old place is free";
        const std::string saved = store()->getStringForKey("KEY_BUILDINGS", "");
        const std::string record = "9/0/" + std::to_string(static_cast<int>(farm->getPositionX() / 50.0f)) + "/" +
                                   std::to_string(static_cast<int>(farm->getPositionY() / 50.0f)) + "_";
        EXPECT_NE(saved.find(record), std::string::npos) << saved << " holds no " << record;
        if (c.end != End::Lift) world->onTouchesEnded(at(to));
        expectEnded();
        world->selectUnit(farm);
        hub->showBuildingButtons(farm);
    }
}

// After a refused drop the next drag takes the outline on from where the finger is, and its lift
// on free ground ends the move there.
TEST_F(BaseMoveTest, ARefusedSpotKeepsTheOutlineForAnotherTry) {
    const ember::Vec2 castleSpot = hub->buildings.at(0)->getPosition();
    ASSERT_NO_FATAL_FAILURE(pickUp());
    world->onTouchesMoved(at(castleSpot));
    world->onTouchesEnded(at(castleSpot));
    ASSERT_NE(world->placementGhost, nullptr);
    const ember::Vec2 free = home + ember::Vec2(300.0f, 300.0f);
    world->onTouchesBegan(at(castleSpot));
    world->onTouchesMoved(at(free));
    EXPECT_TRUE(world->placementValid);
    world->onTouchesEnded(at(free));
    EXPECT_NE(farm->getPosition(), home);
    EXPECT_TRUE(blocked(farm->footprintTile));
    EXPECT_FALSE(anyBlocked(homeTile));
    expectEnded();
}

} // namespace
