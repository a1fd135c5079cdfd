/*
 * Checks the two helpers that turn base64 text into sprites and the one that merges a node tree's
 * bounding boxes. The sprite tests build a real PNG in memory, encode it as text and hand it to
 * the helpers, so decoding, texture creation and caching run against a headless GL context. The
 * texture cache and the autorelease pool are shared by the whole process, so the fixture empties
 * both after each test. The bounding box test needs no GL and uses plain nodes.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/scene/Node.h"
#include "ember/scene/NodeUtils.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Sprite.h"
#include "support/HeadlessGL.h"
#include "support/ImageFixtures.h"

namespace {

using namespace ember;

// Packs three bytes into 24 bits and emits them as four 6-bit characters. A missing second or
// third byte counts as zero and its character becomes '=', so one leftover byte ends in "==". A
// newline follows every 16 groups, that is after 64 characters.
std::string base64(const image_fixtures::Bytes& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
        // Line breaks inside the text are skipped by the decoder.
        if (i % 48 == 45) out += '\n';
    }
    return out;
}

std::string pngText(int w, int h) {
    image_fixtures::Bytes pixels;
    // Four bytes per pixel, all pixels alike: 6 x 3 gives 72 bytes.
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {10, 20, 30, 255});
    return base64(image_fixtures::png(w, h, 6, 8, pixels));
}

class SpriteFromBase64 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.isReady());
        Configuration::getInstance()->gatherGPUInfo();
    }
    void TearDown() override {
        Director::getInstance()->getTextureCache()->removeAllTextures();
        // Frees the autoreleased sprites before the program caches go. The gl member is destroyed
        // only after TearDown, so these releases still have its context.
        PoolManager::getInstance()->getCurrentPool()->clear();
        // The sprites' programs belong to this test's context.
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
    }
    testing_support::HeadlessGL gl{4, 4};
};

TEST_F(SpriteFromBase64, CachedFormKeepsOneTextureUnderItsKey) {
    const std::string text = pngText(6, 3);
    Sprite* first = utils::createSpriteFromBase64Cached(text.c_str(), "icon");
    ASSERT_NE(first, nullptr);
    Texture2D* cached = Director::getInstance()->getTextureCache()->getTextureForKey("icon");
    EXPECT_EQ(first->getTexture(), cached);
    // Unequal sides would reveal swapped width and height.
    EXPECT_TRUE(first->getContentSize().equals(Size(6, 3)));
    // The key wins over the text once cached.
    Sprite* second = utils::createSpriteFromBase64Cached("not an image", "icon");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTexture(), cached);
}

TEST_F(SpriteFromBase64, UncachedFormUsesNearestFiltering) {
    const std::string text = pngText(5, 5);
    Sprite* sprite = utils::createSpriteFromBase64(text.c_str());
    ASSERT_NE(sprite, nullptr);
    Texture2D* texture = sprite->getTexture();
    // The pool has not been cleared yet, so a texture still waiting in it would count one more
    // here.
    EXPECT_EQ(texture->getReferenceCount(), 1u); // only the sprite holds it
    // The parameter queries below read whichever texture is bound.
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(magFilter, GL_NEAREST);
    // Either minifying filter is nearest; which one applies depends on whether mipmaps are in use.
    EXPECT_TRUE(minFilter == GL_NEAREST || minFilter == GL_NEAREST_MIPMAP_NEAREST);
}

TEST_F(SpriteFromBase64, TextThatIsNoImageGivesNull) {
    const std::string truncated = pngText(4, 4).substr(0, 40);
    // "QUJD" decodes cleanly to the bytes "ABC", which are no image; "Q===" holds too few bits for
    // one byte; the 40 characters kept of the PNG give 30 bytes, which end inside its header
    // chunk.
    for (const char* text : {"", "QUJD", "Q===", truncated.c_str()}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utils::createSpriteFromBase64(text), nullptr);
        EXPECT_EQ(utils::createSpriteFromBase64Cached(text, "broken"), nullptr);
    }
    EXPECT_EQ(utils::createSpriteFromBase64(nullptr), nullptr);
    // A failed decode must leave no entry, or later calls with this key would find it.
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey("broken"), nullptr);
}

using namespace ember::utils;

TEST(Utils, CascadeBoundingBox) {
    Node* root = Node::create();
    root->retain();
    Node* child = Node::create();
    child->setContentSize(Size(10, 20));
    child->setPosition(5, 7);
    root->addChild(child);
    Node* hidden = Node::create();
    hidden->setContentSize(Size(100, 100));
    hidden->setPosition(-50, -50);
    hidden->setVisible(false);
    root->addChild(hidden);
    // A visible child under an invisible parent is left out with its parent.
    Node* underHidden = Node::create();
    underHidden->setContentSize(Size(300, 300));
    hidden->addChild(underHidden);

    // Only the child counts: it spans 5 to 15 and 7 to 27. The root's empty size does not pull the
    // box to the origin.
    Rect box = getCascadeBoundingBox(root);
    EXPECT_FLOAT_EQ(box.origin.x, 5);
    EXPECT_FLOAT_EQ(box.origin.y, 7);
    EXPECT_FLOAT_EQ(box.size.width, 10);
    EXPECT_FLOAT_EQ(box.size.height, 20);

    // The node's own size merges with its children's boxes.
    Node* grandchild = Node::create();
    grandchild->setContentSize(Size(4, 4));
    grandchild->setPosition(20, 30);
    child->addChild(grandchild);
    // The grandchild lies at (25, 37) in root space and ends at (29, 41), so the union runs from
    // (5, 7) to there.
    box = getCascadeBoundingBox(root);
    EXPECT_FLOAT_EQ(box.origin.x, 5);
    EXPECT_FLOAT_EQ(box.origin.y, 7);
    EXPECT_FLOAT_EQ(box.size.width, 29 - 5);
    EXPECT_FLOAT_EQ(box.size.height, 41 - 7);

    Node* empty = Node::create();
    box = getCascadeBoundingBox(empty);
    EXPECT_FLOAT_EQ(box.size.width, 0);
    EXPECT_FLOAT_EQ(box.size.height, 0);
    root->release();
}

} // namespace
