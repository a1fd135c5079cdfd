/*
 * Tests the effects a label can carry: bold, outline, glow, shadow, underline, strikethrough and
 * italics, then colour and single letters. Labels are built by small helpers at a fixed spot,
 * either from a bitmap font whose glyphs are solid rectangles or from a TrueType block character.
 * That makes the lit pixels countable. Changes to a label are applied lazily, so tests either draw
 * a frame or ask for the content size before looking at letters and quads.
 */
#include <gtest/gtest.h>

#include <string>

#include "LabelFixture.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/LabelLetter.h"

using namespace ember;
using label_test::LabelFixture;
using label_test::Rgba;

namespace {

// UTF-8 for U+2588, the full block: a solid glyph, so its centre is certain to be fill and its
// border is straight.
const std::string kBlock = "\xE2\x96\x88";

class LabelEffectsTest : public LabelFixture {
protected:
    // With the anchor at zero the position is the label's lower left corner, so pixel coordinates
    // follow by simple addition.
    static Label* placed(Label* label, float x, float y) {
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(Vec2(x, y));
        return label;
    }
    // Glyph cells 8 x 10 with advance 10; at (10, 10) letter i covers x 10+10i..18+10i, y 11..21.
    static Label* cells(const std::string& text) {
        Label* label = Label::create();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(label->setBMFontFilePath(bitmapFontPath()));
        label->setString(text);
        return placed(label, 10, 10);
    }
    static Label* block(const TTFConfig& config) {
        Label* label = Label::create();
        EXPECT_TRUE(label->setTTFConfig(config));
        label->setString(kBlock);
        return placed(label, 10, 10);
    }
    // Returns a copy from the first batch node only, so it reflects the quads as they were at the
    // time of the call.
    static TexturedQuad quad(Label* label, int index) {
        return label->getBatchNodes().front()->getTextureAtlas()->getQuads()[index];
    }
};

// Compares all four channels separately; the tolerance absorbs rounding in blending.
bool isColour(const Rgba& actual, const Rgba& expected, int tolerance = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance) return false;
    return true;
}

TEST_F(LabelEffectsTest, BoldAddsShadowAndKerningOnce) {
    Label* label = cells("ab");
    label->enableBold();
    // The second call must change nothing: kerning stays 1 rather than becoming 2.
    label->enableBold();
    EXPECT_TRUE(label->isBoldEnabled());
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_EQ(label->getShadowColor(), Color4F(1, 1, 1, 1));
    EXPECT_TRUE(label_test::sizeIs(label->getShadowOffset(), 0.9f, 0));
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 1);
    // Called for its effect: it lays out the text. The second letter then starts at 11, the
    // advance of 10 plus 1 of kerning.
    label->getContentSize();
    EXPECT_FLOAT_EQ(label->getLettersInfo()[1].positionX, 11);

    label->disableEffect(LabelEffect::BOLD);
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0);

    // A system-font label never gets the kerning but still gives it back.
    Label* system = Label::createWithSystemFont("ab", "Helvetica", 20);
    system->enableBold();
    EXPECT_FLOAT_EQ(system->getAdditionalKerning(), 0);
    system->disableEffect(LabelEffect::BOLD);
    // Enabling left the kerning at 0, while disabling subtracts 1 regardless, hence -1.
    EXPECT_FLOAT_EQ(system->getAdditionalKerning(), -1);
}

