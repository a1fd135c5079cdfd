/*
 * Exercises a slider widget in a small test scene and checks its stored value, thumb position,
 * progress image, reports and drawn pixels. Most tests take their slider from one shared helper,
 * whose listener appends report codes to a list in the fixture. Input goes in as touches or direct
 * setter calls, and results are read back from the widget and its renderers. A frame has to be
 * drawn after a change before pixels are sampled, and the code list is cleared where earlier
 * reports would spoil a count.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ember/core/ObjectFactory.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/Slider.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Scale9Sprite;
using ember::ui::Slider;
using ember::ui::Widget;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::sameColour;

namespace {


class SliderTest : public widget_test::WidgetSceneFixture {
protected:
    // Returns the name it was given, so the image can be written right inside the load call that
    // uses it.
    std::string solid(const std::string& name, int width, int height, Colour colour) {
        writePng(name, width, height, [colour](int, int) { return colour; });
        return name;
    }
    // A red bar 50 x 8 (x 7..57, y 28..36) with a green progress image and a
    // blue 6 x 6 thumb, centred on (32, 32); reports land in `codes`.
    Slider* slider(const std::string& pressed = "", const std::string& disabled = "") {
        Slider* s = Slider::create();
        s->loadBarTexture(solid("bar.png", 50, 8, kRed));
        s->loadProgressBarTexture(solid("progress.png", 50, 8, kGreen));
        s->loadBallTextures(solid("ball.png", 6, 6, kBlue), pressed, disabled);
        s->setPosition(Vec2(32, 32));
        s->addWidgetEventListener([this](Ref*, int code) { codes.push_back(code); });
        scene->addChild(s);
        frame();
        return s;
    }
    // gtest builds a new fixture for each test, so this starts empty, but within a test it keeps
    // growing until cleared.
    std::vector<int> codes;
};

TEST_F(SliderTest, TouchSetsTheTruncatedPercentAndReportsEachStep) {
    struct Case {
        float x;
        int percent;
    };
    // One percent is half a point; the bar starts at x = 7.
    const Case cases[] = {{7.495f, 0}, {7.505f, 1}, {19.6f, 25}, {32.f, 50}, {56.9f, 99}};
    Slider* s = slider();
    // The distance from the bar's left end is doubled and the fraction dropped: 19.6 is 12.6
    // points in, or 25.2 percent, stored as 25, and 56.9 gives 99.8, stored as 99. The two values
    // around 7.5 sit just either side of the step from 0 to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        codes.clear();
        touch('b', c.x, 32);
        EXPECT_EQ(s->getPercent(), c.percent);
        EXPECT_EQ(codes, std::vector<int>{0});
        // Releasing at the same spot adds two reports to the one from the press, although the
        // value does not change.
        touch('e', c.x, 32);
        EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
    }
}

TEST_F(SliderTest, DragFollowsTheFingerAndClampsAtBothEnds) {
    Slider* s = slider();
    touch('b', 32, 32);
    struct Case {
        float x, y;
        int percent;
    };
    // Once pressed, the slider follows a finger that leaves it: x = 0 and x = 63 lie outside the
    // bar and clamp, and y = 50 or 10 does not end the drag. At 44.5 the finger is 37.5 points in,
    // which is 75 percent.
    for (const Case& c : {Case{0, 50, 0}, Case{44.5f, 10, 75}, Case{63, 32, 100}}) {
        SCOPED_TRACE(c.x);
        touch('m', c.x, c.y);
        EXPECT_EQ(s->getPercent(), c.percent);
        EXPECT_FLOAT_EQ(s->getSlidBallRenderer()->getPositionX(), c.percent / 2.f);
        EXPECT_TRUE(s->isHighlighted()) << "a drag changes no highlight";
    }
    // Drops the reports made by the press and the moves, so the single code left belongs to the
    // cancel.
    codes.clear();
    touch('c', 63, 32);
    EXPECT_EQ(codes, std::vector<int>{0});
    EXPECT_FALSE(s->isHighlighted());
}

TEST_F(SliderTest, SetPercentClampsPlacesAndCropsWithoutReporting) {
    Slider* s = slider();
    Scale9Sprite* progress = s->getProgressBarRenderer();
    struct Case {
        int asked, stored;
    };
    // Asking for 50 twice checks that repeating a value leaves the crop and the thumb as they
    // were.
    for (const Case& c : {Case{150, 100}, Case{-3, 0}, Case{50, 50}, Case{50, 50}}) {
        SCOPED_TRACE(c.asked);
        s->setPercent(c.asked);
        EXPECT_EQ(s->getPercent(), c.stored);
        // The progress image is cropped rather than squeezed: 50 percent shows 25 of its 50
        // points. The thumb's y of 4 below is half the bar's height.
        EXPECT_FLOAT_EQ(progress->getTextureRect().size.width, c.stored / 2.f);
        EXPECT_EQ(s->getSlidBallRenderer()->getPosition(), Vec2(c.stored / 2.f, 4));
    }
    EXPECT_TRUE(codes.empty());

    // At 50 percent the progress covers x 7..32 and the thumb 29..35, so the samples at 12, 50 and
    // 32 fall on progress, bare bar and thumb.
    frame();
    EXPECT_TRUE(sameColour(pixelAt(12, 30), kGreen));
    EXPECT_TRUE(sameColour(pixelAt(50, 30), kRed)) << "the bar shows past the progress";
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kBlue)) << "the thumb sits at the middle";

    // With no bar loaded, the crop must come from the progress image's own width: half of 120 is
    // 60.
    Slider* wide = Slider::create();
    wide->loadProgressBarTexture(solid("wide.png", 120, 4, kGreen));
    wide->setPercent(50);
    EXPECT_FLOAT_EQ(wide->getProgressBarRenderer()->getTextureRect().size.width, 60.f);
}

TEST_F(SliderTest, NineSliceProgressStretchesToTheThumb) {
    Slider* s = slider();
    s->setScale9Enabled(true);
    s->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(s->isIgnoreContentAdaptWithSize()) << "nine-slice keeps its own size";
    s->setContentSize(Size(60, 10)); // x 2..62
    s->setPercent(50);
    frame();
    EXPECT_FLOAT_EQ(s->getBarLength(), 60.f);
    // Here the progress is resized, not cropped: half of 60 is 30, so it spans x 2..32. The
    // samples at 20 and 45 keep clear of the thumb.
    EXPECT_TRUE(widget_test::sameSize(s->getProgressBarRenderer()->getPreferredSize(), Size(30, 10)));
    EXPECT_TRUE(sameColour(pixelAt(20, 30), kGreen));
    EXPECT_TRUE(sameColour(pixelAt(45, 30), kRed));

    s->setScale9Enabled(false);
    EXPECT_TRUE(s->isIgnoreContentAdaptWithSize()) << "the saved ignore-size flag comes back";
}

TEST_F(SliderTest, PressedAndDisabledLooksChangeOnlyTheThumb) {
    Slider* plain = slider();
    touch('b', 32, 32);
    // Without a pressed image the normal thumb itself grows by a tenth while held.
    EXPECT_FLOAT_EQ(plain->getSlidBallNormalRenderer()->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(plain->getSlidBallNormalRenderer()->getScaleY(), 1.1f);
    touch('e', 32, 32);
    EXPECT_FLOAT_EQ(plain->getSlidBallNormalRenderer()->getScaleX(), 1.f);

    GLProgramState* barState = plain->getBarRenderer()->getGLProgramState();
    Sprite* ball = plain->getSlidBallNormalRenderer();
    plain->setEnabled(false);
    EXPECT_EQ(ball->getGLProgramState(), Widget::getGrayGLProgramState(ball->getTexture()));
    EXPECT_TRUE(ball->isVisible());
    EXPECT_EQ(plain->getBarRenderer()->getGLProgramState(), barState) << "the bars keep their look";
    // The next slider takes the same place, so this one must leave the scene or both would lie
    // under the touches.
    plain->removeFromParent();

    Slider* imaged = slider(solid("pressed.png", 6, 6, kGreen), solid("disabled.png", 6, 6, kGreen));
    imaged->setPercent(50);
    touch('b', 32, 32);
    // With a pressed image the renderers are swapped instead, so the normal thumb is hidden and
    // keeps scale 1.
    EXPECT_FALSE(imaged->getSlidBallNormalRenderer()->isVisible());
    EXPECT_TRUE(imaged->getSlidBallPressedRenderer()->isVisible());
    EXPECT_FLOAT_EQ(imaged->getSlidBallNormalRenderer()->getScaleX(), 1.f);
    touch('e', 32, 32);
    imaged->setEnabled(false);
    EXPECT_FALSE(imaged->getSlidBallNormalRenderer()->isVisible());
    EXPECT_TRUE(imaged->getSlidBallDisabledRenderer()->isVisible());
}

TEST_F(SliderTest, HitAreaIsTheBarAndTheNormalThumb) {
    Slider* s = slider(solid("pressed.png", 6, 6, kGreen));
    struct Case {
        float x, y;
        bool hits;
    };
    // At 100 percent 59 hits the thumb beyond the bar's end at 57 and 61 misses both, while y = 38
    // is above the bar's top at 36. The value is reset in each pass because the hit at x = 32
    // drags the thumb to the middle, away from 59.
    for (const Case& c : {Case{32, 32, true}, Case{59, 32, true}, Case{32, 38, false}, Case{61, 32, false}}) {
        SCOPED_TRACE(c.x);
        s->setPercent(100); // thumb centred on the bar's right end, reaching to x = 60
        codes.clear();
        touch('b', c.x, c.y);
        EXPECT_EQ(codes.size(), c.hits ? 1u : 0u);
        touch('e', c.x, c.y);
    }

    // Pressed on the thumb beyond the bar's end: the hidden normal thumb still answers.
    codes.clear();
    // 59 clamps to 100 percent, so the thumb stays put for the second finger, which has its own
    // touch id.
    touch('b', 59, 32, 1);
    ASSERT_TRUE(s->getSlidBallPressedRenderer()->isVisible());
    touch('b', 59.5f, 32, 2);
    EXPECT_EQ(codes.size(), 2u);
    touch('e', 59, 32, 1);
    touch('e', 59.5f, 32, 2);
}

TEST_F(SliderTest, SliderWithoutALengthHasNoNaNPositions) {
    struct Case {
        const char* name;
        bool ignoreSize, scale9;
    };
    for (const Case& c : {Case{"ignoring its size", true, false}, Case{"sized plain", false, false},
                          Case{"sized nine-slice", false, true}}) {
        SCOPED_TRACE(c.name);
        Slider* s = Slider::create();
        s->ignoreContentAdaptWithSize(c.ignoreSize);
        s->setScale9Enabled(c.scale9);
        s->loadBarTexture(solid("bar.png", 50, 8, kRed));
        // An image that cannot be loaded leaves the progress without a size to scale or crop by,
        // where a division could yield NaN or infinity.
        s->loadProgressBarTexture("missing.png");
        s->setPosition(Vec2(32, 32));
        s->setPercent(40);
        scene->addChild(s);
        frame();
        for (Node* n : {static_cast<Node*>(s->getProgressBarRenderer()), s->getSlidBallRenderer()}) {
            EXPECT_TRUE(std::isfinite(n->getPositionX()) && std::isfinite(n->getPositionY()));
            EXPECT_TRUE(std::isfinite(n->getScaleX()) && std::isfinite(n->getScaleY()));
        }
        s->removeFromParent();
    }

    // No bar image: a zero-length bar, though the thumb can still be touched.
    Slider* thumbOnly = Slider::create();
    thumbOnly->loadBallTextureNormal(solid("ball.png", 6, 6, kBlue));
    thumbOnly->setPosition(Vec2(32, 32));
    thumbOnly->setPercent(40);
    thumbOnly->addWidgetEventListener([this](Ref*, int code) { codes.push_back(code); });
    scene->addChild(thumbOnly);
    frame();
    codes.clear();
    // The thumb spans 29..35, so (33, 33) lands on it, and the move to x = 40 still reports from
    // outside it. With no length to measure against, the value ends at 0 despite the 40 set
    // earlier.
    touch('b', 33, 33);
    touch('m', 40, 33);
    EXPECT_EQ(codes.size(), 2u) << "the thumb took the touch";
    EXPECT_EQ(thumbOnly->getPercent(), 0);
    EXPECT_TRUE(std::isfinite(thumbOnly->getSlidBallRenderer()->getPositionX()));
    touch('e', 40, 33);
}

TEST_F(SliderTest, CloneShowsTheSameValueImagesAndReportsToTheSameCallback) {
    Slider* model = slider();
    model->setPercent(50);
    auto* copy = dynamic_cast<Slider*>(model->clone());
    ASSERT_NE(copy, nullptr);
    // Model and copy share a position, so the model has to go for the pixels and touches below to
    // come from the copy alone.
    model->removeFromParent();
    EXPECT_EQ(copy->getDescription(), "Slider");
    EXPECT_EQ(copy->getPercent(), 50);
    EXPECT_FLOAT_EQ(copy->getProgressBarRenderer()->getTextureRect().size.width, 25.f);
    scene->addChild(copy);
    frame();
    EXPECT_TRUE(sameColour(pixelAt(12, 30), kGreen));
    EXPECT_TRUE(sameColour(pixelAt(50, 30), kRed));
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kBlue));

    // The model was cropped to 25 when cloned; a copy that took that for the full width could not
    // grow back to 50.
    copy->setPercent(100);
    EXPECT_FLOAT_EQ(copy->getProgressBarRenderer()->getTextureRect().size.width, 50.f)
        << "the full progress image stays known";
    codes.clear();
    touch('b', 19.6f, 32);
    touch('e', 19.6f, 32);
    EXPECT_EQ(copy->getPercent(), 25);
    EXPECT_EQ(codes.size(), 3u);
}

TEST_F(SliderTest, RegistersWithTheObjectFactory) {
    Slider::registerClass();
    auto* made = dynamic_cast<Slider*>(ObjectFactory::getInstance()->createObject("Slider"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getPercent(), 0);
    EXPECT_EQ(made->getMaxPercent(), 100);
}

} // namespace
