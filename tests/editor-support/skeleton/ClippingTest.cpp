/*
 * Tests the splitting of a polygon into triangles and convex pieces, and the clipper that cuts
 * meshes against those pieces. Results are judged by properties such as total area, winding,
 * convexity and interpolated texture coordinates, so most checks do not depend on the order of the
 * output. The triangulator and the clipper own their result arrays and reuse them between calls,
 * so a result has to be read before the next call. A clip runs from clipStart through
 * clipTriangles to clipEnd or clipEnd2, and only one can be active at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ember/editor-support/skeleton/Array.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/SkeletonClipping.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/Triangulator.h"

using skel::ArrayFloatArray;
using skel::FloatArray;
using skel::ShortArray;
using skel::SkeletonClipping;
using skel::Triangulator;

namespace {

using Points = std::vector<std::pair<float, float>>;

// Signed shoelace area, positive when counter-clockwise (y up).
float signedArea(const Points& points) {
    float area = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        // The modulo joins the last point back to the first, so callers pass the polygon without a
        // repeated end point.
        const auto& b = points[(i + 1) % points.size()];
        // For the clockwise square of side 10 the terms are 0, -100, -100 and 0, which gives an
        // area of -100.
        area += a.first * b.second - b.first * a.second;
    }
    return area / 2;
}

// Reads x, y pairs. A negative floats argument means the whole array, and a trailing single value
// is ignored.
Points toPoints(const FloatArray* array, int floats = -1) {
    Points points;
    int count = floats < 0 ? array->size : floats;
    for (int i = 0; i + 1 < count; i += 2) points.emplace_back(array->items[i], array->items[i + 1]);
    return points;
}

// Starts with capacity 0 and grows by adding. The caller has to dispose of the result.
FloatArray* makeArray(const Points& points) {
    FloatArray* array = FloatArray::create(0);
    for (const auto& p : points) {
        FloatArray::add(array, p.first);
        FloatArray::add(array, p.second);
    }
    return array;
}

// A polygon counts as convex when all its turns go the same way, whichever way that is.
bool isConvex(const Points& points) {
    int sign = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        const auto& c = points[(i + 2) % points.size()];
        float cross = (b.first - a.first) * (c.second - b.second) - (b.second - a.second) * (c.first - b.first);
        // Points on a straight line turn neither way, so they must not set or break the sign.
        if (std::fabs(cross) < 1e-5f) continue;
        int s = cross > 0 ? 1 : -1;
        if (sign && s != sign) return false;
        sign = s;
    }
    return true;
}

struct Polygon {
    const char* name;
    Points points;       // clockwise, y up
    size_t convexPieces; // the fewest possible; the greedy merge may leave more for combs
    // Tells the test whether convexPieces must be matched exactly or is only a lower bound.
    bool exact;
};

// Clockwise polygons, as the clipper hands them to the triangulator.
const Polygon kPolygons[] = {
    {"triangle", {{0, 0}, {0, 10}, {10, 0}}, 1, true},
    {"square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 1, true},
    {"hexagon", {{0, 5}, {3, 10}, {7, 10}, {10, 5}, {7, 0}, {3, 0}}, 1, true},
    {"L", {{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {20, 0}}, 2, true},
    {"chevron", {{0, 0}, {5, 10}, {10, 0}, {5, 4}}, 2, true},
    {"comb",
     {{0, 0}, {0, 10}, {2, 10}, {2, 3}, {4, 3}, {4, 10}, {6, 10}, {6, 3}, {8, 3}, {8, 10}, {10, 10}, {10, 0}},
     3,
     false},
};

} // namespace

// Runs each polygon through triangulate and then decompose, and checks that neither step loses or
// adds area.
TEST(TriangulatorTest, TrianglesCoverThePolygonAndMergeIntoConvexPieces) {
    Triangulator* triangulator = Triangulator::create();
    for (const Polygon& polygon : kPolygons) {
        SCOPED_TRACE(polygon.name);
        // The later checks rely on clockwise input: area is negated below, and the triangles are
        // expected to have the same sign.
        ASSERT_LT(signedArea(polygon.points), 0) << "fixture must be clockwise";
        const float area = -signedArea(polygon.points);
        FloatArray* vertices = makeArray(polygon.points);

        ShortArray* triangles = Triangulator::triangulate(triangulator, vertices);
        // A simple polygon with n corners splits into n - 2 triangles, so the L with 6 corners
        // gives 4 triangles and 12 indices.
        ASSERT_EQ(triangles->size, static_cast<int>(3 * (polygon.points.size() - 2)));
        float covered = 0;
        // Marks the corners that some triangle uses. The area sum alone could not tell if a corner
        // lying on a straight edge had been left out.
        std::vector<int> used(polygon.points.size(), 0);
        for (int i = 0; i < triangles->size; i += 3) {
            Points triangle;
            for (int k = 0; k < 3; ++k) {
                int index = triangles->items[i + k];
                ASSERT_GE(index, 0);
                ASSERT_LT(index, static_cast<int>(polygon.points.size()));
                used[static_cast<size_t>(index)] = 1;
                triangle.push_back(polygon.points[static_cast<size_t>(index)]);
            }
            // Every triangle keeps the polygon's winding: none folds over the outside.
            EXPECT_LE(signedArea(triangle), 0);
            covered += -signedArea(triangle);
        }
        // A missing triangle would lower the sum and a doubled one would raise it.
        EXPECT_NEAR(covered, area, 1e-3f);
        EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<long>(polygon.points.size()));

        // Decompose merges the triangles just made, so it needs the same vertices. The pieces
        // belong to the triangulator and are recycled on the next round, which is why only
        // vertices is disposed of below.
        ArrayFloatArray* pieces = Triangulator::decompose(triangulator, vertices, triangles);
        if (polygon.exact)
            EXPECT_EQ(static_cast<size_t>(pieces->size), polygon.convexPieces);
        else
            EXPECT_GE(static_cast<size_t>(pieces->size), polygon.convexPieces);
        // The two lists run in parallel: piece i has its points in one and an index for each point
        // in the other.
        ASSERT_EQ(triangulator->convexPolygonsIndices->size, pieces->size);
        float piecesArea = 0;
        for (int i = 0; i < pieces->size; ++i) {
            Points piece = toPoints(pieces->items[i]);
            EXPECT_TRUE(isConvex(piece)) << "piece " << i;
            EXPECT_EQ(triangulator->convexPolygonsIndices->items[i]->size, static_cast<int>(piece.size()));
            piecesArea += std::fabs(signedArea(piece));
        }
        EXPECT_NEAR(piecesArea, area, 1e-3f);
        FloatArray::dispose(vertices);
    }
    Triangulator::dispose(triangulator);
}

// Repeated use must take polygons from the pool instead of allocating more on each run.
TEST(TriangulatorTest, ReuseRecyclesPooledPolygons) {
    Triangulator* triangulator = Triangulator::create();
    // Index 5 is the comb, the fixture with the most corners and pieces, so a run uses several
    // pooled polygons.
    FloatArray* vertices = makeArray(kPolygons[5].points);
    Triangulator::decompose(triangulator, vertices, Triangulator::triangulate(triangulator, vertices));
    // Counts idle polygons plus those in use. A polygon only moves between the two lists, so the
    // sum stays constant unless a run allocates a new one or loses one.
    const int pooled = triangulator->polygonPool->size + triangulator->convexPolygons->size;
    for (int round = 0; round < 5; ++round)
        Triangulator::decompose(triangulator, vertices, Triangulator::triangulate(triangulator, vertices));
    EXPECT_EQ(triangulator->polygonPool->size + triangulator->convexPolygons->size, pooled);
    // The index lists are pooled in step with the polygons, hence the same total.
    EXPECT_EQ(triangulator->polygonIndicesPool->size + triangulator->convexPolygonsIndices->size, pooled);

    // Fewer than three points give no triangles and no pieces.
    FloatArray* line = makeArray({{0, 0}, {5, 5}});
    EXPECT_EQ(Triangulator::triangulate(triangulator, line)->size, 0);
    EXPECT_EQ(Triangulator::decompose(triangulator, line, triangulator->triangles)->size, 0);
    FloatArray::dispose(line);
    FloatArray::dispose(vertices);
    Triangulator::dispose(triangulator);
}

namespace {

// Interleaved x, y, u, v vertices, as the renderer hands them over (stride 4).
struct Mesh {
    std::vector<float> data;
    std::vector<unsigned short> triangles;

    // Adds three new vertices for each triangle and shares none, so the second triangle gets the
    // indices 3, 4 and 5.
    void addTriangle(const Points& xy, const Points& uv) {
        for (int k = 0; k < 3; ++k) {
            // The index is taken before the vertex is added: with 12 floats stored, 12 / 4 = 3 is
            // the next free one.
            triangles.push_back(static_cast<unsigned short>(data.size() / 4));
            data.insert(data.end(), {xy[k].first, xy[k].second, uv[k].first, uv[k].second});
        }
    }
};

} // namespace

// Sets up only the few bone and slot fields the clipper needs, without building a whole skeleton.
class SkeletonClippingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The remaining matrix terms stay zero from the members' braces, so the bone neither turns
        // nor scales.
        bone.a = bone.d = 1; // world = bone space shifted by (worldX, worldY)
        slot.data = &slotData;
        slot.bone = &bone;
        endSlot.data = &endSlotData;
        clipping = SkeletonClipping::create();
    }
    void TearDown() override {
        // The clipper goes first because it may still hold a pointer to the clip. That pointer is
        // null if a test made no clip or has already disposed of it.
        SkeletonClipping::dispose(clipping);
        if (clip) skel::Attachment::dispose(clip);
    }

    // Replaces the clip pointer without disposing of the old one, so a test that needs a second
    // clip has to dispose of the first itself.
    void makeClip(const Points& points) {
        clip = skel::ClippingAttachment::create("clip");
        int n = static_cast<int>(points.size() * 2);
        // Allocated with skelMalloc because the attachment owns the array and frees it when it is
        // disposed of.
        clip->vertices =
            static_cast<float*>(skel::skelMalloc(sizeof(float) * static_cast<size_t>(n), "test", __LINE__));
        for (size_t i = 0; i < points.size(); ++i) {
            clip->vertices[2 * i] = points[i].first;
            clip->vertices[2 * i + 1] = points[i].second;
        }
        // Both lengths count floats: a square has 4 points and therefore 8.
        clip->verticesCount = n;
        clip->worldVerticesLength = n;
        // The end is given as slot data, not as a slot; clipEnd is later handed a slot that
        // carries this data.
        clip->endSlot = &endSlotData;
    }

    void clipMesh(const Mesh& mesh) {
        // The vertex length is a number of floats. Texture coordinates are read from the same
        // array, starting two floats in and moving by the same stride of 4.
        SkeletonClipping::clipTriangles(clipping, mesh.data.data(), static_cast<int>(mesh.data.size()),
                                        mesh.triangles.data(), static_cast<int>(mesh.triangles.size()),
                                        mesh.data.data() + 2, 4);
    }

    Points vertices() const { return toPoints(clipping->clippedVertices); }
    Points uvs() const { return toPoints(clipping->clippedUVs); }

    // Total area of the clipped triangles, each checked to reference known vertices.
    float clippedArea() const {
        Points v = vertices();
        float area = 0;
        const skel::UnsignedShortArray* t = clipping->clippedTriangles;
        for (int i = 0; i + 2 < t->size; i += 3) {
            // Uses EXPECT because this function returns a value, while the ASSERT macros only work
            // in functions returning void.
            for (int k = 0; k < 3; ++k) EXPECT_LT(t->items[i + k], v.size());
            area += std::fabs(signedArea({v[t->items[i]], v[t->items[i + 1]], v[t->items[i + 2]]}));
        }
        return area;
    }

    // The braces zero the structs, so fields that SetUp does not fill are null or 0 instead of
    // garbage.
    skel::Bone bone{};
    skel::SlotData slotData{};
    skel::SlotData endSlotData{};
    skel::Slot slot{};
    skel::Slot endSlot{};
    skel::ClippingAttachment* clip = nullptr;
    SkeletonClipping* clipping = nullptr;
};

TEST_F(SkeletonClippingTest, ConvexClipKeepsInsideDropsOutsideAndCutsCrossingTriangles) {
    // Counter-clockwise square 0..10 placed by the bone at (100, 200): clipStart makes it clockwise.
    bone.worldX = 100;
    bone.worldY = 200;
    makeClip({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // clipStart returns the number of convex pieces, which is 1 for a square.
    ASSERT_EQ(SkeletonClipping::clipStart(clipping, &slot, clip), 1);
    EXPECT_TRUE(SkeletonClipping::isClipping(clipping));
    ASSERT_EQ(clipping->clippingPolygons->size, 1);
    Points piece = toPoints(clipping->clippingPolygons->items[0]);
    ASSERT_EQ(piece.size(), 5u); // closed by its first point
    EXPECT_EQ(piece.front(), piece.back());
    // Drops the repeated closing point, leaving the four real corners for the winding check.
    piece.pop_back();
    EXPECT_LT(signedArea(piece), 0);

    Mesh mesh;
    mesh.addTriangle({{101, 201}, {102, 201}, {101, 202}}, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}); // inside
    mesh.addTriangle({{120, 220}, {130, 220}, {120, 230}}, {{0, 0}, {1, 0}, {0, 1}});                   // outside
    // Crossing: its texture coordinates map u = (x - 105) / 10, v = (y - 205) / 10.
    mesh.addTriangle({{105, 205}, {115, 205}, {105, 215}}, {{0, 0}, {1, 0}, {0, 1}});
    clipMesh(mesh);

    Points v = vertices(), uv = uvs();
    // Three vertices from the inside triangle, none from the outside one and four from the cut
    // square.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(Points(v.begin(), v.begin() + 3), (Points{{101, 201}, {102, 201}, {101, 202}}));
    EXPECT_EQ(Points(uv.begin(), uv.begin() + 3), (Points{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}));

    // The crossing triangle becomes the square (105, 205) to (110, 210).
    Points cut(v.begin() + 3, v.end());
    Points expected = {{105, 205}, {110, 205}, {110, 210}, {105, 210}};
    // Looks for each corner anywhere in the cut part, because the polygon may start at a different
    // corner.
    for (const auto& corner : expected)
        EXPECT_TRUE(std::any_of(cut.begin(), cut.end(),
                                [&](const std::pair<float, float>& p) {
                                    return std::fabs(p.first - corner.first) < 1e-4f &&
                                           std::fabs(p.second - corner.second) < 1e-4f;
                                }))
            << corner.first << ", " << corner.second;
    // New corners need texture coordinates interpolated from the triangle. At (110, 210) the map
    // gives (0.5, 0.5).
    for (size_t i = 3; i < v.size(); ++i) {
        EXPECT_NEAR(uv[i].first, (v[i].first - 105) / 10, 1e-5f);
        EXPECT_NEAR(uv[i].second, (v[i].second - 205) / 10, 1e-5f);
    }
    const skel::UnsignedShortArray* t = clipping->clippedTriangles;
    ASSERT_EQ(t->size, 9);
    // The inside triangle keeps 0, 1, 2. The square is a fan around its first vertex, 3: the
    // triangles 3, 4, 5 and 3, 5, 6.
    EXPECT_EQ(std::vector<unsigned short>(t->items, t->items + 9),
              (std::vector<unsigned short>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    // The small triangle has an area of 0.5 and the cut square 5 * 5 = 25.
    EXPECT_NEAR(clippedArea(), 0.5f + 25, 1e-3f);

    // Only outside triangles: nothing to draw.
    Mesh outside;
    outside.addTriangle({{120, 220}, {130, 220}, {120, 230}}, {{0, 0}, {1, 0}, {0, 1}});
    clipMesh(outside);
    // Each call starts its output afresh: the 7 vertices of the previous mesh must be gone.
    EXPECT_EQ(clipping->clippedVertices->size, 0);
    EXPECT_EQ(clipping->clippedTriangles->size, 0);
}

// Clips the same mesh against an L given in both windings. The L has one inward corner, so it has
// to be split into two convex pieces.
TEST_F(SkeletonClippingTest, ConcaveClipSplitsIntoPiecesAndEitherWindingGivesTheSameResult) {
    const Points clockwiseL = {{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {20, 0}};
    Mesh mesh;
    // Inside the L but across both pieces; its texture coordinates map u = x / 20, v = y / 20.
    mesh.addTriangle({{2, 2}, {8, 2}, {2, 18}}, {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.1f, 0.9f}});
    // Sticking out of the L: the part inside is 15 x 5 below y 10 plus 5 x 10 above.
    mesh.addTriangle({{5, 5}, {25, 5}, {5, 25}}, {{0.25f, 0.25f}, {1.25f, 0.25f}, {0.25f, 1.25f}});

    std::vector<float> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "counter-clockwise" : "clockwise");
        Points points = clockwiseL;
        if (pass) std::reverse(points.begin(), points.end());
        makeClip(points);
        int pieces = SkeletonClipping::clipStart(clipping, &slot, clip);
        EXPECT_EQ(pieces, 2);
        clipMesh(mesh);

        // The first triangle lies wholly inside: 6 * 16 / 2 = 48. The second keeps 15 * 5 + 5 * 10
        // = 125.
        EXPECT_NEAR(clippedArea(), 48 + 125, 1e-2f);
        // One cut polygon from each piece for each triangle: more vertices than the 6 given.
        EXPECT_GE(clipping->clippedVertices->size / 2, 4 * 3);
        Points v = vertices(), uv = uvs();
        // Each output vertex must lie in one of the two arms of the L, with a small margin for
        // rounding, and must keep the linear texture map.
        for (size_t i = 0; i < v.size(); ++i) {
            const auto& p = v[i];
            bool insideL =
                p.first >= -1e-4f && p.second >= -1e-4f &&
                ((p.first <= 20.0001f && p.second <= 10.0001f) || (p.first <= 10.0001f && p.second <= 20.0001f));
            EXPECT_TRUE(insideL) << p.first << ", " << p.second;
            EXPECT_NEAR(uv[i].first, p.first / 20, 1e-5f);
            EXPECT_NEAR(uv[i].second, p.second / 20, 1e-5f);
        }
        results[pass].assign(clipping->clippedVertices->items,
                             clipping->clippedVertices->items + clipping->clippedVertices->size);
        // Ends the clip before its attachment is disposed of, as the clipper keeps a pointer to it
        // while clipping.
        SkeletonClipping::clipEnd2(clipping);
        skel::Attachment::dispose(clip);
        // Stops TearDown from disposing of the same attachment again after the last pass.
        clip = nullptr;
    }
    // Compares the exact floats in order, so the winding has to be evened out before the polygon
    // is split, not afterwards.
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(SkeletonClippingTest, OneClipAtATimeUntilItsEndSlot) {
    makeClip({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_EQ(SkeletonClipping::clipStart(clipping, &slot, clip), 1);
    skel::ClippingAttachment* other = skel::ClippingAttachment::create("other");
    // A second clip is refused with 0 pieces and the first stays in place. The other attachment
    // has no vertices, so it must be turned away before they are needed.
    EXPECT_EQ(SkeletonClipping::clipStart(clipping, &slot, other), 0);
    EXPECT_EQ(clipping->clipAttachment, clip);
    skel::Attachment::dispose(other);

    // The slot where the clip began does not end it; only the slot whose data is the attachment's
    // endSlot does.
    SkeletonClipping::clipEnd(clipping, &slot); // not the end slot
    EXPECT_TRUE(SkeletonClipping::isClipping(clipping));
    SkeletonClipping::clipEnd(clipping, &endSlot);
    EXPECT_FALSE(SkeletonClipping::isClipping(clipping));
    // The list of pieces is null, not empty, after a clip ends, so it may only be read while
    // clipping.
    EXPECT_EQ(clipping->clippingPolygons, nullptr);
    EXPECT_EQ(clipping->clippingPolygon->size, 0);

    // The same attachment can be used again once the previous clip has ended.
    ASSERT_EQ(SkeletonClipping::clipStart(clipping, &slot, clip), 1);
    Mesh mesh;
    mesh.addTriangle({{1, 1}, {2, 1}, {1, 2}}, {{0, 0}, {1, 0}, {0, 1}});
    clipMesh(mesh);
    EXPECT_EQ(clipping->clippedTriangles->size, 3);
    // Takes no slot and ends the clip at once, wherever it was meant to end. It also empties the
    // clipped output, so results must be read before this call.
    SkeletonClipping::clipEnd2(clipping);
    EXPECT_FALSE(SkeletonClipping::isClipping(clipping));
    EXPECT_EQ(clipping->clippedVertices->size, 0);
    EXPECT_EQ(clipping->clippedTriangles->size, 0);
    SkeletonClipping::clipEnd2(clipping); // harmless when not clipping

    // Not clipping: no pieces, no output.
    clipMesh(mesh);
    EXPECT_EQ(clipping->clippedVertices->size, 0);
}

// The first three triangles have no area and the fourth almost none. Interpolation weights taken
// relative to that area would divide by zero or nearly so, and could give infinite or undefined
// values.
TEST_F(SkeletonClippingTest, DegenerateTrianglesNeverYieldInvalidVertices) {
    makeClip({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_EQ(SkeletonClipping::clipStart(clipping, &slot, clip), 1);
    Mesh mesh;
    mesh.addTriangle({{5, 5}, {15, 5}, {25, 5}}, {{0, 0}, {1, 0}, {0, 1}});         // collinear across an edge
    mesh.addTriangle({{5, 5}, {15, 5}, {15, 5}}, {{0, 0}, {1, 0}, {0, 1}});         // two equal points
    mesh.addTriangle({{10, 2}, {10, 8}, {10, 5}}, {{0, 0}, {1, 0}, {0, 1}});        // on the edge itself
    mesh.addTriangle({{-5, 5}, {5, 5.000001f}, {15, 5}}, {{0, 0}, {1, 0}, {0, 1}}); // nearly flat, both sides
    clipMesh(mesh);
    // One loop covers both arrays because each clipped position has a matching texture coordinate
    // pair. Leaving a flat triangle out altogether is also accepted.
    for (int i = 0; i < clipping->clippedVertices->size; ++i) {
        EXPECT_TRUE(std::isfinite(clipping->clippedVertices->items[i]));
        EXPECT_TRUE(std::isfinite(clipping->clippedUVs->items[i]));
    }
    // Indices count vertices while the array counts floats, hence the division by 2.
    for (int i = 0; i < clipping->clippedTriangles->size; ++i)
        EXPECT_LT(clipping->clippedTriangles->items[i], clipping->clippedVertices->size / 2);
}
