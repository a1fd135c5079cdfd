/*
 * Packs folders of frame descriptions into one sheet image and its plist with pack_sheet.py, then
 * reads them back through the engine's frame cache. The usual path is to write the sources, pack,
 * add the plist to SpriteFrameCache, and then look frames up by name or draw them as sprites.
 * Further tests cover glyph frames, error messages, and animations that make_animations.py builds
 * from the frames of a packed sheet.
 */
#include <gtest/gtest.h>

#include <string>

#include "ember/scene/Animation.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/AnimationFrame.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"
#include "tools/bundle/BundleToolFixture.h"

namespace {

using widget_test::sameSize;

class SheetPackerTest : public bundle_test::BundleToolFixture {
protected:
    // A two-frame sheet: a drawn frame with an anchor and a frame copied from a small PNG.
    void writeTwoFrameSheet() {
        // A line gives the frame's name, its size, an optional anchor, then a recipe and its
        // settings. The file recipe takes its image from the same folder as frames.txt.
        source("src/frames.txt",
               "# a comment line\n"
               "unitStand0.png 24x30 anchor=0.5,0.2 rect color=ff0000\n"
               "mark.png 6x10 file file=mark.png   # a trailing comment\n");
        // This colour has three different channel values, so a swapped channel or a pixel from the
        // red frame would be noticed.
        writePng("src/mark.png", 6, 10, [](int, int) { return std::array<uint8_t, 4>{20, 200, 40, 255}; });
    }

    // The output paths are the same whatever the folder, so a test loads out/sheet.plist after any
    // successful pack.
    bool pack(const std::string& folder = "src") {
        return runTool("pack_sheet.py", {path(folder), path("out/sheet.png"), path("out/sheet.plist")});
    }

    // Gives null for a name the cache does not hold; one test relies on this to show that a frame
    // was not made. Add the sheet's plist to the cache first.
    ember::SpriteFrame* cachedFrame(const std::string& name) {
        return ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    }
};

TEST_F(SheetPackerTest, FramesKeepTheirSizesAndAnchorsThroughTheFrameCache) {
    writeTwoFrameSheet();
    ASSERT_TRUE(pack()) << toolErrors;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path("out/sheet.plist"));

    ember::SpriteFrame* unit = cachedFrame("unitStand0.png");
    ember::SpriteFrame* mark = cachedFrame("mark.png");
    ASSERT_TRUE(unit && mark);
    EXPECT_TRUE(sameSize(unit->getOriginalSize(), ember::Size(24, 30)));
    // The rectangle fills its whole frame, so there is nothing to trim and the area in the sheet
    // equals the original size.
    EXPECT_TRUE(sameSize(unit->getRect().size, ember::Size(24, 30)));
    EXPECT_TRUE(sameSize(mark->getOriginalSize(), ember::Size(6, 10)));
    ASSERT_TRUE(unit->hasAnchorPoint());
    EXPECT_FLOAT_EQ(unit->getAnchorPoint().x, 0.5f);
    EXPECT_FLOAT_EQ(unit->getAnchorPoint().y, 0.2f);
    EXPECT_FALSE(mark->hasAnchorPoint());
    EXPECT_EQ(unit->getTexture(), mark->getTexture()) << "both frames on one sheet";
}

TEST_F(SheetPackerTest, EachFrameDrawsItsOwnPixels) {
    writeTwoFrameSheet();
    ASSERT_TRUE(pack()) << toolErrors;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path("out/sheet.plist"));

    ember::Sprite* unit = ember::Sprite::createWithSpriteFrameName("unitStand0.png");
    ember::Sprite* mark = ember::Sprite::createWithSpriteFrameName("mark.png");
    ASSERT_TRUE(unit && mark);
    unit->setPosition(16, 32);
    // The mark's frame carries no anchor, so the centre is set here. The 6 x 10 sprite then covers
    // x 45 to 51 and y 27 to 37 around the sampled point (48, 32).
    mark->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
    mark->setPosition(48, 32);
    scene->addChild(unit);
    scene->addChild(mark);
    frame();

    const auto red = pixelAt(16, 32);
    EXPECT_GT(red[0], 240);
    EXPECT_LT(red[1], 15);
    const auto green = pixelAt(48, 32);
    EXPECT_NEAR(green[0], 20, 3);
    EXPECT_NEAR(green[1], 200, 3);
    EXPECT_NEAR(green[2], 40, 3);
}

// A unit's figure is kept trimmed to what it draws: the frame keeps its size and its pixels
// their place, and its rectangle in the sheet holds the figure alone.
TEST_F(SheetPackerTest, AFigureFrameIsTrimmedToItsFigureAndDrawnInPlace) {
    source("src/frames.txt", "unit.png 32x40 figure race=human tool=none pose=stand0\n");
    ASSERT_TRUE(pack()) << toolErrors;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path("out/sheet.plist"));
    ember::SpriteFrame* figure = cachedFrame("unit.png");
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(sameSize(figure->getOriginalSize(), ember::Size(32, 40)));
    // Less than 24 of the frame's 32 columns may remain, so more than 8 empty ones must have been
    // cut away.
    EXPECT_LT(figure->getRect().size.width, 24.0f);
    EXPECT_LT(figure->getRect().size.height, 40.0f);

    ember::Sprite* unit = ember::Sprite::createWithSpriteFrameName("unit.png");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(sameSize(unit->getContentSize(), ember::Size(32, 40)));
    // With the anchor at the lower left corner and the position at (10, 10), a point in the frame
    // is found on screen by adding 10 to each coordinate.
    unit->setAnchorPoint(ember::Vec2::ZERO);
    unit->setPosition(10, 10);
    scene->addChild(unit);
    frame();
    // The body stands in the middle of the frame, a third of its height up; its upper left
    // corner is empty.
    const auto body = pixelAt(10 + 16, 10 + 19);
    const auto corner = pixelAt(10 + 1, 10 + 38);
    // The frame covers x 10 to 42 and y 10 to 50, so this point is outside it and shows the bare
    // background.
    const auto background = pixelAt(60, 60);
    EXPECT_NE(body, background);
    EXPECT_EQ(corner, background);
}

