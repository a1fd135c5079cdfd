/*
 * Checks the progress timer in its radial and bar forms: the vertices it builds, the texture
 * coordinates it picks, what it draws, and the action that animates it. Setting a percentage is
 * what builds the geometry; changing the type throws it away. The tests therefore configure a
 * timer first and set its percentage last. Geometry is read from the vertex data, and the drawing
 * tests read single pixels back.
 */
#include "ember/scene/ProgressTimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "DrawFixture.h"
#include "ember/scene/ActionProgressTimer.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"
#include "support/Colours.h"

using namespace ember;
using draw_test::DrawFixture;
using draw_test::near;
using draw_test::Rgba;

namespace {

using testing_support::kRed;
using testing_support::kNone;

// Exposes the bar change rate, which the timer itself only sets at init.
class TestTimer : public ProgressTimer {
public:
    static TestTimer* create(Sprite* sprite) {
        auto* timer = new TestTimer();
        timer->initWithSprite(sprite);
        timer->autorelease();
        return timer;
    }
    // Writes the field and nothing more, so vertices already built stay as they are. Call it
    // before setPercentage.
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    Tex2F texCoordOf(const Vec2& alpha) const { return textureCoordFromAlphaPoint(alpha); }
};

class ProgressTimerTest : public DrawFixture {
protected:
    // A 32 x 32 point sprite filling the view, so vertex positions are alpha x 32.
    TestTimer* timer(Rgba color = kRed) {
        Sprite* sprite = Sprite::createWithTexture(solid(kSize, kSize, color));
        TestTimer* t = TestTimer::create(sprite);
        // Centred in the view, so a point of the sprite and the pixel of the same coordinates
        // coincide.
        t->setPosition(kSize / 2.f, kSize / 2.f);
        return t;
    }
    // Does no bounds check: i must be below the vertex count, and there must be geometry at all.
    static Vec2 position(const ProgressTimer* t, int i) { return t->getVertexData()[i].position; }
};

TEST_F(ProgressTimerTest, RadialGeometry) {
    struct Case {
        float percent;
        int vertices; // 0: either count (the hit lies on two edges)
        Vec2 hit;     // in points of the 32 x 32 sprite
    };
    // The sweep starts at the top and runs clockwise. The vertices are the midpoint, topMid, each
    // corner passed and the hit, so 50 percent passes two corners and has 5 vertices.
    const Case cases[] = {
        {0.f, 3, {16, 32}},   // midpoint, topMid twice
        {12.5f, 0, {32, 32}}, // exactly the top-right corner
        {25.f, 4, {32, 16}},  // right edge
        {50.f, 5, {16, 0}},   // bottom edge
        {75.f, 6, {0, 16}},   // left edge
        {100.f, 7, {16, 32}}, // all four corners, back to topMid
    };
    TestTimer* t = timer();
    t->setPercentage(60.f); // so 0 is a change too
    for (const Case& c : cases) {
        t->setPercentage(c.percent);
        // At 12.5 percent the hit is the corner itself, which may or may not be counted as passed
        // as well, so the count is left open.
        if (c.vertices) ASSERT_EQ(t->getVertexDataCount(), c.vertices) << c.percent << "%";
        // Whatever the count, the hit is the last vertex.
        const Vec2 last = position(t, t->getVertexDataCount() - 1);
        EXPECT_NEAR(last.x, c.hit.x, 1e-3) << c.percent << "%";
        EXPECT_NEAR(last.y, c.hit.y, 1e-3) << c.percent << "%";
        EXPECT_EQ(position(t, 0), Vec2(16, 16));
        EXPECT_EQ(position(t, 1), Vec2(16, 32));
    }
    t->setPercentage(25.f);
    EXPECT_EQ(position(t, 2), Vec2(32, 32)); // the top-right corner swept
}

TEST_F(ProgressTimerTest, PercentageIsClamped) {
    TestTimer* t = timer();
    const std::pair<float, float> cases[] = {{150.f, 100.f}, {-5.f, 0.f}, {42.f, 42.f}};
    for (const auto& c : cases) {
        t->setPercentage(c.first);
        EXPECT_FLOAT_EQ(t->getPercentage(), c.second) << c.first;
    }
    t->setMidpoint(Vec2(-1.f, 2.f));
    // Each component is clamped to 0..1 by itself.
    EXPECT_EQ(t->getMidpoint(), Vec2(0.f, 1.f));
}

TEST_F(ProgressTimerTest, BarGeometry) {
    struct Case {
        Vec2 midpoint, rate;
        float percent;
        float minX, maxX, minY, maxY; // fractions of the sprite
    };
    // Along an axis the bar covers 1 - rate + rate x percent of the sprite: rate 1 at 50 percent
    // gives half, rate 0 gives the full side. The midpoint decides where that part lies: 0 at the
    // low edge, 1 at the high edge, 0.5 centred.
    const Case cases[] = {
        {{0.f, 0.5f}, {1.f, 0.f}, 50.f, 0.f, 0.5f, 0.f, 1.f},
        {{1.f, 0.5f}, {1.f, 0.f}, 50.f, 0.5f, 1.f, 0.f, 1.f}, // min pushed back after max was clamped
        {{0.5f, 0.5f}, {1.f, 1.f}, 50.f, 0.25f, 0.75f, 0.25f, 0.75f},
        {{0.5f, 0.f}, {0.f, 1.f}, 25.f, 0.f, 1.f, 0.f, 0.25f},
    };
    for (const Case& c : cases) {
        // A fresh timer for each row, so no geometry or setting carries over from the row before.
        TestTimer* t = timer();
        t->setType(ProgressTimer::Type::BAR);
        t->setMidpoint(c.midpoint);
        t->setBarChangeRate(c.rate);
        t->setPercentage(c.percent);
        ASSERT_EQ(t->getVertexDataCount(), 4);
        // Strip order: (min.x, max.y), (min.x, min.y), (max.x, max.y), (max.x, min.y).
        const float s = kSize;
        // In the third row the quarter and three quarter bounds become 8 and 24 points.
        EXPECT_EQ(position(t, 0), Vec2(c.minX * s, c.maxY * s)) << c.midpoint.x << "," << c.midpoint.y;
        EXPECT_EQ(position(t, 1), Vec2(c.minX * s, c.minY * s));
        EXPECT_EQ(position(t, 2), Vec2(c.maxX * s, c.maxY * s));
        EXPECT_EQ(position(t, 3), Vec2(c.maxX * s, c.minY * s));
    }
}

TEST_F(ProgressTimerTest, TypeChangeDropsGeometryUntilTheNextChange) {
    TestTimer* t = timer();
    // Creating a timer builds no vertices yet.
    EXPECT_EQ(t->getVertexData(), nullptr);
    t->setPercentage(30.f);
    // 30 percent is 108 degrees, past the corner at 45 but short of the one at 135: midpoint,
    // topMid, one corner and the hit.
    EXPECT_EQ(t->getVertexDataCount(), 4);
    t->setType(ProgressTimer::Type::BAR);
    EXPECT_EQ(t->getVertexData(), nullptr);
    // Drawing without vertices must be harmless and add no draw.
    EXPECT_EQ(drawFrame(t), 0);
    t->setPercentage(40.f);
    EXPECT_EQ(t->getVertexDataCount(), 4);
}

TEST_F(ProgressTimerTest, RotatedFramesSwapTheTextureAxes) {
    Texture2D* sheet = solid(64, 64, kRed);
    Sprite* sprite = Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(sheet, Rect(0, 0, 16, 32), true, Vec2::ZERO, Size(16, 32)));
    TestTimer* t = TestTimer::create(sprite);
    const TexturedQuad quad = sprite->getQuad();
    // Moving along x of the sprite moves along v of the rotated texture rectangle.
    const Tex2F a = t->texCoordOf(Vec2(1.f, 0.f));
    // Expected values come from the sprite's own quad. Unrotated, alpha (1, 0) would take u from
    // the right side and v from the bottom; here the two are exchanged.
    EXPECT_FLOAT_EQ(a.u, quad.bottomLeft.texCoord.u);
    EXPECT_FLOAT_EQ(a.v, quad.topRight.texCoord.v);
    const Tex2F b = t->texCoordOf(Vec2(0.f, 1.f));
    EXPECT_FLOAT_EQ(b.u, quad.topRight.texCoord.u);
    EXPECT_FLOAT_EQ(b.v, quad.bottomLeft.texCoord.v);
}

