/*
 * Plays battle effects on a world without a map and checks what they leave behind. The fixture
 * puts the world on a running scene, then the tests count sprites before and after an effect's
 * life, read the rotation and place of the new nodes, or compare drawn pixels. Time moves only
 * through the frames a test asks for.
 */
#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "game/battle/HelloWorld.h"

namespace {

// A bare world on stage: no map, so nothing but the effects draws.
class EffectTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        makeWorld();
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(world);
        director->runWithScene(scene);
        // A frame of zero length puts the scene on stage without using up any time.
        frame(0.0f);
    }
    // Counts the children of both parents, so only the difference between two calls says anything
    // about an effect.
    ssize_t sprites() const {
        return static_cast<ssize_t>(world->unitNode->getChildrenCount() + world->getChildrenCount());
    }
    void run(float seconds) {
        int count = 0;
        // A part step counts as a whole one: 0.05 s gives two steps.
        for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f) ++count;
        undrawnFrames(count, 1.0f / 30.0f);
    }
};

TEST_F(EffectTest, EachEffectMakesItsSpritesAndTakesThemAway) {
    struct Case {
        int id;
        ssize_t sprites;
    };
    // Pairs of effect id and sprites expected; 7 and -1 must add none.
    const Case cases[] = {
        {2, 1},  {3, 1},  {15, 1}, {16, 7},  {17, 9},  {18, 1},  {20, 2}, {25, 2}, {21, 1},
        {22, 1}, {27, 1}, {24, 8}, {26, 16}, {28, 10}, {29, 12}, {7, 0},  {-1, 0},
    };
    const ember::Vec2 at(200.0f, 150.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ssize_t before = sprites();
        world->showEffect(c.id, at, 30.0f);
        EXPECT_EQ(sprites(), before + c.sprites);
        // The longest, the purple balls, last about 3.5 s.
        run(3.6f);
        EXPECT_EQ(sprites(), before);
    }
}

TEST_F(EffectTest, RotationsAndPlaces) {
    // New nodes are found by index from here, which holds as no frame runs in between to reorder
    // the children.
    const size_t first = world->unitNode->getChildrenCount();
    world->showEffect(15, {100, 100}, 180.0f);
    world->showEffect(27, {100, 100}, 45.0f);
    world->showEffect(17, {300, 300}, 0.0f);
    const auto& children = world->unitNode->getChildren();
    ASSERT_EQ(children.size(), first + 3);
    EXPECT_EQ(children.at(first + 0)->getRotation(), 180.0f); // the hit turns with the angle
    EXPECT_EQ(children.at(first + 1)->getRotation(), -90.0f); // 27 always points down
    // The sprite hangs from its bottom centre, 49 below the given point: y is 251.
    EXPECT_EQ(children.at(first + 2)->getPosition(), ember::Vec2(300.0f, 300.0f - 49.0f));
    EXPECT_EQ(children.at(first + 2)->getAnchorPoint(), ember::Vec2(0.5f, 0.0f));
    EXPECT_EQ(children.at(first + 2)->getLocalZOrder(), 11);

    // The laser spans the two points.
    world->showLaser({100, 100}, {300, 100});
    ember::Node* beam = world->unitNode->getChildren().back();
    // Keeps the beam alive after its removal, so that its parent can still be read.
    beam->retain();
    EXPECT_EQ(beam->getPosition(), ember::Vec2(100, 100));
    EXPECT_NEAR(beam->getBoundingBox().size.width, 200.0f, 0.5f);
    EXPECT_NEAR(beam->getRotation(), 0.0f, 0.2f);
    run(0.6f);
    EXPECT_EQ(beam->getParent(), nullptr);
    beam->release();
}

TEST_F(EffectTest, AnExplosionIsDrawn) {
    const ember::Vec2 screen(160.0f, 120.0f);
    // Pixels are read in screen coordinates, but effects are placed in those of the unit node.
    const ember::Vec2 at = world->unitNode->convertToNodeSpace(screen);
    frame(1.0f / 60.0f);
    const auto dark = pixelAt(160, 120);
    world->showEffect(2, at, 0.0f);
    frame(0.0f);
    frame(1.0f / 60.0f);
    const auto lit = pixelAt(160, 120);
    // The hot core of the first frame: bright, red over blue.
    EXPECT_GT(lit[0], dark[0] + 150);
    EXPECT_GT(lit[0], lit[2]);
    // Outside its 64-point frame (scale 0.7) nothing changed.
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(160 + 110, 120), dark));
    run(0.7f);
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(160, 120), dark));
}

} // namespace
