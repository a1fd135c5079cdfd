/*
 * Defines the shared colour and blend constants and the conversions between byte and float
 * colours. Float to byte goes through toByte, which truncates and wraps; byte to float divides by
 * 255. Because the two directions differ, a comparison between the types depends on which one is
 * on the left.
 */
#include "ember/core/Types.h"

#include <cmath>

namespace ember {

namespace {
constexpr uint32_t kGlZero = 0;
constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlSrcAlpha = 0x0302;
constexpr uint32_t kGlOneMinusSrcAlpha = 0x0303;

// Truncates toward zero and keeps the low 8 bits (no clamping). Done in floating point so
// that out-of-range values from data files wrap instead of overflowing the integer
// conversion; a NaN gives 0.
uint8_t toByte(float component) {
    // For example, 1.5 gives 382.5, truncated to 382, which wraps to 126.
    const double whole = std::trunc(static_cast<double>(component) * 255.0f);
    if (!std::isfinite(whole)) return 0;
    double low = std::fmod(whole, 256.0);
    // fmod keeps the sign of its first argument: -0.5 gives -127, and adding 256 makes 129.
    if (low < 0) low += 256.0;
    return static_cast<uint8_t>(low);
}
} // namespace

const std::string emptyString;

const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
// 127 is what toByte makes of the 0.5 in Color4F::ORANGE, as 127.5 is truncated.
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
// Color4F::GRAY converts to 165, not 166, since 0.65 * 255 is about 165.75 and the fraction is
// dropped.
const Color4B Color4B::GRAY(166, 166, 166, 255);

const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

// The source replaces what is already drawn.
const BlendFunc BlendFunc::DISABLE = {kGlOne, kGlZero};
// The source colour already contains its alpha, so it is added at full weight; the next constant
// applies the alpha while blending.
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {kGlOne, kGlOneMinusSrcAlpha};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {kGlSrcAlpha, kGlOneMinusSrcAlpha};
// The destination keeps its full weight, so drawing can only brighten it.
const BlendFunc BlendFunc::ADDITIVE = {kGlSrcAlpha, kGlOne};

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

Color3B::Color3B(const Color4F& color) : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)) {}

Color4B::Color4B(const Color4F& color)
    : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a)) {}

// Compares as bytes, so float values that truncate to the same byte count as equal.
bool Color4B::operator==(const Color4F& right) const { return *this == Color4B(right); }

bool Color4B::operator!=(const Color4F& right) const { return !(*this == right); }

Color4F::Color4F(const Color3B& color, float alpha)
    : r(color.r / 255.0f), g(color.g / 255.0f), b(color.b / 255.0f), a(alpha) {}

// Compares exact floats: 0.5 does not equal 127 / 255, so Color4F::ORANGE differs from
// Color4B::ORANGE here, though the comparison with the byte colour on the left finds them equal.
bool Color4F::operator==(const Color4B& right) const {
    return r == right.r / 255.0f && g == right.g / 255.0f && b == right.b / 255.0f && a == right.a / 255.0f;
}

bool Color4F::operator!=(const Color4B& right) const { return !(*this == right); }

} // namespace ember
