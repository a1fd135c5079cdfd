#pragma once

#include <cfloat>

namespace ember {

// Below this a length or determinant is treated as zero and never divided by.
constexpr float kMathTolerance = 2e-37f;
// Quaternion normalisation/inversion, rotation axes, perspective guard, decomposition trace.
constexpr float kMathFloatSmall = 1e-6f;
// Approximate equality of points and sizes.
constexpr float kMathEpsilon = FLT_EPSILON;

constexpr float kPi = 3.14159265358979323846f;

// Into [0, 1]; NaN becomes 0.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace ember
