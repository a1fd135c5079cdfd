/*
 * Implements comparison, hit testing and union for sizes and rectangles. All the rectangle tests
 * work on the min and max edges derived from origin and size.
 */
#include "ember/core/Geometry.h"

#include <algorithm>
#include <cmath>

#include "ember/core/math/MathBase.h"

namespace ember {

const Size Size::ZERO(0.0f, 0.0f);
const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

bool Size::equals(const Size& target) const {
    // Each side may differ by less than kMathEpsilon, which absorbs float rounding.
    return std::fabs(width - target.width) < kMathEpsilon && std::fabs(height - target.height) < kMathEpsilon;
}

void Rect::setRect(float x, float y, float width, float height) {
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

bool Rect::equals(const Rect& rect) const { return origin.equals(rect.origin) && size.equals(rect.size); }

bool Rect::containsPoint(const Vec2& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
    // Looks for a gap on either axis and negates the result; the strict comparisons let rectangles
    // with a shared edge count.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

void Rect::merge(const Rect& rect) {
    // All four edges are read before setRect overwrites them. Merging (0, 0, 10, 10) with (20, 5,
    // 10, 10) gives (0, 0, 30, 15).
    const float minX = std::min(getMinX(), rect.getMinX());
    const float minY = std::min(getMinY(), rect.getMinY());
    const float maxX = std::max(getMaxX(), rect.getMaxX());
    const float maxY = std::max(getMaxY(), rect.getMaxY());
    setRect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace ember
