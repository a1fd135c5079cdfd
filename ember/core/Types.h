/*
 * Defines plain value types for drawing: colours as bytes or floats, blend factors, texture
 * coordinates and the vertices built from them. Colours convert between byte and float form
 * through constructors, and a vertex joins a position, a byte colour and a texture coordinate.
 * Quads and triangles are vertices laid end to end. The memory layout matters as much as the
 * values, so the size checks at the end stop the build when a changed field alters it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"

namespace ember {

// Declared ahead because Color3B's constructors name both; references to them need no complete
// type.
struct Color4B;
struct Color4F;

struct Color3B {
    uint8_t r;
    uint8_t g;
    uint8_t b;

    constexpr Color3B() : r(0), g(0), b(0) {}
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    // Drops alpha, so the conversion has to be written out by the caller.
    explicit Color3B(const Color4B& color);
    // Each component x 255, truncated, low 8 bits kept: no clamping.
    explicit Color3B(const Color4F& color);

    bool operator==(const Color3B& right) const { return r == right.r && g == right.g && b == right.b; }
    bool operator!=(const Color3B& right) const { return !(*this == right); }

    // The type is still incomplete here, so these constants can only be declared; their
    // definitions belong in one source file.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B BLUE;
    static const Color3B GREEN;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

struct Color4B {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;

    // Starts fully transparent, since alpha is 0 as well; opaque black needs alpha 255.
    constexpr Color4B() : r(0), g(0), b(0), a(0) {}
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}
    constexpr Color4B(const Color3B& color, uint8_t alpha) : r(color.r), g(color.g), b(color.b), a(alpha) {}
    explicit Color4B(const Color4F& color);

    bool operator==(const Color4B& right) const { return r == right.r && g == right.g && b == right.b && a == right.a; }
    bool operator!=(const Color4B& right) const { return !(*this == right); }
    // The float colour is converted to bytes first.
    bool operator==(const Color4F& right) const;
    bool operator!=(const Color4F& right) const;

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B BLUE;
    static const Color4B GREEN;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

// Components are stored as given: the constructor does not clamp them to 0..1.
struct Color4F {
    float r;
    float g;
    float b;
    float a;

    constexpr Color4F() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    Color4F(const Color3B& color, float alpha);

    // Exact comparison: a colour with a NaN component differs even from itself.
    bool operator==(const Color4F& right) const { return r == right.r && g == right.g && b == right.b && a == right.a; }
    bool operator!=(const Color4F& right) const { return !(*this == right); }
    // Each float is compared exactly with byte / 255.
    bool operator==(const Color4B& right) const;
    bool operator!=(const Color4B& right) const;

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F BLUE;
    static const Color4F GREEN;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

// OpenGL ES blend-factor enumerators.
struct BlendFunc {
    // src scales the incoming colour, dst the colour already in the framebuffer.
    uint32_t src;
    uint32_t dst;

    bool operator==(const BlendFunc& other) const { return src == other.src && dst == other.dst; }
    bool operator!=(const BlendFunc& other) const { return !(*this == other); }

    static const BlendFunc DISABLE;
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;
};

// Texture space: v grows downwards from the image's top row.
struct TexCoord {
    float u;
    float v;

    constexpr TexCoord() : u(0.0f), v(0.0f) {}
    constexpr TexCoord(float uu, float vv) : u(uu), v(vv) {}
};
using Tex2F = TexCoord;

// Goes to the GPU as is: 24 bytes, no gaps.
struct TexturedVertex {
    Vec3 position;
    Color4B color;
    TexCoord texCoord;
};

// Corner order is relied on by the quad index buffers.
struct TexturedQuad {
    // Seen as an array of vertices, the corners have indices 0 to 3 in this order, at bytes 0, 24,
    // 48 and 72.
    TexturedVertex topLeft;
    TexturedVertex bottomLeft;
    TexturedVertex topRight;
    TexturedVertex bottomRight;

    // Corners start with transparent black and texture coordinate (0, 0).
    TexturedQuad() : topLeft(), bottomLeft(), topRight(), bottomRight() {}
    ~TexturedQuad() = default;
};

// The flat counterpart of TexturedVertex: 8 bytes of position, 4 of colour and 8 of texture
// coordinate make 20.
struct TexturedVertex2D {
    Vec2 position;
    Color4B color;
    TexCoord texCoord;
};

struct TexturedTriangle2D {
    TexturedVertex2D a;
    TexturedVertex2D b;
    TexturedVertex2D c;
};

// 12 bytes of position, 4 of colour and 8 of texture coordinate make 24, and four such vertices
// make 96. Padding or a new field fails here instead of shifting the data on the GPU.
static_assert(sizeof(TexturedVertex) == 24, "TexturedVertex is uploaded unchanged");
static_assert(sizeof(TexturedQuad) == 96, "TexturedQuad is uploaded unchanged");
static_assert(sizeof(TexturedVertex2D) == 20, "TexturedVertex2D is uploaded unchanged");

// The engine's shared empty string, handed out by reference.
extern const std::string emptyString;

} // namespace ember
