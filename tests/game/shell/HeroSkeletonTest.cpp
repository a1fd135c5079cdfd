/*
 * Builds two units' skeletons through the game manager and checks each one's name, then the first
 * one's skin and that the second accepts an animation.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ShellFixture.h"
#include "ember/director/Director.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

class HeroSkeletonTest : public testing_support::OffscreenStage {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that call; the wrapper makes it
        // end this one too, before the stage is used.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        wipeTestStore();
        ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/skeletons");
        game = GameManager::getInstance();
    }
    GameManager* game = nullptr;
};

TEST_F(HeroSkeletonTest, HeroSkeletonsCarryTheirSkins) {
    skel::SkeletonAnimation* hero = game->createSkeletonForUnit(68);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getName(), "werewolf");
    // Fatal, because the next line reads the name through this pointer.
    ASSERT_NE(hero->getSkeleton()->skin, nullptr);
    // Unit 68's skin is named apart from its skeleton: "crazy_werewolf" on "werewolf".
    EXPECT_STREQ(hero->getSkeleton()->skin->name, "crazy_werewolf");
    skel::SkeletonAnimation* orc = game->createSkeletonForUnit(47);
    ASSERT_NE(orc, nullptr);
    EXPECT_EQ(orc->getName(), "orc");
    EXPECT_NE(orc->setAnimation(0, "idle", true), nullptr);
}
