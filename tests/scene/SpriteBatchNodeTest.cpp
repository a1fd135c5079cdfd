/*
 * Checks that a sprite batch keeps three things in step: its tree of child sprites, its flat list
 * of descendants and the quads in its texture atlas. The tests add, sort, reorder and remove
 * sprites, then read the atlas back through the texture coordinates, which identify the sprite
 * behind a quad. Other tests render a frame and sample pixels to confirm draw order, transforms
 * and the number of draw calls. Changes in z-order reach the atlas when the batch is sorted,
 * either directly or by drawing a frame.
 */
#include "ember/scene/SpriteBatchNode.h"

#include <gtest/gtest.h>

#include <vector>

#include "DrawFixture.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/Sprite.h"
#include "support/Colours.h"

using namespace ember;
using draw_test::DrawFixture;
using draw_test::near;
using draw_test::Rgba;

namespace {

using testing_support::kRed;
using testing_support::kGreen;
using testing_support::kBlue;
using testing_support::kNone;

class SpriteBatchNodeTest : public DrawFixture {
protected:
    // Four 1-pixel columns: red, green, blue, white. Sprite i shows column i, so
    // the texture coordinates of a quad tell which sprite it belongs to.
    void SetUp() override {
        // Leaves SetUp if the base fixture failed, so no texture is created without a working
        // context.
        ASSERT_NO_FATAL_FAILURE(DrawFixture::SetUp());
        sheet = texture(4, 1, {kRed, kGreen, kBlue, {255, 255, 255, 255}});
        // Columns one texel wide: neighbours must not bleed in.
        sheet->setAliasTexParameters();
    }

    Sprite* column(int i, float x = 0, float y = 0) {
        Sprite* sprite = Sprite::createWithTexture(sheet, Rect(static_cast<float>(i), 0, 1, 1));
        // With the anchor at zero, the position is the sprite's lower left corner and scaling
        // grows it right and up, which the pixel positions sampled below rely on.
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setPosition(x, y);
        return sprite;
    }
    static int columnOfQuad(const TexturedQuad& quad) {
        // Column i starts at u = i / 4. For column 1 that is 0.25 * 4 + 0.5 = 1.5, cut to 1; the
        // added half absorbs rounding error in u.
        return static_cast<int>(quad.bottomLeft.texCoord.u * 4 + 0.5f);
    }

    // The column each atlas quad shows, in atlas order.
    static std::vector<int> atlasColumns(SpriteBatchNode* batch) {
        std::vector<int> out;
        TextureAtlas* atlas = batch->getTextureAtlas();
        for (int64_t i = 0; i < atlas->getTotalQuads(); ++i) out.push_back(columnOfQuad(atlas->getQuads()[i]));
        return out;
    }
    // Every descendant's atlas index is its place in the list.
    static void expectIndicesAgree(SpriteBatchNode* batch) {
        const auto& sprites = batch->getDescendants();
        for (size_t i = 0; i < sprites.size(); ++i)
            EXPECT_EQ(sprites[i]->getAtlasIndex(), static_cast<int64_t>(i)) << "descendant " << i;
    }

    Texture2D* sheet = nullptr;
};

TEST_F(SpriteBatchNodeTest, CapacityStartsAtTwentyNineAndGrowsByAThirdPlusOne) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 0);
    ASSERT_NE(batch, nullptr);
    TextureAtlas* atlas = batch->getTextureAtlas();
    EXPECT_EQ(atlas->getCapacity(), 29);

    struct Step {
        int sprites;
        int64_t capacity;
    };
    // When full, the capacity becomes (capacity + 1) * 4 / 3 in whole numbers: 29 gives 40, 40
    // gives 54 and 54 gives 73. The counts 30, 41 and 55 are each one past the previous capacity,
    // so they catch the moment of growth.
    const Step steps[] = {{29, 29}, {30, 40}, {40, 40}, {41, 54}, {55, 73}};
    int added = 0;
    for (const Step& step : steps) {
        // Step counts are running totals, so the loop adds just the difference to the same batch.
        while (added < step.sprites) {
            batch->addChild(column(added % 4));
            ++added;
        }
        EXPECT_EQ(atlas->getCapacity(), step.capacity) << step.sprites << " sprites";
        EXPECT_EQ(atlas->getTotalQuads(), step.sprites);
    }
    expectIndicesAgree(batch);
}

