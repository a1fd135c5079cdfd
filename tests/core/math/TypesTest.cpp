/*
 * Pins down the byte-level and numeric behaviour of the colour, blend and vertex types in Types.h.
 * Named constants are compared with literal values first, then conversions between byte and float
 * colours, then comparisons that mix the two. The later tests fix the memory layout that vertex
 * data relies on and the contents of a default-built quad. The tests share no state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "ember/core/Types.h"

using ember::BlendFunc;
using ember::Color3B;
using ember::Color4B;
using ember::Color4F;
using ember::TexturedQuad;
using ember::TexturedVertex;
using ember::TexturedVertex2D;

TEST(TypesTest, NamedColours) {
    struct Case {
        const char* name;
        Color3B c3;
        Color4B c4;
        Color4F cf;
        Color4F expectF;
        uint8_t r, g, b;
    };
    // The float and byte forms of a colour are listed apart because they need not convert into
    // each other: GRAY is 0.65 as a float, and 0.65 x 255 = 165.75 would truncate to 165, while
    // its byte form holds 166.
    const Case cases[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, {1, 1, 1, 1}, 255, 255, 255},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, {1, 1, 0, 1}, 255, 255, 0},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, {0, 1, 0, 1}, 0, 255, 0},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, {0, 0, 1, 1}, 0, 0, 255},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, {1, 0, 0, 1}, 255, 0, 0},
        {"MAGENTA", Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA, {1, 0, 1, 1}, 255, 0, 255},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, {0, 0, 0, 1}, 0, 0, 0},
        {"ORANGE", Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE, {1, 0.5f, 0, 1}, 255, 127, 0},
        {"GRAY", Color3B::GRAY, Color4B::GRAY, Color4F::GRAY, {0.65f, 0.65f, 0.65f, 1}, 166, 166, 166},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.c3, Color3B(c.r, c.g, c.b)) << c.name;
        EXPECT_EQ(c.c4, Color4B(c.r, c.g, c.b, 255)) << c.name;
        EXPECT_EQ(c.cf, c.expectF) << c.name;
    }
}

TEST(TypesTest, ConversionsTruncateAndWrap) {
    // Channels are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and so 127, 0.999
    // gives 254.745 and so 254. The alpha of 0 is simply dropped.
    EXPECT_EQ(Color3B(Color4F(0.5f, 1, 0.999f, 0)), Color3B(127, 255, 254));
    EXPECT_EQ(Color4B(Color4F(0.5f, 1, 0.999f, 0.1f)), Color4B(127, 255, 254, 25));
    // No clamping: 2.0 x 255 = 510 keeps its low byte.
    EXPECT_EQ(Color4B(Color4F(2.0f, 0, 0, 1)).r, 510 & 0xff);
    // -0.5 x 255 = -127.5 truncates towards zero to -127, whose low byte is 129.
    EXPECT_EQ(Color4B(Color4F(-0.5f, 0, 0, 1)).r, -127 & 0xff);
    // Far out of range or NaN: defined, never an overflowing conversion.
    EXPECT_EQ(Color4B(Color4F(1e30f, NAN, INFINITY, 1)).g, 0);
    EXPECT_EQ(Color4B(Color4F(1e30f, NAN, INFINITY, 1)).b, 0);
    EXPECT_EQ(Color3B(Color4B(1, 2, 3, 4)), Color3B(1, 2, 3));
    EXPECT_EQ(Color4B(Color3B(1, 2, 3), 9), Color4B(1, 2, 3, 9));
    // Bytes are divided by 255 on the way to floats, so 51 becomes 0.2; alpha is passed separately
    // as a float.
    const Color4F f(Color3B(255, 0, 51), 0.5f);
    EXPECT_EQ(f, Color4F(1, 0, 0.2f, 0.5f));
    EXPECT_NE(Color3B(1, 2, 3), Color3B(1, 2, 4));
    EXPECT_NE(Color4B(1, 2, 3, 4), Color4B(1, 2, 3, 5));
}

TEST(TypesTest, MixedComparisons) {
    EXPECT_FALSE(Color4F::GRAY == Color4B::GRAY);
    EXPECT_TRUE(Color4F::GRAY != Color4B::GRAY);
    // Operand order matters for ORANGE. As floats, 127 / 255 is about 0.498 and differs from 0.5;
    // as bytes, 0.5 x 255 truncates to 127 and matches.
    EXPECT_FALSE(Color4F::ORANGE == Color4B::ORANGE);
    EXPECT_TRUE(Color4B::ORANGE == Color4F::ORANGE);
    EXPECT_FALSE(Color4B::ORANGE != Color4F::ORANGE);
    EXPECT_TRUE(Color4F::WHITE == Color4B::WHITE);
    EXPECT_TRUE(Color4B::GRAY != Color4F::WHITE);
}

TEST(TypesTest, BlendFunctions) {
    struct Case {
        BlendFunc f;
        uint32_t src, dst;
    };
    const Case cases[] = {
        {BlendFunc::DISABLE, 1, 0},
        {BlendFunc::ALPHA_PREMULTIPLIED, 1, 0x303},
        {BlendFunc::ALPHA_NON_PREMULTIPLIED, 0x302, 0x303},
        {BlendFunc::ADDITIVE, 0x302, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.f.src, c.src);
        EXPECT_EQ(c.f.dst, c.dst);
        // The extra parentheses keep the comma inside the braces from splitting the macro argument
        // in two.
        EXPECT_TRUE(c.f == (BlendFunc{c.src, c.dst}));
    }
    EXPECT_TRUE(BlendFunc::ADDITIVE != BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TEST(TypesTest, VertexLayoutMatchesTheGpu) {
    // A vertex is 12 bytes of position, 4 of colour and 8 of texture coordinates, 24 in all, so
    // the quad's corners sit at multiples of 24. The order of the corners is part of the layout
    // too.
    EXPECT_EQ(offsetof(TexturedVertex, position), 0u);
    EXPECT_EQ(offsetof(TexturedVertex, color), 12u);
    EXPECT_EQ(offsetof(TexturedVertex, texCoord), 16u);
    EXPECT_EQ(offsetof(TexturedQuad, topLeft), 0u);
    EXPECT_EQ(offsetof(TexturedQuad, bottomLeft), 24u);
    EXPECT_EQ(offsetof(TexturedQuad, topRight), 48u);
    EXPECT_EQ(offsetof(TexturedQuad, bottomRight), 72u);
    EXPECT_EQ(offsetof(TexturedVertex2D, color), 8u);
    EXPECT_EQ(offsetof(TexturedVertex2D, texCoord), 12u);
    // The 2D vertex has 8 bytes of position, so it takes 8 + 4 + 8 = 20 bytes and a triangle takes
    // 3 x 20 = 60. Any padding would change this sum.
    EXPECT_EQ(sizeof(ember::TexturedTriangle2D), 60u);
}

TEST(TypesTest, DefaultQuadIsTransparentBlackAtTheOrigin) {
    // Build over dirty memory so that a missing initialisation shows.
    alignas(TexturedQuad) unsigned char storage[sizeof(TexturedQuad)];
    std::memset(storage, 0xab, sizeof(storage));
    const TexturedQuad* q = new (storage) TexturedQuad();
    for (const TexturedVertex* v : {&q->topLeft, &q->bottomLeft, &q->topRight, &q->bottomRight}) {
        EXPECT_EQ(v->position, ember::Vec3(0, 0, 0));
        EXPECT_EQ(v->color, Color4B(0, 0, 0, 0));
        EXPECT_EQ(v->texCoord.u, 0.0f);
        EXPECT_EQ(v->texCoord.v, 0.0f);
    }
    // Placement new has no matching delete here: the storage is a local array, so just the
    // destructor is called.
    q->~TexturedQuad();
    EXPECT_TRUE(ember::emptyString.empty());
}
