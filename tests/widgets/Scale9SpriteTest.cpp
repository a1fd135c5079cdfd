/*
 * Tests how a nine-slice sprite works out its centre rectangle and insets, and what it then draws.
 * Images are written to disk first and loaded through one of the init calls; insets and centre can
 * be read straight away, while pixel checks need the sprite in the scene and a frame drawn. The
 * sums rest on one rule: left inset, centre width and right inset add up to the image's width, and
 * likewise for the height. Other tests switch between sliced and simple drawing, change the shader
 * state and copy one sprite to another.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/widgets/Scale9Sprite.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Scale9Sprite;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::kBlack;
using widget_test::sameColour;
using widget_test::sameRect;

namespace {


class Scale9SpriteTest : public widget_test::WidgetSceneFixture {
protected:
    std::string solid(const std::string& name, int width, int height) {
        writePng(name, width, height, [](int, int) { return kBlue; });
        return name;
    }

    // Corners red, edges green, centre blue: three cells of a third each way.
    std::string nineCells(const std::string& name, int size) {
        // Multiplying before the integer division gives cell numbers 0, 1 and 2: for size 30, x 9
        // is in cell 0, x 10 in cell 1 and x 20 in cell 2. A pixel in the middle cell both ways is
        // blue, one way green, neither way red.
        writePng(name, size, size, [size](int x, int y) {
            const int cx = x * 3 / size, cy = y * 3 / size;
            const bool edgeX = cx == 1, edgeY = cy == 1;
            if (edgeX && edgeY) return kBlue;
            return edgeX || edgeY ? kGreen : kRed;
        });
        return name;
    }

    struct Insets {
        // Distances from the image's four edges to the centre rectangle, not the rectangle itself:
        // a centre of (10, 10, 1, 5) in a 90 x 30 image reads as 10, 10, 79, 15.
        float left, top, right, bottom;
    };
    static Insets insetsOf(const Scale9Sprite* s) {
        return {s->getInsetLeft(), s->getInsetTop(), s->getInsetRight(), s->getInsetBottom()};
    }
};

TEST_F(Scale9SpriteTest, CapInsetsAreClampedToTheImage) {
    struct Case {
        const char* name;
        Rect capInsets;
        Insets expected;
        Rect centre;
    };
    // A start beyond the image falls back to 0 and a size beyond it to 1, each on its own, while
    // the other values are kept. With a width of 200 the right inset is 90 - 10 - 1 = 79. With x
    // 100 it is 90 - 0 - 10 = 80. With y 40 and height 31 the bottom inset is 30 - 0 - 1 = 29.
    const Case cases[] = {
        {"zero insets slice in thirds", Rect::ZERO, {30, 10, 30, 10}, Rect(30, 10, 30, 10)},
        {"width beyond the image becomes 1", Rect(10, 10, 200, 5), {10, 10, 79, 15}, Rect(10, 10, 1, 5)},
        {"x beyond the image becomes 0", Rect(100, 5, 10, 10), {0, 5, 80, 15}, Rect(0, 5, 10, 10)},
        {"height beyond the image becomes 1", Rect(4, 40, 10, 31), {4, 0, 76, 29}, Rect(4, 0, 10, 1)},
    };
    const std::string file = solid("wide.png", 90, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scale9Sprite* sprite = Scale9Sprite::create();
        ASSERT_TRUE(sprite->initWithFile(file, Rect::ZERO, c.capInsets));
        Insets got = insetsOf(sprite);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.right, c.expected.right);
        EXPECT_EQ(got.bottom, c.expected.bottom);
        EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
        EXPECT_TRUE(sameRect(sprite->getCenterRect(), c.centre));
    }
}

TEST_F(Scale9SpriteTest, TrimmedFrameShiftsTheCentreIntoItsRect) {
    const std::string file = solid("sheet.png", 64, 32);
    Texture2D* texture = director->getTextureCache()->addImage(file);
    ASSERT_NE(texture, nullptr);
    struct Case {
        const char* name;
        Rect capInsets;
        Rect centre;
    };
    // A 60 x 20 rect of a 90 x 30 untrimmed image, offset (5, -2) from the centre:
    // the rect starts 20 points in from the left and 7 down from the top.
    const Case cases[] = {
        {"inside the rect", Rect(30, 10, 30, 10), Rect(10, 3, 30, 10)},
        {"clipped to the rect", Rect(5, 2, 40, 20), Rect(0, 0, 25, 15)},
        {"trimmed away entirely: empty, not negative", Rect(2, 2, 5, 5), Rect(0, 0, 0, 0)},
    };
    // The rect's start follows from (90 - 60) / 2 + 5 = 20 and (30 - 20) / 2 + 2 = 7. Taking that
    // off (30, 10) gives (10, 3). The second centre reaches from x 5 to 45 and y 2 to 22, so after
    // the shift 45 - 20 = 25 by 22 - 7 = 15 points remain. The third ends at x 7, before the rect
    // begins, and nothing is left of it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This local hides the fixture's frame() inside the loop; the centre is read without
        // drawing.
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, Rect(0, 0, 60, 20), false, Vec2(5, -2), Size(90, 30));
        Scale9Sprite* sprite = Scale9Sprite::create();
        ASSERT_TRUE(sprite->initWithSpriteFrame(frame, c.capInsets));
        EXPECT_TRUE(sameRect(sprite->getCenterRect(), c.centre));
    }
}

TEST_F(Scale9SpriteTest, ReloadingKeepsTheInsetsAndRenderingTypesRestoreTheCentre) {
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithFile(solid("wide.png", 90, 30), Rect::ZERO, Rect(10, 5, 20, 10)));
    EXPECT_EQ(sprite->getInsetRight(), 60.f);

    // Left, top and the centre size carry over to an image of another size.
    ASSERT_TRUE(sprite->initWithFile(solid("square.png", 60, 60)));
    // The right and bottom insets are worked out anew from the new size: 60 - 10 - 20 = 30 and 60
    // - 5 - 10 = 45. Before, on the 90 x 30 image, the right one was 90 - 10 - 20 = 60.
    Insets got = insetsOf(sprite);
    EXPECT_EQ(got.left, 10.f);
    EXPECT_EQ(got.top, 5.f);
    EXPECT_EQ(got.right, 30.f);
    EXPECT_EQ(got.bottom, 45.f);
    const Rect centre = sprite->getCenterRect();
    EXPECT_TRUE(sameRect(centre, Rect(10, 5, 20, 10)));

    sprite->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    sprite->setCapInsets(Rect(1, 1, 2, 2)); // only stored while simple
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // The stored insets take effect when slicing is switched on again, so the earlier ones have to
    // be put back first; otherwise the centre would come out as (1, 1, 2, 2).
    sprite->setCapInsets(Rect(10, 5, 20, 10));
    sprite->setRenderingType(Scale9Sprite::RenderingType::SLICE);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    EXPECT_TRUE(sameRect(sprite->getCenterRect(), centre));

    // Switching nine-slice off clears the stretch flag too, so a caller who still wants the image
    // scaled has to set that flag again afterwards.
    sprite->setScale9Enabled(false);
    EXPECT_FALSE(sprite->isStretchEnabled());
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
}

TEST_F(Scale9SpriteTest, SlicedImageKeepsItsCornersWhenStretched) {
    // Sliced, the corners keep their 10 points, which puts the centre at 12..52. Simple, each cell
    // doubles to 20 points and the centre is 22..42. The points 16 and 47 lie between those
    // borders, so there the two ways differ: blue when sliced, red when simple.
    struct Probe {
        Vec2 at;
        Colour sliced, simple;
    };
    // A 30 x 30 image stretched to 60 x 60 over (2, 2)-(62, 62).
    const Probe probes[] = {
        {{6, 6}, kRed, kRed},      // corner in both
        {{16, 16}, kBlue, kRed},   // past the 10-point corner: centre when sliced
        {{32, 6}, kGreen, kGreen}, // bottom edge
        {{6, 32}, kGreen, kGreen}, // left edge
        {{32, 32}, kBlue, kBlue},  // centre
        {{47, 47}, kBlue, kRed},   // near the far corner
        {{58, 58}, kRed, kRed},
    };
    const std::string file = nineCells("cells.png", 30);
    for (bool sliced : {true, false}) {
        SCOPED_TRACE(sliced ? "sliced" : "simple");
        Scale9Sprite* sprite = Scale9Sprite::create();
        ASSERT_TRUE(sprite->initWithFile(file, Rect::ZERO, Rect::ZERO));
        sprite->setScale9Enabled(sliced);
        // Has to come after setScale9Enabled, which turns stretching off when given false. In the
        // other order the simple sprite would lose the flag and not be scaled to 60 x 60.
        sprite->setStretchEnabled(true);
        sprite->setPreferredSize(Size(60, 60));
        sprite->setPosition(Vec2(32, 32));
        scene->addChild(sprite);
        frame();
        for (const Probe& p : probes)
            EXPECT_TRUE(sameColour(pixelAt(int(p.at.x), int(p.at.y)), sliced ? p.sliced : p.simple))
                << p.at.x << "," << p.at.y;
        sprite->removeFromParent();
    }
}

TEST_F(Scale9SpriteTest, NinePatchImageSkipsItsMarkerBorder) {
    // A 32 x 32 ".9.png": opaque black markers in the top row and left column, blue inside.
    writePng("panel.9.png", 32, 32, [](int x, int y) {
        // The row test comes first, so it also decides the corner pixels at x 0 and x 31, which
        // are clear. The markers cover pixels 11 to 20, the middle ten of the 30 that remain
        // inside the border.
        if (y == 0) return (x >= 11 && x <= 20) ? kBlack : Colour{0, 0, 0, 0};
        if (x == 0) return (y >= 11 && y <= 20) ? kBlack : Colour{0, 0, 0, 0};
        if (x == 31 || y == 31) return Colour{0, 0, 0, 0};
        return kBlue;
    });
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithFile("panel.9.png", Rect::ZERO, Rect(2, 2, 3, 3)));
    ASSERT_TRUE(sprite->getTexture()->hasNinePatchInfo());
    EXPECT_TRUE(sprite->isNinePatch());
    // Dropping one pixel on each side leaves 32 - 2 = 30 points starting at (1, 1), although a
    // zero rect was passed in.
    EXPECT_TRUE(sameRect(sprite->getTextureRect(), Rect(1, 1, 30, 30)));
    const Rect recorded = sprite->getTexture()->getSpriteFrameCapInset(nullptr);
    // The left and top insets come from what the texture recorded from its markers; the 2 and 2
    // passed to initWithFile are not used.
    EXPECT_EQ(sprite->getInsetLeft(), recorded.origin.x);
    EXPECT_EQ(sprite->getInsetTop(), recorded.origin.y);

    // Once a nine-patch, given insets are ignored by later loads.
    Scale9Sprite* reloaded = Scale9Sprite::create();
    ASSERT_TRUE(reloaded->initWithFile("panel.9.png", Rect::ZERO, Rect::ZERO));
    ASSERT_TRUE(reloaded->initWithFile(solid("plain.png", 30, 30), Rect::ZERO, Rect(1, 1, 1, 1)));
    // plain.png has no markers and was loaded with a left inset of 1, yet the value from the first
    // image stays. A sprite that has shown a nine-patch is therefore no blank start for an
    // ordinary image.
    EXPECT_EQ(reloaded->getInsetLeft(), recorded.origin.x);

    sprite->setPreferredSize(Size(60, 60));
    sprite->setPosition(Vec2(32, 32));
    scene->addChild(sprite);
    frame();
    // The sprite covers 2..62 both ways. (20, 61) and (2, 40) lie on the top and left edges, where
    // the black markers would show if the border were drawn; the others are two corners and the
    // centre.
    for (Vec2 at : {Vec2(3, 61), Vec2(20, 61), Vec2(2, 40), Vec2(32, 32), Vec2(61, 3)})
        EXPECT_TRUE(sameColour(pixelAt(int(at.x), int(at.y)), kBlue)) << at.x << "," << at.y;
}

TEST_F(Scale9SpriteTest, StateSwitchesTheShaderOnlyWhenItChanges) {
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->initWithFile(solid("wide.png", 90, 30), Rect::ZERO, Rect::ZERO));
    Texture2D* texture = sprite->getTexture();
    GLProgramState* gray = GLProgramState::getOrCreateWithGLProgramName("ShaderUIGrayScale", texture);
    GLProgramState* normal = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", texture);
    ASSERT_NE(gray, nullptr);
    ASSERT_NE(normal, nullptr);

    sprite->setGLProgramState(gray);
    // The grey shader was set by hand, so the sprite's own state is still NORMAL. Asking for
    // NORMAL again changes nothing, and a hand-set shader survives until the state really changes.
    sprite->setState(Scale9Sprite::State::NORMAL); // unchanged state: the shader is left alone
    EXPECT_EQ(sprite->getGLProgramState(), gray);
    sprite->setState(Scale9Sprite::State::GRAY);
    // Compares the programs and not the state objects, so the sprite is free to use another state
    // object for the same shader.
    EXPECT_EQ(sprite->getGLProgramState()->getGLProgram(), gray->getGLProgram());
    sprite->setState(Scale9Sprite::State::NORMAL);
    EXPECT_EQ(sprite->getGLProgramState()->getGLProgram(), normal->getGLProgram());
}

TEST_F(Scale9SpriteTest, CopyCarriesFrameInsetsStateAndLooks) {
    Scale9Sprite* model = Scale9Sprite::create();
    ASSERT_TRUE(model->initWithFile(solid("wide.png", 90, 30), Rect::ZERO, Rect(10, 5, 20, 10)));
    model->setState(Scale9Sprite::State::GRAY);
    // A size other than the image's 90 x 30, so the copy can't pass by merely loading the same
    // texture. The scale of 2 set below is not part of the content size, which stays 120 x 40.
    model->setPreferredSize(Size(120, 40));
    model->setPosition(Vec2(3, 4));
    model->setScaleX(2.f);
    model->setRotation(30.f);
    model->setColor(Color3B(1, 2, 3));
    model->setOpacity(99);

    Scale9Sprite* copy = Scale9Sprite::create();
    // Writes into a sprite that already exists and has loaded nothing, so texture, insets and
    // state checked below can have come from the model alone.
    model->copyTo(copy);
    EXPECT_EQ(copy->getTexture(), model->getTexture());
    EXPECT_TRUE(sameRect(copy->getCapInsets(), Rect(10, 5, 20, 10)));
    EXPECT_EQ(copy->getState(), Scale9Sprite::State::GRAY);
    EXPECT_TRUE(widget_test::sameSize(copy->getContentSize(), Size(120, 40)));
    EXPECT_EQ(copy->getPosition(), Vec2(3, 4));
    EXPECT_EQ(copy->getScaleX(), 2.f);
    EXPECT_EQ(copy->getRotation(), 30.f);
    EXPECT_EQ(copy->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(copy->getOpacity(), 99);
}

TEST_F(Scale9SpriteTest, ZeroRectFromASpriteTakesTheWholeTexture) {
    Texture2D* texture = director->getTextureCache()->addImage(solid("whole.png", 40, 20));
    ASSERT_NE(texture, nullptr);
    Sprite* source = Sprite::createWithTexture(texture);
    Scale9Sprite* sprite = Scale9Sprite::create();
    ASSERT_TRUE(sprite->init(source, Rect::ZERO, Rect::ZERO));
    EXPECT_TRUE(widget_test::sameSize(sprite->getContentSize(), Size(40, 20)));
    // Zero insets again mean thirds, taken from the 40-point texture width. The division is done
    // in floats, so the inset is about 13.33 and not a whole number.
    EXPECT_EQ(sprite->getInsetLeft(), 40.f / 3);

    Scale9Sprite* updated = Scale9Sprite::create();
    ASSERT_TRUE(updated->updateWithSprite(source, Rect(0, 0, 30, 12), false, Rect(3, 3, 6, 6)));
    EXPECT_TRUE(widget_test::sameSize(updated->getContentSize(), Size(30, 12)));
    // Worked out from the given 30 x 12 rect and not from the 40-point texture: 30 - 3 - 6 = 21.
    EXPECT_EQ(updated->getInsetRight(), 21.f);
    // A null sprite is refused with false, so callers have to check the result.
    EXPECT_FALSE(updated->updateWithSprite(nullptr, Rect(0, 0, 1, 1), false, Rect::ZERO));
}

} // namespace