TEST_F(LabelEffectsTest, OutlineAndGlowActOnlyWhereTheyApply) {
    Label* label = cells("ab");
    // Lays the text out so the dirty flag is clear. The check after the zero-size outline then
    // shows that the call caused no new layout.
    label->getContentSize();
    label->enableOutline(Color4B(255, 0, 0, 255), 0);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_FALSE(label->isContentDirty());

    // Glow is ignored on this bitmap font label, whereas the TrueType label further down accepts
    // it and switches to a distance field font.
    label->enableGlow(Color4B(0, 0, 255, 255));
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);

    label->enableOutline(Color4B(255, 0, 0, 255), 2);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_FLOAT_EQ(label->getOutlineSize(), 2);
    EXPECT_TRUE(label->isContentDirty());

    Label* ttf = block(TTFConfig(kTrueTypeFont, 24));
    ttf->enableGlow(Color4B(0, 0, 255, 255));
    EXPECT_EQ(ttf->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(ttf->getTTFConfig().distanceFieldEnabled);
    ttf->enableOutline(Color4B(255, 0, 0, 255), 2);
    EXPECT_EQ(ttf->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(ttf->getTTFConfig().outlineSize, 2);
    EXPECT_FALSE(ttf->getTTFConfig().distanceFieldEnabled); // outline turns the distance field off
}

TEST_F(LabelEffectsTest, TrueTypeOutlineAndGlowDrawAroundTheFill) {
    struct Case {
        const char* name;
        bool glow;
    };
    for (const Case& c : {Case{"outline", false}, Case{"glow", true}}) {
        SCOPED_TRACE(c.name);
        Label* label = block(TTFConfig(kTrueTypeFont, 32));
        if (c.glow)
            label->enableGlow(Color4B(0, 0, 255, 255));
        else
            label->enableOutline(Color4B(0, 0, 255, 255), 3);
        // Red fill against a blue effect lets one pixel tell which of the two was drawn there.
        label->setTextColor(Color4B(255, 0, 0, 255));
        const Size size = label->getContentSize();
        drawFrame(label);
        const int cy = 10 + static_cast<int>(size.height / 2);
        EXPECT_TRUE(isColour(pixel(10 + static_cast<int>(size.width / 2), cy), {255, 0, 0, 255}));
        // Walking in from the left along the middle row, the effect colour comes first.
        int x = 0;
        while (x < kWidth && pixel(x, cy)[3] < 32) ++x;
        // If nothing on the row is lit, the walk ends at kWidth; stopping here avoids reading
        // outside the view.
        ASSERT_LT(x, kWidth);
        // The first visible pixel may be a soft edge, so only the balance is tested: more blue
        // than red means the effect reaches further out than the fill.
        const Rgba edge = pixel(x, cy);
        EXPECT_GT(edge[2], edge[0]) << "blue " << int(edge[2]) << " red " << int(edge[0]);
    }
}

TEST_F(LabelEffectsTest, ShadowIsDrawnUnderTheTextAtItsOffset) {
    Label* label = cells("a");
    label->enableShadow(Color4B(255, 0, 0, 255), Size(3, -3));
    drawFrame(label);
    EXPECT_TRUE(isColour(pixel(12, 19), {255, 255, 255, 255})); // the glyph covers its shadow
    EXPECT_TRUE(isColour(pixel(19, 9), {255, 0, 0, 255}));      // only the shadow
    // The glyph has 8 x 10 = 80 pixels. Shifted by 3 right and 3 down, the shadow shows a strip of
    // 3 x 10 and one of 3 x 8, which share a 3 x 3 corner: 80 + 30 + 24 - 9 = 125.
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 80 + 3 * 10 + 3 * 8 - 9);

    label->disableEffect(LabelEffect::SHADOW);
    drawFrame(label);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 80);
}

TEST_F(LabelEffectsTest, UnderlineAndStrikethroughFollowTheLines) {
    // Two spaces first: the line runs under them, where no glyph draws.
    struct Case {
        const char* name;
        bool strikethrough;
    };
    for (const Case& c : {Case{"underline", false}, Case{"strikethrough", true}}) {
        SCOPED_TRACE(c.name);
        TTFConfig config(kTrueTypeFont, 32);
        config.underline = !c.strikethrough;
        config.strikethrough = c.strikethrough;
        Label* label = Label::create();
        ASSERT_TRUE(label->setTTFConfig(config));
        label->setString("  a");
        placed(label, 0, 10);
        const Size size = label->getContentSize();
        ASSERT_NE(label->getUnderlineNode(), nullptr);
        EXPECT_EQ(label->isStrikethroughEnabled(), c.strikethrough);
        drawFrame(label);
        // The label stands at y 10, so half its height above that is where a strikethrough is
        // expected.
        const int middle = 10 + static_cast<int>(size.height / 2);
        // Both windows lie under the leading spaces, so only a line can light them. Comparing with
        // the flag also checks that the other kind of line is absent.
        EXPECT_EQ(litPixels(2, 8, 12, 13) > 0, !c.strikethrough);
        EXPECT_EQ(litPixels(2, middle - 3, 12, middle + 3) > 0, c.strikethrough);
    }

    Label* label = cells("ab");
    label->enableUnderline();
    // Enabling twice must not add a second line node, which the child count of 1 confirms.
    label->enableUnderline();
    drawFrame(label);
    EXPECT_GT(litPixels(18, 9, 20, 11), 0); // under the gap between the glyphs
    EXPECT_EQ(label->getChildrenCount(), 1u);
    label->disableEffect(LabelEffect::UNDERLINE);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    drawFrame(label);
    // The glyphs start at y 11, so anything lit below that would be a leftover underline.
    EXPECT_EQ(litPixels(0, 0, kWidth, 11), 0);
}

