/*
 * Holds the points and tangents of a curve that can be sampled as a whole or one segment at a
 * time.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec3.h"

namespace ember {

// A cubic Hermite curve through points with automatic tangents.
class PSSimpleSpline {
public:
    PSSimpleSpline();

    void addPoint(const Vec3& p);
    // The index is not checked, unlike in updatePoint, which ignores one past the end.
    const Vec3& getPoint(unsigned short index) const { return _points[index]; }
    unsigned short getNumPoints() const { return static_cast<unsigned short>(_points.size()); }
    void clear();
    void updatePoint(unsigned short index, const Vec3& value);
    Vec3 interpolate(float t) const;
    Vec3 interpolate(unsigned int fromIndex, float t) const;
    // Switching this on does not refresh the tangents by itself; the next addPoint, valid
    // updatePoint or recalcTangents does.
    void setAutoCalculate(bool autoCalc) { _autoCalc = autoCalc; }
    void recalcTangents();
    const std::vector<Vec3>& getTangents() const { return _tangents; }

private:
    bool _autoCalc = true;
    std::vector<Vec3> _points;
    std::vector<Vec3> _tangents;
    Mat4 _coeffs;
};

} // namespace ember