TEST_F(ProgressTimerTest, RadialQuarterDrawsTheTopRightQuadrant) {
    TestTimer* t = timer();
    t->setPercentage(25.f);
    // Resets the counters so that the vertex count below belongs to this draw alone.
    renderer()->clearDrawStats();
    EXPECT_EQ(drawFrame(t), 1);
    EXPECT_EQ(renderer()->getDrawnVertices(), 4);
    // The four sample points are the centres of the quadrants, with y counted upwards.
    EXPECT_TRUE(near(pixel(24, 24), kRed));
    EXPECT_TRUE(near(pixel(8, 24), kNone));
    EXPECT_TRUE(near(pixel(8, 8), kNone));
    EXPECT_TRUE(near(pixel(24, 8), kNone));

    // Three quarters: only the top-left quadrant stays empty.
    t->setPercentage(75.f);
    // Empties the view, so the pixels read next come from the second draw only.
    clear();
    drawFrame(t);
    EXPECT_TRUE(near(pixel(24, 8), kRed));
    EXPECT_TRUE(near(pixel(8, 8), kRed));
    EXPECT_TRUE(near(pixel(8, 24), kNone));
}

TEST_F(ProgressTimerTest, BarDrawsTheCoveredPartInTheSpritesColour) {
    // A white texture leaves the tint unchanged, so the pixels show the timer's colour itself.
    TestTimer* t = timer({255, 255, 255, 255});
    t->setType(ProgressTimer::Type::BAR);
    t->setMidpoint(Vec2(0.f, 0.5f));
    t->setBarChangeRate(Vec2(1.f, 0.f));
    t->setColor(Color3B(0, 0, 255));
    t->setPercentage(50.f);
    EXPECT_EQ(t->getColor(), Color3B(0, 0, 255));
    EXPECT_EQ(drawFrame(t), 1);
    // Half the width from the left edge covers x below 16: the samples at 4 and 12 are inside,
    // near the top and the bottom, and 20 is outside.
    EXPECT_TRUE(near(pixel(4, 28), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(12, 2), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(20, 16), kNone));
}

TEST_F(ProgressTimerTest, ProgressToMovesFromTheStartValue) {
    TestTimer* t = timer();
    // The action starts from the value the timer holds when startWithTarget is called.
    t->setPercentage(20.f);
    ProgressTo* action = ProgressTo::create(2.f, 100.f);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->reverse(), nullptr);
    action->startWithTarget(t);
    action->step(0.f);
    action->step(1.f);
    // Half of the two seconds covers half of the way from 20 to 100: 20 + 40 = 60.
    EXPECT_FLOAT_EQ(t->getPercentage(), 60.f);
    action->step(1.f);
    EXPECT_FLOAT_EQ(t->getPercentage(), 100.f);
    EXPECT_TRUE(action->isDone());

    // Cloned after the action has finished, yet the copy must run from its beginning.
    ProgressTo* copy = action->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.f);
    t->setPercentage(0.f);
    copy->startWithTarget(t);
    copy->step(0.f);
    copy->step(1.f);
    // The copy starts from the new value 0, not from the 20 of the first run, so half way is 50.
    EXPECT_FLOAT_EQ(t->getPercentage(), 50.f);
}

} // namespace
