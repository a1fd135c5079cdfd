/*
 * Builds tile map inputs in memory so that a test can state a map as a few numbers and know the
 * colour of its tiles. tilesetPng paints the tile pictures, cellsOf and LayerSpec describe the
 * cells, and mapXml turns them into the text of a TMX document. TileMapStage writes the pictures
 * to a temporary folder in SetUp. The image names in the XML must match files in that folder,
 * whose path a test hands to the map class along with the text.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Scene.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"

namespace tilemap_test {

using Rgba = std::array<uint8_t, 4>;

// Tile colours of the generated tileset, GID 1 first.
inline const std::vector<Rgba>& tileColours() {
    // Built on the first call and shared by reference afterwards. The position in the list is GID
    // - 1, so GID 4 is yellow at index 3; reordering the entries changes what tilesetPng paints
    // and which tile gets the black half.
    static const std::vector<Rgba> colours = {
        {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},     {255, 255, 0, 255},
        {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}, {128, 64, 0, 255},
    };
    return colours;
}

// A row of eight solid tiles of tileW x tileH pixels, tile 4 (yellow) with a
// black left half so flips show. With diamonds, only the diamond inscribed in
// each tile is opaque (isometric tiles).
inline image_fixtures::Bytes tilesetPng(int tileW, int tileH, bool diamonds = false) {
    const auto& colours = tileColours();
    const int width = tileW * int(colours.size());
    image_fixtures::Bytes pixels;
    // Pixels are appended row by row across the whole strip, not tile by tile, so x / tileW gives
    // the tile and x % tileW the column inside it. With 8-pixel tiles, x = 27 is tile 3, column 3,
    // which falls in the black half.
    for (int y = 0; y < tileH; ++y) {
        for (int x = 0; x < width; ++x) {
            const int tile = x / tileW;
            const int u = x % tileW;
            Rgba c = colours[size_t(tile)];
            if (tile == 3 && u < tileW / 2) c = {0, 0, 0, 255};
            if (diamonds) {
                // Distances are taken from pixel centres and scaled so that the tile's edge is 1.
                // In a 16 x 8 tile, pixel (0, 3) gives 0.9375 + 0.125 = 1.0625 and turns
                // transparent, while (1, 3) gives 0.8125 + 0.125 = 0.9375 and stays opaque.
                const float dx = std::fabs(u + 0.5f - tileW / 2.0f) / (tileW / 2.0f);
                const float dy = std::fabs(y + 0.5f - tileH / 2.0f) / (tileH / 2.0f);
                if (dx + dy > 1.0f) c = {0, 0, 0, 0};
            }
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    }
    return image_fixtures::png(width, tileH, 6, 8, pixels);
}

// One tile layer of a map document, cells as CSV, top row first.
struct LayerSpec {
    LayerSpec(std::string name_, int width_, int height_, std::vector<uint32_t> cells_, bool visible_ = true,
              std::string properties_ = "")
        : name(std::move(name_)),
          width(width_),
          height(height_),
          cells(std::move(cells_)),
          visible(visible_),
          properties(std::move(properties_)) {}
    std::string name;
    int width;
    int height;
    // Must hold at least width * height entries, since mapXml indexes it by those sizes without
    // checking. 0 is an empty cell, and flip flags may sit in the high bits.
    std::vector<uint32_t> cells;
    bool visible;
    std::string properties; // raw <property> elements
};

// Compares exactly, without a tolerance, and returns an AssertionResult so that a failed
// EXPECT_TRUE prints the actual size.
inline ::testing::AssertionResult sizeIs(const ember::Size& actual, float width, float height) {
    if (actual.width == width && actual.height == height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height;
}

inline ::testing::AssertionResult rectIs(const ember::Rect& actual, float x, float y, float width, float height) {
    if (actual.equals(ember::Rect(x, y, width, height))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect " << actual.origin.x << "," << actual.origin.y << " "
                                         << actual.size.width << " x " << actual.size.height;
}

struct TilesetSpec {
    int firstGid;
    std::string image;
    int tileW;
    int tileH;
};

// Strings go into the document unescaped, so names and image paths must not contain characters
// such as & or a double quote. Tilesets are named after their first GID: one starting at 9 becomes
// "set9", a name that tests look for in log lines.
inline std::string mapXml(const std::string& orientation, int width, int height, int tileW, int tileH,
                          const std::vector<TilesetSpec>& tilesets, const std::vector<LayerSpec>& layers,
                          const std::string& extra = "") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"" + orientation +
                      "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                      "\" tilewidth=\"" + std::to_string(tileW) + "\" tileheight=\"" + std::to_string(tileH) + "\">\n";
    for (const auto& t : tilesets) {
        xml += " <tileset firstgid=\"" + std::to_string(t.firstGid) + "\" name=\"set" + std::to_string(t.firstGid) +
               "\" tilewidth=\"" + std::to_string(t.tileW) + "\" tileheight=\"" + std::to_string(t.tileH) +
               "\">\n  <image source=\"" + t.image + "\"/>\n </tileset>\n";
    }
    for (const auto& l : layers) {
        // The visible attribute is written just for hidden layers; a shown layer relies on the
        // format's default.
        xml += " <layer name=\"" + l.name + "\" width=\"" + std::to_string(l.width) + "\" height=\"" +
               std::to_string(l.height) + "\"" + (l.visible ? "" : " visible=\"0\"") + ">\n";
        if (!l.properties.empty()) xml += "  <properties>" + l.properties + "</properties>\n";
        xml += "  <data encoding=\"csv\">\n";
        for (int y = 0; y < l.height; ++y) {
            for (int x = 0; x < l.width; ++x) {
                xml += std::to_string(l.cells[size_t(y * l.width + x)]);
                // A comma follows each cell but the very last, also at the end of a row: a 2 x 2
                // layer gives "1,2," and then "3,4".
                if (x + 1 < l.width || y + 1 < l.height) xml += ",";
            }
            xml += "\n";
        }
        xml += "  </data>\n </layer>\n";
    }
    // The extra text lands after the layers and inside the map element, so it must be complete XML
    // elements.
    return xml + extra + "</map>\n";
}

// Cells of a width x height layer, each from f(x, y).
template <typename F>
std::vector<uint32_t> cellsOf(int width, int height, F f) {
    std::vector<uint32_t> cells;
    // Rows form the outer loop to match the y * width + x indexing in mapXml; in a 3 x 2 layer,
    // f(2, 1) lands at index 5.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) cells.push_back(f(x, y));
    return cells;
}

// A running director on an offscreen view, with the generated tilesets
// written to a fresh folder: "tiles.png" (8 x 8 tiles), "wide.png" (8 x 4
// tiles) and "diamonds.png" (16 x 8 diamond tiles).
class TileMapStage : public testing_support::OffscreenStage {
protected:
    explicit TileMapStage(int width = 64, int height = 64) : OffscreenStage(width, height) {}

    void SetUp() override {
        // A fatal assertion inside a called function leaves just that function, so the wrapper is
        // what stops SetUp here when the stage or a picture could not be made.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        dir = testing_support::makeTempDir("tilemap");
        ASSERT_NO_FATAL_FAILURE(write("tiles.png", tilesetPng(8, 8)));
        ASSERT_NO_FATAL_FAILURE(write("wide.png", tilesetPng(8, 4)));
        ASSERT_NO_FATAL_FAILURE(write("diamonds.png", tilesetPng(16, 8, true)));
    }

    void write(const std::string& name, const image_fixtures::Bytes& bytes) {
        // The string is built from a range, so zero bytes inside the PNG data are kept instead of
        // ending it early.
        ASSERT_TRUE(ember::FileUtils::getInstance()->writeStringToFile(std::string(bytes.begin(), bytes.end()),
                                                                       dir + "/" + name));
    }

    // Shows the node alone in a running scene and draws one frame.
    void show(ember::Node* node) {
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(node);
        director->runWithScene(scene);
        frame();
    }

    std::string dir;
};

} // namespace tilemap_test