TEST_F(SpriteBatchNodeTest, CreationFailsWithoutTexture) {
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr, 10), nullptr);
    EXPECT_EQ(SpriteBatchNode::create("no/such/image.png"), nullptr);
}

TEST_F(SpriteBatchNodeTest, ChildrenOfAnAddedSpriteFollowIt) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 4);
    // The children are attached while the parent is still outside the batch, so adding the parent
    // must bring in its whole subtree. Column 3 went in earlier and keeps the first place.
    Sprite* parent = column(0);
    parent->addChild(column(1));
    parent->addChild(column(2));
    batch->addChild(column(3));
    batch->addChild(parent);

    EXPECT_EQ(atlasColumns(batch), (std::vector<int>{3, 0, 1, 2}));
    expectIndicesAgree(batch);
    for (Sprite* sprite : batch->getDescendants()) {
        EXPECT_EQ(sprite->getBatchNode(), batch);
        EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD_BATCHNODE);
    }
}

TEST_F(SpriteBatchNodeTest, SortingPutsASpriteBetweenItsNegativeAndPositiveChildren) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 4);
    Sprite* parent = column(0);
    Sprite* front = column(1);
    parent->addChild(front, 1);
    parent->addChild(column(2), -1);
    batch->addChild(parent, 5);
    batch->addChild(column(3), -3);

    batch->sortAllChildren();
    // Drawing order: the z -3 sibling, the parent's z -1 child, the parent, its z +1 child.
    EXPECT_EQ(atlasColumns(batch), (std::vector<int>{3, 2, 0, 1}));
    expectIndicesAgree(batch);
    // A sprite's texture rect starts at its column number, so this compares the descendant list
    // with the quads themselves. Index checks alone would not notice the two being sorted
    // differently.
    const auto columns = atlasColumns(batch);
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(batch->getDescendants()[i]->getTextureRect().origin.x, columns[i]) << "descendant " << i;

    // Reordering a grandchild marks the batch too; the next visit renumbers.
    parent->reorderChild(front, -2);
    // At z -2 the moved child comes before its sibling at -1, and both come before the parent,
    // which gives 3, 1, 2, 0.
    drawFrame(batch);
    EXPECT_EQ(atlasColumns(batch), (std::vector<int>{3, 1, 2, 0}));
    expectIndicesAgree(batch);
}

TEST_F(SpriteBatchNodeTest, ReorderWithTheSameZStillResorts) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 4);
    Sprite* first = column(0);
    batch->addChild(first);
    batch->addChild(column(1));
    batch->sortAllChildren();
    ASSERT_EQ(atlasColumns(batch), (std::vector<int>{0, 1}));

    // Same z-order, new order of arrival: the sprite goes behind its sibling in drawing order.
    batch->reorderChild(first, 0);
    batch->sortAllChildren();
    EXPECT_EQ(atlasColumns(batch), (std::vector<int>{1, 0}));
    expectIndicesAgree(batch);
}

TEST_F(SpriteBatchNodeTest, RemovingRenumbersTheRest) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 4);
    Sprite* first = column(0);
    // Keeps the sprite alive for the checks after its removal, whatever references the batch gives
    // up; the release below balances it.
    first->retain();
    batch->addChild(first);
    batch->addChild(column(1));
    batch->addChild(column(2));

    batch->removeChild(first, true);
    EXPECT_EQ(atlasColumns(batch), (std::vector<int>{1, 2}));
    expectIndicesAgree(batch);
    // Index -1 means no place in the atlas. The sprite must also forget the batch and go back to
    // drawing its own quad.
    EXPECT_EQ(first->getAtlasIndex(), -1);
    EXPECT_EQ(first->getBatchNode(), nullptr);
    EXPECT_EQ(first->getRenderMode(), Sprite::RenderMode::QUAD);
    first->release();

    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_TRUE(batch->getDescendants().empty());
}

TEST_F(SpriteBatchNodeTest, DrawsAllSpritesInOneCall) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    // The sprites start at x 4, 12 and 20 and, once scaled, cover 4 to 8, 12 to 16 and 20 to 24.
    // The samples at 6, 14 and 22 hit their centres, and the one at y 12 lies above the row.
    for (int i = 0; i < 3; ++i) batch->addChild(column(i, 4.f + 8.f * i, 4.f), 0);
    // Scale so each 1-point sprite covers 4 x 4 pixels.
    for (Node* child : batch->getChildren()) child->setScale(4.f);

    EXPECT_EQ(drawFrame(batch), 1);
    EXPECT_TRUE(near(pixel(6, 6), kRed));
    EXPECT_TRUE(near(pixel(14, 6), kGreen));
    EXPECT_TRUE(near(pixel(22, 6), kBlue));
    EXPECT_TRUE(near(pixel(6, 12), kNone));
}

