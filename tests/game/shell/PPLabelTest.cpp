/*
 * Checks how PPLabel turns a string into glyph sprites from the sheet, and when it shows the text
 * through a font label instead. The fixture loads the sheet and sets the language. Each fixture
 * test then builds labels and reads back their glyphs, batch, font label or size. Expected
 * positions are mostly derived from a second label or from frame widths, so they follow the
 * sheet's own measures. The last test also draws a frame and counts pixels.
 */
#include "ShellFixture.h"
#include <gtest/gtest.h>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/shell/PPLabel.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

class PPLabelTest : public testing_support::OffscreenStage {
protected:
    // The pixel test relies on this size: x = 200 is the middle of the stage and y = 100 splits it
    // into two bands.
    PPLabelTest() : OffscreenStage(400, 200) {}
    void SetUp() override {
        // A fatal failure inside the base SetUp returns from that function alone, so the macro is
        // what stops this one from carrying on without a stage.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        wipeTestStore();
        for (const char* folder : {"res", "fonts"})
            ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        // The sheet is named without a folder, so the search paths above have to be added first.
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNumber.plist");
        // With language 0, labels whose fourth argument is true are still drawn in glyphs; the
        // font label test switches to 8 to see the other case.
        ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 0);
        scene = ember::Scene::create();
        director->runWithScene(scene);
    }
    // The advance of a glyph of that frame at the label's scale.
    float advance(PPLabel* label, const char* frame) {
        // The scale is read from the first glyph, so the label must have at least one. A frame 30
        // wide at scale 0.5 advances 30 * 0.5 + 1 = 16.
        const float s = label->getGlyphs().at(0)->getScale();
        return ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)->getOriginalSize().width * s + 1;
    }
    ember::Scene* scene = nullptr;
};

TEST(PPLabelFrames, NamesEveryByte) {
    // Bold doubles the plain name, except for the space, which has one picture for both. 0xE2 and
    // 0x99 are the first and last bytes of the UTF-8 right single quotation mark, and either one
    // gives the apostrophe.
    struct Case {
        // Unsigned, so that 0x99 and 0xE2 keep their values above 127.
        unsigned char byte;
        const char* plain;
        const char* bold;
    } cases[] = {{'A', "a.png", "aa.png"},       {'/', "slash.png", "slashslash.png"},
                 {'B', "b.png", "bb.png"},       {' ', "space.png", "space.png"},
                 {'.', "dot.png", "dotdot.png"}, {':', "colon.png", "coloncolon.png"},
                 {'7', "7.png", "77.png"},       {0x99, "'.png", "''.png"},
                 {0xE2, "'.png", "''.png"}};
    for (const Case& c : cases) {
        // The cast makes a failure print the byte as a number instead of a raw character.
        EXPECT_EQ(PPLabel::frameNameFor(c.byte, false), c.plain) << int(c.byte);
        EXPECT_EQ(PPLabel::frameNameFor(c.byte, true), c.bold) << int(c.byte);
    }
}

TEST_F(PPLabelTest, OneGlyphPerCharacterScaledToTheFontSize) {
    PPLabel* label = PPLabel::createWithText("It\xE2\x80\x99s 20", 40, ember::Color3B(255, 0, 0), true);
    ASSERT_NE(label, nullptr);
    // The right single quotation mark is one glyph for its three bytes.
    ASSERT_EQ(label->getGlyphs().size(), 7u);
    // Counting the quotation mark as one glyph puts the s at index 3 and the space at index 4. The
    // space carries tag 7, the letter the default -1.
    EXPECT_EQ(label->getGlyphs().at(3)->getTag(), -1);
    EXPECT_EQ(label->getGlyphs().at(3)->getSpriteFrame(),
              ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("s.png"));
    EXPECT_EQ(label->getGlyphs().at(4)->getTag(), 7);
    const ember::Sprite* first = label->getGlyphs().at(0);
    EXPECT_FLOAT_EQ(first->getContentSize().height * first->getScale(), 40.0f);
    EXPECT_EQ(first->getColor(), ember::Color3B(255, 0, 0));
    // The space counts here too: it is a child of the batch like the letters.
    EXPECT_EQ(label->getGlyphBatch()->getChildrenCount(), 7u);
    EXPECT_EQ(label->getFontLabel(), nullptr);
}

