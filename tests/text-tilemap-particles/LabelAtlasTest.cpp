/*
 * Tests a label that draws each byte of its string as one fixed-size cell of a texture. Small
 * generated textures stand in for digit sheets, so the expected colours and texture coordinates
 * can be worked out by hand. Some tests draw a frame and sample pixels; others read the quads
 * straight from the label's texture atlas. Together they cover how a cell is chosen, how the quads
 * grow with the string, and how colour reaches them.
 */
#include <gtest/gtest.h>

#include <string>

#include "ember/renderer/TextureAtlas.h"
#include "ember/text-tilemap-particles/LabelAtlas.h"
#include "scene/DrawFixture.h"
#include "support/Colours.h"

using namespace ember;
using draw_test::DrawFixture;
using draw_test::near;
using draw_test::Rgba;

namespace {

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
using testing_support::kNone;

} // namespace

class LabelAtlasTest : public DrawFixture {
protected:
    // Four 4 x 8 cells in one row, coloured red, green, blue, white, for '0' to '3'.
    Texture2D* digits() {
        // Each row repeats the same four colour runs, so the image looks the same whichever way up
        // it is.
        std::vector<Rgba> pixels;
        for (int y = 0; y < 8; ++y)
            for (const Rgba& c : {kRed, kGreen, kBlue, kWhite})
                for (int x = 0; x < 4; ++x) pixels.push_back(c);
        Texture2D* t = texture(16, 8, pixels);
        // Turns off smoothing, so colours do not bleed across cell borders and samples can be
        // compared with pure colours.
        t->setAliasTexParameters();
        return t;
    }
};

TEST_F(LabelAtlasTest, EachByteDrawsItsCell) {
    LabelAtlas* label = LabelAtlas::create("0213", digits(), 4, 8, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize().width, 16);
    EXPECT_EQ(label->getContentSize().height, 8);
    EXPECT_EQ(drawFrame(label), 1) << "the whole string in one draw";
    // Letter i covers x from 4i to 4i + 4. For "0213", x 6 falls in the second letter, '2', which
    // is the blue third cell, and x 18 lies past the 16 pixel wide label.
    const struct {
        int x;
        Rgba color;
    } expected[] = {{1, kRed}, {6, kBlue}, {10, kGreen}, {14, kWhite}, {18, kNone}};
    for (const auto& e : expected) EXPECT_TRUE(near(pixel(e.x, 4), e.color)) << "x " << e.x;
    EXPECT_TRUE(near(pixel(6, 9), kNone)) << "above the label";

    clear();
    label->setString("3");
    drawFrame(label);
    EXPECT_TRUE(near(pixel(1, 4), kWhite));
    // x 6 was blue in the first frame; the shorter string must leave it empty although the atlas
    // once held four quads.
    EXPECT_TRUE(near(pixel(6, 4), kNone)) << "fewer quads are drawn";
}

TEST_F(LabelAtlasTest, CellsAreCountedFromTheFirstCharacterModulo256) {
    // Ten 16 x 32 cells per row of a 160 x 32 texture.
    auto* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("", solid(160, 32, kWhite), 16, 32, '0'));
    // An empty string draws nothing and has no width, but keeps the height of one cell.
    EXPECT_EQ(label->getQuadsToDraw(), 0);
    EXPECT_EQ(label->getContentSize().width, 0);
    EXPECT_EQ(label->getContentSize().height, 32);

    // The cell is the byte minus '0', wrapped to 0..255. 'A' is 65 - 48 = 17, so column 7 of row
    // 1, u 0.7. '/' is 47 - 48 = -1, which wraps to 255: column 5 of row 25. The texture has one
    // row, so v goes beyond 1 unclamped.
    const struct {
        const char* text;
        float left, top;
    } cases[] = {
        {"0", 0.0f, 0.0f},
        {"9", 0.9f, 0.0f},
        {"A", 0.7f, 1.0f},  // cell 17
        {"/", 0.5f, 25.0f}, // cell 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The leading "1" moves the tested character to quad 1, so its position is checked as
        // well: one 16 pixel cell in, from x 16 to 32.
        label->setString(std::string("1") + c.text);
        const TexturedQuad& quad = label->getTextureAtlas()->getQuads()[1];
        EXPECT_FLOAT_EQ(quad.topLeft.texCoord.u, c.left);
        EXPECT_FLOAT_EQ(quad.topLeft.texCoord.v, c.top);
        EXPECT_FLOAT_EQ(quad.bottomRight.texCoord.u, c.left + 0.1f);
        EXPECT_FLOAT_EQ(quad.bottomRight.texCoord.v, c.top + 1.0f);
        EXPECT_EQ(quad.topLeft.position.x, 16);
        EXPECT_EQ(quad.topLeft.position.y, 32);
        EXPECT_EQ(quad.bottomRight.position.x, 32);
        EXPECT_EQ(quad.bottomRight.position.y, 0);
    }
}

TEST_F(LabelAtlasTest, GrowsWithItsStringAndNeverWritesPastItsQuads) {
    LabelAtlas* label = LabelAtlas::create("1", digits(), 4, 8, '0');
    // The atlas began with a one-letter string, so five letters need it to be enlarged to exactly
    // 5.
    label->setString("01230");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 5);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 5);
    EXPECT_EQ(label->getQuadsToDraw(), 5);

    // More bytes than an atlas can hold: the quads stop at the capacity.
    label->setString(std::string(TextureAtlas::kMaxQuads + 100, '1'));
    EXPECT_LE(label->getTextureAtlas()->getTotalQuads(), label->getTextureAtlas()->getCapacity());
    // Drawing after the cut-off checks that the number of quads to draw also stays within the
    // atlas.
    drawFrame(label);
}

TEST_F(LabelAtlasTest, ColourAndDescription) {
    LabelAtlas* label = LabelAtlas::create("12", digits(), 4, 8, '0');
    // Keeps opacity out of the colour channels, so red is still 255 at opacity 128 and only alpha
    // changes.
    label->setOpacityModifyRGB(false);
    label->setColor(Color3B(255, 0, 0));
    label->setOpacity(128);
    const TexturedQuad* quads = label->getTextureAtlas()->getQuads();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(quads[i].topLeft.color.r, 255);
        EXPECT_EQ(quads[i].bottomRight.color.g, 0);
        EXPECT_EQ(quads[i].bottomLeft.color.a, 128);
    }
    label->setTag(5);
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = 5, Label = '12'>");
    EXPECT_EQ(label->getString(), "12");
}
