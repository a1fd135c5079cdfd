/*
 * Defines plain float value types for a size and for a rectangle made of an origin and a size. The
 * rectangle stores no far edges; they are computed whenever asked for, so changing the origin
 * moves the rectangle and changing the size stretches it.
 */
#pragma once

#include "ember/core/math/Vec2.h"

namespace ember {

class Size {
public:
    float width;
    float height;

    constexpr Size() : width(0.0f), height(0.0f) {}
    constexpr Size(float w, float h) : width(w), height(h) {}
    Size(const Size& other) = default;
    Size& operator=(const Size& other) = default;

    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    Size operator+(const Size& right) const { return Size(width + right.width, height + right.height); }
    // The result is not clamped: a smaller size minus a larger one has negative sides.
    Size operator-(const Size& right) const { return Size(width - right.width, height - right.height); }
    Size operator*(float a) const { return Size(width * a, height * a); }
    // Division by zero is the caller's business: it yields infinities.
    Size operator/(float a) const { return Size(width / a, height / a); }
    bool equals(const Size& target) const;

    static const Size ZERO;
};

class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() {}
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}
    Rect(const Rect& other) = default;
    Rect& operator=(const Rect& other) = default;

    void setRect(float x, float y, float width, float height);
    bool equals(const Rect& rect) const;

    float getMinX() const { return origin.x; }
    // An origin x of 5 and a width of 10 give 15. A negative width puts this edge below getMinX,
    // and then containsPoint finds no point inside.
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }

    // Edges count as inside.
    bool containsPoint(const Vec2& point) const;
    // Touching edges or corners count as intersecting.
    bool intersectsRect(const Rect& rect) const;
    // Grows this rectangle in place to cover both. An empty one still counts by its position, so
    // merging with ZERO pulls the point (0, 0) in.
    void merge(const Rect& rect);

    static const Rect ZERO;
};

} // namespace ember
