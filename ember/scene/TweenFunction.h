#pragma once

namespace ember {

// Easing curves: progress t in, eased progress out (may leave 0..1).
float linearEase(float t);
float sineEaseIn(float t);
float sineEaseOut(float t);
float sineEaseInOut(float t);
float quadraticEaseIn(float t);
float quadraticEaseOut(float t);
float quadraticEaseInOut(float t);
float cubicEaseIn(float t);
float cubicEaseOut(float t);
float cubicEaseInOut(float t);
float quarticEaseIn(float t);
float quarticEaseOut(float t);
float quarticEaseInOut(float t);
float quinticEaseIn(float t);
float quinticEaseOut(float t);
float quinticEaseInOut(float t);
float exponentialEaseIn(float t);
float exponentialEaseOut(float t);
float exponentialEaseInOut(float t);
float circleEaseIn(float t);
float circleEaseOut(float t);
float circleEaseInOut(float t);
float elasticEaseIn(float t, float period);
float elasticEaseOut(float t, float period);
float elasticEaseInOut(float t, float period);
float backEaseIn(float t);
float backEaseOut(float t);
float backEaseInOut(float t);
float bounceCurve(float t);
float bounceEaseIn(float t);
float bounceEaseOut(float t);
float bounceEaseInOut(float t);
float powerEaseIn(float t, float rate);
float powerEaseOut(float t, float rate);
float powerEaseInOut(float t, float rate);
float cubicBezierValue(float a, float b, float c, float d, float t);
// Control values at indexes 1, 3, 5 and 7; null gives t.
float customBezierEase(float t, const float* values);

// Tween types as stored in layout and armature files: -1 custom Bezier,
// 0 linear ... 30 bounce in-out; anything else sine in-out. The elastic types
// take their period from values[0] (0.3 without values).
float easeByTweenType(float t, int tweenType, const float* values);

// The same with the arguments in the order the timeline readers keep them.
inline float easeByTweenType(int tweenType, const float* values, float t) {
    return easeByTweenType(t, tweenType, values);
}

} // namespace ember
