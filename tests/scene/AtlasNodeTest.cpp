/*
 * Checks how a node backed by a texture atlas divides its texture into items, derives its shown
 * colour from opacity, and draws its quads. A small subclass turns an item number into one
 * textured quad. Tests that draw must call show first, since that fills the quad and sets the draw
 * count, and they then read pixels back from the headless view. The other tests only compare
 * getters after creation or after colour changes.
 */
#include "ember/scene/AtlasNode.h"

#include <gtest/gtest.h>

#include "DrawFixture.h"
#include "ember/renderer/TextureAtlas.h"

using namespace ember;
using draw_test::DrawFixture;
using draw_test::near;
using draw_test::Rgba;

namespace {

// Shows item `item` of the grid as one quad of item size at the origin, the
// way a character-map label fills its atlas.
class GridLabel : public AtlasNode {
public:
    // Deletes the node and returns null when initialisation fails; otherwise the autorelease pool
    // owns the result and the tests need not release it.
    static GridLabel* create(Texture2D* texture, int itemWidth, int itemHeight, int capacity) {
        auto* node = new GridLabel();
        if (!node->initWithTexture(texture, itemWidth, itemHeight, capacity)) {
            delete node;
            return nullptr;
        }
        node->autorelease();
        return node;
    }

    void show(int item) {
        // Stored before the update, which reads it to find the row and column.
        _item = item;
        updateAtlasValues();
    }

    // Needs a texture and at least one item per row, because the item number is divided by that
    // count.
    void updateAtlasValues() override {
        Texture2D* texture = getTexture();
        const float w = static_cast<float>(texture->getPixelsWide());
        const float h = static_cast<float>(texture->getPixelsHigh());
        const int row = _item / _itemsPerRow;
        const int col = _item % _itemsPerRow;
        // The integer products are divided by float sizes, so nothing is truncated. Item 1 of a 16
        // x 8 texture with 8 x 8 items is row 0, column 1: left 0.5, right 1, top 0, bottom 1.
        const float left = col * _itemWidth / w, right = (col + 1) * _itemWidth / w;
        const float top = row * _itemHeight / h, bottom = (row + 1) * _itemHeight / h;
        const auto iw = static_cast<float>(_itemWidth), ih = static_cast<float>(_itemHeight);
        const Color4B color(getDisplayedColor().r, getDisplayedColor().g, getDisplayedColor().b, getDisplayedOpacity());
        TexturedQuad quad;
        // Texture rows count down from the top of the image while node points count up, so the
        // upper corners take the smaller row coordinate.
        quad.topLeft = {Vec3(0, ih, 0), color, TexCoord(left, top)};
        quad.bottomLeft = {Vec3(0, 0, 0), color, TexCoord(left, bottom)};
        quad.topRight = {Vec3(iw, ih, 0), color, TexCoord(right, top)};
        quad.bottomRight = {Vec3(iw, 0, 0), color, TexCoord(right, bottom)};
        _textureAtlas->updateQuad(&quad, 0);
        // After initialisation the count equals the capacity, so it is lowered to the single quad
        // written here.
        _quadsToDraw = 1;
    }

private:
    int _item = 0;
};

class AtlasNodeTest : public DrawFixture {};

TEST_F(AtlasNodeTest, GridComesFromTheTextureSize) {
    struct Case {
        int width, height, itemWidth, itemHeight, perRow, perColumn;
    };
    // Whole items only: 256 / 24 gives 10 and 64 / 20 gives 3. An item larger than the texture
    // gives 0 both ways, and creation still succeeds.
    const Case cases[] = {
        {256, 64, 16, 16, 16, 4},
        {256, 64, 24, 20, 10, 3}, // partial items are not counted
        {16, 16, 32, 32, 0, 0},
    };
    for (const Case& c : cases) {
        GridLabel* node = GridLabel::create(solid(c.width, c.height, {0, 0, 0, 255}), c.itemWidth, c.itemHeight, 4);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getItemsPerRow(), c.perRow) << c.width << "x" << c.height << " / " << c.itemWidth;
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn) << c.width << "x" << c.height << " / " << c.itemHeight;
        EXPECT_EQ(node->getQuadsToDraw(), 4);
        EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 4);
    }
}

