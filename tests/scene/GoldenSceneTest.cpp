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
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "support/Golden.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {

const char* const kGolden = EMBER_SOURCE_DIR "/tests/scene/golden/scene.png";
constexpr int kTolerance = 3;

class GoldenSceneTest : public testing_support::OffscreenStage {
protected:
    GoldenSceneTest() : OffscreenStage(96, 64) {}

    // A 32 x 32 sheet: a square tile whose colour runs across it, and an arrow stored
    // turned a quarter (12 x 6 in the frame, 6 x 12 in the texture) inside a transparent margin.
    void writeSheet(const std::string& dir) {
        image_fixtures::Bytes pixels(32 * 32 * 4, 0);
        auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
            uint8_t* p = &pixels[(y * 32 + x) * 4];
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        };
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                put(x, y, static_cast<uint8_t>(40 + x * 30), static_cast<uint8_t>(200 - y * 20), 60);
        // The arrow points right in the frame: in the texture it is turned, pointing down.
        for (int ty = 0; ty < 12; ++ty)
            for (int tx = 0; tx < 6; ++tx) {
                const bool head = ty >= 7 && tx >= ty - 7 && tx <= 5 - (ty - 7);
                const bool shaft = ty < 7 && tx >= 2 && tx <= 3;
                if (head || shaft)
                    put(16 + tx, ty, 250, 250, 250);
                else
                    put(16 + tx, ty, 200, 40, 40);
            }
        const auto png = image_fixtures::png(32, 32, 6, 8, pixels);
        std::ofstream(dir + "/sheet.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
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

    Scene* buildScene() {
        const std::string dir = testing_support::makeTempDir("golden_scene");
        writeSheet(dir);
        FileUtils::getInstance()->addSearchPath(dir, true);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");

        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(30, 40, 70, 255)));
        SpriteBatchNode* batch = SpriteBatchNode::create("sheet.png");
        scene->addChild(batch);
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
    frame();
    const std::vector<uint8_t> actual = gl->readPixels();
    ASSERT_EQ(actual.size(), static_cast<size_t>(width() * height() * 4));

    ASSERT_NO_FATAL_FAILURE(testing_support::expectMatchesGolden(kGolden, width(), height(), actual, kTolerance));
}