TEST_F(SheetPackerTest, GlyphDesignsGiveRegularAndBoldFramesOfOneHeight) {
    // Each design has eight rows, blank ones included, though the widths differ: the space is two
    // columns and the others three. A character is named by itself or, like the space, by its
    // hexadecimal code.
    source("font/glyphs.txt",
           "char a\n.X.\nX.X\nXXX\nX.X\nX.X\n...\n...\n...\n"
           "char 0x20\n..\n..\n..\n..\n..\n..\n..\n..\n"
           "char /\n..X\n..X\n.X.\n.X.\nX..\nX..\n...\n...\n");
    source("font/frames.txt", "glyphs glyphs.txt pixel=2\n");
    ASSERT_TRUE(pack("font")) << toolErrors;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path("out/sheet.plist"));

    // A doubled name is the bold form. a.png comes first on purpose: its own assertion has passed
    // before its height is used to measure the others.
    for (const char* name : {"a.png", "aa.png", "space.png", "slash.png", "slashslash.png"}) {
        ember::SpriteFrame* glyph = cachedFrame(name);
        ASSERT_TRUE(glyph) << name;
        EXPECT_FLOAT_EQ(glyph->getOriginalSize().height, cachedFrame("a.png")->getOriginalSize().height) << name;
    }
    EXPECT_FALSE(cachedFrame("spacespace.png")) << "a bold text draws the plain space";
    EXPECT_GT(cachedFrame("aa.png")->getOriginalSize().width, cachedFrame("a.png")->getOriginalSize().width);
}

TEST_F(SheetPackerTest, BadSourcesFailWithTheirLine) {
    struct Case {
        const char* what;
        const char* frames;
        const char* expected;
    };
    // Each entry pairs a faulty frames.txt with a part of the message expected for it. m.png is
    // listed as 5x5 while the file written below is 3x3, and none.png is not written at all.
    const Case cases[] = {
        {"a name listed twice", "a.png 4x4 rect\na.png 4x4 rect\n", "already listed"},
        {"no size", "a.png big rect\n", "not a size"},
        {"an unknown recipe", "a.png 4x4 sparkle\n", "unknown recipe"},
        {"a source image of another size", "m.png 5x5 file file=m.png\n", "is 3x3"},
        {"a missing source image", "n.png 3x3 file file=none.png\n", "no source image"},
    };
    source("bad/frames.txt", "");
    writePng("bad/m.png", 3, 3, [](int, int) { return std::array<uint8_t, 4>{0, 0, 0, 255}; });
    for (const Case& c : cases) {
        source("bad/frames.txt", c.frames);
        EXPECT_FALSE(pack("bad")) << c.what;
        EXPECT_NE(toolErrors.find(c.expected), std::string::npos) << c.what << ": " << toolErrors;
        // The message must also name the source file, so that the person editing it can find the
        // entry.
        EXPECT_NE(toolErrors.find("frames.txt:"), std::string::npos) << c.what << ": " << toolErrors;
    }
}

TEST_F(SheetPackerTest, AnimationsNameFramesOfTheSheets) {
    writeTwoFrameSheet();
    ASSERT_TRUE(pack()) << toolErrors;
    // The first frame is named again at the end, so three frames are expected below: a repeated
    // name counts each time.
    source("anims.txt", "unitStand 0.25 1 unitStand0.png mark.png unitStand0.png\n");
    ASSERT_TRUE(
        runTool("make_animations.py", {path("anims.txt"), path("out/animations.plist"), path("out/sheet.plist")}))
        << toolErrors;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path("out/sheet.plist"));
    ember::AnimationCache::getInstance()->addAnimationsWithFile(path("out/animations.plist"));

    ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation("unitStand");
    ASSERT_TRUE(animation);
    EXPECT_FLOAT_EQ(animation->getDelayPerUnit(), 0.25f);
    ASSERT_EQ(animation->getFrames().size(), 3u);
    // Compares pointers: the animation must use the very frame the cache holds, not an equal copy.
    EXPECT_EQ(animation->getFrames().at(1)->getSpriteFrame(), cachedFrame("mark.png"));
    // Drops the shared cache so that unitStand does not linger into other tests. The animation
    // pointer is not used after this.
    ember::AnimationCache::destroyInstance();

    // unitRun0.png is not in the packed sheet, whose plist the tool is given to check names
    // against.
    source("anims.txt", "unitRun 0.1 1 unitRun0.png\n");
    EXPECT_FALSE(
        runTool("make_animations.py", {path("anims.txt"), path("out/animations.plist"), path("out/sheet.plist")}));
    EXPECT_NE(toolErrors.find("unitRun0.png is no frame"), std::string::npos) << toolErrors;
}

} // namespace