TEST_F(PPLabelTest, AlignmentPutsTheOriginAtTheLeftCentreOrRightEnd) {
    // The sixth argument is the alignment: 0 left, 1 centre, 2 right. The left label serves as the
    // reference for the other two.
    PPLabel* left = PPLabel::createWithStyle("abc", 30, ember::Color3B(), true, false, 0, false);
    const float width = left->getLabelSize().width;
    const float leftX = left->getGlyphs().at(0)->getPositionX();
    PPLabel* centred = PPLabel::createWithStyle("abc", 30, ember::Color3B(), true, false, 1, false);
    PPLabel* right = PPLabel::createWithStyle("abc", 30, ember::Color3B(), true, false, 2, false);
    // Alignment shifts the finished line and leaves its size alone: at a width of 60, the first
    // glyph moves 30 to the left when centred and 60 when right-aligned.
    EXPECT_FLOAT_EQ(centred->getGlyphs().at(0)->getPositionX(), leftX - width * 0.5f);
    EXPECT_FLOAT_EQ(right->getGlyphs().at(0)->getPositionX(), leftX - width);
    EXPECT_FLOAT_EQ(centred->getLabelSize().width, width);
    EXPECT_EQ(static_cast<int>(width), width); // the pen moves in whole points
}

TEST_F(PPLabelTest, WrapsAfterTheLastSpaceOfAFullLine) {
    PPLabel* label = PPLabel::createWithText("abcd efgh", 30, ember::Color3B(), true);
    const auto& glyphs = label->getGlyphs();
    // The line height is the scaled glyph height times 1.1, cut to a whole number: about 33 for
    // font size 30.
    const float lineHeight =
        static_cast<float>(static_cast<int>(glyphs.at(0)->getContentSize().height * 1.1f * glyphs.at(0)->getScale()));
    // The width at which the ninth glyph fills the line.
    const float width = label->getLabelSize().width;
    label->setMaxLineWidth(width, true);
    ASSERT_EQ(glyphs.size(), 9u);
    // The space at index 4 stays at the end of the first line, and the whole word after it moves
    // down, not just the glyph that filled the line.
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(glyphs.at(i)->getPositionY(), 0.0f) << i;
    for (size_t i = 5; i < 9; ++i) EXPECT_FLOAT_EQ(glyphs.at(i)->getPositionY(), -lineHeight) << i;
    // A line's first glyph stands at an x in proportion to its own width. If the a is 20 wide at x
    // = 8, an e 25 wide is expected at 10.
    EXPECT_FLOAT_EQ(glyphs.at(5)->getPositionX(), glyphs.at(0)->getPositionX() * glyphs.at(5)->getContentSize().width /
                                                      glyphs.at(0)->getContentSize().width);
    EXPECT_FLOAT_EQ(label->getLabelSize().height, 2 * lineHeight);
    // The block keeps the width of the full line, although both wrapped lines are shorter.
    EXPECT_FLOAT_EQ(label->getLabelSize().width, width);

    // Centred, each line is centred in the block on its own width.
    PPLabel* centred = PPLabel::createWithStyle("abcd efgh", 30, ember::Color3B(), true, false, 1, false);
    centred->setMaxLineWidth(width, true);
    // These follow the pen as the four letters move down: their advances come off the first line
    // and go onto the second, with the fraction cut at every step. With a width of 140 and
    // advances of 15.5, the first line goes 124, 108, 92, 76 and the second 15, 30, 45, 60.
    // Cutting once at the end would give 78 and 62.
    float firstLine = width;
    float secondLine = 0;
    for (const char* frame : {"e.png", "f.png", "g.png", "h.png"}) {
        firstLine = static_cast<int>(firstLine - advance(centred, frame));
        secondLine = static_cast<int>(advance(centred, frame) + secondLine);
    }
    // Half of the line's free space is added, then half the block is taken off. For a block of 140
    // and a line of 76 the shift is 32 - 70 = -38.
    EXPECT_FLOAT_EQ(centred->getGlyphs().at(0)->getPositionX(),
                    glyphs.at(0)->getPositionX() + (width - firstLine) * 0.5f - width * 0.5f);
    EXPECT_FLOAT_EQ(centred->getGlyphs().at(5)->getPositionX(),
                    glyphs.at(5)->getPositionX() + (width - secondLine) * 0.5f - width * 0.5f);

    // A full line without a space keeps the glyph that filled it.
    PPLabel* word = PPLabel::createWithText("abcdefgh", 30, ember::Color3B(), true);
    const float wordWidth = word->getLabelSize().width;
    word->setMaxLineWidth(wordWidth, true);
    EXPECT_FLOAT_EQ(word->getGlyphs().at(7)->getPositionY(), 0.0f);
    // The last glyph fills the line and opens a second one. That line stays empty but still counts
    // in the height.
    EXPECT_FLOAT_EQ(word->getLabelSize().height, 2 * lineHeight);
}

