/*
 * Checks the scroll bar at four levels: the built-in images it is made of, the cached textures its
 * parts share, the length and place it computes from the container, and the pixels it finally
 * draws. The bars under test mostly come from a view built by the fixture's makeView, and a scroll
 * is either caused through the view or passed to onScrolled by hand. Fading is followed through
 * the displayed opacity, which moves with director frames, while the set opacity stays as the
 * value to show at. A bar is one upright shape, a stretched body with a cap at each end, so the
 * same few numbers describe both directions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ember/core/Base64.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/ScrollViewBar.h"
#include "ember/widgets/ScrollViewBarImages.h"
#include "widgets/ScrollFixture.h"

using namespace ember;
using ember::ui::ScrollView;
using ember::ui::ScrollViewBar;
using Direction = ember::ui::ScrollView::Direction;
using widget_test::Colour;

namespace {

// Expected alpha as [row][column], top row first, compared texel by texel without tolerance. The
// two halves are not exact mirrors (6 against 7 in the third row, 249 against 248 in the last), so
// one half cannot be derived from the other.
const uint8_t kHalfCircleAlpha[6][12] = {
    {0, 0, 6, 110, 199, 243, 243, 199, 110, 6, 0, 0},
    {0, 27, 207, 255, 255, 255, 255, 255, 255, 207, 27, 0},
    {6, 207, 255, 255, 255, 255, 255, 255, 255, 255, 208, 7},
    {109, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 109},
    {199, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 199},
    {249, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 248},
};

// Turns base64 text into an image that the caller must release, or returns null when either the
// decoding or the image loading fails.
Image* decode(const char* base64) {
    unsigned char* bytes = nullptr;
    const int length = utils::base64DecodeToNewBuffer(reinterpret_cast<const unsigned char*>(base64),
                                                      static_cast<unsigned int>(std::strlen(base64)), &bytes);
    auto* image = new Image();
    // The length test comes first, so an empty or failed decode never reaches the image loader
    // with a null buffer.
    const bool ok = length > 0 && image->initWithImageData(bytes, length);
    // The decoded bytes belong to this function on both paths; freeing a null pointer is harmless
    // if no buffer was made.
    std::free(bytes);
    if (!ok) {
        image->release();
        return nullptr;
    }
    return image;
}

::testing::AssertionResult nearRgb(const Colour& actual, const std::array<float, 3>& expected, float tolerance) {
    // Stops at the first channel out of tolerance but prints all three; the int casts make
    // byte-sized channels print as numbers instead of characters.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "colour " << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2])
                   << ", expected about " << expected[0] << "," << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

} // namespace

class ScrollViewBarTest : public widget_test::ScrollFixture {};

TEST_F(ScrollViewBarTest, BuiltInImagesDecodeToTheirShapes) {
    Image* circle = decode(ui::kHalfCircleImageBase64);
    ASSERT_NE(circle, nullptr);
    ASSERT_EQ(circle->getWidth(), 12);
    ASSERT_EQ(circle->getHeight(), 6);
    // Has to hold before the loop, which steps through the data at four bytes a texel with alpha
    // last.
    ASSERT_EQ(circle->getRenderFormat(), Texture2D::PixelFormat::RGBA8888);
    const unsigned char* texels = circle->getData();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << "texel " << x << ", " << y);
            // For example, x = 3, y = 0 reads byte (0 * 12 + 3) * 4 + 3 = 15, expected to be 110.
            EXPECT_EQ(texels[(y * 12 + x) * 4 + 3], kHalfCircleAlpha[y][x]);
        }
    circle->release();

    Image* body = decode(ui::kBodyImageBase64);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getWidth(), 12);
    EXPECT_EQ(body->getHeight(), 1);
    const unsigned char* strip = body->getData();
    // The format of this image is left open, so the step comes from its bits per pixel, and alpha
    // is checked only when there are four bytes.
    const int stride = body->getBitPerPixel() / 8;
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(strip[x * stride], 255);
        if (stride == 4) EXPECT_EQ(strip[x * stride + 3], 255);
    }
    body->release();
}

TEST_F(ScrollViewBarTest, BarIsBuiltFromTheCachedImages) {
    ScrollView* view = makeView(Size(100, 100), Size(100, 400), Direction::VERTICAL);
    // Made directly instead of taken from the view, so that no scroll has reached it yet and its
    // initial state can be seen.
    ScrollViewBar* bar = ScrollViewBar::create(view, Direction::VERTICAL);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0); // hidden until the first scroll
    // The set opacity is already 102 while the displayed one is 0: hiding the bar does not
    // overwrite the value it will be shown with.
    EXPECT_EQ(bar->getOpacity(), 102);
    EXPECT_EQ(bar->getColor(), Color3B(52, 65, 87));
    TextureCache* cache = director->getTextureCache();
    Texture2D* circle = cache->getTextureForKey("/__halfCircleImage");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->getPixelsWide(), 12);
    EXPECT_EQ(circle->getPixelsHigh(), 6);
    ASSERT_NE(cache->getTextureForKey("/__bodyImage"), nullptr);
    EXPECT_EQ(bar->getUpperHalfCircle()->getTexture(), circle);
    EXPECT_EQ(bar->getLowerHalfCircle()->getTexture(), circle);
    // Both caps use one texture; the lower one is the upper one flipped by a negative Y scale.
    EXPECT_EQ(bar->getLowerHalfCircle()->getScaleY(), -1.f);
    EXPECT_EQ(bar->getBody()->getTexture(), cache->getTextureForKey("/__bodyImage"));
}

TEST_F(ScrollViewBarTest, LengthAndPositionFollowTheContent) {
    struct Case {
        const char* name;
        Direction direction;
        Size view, inner;
        Vec2 containerAt;
        float length;
        Vec2 position;
    };
    // With the default margin of 20 the track is 100 - 2 x 20 = 60 points, and the bar moves over
    // what its length leaves free. At the top that is 20 + (60 - 15) = 65, halfway 20 + 45 / 2 =
    // 42.5. Past the top the bar shrinks to 10 and stays against the track's end, at 20 + 50 = 70.
    // A vertical bar's x is the view's width less 20, hence -20 for the empty view.
    const Case cases[] = {
        // 100 / 400 of a 60-point track.
        {"vertical, at the top", Direction::VERTICAL, {100, 100}, {100, 400}, {0, -300}, 15, {80, 65}},
        // 10 points past the top: 100 / (400 + 20 x 10) x 60.
        {"vertical, 10 past the top", Direction::VERTICAL, {100, 100}, {100, 400}, {0, -310}, 10, {80, 70}},
        {"vertical, at the bottom", Direction::VERTICAL, {100, 100}, {100, 400}, {0, 0}, 15, {80, 20}},
        {"vertical, halfway", Direction::VERTICAL, {100, 100}, {100, 400}, {0, -150}, 15, {80, 42.5f}},
        {"vertical, content as long as the view", Direction::VERTICAL, {100, 100}, {100, 100}, {0, 0}, 60, {80, 20}},
        {"horizontal, at the left", Direction::HORIZONTAL, {100, 50}, {400, 50}, {0, 0}, 15, {20, 20}},
        {"horizontal, at the right", Direction::HORIZONTAL, {100, 50}, {400, 50}, {-300, 0}, 15, {65, 20}},
        {"empty view", Direction::VERTICAL, {0, 0}, {0, 0}, {0, 0}, 0, {-20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(c.view, c.inner, c.direction);
        view->setBounceEnabled(true);
        view->setInnerContainerPosition(c.containerAt);
        ScrollViewBar* bar =
            c.direction == Direction::VERTICAL ? view->getVerticalScrollBar() : view->getHorizontalScrollBar();
        ASSERT_NE(bar, nullptr);
        // Called by hand because some cases put the container where it already is, and a move to
        // the same place reports nothing.
        bar->onScrolled(view->getOutOfBoundaryAmount(Vec2::ZERO));
        // The body image is one texel high, so its Y scale equals the bar's length in points, and
        // the upper cap sits at that same height.
        EXPECT_NEAR(bar->getBody()->getScaleY(), c.length, 1e-3f);
        EXPECT_NEAR(bar->getUpperHalfCircle()->getPositionY(), c.length, 1e-3f);
        EXPECT_NEAR(bar->getPositionX(), c.position.x, 1e-3f);
        EXPECT_NEAR(bar->getPositionY(), c.position.y, 1e-3f);
        // A horizontal bar is the vertical one turned by 90 degrees, which is why its length is
        // read from the Y scale as well.
        EXPECT_EQ(bar->getRotation(), c.direction == Direction::HORIZONTAL ? 90.f : 0.f);
        view->removeFromParent();
    }
}

TEST_F(ScrollViewBarTest, CornerMarginsAndWidth) {
    ScrollView* view = makeView(Size(100, 100), Size(400, 400), Direction::BOTH);
    ScrollViewBar* vertical = view->getVerticalScrollBar();
    ScrollViewBar* horizontal = view->getHorizontalScrollBar();
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_EQ(vertical->getPositionFromCorner(), Vec2(20, 20));

    vertical->setPositionFromCorner(Vec2(10, 30));
    horizontal->setPositionFromCorner(Vec2(10, 30));
    EXPECT_EQ(vertical->getPositionFromCorner(), Vec2(10, 30));
    EXPECT_EQ(horizontal->getPositionFromCorner(), Vec2(10, 30));
    view->jumpToLeft(); // at the top left already: no move, so scroll the bars by hand
    const Vec2 out = view->getOutOfBoundaryAmount(Vec2::ZERO);
    vertical->onScrolled(out);
    horizontal->onScrolled(out);
    // Vertical: 10 from the right edge, a 100 - 2 x 30 track; horizontal: 30 above the
    // bottom, a 100 - 2 x 10 track.
    EXPECT_NEAR(vertical->getPositionX(), 90.f, 1e-3f);
    // A quarter of the content is visible: 100 / 400 of the 40-point track.
    EXPECT_NEAR(vertical->getBody()->getScaleY(), 10.f, 1e-3f);
    EXPECT_NEAR(vertical->getPositionY(), 100.f - 10.f - 30.f, 1e-3f);
    EXPECT_NEAR(horizontal->getPositionY(), 30.f, 1e-3f);
    // The same quarter, of an 80-point track.
    EXPECT_NEAR(horizontal->getBody()->getScaleY(), 20.f, 1e-3f);
    EXPECT_NEAR(horizontal->getPositionX(), 10.f, 1e-3f);

    // The images are 12 wide, so a width of 6 means a scale of 0.5. The caps scale on both axes to
    // stay round, and the lower one has to keep its negative sign.
    view->setScrollBarWidth(6.f);
    for (ScrollViewBar* bar : {vertical, horizontal}) {
        EXPECT_NEAR(bar->getWidth(), 6.f, 1e-4f);
        EXPECT_NEAR(bar->getBody()->getScaleX(), 0.5f, 1e-6f);
        EXPECT_NEAR(bar->getUpperHalfCircle()->getScaleX(), 0.5f, 1e-6f);
        EXPECT_NEAR(bar->getUpperHalfCircle()->getScaleY(), 0.5f, 1e-6f);
        EXPECT_NEAR(bar->getLowerHalfCircle()->getScaleY(), -0.5f, 1e-6f);
    }
}

TEST_F(ScrollViewBarTest, FadesAfterScrollingFreezesWhileTouchedAndRestarts) {
    ScrollView* view = makeView(Size(40, 40), Size(40, 200), Direction::VERTICAL, Vec2(10, 10));
    ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // A new view has already scrolled once, so its bar is fading. The fade takes 12 frames of 1/60
    // s; the 13th absorbs float rounding.
    frames(13);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);

    // The displayed opacity after n frames of a fade of 0.2 s from 102.
    auto fadedAfter = [](int n) {
        // Subtracts frame by frame, as a timer would, so that rounding builds up alike. After 6
        // frames about 0.1 s is left, giving 102 x 0.5 = 51; the cast truncates, hence the
        // tolerance of 1 where this is used.
        float remaining = 0.2f;
        for (int i = 0; i < n; ++i) remaining = std::max(remaining - 1.f / 60, 0.f);
        return static_cast<int>(102 * remaining / 0.2f);
    };

    touch('b', 30, 20);
    moveAfter(200, 30, 30);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    frames(20); // touching: no fade
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    // The long pause before the release keeps the drag from gliding on, which would go on
    // scrolling and delay the fade.
    endAfter(400, 30, 30);
    frame();
    EXPECT_NEAR(bar->getDisplayedOpacity(), fadedAfter(1), 1);
    frames(5);
    EXPECT_NEAR(bar->getDisplayedOpacity(), fadedAfter(6), 1);
    frames(7);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);

    // A touch that begins during a fade freezes it; its end restarts the 0.2 s.
    view->jumpToBottom();
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    frames(6);
    const int frozen = bar->getDisplayedOpacity();
    EXPECT_NEAR(frozen, fadedAfter(6), 1);
    touch('b', 30, 20);
    frames(10);
    EXPECT_EQ(bar->getDisplayedOpacity(), frozen);
    touch('e', 30, 20);
    frame();
    // The fade restarts from the full 102, not from the frozen value: about 93 after one frame,
    // where the frozen bar stood near 51.
    EXPECT_NEAR(bar->getDisplayedOpacity(), fadedAfter(1), 1);
    frames(12);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    EXPECT_EQ(bar->getOpacity(), 102);
}

TEST_F(ScrollViewBarTest, AutoHideOffKeepsTheBarShown) {
    ScrollView* view = makeView(Size(40, 40), Size(40, 200), Direction::VERTICAL, Vec2(10, 10));
    ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // Turned off right after a scroll (every new view has one): still shown.
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    view->setScrollBarAutoHideEnabled(false);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    frames(20);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);

    bar->setOpacity(50); // used at the next show
    EXPECT_EQ(bar->getOpacity(), 50);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    view->jumpToBottom();
    EXPECT_EQ(bar->getDisplayedOpacity(), 102); // auto-hide off: scrolling leaves it

    view->setScrollBarAutoHideEnabled(true);
    // Turning auto-hide back on hides the bar at once, without a fade; the next scroll then shows
    // it at the newly set 50.
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    view->jumpToTop();
    EXPECT_EQ(bar->getDisplayedOpacity(), 50);
    frames(3);
    // A fade time of 0 set during a fade ends it, without dividing by zero.
    view->setScrollBarAutoHideTime(0.f);
    frames(13);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
}

TEST_F(ScrollViewBarTest, DrawsRoundedEndsInTheBarColour) {
    // Content at its top: a 22-point body from y = 32, the caps 6 high above and below,
    // centred on x = 44.
    ScrollView* view = makeView(Size(64, 64), Size(64, 128), Direction::VERTICAL);
    ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // These margins give the numbers above: a track of 64 - 2 x 10 = 44, half of it for 64 of 128
    // points, so 22, and a lower end at 10 + 44 - 22 = 32.
    bar->setPositionFromCorner(Vec2(20, 10));
    // Keeps the bar at its full opacity through the drawn frame, so the expected colours need no
    // fade factor.
    view->setScrollBarAutoHideEnabled(false);
    bar->onScrolled(view->getOutOfBoundaryAmount(Vec2::ZERO));
    ASSERT_NEAR(bar->getPositionY(), 32.f, 1e-3f);
    frame();

    // (52, 65, 87) at opacity 102, over black.
    const float shown = 102.f / 255;
    // The colour expected where the image has this alpha: 102 / 255 is 0.4, so full alpha gives
    // about (20.8, 26, 34.8).
    auto bar_at = [&](float alpha) {
        return std::array<float, 3>{52 * shown * alpha, 65 * shown * alpha, 87 * shown * alpha};
    };
    // The bar is 12 wide around x = 44, so it covers x 38 to 50, and the body reaches from y = 32
    // to 54.
    EXPECT_TRUE(nearRgb(pixelAt(44, 43), bar_at(1), 3));
    EXPECT_TRUE(nearRgb(pixelAt(39, 43), bar_at(1), 3));
    EXPECT_TRUE(nearRgb(pixelAt(36, 43), bar_at(0), 1)); // beside the bar
    // Upper cap, top row (alpha 0 ... 243 ... 0), and its mirror at the bottom.
    for (int y : {59, 26}) {
        SCOPED_TRACE(y);
        // Column 0 of the cap lies at x = 38, so x = 41 is column 3 (alpha 110) and x = 44 is
        // column 6 (alpha 243).
        EXPECT_TRUE(nearRgb(pixelAt(38, y), bar_at(0), 1));
        EXPECT_TRUE(nearRgb(pixelAt(44, y), bar_at(243.f / 255), 3));
        EXPECT_TRUE(nearRgb(pixelAt(41, y), bar_at(110.f / 255), 3));
    }
    EXPECT_TRUE(nearRgb(pixelAt(44, 61), bar_at(0), 1)); // above the cap
}
