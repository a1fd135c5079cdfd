// A small scene drawn headless and compared with a committed image. Run with
// EMBER_UPDATE_GOLDEN=1 to rewrite the image after an intended change; look at it first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "support/BuildPaths.h"
#include "support/Golden.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {

// Built from the source directory, so the path holds whatever directory the test is run from, and
// a rewritten image lands in the source tree.
const std::string kGolden = std::string(EMBER_SOURCE_DIR) + "/tests/scene/golden/scene.png";
// A prefix and not a file: expectFrame() appends the frame's name, giving for example
// churn_start.png.
const std::string kChurnGolden = std::string(EMBER_SOURCE_DIR) + "/tests/scene/golden/churn";
constexpr int kTolerance = 3;

// Writes a sprite sheet to disk, loads it back by file name and draws its frames from one batch
// node, so one picture covers decoding, frame lookup and batching.
class GoldenSceneTest : public testing_support::OffscreenStage {
protected:
    GoldenSceneTest() : OffscreenStage(96, 64) {}

    // A 32 x 32 sheet: a square tile whose colour runs across it, and an arrow stored
    // turned a quarter (12 x 6 in the frame, 6 x 12 in the texture) inside a transparent margin.
    void writeSheet(const std::string& dir) {
        // Zeroed, so whatever put() doesn't touch stays transparent.
        image_fixtures::Bytes pixels(32 * 32 * 4, 0);
        auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
            uint8_t* p = &pixels[(y * 32 + x) * 4];
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        };
        // Red rises with x from 40 to 250 and green falls with y from 200 to 60, so a flipped or
        // turned tile would look different.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                put(x, y, static_cast<uint8_t>(40 + x * 30), static_cast<uint8_t>(200 - y * 20), 60);
        // The arrow points right in the frame: in the texture it is turned, pointing down.
        for (int ty = 0; ty < 12; ++ty)
            for (int tx = 0; tx < 6; ++tx) {
                // The head narrows by a pixel on either side per row: tx 0 to 5 at ty 7, 1 to 4 at
                // ty 8, 2 to 3 at ty 9, and nothing from ty 10 on, where the lower bound passes
                // the upper.
                const bool head = ty >= 7 && tx >= ty - 7 && tx <= 5 - (ty - 7);
                const bool shaft = ty < 7 && tx >= 2 && tx <= 3;
                if (head || shaft)
                    put(16 + tx, ty, 250, 250, 250);
                else
                    put(16 + tx, ty, 200, 40, 40);
            }
        const auto png = image_fixtures::png(32, 32, 6, 8, pixels);
        // The unnamed streams close at the end of their statements, so both files are complete
        // before buildScene() loads them.
        std::ofstream(dir + "/sheet.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // A rotated frame still gives its size as 12 x 6, though its pixels take up 6 x 12 from
        // (16, 0), where the loop above put them.
        std::ofstream(dir + "/sheet.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>"
               "<key>tile</key><dict><key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</"
               "string>"
               "<key>sourceSize</key><string>{8,8}</string><key>rotated</key><false/></dict>"
               "<key>arrow</key><dict><key>frame</key><string>{{16,0},{12,6}}</string><key>offset</key>"
               "<string>{2,-1}</string><key>sourceSize</key><string>{16,10}</string><key>rotated</key><true/></dict>"
               "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
               "<string>sheet.png</string></dict></dict></plist>\n";
    }

    // The order matters: the sheet has to be written, its directory made searchable and its frames
    // loaded before sprites can be created by frame name.
    Scene* buildScene() {
        const std::string dir = testing_support::makeTempDir("golden_scene");
        writeSheet(dir);
        FileUtils::getInstance()->addSearchPath(dir, true);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");

        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(30, 40, 70, 255)));
        // The frames and the batch both refer to sheet.png, so the tiles and the arrow can be
        // children of this batch.
        SpriteBatchNode* batch = SpriteBatchNode::create("sheet.png");
        scene->addChild(batch);
        // The 8 x 8 tile is drawn 16, 8 and 24 units wide; the last is also rotated, which runs
        // its edges across pixels.
        const struct { float x, y, scale, rotation; } tiles[] = {{12, 12, 2, 0}, {36, 14, 1, 0}, {20, 44, 3, 30}};
        for (const auto& t : tiles) {
            Sprite* tile = Sprite::createWithSpriteFrameName("tile");
            tile->setPosition(t.x, t.y);
            tile->setScale(t.scale);
            tile->setRotation(t.rotation);
            batch->addChild(tile);
        }
        Sprite* arrow = Sprite::createWithSpriteFrameName("arrow");
        arrow->setPosition(68, 32);
        arrow->setScale(3);
        batch->addChild(arrow);
        return scene;
    }
};

} // namespace