TEST_F(PPLabelTest, AGlyphWithoutAFrameDrawsNothingButAdvances) {
    PPLabel* plain = PPLabel::createWithText("a b", 30, ember::Color3B(), true);
    // The literal is split because b is a hex digit: written together, \x01b would be read as a
    // single byte.
    PPLabel* missing = PPLabel::createWithText(
        "a\x01"
        "b",
        30, ember::Color3B(), true);
    ASSERT_EQ(missing->getGlyphs().size(), 3u);
    // The glyph keeps its index in the list but is hidden and left out of the batch, hence three
    // glyphs and two children.
    EXPECT_FALSE(missing->getGlyphs().at(1)->isVisible());
    EXPECT_EQ(missing->getGlyphBatch()->getChildrenCount(), 2u);
    // The unknown byte advances as far as the space in the other label, so the b lands at the same
    // x in both.
    EXPECT_FLOAT_EQ(missing->getGlyphs().at(2)->getPositionX(), plain->getGlyphs().at(2)->getPositionX());
}

// The unit sheet, which the launch loads first, has a picture named "hh.png", the bold h's name:
// a bold h still draws from the glyph sheet (its regular letter), and spaces keep their width.
TEST_F(PPLabelTest, GlyphsComeFromTheGlyphSheetWhateverElseIsLoaded) {
    auto* frames = ember::SpriteFrameCache::getInstance();
    // The fixture has already loaded the glyph sheet, so it is taken out and loaded again after
    // the unit sheet to get the launch order.
    frames->removeSpriteFramesFromFile("SkirmoraNumber.plist");
    frames->addSpriteFramesWithFile("SkirmoraNV.plist");
    frames->addSpriteFramesWithFile("SkirmoraNumber.plist");
    // The case needs the two names to lead to different textures; otherwise the checks below would
    // prove nothing about the sheet used.
    ASSERT_NE(frames->getSpriteFrameByName("hh.png")->getTexture(),
              frames->getSpriteFrameByName("h.png")->getTexture());
    PPLabel* label = PPLabel::createWithStyle("not enough food", 50, ember::Color3B::WHITE, true, true, 1, false);
    ASSERT_EQ(label->getGlyphs().size(), 15u);
    EXPECT_EQ(label->getGlyphBatch()->getChildrenCount(), 15u);
    // In "not enough food" the h is at index 9, the space at 10 and the f at 11.
    ember::Sprite* h = label->getGlyphs().at(9);
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(h->getSpriteFrame(), frames->getSpriteFrameByName("h.png"));
    EXPECT_EQ(label->getGlyphs().at(10)->getTag(), 7);
    // The step from h to f spans the space, so a space that lost its width would shorten it.
    EXPECT_GT(label->getGlyphs().at(11)->getPositionX() - label->getGlyphs().at(9)->getPositionX(),
              2 * advance(label, "space.png"));
}

TEST_F(PPLabelTest, OtherLanguagesAndAtSignsUseTheFontLabel) {
    // An at sign sends the text to the font label even in language 0.
    PPLabel* mail = PPLabel::createWithText("me@home", 30, ember::Color3B(10, 20, 30), true);
    ASSERT_NE(mail->getFontLabel(), nullptr);
    EXPECT_TRUE(mail->getGlyphs().empty());
    EXPECT_EQ(mail->getFontLabel()->getString(), "me@home");
    EXPECT_TRUE(mail->getLabelSize().equals(mail->getFontLabel()->getBoundingBox().size));

    // Set before the next labels are created, because their choice between glyphs and font is
    // checked straight after creation.
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 8);
    PPLabel* korean = PPLabel::createWithStyle("abc", 30, ember::Color3B(), true, false, 2, false);
    ASSERT_NE(korean->getFontLabel(), nullptr);
    // In the font label, right alignment shows up as an anchor at the right end, x = 1.
    EXPECT_FLOAT_EQ(korean->getFontLabel()->getAnchorPoint().x, 1.0f);
    // With false as the last argument the language no longer matters, and the text is drawn in
    // glyphs under 8 as well.
    PPLabel* everywhere = PPLabel::createWithText("abc", 30, ember::Color3B(), false);
    EXPECT_EQ(everywhere->getFontLabel(), nullptr);
    EXPECT_EQ(everywhere->getGlyphs().size(), 3u);
    everywhere->setSubstringColor("bc", ember::Color3B(245, 213, 71));
    EXPECT_EQ(everywhere->getGlyphs().at(1)->getColor(), ember::Color3B(245, 213, 71));
    EXPECT_EQ(everywhere->getGlyphs().at(0)->getColor(), ember::Color3B(0, 0, 0));
}

