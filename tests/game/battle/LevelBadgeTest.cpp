/*
 * Checks the level marker that a levelled unit carries in the battle world, the base point it sits
 * on, and the short-lived sprites added on a level-up. The fixture builds a small one-stage world,
 * and tests spawn units straight into it, then step it through world updates, unit updates or
 * drawn frames. Marker colour comes from a global hook, which a test may install and the teardown
 * clears. Checks read the scene graph directly and, for the marker, also count pixels of the drawn
 * image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

namespace {

class LevelBadgeTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto unit = grid(12, 8);
        unit[0][0] = 62;
        writeMap("stage1.tmx", 12, 8, {{"unit", unit}, {"stage", grid(12, 8, 1)}, {"soil", grid(12, 8, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        // With no offset and a scale of 1, world points such as {200, 120} are also the
        // coordinates in the world's parent.
        world->setPosition(ember::Vec2::ZERO);
        world->setScale(1.0f);
        removeBirds();
    }
    void TearDown() override {
        // The hook may hold a reference to a local of the finished test body, so it goes before
        // the base teardown can run anything that calls it.
        GameLinks::get().tierColor = nullptr;
        BattleTest::TearDown();
    }
    EnemyBase* spawn(int type, int level, ember::Vec2 at, bool building = false) {
        EnemyBase* unit =
            world->createUnit(type, 0, building, at, GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        // The level is set only after creation, so nothing done inside createUnit can depend on
        // it; the marker is expected after the next world update.
        unit->level = level;
        return unit;
    }
    // Counts nearly pure magenta in four-byte pixels, with slack for blended edges: (200, 40, 200)
    // counts, (170, 0, 170) does not.
    int magentaPixels() {
        const std::vector<uint8_t> pixels = gl->readPixels();
        int count = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i] > 180 && pixels[i + 1] < 60 && pixels[i + 2] > 180) ++count;
        return count;
    }
};

TEST_F(LevelBadgeTest, LevelledUnitsGetATurningTintedRing) {
    std::vector<int> asked;
    GameLinks::get().tierColor = [&asked](int level) {
        asked.push_back(level);
        return ember::Color3B(255, 0, 255);
    };
    EnemyBase* plain = spawn(1, 0, {80, 120});
    EnemyBase* veteran = spawn(1, 2, {200, 120});
    EnemyBase* farm = spawn(9, 3, {260, 60}, true);
    world->updateWorld(1.0f / 30);
    EXPECT_EQ(plain->overheadMarker, nullptr);
    EXPECT_EQ(farm->overheadMarker, nullptr);
    ember::Node* badge = veteran->overheadMarker;
    ASSERT_NE(badge, nullptr);
    // One entry, 2, shows that neither the level 0 unit nor the level 3 building asked for a
    // colour.
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(badge->getParent(), world);
    EXPECT_EQ(badge->getPosition(), veteran->getBasePoint());
    EXPECT_FLOAT_EQ(badge->getScaleX(), 1.0f);
    // The squash is on the parent and the rotation on the child, so the ring turns while its
    // flattened outline stays level.
    EXPECT_FLOAT_EQ(badge->getScaleY(), 0.5f);
    ASSERT_EQ(badge->getChildrenCount(), 1u);
    auto* ring = static_cast<ember::Sprite*>(badge->getChildren().at(0));
    EXPECT_EQ(ring->getLocalZOrder(), -1);
    EXPECT_FLOAT_EQ(ring->getScaleX() * ring->getContentSize().width, 1.2f * veteran->getContentSize().width);

    // Drawn for real under the unit, and turning half a turn a second.
    for (int i = 0; i < 30; ++i) frame(1.0f / 60);
    EXPECT_GT(magentaPixels(), 20);
    // 30 frames of 1/60 s make 0.5 s, at 180 degrees a second 90; one frame is 3 degrees, so the
    // tolerance covers under three frames.
    EXPECT_NEAR(ring->getRotation(), 90.0f, 8.0f);

    // The badge walks along under the unit.
    world->moveUnitToPoint(veteran, {230, 120});
    // Only the unit is updated here, not the world, so the unit's own update must carry the badge
    // along.
    for (int i = 0; i < 3; ++i) veteran->updateUnit(0.01f);
    EXPECT_NE(veteran->getPosition(), ember::Vec2(200, 120));
    EXPECT_EQ(badge->getPosition(), veteran->getBasePoint());

    // A dead unit takes its badge out of the world.
    world->onUnitDied(veteran);
    EXPECT_EQ(veteran->overheadMarker, nullptr);
    frame(1.0f / 60);
    EXPECT_EQ(magentaPixels(), 0);
}

TEST_F(LevelBadgeTest, BuildingsSitTheirBadgePointLower) {
    const float z = world->unitScale;
    struct Case {
        int type;
        ember::Vec2 offset;
    };
    EnemyBase* unit = spawn(1, 0, {300, 300});
    EXPECT_EQ(unit->getBasePoint(), ember::Vec2(300, 300));
    // Offsets grow with the unit scale: at a scale of 0.5, type 5 would sit at (300, 260) and type
    // 6 at (295, 273).
    for (const Case& c : {Case{5, {0, -80 * z}}, Case{12, {0, -80 * z}}, Case{6, {-10 * z, -54 * z}}}) {
        EnemyBase* building = spawn(c.type, 0, {300, 300}, true);
        EXPECT_EQ(building->getBasePoint(), ember::Vec2(300, 300) + c.offset) << c.type;
    }
    EnemyBase* farm = spawn(9, 0, {300, 300}, true);
    // The farm's drop depends on its image height: a height of 150 gives 25 - 75 = -50, times the
    // scale.
    EXPECT_FLOAT_EQ(farm->getBasePoint().y, 300 + (25 - farm->getContentSize().height / 2) * z);
}

TEST_F(LevelBadgeTest, LevelUpDecorationsComeAndGo) {
    struct Case {
        int kind;
        size_t sprites;
    };
    EnemyBase* unit = spawn(1, 1, {200, 120});
    // Kinds 10 and 15 lie just outside the handled range and must add nothing.
    for (const Case& c : {Case{11, 2}, Case{12, 1}, Case{13, 18}, Case{14, 80}, Case{10, 0}, Case{15, 0}}) {
        const size_t before = world->unitNode->getChildrenCount();
        unit->addWingEffect(c.kind, 0.2f);
        const size_t added = world->unitNode->getChildrenCount() - before;
        EXPECT_EQ(added, c.sprites) << c.kind;
        // Every decoration waits hidden for its delay.
        for (size_t i = before; i < world->unitNode->getChildrenCount(); ++i)
            EXPECT_EQ(world->unitNode->getChildren().at(i)->getOpacity(), 0) << c.kind;
        // Five seconds, far beyond the 0.2 s delay, for the sprites to play out and remove
        // themselves.
        for (int i = 0; i < 150; ++i) frame(1.0f / 30);
        EXPECT_EQ(world->unitNode->getChildrenCount(), before) << c.kind;
    }

    // The glow swells to 2.5 times and shows fully once its delay is over.
    unit->addWingEffect(12, 0.1f);
    ember::Node* glow = world->unitNode->getChildren().back();
    // 12 frames are 0.4 s: 0.1 s of delay and 0.3 s to swell, short enough that the glow is still
    // there to inspect.
    for (int i = 0; i < 12; ++i) frame(1.0f / 30);
    EXPECT_NEAR(glow->getScale(), 2.5f, 0.01f);
    EXPECT_EQ(glow->getOpacity(), 255);
    EXPECT_EQ(glow->getLocalZOrder(), -1);
}

} // namespace