TEST_F(GoldenSceneTest, MatchesTheCommittedImage) {
    director->runWithScene(buildScene());
    frame();
    // The second frame is the one compared, so the picture also has to hold on a redraw.
    frame();
    const std::vector<uint8_t> actual = gl->readPixels();
    // That is 96 * 64 * 4 = 24576 bytes; a wrong size ends the test before the comparison.
    ASSERT_EQ(actual.size(), static_cast<size_t>(width() * height() * 4));

    ASSERT_NO_FATAL_FAILURE(testing_support::expectMatchesGolden(kGolden, width(), height(), actual, kTolerance));
}

namespace {

// Sprites that move, change order, change parent, hide and go away between frames, drawn
// plain, under a turning parent and from a batch node.
class SpriteChurnTest : public testing_support::OffscreenStage {
protected:
    SpriteChurnTest() : OffscreenStage(128, 96) {}

    // A 16 x 16 badge: a disc of the given colour with a darker rim, transparent corners.
    Texture2D* badge(const std::string& key, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<unsigned char> data;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float dx = x - 7.5f, dy = y - 7.5f;
                const float d = dx * dx + dy * dy;
                // d is a squared distance, so 36 and 64 stand for radii 6 and 8. Pixels outside
                // the disc count as rim too, which is why the choices below test inside first.
                // Pixel (7, 0) has d = 0.25 + 56.25 = 56.5 and is rim; pixel (0, 0) has 112.5 and
                // is transparent.
                const bool rim = d > 36.f;
                // Rows go from 255 down to 165, so a turned sprite can be told from an upright
                // one. In row 7 the shade is 213 and a red of 230 becomes 230 * 213 / 255 = 192.
                const uint8_t shade = static_cast<uint8_t>(255 - y * 6);
                // Premultiplied, so the frame stays opaque and its image reads back as drawn.
                const bool inside = d <= 64.f;
                const unsigned char pixel[4] = {static_cast<unsigned char>(!inside ? 0
                                                                           : rim   ? r / 2
                                                                                   : r * shade / 255),
                                                static_cast<unsigned char>(!inside ? 0
                                                                           : rim   ? g / 2
                                                                                   : g * shade / 255),
                                                static_cast<unsigned char>(!inside ? 0
                                                                           : rim   ? b / 2
                                                                                   : b * shade / 255),
                                                static_cast<unsigned char>(inside ? 255 : 0)};
                data.insert(data.end(), pixel, pixel + 4);
            }
        auto* image = new Image();
        EXPECT_TRUE(image->initWithRawData(data.data(), static_cast<ssize_t>(data.size()), 16, 16, 8, true));
        Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(image, key);
        // The texture is made by now, so the reference from new is given back.
        image->release();
        texture->setAliasTexParameters();
        return texture;
    }

    void expectFrame(const std::string& name) {
        // Draws a frame of its own before comparing, so a call also moves the scene on by one
        // frame.
        frame();
        const std::vector<uint8_t> actual = gl->readPixels();
        testing_support::expectMatchesGolden(kChurnGolden + "_" + name + ".png", width(), height(), actual, kTolerance);
    }
};

} // namespace

