/*
 * Checks the manager's visual effects by running them on a small offscreen stage and looking at
 * where nodes end up and how many children or actions remain. The fixture loads frames and
 * animations, starts a scene and hands out the manager; a test then starts an effect, steps time
 * with run() and reads the scene. The two geometry helpers are tested without a stage.
 */
#include "ShellFixture.h"
#include <gtest/gtest.h>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/shell/GameManager.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

class EffectsTest : public testing_support::OffscreenStage {
protected:
    EffectsTest() : OffscreenStage(200, 100) {}
    // The store is wiped before the manager is fetched, and the search paths go in before the two
    // plists, which are named without a folder.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        wipeTestStore();
        for (const char* folder : {"res", "fonts"})
            ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("effect.plist");
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        scene = ember::Scene::create();
        director->runWithScene(scene);
        frame();
        game = GameManager::getInstance();
    }
    // Turns seconds into whole steps of 1/60 s, rounding up, so at least the time asked for
    // passes; nothing is drawn.
    void run(float seconds) {
        int count = 0;
        for (float t = 0; t < seconds; t += 1.0f / 60) ++count;
        undrawnFrames(count, 1.0f / 60);
    }
    size_t actionsOn(ember::Node* node) { return node->getActionManager()->getNumberOfRunningActionsInTarget(node); }
    ember::Scene* scene = nullptr;
    GameManager* game = nullptr;
};

// The conversion to degrees divides by 3.14, so a half turn comes out as 180 * pi / 3.14 =
// 180.0913.
TEST(Geometry, AngleUsesThreePointOneFour) {
    EXPECT_NEAR(GameManager::getAngle(ember::Vec2(0, 0), ember::Vec2(1, 0)), 180.0913, 0.001);
    EXPECT_FLOAT_EQ(GameManager::getDistance(ember::Vec2(0, 0), ember::Vec2(3, 4)), 5.0f);
}

TEST_F(EffectsTest, ShakeReturnsAndNudgeEndsToTheRight) {
    ember::Node* shaken = ember::Node::create();
    shaken->setPosition(ember::Vec2(50, 50));
    scene->addChild(shaken);
    game->runShakeAction(shaken, 3, 10, 0.05f);
    ember::Node* nudged = ember::Node::create();
    nudged->setContentSize(ember::Size(100, 40));
    nudged->setPosition(ember::Vec2(50, 50));
    scene->addChild(nudged);
    game->runNudgeAction(nudged);
    run(1.0f);
    EXPECT_NEAR(shaken->getPositionX(), 50.0f, 0.01f);
    // The nudge does not come back: half of 5% of the width of 100 leaves the node at 52.5.
    EXPECT_NEAR(nudged->getPositionX(), 50.0f + 0.5f * 0.05f * 100, 0.01f);
    EXPECT_NEAR(nudged->getPositionY(), 50.0f, 0.01f);
}

TEST_F(EffectsTest, OneMessageAtATimeAndBurstsRemoveThemselves) {
    game->showMessage("first", scene);
    game->showMessage("second", scene);
    int messages = 0;
    for (ember::Node* child : scene->getChildren())
        if (child->getTag() == 9900) ++messages;
    EXPECT_EQ(messages, 1);
    const size_t before = scene->getChildrenCount();
    game->burstSprites(scene, "explosion1.png", ember::Vec2(100, 50), 0, 30, 0.3f);
    // A count of 0 adds no sprite.
    EXPECT_EQ(scene->getChildrenCount(), before);
    game->burstSprites(scene, "explosion1.png", ember::Vec2(100, 50), 5, 30, 0.3f);
    EXPECT_EQ(scene->getChildrenCount(), before + 5);
    // Longer than the 0.3 s burst, so its five sprites have had time to leave the scene.
    run(0.5f);
    EXPECT_EQ(scene->getChildrenCount(), before);
}

TEST_F(EffectsTest, LoopingAnimationsReplaceEachOther) {
    ember::Sprite* sprite = ember::Sprite::create();
    scene->addChild(sprite);
    ASSERT_NE(ember::AnimationCache::getInstance()->getAnimation("explosion"), nullptr);
    game->playAnimation(sprite, "explosion", true, false);
    game->playAnimation(sprite, "explosion", true, false);
    EXPECT_EQ(actionsOn(sprite), 1u);
    game->playAnimation(sprite, "explosion", false, true);
    game->playAnimation(sprite, "explosion", true, false);
    EXPECT_EQ(actionsOn(sprite), 2u); // the removing sequence has no tag
}
