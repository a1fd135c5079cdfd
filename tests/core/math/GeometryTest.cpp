/*
 * Checks the arithmetic of sizes and the edge, containment, intersection and merge rules of
 * rectangles. Rectangles are stored as an origin and a size, and their far edges are computed from
 * these. The tables share one rule: edges belong to the rectangle, so touching counts as a hit,
 * while a gap of 0.001 does not.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ember/core/Geometry.h"

using ember::Rect;
using ember::Size;
using ember::Vec2;

TEST(SizeTest, ArithmeticAndEquality) {
    const Size a(4, 6), b(1, 2);
    EXPECT_TRUE((a + b).equals(Size(5, 8)));
    EXPECT_TRUE((a - b).equals(Size(3, 4)));
    EXPECT_TRUE((a * 0.5f).equals(Size(2, 3)));
    EXPECT_TRUE((a / 2).equals(Size(2, 3)));
    // Division by zero isn't guarded: it follows float rules and gives infinity.
    EXPECT_TRUE(std::isinf((a / 0).width));
    EXPECT_TRUE(Size(1, 1).equals(Size(1 + 1e-8f, 1)));
    // A difference of 1e-4 must still count, which caps whatever tolerance equals may use.
    EXPECT_FALSE(Size(1, 1).equals(Size(1, 1.0001f)));
    Size s;
    EXPECT_TRUE(s.equals(Size::ZERO));
    s.setSize(7, 8);
    EXPECT_EQ(s.width, 7);
    EXPECT_EQ(s.height, 8);
}

TEST(RectTest, EdgesAndEquality) {
    // The last two arguments are a width and a height, not a far corner, so the far edges are 1 +
    // 3 = 4 and 2 + 4 = 6.
    const Rect r(1, 2, 3, 4);
    EXPECT_EQ(r.getMinX(), 1);
    EXPECT_EQ(r.getMaxX(), 4);
    EXPECT_EQ(r.getMinY(), 2);
    EXPECT_EQ(r.getMaxY(), 6);
    EXPECT_TRUE(r.equals(Rect(Vec2(1, 2), Size(3, 4))));
    EXPECT_FALSE(r.equals(Rect(1, 2, 3, 4.001f)));
    EXPECT_TRUE(Rect().equals(Rect::ZERO));
    Rect s;
    s.setRect(1, 2, 3, 4);
    EXPECT_TRUE(s.equals(r));
}

TEST(RectTest, ContainsPointIncludesAllEdges) {
    const Rect r(10, 20, 30, 40);
    struct Case {
        Vec2 p;
        bool inside;
    };
    // The rectangle covers x from 10 to 40 and y from 20 to 60, both ends included. Two rectangles
    // side by side therefore both contain the points on their shared edge.
    const Case cases[] = {
        {{10, 20}, true}, {{40, 20}, true},      {{10, 60}, true},       {{40, 60}, true}, // corners
        {{25, 20}, true}, {{40, 35}, true},      {{25, 60}, true},       {{10, 35}, true}, // edges
        {{25, 40}, true}, {{9.999f, 35}, false}, {{40.001f, 35}, false}, {{25, 19.999f}, false}, {{25, 60.001f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;

    // With no size, min and max coincide, and the inclusive edges leave exactly one point inside.
    const Rect point(5, 5, 0, 0);
    EXPECT_TRUE(point.containsPoint(Vec2(5, 5)));
    EXPECT_FALSE(point.containsPoint(Vec2(5.001f, 5)));
    EXPECT_FALSE(point.containsPoint(Vec2(5, 4.999f)));
}

TEST(RectTest, IntersectsCountsTouchingAsIntersecting) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        const char* name;
        Rect other;
        bool hit;
    };
    const Case cases[] = {
        {"overlap", {5, 5, 10, 10}, true},           {"inside", {2, 2, 1, 1}, true},
        {"enclosing", {-5, -5, 20, 20}, true},       {"shares right edge", {10, 0, 5, 10}, true},
        {"shares top edge", {0, 10, 10, 5}, true},   {"shares left edge", {-5, 3, 5, 2}, true},
        {"shares bottom edge", {3, -5, 2, 5}, true}, {"touches a corner", {10, 10, 1, 1}, true},
        {"gap right", {10.001f, 0, 5, 10}, false},   {"gap left", {-5, 0, 4.999f, 10}, false},
        {"gap above", {0, 10.001f, 10, 5}, false},   {"gap below", {0, -5, 10, 4.999f}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.intersectsRect(c.other), c.hit) << c.name;
        // The test must not depend on which rectangle is asked, so each case also runs the other
        // way round.
        EXPECT_EQ(c.other.intersectsRect(r), c.hit) << c.name << " (reversed)";
    }
}

TEST(RectTest, Merge) {
    struct Case {
        const char* name;
        Rect a, b, out;
    };
    // Merging gives the smallest rectangle around both, gaps included. In the disjoint case x runs
    // from 0 to 7 and y from -3 to 1, which makes the size 7 by 4.
    const Case cases[] = {
        {"inner", {0, 0, 10, 10}, {2, 3, 4, 5}, {0, 0, 10, 10}},
        {"disjoint", {0, 0, 1, 1}, {5, -3, 2, 2}, {0, -3, 7, 4}},
        {"overlapping", {-2, -2, 4, 4}, {0, 0, 4, 4}, {-2, -2, 6, 6}},
    };
    for (const auto& c : cases) {
        // merge overwrites the rectangle it is called on, so the case is copied first.
        Rect m = c.a;
        m.merge(c.b);
        EXPECT_TRUE(m.equals(c.out)) << c.name << ": " << m.origin.x << "," << m.origin.y << " " << m.size.width << "x"
                                     << m.size.height;
    }
}