TEST_F(SpriteChurnTest, EveryChangeBetweenFramesShowsInTheNextFrame) {
    Texture2D* red = badge("churn_red", 230, 60, 50);
    Texture2D* green = badge("churn_green", 60, 210, 80);
    Texture2D* blue = badge("churn_blue", 70, 90, 240);

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(25, 30, 45, 255)));
    Node* left = Node::create();
    left->setPosition(32, 48);
    scene->addChild(left, 1);
    Node* right = Node::create();
    right->setPosition(96, 48);
    scene->addChild(right, 2);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(blue);
    scene->addChild(batch, 3);

    std::vector<Sprite*> plain;
    // Steps of 8 and 9 are smaller than the 16-pixel badge, so siblings overlap and their order
    // shows. Even ones are red and odd ones green; the first three go under left, the others under
    // right.
    for (int i = 0; i < 6; ++i) {
        Sprite* sprite = Sprite::createWithTexture(i % 2 ? green : red);
        sprite->setPosition(-20.f + 8.f * i, -24.f + 9.f * i);
        (i < 3 ? left : right)->addChild(sprite, i);
        plain.push_back(sprite);
    }
    std::vector<Sprite*> batched;
    for (int i = 0; i < 4; ++i) {
        Sprite* sprite = Sprite::createWithTexture(blue);
        sprite->setPosition(20.f + 28.f * i, 12.f);
        sprite->setScale(1.f + 0.25f * i);
        // Z runs against the order of adding: the first sprite gets 3 and the last 0, so the batch
        // has to sort.
        batch->addChild(sprite, 3 - i);
        batched.push_back(sprite);
    }
    // Starts off screen: brought in later, so a culled sprite must come back.
    Sprite* outside = Sprite::createWithTexture(green);
    outside->setPosition(-40, 80);
    scene->addChild(outside, 4);

    director->runWithScene(scene);
    frame();
    ASSERT_NO_FATAL_FAILURE(expectFrame("start"));

    plain[0]->setPosition(-4, -6);    // onto its neighbour
    plain[1]->setLocalZOrder(-1);     // below the others, and below its parent's draw
    left->reorderChild(plain[2], 10); // to the top of its siblings
    // Removal gives up the parent's reference, so the extra one keeps the sprite alive until left
    // holds it. Its local position (4, 3) then counts from left at (32, 48) and not from right at
    // (96, 48), which moves it from (100, 51) to (36, 51).
    plain[3]->retain();               // over to the other parent, keeping its position
    plain[3]->removeFromParentAndCleanup(false);
    left->addChild(plain[3], 5);
    plain[3]->release();
    plain[4]->setVisible(false);
    // The vector holds bare pointers without a reference, so this entry must not be used again.
    // The hidden plain[4] stays a child and is shown again below.
    plain[5]->removeFromParent();
    batched[1]->setPosition(60, 70);
    batched[2]->setVisible(false);
    batch->reorderChild(batched[0], 9);
    outside->setPosition(64, 84);
    right->setRotation(30); // the subtree under it moves without its own change
    ASSERT_NO_FATAL_FAILURE(expectFrame("changed"));

    // Its parent was turned while this sprite, the one child left there, was hidden, so the turn
    // first becomes visible here.
    plain[4]->setVisible(true);
    plain[4]->setOpacity(128);
    batched[3]->removeFromParentAndCleanup(true);
    batched[2]->setVisible(true);
    left->setScale(1.5f);
    left->setPositionX(40);
    Sprite* late = Sprite::createWithTexture(red);
    late->setPosition(0, 0);
    right->addChild(late, -5);
    outside->setPosition(200, 84); // off again
    ASSERT_NO_FATAL_FAILURE(expectFrame("later"));

    // Nothing changed: the same frame again.
    ASSERT_NO_FATAL_FAILURE(expectFrame("later"));
}
