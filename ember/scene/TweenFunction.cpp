/*
 * Computes easing curves as plain functions of the progress t, with no shared state. The in, out
 * and in-out forms of a family are mostly written out separately, while the bounce forms are all
 * built on bounceCurve(). easeByTweenType() picks a curve from a stored type number and passes on
 * the Bezier values or the elastic period; the power curves are not reachable through it. No
 * function clamps t, so callers keep it within 0..1.
 */
#include "ember/scene/TweenFunction.h"

#include <cmath>

#include "ember/core/math/MathBase.h"

namespace ember {

namespace {

constexpr float kHalfPi = 0.5f * kPi;

} // namespace

float linearEase(float t) { return t; }

// A quarter of a cosine wave: t 0.5 gives 1 - cos(45 degrees), about 0.293.
float sineEaseIn(float t) { return 1.0f - std::cos(t * kHalfPi); }

float sineEaseOut(float t) { return std::sin(t * kHalfPi); }

float sineEaseInOut(float t) { return -0.5f * (std::cos(kPi * t) - 1.0f); }

float quadraticEaseIn(float t) { return t * t; }

// Equals 1 - (1 - t) squared, so t 0.5 gives 0.75.
float quadraticEaseOut(float t) { return -t * (t - 2.0f); }

float quadraticEaseInOut(float t) {
    float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u;
    // The second half mirrors the first: t 0.75 gives u 0.5 here and a result of 0.875.
    u -= 1.0f;
    return -0.5f * (u * (u - 2.0f) - 1.0f);
}

float cubicEaseIn(float t) { return t * t * t; }

float cubicEaseOut(float t) {
    const float u = t - 1.0f;
    return u * u * u + 1.0f;
}

float cubicEaseInOut(float t) {
    float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * u;
    // Now u runs from -1 to 0, and both halves meet at 0.5. For t 0.75, u is -0.5 and the result
    // 0.9375.
    u -= 2.0f;
    return 0.5f * (u * u * u + 2.0f);
}

float quarticEaseIn(float t) { return t * t * t * t; }

float quarticEaseOut(float t) {
    const float u = t - 1.0f;
    return 1.0f - u * u * u * u;
}

float quarticEaseInOut(float t) {
    float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * u * u;
    u -= 2.0f;
    // An even power loses the sign of u, hence the negative factor that the cubic and quintic
    // forms do not need.
    return -0.5f * (u * u * u * u - 2.0f);
}

float quinticEaseIn(float t) { return t * t * t * t * t; }

float quinticEaseOut(float t) {
    const float u = t - 1.0f;
    return u * u * u * u * u + 1.0f;
}

float quinticEaseInOut(float t) {
    float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * u * u * u * u * u;
    u -= 2.0f;
    return 0.5f * (u * u * u * u * u + 2.0f);
}

// Zero is answered separately because 2 to the power -10, less 0.001, is not exactly 0.
float exponentialEaseIn(float t) { return t == 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f)) - 0.001f; }

// One is answered separately because the formula reaches only about 0.999 there.
float exponentialEaseOut(float t) { return t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t); }

float exponentialEaseInOut(float t) {
    if (t == 0.0f || t == 1.0f) return t;
    // Maps t to -1..1; t 0.25 gives u -0.5 and a result of 0.5 / 32 = 0.015625.
    const float u = t * 2.0f - 1.0f;
    if (t < 0.5f) return 0.5f * std::exp2(10.0f * u);
    return 0.5f * (2.0f - std::exp2(-10.0f * u));
}

// Beyond -1..1 the root of a negative number makes the result not a number. Inside, t 0.6 gives 1
// - 0.8 = 0.2.
float circleEaseIn(float t) { return -(std::sqrt(1.0f - t * t) - 1.0f); }

float circleEaseOut(float t) {
    const float u = t - 1.0f;
    return std::sqrt(1.0f - u * u);
}

float circleEaseInOut(float t) {
    float u = t * 2.0f;
    if (u < 1.0f) return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
    u -= 2.0f;
    return 0.5f * (std::sqrt(1.0f - u * u) + 1.0f);
}

// Period 0 is not replaced here: the curve is then not a number.
float elasticEaseIn(float t, float period) {
    if (t == 0.0f || t == 1.0f) return t;
    // The quarter-period shift makes the sine -1 at t 1, so the swing grows towards exactly 1.
    const float s = period / 4.0f;
    const float u = t - 1.0f;
    return -std::exp2(10.0f * u) * std::sin((u - s) * kPi * 2.0f / period);
}

float elasticEaseOut(float t, float period) {
    if (t == 0.0f || t == 1.0f) return t;
    const float s = period / 4.0f;
    // Near t 0 the shifted sine is -1 and the factor 1, so the curve starts from 0 and then swings
    // around 1.
    return std::exp2(-10.0f * t) * std::sin((t - s) * kPi * 2.0f / period) + 1.0f;
}

