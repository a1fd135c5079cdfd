#include <gtest/gtest.h>

#include <string>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"

namespace {

class BuildingLookTest : public BattleTest {
protected:
    // The pixel at a point of the picture, its frame drawn to fill the view.
    std::array<uint8_t, 4> drawnAt(const std::string& frameName, float u, float v) {
        ember::Scene* scene = ember::Scene::create();
        ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(frameName);
        EXPECT_NE(sprite, nullptr) << frameName;
        if (!sprite) return {};
        const ember::Size size = sprite->getContentSize();
        sprite->setAnchorPoint(ember::Vec2::ZERO);
        sprite->setScale(static_cast<float>(width()) / size.width, static_cast<float>(height()) / size.height);
        scene->addChild(sprite);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        frame(0.0f);
        frame(0.0f);
        return pixelAt(static_cast<int>(u * static_cast<float>(width())),
                       static_cast<int>(v * static_cast<float>(height())));
    }
};

bool dark(const std::array<uint8_t, 4>& pixel) {
    return pixel[3] > 200 && pixel[0] < 70 && pixel[1] < 70 && pixel[2] < 70;
}

} // namespace

// A gold mine is a hill with a dark entrance at its foot; the watch tower is a tower whose
// foot is wall. Both of the mine's looks, idle and worked, are the mine.
TEST_F(BuildingLookTest, TheGoldMineIsDrawnAsAMineNotAsTheWatchTower) {
    for (const char* mine : {"mine.png", "mine1.png"}) EXPECT_TRUE(dark(drawnAt(mine, 0.5f, 0.25f))) << mine;
    EXPECT_FALSE(dark(drawnAt("watcherTower.png", 0.5f, 0.25f)));
}

// A farm drawn in the unit sheet's batch puffs its smoke beside the units: in the batch, a puff
// of the effect sheet would show a cut of the unit sheet instead.
TEST_F(BuildingLookTest, AFarmsSmokeIsDrawnFromItsOwnSheet) {
    runWorldOnStage(1);
    Movable* farm = world->createUnit(9, 0, true, {300.0f, 300.0f}, "farm", 1, "farm.png");
    ASSERT_NE(farm, nullptr);
    ASSERT_EQ(farm->getParent(), world->unitBatch) << "the farm is batched";
    farm->smokeOrigin = farm->getPosition();
    const size_t before = world->unitNode->getChildrenCount();
    const size_t batched = world->unitBatch->getChildrenCount();
    farm->emitSmoke();
    EXPECT_EQ(world->unitBatch->getChildrenCount(), batched);
    EXPECT_EQ(world->unitNode->getChildrenCount(), before + 1);
}
