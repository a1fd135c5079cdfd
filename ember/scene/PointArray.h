#pragma once

#include <cstddef>
#include <vector>

#include "ember/core/Clonable.h"
#include "ember/core/Ref.h"
#include "ember/core/math/Vec2.h"

namespace ember {

// A reference-counted list of points in insertion order; the game keeps its
// paths in it.
class PointArray : public Ref, public Clonable {
public:
    static PointArray* create(size_t capacity);

    bool initWithCapacity(size_t capacity);

    PointArray* clone() const override;

    void addControlPoint(const Vec2& controlPoint);
    // The index is clamped to the points held; the array must not be empty.
    Vec2 getControlPointAtIndex(int index) const;
    // The index must be within 0..count - 1.
    void removeControlPointAtIndex(size_t index);
    size_t count() const { return _controlPoints.size(); }

    const std::vector<Vec2>& getControlPoints() const { return _controlPoints; }

protected:
    PointArray() = default;

    std::vector<Vec2> _controlPoints;
};

} // namespace ember