float elasticEaseInOut(float t, float period) {
    if (t == 0.0f || t == 1.0f) return t;
    // Among the three elastic curves only this one replaces a period of 0.
    if (period == 0.0f) period = 0.45f;
    const float s = period / 4.0f;
    const float u = t * 2.0f - 1.0f;
    if (u < 0.0f) return -0.5f * std::exp2(10.0f * u) * std::sin((u - s) * kPi * 2.0f / period);
    return std::exp2(-10.0f * u) * std::sin((u - s) * kPi * 2.0f / period) * 0.5f + 1.0f;
}

// Dips below 0 before rising: t 0.5 gives about -0.088.
float backEaseIn(float t) { return t * t * (2.70158f * t - 1.70158f); }

// Mirror of backEaseIn: it overshoots 1, with t 0.5 giving about 1.088.
float backEaseOut(float t) {
    const float u = t - 1.0f;
    return u * u * (2.70158f * u + 1.70158f) + 1.0f;
}

float backEaseInOut(float t) {
    float u = t * 2.0f;
    // The two constants differ by 1, so both halves give 0.5 where they meet.
    if (u < 1.0f) return 0.5f * u * u * (3.5949094f * u - 2.5949094f);
    u -= 2.0f;
    return 0.5f * u * u * (3.5949094f * u + 2.5949094f) + 1.0f;
}

float bounceCurve(float t) {
    if (t < 0.36363637f) return 7.5625f * t * t;
    if (t < 0.72727275f) {
        t -= 0.54545456f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 0.90909094f) {
        t -= 0.8181818f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return 7.5625f * t * t + 0.984375f;
}

float bounceEaseIn(float t) { return 1.0f - bounceCurve(1.0f - t); }

float bounceEaseOut(float t) { return bounceCurve(t); }

float bounceEaseInOut(float t) {
    // The first half is bounceEaseIn at double speed and half height, the second bounceEaseOut
    // lifted by 0.5.
    if (t < 0.5f) return (1.0f - bounceCurve(1.0f - t * 2.0f)) * 0.5f;
    return bounceCurve(t * 2.0f - 1.0f) * 0.5f + 0.5f;
}

float powerEaseIn(float t, float rate) { return std::pow(t, rate); }

// The inverse of powerEaseIn: with rate 2, 0.25 becomes 0.5.
float powerEaseOut(float t, float rate) { return std::pow(t, 1.0f / rate); }

float powerEaseInOut(float t, float rate) {
    const float u = t * 2.0f;
    if (u < 1.0f) return 0.5f * std::pow(u, rate);
    return 1.0f - 0.5f * std::pow(2.0f - u, rate);
}

float cubicBezierValue(float a, float b, float c, float d, float t) {
    const float v = 1.0f - t;
    // The four weights add up to 1, so equal control values give that same value for any t.
    return v * v * v * a + 3.0f * t * v * v * b + 3.0f * t * t * v * c + t * t * t * d;
}

float customBezierEase(float t, const float* values) {
    if (!values) return t;
    // The progress is used directly as the curve parameter, so the entries at even indexes have no
    // influence. The array must hold at least 8 floats.
    return cubicBezierValue(values[1], values[3], values[5], values[7], t);
}

float easeByTweenType(float t, int tweenType, const float* values) {
    // Read for any type when values are given, so a non-null array needs at least one entry even
    // for a linear tween.
    const float period = values ? values[0] : 0.3f;
    switch (tweenType) {
        case -1:
            return customBezierEase(t, values);
        case 0:
            return linearEase(t);
        case 1:
            return sineEaseIn(t);
        case 2:
            return sineEaseOut(t);
        case 3:
            return sineEaseInOut(t);
        case 4:
            return quadraticEaseIn(t);
        case 5:
            return quadraticEaseOut(t);
        case 6:
            return quadraticEaseInOut(t);
        case 7:
            return cubicEaseIn(t);
        case 8:
            return cubicEaseOut(t);
        case 9:
            return cubicEaseInOut(t);
        case 10:
            return quarticEaseIn(t);
        case 11:
            return quarticEaseOut(t);
        case 12:
            return quarticEaseInOut(t);
        case 13:
            return quinticEaseIn(t);
        case 14:
            return quinticEaseOut(t);
        case 15:
            return quinticEaseInOut(t);
        case 16:
            return exponentialEaseIn(t);
        case 17:
            return exponentialEaseOut(t);
        case 18:
            return exponentialEaseInOut(t);
        case 19:
            return circleEaseIn(t);
        case 20:
            return circleEaseOut(t);
        case 21:
            return circleEaseInOut(t);
        case 22:
            return elasticEaseIn(t, period);
        case 23:
            return elasticEaseOut(t, period);
        case 24:
            return elasticEaseInOut(t, period);
        case 25:
            return backEaseIn(t);
        case 26:
            return backEaseOut(t);
        case 27:
            return backEaseInOut(t);
        case 28:
            return bounceEaseIn(t);
        case 29:
            return bounceEaseOut(t);
        case 30:
            return bounceEaseInOut(t);
        default:
            return sineEaseInOut(t);
    }
}

} // namespace ember
