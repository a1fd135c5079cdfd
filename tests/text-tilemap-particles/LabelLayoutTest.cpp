/*
 * Checks the numbers that label layout produces: line widths and offsets, letter positions, quads
 * placed, and the size settled on for each overflow mode. Most tests build a label of the
 * fixture's cell font through cells(), whose round metrics let expected values be worked out by
 * hand. Layout is put off until it is asked for, so the tests set their properties first, call
 * getContentSize() to run it, and then read the results. One test draws the label to count pixels,
 * and one uses a Korean TrueType font.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LabelFixture.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/Label.h"

using namespace ember;
using label_test::LabelFixture;

namespace {

class LabelLayoutTest : public LabelFixture {
protected:
    // A label of the cell font: glyphs 8 wide, advance 10, line height 12.
    static Label* cells(const std::string& text, float width = 0, float height = 0) {
        // A width or height of 0 sets no limit in that direction. The label is not laid out here,
        // so a caller can still change alignment, wrapping or overflow before the first layout.
        Label* label = Label::create();
        EXPECT_TRUE(label->setBMFontFilePath(bitmapFontPath()));
        label->setDimensions(width, height);
        label->setString(text);
        return label;
    }
    static int64_t quads(Label* label) {
        // Runs any pending layout, since the atlas holds the quads of the last one. A label
        // without batch nodes has no atlas to ask and counts as 0.
        label->getContentSize();
        if (label->getBatchNodes().empty()) return 0;
        return label->getBatchNodes().front()->getTextureAtlas()->getTotalQuads();
    }
};

struct LayoutCase {
    const char* name;
    std::string text;
    float width;
    float height;
    TextHAlignment hAlignment;
    TextVAlignment vAlignment;
    bool breakWithoutSpace;
    // One width per line, 10 for each character of the cell font. Blanks at the end of a line do
    // not count: "ab  " is 20 wide, not 40.
    std::vector<float> lineWidths;
    // Where each line starts inside the box. For "abc d" centred in 35 the lines are 30 and 10
    // wide, which gives (35 - 30) / 2 = 2.5 and (35 - 10) / 2 = 12.5.
    std::vector<float> lineOffsets;
    // Height of the first line's top above the bottom of the box. Without a box height it is the
    // number of lines times 12. One line in a box 40 high gives 12 at the bottom and (40 - 12) / 2
    // + 12 = 26 in the centre.
    float letterOffsetY;
};

TEST_F(LabelLayoutTest, WrapsAndAlignsLines) {
    const auto L = TextHAlignment::LEFT;
    const auto C = TextHAlignment::CENTER;
    const auto R = TextHAlignment::RIGHT;
    const auto T = TextVAlignment::TOP;
    // The box widths are picked to sit near a break. In 50, "12", the no-break space and "kg" take
    // exactly 50 and move down together, while with a plain space "ab 12" fills the first line and
    // "kg" goes alone. In 55, "ab cd" would fit with its 50, but the full stop makes it 60, so
    // "cd" moves down with it.
    const LayoutCase cases[] = {
        {"line feed only", "a\nb", 0, 0, L, T, false, {10, 10}, {0, 0}, 24},
        {"no box: breaks only at line feeds", "ab cd ef", 0, 0, L, T, false, {80}, {0}, 12},
        {"word wrap", "ab cd", 25, 0, L, T, false, {20, 20}, {0, 0}, 24},
        {"word longer than the line is cut", "abcdef", 25, 0, L, T, false, {20, 20, 20}, {0, 0, 0}, 36},
        {"character wrap", "abcd", 25, 0, L, T, true, {20, 20}, {0, 0}, 24},
        {"centre", "ab", 40, 0, C, T, false, {20}, {10}, 12},
        {"right ignores trailing spaces", "ab  ", 40, 0, R, T, false, {20}, {20}, 12},
        {"centre per line", "abc d", 35, 0, C, T, false, {30, 10}, {2.5f, 12.5f}, 24},
        {"CJK wraps between ideographs", "\u4E00\u4E8C", 15, 0, L, T, false, {10, 10}, {0, 0}, 24},
        {"CJK full stop takes its ideograph along", "\u4E00\u4E8C\u3002", 25, 0, L, T, false, {10, 20}, {0, 0}, 24},
        {"CJK full stop in character wrap", "\u4E00\u4E8C\u3002", 25, 0, L, T, true, {10, 20}, {0, 0}, 24},
        {"CJK full stop after a word", "ab cd\u3002", 55, 0, L, T, false, {20, 30}, {0, 0}, 24},
        {"no-break space glues number and unit", "ab 12\u00A0kg", 50, 0, L, T, false, {20, 50}, {0, 0}, 24},
        {"plain space lets the unit go", "ab 12 kg", 50, 0, L, T, false, {50, 20}, {0, 0}, 24},
        {"vertical centre", "ab", 40, 40, L, TextVAlignment::CENTER, false, {20}, {0}, 26},
        {"vertical bottom", "ab", 40, 40, L, TextVAlignment::BOTTOM, false, {20}, {0}, 12},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = cells(c.text, c.width, c.height);
        // Alignment and wrapping are set after the text, so the layout below has to take up every
        // setting at once, whatever the order of the calls.
        label->setAlignment(c.hAlignment, c.vAlignment);
        label->setLineBreakWithoutSpace(c.breakWithoutSpace);
        label->getContentSize();
        EXPECT_EQ(label->getStringNumLines(), static_cast<int>(c.lineWidths.size()));
        EXPECT_EQ(label->getLinesWidth(), c.lineWidths);
        EXPECT_EQ(label->getLinesOffsetX(), c.lineOffsets);
        EXPECT_FLOAT_EQ(label->getLetterOffsetY(), c.letterOffsetY);
    }
}

TEST_F(LabelLayoutTest, RecordsOneLetterPerCharacter) {
    Label* label = cells("a\nb");
    // The content size is one advance wide and two lines of 12 high. The line feed keeps a record
    // of its own, so the string length is 3 while only two quads are placed.
    const Size size = label->getContentSize();
    EXPECT_TRUE(label_test::sizeIs(size, 10, 24));
    ASSERT_EQ(label->getStringLength(), 3);
    const auto& letters = label->getLettersInfo();
    EXPECT_TRUE(letters[0].valid);
    EXPECT_FALSE(letters[1].valid); // the line feed
    EXPECT_TRUE(letters[2].valid);
    EXPECT_EQ(letters[2].lineIndex, 1);
    EXPECT_FLOAT_EQ(letters[0].positionY, -1);  // yoffset 1 below the top
    EXPECT_FLOAT_EQ(letters[2].positionY, -13); // one line lower
    EXPECT_EQ(quads(label), 2);
}

TEST_F(LabelLayoutTest, KerningBackspaceAndNoBreakSpaceMoveThePen) {
    struct PenCase {
        const char* name;
        std::string text;
        std::vector<float> x; // per record; the glyphless ones are not checked
    };
    // The kerning of -2 puts 'v' at 10 - 2 = 8. In "a\bbc" the 'b' after the backspace lands at 10
    // and leaves the pen there, so 'c' has the same x.
    const PenCase cases[] = {
        {"kerning pair a-v", "av", {0, 8}},
        {"the glyph after a backspace does not advance", "a\bbc", {0, 0, 10, 10}},
        {"no-break space advances like a space", "a\u00A0b", {0, 0, 20}},
    };
    for (const PenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = cells(c.text);
        label->getContentSize();
        const auto& letters = label->getLettersInfo();
        // Must hold before the loop, which indexes the letter records by the size of the expected
        // list.
        ASSERT_EQ(label->getStringLength(), static_cast<int>(c.x.size()));
        for (size_t i = 0; i < c.x.size(); ++i)
            if (letters[i].valid) EXPECT_FLOAT_EQ(letters[i].positionX, c.x[i]) << "record " << i;
    }
}

TEST_F(LabelLayoutTest, OverflowModes) {
    struct OverflowCase {
        const char* name;
        std::string text;
        float width;
        float height;
        Label::Overflow overflow;
        int64_t quads;
        Size contentSize;
        float fontSize; // the bitmap-font size it renders at
    };
    // Shrinking goes down in whole sizes until the text fits. Three lines at size 7 are 3 x 7 = 21
    // high, too much for 20, and at size 6 they are 18. For "aW" at size 5 the single line is 12 x
    // 5 / 12 = 5 high, which is the content height expected. Growing ignores the height of 10 it
    // is given: three lines of 12 make 36.
    const OverflowCase cases[] = {
        // 'W' starts a line of its own, its centre at 15 in a 12-wide box.
        {"none draws letters outside the box", "aW", 12, 0, Label::Overflow::NONE, 2, Size(12, 24), 12},
        {"clamp drops them", "aW", 12, 0, Label::Overflow::CLAMP, 1, Size(12, 24), 12},
        // Shrinking keeps the word whole: "aW" on one line, small enough for the box.
        {"shrink makes the word fit whole", "aW", 12, 0, Label::Overflow::SHRINK, 2, Size(12, 5), 5},
        // Three lines of 12 in a box 20 high: the box cuts the second, drops the third.
        {"none clips at the box", "a\nb\nc", 40, 20, Label::Overflow::NONE, 2, Size(40, 20), 12},
        {"shrink by whole steps until it fits", "a\nb\nc", 40, 20, Label::Overflow::SHRINK, 3, Size(40, 20), 6},
        {"shrink leaves a fitting text alone", "ab", 40, 20, Label::Overflow::SHRINK, 2, Size(40, 20), 12},
        {"resize height grows the box", "ab cd ef", 25, 10, Label::Overflow::RESIZE_HEIGHT, 6, Size(25, 36), 12},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = cells(c.text);
        label->setOverflow(c.overflow);
        label->setDimensions(c.width, c.height);
        // This runs the layout, so the size, the font size and the dirty flag below all describe a
        // finished one. The flag must stay clear even after shrinking has tried several sizes.
        EXPECT_EQ(quads(label), c.quads);
        EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), c.contentSize.width, c.contentSize.height));
        EXPECT_FLOAT_EQ(label->getBMFontSize(), c.fontSize);
        EXPECT_FALSE(label->isContentDirty());
    }
}

TEST_F(LabelLayoutTest, PartlyClippedLetterKeepsOnlyItsPartInsideTheBox) {
    Label* label = cells("a\nb\nc", 40, 20);
    // Puts the box's lower-left corner at the view's origin, so box coordinates and pixel
    // coordinates are the same.
    label->setAnchorPoint(Vec2::ZERO);
    drawFrame(label);
    // Line 1's glyph spans y 9..-3 before clipping; only 0..7 remains.
    EXPECT_EQ(litPixels(0, 0, 8, 7), 8 * 7);
    // The box top is at 20 and the image starts 1 below it, so the cell covers rows 9 to 18.
    EXPECT_EQ(litPixels(0, 9, 8, 19), 8 * 10); // line 0 whole
    EXPECT_EQ(litPixels(0, 7, 40, 9), 0);
}

TEST_F(LabelLayoutTest, ShrinkingToNothingKeepsTheSmallestSizeTried) {
    // Even at size 1 the three lines need a height of 3 and the box has 1, so no size fits. The
    // label must end at size 1 and still be a bitmap-font label.
    Label* label = cells("abc\nabc\nabc", 40, 1);
    label->setOverflow(Label::Overflow::SHRINK);
    label->getContentSize();
    EXPECT_EQ(label->getLabelType(), Label::LabelType::BMFONT);
    EXPECT_FLOAT_EQ(label->getBMFontSize(), 1);
}

// The lines as drawn: what the box has no room for, above, below or past a clamped side, is
// not on them, so a reader of the lines sees a text that lost its end.
TEST_F(LabelLayoutTest, DrawnLinesLeaveOutWhatTheBoxDropsOrCuts) {
    const struct {
        const char* name;
        std::string text;
        float width, height;
        Label::Overflow overflow;
        // A line that lost all its letters stays in the list as an empty string, so the number of
        // entries is still the number of lines laid out.
        std::vector<std::string> lines;
    } cases[] = {
        {"word wrap keeps the blank on its line", "ab cd", 25, 0, Label::Overflow::NONE, {"ab ", "cd"}},
        {"a line below the box is lost, a cut one kept", "a\nb\nc", 40, 20, Label::Overflow::NONE, {"a", "b", ""}},
        {"clamp loses the letter past the side", "aW", 12, 0, Label::Overflow::CLAMP, {"a", ""}},
        {"everything in room", "ab", 40, 20, Label::Overflow::NONE, {"ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = cells(c.text, c.width, c.height);
        label->setOverflow(c.overflow);
        label->getContentSize();
        EXPECT_EQ(label->getDrawnLines(), c.lines);
    }
}

// Korean wraps between its words, as its spaces say, never inside one: a word's last
// syllable ("다.") does not stand alone on the last line.
TEST_F(LabelLayoutTest, KoreanWrapsAtItsSpaces) {
    const std::string font = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
    Label* first = Label::createWithTTF("\uAC00\uB098 \uB2E4\uB77C", font, 20);
    ASSERT_NE(first, nullptr);
    // Room for two words of two syllables and 2 points to spare. The second label's last word has
    // a third syllable: a break inside the word would leave that syllable alone, so the whole word
    // has to move to the next line.
    const float room = first->getContentSize().width + 2;
    Label* label = Label::createWithTTF("\uAC00\uB098 \uB2E4\uB77C\uB9C8", font, 20, Size(room, 0));
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    EXPECT_EQ(label->getDrawnLines(), (std::vector<std::string>{"\uAC00\uB098 ", "\uB2E4\uB77C\uB9C8"}));
}

} // namespace
