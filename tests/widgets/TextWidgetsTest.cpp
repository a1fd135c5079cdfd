/*
 * Checks the text widgets against the label each one wraps: which kind of font is chosen, how
 * widget and label sizes follow each other, what is drawn and what a clone carries over. Most
 * tests set up a widget, put it in the scene through place(), which also draws a frame, and then
 * compare the label's state or count pixels by colour. The images and the bitmap font are written
 * anew for each test into the folder that the base fixture adds to the search path, so they can be
 * named without a path. TrueType tests need the DejaVu font installed at the path given below.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontCharMap.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextAtlas.h"
#include "ember/widgets/TextBMFont.h"
#include "ember/widgets/TextField.h"
#include "widgets/WidgetFixture.h"
#include "support/Colours.h"

using namespace ember;
using ember::ui::Text;
using ember::ui::TextAtlas;
using ember::ui::TextBMFont;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::near;

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
using testing_support::kWhite;

class TextWidgetsTest : public widget_test::WidgetSceneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        // Character map: '0' red, '1' green, '2' blue, '3' white, 10 x 8 cells.
        writePng("digits.png", 40, 8, [](int x, int) {
            // Each cell is 10 pixels wide, so x / 10 picks the colour: x 0 to 9 is red and x 30 to
            // 39 is white.
            const Colour cells[] = {kRed, kGreen, kBlue, kWhite};
            return cells[x / 10];
        });
        // Bitmap font: 'A' is a solid 8 x 10 cell, advance 10, line height 12.
        writePng("page.png", 16, 16, [](int, int) { return kWhite; });
        // The stream is a temporary and is closed at the end of the statement, so the file is
        // complete before a test loads it. Only character 65, 'A', has a cell.
        std::ofstream(dir + "/cells.fnt") << "info face=\"Cells\" size=12 bold=0 italic=0\n"
                                             "common lineHeight=12 base=10 scaleW=16 scaleH=16 pages=1\n"
                                             "page id=0 file=\"page.png\"\nchars count=1\n"
                                             "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=1 "
                                             "xadvance=10 page=0 chn=15\n";
    }

    template <class W>
    W* place(W* widget, Vec2 at = Vec2(32, 32)) {
        // The scene takes its reference before frame() clears the autorelease pool; a freshly
        // created widget left out of the scene would be destroyed by that frame.
        widget->setPosition(at);
        scene->addChild(widget);
        frame();
        return widget;
    }

    int countNear(const Colour& colour, int x0, int y0, int x1, int y1) const {
        int count = 0;
        // The upper bounds are left out, so (0, 0, kSize, kSize) covers the whole view without
        // reading past it. Coordinates start at the bottom left.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) count += near(pixelAt(x, y), colour) ? 1 : 0;
        return count;
    }
};

// --- ui::Text ------------------------------------------------------------------

TEST_F(TextWidgetsTest, TextFollowsTheLabelAndRefitsOnlyOnChange) {
    Text* text = place(Text::create("abc", kSans, 12));
    EXPECT_EQ(text->getDescription(), "Label");
    EXPECT_TRUE(widget_test::sameSize(text->getContentSize(), text->getLabelRenderer()->getContentSize()));
    const float shortWidth = text->getContentSize().width;
    Label* label = text->getLabelRenderer();

    // The scale of 3 serves as a marker: a refit puts it back to 1, so finding it still there
    // proves that setting the same string did no layout.
    label->setScale(3.f);
    text->setString("abc");
    frame();
    EXPECT_FLOAT_EQ(label->getScaleX(), 3.f) << "the same string refitted the label";

    // A different string refits the label: the marker is gone, the widget is wider and the label
    // sits in the middle of it.
    text->setString("abcdef");
    frame();
    EXPECT_FLOAT_EQ(label->getScaleX(), 1.f);
    EXPECT_GT(text->getContentSize().width, shortWidth);
    EXPECT_EQ(label->getPosition(), Vec2(text->getContentSize().width / 2, text->getContentSize().height / 2));
}

TEST_F(TextWidgetsTest, TextFontNameSelectsTrueTypeOnlyForExistingFiles) {
    Text* text = Text::create();
    // Set before the font name, so the size has to be carried into the TrueType configuration and,
    // after the switch below, later sizes have to reach the system font instead.
    text->setFontSize(18);
    text->setFontName(kSans);
    EXPECT_EQ(text->getType(), Text::Type::TTF);
    EXPECT_EQ(text->getLabelRenderer()->getTTFConfig().fontFilePath, kSans);
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getTTFConfig().fontSize, 18.f);
    text->setFontSize(22);
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getTTFConfig().fontSize, 22.f);

    text->setFontName("NoSuchFontAnywhere");
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
    // The name is kept as given even though no such file exists, and it is handed to the label as
    // a system font name.
    EXPECT_EQ(text->getFontName(), "NoSuchFontAnywhere");
    EXPECT_EQ(text->getLabelRenderer()->getSystemFontName(), "NoSuchFontAnywhere");
    text->setFontSize(9);
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getSystemFontSize(), 9.f);
    EXPECT_FLOAT_EQ(text->getFontSize(), 9.f);
}

// A font file that exists but cannot be read (cut short, random bytes, empty) leaves the text, a
// button's title and a text field's words drawn in the system font, not blank.
TEST_F(TextWidgetsTest, ADamagedFontFileLeavesTheTextInTheSystemFont) {
    std::ifstream in(kSans, std::ios::binary);
    const std::string sans((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string noise(4000, '\0');
    // The bytes are computed from the index, so every run writes the same noise.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    const struct {
        const char* name;
        // The first file begins as a real font and stops halfway, so a check of its opening bytes
        // alone would not reject it.
        std::string bytes;
    } fonts[] = {{"cut.ttf", sans.substr(0, sans.size() / 2)}, {"noise.ttf", noise}, {"empty.ttf", ""}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.name);
        const std::string path = dir + "/" + font.name;
        std::ofstream(path, std::ios::binary) << font.bytes;
        // Clears the previous widget away, so its pixels cannot be counted for the next one. Each
        // widget also has a colour of its own: red, blue and green.
        scene->removeAllChildren();
        // The font path is given at creation, so the fallback has to happen inside create() and
        // still leave the string in place.
        Text* text = Text::create("HH", path, 24);
        ASSERT_NE(text, nullptr);
        text->setTextColor(Color4B(255, 0, 0, 255));
        EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
        EXPECT_EQ(text->getString(), "HH");
        place(text, Vec2(32, 40));
        EXPECT_GT(countNear(kRed, 0, 0, kSize, kSize), 20) << "the text is blank";

        scene->removeAllChildren();
        ui::Button* button = ui::Button::create();
        button->setTitleText("HH");
        button->setTitleFontSize(24);
        // The title and its size are set before the damaged font, so this shows that switching to
        // the system font keeps what was already there.
        button->setTitleFontName(path);
        button->setTitleColor(Color3B(0, 0, 255));
        EXPECT_EQ(button->getTitleText(), "HH");
        place(button, Vec2(32, 40));
        EXPECT_GT(countNear(kBlue, 0, 0, kSize, kSize), 20) << "the button's title is blank";

        scene->removeAllChildren();
        ui::TextField* field = ui::TextField::create();
        field->setFontSize(24);
        field->setTextColor(Color4B(0, 255, 0, 255));
        field->setString("HH");
        field->setFontName(path);
        // Type 0 is the system font; a TrueType file that loads would give 1.
        EXPECT_EQ(field->getFontType(), 0);
        EXPECT_EQ(field->getString(), "HH");
        place(field, Vec2(32, 40));
        // The bound of 20 pixels only asks that something is drawn, since the shapes depend on the
        // system font of the machine.
        EXPECT_GT(countNear(kGreen, 0, 0, kSize, kSize), 20) << "the field's words are blank";
    }
}

TEST_F(TextWidgetsTest, TextDrawsItsColourInsideItsBox) {
    Text* text = Text::create("HH", kSans, 24);
    text->setTextColor(Color4B(255, 0, 0, 255));
    place(text);
    const Size size = text->getContentSize();
    // The text is centred on (32, 32), so its box reaches half its size to each side; a 40 x 28
    // text would cover x 12 to 52 and y 18 to 46.
    const int x0 = static_cast<int>(32 - size.width / 2), y0 = static_cast<int>(32 - size.height / 2);
    const int x1 = static_cast<int>(32 + size.width / 2), y1 = static_cast<int>(32 + size.height / 2);
    EXPECT_GT(countNear(kRed, x0, y0, x1, y1), 20);
    // Looks at the rows under the box and leaves out the one just below it, to allow for the
    // rounding of y0 to a whole pixel.
    EXPECT_EQ(countNear(kRed, 0, 0, kSize, y0 - 1), 0);
}

TEST_F(TextWidgetsTest, FixedSizeTextWrapsInsideButReportsNaturalSize) {
    Text* text = Text::create("aaa bbb ccc", kSans, 12);
    // Measured while the widget still follows its text, so this is the size on one line.
    const Size natural = text->getContentSize();
    text->ignoreContentAdaptWithSize(false);
    // Half the width forces a line break, and four times the height leaves room for the extra
    // lines.
    text->setContentSize(Size(natural.width / 2, natural.height * 4));
    place(text);
    Label* label = text->getLabelRenderer();
    EXPECT_TRUE(widget_test::sameSize(label->getDimensions(), text->getContentSize()));
    EXPECT_GT(label->getStringNumLines(), 1);

    // Asks for the size the text would have without the fixed box, which must match the earlier
    // measurement although the label is wrapped now.
    const Size reported = text->getAutoRenderSize();
    EXPECT_NEAR(reported.width, natural.width, 1.f);
    EXPECT_NEAR(reported.height, natural.height, 1.f);
    // Measuring must not disturb the layout: the label still has the dimensions of the fixed box
    // afterwards.
    EXPECT_TRUE(widget_test::sameSize(label->getDimensions(), text->getContentSize()));
}

TEST_F(TextWidgetsTest, TouchScaleGrowsTheLabelWhilePressed) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "touch scale on" : "touch scale off");
        Text* text = Text::create("HH", kSans, 24);
        text->setTouchEnabled(true);
        text->setTouchScaleEnabled(enabled);
        place(text);
        Label* label = text->getLabelRenderer();
        // With touch scaling on, a pressed label is drawn at 1.5 times its size; with it off, the
        // press changes nothing.
        const float grown = enabled ? 1.5f : 1.f;
        touch('b', 32, 32);
        EXPECT_FLOAT_EQ(label->getScaleX(), grown);
        EXPECT_FLOAT_EQ(label->getScaleY(), grown);
        touch('e', 32, 32);
        EXPECT_FLOAT_EQ(label->getScaleX(), 1.f);
        EXPECT_FLOAT_EQ(label->getScaleY(), 1.f);
        // Both rounds use the same spot, so the first text has to go before the second one is
        // touched.
        text->removeFromParent();
    }
}

TEST_F(TextWidgetsTest, TextCloneCopiesTextLookAndTheEffectsTheFontAllows) {
    struct Case {
        const char* name;
        bool trueType;
        bool glow; // else outline
        bool fontGoneBeforeCopy;
        LabelEffect expected;
    };
    // Glow needs a TrueType font and outline does not. In the second case the font file disappears
    // after the model has loaded it, so the copy falls back to the system font and ends up with no
    // effect.
    const Case cases[] = {
        {"glow on a TrueType copy", true, true, false, LabelEffect::GLOW},
        {"glow dropped on a system-font copy", true, true, true, LabelEffect::NORMAL},
        {"outline on a system-font copy", false, false, false, LabelEffect::OUTLINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy of the font, because one case deletes the file.
        const std::string font = dir + "/face.ttf";
        {
            std::ifstream in(kSans, std::ios::binary);
            ASSERT_TRUE(in.good()) << "no TrueType font on this machine";
            std::ofstream(font, std::ios::binary) << in.rdbuf();
        }
        Text* model = Text::create("Hello there", c.trueType ? font : "Sans", 14);
        model->setTextColor(Color4B(10, 20, 30, 255));
        model->setTouchScaleEnabled(true);
        model->setTextHorizontalAlignment(TextHAlignment::RIGHT);
        model->setTextVerticalAlignment(TextVAlignment::BOTTOM);
        model->setTextAreaSize(Size(50, 40));
        if (c.glow)
            model->enableGlow(Color4B(0, 255, 0, 255));
        else
            model->enableOutline(Color4B(0, 0, 255, 255), 2);
        model->enableShadow(Color4B(255, 0, 0, 255), Size(3, -3), 1);
        // Makes sure the model really has the effect; otherwise the comparison with the copy would
        // prove nothing.
        ASSERT_EQ(model->getLabelEffectType(), c.glow ? LabelEffect::GLOW : LabelEffect::OUTLINE);
        if (c.fontGoneBeforeCopy) {
            std::remove(font.c_str());
            // Without this the file lookup could still answer from its cache and the copy would go
            // on finding the deleted font.
            FileUtils::getInstance()->purgeCachedEntries();
        }

        auto* copy = dynamic_cast<Text*>(model->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getString(), "Hello there");
        // The name survives even in the case where the font behind it is gone.
        EXPECT_EQ(copy->getFontName(), model->getFontName());
        EXPECT_FLOAT_EQ(copy->getFontSize(), 14.f);
        EXPECT_EQ(copy->getTextColor(), Color4B(10, 20, 30, 255));
        EXPECT_TRUE(copy->isTouchScaleChangeEnabled());
        EXPECT_EQ(copy->getTextHorizontalAlignment(), TextHAlignment::RIGHT);
        EXPECT_EQ(copy->getTextVerticalAlignment(), TextVAlignment::BOTTOM);
        EXPECT_TRUE(widget_test::sameSize(copy->getTextAreaSize(), Size(50, 40)));
        EXPECT_TRUE(widget_test::sameSize(copy->getContentSize(), model->getContentSize()));
        EXPECT_EQ(copy->getLabelEffectType(), c.expected);
        // The colour is compared only where the effect was carried over, and the outline size only
        // where there is an outline.
        if (c.expected != LabelEffect::NORMAL) EXPECT_EQ(copy->getEffectColor(), model->getEffectColor());
        if (c.expected == LabelEffect::OUTLINE) EXPECT_EQ(copy->getOutlineSize(), 2);
        EXPECT_TRUE(copy->isShadowEnabled());
        EXPECT_EQ(copy->getShadowColor(), Color4B(255, 0, 0, 255));
        EXPECT_TRUE(widget_test::sameSize(copy->getShadowOffset(), Size(3, -3)));
    }
}

// A text that shrinks a long word into its box is copied (a language's outline is drawn by
// copies behind it): the copy draws the very same shrunk word, where at the full size it showed
// the word's first letters cut off by the box.
TEST_F(TextWidgetsTest, ACopyOfAShrinkingTextDrawsAsItDoes) {
    const struct {
        const char* name;
        const char* font;
    } fonts[] = {{"system font", "Sans"}, {"TrueType font", kSans}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.name);
        Text* model = Text::create("Attendance", font.font, 20);
        model->ignoreContentAdaptWithSize(false);
        model->setContentSize(Size(60, 24));
        // The overflow mode is set on the label and not on the widget, so cloning has to read it
        // from there.
        model->getLabelRenderer()->setOverflow(Label::Overflow::SHRINK);
        place(model, Vec2(32, 48));
        auto* copy = dynamic_cast<Text*>(model->clone());
        ASSERT_NE(copy, nullptr);
        place(copy, Vec2(32, 16));
        EXPECT_EQ(copy->getLabelRenderer()->getOverflow(), Label::Overflow::SHRINK);
        int lit = 0, differing = 0;
        // The model's 60 x 24 box is centred on (32, 48) and covers x 2 to 62 and y 36 to 60. The
        // copy hangs 32 lower, so pixel (x, y) is compared with (x, y - 32).
        for (int y = 36; y < 60; ++y)
            for (int x = 2; x < 62; ++x) {
                const bool above = pixelAt(x, y)[0] > 128, below = pixelAt(x, y - 32)[0] > 128;
                lit += above ? 1 : 0;
                differing += above != below ? 1 : 0;
            }
        // Keeps two blank boxes from passing as equal.
        EXPECT_GT(lit, 40) << "the shrunk word is drawn";
        EXPECT_LE(differing, 2) << "the copy draws another word than its model";
        model->removeFromParent();
        copy->removeFromParent();
    }
}

// --- ui::TextBMFont ----------------------------------------------------------------

TEST_F(TextWidgetsTest, BitmapTextSizesToItsFontAndClones) {
    TextBMFont* text = TextBMFont::create();
    text->setFntFile("cells.fnt");
    text->setString("AA");
    place(text);
    EXPECT_EQ(text->getDescription(), "TextBMFont");
    EXPECT_TRUE(widget_test::sameSize(text->getContentSize(), text->getLabelRenderer()->getContentSize()));
    // Two letters need at least one advance of 10 plus a cell of 8, which is 18.
    EXPECT_GE(text->getContentSize().width, 18.f);
    // The text is about 20 wide around x = 32, so x = 28 lies within the first 'A'.
    EXPECT_TRUE(near(pixelAt(28, 32), kWhite));

    // An empty name keeps the font.
    text->setFntFile("");
    EXPECT_EQ(text->getFntFile(), "cells.fnt");
    EXPECT_EQ(text->getLabelRenderer()->getBMFontFilePath().empty(), false);

    // A fixed size scales the label to fill it.
    const Size natural = text->getContentSize();
    text->ignoreContentAdaptWithSize(false);
    // Only the width is doubled, so the label is stretched along x alone: the two axes are scaled
    // independently.
    text->setContentSize(Size(natural.width * 2, natural.height));
    frame();
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getScaleX(), 2.f);
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getScaleY(), 1.f);

    auto* copy = dynamic_cast<TextBMFont*>(text->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getFntFile(), "cells.fnt");
    EXPECT_EQ(copy->getString(), "AA");
    EXPECT_EQ(copy->getLabelRenderer()->getString(), "AA");
}

// --- ui::TextAtlas -----------------------------------------------------------------

TEST_F(TextWidgetsTest, AtlasTextDrawsCellsAndFitsFixedSize) {
    TextAtlas* text = TextAtlas::create();
    // The string is "01", the cells are 10 x 8 and the map starts at '0', so the first cell is
    // drawn red and the second green.
    text->setProperty("01", "digits.png", 10, 8, "0");
    place(text); // 20 x 8 around (32, 32): x 22..42, y 28..36
    EXPECT_TRUE(widget_test::sameSize(text->getContentSize(), Size(20, 8)));
    EXPECT_TRUE(near(pixelAt(26, 32), kRed));
    EXPECT_TRUE(near(pixelAt(38, 32), kGreen));

    text->ignoreContentAdaptWithSize(false);
    // Doubling both sides makes each cell 20 x 16. The sampled points lie near the lower left and
    // the upper right corner, so they are lit only if the label fills the whole box.
    text->setContentSize(Size(40, 16)); // x 12..52, y 24..40
    frame();
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getScaleX(), 2.f);
    EXPECT_TRUE(near(pixelAt(14, 26), kRed));
    EXPECT_TRUE(near(pixelAt(50, 38), kGreen));

    auto* copy = dynamic_cast<TextAtlas*>(text->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getString(), "01");
    EXPECT_EQ(copy->getLabelRenderer()->getLabelType(), Label::LabelType::CHARMAP);
}

TEST_F(TextWidgetsTest, AtlasStartCharacterIsTheFirstByteSigned) {
    // The byte 0xC8 is 200, which as a signed byte is 200 - 256 = -56.
    const std::pair<std::string, int> cases[] = {{"", 0}, {"0", '0'}, {"\xC8", -56}};
    for (const auto& [start, code] : cases) {
        SCOPED_TRACE(code);
        TextAtlas* text = TextAtlas::create();
        text->setProperty("", "digits.png", 10, 8, start);
        // The start character is read back from the font object behind the label; the cast also
        // proves that the label uses a character map.
        FontAtlas* atlas = text->getLabelRenderer()->getFontAtlas();
        ASSERT_NE(atlas, nullptr);
        auto* map = dynamic_cast<FontCharMap*>(atlas->getFont());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getMapStartChar(), code);
    }
}

TEST_F(TextWidgetsTest, EmptyAtlasTextIsNotScaledOrMoved) {
    TextAtlas* text = TextAtlas::create();
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(40, 16));
    text->setProperty("", "digits.png", 10, 8, "0");
    // The odd position and scale are set last, so any change seen afterwards comes from the layout
    // done when the frame is drawn.
    text->getLabelRenderer()->setPosition(Vec2(3, 4));
    text->getLabelRenderer()->setScale(5.f);
    place(text);
    // With no characters there is nothing to fit to 40 x 16: the scale goes from 5 back to 1, and
    // the position stays as it was set.
    EXPECT_FLOAT_EQ(text->getLabelRenderer()->getScaleX(), 1.f);
    EXPECT_EQ(text->getLabelRenderer()->getPosition(), Vec2(3, 4));
}

} // namespace
