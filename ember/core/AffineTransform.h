#pragma once

#include "ember/core/Geometry.h"

namespace ember {

class Mat4;

// [[a, c, tx], [b, d, ty], [0, 0, 1]]: (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    float a, b, c, d;
    float tx, ty;
};

Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
Vec2 pointApplyTransform(const Vec2& point, const Mat4& transform);
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& anAffineTransform);
Rect rectApplyTransform(const Rect& rect, const Mat4& transform);

// t1 applied first, then t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
Mat4 transformConcat(const Mat4& m1, const Mat4& m2);
// A zero determinant is not guarded: the result holds infinities or NaNs.
AffineTransform affineTransformInvert(const AffineTransform& t);

void convertMat4ToAffineTransform(const Mat4& m, AffineTransform* outAffineTransform);

} // namespace ember
