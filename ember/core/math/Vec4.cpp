/*
 * Limits the four components of a vector independently to their own ranges.
 */
#include "ember/core/math/Vec4.h"

namespace ember {

namespace {
float clampComponent(float value, float lo, float hi) {
    if (value < lo) value = lo;
    // Tested last, so hi wins if the bounds are crossed: value 5 with lo 8 and hi 3 gives 3.
    if (value > hi) value = hi;
    return value;
}
} // namespace

void Vec4::clamp(const Vec4& min, const Vec4& max) {
    x = clampComponent(x, min.x, max.x);
    y = clampComponent(y, min.y, max.y);
    z = clampComponent(z, min.z, max.z);
    w = clampComponent(w, min.w, max.w);
}

} // namespace ember
