/*
 * Tests how a loading bar turns its percentage into pixels, either by cropping its image or, in
 * nine-slice mode, by resizing its renderer. The helpers write a two-colour image, load it into a
 * bar and hang that bar in the scene. A test then sets direction and percent and reads the
 * renderer's rectangle at once, or draws a frame and samples pixels; the pixel checks need that
 * frame. Further cases cover a percentage set early, zero sizes, cloning and creation by name.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "ember/core/ObjectFactory.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/Scale9Sprite.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::LoadingBar;
using ember::ui::Scale9Sprite;
using widget_test::sameSize;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlack;
using widget_test::sameColour;

namespace {


class LoadingBarTest : public widget_test::WidgetSceneFixture {
protected:
    // Red on its left half, green on its right half.
    std::string halves(const std::string& name, int width, int height) {
        // Integer division puts the colour change at width / 2: for 40 pixels, x 0..19 is red and
        // x 20..39 is green.
        writePng(name, width, height, [width](int x, int) { return x < width / 2 ? kRed : kGreen; });
        return name;
    }
    // A bar of the image's size centred on (32, 32).
    LoadingBar* bar(const std::string& image) {
        // The bar is centred on its position, so a 40-point image covers x 32 - 20 = 12 to 52. No
        // frame is drawn here; a test that samples pixels has to call frame() itself.
        LoadingBar* b = LoadingBar::create();
        b->loadTexture(image);
        b->setPosition(Vec2(32, 32));
        scene->addChild(b);
        return b;
    }
};

TEST_F(LoadingBarTest, HalfABarShowsTheImagesLeftHalfFromEitherSide) {
    struct Case {
        const char* name;
        LoadingBar::Direction direction;
        Colour leftHalf, rightHalf;
    };
    const Case cases[] = {
        {"from the left", LoadingBar::Direction::LEFT, kRed, kBlack},
        {"from the right, mirrored", LoadingBar::Direction::RIGHT, kBlack, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingBar* b = bar(halves("bar.png", 40, 10)); // spans x 12..52, y 27..37
        b->setDirection(c.direction);
        b->setPercent(50);
        frame();
        // At 50 percent the 40-point bar fills 20 points: x 12..32 from the left, x 32..52 from
        // the right. Red in both cases means that the crop takes the image's left half whichever
        // end the bar fills from. The samples keep clear of the borders at 12, 32 and 52.
        for (int x : {14, 20, 30}) EXPECT_TRUE(sameColour(pixelAt(x, 32), c.leftHalf)) << "x " << x;
        for (int x : {34, 44, 50}) EXPECT_TRUE(sameColour(pixelAt(x, 32), c.rightHalf)) << "x " << x;
        EXPECT_TRUE(sameColour(pixelAt(32, 40), kBlack));
        EXPECT_EQ(b->getBarRenderer()->isFlippedX(), c.direction == LoadingBar::Direction::RIGHT);
        // Both cases use the same spot, so a bar left in the scene could colour pixels that the
        // next case expects to be black.
        b->removeFromParent();
    }
}

TEST_F(LoadingBarTest, PlainBarCropsTheTextureRectangle) {
    LoadingBar* b = bar(halves("bar.png", 200, 10));
    Scale9Sprite* r = b->getBarRenderer();
    EXPECT_FLOAT_EQ(b->getPercent(), 100.f);
    EXPECT_FLOAT_EQ(r->getTextureRect().size.width, 200.f);
    struct Case {
        float asked, stored, width;
    };
    // The percentage is clamped to 0..100 before it gives a width: 25 gives 200 * 0.25 = 50, 150
    // is stored as 100 and gives 200, -5 is stored as 0 and gives an empty rectangle.
    for (const Case& c : {Case{25, 25, 50}, Case{0, 0, 0}, Case{150, 100, 200}, Case{-5, 0, 0}}) {
        SCOPED_TRACE(c.asked);
        b->setPercent(c.asked);
        EXPECT_FLOAT_EQ(b->getPercent(), c.stored);
        EXPECT_FLOAT_EQ(r->getTextureRect().size.width, c.width);
        EXPECT_FLOAT_EQ(r->getTextureRect().origin.x, 0.f);
    }

    b->setDirection(LoadingBar::Direction::RIGHT);
    // The loop leaves the bar at 0 percent, yet the renderer is pinned to (200, 5), the middle of
    // the right end: the place comes from the full 200 x 10 size, not from the cropped width.
    EXPECT_EQ(r->getAnchorPoint(), Vec2(1, 0.5f));
    EXPECT_EQ(r->getPosition(), Vec2(200, 5));
    EXPECT_TRUE(r->isFlippedX());
}

TEST_F(LoadingBarTest, NineSliceBarStretchesToItsShareOfTheLength) {
    LoadingBar* b = bar(halves("bar.png", 30, 12));
    b->setScale9Enabled(true);
    EXPECT_FALSE(b->isIgnoreContentAdaptWithSize());
    b->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(b->isIgnoreContentAdaptWithSize()) << "nine-slice keeps its own size";
    b->setContentSize(Size(60, 20)); // spans x 2..62, y 22..42
    b->setPercent(50);
    frame();
    EXPECT_FLOAT_EQ(b->getTotalLength(), 60.f);
    // Half of 60 is 30, at the full height of 20. The image is fitted into those 30 points, x
    // 2..32, with both its ends, so x 30 is green; a crop to the left half would be red there.
    EXPECT_TRUE(sameSize(b->getBarRenderer()->getPreferredSize(), Size(30, 20)));
    EXPECT_TRUE(sameColour(pixelAt(4, 32), kRed));
    EXPECT_TRUE(sameColour(pixelAt(30, 32), kGreen)) << "the right slice ends at half the length";
    EXPECT_TRUE(sameColour(pixelAt(36, 32), kBlack));

    b->setScale9Enabled(false);
    EXPECT_TRUE(b->isIgnoreContentAdaptWithSize()) << "the saved ignore-size flag comes back";
}

TEST_F(LoadingBarTest, PercentBeforeTheFirstFittingShowsOnceFitted) {
    LoadingBar* b = LoadingBar::create();
    // Without an image there is no length to take a share of, so the percentage is just stored.
    // Loading the image applies it: 100 * 0.30 = 30.
    b->setPercent(30);
    EXPECT_FLOAT_EQ(b->getTotalLength(), 0.f);
    b->loadTexture(halves("bar.png", 100, 10));
    EXPECT_FLOAT_EQ(b->getBarRenderer()->getTextureRect().size.width, 30.f);

    b->loadTexture("");
    EXPECT_EQ(b->getTextureFile(), "bar.png") << "an empty name changes nothing";
    EXPECT_FLOAT_EQ(b->getBarRenderer()->getTextureRect().size.width, 30.f);
}

TEST_F(LoadingBarTest, BarWithoutAnImageOrASizeHasNoNaNPositions) {
    struct Case {
        const char* name;
        std::string image;
        bool scale9;
        Size size;
    };
    const Case cases[] = {
        {"empty image, sized", "", false, Size(40, 10)},
        {"missing image, sized", "missing.png", false, Size(40, 10)},
        {"missing image, nine-slice, no size", "missing.png", true, Size::ZERO},
        {"image, zero-length bar", "bar.png", false, Size::ZERO},
        {"image, zero-length nine-slice bar", "bar.png", true, Size::ZERO},
    };
    halves("bar.png", 20, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingBar* b = LoadingBar::create();
        b->ignoreContentAdaptWithSize(false);
        b->loadTexture(c.image);
        b->setScale9Enabled(c.scale9);
        b->setContentSize(c.size);
        b->setDirection(LoadingBar::Direction::RIGHT);
        b->setPercent(40);
        scene->addChild(b);
        frame();
        Scale9Sprite* r = b->getBarRenderer();
        // isfinite rejects infinity as well as NaN, so it catches both 40 / 0 and 0 / 0, should a
        // zero width or length end up as a divisor.
        EXPECT_TRUE(std::isfinite(r->getPositionX()) && std::isfinite(r->getPositionY()));
        EXPECT_TRUE(std::isfinite(r->getScaleX()) && std::isfinite(r->getScaleY()));
        EXPECT_TRUE(std::isfinite(r->getContentSize().width));
        b->removeFromParent();
    }
}

TEST_F(LoadingBarTest, CloneShowsTheSamePartOfTheSameImage) {
    LoadingBar* model = bar(halves("bar.png", 40, 10));
    model->setDirection(LoadingBar::Direction::RIGHT);
    model->setPercent(50);
    frame();
    auto* copy = dynamic_cast<LoadingBar*>(model->clone());
    ASSERT_NE(copy, nullptr);
    model->removeFromParent();
    EXPECT_EQ(copy->getDescription(), "LoadingBar");
    EXPECT_FLOAT_EQ(copy->getPercent(), 50.f);
    EXPECT_EQ(copy->getDirection(), LoadingBar::Direction::RIGHT);
    EXPECT_EQ(copy->getTextureFile(), "bar.png");
    EXPECT_FLOAT_EQ(copy->getBarRenderer()->getTextureRect().size.width, 20.f);
    scene->addChild(copy);
    frame();
    // The copy is not positioned here, so these pixels also show that it took over the model's
    // place, x 12..52, of which x 32..52 is filled.
    EXPECT_TRUE(sameColour(pixelAt(20, 32), kBlack));
    EXPECT_TRUE(sameColour(pixelAt(44, 32), kRed));

    // The renderer's rectangle is down to 20 points at this moment. A clone that took this for the
    // image's whole width would stay at 20 instead of growing back to 40.
    copy->setPercent(100);
    EXPECT_FLOAT_EQ(copy->getBarRenderer()->getTextureRect().size.width, 40.f) << "the full image stays known";
}

TEST_F(LoadingBarTest, RegistersWithTheObjectFactory) {
    LoadingBar::registerClass();
    auto* made = dynamic_cast<LoadingBar*>(ObjectFactory::getInstance()->createObject("LoadingBar"));
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->getPercent(), 100.f);
}

} // namespace
