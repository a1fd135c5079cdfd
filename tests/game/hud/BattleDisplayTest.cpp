#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Movable.h"
#include "game/shell/PPLabel.h"

namespace {

using testing_support::rgbaNear;

// What a battle's heads-up layer shows of the world: the counters, the clock, the minimap and
// the overlays that hang over the units. The field is 16 x 8 tiles; the 320 x 240 window shows
// the minimap's left part at (140, 20).
class BattleDisplayTest : public HudTest {
protected:
    // An own worker at tile (1, 3), an enemy swordman at (4, 3) within the worker's sight, a farm.
    void start(const std::vector<Marker>& markers = {{1, 3, 8}, {4, 3, 74}, {8, 6, 54}}) {
        ASSERT_NO_FATAL_FAILURE(build(0, 0, 0, markers));
        sceneWorld->updateWorld(0.01f); // the new units join their sides
        // The campaign panel's buttons would cover the minimap in this small window.
        hud->campaignPanel->setPosition(ember::Vec2(10000.0f, 0.0f));
    }
    Movable* firstOwn(bool building) {
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->isBuilding == building) return unit;
        return nullptr;
    }
    // A tap through the view, as the window delivers it: the HUD's widgets see it first.
    void tap(const ember::Vec2& point) {
        intptr_t id = 0;
        float x = point.x, y = static_cast<float>(height()) - point.y;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
    std::string counter(PPLabel* label) { return label ? label->getString() : "(none)"; }
    // The frame is the visible world drawn as the minimap draws any world point.
    void expectFrameOnTheCamera() const {
        const float zoom = sceneWorld->zoom, scale = sceneWorld->minimapScale;
        const ember::Vec2 seen = -sceneWorld->getPosition() / zoom;
        const ember::Rect frame = sceneWorld->minimapCameraRect;
        EXPECT_NEAR(frame.origin.x, sceneWorld->minimapOffset.x + seen.x * scale, 0.01f);
        EXPECT_NEAR(frame.origin.y, sceneWorld->minimapOffset.y + seen.y * scale, 0.01f);
        EXPECT_NEAR(frame.size.width, sceneWorld->visibleSize.width / zoom * scale, 0.01f);
        EXPECT_NEAR(frame.size.height, sceneWorld->visibleSize.height / zoom * scale, 0.01f);
    }
};

TEST_F(BattleDisplayTest, CountersShowTheWorldsResourcesAsTheyChange) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(counter(hud->goldLabel), std::to_string(sceneWorld->gold));
    EXPECT_EQ(counter(hud->goldLabel), "1500");
    EXPECT_EQ(counter(hud->lumberLabel), "1000");
    // The worker eats one food; the farm feeds seven.
    EXPECT_EQ(counter(hud->foodLabel), "1/7");

    // A worker brings gold from a mine and lumber from a tree.
    Movable* worker = firstOwn(false);
    ASSERT_NE(worker, nullptr);
    sceneWorld->addGold(40);
    sceneWorld->addLumber(40);
    EXPECT_EQ(counter(hud->goldLabel), "1540");
    EXPECT_EQ(counter(hud->lumberLabel), "1040");

    // A farm bought on free ground takes its price off the bar.
    EnemyBase* farm = sceneWorld->placeBuildingSite(9, 10, 3, 3, 2, "farm.png", 0, false);
    ASSERT_NE(farm, nullptr);
    farm->release();
    EXPECT_EQ(sceneWorld->gold, 1540 - HelloWorld::getGoldCost(9));
    EXPECT_EQ(counter(hud->goldLabel), std::to_string(sceneWorld->gold));
    EXPECT_EQ(counter(hud->lumberLabel), std::to_string(sceneWorld->lumber));

    // A second farm finished on the map: the food counter follows the recount.
    sceneWorld->updateFoodCapacity();
    EXPECT_EQ(counter(hud->foodLabel),
              std::to_string(sceneWorld->foodUsed) + "/" + std::to_string(sceneWorld->foodCap));
}

// The colosseum's army has no farms and trains nothing: the counter shows the army's food
// alone. Elsewhere an army nothing feeds (a map of the editor's) is its own cap, never one of 0.
TEST_F(BattleDisplayTest, AnArmyNothingFeedsShowsNoCapOfNothing) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 3, 8}, {2, 3, 8}, {4, 3, 74}}));
    const struct {
        bool colosseum;
        const char* shown;
    } cases[] = {{true, "2"}, {false, "2/2"}};
    for (const auto& c : cases) {
        game()->isColosseum = c.colosseum;
        sceneWorld->updateFoodCapacity();
        sceneWorld->updateFoodLabel();
        EXPECT_EQ(counter(hud->foodLabel), c.shown) << c.colosseum;
    }
}

