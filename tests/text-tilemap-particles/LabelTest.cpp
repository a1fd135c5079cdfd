/*
 * Exercises labels from the outside: choosing a font and failing to, dirty tracking, scaling,
 * drawing with each kind of font, and moving from one kind to another. Small helpers build a
 * bitmap-font or character-map label and place it by its lower-left corner, and the tests then
 * read its layout or draw a frame and sample pixels. Setters leave the layout pending, and
 * getContentSize() or a draw brings it up to date. The log test also shares a mutex-guarded string
 * with the forwarder it installs.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "LabelFixture.h"
#include "ember/core/Log.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/Node.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/text-tilemap-particles/Label.h"

using namespace ember;
using label_test::LabelFixture;
using label_test::Rgba;

namespace {

// U+2588, a glyph that fills its whole box: its pixels show the text colour unmixed.
const std::string kBlock = "\xE2\x96\x88";

class LabelTest : public LabelFixture {
protected:
    // With the anchor at zero, (x, y) is where the label's lower-left corner lands, so expected
    // pixel ranges can be written from it directly.
    static Label* placed(Label* label, float x, float y) {
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(Vec2(x, y));
        return label;
    }
    static Label* cells(const std::string& text) {
        Label* label = Label::create();
        EXPECT_TRUE(label->setBMFontFilePath(bitmapFontPath()));
        label->setString(text);
        return label;
    }
    static Label* digits(const std::string& text) {
        Label* label = Label::create();
        // Cells are 10 x 8 and the first stands for '0', so the digits '0' to '3' pick the red,
        // green, blue and white cells in turn.
        EXPECT_TRUE(label->setCharMap(charMapPath(), 10, 8, '0'));
        label->setString(text);
        return label;
    }
};

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 3) {
    // Each channel may be off by the tolerance and still pass. The first one beyond it ends the
    // check, and the message shows all four actual channels.
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << int(actual[0]) << ", " << int(actual[1]) << ", "
                                                 << int(actual[2]) << ", " << int(actual[3]) << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(LabelTest, FontSelectionFailuresLeaveAnEmptySystemFontLabel) {
    EXPECT_EQ(Label::createWithTTF("x", fixtureDir() + "/missing.ttf", 12), nullptr);

    // The file exists but is no font: a label all the same, reset to the default font.
    Label* notAFont = Label::createWithTTF("x", bitmapFontPath(), 12);
    ASSERT_NE(notAFont, nullptr);
    EXPECT_EQ(notAFont->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(notAFont->getString(), "");
    EXPECT_EQ(notAFont->getSystemFontName(), "Helvetica");

    Label* label = cells("ab");
    // Alignment is moved away from its default first, so that finding LEFT after the failed load
    // proves the label was reset and did not just keep what it had.
    label->setAlignment(TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    EXPECT_FALSE(label->setBMFontFilePath(fixtureDir() + "/missing.fnt"));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getString(), "");
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::LEFT);
    EXPECT_FALSE(digits("0")->setCharMap(fixtureDir() + "/missing.png", 10, 8, '0'));

    // The counterpart with a real font: the label keeps its text and type, and has a width.
    Label* ttf = Label::createWithTTF("ab", kTrueTypeFont, 20);
    ASSERT_NE(ttf, nullptr);
    EXPECT_EQ(ttf->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(ttf->getString(), "ab");
    EXPECT_GT(ttf->getContentSize().width, 0);
}

TEST_F(LabelTest, DescriptionEndsWithTheText) {
    Label* label = Label::create();
    label->setTag(5);
    label->setString("Hi");
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 5, Label = >Hi");
}

TEST_F(LabelTest, SettersOnlyMarkDirtyWhenSomethingChanges) {
    Label* label = cells("ab");
    label->setDimensions(40, 20);
    // Runs the first layout, which clears the dirty flag. Without it the checks below could not
    // tell a setter that marks the label from one that does nothing.
    label->getContentSize();
    ASSERT_FALSE(label->isContentDirty());

    // Each of these repeats the value already in force, the alignment and wrapping ones being the
    // defaults, so none may cause a new layout.
    label->setString("ab");
    label->setDimensions(40, 20);
    label->setAlignment(TextHAlignment::LEFT, TextVAlignment::TOP);
    label->setLineBreakWithoutSpace(false);
    EXPECT_FALSE(label->isContentDirty());

    label->setString("abc");
    EXPECT_TRUE(label->isContentDirty());
    EXPECT_EQ(label->getStringLength(), 2); // not laid out until asked
    EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), 40, 20));
    EXPECT_EQ(label->getStringLength(), 3);
    EXPECT_FALSE(label->isContentDirty());

    // Invalid UTF-8 is stored but the layout keeps the last good text.
    label->setString("\xFF\xFE");
    label->getContentSize();
    EXPECT_EQ(label->getString(), "\xFF\xFE");
    EXPECT_EQ(label->getStringLength(), 3);

    // In this mode the height follows the text, so the 99 passed below is dropped and the stored
    // height is 0. The width of 40 is kept as given.
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    label->setDimensions(40, 99);
    EXPECT_TRUE(label_test::sizeIs(label->getDimensions(), 40, 0));

    Label* map = digits("12");
    // A character map does not take the shrink mode: the call leaves the label at NONE.
    map->setOverflow(Label::Overflow::SHRINK);
    EXPECT_EQ(map->getOverflow(), Label::Overflow::NONE);
}

TEST_F(LabelTest, BitmapFontSizeScalesTheLetters) {
    Label* label = cells("ab");
    EXPECT_FLOAT_EQ(label->getBMFontSize(), 12); // size 0 takes the file's own size
    label->setBMFontSize(24);
    label->getContentSize();
    // 24 over the file's own size of 12 gives a scale of 2, which doubles the advance of 10, the
    // width of 20 and the line height of 12.
    EXPECT_FLOAT_EQ(label->getBMFontScale(), 2);
    EXPECT_FLOAT_EQ(label->getLettersInfo()[1].positionX, 20);
    EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), 40, 24));
}

TEST_F(LabelTest, EmptyTextHasNoSizeAndDrawsNothing) {
    Label* label = cells("ab");
    // Lays out "ab" first, so the zeros below show that the earlier letters and lines were
    // cleared, not that none ever existed.
    label->getContentSize();
    label->setString("");
    EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), 0, 0));
    EXPECT_EQ(label->getStringLength(), 0);
    EXPECT_EQ(label->getStringNumLines(), 0);
    EXPECT_EQ(drawFrame(placed(label, 0, 0)), 0);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 0);
}

TEST_F(LabelTest, BitmapFontLabelsDrawAsBatchedQuads) {
    Node* root = Node::create();
    root->addChild(placed(cells("ab"), 10, 10));
    root->addChild(placed(cells("c"), 10, 40));
    EXPECT_EQ(drawFrame(root), 1); // both labels' quads in one draw call

    // Glyph cells are 8 x 10, one line of 12 with the image 1 below the top.
    EXPECT_EQ(litPixels(10, 11, 18, 21), 80);
    // The advance is 10 and a cell is 8 wide, so two blank columns separate the letters.
    EXPECT_EQ(litPixels(18, 10, 20, 22), 0);
    EXPECT_EQ(litPixels(20, 11, 28, 21), 80);
    EXPECT_EQ(litPixels(10, 41, 18, 51), 80);
    // Three cells of 8 x 10 make 240 lit pixels, so nothing else was drawn anywhere in the view.
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 240);
}

// Guards labelLog, which keepLabelLine() appends to and labelLogLinesWith() searches. Both live
// outside the test because the forwarder is a plain function that carries no state of its own.
std::mutex labelLogMutex;
std::string labelLog;

void keepLabelLine(const char* line) {
    std::lock_guard<std::mutex> lock(labelLogMutex);
    labelLog += line;
    labelLog += '\n';
}

// Counts occurrences rather than lines: the search goes on one character past each hit, so a line
// holding the text twice counts as two.
size_t labelLogLinesWith(const std::string& text) {
    std::lock_guard<std::mutex> lock(labelLogMutex);
    size_t count = 0;
    for (size_t at = labelLog.find(text); at != std::string::npos; at = labelLog.find(text, at + 1)) ++count;
    return count;
}

// A text with more letters than an atlas holds quads lays out those it can place and says once
// that the rest are not drawn, however often it is drawn.
TEST_F(LabelTest, LettersPastTheAtlasAreDroppedWithOneWarning) {
    // The string outlives the test, so it is emptied before the forwarder starts to fill it.
    labelLog.clear();
    ember::setLogForwarder(keepLabelLine);
    // 16384 + 3000 = 19384 letters, which is where the 3000 in the expected message comes from.
    Label* label = placed(cells(std::string(TextureAtlas::kMaxQuads + 3000, 'a')), 0, 0);
    drawFrame(label);
    // The second frame draws the unchanged label again, and must not add a second warning.
    drawFrame(label);
    ember::setLogForwarder(nullptr);
    EXPECT_EQ(labelLogLinesWith("3000 letters past the 16384 a label can place are not drawn"), 1u) << labelLog.substr(0, 400);
    // The surplus has to be left out before it reaches the atlas, so neither message about a full
    // atlas may appear.
    EXPECT_EQ(labelLogLinesWith("cannot grow the atlas"), 0u);
    EXPECT_EQ(labelLogLinesWith("no room for quad"), 0u);
    EXPECT_GT(litPixels(0, 0, 20, 22), 0) << "the first letters are drawn";
}

TEST_F(LabelTest, CharacterMapLabelShowsItsCells) {
    // The digits run backwards, so the colours come out in the reverse of the map's order: each
    // cell must be chosen by its character, not by its place in the string. The samples at x 5,
    // 15, 25 and 35 are the middles of the 10-wide cells.
    Label* label = placed(digits("3210"), 0, 0);
    EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), 40, 8));
    EXPECT_EQ(drawFrame(label), 1);
    EXPECT_TRUE(near(pixel(5, 4), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(15, 4), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(25, 4), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(35, 4), {255, 0, 0, 255}));
}

TEST_F(LabelTest, TrueTypeLabelDrawsInItsTextColour) {
    Label* label = placed(Label::createWithTTF(kBlock, kTrueTypeFont, 32), 10, 10);
    ASSERT_NE(label, nullptr);
    label->setTextColor(Color4B(255, 0, 0, 255));
    const Size size = label->getContentSize();
    drawFrame(label);
    // The middle of the block glyph, well away from its blended edges. The label sits at 10, so
    // half its size is added to that.
    const int cx = 10 + static_cast<int>(size.width / 2);
    const int cy = 10 + static_cast<int>(size.height / 2);
    EXPECT_TRUE(near(pixel(cx, cy), {255, 0, 0, 255}));
    // Nothing may be drawn left of the label, and the column just before x 10 is left out of the
    // check.
    EXPECT_EQ(litPixels(0, 0, 9, kHeight), 0);

    // Changes the colour after a frame has been drawn, with text and font untouched, so the next
    // draw must pick up the new colour by itself.
    label->setTextColor(Color4B(0, 255, 0, 255));
    drawFrame(label);
    EXPECT_TRUE(near(pixel(cx, cy), {0, 255, 0, 255}));
}

TEST_F(LabelTest, TrueTypeLabelRendersAgainAfterTheCacheIsPurged) {
    Label* label = placed(Label::createWithTTF(kBlock, kTrueTypeFont, 32), 10, 10);
    ASSERT_NE(label, nullptr);
    drawFrame(label);
    const int before = litPixels(0, 0, kWidth, kHeight);
    // Makes sure the first frame really showed the glyph, since two blank frames would pass the
    // comparison at the end as well.
    ASSERT_GT(before, 100);
    FontAtlas* oldAtlas = label->getFontAtlas();

    FontAtlasCache::purgeCachedData();
    // The purge itself marks the label, and the next draw then lays it out against a fresh atlas.
    EXPECT_TRUE(label->isContentDirty());
    drawFrame(label);
    EXPECT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), before);
    (void)oldAtlas;
}

TEST_F(LabelTest, SystemFontNamesRenderThroughThePlatform) {
    // The game's own names: a family the machine may lack and a file it does not ship.
    for (const char* font : {"Helvetica", "Helveticas", "BMDOHYEON.ttf"}) {
        SCOPED_TRACE(font);
        Label* label = placed(Label::createWithSystemFont("Hi", font, 20), 0, 0);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
        const Size size = label->getContentSize();
        EXPECT_GT(size.width, 10);
        EXPECT_GT(size.height, 10);
        // With a system font the text is shown by one sprite instead of by letter quads.
        ASSERT_NE(label->getTextSprite(), nullptr);
        drawFrame(label);
        EXPECT_GT(litPixels(0, 0, kWidth, kHeight), 20);
        // The cast cuts off the fraction of the width, and the added 1 covers it: a width of 21.6
        // is checked from column 22 on.
        EXPECT_EQ(litPixels(static_cast<int>(size.width) + 1, 0, kWidth, kHeight), 0);
    }
}

// A label laid out in letters, then given a system font, tells no line widths of the letters'
// layout: the platform draws the lines, wrapped in the label's area.
TEST_F(LabelTest, ASystemFontKeepsNoLinesOfTheFontBefore) {
    Label* label = placed(Label::createWithTTF("one two three four five six", kTrueTypeFont, 20), 0, 0);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    ASSERT_EQ(label->getLinesWidth().size(), 1u);
    // Wider than the area of 100 set below, so a line width left over from this layout would not
    // fit the new one.
    ASSERT_GT(label->getLinesWidth()[0], 150.0f);

    label->setDimensions(100, 60);
    label->setSystemFontName("Helveticas");
    label->setString("one two\nthree");
    EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), 100, 60));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_TRUE(label->getLinesWidth().empty());
    // The text has one line feed, which makes two lines, and its characters, line feed included,
    // are 7 + 1 + 5 = 13.
    EXPECT_EQ(label->getStringNumLines(), 2);
    EXPECT_EQ(label->getStringLength(), 13);
    drawFrame(label);
    EXPECT_GT(litPixels(0, 0, 100, 60), 20);
    EXPECT_EQ(litPixels(101, 0, kWidth, kHeight), 0);
}

TEST_F(LabelTest, SwitchingFromSystemFontToBitmapFontDropsTheTextSprite) {
    Label* label = placed(Label::createWithSystemFont("ab", "Helvetica", 20), 0, 0);
    label->getContentSize();
    ASSERT_NE(label->getTextSprite(), nullptr);
    ASSERT_TRUE(label->setBMFontFilePath(bitmapFontPath()));
    label->setString("ab");
    EXPECT_TRUE(label_test::sizeIs(label->getContentSize(), 20, 12));
    EXPECT_EQ(label->getTextSprite(), nullptr);
    drawFrame(label);
    // Two cells of 80 pixels and no more, so nothing of the system-font text is left on screen.
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 160);
}

} // namespace
