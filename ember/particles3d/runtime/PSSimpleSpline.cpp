/*
 * Evaluates a smooth curve that passes through a list of points. Adding or changing a point
 * refreshes the tangents when automatic calculation is on, and interpolate blends two neighbouring
 * points with their tangents. A position along the whole curve is first split into a segment and a
 * fraction within it.
 */
#include "ember/particles3d/runtime/PSSimpleSpline.h"

namespace ember {

PSSimpleSpline::PSSimpleSpline() : _coeffs(2, -2, 1, 1, -3, 3, -2, -1, 0, 0, 1, 0, 1, 0, 0, 0) {}

void PSSimpleSpline::addPoint(const Vec3& p) {
    _points.push_back(p);
    if (_autoCalc) recalcTangents();
}

void PSSimpleSpline::clear() {
    _points.clear();
    _tangents.clear();
}

void PSSimpleSpline::updatePoint(unsigned short index, const Vec3& value) {
    if (index >= _points.size()) return;
    _points[index] = value;
    if (_autoCalc) recalcTangents();
}

Vec3 PSSimpleSpline::interpolate(float t) const {
    if (_points.empty()) return Vec3();
    // With 5 points and t = 0.6 this gives 2.4, so segment 2 at fraction 0.4. At t = 1 the index
    // is that of the last point, which the overload returns directly.
    float fSeg = t * static_cast<float>(_points.size() - 1);
    auto segIdx = static_cast<unsigned int>(fSeg);
    return interpolate(segIdx, fSeg - static_cast<float>(segIdx));
}

Vec3 PSSimpleSpline::interpolate(unsigned int fromIndex, float t) const {
    // Past the last point (or an empty curve) there is no segment to blend.
    if (_points.empty()) return Vec3();
    if (fromIndex >= _points.size()) return _points.back();
    if (fromIndex + 1 == _points.size()) return _points[fromIndex];
    if (t == 0.0f) return _points[fromIndex];
    if (t == 1.0f) return _points[fromIndex + 1];
    float t2 = t * t;
    float t3 = t2 * t;
    const Vec3& p1 = _points[fromIndex];
    const Vec3& p2 = _points[fromIndex + 1];
    // Needs one tangent per point. With automatic calculation off, recalcTangents must run after
    // points are added and before this.
    const Vec3& r1 = _tangents[fromIndex];
    const Vec3& r2 = _tangents[fromIndex + 1];
    // (t^3, t^2, t, 1) x basis, then weighted with (p1, p2, r1, r2).
    const float* m = _coeffs.m;
    float w[4];
    for (int c = 0; c < 4; ++c) w[c] = t3 * m[c * 4 + 0] + t2 * m[c * 4 + 1] + t * m[c * 4 + 2] + m[c * 4 + 3];
    return p1 * w[0] + p2 * w[1] + r1 * w[2] + r2 * w[3];
}

void PSSimpleSpline::recalcTangents() {
    size_t n = _points.size();
    if (n < 2) return;
    // The curve counts as closed when the first and last points are equal. Both ends then share
    // one tangent, taken across the join, so there is no kink.
    bool isClosed = _points[0] == _points[n - 1];
    _tangents.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (i == 0) {
            _tangents[i] = isClosed ? (_points[1] - _points[n - 2]) * 0.5f : (_points[1] - _points[0]) * 0.5f;
        } else if (i == n - 1) {
            _tangents[i] = isClosed ? _tangents[0] : (_points[i] - _points[i - 1]) * 0.5f;
        } else {
            // Half the distance between the neighbours: x values 0 and 4 on either side give a
            // tangent of 2.
            _tangents[i] = (_points[i + 1] - _points[i - 1]) * 0.5f;
        }
    }
}

} // namespace ember