TEST_F(BattleDisplayTest, PurchasesAreCheckedAgainstWhatTheBarShows) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        int gold, lumber;
        bool accepted;
    } cases[] = {{1200, 800, true}, {1199, 800, false}, {1200, 799, false}, {0, 0, false}};
    for (const auto& c : cases) {
        sceneWorld->addGold(c.gold - sceneWorld->gold);
        sceneWorld->addLumber(c.lumber - sceneWorld->lumber);
        ASSERT_EQ(counter(hud->goldLabel), std::to_string(c.gold));
        ASSERT_EQ(counter(hud->lumberLabel), std::to_string(c.lumber));
        const bool accepted = sceneWorld->startBuilding(7);
        EXPECT_EQ(accepted, c.accepted) << c.gold << " " << c.lumber;
        // Refused: the cost panel names the price; the bar is unchanged.
        EXPECT_EQ(hud->costPanel->isVisible(), !c.accepted) << c.gold;
        EXPECT_EQ(counter(hud->goldLabel), std::to_string(c.gold));
        hud->hideCostMessage();
        if (sceneWorld->placementGhost) {
            sceneWorld->placementGhost->removeFromParent();
            sceneWorld->placementGhost = nullptr;
        }
    }
}

TEST_F(BattleDisplayTest, ClockShowsTheBattleTimeEverySecond) {
    // An enemy barracks far away keeps the battle going; nobody fights.
    ASSERT_NO_FATAL_FAILURE(start({{1, 3, 8}, {12, 3, 98}, {8, 6, 54}}));
    EXPECT_EQ(counter(hud->battleTimeLabel), "00:00:00");
    // The clock moves when a whole second more than it shows has passed.
    for (int i = 0; i < 4 * 60; ++i) sceneWorld->updateWorld(0.25f);
    EXPECT_EQ(sceneWorld->clockSecond, 60);
    EXPECT_EQ(counter(hud->battleTimeLabel), "01:00");
    for (int i = 0; i < 4; ++i) sceneWorld->updateWorld(0.25f);
    EXPECT_EQ(counter(hud->battleTimeLabel), "01:01");

    // A paused world keeps its clock.
    sceneWorld->paused = true;
    for (int i = 0; i < 20; ++i) sceneWorld->updateWorld(0.25f);
    EXPECT_EQ(counter(hud->battleTimeLabel), "01:01");
}

