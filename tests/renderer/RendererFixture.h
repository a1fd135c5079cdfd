#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/HeadlessGL.h"

namespace ember {
class GLProgram;
class Texture2D;
} // namespace ember

// A GL context shared by one test suite, with the engine's GL-side singletons reset around it.
class RendererFixture : public ::testing::Test {
public:
    static constexpr int kSize = 16;

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Drains the autorelease pool, as the end of a frame would.
    void TearDown() override;

    // Clears the frame buffer to the colour (0-255 channels).
    static void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Draws a quad over the whole view with the program's fixed attributes: clip-space
    // positions, one vertex colour and texture coordinates 0..1. The program is used and its
    // built-ins uploaded with identity matrices before drawing.
    static void drawQuad(ember::GLProgram* program, std::array<uint8_t, 4> color = {255, 255, 255, 255},
                         const std::vector<float>& texCoords = {});
    static std::array<uint8_t, 4> centre();
    // A 1x1 RGBA8888 texture of that colour.
    static ember::Texture2D* solidTexture(std::array<uint8_t, 4> rgba);

    static testing_support::HeadlessGL* s_gl;
    // A fragment shader that draws each vertex's own colour.
    static constexpr const char* kVertexColourFragment =
        "varying lowp vec4 v_color; void main() { gl_FragColor = v_color; }";
};

// Each channel within the tolerance of the expected value.
::testing::AssertionResult pixelNear(const std::array<uint8_t, 4>& actual, const std::array<uint8_t, 4>& expected,
                                     int tolerance = 2);
