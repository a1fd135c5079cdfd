/*
 * Drives animation actions by hand and through the scene, checking the poses they give to bones or
 * named nodes and how actions on one sprite take over from each other. The fixture writes a
 * skinned strip model, then loads its sprite and two animations; the tests start an action on a
 * target and feed it progress between 0 and 1. Running, fade-in and fade-out actions are looked up
 * by sprite through static functions, so an action left unstopped would affect the next one
 * started on that sprite.
 */
#include <gtest/gtest.h>

#include "Sprite3DFixture.h"
#include "ember/models3d/Animate3D.h"
#include "ember/models3d/Animation3D.h"
#include "ember/models3d/Bone3D.h"
#include "ember/models3d/Skeleton3D.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/scene/ActionSequence.h"

using namespace ember;
using namespace models3dtest;
namespace mf = modelfixtures;

class Animate3DTest : public Sprite3DStage {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function, so without this
        // wrapper the lines below would run on a stage that was not built.
        ASSERT_NO_FATAL_FAILURE(Sprite3DStage::SetUp());
        writeTexture("strip.png", {255, 0, 0, 255});
        files->write("strip.e3b", mf::e3b(mf::skinnedStrip(), 7));
        sprite = Sprite3D::create("strip.e3b");
        ASSERT_NE(sprite, nullptr);
        scene->addChild(sprite);
        walk = Animation3D::create("strip.e3b", "walk");
        idle = Animation3D::create("strip.e3b", "idle");
        ASSERT_TRUE(walk && idle);
    }
    void TearDown() override {
        // The cache is a singleton that outlives the test, so it is emptied before the next test
        // writes its own strip.e3b.
        Animation3DCache::getInstance()->removeAllAnimations();
        Sprite3DStage::TearDown();
    }

    // Finds the blend state an action queued on a bone, using the action's pointer as the tag, or
    // null if it queued none there. The result points into the bone's list, so read it before the
    // list changes.
    const Bone3D::BoneBlendState* queued(const char* bone, const Animate3D* tag) {
        for (const auto& state : sprite->getSkeleton()->getBoneByName(bone)->getBlendStates())
            if (state.tag == tag) return &state;
        return nullptr;
    }

    Sprite3D* sprite = nullptr;
    Animation3D* walk = nullptr;
    Animation3D* idle = nullptr;
};

TEST_F(Animate3DTest, QueuesBonePosesAtTheActionsProgress) {
    Animate3D* animate = Animate3D::create(walk);
    EXPECT_FLOAT_EQ(animate->getDuration(), 2.0f);
    EXPECT_EQ(animate->getQuality(), Animate3D::Animate3DQuality::QUALITY_LOW) << "the configuration's default";
    animate->setPlayBack(true);
    animate->startWithTarget(sprite);
    EXPECT_EQ(Animate3D::getRunningAction(sprite), animate);
    animate->update(0.25f);
    const Bone3D::BoneBlendState* tip = queued("tip", animate);
    ASSERT_NE(tip, nullptr);
    // Played backwards, 0.25 is 0.75 of the animation; low quality takes the nearest key.
    EXPECT_FLOAT_EQ(tip->localTranslate.x, 1.0f);
    EXPECT_EQ(queued("root", animate), nullptr) << "walk has no curves for the root";
    animate->stop();
    EXPECT_EQ(Animate3D::getRunningAction(sprite), nullptr);

    Animate3D* reversed = animate->reverse();
    EXPECT_FALSE(reversed->getPlayBack());
}

TEST_F(Animate3DTest, ASecondActionCrossFadesOverATenthOfASecond) {
    Animate3D* first = Animate3D::create(walk);
    Animate3D* second = Animate3D::create(walk);
    // Keeps the first action alive past the end of its fade-out, because its weight is still read
    // after that.
    first->retain();
    first->startWithTarget(sprite);
    second->startWithTarget(sprite);
    EXPECT_EQ(Animate3D::getFadeOutAction(sprite), first);
    EXPECT_EQ(Animate3D::getFadeInAction(sprite), second);
    EXPECT_EQ(second->getWeight(), 0.0f);

    // The first update only records the time; 0.025 of 2 s later the fade is half done.
    for (Animate3D* action : {first, second}) action->update(0.01f);
    for (Animate3D* action : {first, second}) action->update(0.035f);
    EXPECT_NEAR(first->getWeight(), 0.5f, 1e-4f);
    EXPECT_NEAR(second->getWeight(), 0.5f, 1e-4f);
    // From 0.035 to 0.0601 is 0.0251 of 2 s, or 0.0502 s, which takes the fade just past 0.1 s
    // instead of relying on rounding at the limit.
    for (Animate3D* action : {first, second}) action->update(0.0601f);
    EXPECT_EQ(second->getState(), Animate3D::Animate3DState::RUNNING);
    EXPECT_EQ(Animate3D::getRunningAction(sprite), second);
    EXPECT_EQ(Animate3D::getFadeOutAction(sprite), nullptr);
    EXPECT_EQ(first->getWeight(), 0.0f);
    second->stop();
    first->release();

    // A second start while the first still fades in and nothing runs: it runs at once.
    Animate3D* a = Animate3D::create(walk);
    Animate3D* b = Animate3D::create(idle);
    Animate3D* c = Animate3D::create(idle);
    a->startWithTarget(sprite);
    b->startWithTarget(sprite);
    a->stop();
    c->startWithTarget(sprite);
    EXPECT_EQ(Animate3D::getRunningAction(sprite), c) << "c displaced nothing";
    EXPECT_EQ(Animate3D::getFadeInAction(sprite), nullptr) << "b is dropped from the fade-in map";
    b->stop();
    c->stop();
}

TEST_F(Animate3DTest, CurvesWithoutBonesDriveNamedNodes) {
    Node* holder = Node::create();
    Node* tip = Node::create();
    tip->setName("tip");
    holder->addChild(tip);
    Animate3D* animate = Animate3D::create(walk);
    animate->startWithTarget(holder);
    animate->update(1.0f);
    EXPECT_FLOAT_EQ(tip->getNodeToParentTransform().m[12], 1.0f);
    EXPECT_FLOAT_EQ(tip->getNodeToParentTransform().m[13], 1.0f);
    animate->stop();

    // A sprite without a skeleton binds nothing and still runs its time.
    files->write("flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Sprite3D* flat = Sprite3D::create("flat.obj");
    ASSERT_NE(flat, nullptr);
    Animate3D* idleOnFlat = Animate3D::create(walk);
    idleOnFlat->startWithTarget(flat);
    idleOnFlat->update(0.5f);
    idleOnFlat->stop();
}

TEST_F(Animate3DTest, RunningOnTheSpriteMovesItsPixels) {
    sprite->setPosition3D(Vec3(32, 24, 0));
    sprite->setScale(8);
    EXPECT_FALSE(sprite->isForceDepthWrite());
    sprite->runAction(RepeatForever::create(Animate3D::create(walk)));
    EXPECT_TRUE(sprite->isForceDepthWrite());
    // This frame only starts the action, so the next one counts in full: 1.5 of 2 s is progress
    // 0.75.
    frame();
    frame(1.5f);
    // Three quarters in, low quality takes the nearest key: the tip is one unit right.
    EXPECT_TRUE(isRed(pixelAt(44, 38)));
    EXPECT_TRUE(isBackground(pixelAt(26, 38)));
}