TEST_F(AtlasNodeTest, InitialisationFailsWithoutATexture) { EXPECT_EQ(GridLabel::create(nullptr, 8, 8, 2), nullptr); }

TEST_F(AtlasNodeTest, OpacityDarkensTheColourButGetColorKeepsIt) {
    struct Case {
        bool modifyRGB;
        Color3B shown;
    };
    // With modification on, each channel is scaled by 128 / 255: 200 becomes 100, 100 becomes 50
    // and 50 becomes 25.
    const Case cases[] = {{true, Color3B(100, 50, 25)}, {false, Color3B(200, 100, 50)}};
    for (const Case& c : cases) {
        GridLabel* node = GridLabel::create(solid(8, 8, {255, 255, 255, 255}), 8, 8, 1);
        node->setOpacityModifyRGB(c.modifyRGB);
        node->setOpacity(128);
        node->setColor(Color3B(200, 100, 50));
        EXPECT_EQ(node->getDisplayedColor(), c.shown) << "modifyRGB " << c.modifyRGB;
        EXPECT_EQ(node->getColor(), Color3B(200, 100, 50)) << "modifyRGB " << c.modifyRGB;
    }

    // Changing the opacity afterwards re-derives the shown colour from the kept one.
    GridLabel* node = GridLabel::create(solid(8, 8, {255, 255, 255, 255}), 8, 8, 1);
    node->setOpacityModifyRGB(true);
    node->setColor(Color3B(200, 100, 50));
    // 51 / 255 is 0.2, so 200, 100, 50 becomes 40, 20, 10. Scaling must start from the kept
    // colour, or repeated changes would darken it further.
    node->setOpacity(51);
    EXPECT_EQ(node->getDisplayedColor(), Color3B(40, 20, 10));
}

TEST_F(AtlasNodeTest, DrawsTheChosenItem) {
    // 2 x 1 items of 8 x 8 pixels: red, then green.
    std::vector<Rgba> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) pixels.push_back(x < 8 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255});
    GridLabel* node = GridLabel::create(texture(16, 8, pixels), 8, 8, 1);
    ASSERT_NE(node, nullptr);
    // The 8 x 8 quad now spans 4 to 12 on both axes, so (8, 8) is inside it and (14, 8) outside.
    node->setPosition(4, 4);
    node->show(1);

    EXPECT_EQ(drawFrame(node), 1);
    EXPECT_TRUE(near(pixel(8, 8), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(14, 8), {0, 0, 0, 0}));

    node->show(0);
    // Wipes the green item, so the red can only come from the second frame.
    clear();
    drawFrame(node);
    EXPECT_TRUE(near(pixel(8, 8), {255, 0, 0, 255}));
}

TEST_F(AtlasNodeTest, QuadsToDrawBeyondTheAtlasIsClamped) {
    GridLabel* node = GridLabel::create(solid(8, 8, {255, 255, 255, 255}), 8, 8, 2);
    node->show(0);
    // Has to follow show, which would set the count back to 1.
    node->setQuadsToDraw(1000);
    // Would read far past the atlas' two quads.
    EXPECT_EQ(drawFrame(node), 1);
    EXPECT_TRUE(near(pixel(4, 4), {255, 255, 255, 255}));
}

TEST_F(AtlasNodeTest, TextureDecidesBlendingAndOpacityModifyRGB) {
    GridLabel* node = GridLabel::create(solid(8, 8, {255, 255, 255, 255}), 8, 8, 1);
    // The raw RGBA data is treated as not premultiplied, which selects plain alpha blending and
    // leaves colours unscaled by opacity.
    EXPECT_FALSE(node->isOpacityModifyRGB());
    EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

} // namespace