TEST_F(LabelEffectsTest, DisableAllReturnsToThePlainLook) {
    TTFConfig config(kTrueTypeFont, 24);
    config.italics = true;
    config.outlineSize = 2;
    Label* label = block(config);
    label->enableShadow();
    label->enableUnderline();
    // Italics are made by skewing the node by 12 degrees, so undoing them has to bring the skew
    // back to 0.
    ASSERT_FLOAT_EQ(label->getRotationSkewX(), 12);
    label->disableEffect();
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_FLOAT_EQ(label->getRotationSkewX(), 0);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
}

TEST_F(LabelEffectsTest, ColourAndOpacityReachTheQuads) {
    Label* label = cells("ab");
    label->setColor(Color3B(255, 0, 0));
    drawFrame(label);
    EXPECT_TRUE(isColour(pixel(12, 15), {255, 0, 0, 255}));
    label->setOpacity(0);
    drawFrame(label);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 0);
}

TEST_F(LabelEffectsTest, LettersAreHandedOutOnlyForDrawnGlyphs) {
    Label* system = Label::createWithSystemFont("ab", "Helvetica", 20);
    EXPECT_EQ(system->getLetter(0), nullptr);

    // Letters are indexed by their place in the string, spaces included, so 'b' is letter 2 and
    // not 1.
    Label* label = cells("a b");
    EXPECT_EQ(label->getLetter(1), nullptr); // the space has no glyph
    EXPECT_EQ(label->getLetter(3), nullptr); // past the end
    EXPECT_EQ(label->getLetter(-1), nullptr);
    LabelLetter* letter = label->getLetter(2);
    ASSERT_NE(letter, nullptr);
    // Asking again returns the same object, so changes made through an earlier pointer are not
    // lost.
    EXPECT_EQ(label->getLetter(2), letter);
    EXPECT_EQ(letter->getParent(), label);
}

TEST_F(LabelEffectsTest, HiddenOrMovedLetterChangesOnlyItsOwnQuad) {
    Label* label = cells("ab");
    LabelLetter* first = label->getLetter(0);
    ASSERT_NE(first, nullptr);
    first->setVisible(false);
    drawFrame(label);
    // A hidden letter keeps its quad and is only made transparent. The total stays 2, so the quad
    // indices of the letters after it do not move.
    EXPECT_EQ(quad(label, 0).topLeft.color.a, 0);
    EXPECT_EQ(label->getBatchNodes().front()->getTextureAtlas()->getTotalQuads(), 2);
    EXPECT_EQ(litPixels(10, 11, 18, 21), 0);
    EXPECT_EQ(litPixels(20, 11, 28, 21), 80);

    first->setVisible(true);
    // Moves 'a' from x 10..18 to 50..58; its old place must be empty and all 80 pixels must turn
    // up in the new one.
    first->setPosition(first->getPosition() + Vec2(40, 0));
    drawFrame(label);
    EXPECT_EQ(litPixels(10, 11, 18, 21), 0);
    EXPECT_EQ(litPixels(50, 11, 58, 21), 80);

    // A new text lays the letter out again in its place.
    label->setString("cd");
    drawFrame(label);
    EXPECT_EQ(litPixels(10, 11, 18, 21), 80);
    EXPECT_EQ(litPixels(50, 11, 58, 21), 0);

    // A shorter text drops letters beyond it.
    LabelLetter* second = label->getLetter(1);
    ASSERT_NE(second, nullptr);
    label->setString("c");
    // The text is laid out only on demand, and it is the layout that drops the surplus letter. The
    // one child left is the first letter.
    label->getContentSize();
    EXPECT_EQ(label->getLetter(1), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 1u);
}

} // namespace