TEST_F(BattleDisplayTest, MinimapHangsInTheHudWithItsFrameAndMarks) {
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        ember::DrawNode* node;
        int z;
    } layers[] = {
        {sceneWorld->minimapBackground, 100}, {sceneWorld->minimapTerrain, 101}, {sceneWorld->minimapUnits, 102}};
    for (const auto& layer : layers) {
        ASSERT_NE(layer.node, nullptr) << layer.z;
        EXPECT_EQ(layer.node->getParent(), hud) << layer.z;
        EXPECT_EQ(layer.node->getLocalZOrder(), layer.z);
        EXPECT_TRUE(layer.node->isVisible());
        EXPECT_EQ(layer.node->getPosition(), ember::Vec2(140.0f, 20.0f));
    }
    auto* frame = dynamic_cast<ember::ui::ImageView*>(hud->getChildByName("miniMapBack"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(shown(frame));
    EXPECT_EQ(frame->getLocalZOrder(), 99);
    EXPECT_TRUE(frame->getContentSize().equals(ember::Size(345.0f, 245.0f)));
    EXPECT_EQ(frame->getPosition(), ember::Vec2(120.0f, 0.0f));
    EXPECT_EQ(frame->getAnchorPoint(), ember::Vec2::ZERO);

    // Drawn in the running scene: the own worker's mark green, the enemy's red, on the grey map.
    director->runWithScene(scene);
    // The fog update draws the terrain of the sight before it: the second shows the first's.
    sceneWorld->updateFog();
    sceneWorld->updateFog();
    sceneWorld->redrawMinimapUnits();
    frame->setVisible(false); // its box only frames the map; the marks are what is checked
    this->frame();
    auto markAt = [&](Movable* unit) {
        const ember::Vec2 p =
            unit->getPosition() * sceneWorld->minimapScale + sceneWorld->minimapOffset + sceneWorld->minimapOrigin;
        return pixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    Movable* worker = firstOwn(false);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(sceneWorld->enemyUnits.size(), 1u);
    EXPECT_TRUE(rgbaNear(markAt(worker), {0, 255, 0, 255}, 4));
    EXPECT_FALSE(sceneWorld->enemyUnits.at(0)->hiddenByFog);
    EXPECT_TRUE(rgbaNear(markAt(sceneWorld->enemyUnits.at(0)), {255, 0, 0, 255}, 4));
    const ember::Vec2 ground = sceneWorld->minimapOrigin + sceneWorld->minimapOffset + ember::Vec2(70.0f, 20.0f);
    EXPECT_TRUE(rgbaNear(pixelAt(static_cast<int>(ground.x), static_cast<int>(ground.y)), {102, 102, 102, 255}, 4));
}

TEST_F(BattleDisplayTest, TapOnTheMinimapMovesTheCameraThere) {
    ASSERT_NO_FATAL_FAILURE(start());
    director->runWithScene(scene);
    frame();
    // A tap on the drawn map centres the world point under it; the HUD's widgets let it through.
    const ember::Vec2 on = sceneWorld->minimapOrigin + sceneWorld->minimapOffset + ember::Vec2(60.0f, 75.0f);
    tap(on);
    const ember::Vec2 target = ember::Vec2(60.0f, 75.0f) / sceneWorld->minimapScale;
    const ember::Vec2 centre =
        (ember::Vec2(width() / 2.0f, height() / 2.0f) - sceneWorld->getPosition()) / sceneWorld->zoom;
    EXPECT_NEAR(centre.x, target.x, 1.0f);
    EXPECT_NEAR(centre.y, target.y, 1.0f);
    // The minimap's camera rectangle follows the jump.
    expectFrameOnTheCamera();
}

TEST_F(BattleDisplayTest, TheMinimapFrameShowsWhereTheCameraIsFromTheStart) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_GT(sceneWorld->minimapOffset.y, 0.0f) << "a map of another shape than the minimap's";
    expectFrameOnTheCamera();
    ember::Vec2 moved = sceneWorld->getPosition() + ember::Vec2(-40.0f, -30.0f);
    sceneWorld->scrollTo(moved);
    expectFrameOnTheCamera();
}

TEST_F(BattleDisplayTest, RingAndEnergyBarFollowAWalkingUnit) {
    ASSERT_NO_FATAL_FAILURE(start());
    Movable* worker = firstOwn(false);
    ASSERT_NE(worker, nullptr);
    sceneWorld->selectUnit(worker);
    ASSERT_NE(worker->selectionCircle, nullptr);
    EXPECT_TRUE(worker->selectionCircle->isVisible());
    worker->hp = worker->maxHp / 2;
    worker->updateEnergyBar();
    ASSERT_NE(worker->energyBarFrame, nullptr);
    const ember::Vec2 start = worker->getPosition();
    const ember::Vec2 barOffset = worker->energyBarFrame->getPosition() - start;

    sceneWorld->moveUnitToPoint(worker, start + ember::Vec2(0.0f, 100.0f));
    for (int i = 0; i < 120 && worker->getPosition() == start; ++i) sceneWorld->updateWorld(1.0f / 30);
    for (int i = 0; i < 30; ++i) sceneWorld->updateWorld(1.0f / 30);
    ASSERT_GT(worker->getPosition().distance(start), 20.0f);
    EXPECT_EQ(worker->selectionCircle->getPosition(), worker->getBasePoint());
    EXPECT_EQ(worker->energyBarFrame->getPosition(), worker->getPosition() + barOffset);
    EXPECT_EQ(worker->energyBarBack->getPosition(), worker->energyBarFrame->getPosition());
    EXPECT_EQ(worker->energyBarFill->getPosition(), worker->energyBarFrame->getPosition() + ember::Vec2(-18.5f, 0.0f));

    // A building's ring sits at its base point, not at its centre.
    Movable* farm = firstOwn(true);
    ASSERT_NE(farm, nullptr);
    farm->showSelectionCircle(true);
    EXPECT_EQ(farm->selectionCircle->getPosition(), farm->getBasePoint());
    EXPECT_NE(farm->getBasePoint(), farm->getPosition());
}

TEST_F(BattleDisplayTest, TheInfoScrollTextTakesNoTapsWhileItsPanelIsHidden) {
    ASSERT_NO_FATAL_FAILURE(start());
    director->runWithScene(scene);
    // The campaign panel placed so that its info box lies over the window's upper left part.
    hud->campaignPanel->setPosition(ember::Vec2(700.0f, -400.0f));
    ember::Node* info = findNamed(hud->campaignPanel, "ndInfo");
    ember::Node* text = findNamed(hud->campaignPanel, "sv");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getParent(), info);
    EXPECT_FALSE(info->isVisible());
    frame();
    const ember::Vec2 point(200.0f, 100.0f); // below the resource bar, which takes its taps
    ASSERT_TRUE(text->getBoundingBox().containsPoint(text->getParent()->convertToNodeSpace(point)));
    tap(point);
    EXPECT_LT(sceneWorld->touchStartLocation.distance(point), 0.1f); // the map got the tap

    // Shown with its panel, the text scrolls and keeps the tap.
    info->setVisible(true);
    tap(point + ember::Vec2(10.0f, 0.0f));
    EXPECT_LT(sceneWorld->touchStartLocation.distance(point), 0.1f);
}

} // namespace
