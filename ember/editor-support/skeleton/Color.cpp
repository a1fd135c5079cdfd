/*
 * Stores and adds four-component colours in place: the setters keep values as given, while both
 * add functions end in a clamp to 0 to 1.
 */
#include "ember/editor-support/skeleton/Color.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
// NaN fails both comparisons and is returned unchanged.
float clamp01(float value) { return value < 0 ? 0 : (value > 1 ? 1 : value); }
} // namespace

Color* Color::create() { return SKEL_NEW(Color); }

void Color::dispose(Color* color) { SKEL_FREE(color); }

void Color::setFromFloats(Color* color, float r, float g, float b, float a) {
    color->r = r;
    color->g = g;
    color->b = b;
    color->a = a;
}

void Color::setFromColor(Color* color, const Color* other) {
    setFromFloats(color, other->r, other->g, other->b, other->a);
}

// The sum is stored before clamping, so 0.8 plus 0.5 ends at 1 and 0.2 plus -0.5 at 0.
void Color::addFloats(Color* color, float r, float g, float b, float a) {
    setFromFloats(color, color->r + r, color->g + g, color->b + b, color->a + a);
    clamp(color);
}

void Color::addColor(Color* color, const Color* other) { addFloats(color, other->r, other->g, other->b, other->a); }

void Color::clamp(Color* color) {
    color->r = clamp01(color->r);
    color->g = clamp01(color->g);
    color->b = clamp01(color->b);
    color->a = clamp01(color->a);
}

} // namespace skel