TEST_F(SpriteBatchNodeTest, AtlasOrderDecidesWhatIsOnTop) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    // Both sprites cover 8 to 16 on each axis, so the sample at (12, 12) lies in both and shows
    // whichever is drawn last. Red is added first but has the higher z.
    Sprite* red = column(0, 8, 8);
    Sprite* green = column(1, 8, 8);
    red->setScale(8.f);
    green->setScale(8.f);
    batch->addChild(red, 1);
    batch->addChild(green, 0);

    drawFrame(batch);
    EXPECT_TRUE(near(pixel(12, 12), kRed));

    batch->reorderChild(green, 2);
    clear();
    drawFrame(batch);
    EXPECT_TRUE(near(pixel(12, 12), kGreen));

    // An invisible sprite's quad is emptied: the one below shows.
    green->setVisible(false);
    clear();
    drawFrame(batch);
    EXPECT_TRUE(near(pixel(12, 12), kRed));
}

TEST_F(SpriteBatchNodeTest, ChildTransformsAreRelativeToTheirParentSprite) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    batch->setPosition(2, 2);
    Sprite* parent = column(0, 2, 2);
    parent->setScale(4.f);
    // The batch and parent offsets put the parent at 4, covering 4 to 8. The child starts at 4 + 2
    // * 4 = 12 and inherits the scale, so it covers 12 to 16.
    Sprite* child = column(2, 2, 0); // two parent units to the right: 8 pixels
    parent->addChild(child);
    batch->addChild(parent);

    drawFrame(batch);
    EXPECT_TRUE(near(pixel(5, 5), kRed));
    EXPECT_TRUE(near(pixel(13, 5), kBlue));
}

TEST_F(SpriteBatchNodeTest, EmptyBatchDrawsNothing) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    EXPECT_EQ(drawFrame(batch), 0);
    // The second check uses a batch whose atlas has held a quad and been emptied again.
    batch->addChild(column(0));
    batch->removeAllChildren();
    EXPECT_EQ(drawFrame(batch), 0);
}

TEST_F(SpriteBatchNodeTest, QuadsForTileLayersAreNotChildren) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 2);
    std::vector<Sprite*> tiles;
    for (int i = 0; i < 3; ++i) {
        Sprite* tile = column(i, 8.f * i, 0);
        // The quad is inserted without making the tile a child, so the test holds its own
        // reference until the end.
        tile->retain();
        tiles.push_back(tile);
        // The batch was created for 2 quads, so the third insertion has to enlarge the atlas.
        batch->insertQuadFromSprite(tile, i);
    }
    EXPECT_TRUE(batch->getChildren().empty());
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 3);
    EXPECT_EQ(atlasColumns(batch), (std::vector<int>{0, 1, 2}));
    // Positions were written by the sprites' own transforms.
    EXPECT_FLOAT_EQ(batch->getTextureAtlas()->getQuads()[2].bottomLeft.position.x, 16.f);

    // A child registered over an existing quad takes its place in the descendants.
    batch->addSpriteWithoutQuad(tiles[1], 1, 7);
    // Registered second but at index 0, so it must land ahead of the tile at index 1. The quad
    // total stays at 3 because neither call adds one.
    batch->addSpriteWithoutQuad(tiles[0], 0, 6);
    ASSERT_EQ(batch->getDescendants().size(), 2u);
    EXPECT_EQ(batch->getDescendants()[0], tiles[0]);
    EXPECT_EQ(batch->getChildByTag(7), tiles[1]);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);

    // The batch lets go of its two registered tiles before the test gives up its references to
    // them.
    batch->removeAllChildrenWithCleanup(true);
    for (Sprite* tile : tiles) tile->release();
}

TEST_F(SpriteBatchNodeTest, BlendFollowsTheTexture) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(batch->getDescription(), "<SpriteBatchNode | tag = -1>");

    SpriteBatchNode* empty = SpriteBatchNode::createWithTexture(sheet);
    // Calling init again on a finished batch succeeds and leaves it with the default capacity.
    ASSERT_TRUE(empty->init());
    EXPECT_EQ(empty->getTextureAtlas()->getCapacity(), 29);
}

} // namespace
