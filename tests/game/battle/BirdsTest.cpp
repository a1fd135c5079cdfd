/*
 * Runs a stage with a loaded map for a few simulated seconds and counts the bird sprites in the
 * world's unit node, which must be 20 at the start and none at the end.
 */
#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"

namespace {

using BirdsTest = BattleTest;

TEST_F(BirdsTest, AFlockCrossesOnceAndLeavesNothingBehind) {
    auto unit = grid(10, 8);
    unit[0][0] = 62; // a map needs a marker in its unit layer
    writeMap("stage1.tmx", 10, 8, {{"unit", unit}, {"stage", grid(10, 8, 1)}, {"soil", grid(10, 8, 1)}});
    runWorldOnStage(1);
    ASSERT_NE(world->tileMap, nullptr);
    ember::SpriteFrame* wingsUp = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("bird0.png");
    ASSERT_NE(wingsUp, nullptr);
    ember::SpriteFrame* wingsDown = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("bird1.png");
    auto birds = [&] {
        int count = 0;
        // A flapping bird shows one of two frames, so a match with either counts it once.
        for (ember::Node* child : world->unitNode->getChildren())
            if (auto* sprite = dynamic_cast<ember::Sprite*>(child))
                count += sprite->isFrameDisplayed(wingsUp) || sprite->isFrameDisplayed(wingsDown);
        return count;
    };
    EXPECT_EQ(birds(), 20);
    // The slowest bird flies 2 / 0.7 s after its 0.3 s wait.
    for (int i = 0; i < 100; ++i) frame(1.0f / 30.0f);
    // The 100 frames make 3.33 s, just over the 3.16 s (0.3 + 2.86) the slowest bird needs.
    EXPECT_EQ(birds(), 0);
}

} // namespace
