/*
 * Keeps the points in a vector and treats a bad index mildly: reading clamps it, while removal
 * ignores it.
 */
#include "ember/scene/PointArray.h"

#include <algorithm>

namespace ember {

PointArray* PointArray::create(size_t capacity) {
    auto* array = new PointArray();
    array->initWithCapacity(capacity);
    array->autorelease();
    return array;
}

bool PointArray::initWithCapacity(size_t capacity) {
    _controlPoints.clear();
    _controlPoints.reserve(capacity);
    return true;
}

// The points are copied, so later changes to either array leave the other alone; like create, it
// returns an autoreleased object.
PointArray* PointArray::clone() const {
    PointArray* copy = create(_controlPoints.size());
    copy->_controlPoints = _controlPoints;
    return copy;
}

void PointArray::addControlPoint(const Vec2& controlPoint) { _controlPoints.push_back(controlPoint); }

Vec2 PointArray::getControlPointAtIndex(int index) const {
    // Reading from an empty array answers the origin instead of reading past the list.
    if (_controlPoints.empty()) return Vec2();
    const int last = static_cast<int>(_controlPoints.size()) - 1;
    // With three points, index -1 reads the first and index 7 the last.
    return _controlPoints[static_cast<size_t>(std::clamp(index, 0, last))];
}

void PointArray::removeControlPointAtIndex(size_t index) {
    if (index >= _controlPoints.size()) return;
    _controlPoints.erase(_controlPoints.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace ember