// A label drawn in glyphs in every language still shows a word whose letters the sheet lacks,
// in the font: no gap for the "ü" of "Menü", no empty button in Japanese; and back in glyphs.
TEST_F(PPLabelTest, ALetterTheSheetLacksShowsTheWordInTheFont) {
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 4);
    for (const char* word : {"Men\xC3\xBC", "\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC"}) {
        SCOPED_TRACE(word);
        // The fourth argument is false, so language 4 alone would not bring in the font; the
        // letters do.
        PPLabel* label = PPLabel::createWithStyle(word, 30, ember::Color3B(), false, false, 1, false);
        ASSERT_NE(label->getFontLabel(), nullptr);
        EXPECT_TRUE(label->getFontLabel()->isVisible());
        EXPECT_EQ(label->getFontLabel()->getString(), word);
        EXPECT_TRUE(label->getGlyphs().empty());
        EXPECT_EQ(label->getGlyphBatch()->getChildrenCount(), 0u);
        label->setString("menu");
        // The font label is hidden, not removed: the pointer is still valid after the change to
        // glyphs.
        EXPECT_FALSE(label->getFontLabel()->isVisible());
        EXPECT_EQ(label->getGlyphs().size(), 4u);
    }
}

TEST_F(PPLabelTest, AnEmptyTextKeepsTheLastLayoutSize) {
    PPLabel* label = PPLabel::createWithText("abc", 30, ember::Color3B(), true);
    // Copied before the text changes, so the comparison below is with the old size and not with
    // the label's current one.
    const ember::Size size = label->getLabelSize();
    label->setString("");
    EXPECT_TRUE(label->getGlyphs().empty());
    EXPECT_EQ(label->getGlyphBatch()->getChildrenCount(), 0u);
    EXPECT_TRUE(label->getLabelSize().equals(size));
}

TEST_F(PPLabelTest, ShadowsAndAlignmentOnPixels) {
    // A black ground behind the labels, so bright pixels can be counted as glyphs.
    if (auto* black = ember::LayerColor::create(ember::Color4B(0, 0, 0, 255))) scene->addChild(black, -1);
    // The right-aligned label with a shadow stands in the upper band, the left-aligned one without
    // a shadow in the lower. Both have their origin at x = 200.
    PPLabel* right = PPLabel::createWithStyle("88", 60, ember::Color3B(255, 255, 255), true, false, 2, true);
    right->setPosition(ember::Vec2(200, 150));
    scene->addChild(right);
    PPLabel* left = PPLabel::createWithStyle("88", 60, ember::Color3B(255, 255, 255), true, false, 0, false);
    left->setPosition(ember::Vec2(200, 50));
    scene->addChild(left);
    // The pixels can be read only once a frame has been drawn.
    frame();
    int rightOfOrigin = 0, leftOfOrigin = 0, shadow = 0, leftLabelRight = 0, leftLabelLeft = 0;
    for (int x = 0; x < width(); ++x) {
        for (int y = 100; y < 200; ++y) {
            const auto p = pixelAt(x, y);
            // The conditional picks one of the two counters, and the increment applies to that
            // one.
            if (p[0] > 200 && p[1] > 200) (x < 200 ? leftOfOrigin : rightOfOrigin)++;
            // A dark grey between the black ground and the white glyph faces, which is where the
            // shadow falls.
            if (p[0] > 40 && p[0] < 60 && p[1] > 45 && p[1] < 60) ++shadow;
        }
        for (int y = 0; y < 100; ++y) {
            const auto p = pixelAt(x, y);
            if (p[0] > 200) (x < 200 ? leftLabelLeft : leftLabelRight)++;
        }
    }
    EXPECT_GT(leftOfOrigin, 100);
    EXPECT_LT(rightOfOrigin, 20); // the shadow's offset only
    EXPECT_GT(shadow, 50);
    EXPECT_GT(leftLabelRight, 100);
    // Exactly zero is possible here because this label has no shadow to spill over the origin.
    EXPECT_EQ(leftLabelLeft, 0);
}
