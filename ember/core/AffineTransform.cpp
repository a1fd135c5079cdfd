/*
 * Applies 2D affine transforms and 4x4 matrices to points and rectangles, and combines, inverts
 * and converts them. Points go straight through the transform; rectangles have their four corners
 * mapped and then enclosed again, because a rotated rectangle no longer lies along the axes. The
 * functions share no state.
 */
#include "ember/core/AffineTransform.h"

#include <algorithm>

#include "ember/core/math/Mat4.h"

namespace ember {

namespace {
// Formed in double precision so that large translations keep their low bits.
Vec2 applyAffine(double x, double y, const AffineTransform& t) {
    // With a = 2, d = 3, b = c = 0 and a translation of (10, 20), the point (1, 1) maps to (12,
    // 23).
    return Vec2(static_cast<float>(static_cast<double>(t.a) * x + static_cast<double>(t.c) * y + t.tx),
                static_cast<float>(static_cast<double>(t.b) * x + static_cast<double>(t.d) * y + t.ty));
}

// A quarter turn of a 2 by 1 rectangle at the origin gives the corners (0, 0), (0, 2), (-1, 0) and
// (-1, 2), hence Rect(-1, 0, 1, 2). All four points count, since a transform can swap or flip the
// edges.
Rect boundsOf(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
    const float minX = std::min({p0.x, p1.x, p2.x, p3.x});
    const float maxX = std::max({p0.x, p1.x, p2.x, p3.x});
    const float minY = std::min({p0.y, p1.y, p2.y, p3.y});
    const float maxY = std::max({p0.y, p1.y, p2.y, p3.y});
    return Rect(minX, minY, maxX - minX, maxY - minY);
}
} // namespace

Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t) { return applyAffine(point.x, point.y, t); }

Vec2 pointApplyTransform(const Vec2& point, const Mat4& transform) {
    Vec3 result;
    // The point lies in the plane z = 0, and w = 1 lets the translation act on it.
    transform.transformVector(point.x, point.y, 0.0f, 1.0f, &result);
    return Vec2(result.x, result.y);
}

Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& anAffineTransform) {
    const float top = rect.getMinY();
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMaxY();

    return boundsOf(applyAffine(left, top, anAffineTransform), applyAffine(right, top, anAffineTransform),
                    applyAffine(left, bottom, anAffineTransform), applyAffine(right, bottom, anAffineTransform));
}

Rect rectApplyTransform(const Rect& rect, const Mat4& transform) {
    const float top = rect.getMinY();
    const float left = rect.getMinX();
    const float right = rect.getMaxX();
    const float bottom = rect.getMaxY();

    return boundsOf(pointApplyTransform(Vec2(left, top), transform), pointApplyTransform(Vec2(right, top), transform),
                    pointApplyTransform(Vec2(left, bottom), transform),
                    pointApplyTransform(Vec2(right, bottom), transform));
}

AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return AffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

Mat4 transformConcat(const Mat4& m1, const Mat4& m2) {
    // multiply works in place and m1 is const, so the product is formed in a copy.
    Mat4 result(m1);
    result.multiply(m2);
    return result;
}

AffineTransform affineTransformInvert(const AffineTransform& t) {
    // Example: a = 2, d = 4, b = c = 0 and translation (6, 8) give k = 1/8, so the inverse has a =
    // 0.5, d = 0.25 and translation (-3, -2).
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform{
        k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx), k * (t.b * t.tx - t.a * t.ty)};
}

void convertMat4ToAffineTransform(const Mat4& m, AffineTransform* outAffineTransform) {
    // The matrix is stored by columns: 0, 1 and 4, 5 hold the x and y axes, 12 and 13 the
    // translation. The z terms are dropped.
    outAffineTransform->a = m.m[0];
    outAffineTransform->b = m.m[1];
    outAffineTransform->c = m.m[4];
    outAffineTransform->d = m.m[5];
    outAffineTransform->tx = m.m[12];
    outAffineTransform->ty = m.m[13];
}

} // namespace ember
