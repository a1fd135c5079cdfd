/*
 * Drives buttons through simulated touches and rendered frames and checks both the state they
 * report and the pixels they draw. The images are solid colours or coloured cells, so the colour
 * at a point tells which image, or which part of it, is showing there. The usual order is to
 * create a button, place it in the scene, draw a frame, touch it or change its state, draw again
 * and then read. Loops that place a button remove it at the end, so the next case has the touch
 * point to itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ember/core/ObjectFactory.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextAtlas.h"
#include "ember/widgets/TextBMFont.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Button;
using ember::ui::Scale9Sprite;
using ember::ui::Widget;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::near;
using widget_test::sameRect;

namespace {


::testing::AssertionResult gray(const Colour& c) {
    // Neighbouring channels may differ by up to 8, so (100, 107, 114) still passes. The bounds on
    // red keep black and white from counting as gray.
    if (std::abs(c[0] - c[1]) <= 8 && std::abs(c[1] - c[2]) <= 8 && c[0] > 20 && c[0] < 200)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not gray: " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
}

// Lets a test put the widget into bright style none, which only the widget itself reaches.
class StyleProbe : public Button {
public:
    // Follows the engine's usual create pattern: autorelease hands the reference over, so the
    // probe lives on only if something such as a parent node retains it.
    static StyleProbe* create() {
        auto* probe = new StyleProbe();
        probe->init();
        probe->autorelease();
        return probe;
    }
    // Writes the field directly instead of going through setBright, so nothing else in the button
    // is updated by this call.
    void clearBrightStyle() { _brightStyle = BrightStyle::NONE; }
};

class ButtonTest : public widget_test::WidgetSceneFixture {
protected:
    // If the base set-up fails, the macro returns here, before any image is written.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        writePng("red.png", 16, 16, [](int, int) { return kRed; });
        writePng("green.png", 16, 16, [](int, int) { return kGreen; });
        writePng("blue.png", 16, 16, [](int, int) { return kBlue; });
        // Corners red, edges green, centre blue: 4 x 4 cells.
        writePng("cells.png", 12, 12, [](int x, int y) {
            // x / 4 is 0, 1 or 2 across the 12 columns, and 1 marks the middle one. Pixel (5, 1)
            // is in the middle on one axis only and is green, (5, 5) is blue and (0, 11) is red.
            const bool edgeX = x / 4 == 1, edgeY = y / 4 == 1;
            if (edgeX && edgeY) return kBlue;
            return edgeX || edgeY ? kGreen : kRed;
        });
    }

    // Centres the button on the point that the tests touch, and draws one frame so that it has
    // been laid out and drawn before the caller looks at it.
    Button* place(Button* button) {
        button->setPosition(Vec2(32, 32));
        scene->addChild(button);
        frame();
        return button;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
};

TEST_F(ButtonTest, PressLookFollowsPressedImageActionFlagAndZoom) {
    struct Case {
        const char* name;
        bool pressedImage;
        bool pressedAction;
        float zoom;
        float normalScale; // at once, on the touch
        bool normalVisible;
        float pressedScale; // after the animation had time to run
        float titleScale;
    };
    // With zoom 0.1 the zoomed scale is 1 + 0.1 = 1.1. Without a pressed image the normal renderer
    // and the title take it whatever the action flag says. With a pressed image the flag decides:
    // on, the renderers and the title zoom; off, the images are merely swapped.
    const Case cases[] = {
        {"no pressed image zooms the normal one at once", false, true, 0.1f, 1.1f, true, 1.f, 1.1f},
        {"no pressed image ignores the action flag", false, false, 0.1f, 1.1f, true, 1.f, 1.1f},
        {"zoom scale 0 keeps the size", false, true, 0.f, 1.f, true, 1.f, 1.f},
        {"pressed image, action off only swaps", true, false, 0.1f, 1.f, false, 1.f, 1.f},
        {"pressed image, action on animates", true, true, 0.1f, 1.1f, false, 1.1f, 1.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Button* button = place(Button::create("red.png", c.pressedImage ? "green.png" : ""));
        button->setPressedActionEnabled(c.pressedAction);
        button->setZoomScale(c.zoom);
        button->setTitleText("Go");
        frame();

        touch('b', 32, 32);
        EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), c.normalScale);
        EXPECT_EQ(button->getRendererNormal()->isVisible(), c.normalVisible);
        // The clicked renderer is switched on even when it has no image. The pixel check below
        // then still finds the red normal one.
        EXPECT_TRUE(button->getRendererClicked()->isVisible());
        EXPECT_FALSE(button->getRendererDisabled()->isVisible());
        // The clicked renderer and the title reach their scale over several frames, so they are
        // read after six of them and with a small tolerance.
        frames(6);
        EXPECT_NEAR(button->getRendererClicked()->getScaleX(), c.pressedScale, 1e-4);
        EXPECT_NEAR(button->getTitleRenderer()->getScaleY(), c.titleScale, 1e-4);
        EXPECT_TRUE(near(pixelAt(32, 32), c.pressedImage ? kGreen : kRed));

        // The release must bring the scales back to 1 and swap the visible renderers back in each
        // case, also where the press had changed no scale.
        touch('e', 32, 32);
        frames(6);
        EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.f);
        EXPECT_FLOAT_EQ(button->getRendererClicked()->getScaleX(), 1.f);
        EXPECT_NEAR(button->getTitleRenderer()->getScaleX(), 1.f, 1e-4);
        EXPECT_TRUE(button->getRendererNormal()->isVisible());
        EXPECT_FALSE(button->getRendererClicked()->isVisible());
        EXPECT_TRUE(near(pixelAt(32, 32), kRed));
        button->removeFromParent();
    }
}

TEST_F(ButtonTest, DisabledLookUsesDisabledImageOrGraysTheNormalOne) {
    struct Case {
        const char* name;
        const char* disabled;
        bool emptyAfterwards;
        bool expectBlue;
    };
    const Case cases[] = {
        {"disabled image shown", "blue.png", false, true},
        {"no disabled image: normal one in gray", "", false, false},
        {"emptied disabled image falls back to gray", "blue.png", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Button* button = place(Button::create("red.png", "", c.disabled));
        // Loading an empty name over an existing image must count as having no disabled image.
        // Otherwise the button would have nothing to show when disabled.
        if (c.emptyAfterwards) button->loadTextureDisabled("");
        button->setEnabled(false);
        frame();
        // The disabled renderer is the one reported in each case, even where the pixels come from
        // the grayed normal image.
        EXPECT_EQ(button->getVirtualRenderer(), button->getRendererDisabled());
        if (c.expectBlue)
            EXPECT_TRUE(near(pixelAt(32, 32), kBlue));
        else
            EXPECT_TRUE(gray(pixelAt(32, 32)));

        // A disabled button takes no touch and keeps its look.
        touch('b', 32, 32);
        touch('e', 32, 32);
        // Enabling has to take the gray state off the normal renderer again, or the button would
        // stay gray while working.
        button->setEnabled(true);
        frame();
        EXPECT_EQ(button->getRendererNormal()->getState(), Scale9Sprite::State::NORMAL);
        EXPECT_TRUE(near(pixelAt(32, 32), kRed));
        button->removeFromParent();
    }
}

TEST_F(ButtonTest, VirtualRendererFollowsBrightStyle) {
    StyleProbe* button = StyleProbe::create();
    button->loadTextures("red.png", "green.png", "blue.png");
    place(button);
    EXPECT_EQ(button->getVirtualRenderer(), button->getRendererNormal());
    touch('b', 32, 32);
    EXPECT_EQ(button->getVirtualRenderer(), button->getRendererClicked());
    touch('e', 32, 32);
    // With no bright style there is no current renderer, so getVirtualRenderer can return null and
    // its callers must allow for that.
    button->clearBrightStyle();
    EXPECT_EQ(button->getVirtualRenderer(), nullptr);
    // Leaving style none through setBright must work, so the null renderer is not a dead end.
    button->setBright(false);
    EXPECT_EQ(button->getVirtualRenderer(), button->getRendererDisabled());
}

TEST_F(ButtonTest, TitleDecidesTheSizeOfAButtonWithoutImage) {
    Button* button = place(Button::create());
    EXPECT_TRUE(widget_test::sameSize(button->getVirtualRendererSize(), Size::ZERO));
    // An empty text on a button that has no title yet must not create a label.
    button->setTitleText("");
    EXPECT_EQ(button->getTitleRenderer(), nullptr);

    button->setTitleText("Go");
    ASSERT_NE(button->getTitleRenderer(), nullptr);
    // The title's size depends on the font in use, so it is read from the label and not written
    // here as a number.
    const Size title = button->getTitleRenderer()->getContentSize();
    EXPECT_GT(title.width, 0.f);
    EXPECT_TRUE(widget_test::sameSize(button->getVirtualRendererSize(), title));
    EXPECT_TRUE(widget_test::sameSize(button->getContentSize(), title));
    // The button is exactly as large as its title here, so the title's centre lies at half the
    // title's own size.
    EXPECT_EQ(button->getTitleRenderer()->getPosition(), Vec2(title.width / 2, title.height / 2));

    // Once an image is loaded it decides, however wide the title.
    button->loadTextureNormal("red.png");
    EXPECT_TRUE(widget_test::sameSize(button->getVirtualRendererSize(), Size(16, 16)));
    // The normal size, unlike the renderer size, still takes the larger of image and title on each
    // axis: a title of 20 x 12 would give 20 x 16.
    EXPECT_TRUE(widget_test::sameSize(button->getNormalSize(),
                                      Size(std::max(16.f, title.width), std::max(16.f, title.height))));
}

TEST_F(ButtonTest, TitleFontNameChoosesTheFontKind) {
    // The upper-case extension must be recognised like .fnt. The font has a single glyph, id 71,
    // which is the letter G used as the title further down.
    const std::string bitmap = dir + "/Title.FNT";
    std::ofstream(bitmap) << "info face=\"T\" size=12\ncommon lineHeight=12 base=10 scaleW=16 scaleH=16 pages=1\n"
                             "page id=0 file=\"red.png\"\nchars count=1\n"
                             "char id=71 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=10 page=0\n";
    // The name has .fnt in its middle and the content is no font, yet type 2 is expected: the name
    // decides, not the content.
    const std::string middle = dir + "/glyphs.fnt.bak";
    std::ofstream(middle) << "not a font";
    const std::string trueType = dir + "/face.ttf";
    {
        // This case needs a real TrueType file. If the path can't be read, the assertion ends the
        // whole test, including the bitmap checks after the loop.
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        ASSERT_TRUE(in.good()) << "no TrueType font on this machine";
        std::ofstream(trueType, std::ios::binary) << in.rdbuf();
    }
    struct Case {
        std::string name;
        int type;
    };
    // Type 2 stands for a bitmap font, 1 for a TrueType file and 0 for a system font, which is
    // also the result for a name that matches no file.
    const Case cases[] = {{bitmap, 2}, {middle, 2}, {trueType, 1}, {"NoSuchFontAnywhere", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Button* button = Button::create();
        // The size is cut to a whole number, 12.7 to 12 and not 13. It is set before the font
        // name, so it must also survive the change of font kind.
        button->setTitleFontSize(12.7f);
        button->setTitleFontName(c.name);
        EXPECT_EQ(button->getTitleFontType(), c.type);
        EXPECT_FLOAT_EQ(button->getTitleFontSize(), 12.f);
        Label* label = button->getTitleRenderer();
        switch (c.type) {
            case 0:
                EXPECT_EQ(label->getSystemFontName(), c.name);
                break;
            case 1:
                EXPECT_EQ(label->getTTFConfig().fontFilePath, c.name);
                break;
        }
        if (c.type != 2) EXPECT_EQ(button->getTitleFontName(), c.name);
        if (c.type == 0) EXPECT_FLOAT_EQ(label->getSystemFontSize(), 12.f);
        if (c.type == 1) EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 12.f);
    }

    // A bitmap-font title keeps the font's own size; the asked size is only stored.
    Button* button = Button::create();
    button->setTitleFontName(bitmap);
    button->setTitleText("G");
    // Taken before the size changes, so the comparison below holds whatever value the font file
    // leads to.
    const float bmSize = button->getTitleRenderer()->getBMFontSize();
    button->setTitleFontSize(20.f);
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 20.f);
    EXPECT_FLOAT_EQ(button->getTitleRenderer()->getBMFontSize(), bmSize);
    EXPECT_EQ(button->getTitleFontName(), bitmap);
}

TEST_F(ButtonTest, NineSliceKeepsCustomSizeAndRestoresIgnoreFlag) {
    Button* button = place(Button::create("red.png"));
    // The flag starts as true. Nine-slice mode forces it to false, refuses to let it be turned on
    // meanwhile, and must give the old value back when it ends.
    ASSERT_TRUE(button->isIgnoreContentAdaptWithSize());
    button->setScale9Enabled(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    button->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    button->setContentSize(Size(40, 20));
    EXPECT_TRUE(widget_test::sameSize(button->getContentSize(), Size(40, 20)));

    // Insets wider than the image are replaced before they reach the renderer.
    button->setCapInsets(Rect(2, 2, 30, 4));
    // Across, 2 + 30 goes past the 16 wide image, so the inset becomes a strip 1 wide at the
    // middle, 16 / 2 = 8. Down, 2 + 4 = 6 fits, so y and height stay as asked.
    EXPECT_TRUE(sameRect(button->getCapInsetsNormalRenderer(), Rect(8, 2, 1, 4)));
    EXPECT_TRUE(sameRect(button->getRendererNormal()->getCapInsets(), Rect(8, 2, 1, 4)));

    button->setScale9Enabled(false);
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    // With the flag restored, the custom 40 x 20 gives way to the size of the image.
    EXPECT_TRUE(widget_test::sameSize(button->getContentSize(), Size(16, 16)));
}

TEST_F(ButtonTest, NineSliceDrawsCornersAtTheirSize) {
    struct Case {
        bool scale9;
        Colour insideLeftEdge; // 12 points in from the left: edge cell when stretched whole
    };
    // The fourth point, x = 20, lies 12 in from the left. Nine-slice keeps the left column 4 wide,
    // so the point falls in the blue centre. Stretched whole, by 48 / 12 = 4, that column is 16
    // wide and the point is still in a green edge cell.
    for (const Case& c : {Case{true, kBlue}, Case{false, kGreen}}) {
        SCOPED_TRACE(c.scale9 ? "nine-slice" : "simple");
        Button* button = Button::create("cells.png");
        // Nine-slice mode clears this flag by itself, but the simple case doesn't, and the custom
        // size below needs it off.
        button->ignoreContentAdaptWithSize(false);
        button->setScale9Enabled(c.scale9);
        button->setCapInsets(Rect(4, 4, 4, 4));
        button->setContentSize(Size(48, 24));
        place(button); // spans x 8..56, y 20..44
        // The first three points fall in the same cell with either kind of stretching. They check
        // placement and image; only the fourth tells the two modes apart.
        EXPECT_TRUE(near(pixelAt(9, 21), kRed));
        EXPECT_TRUE(near(pixelAt(32, 32), kBlue));
        EXPECT_TRUE(near(pixelAt(32, 21), kGreen));
        EXPECT_TRUE(near(pixelAt(20, 32), c.insideLeftEdge));
        button->removeFromParent();
    }
}

TEST_F(ButtonTest, CloneCopiesImagesInsetsTitleAndPressBehaviour) {
    Button* model = Button::create("cells.png", "green.png", "blue.png");
    model->setScale9Enabled(true);
    model->setCapInsets(Rect(4, 4, 4, 4));
    model->setContentSize(Size(40, 20));
    model->setTitleText("Go");
    model->setTitleFontSize(14);
    model->setTitleColor(Color3B(10, 20, 30));
    model->setZoomScale(0.3f);
    model->setPressedActionEnabled(false);

    // The cast also checks that the clone is a real Button and not just some widget.
    auto* copy = dynamic_cast<Button*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_FALSE(copy->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(copy->getNormalFileName(), "cells.png");
    EXPECT_EQ(copy->getPressedFileName(), "green.png");
    EXPECT_TRUE(copy->isPressedTextureLoaded());
    EXPECT_TRUE(copy->isDisabledTextureLoaded());
    EXPECT_TRUE(widget_test::sameSize(copy->getNormalTextureSize(), Size(12, 12)));
    EXPECT_TRUE(sameRect(copy->getCapInsetsNormalRenderer(), Rect(4, 4, 4, 4)));
    EXPECT_EQ(copy->getTitleText(), "Go");
    EXPECT_FLOAT_EQ(copy->getTitleFontSize(), 14.f);
    EXPECT_EQ(copy->getTitleColor(), Color3B(10, 20, 30));
    EXPECT_FLOAT_EQ(copy->getZoomScale(), 0.3f);
    EXPECT_FALSE(copy->isPressedActionEnabled());
    EXPECT_TRUE(widget_test::sameSize(copy->getContentSize(), Size(40, 20)));

    // Without its title the copy has no letters over the centre, where the next pixels are read.
    copy->setTitleText("");
    place(copy); // spans x 12..52, y 22..42
    EXPECT_TRUE(near(pixelAt(13, 23), kRed));
    EXPECT_TRUE(near(pixelAt(32, 32), kBlue));
    touch('b', 32, 32);
    frame();
    EXPECT_TRUE(near(pixelAt(32, 32), kGreen));
    // Zoom 0.3 was copied, but so was the switched-off pressed action. As the copy has a pressed
    // image, the press swaps images and leaves the scale at 1.
    EXPECT_FLOAT_EQ(copy->getRendererClicked()->getScaleX(), 1.f);
    touch('e', 32, 32);

    // Copying the title settings must not create a label when the model has none.
    auto* untitled = dynamic_cast<Button*>(Button::create("red.png")->clone());
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->getTitleRenderer(), nullptr);
}

TEST_F(ButtonTest, ObjectFactoryCreatesRegisteredWidgets) {
    // createObject looks a class up by its registered name, so registration has to come first.
    Button::registerClass();
    ui::Text::registerClass();
    ui::TextBMFont::registerClass();
    ui::TextAtlas::registerClass();
    ui::ImageView::registerClass();
    // Each pair holds the name to create by and the description the widget then reports. They
    // differ for Text, which describes itself as Label.
    const std::pair<const char*, const char*> cases[] = {
        {"Button", "Button"},       {"Text", "Label"},          {"TextBMFont", "TextBMFont"},
        {"TextAtlas", "TextAtlas"}, {"ImageView", "ImageView"},
    };
    for (const auto& [name, description] : cases) {
        auto* widget = dynamic_cast<Widget*>(ObjectFactory::getInstance()->createObject(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->getDescription(), description);
    }
    // A button made by name must accept touches without any further set-up.
    EXPECT_TRUE(dynamic_cast<Button*>(ObjectFactory::getInstance()->createObject("Button"))->isTouchEnabled());
}

} // namespace
