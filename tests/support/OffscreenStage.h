#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "support/HeadlessGL.h"

namespace ember {
class Director;
class GLView;
class Node;
class Vec2;
} // namespace ember

namespace testing_support {

// The whole engine drawing frames into an offscreen frame buffer: a headless
// GL context, a GL view whose design resolution equals its pixel size (one
// point is one pixel) and the director running on it. Each test gets a fresh
// director; its end purges the engine's caches as a real shutdown does.
class OffscreenStage : public ::testing::Test {
protected:
    OffscreenStage(int width = 64, int height = 48) : _width(width), _height(height) {}

    void SetUp() override;
    void TearDown() override;

    // One frame of the main loop with the given delta time.
    void frame(float dt = 1.0f / 60);
    // `count` frames of `dt` of which only the last reaches GL: the game steps as it would, and
    // what a test reads back is drawn, without paying the software driver for every frame.
    void undrawnFrames(int count, float dt);
    // The pixel at (x, y) in points, y up from the lower-left corner as nodes see it.
    std::array<uint8_t, 4> pixelAt(int x, int y) const;
    int width() const { return _width; }
    int height() const { return _height; }
    int presentedFrames() const;
    // A finger down and up at a point in design points, through the GL view's pixels as a
    // player's touch arrives.
    void tapDesignPoint(const ember::Vec2& point);
    // The same at the centre of the node's box.
    void tapCentreOf(const ember::Node* node);

    std::unique_ptr<HeadlessGL> gl;
    ember::Director* director = nullptr;
    ember::GLView* view = nullptr;

private:
    int _width;
    int _height;
};

// Each channel within the tolerance of the expected value.
::testing::AssertionResult rgbaNear(const std::array<uint8_t, 4>& actual, const std::array<uint8_t, 4>& expected,
                                    int tolerance = 2);

} // namespace testing_support
