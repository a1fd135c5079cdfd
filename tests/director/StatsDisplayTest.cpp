/*
 * Checks the on-screen statistics by drawing real frames offscreen, and checks the glyph image
 * their labels are drawn from. The display tests build scenes with a known number of layers, step
 * the director frame by frame, then compare the label strings and the light pixels in the picture.
 * Label text and label objects change as frames run, so a test must draw a frame after each change
 * before it reads them. The pixel regions follow from the 12 by 32 glyph cell, drawn at scale 3 as
 * 36 by 96.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/StatsDigitsImage.h"
#include "ember/platform/GLView.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/LabelAtlas.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

using namespace ember;

namespace {

class StatsDisplayTest : public testing_support::OffscreenStage {
protected:
    // Large enough for every label: the top row ends at 132 + 96 = 228, and 15 characters of 36
    // reach 540.
    StatsDisplayTest() : OffscreenStage(640, 240) {}

    // A scene of the given number of window-sized dark layers: one draw call and four vertices each.
    Scene* sceneOfLayers(int count) {
        Scene* scene = Scene::create();
        for (int i = 0; i < count; ++i) scene->addChild(LayerColor::create(Color4B(40, 40, 40, 255)));
        return scene;
    }
    std::vector<std::string> texts() const {
        // The tests index this order: 0 is the frame rate, 1 the draw calls, 2 the vertices. The
        // labels must already exist, so a frame with the display on has to come first.
        return {director->getFPSLabel()->getString(), director->getDrawnBatchesLabel()->getString(),
                director->getDrawnVerticesLabel()->getString()};
    }
    // Pixels brighter than the layers beneath, inside [x0, x1) x [y0, y1) in points.
    int lightPixels(int x0, int y0, int x1, int y1) const {
        const std::vector<uint8_t> rgba = gl->readPixels();
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Points count upwards from the bottom while the pixel rows start at the top, so y
                // = 0 reads row 239 of 240.
                const size_t i = (static_cast<size_t>(height() - 1 - y) * width() + x) * 4;
                if (rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200) ++count;
            }
        return count;
    }
};

} // namespace

TEST(StatsDigitsImage, HoldsTheGlyphRowAndMatchesTheCommittedPng) {
    Image image;
    ASSERT_TRUE(image.initWithImageData(kStatsDigitsImage, kStatsDigitsImageLength));
    ASSERT_EQ(image.getWidth(), 999);
    ASSERT_EQ(image.getHeight(), 54);
    ASSERT_EQ(image.getRenderFormat(), Texture2D::PixelFormat::RGBA8888);
    const unsigned char* pixels = image.getData();
    auto alpha = [&](int x, int y) { return pixels[(y * 999 + x) * 4 + 3]; };
    // The 81 cells run from '.' to '~', so cell 2 holds '0'. Only fully opaque pixels count as
    // ink.
    for (int cell = 0; cell < 81; ++cell) {
        int inked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = cell * 12; x < cell * 12 + 12; ++x) inked += alpha(x, y) == 255;
        EXPECT_GT(inked, 0) << "no glyph for '" << char('.' + cell) << "'";
    }
    // The cells cover 81 * 12 = 972 columns and 32 rows. Everything to the right of them or below
    // must be fully transparent.
    int stray = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 999; ++x)
            if ((y >= 32 || x >= 81 * 12) && alpha(x, y) != 0) ++stray;
    EXPECT_EQ(stray, 0);

    std::ifstream committed(std::string(EMBER_SOURCE_DIR) + "/ember/core/resources/stats-digits.png", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty vector, so the comparison fails.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(committed)),
                                           std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::vector<unsigned char>(kStatsDigitsImage, kStatsDigitsImage + kStatsDigitsImageLength))
        << "rerun tools/make-stats-digits";
}

TEST_F(StatsDisplayTest, ShowsPlaceholdersThenTheFramesNumbers) {
    director->runWithScene(sceneOfLayers(1));
    director->setDisplayStats(true);
    frame(0.1f);

    ASSERT_NE(director->getFPSLabel(), nullptr);
    ASSERT_NE(director->getDrawnBatchesLabel(), nullptr);
    ASSERT_NE(director->getDrawnVerticesLabel(), nullptr);
    // The labels' own draws are not part of the numbers shown.
    EXPECT_EQ(texts(), (std::vector<std::string>{"00.0", "GL calls:     1", "GL verts:     4"}));
    EXPECT_NE(director->getTextureCache()->getTextureForKey("/em_fps_images"), nullptr);
    EXPECT_EQ(director->getFPSLabel()->getPosition(), Vec2(0, 0));
    EXPECT_EQ(director->getDrawnBatchesLabel()->getPosition(), Vec2(0, 66));
    EXPECT_EQ(director->getDrawnVerticesLabel()->getPosition(), Vec2(0, 132));
    EXPECT_EQ(director->getFPSLabel()->getScale(), 3.0f);

    // The glyphs are drawn, light, in the lower-left corner only.
    EXPECT_GT(lightPixels(0, 0, 4 * 36, 96), 50);
    EXPECT_GT(lightPixels(0, 132, 15 * 36, 228), 50);
    EXPECT_EQ(lightPixels(0, 229, width(), height()), 0);
    EXPECT_EQ(lightPixels(16 * 36, 0, width(), height()), 0);

    // The first frame after a start counts with delta time 0, so six frames make half a
    // second, which is not yet more than half a second.
    for (int i = 0; i < 5; ++i) frame(0.1f);
    EXPECT_EQ(texts()[0], "00.0");
    // Read before the next frame, because the label is expected to show the value from before that
    // frame. Seven frames in 0.6 seconds then give "11.7" as the rate.
    const float secondsPerFrame = director->getSecondsPerFrame();
    frame(0.1f);
    char expected[30];
    std::snprintf(expected, sizeof(expected), "%.1f / %.3f", 7 / 0.6f, secondsPerFrame);
    EXPECT_EQ(texts()[0], expected);

    director->replaceScene(sceneOfLayers(3));
    frame(0.1f);
    // Three layers make 3 calls and 3 * 4 = 12 vertices. The number is padded to six places, so
    // the text keeps its length.
    EXPECT_EQ(texts()[1], "GL calls:     3");
    EXPECT_EQ(texts()[2], "GL verts:    12");
}

TEST_F(StatsDisplayTest, TogglingKeepsTheLabelsAndAResolutionChangeRebuildsThem) {
    director->runWithScene(sceneOfLayers(2));
    director->setDisplayStats(true);
    frame(0.1f);
    LabelAtlas* fps = director->getFPSLabel();
    ASSERT_NE(fps, nullptr);
    fps->retain(); // keeps its address from being reused by the rebuilt label
    const std::vector<std::string> shown = texts();

    director->setDisplayStats(false);
    frame(0.1f);
    director->setDisplayStats(true);
    frame(0.1f);
    EXPECT_EQ(director->getFPSLabel(), fps);
    // At most 0.3 seconds pass in this whole test, so the frame rate stays at its placeholder and
    // the strings can be compared exactly.
    EXPECT_EQ(texts(), shown);

    // Half the size in both directions keeps the aspect ratio, so only the resolution changes.
    view->setDesignResolutionSize(320, 120, ResolutionPolicy::SHOW_ALL);
    frame(0.1f);
    EXPECT_NE(director->getFPSLabel(), fps);
    EXPECT_EQ(texts(), shown);
    fps->release();
}
