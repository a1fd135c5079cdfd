/*
 * Checks how a point array answers reads, removals and copies, including indexes outside its
 * range. Reads clamp to the nearest point held, while removals outside the range do nothing.
 * Arrays come from create and clone without being retained, so the fixture's pool clear frees
 * them.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "ember/scene/PointArray.h"

using namespace ember;

namespace {

class PointArrayTest : public scene_test::SceneFixture {};

} // namespace

TEST_F(PointArrayTest, IndexesAreClampedToThePointsHeld) {
    PointArray* points = PointArray::create(2);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->count(), 0u);
    EXPECT_EQ(points->getControlPointAtIndex(0), Vec2()); // empty: the origin, not a stray read
    points->addControlPoint(Vec2(1, 1));
    points->addControlPoint(Vec2(2, 2));
    points->addControlPoint(Vec2(3, 3)); // grows past the first capacity
    EXPECT_EQ(points->count(), 3u);

    // With three points the valid indexes are 0 to 2: -5 reads the first point, 3 and 10 read the
    // last.
    const struct {
        int index;
        Vec2 expected;
    } cases[] = {{-5, Vec2(1, 1)}, {0, Vec2(1, 1)}, {1, Vec2(2, 2)},
                 {2, Vec2(3, 3)},  {3, Vec2(3, 3)}, {10, Vec2(3, 3)}};
    for (const auto& c : cases) EXPECT_EQ(points->getControlPointAtIndex(c.index), c.expected) << c.index;
}

TEST_F(PointArrayTest, RemovingShiftsTheLaterPoints) {
    PointArray* points = PointArray::create(0);
    // Each point carries its original index in x, so the checks below show which one moved where.
    for (int i = 0; i < 4; ++i) points->addControlPoint(Vec2(i, -i));
    points->removeControlPointAtIndex(1);
    ASSERT_EQ(points->count(), 3u);
    EXPECT_EQ(points->getControlPointAtIndex(0), Vec2(0, 0));
    EXPECT_EQ(points->getControlPointAtIndex(1), Vec2(2, -2));
    EXPECT_EQ(points->getControlPointAtIndex(2), Vec2(3, -3));
    points->removeControlPointAtIndex(7); // outside: ignored
    EXPECT_EQ(points->count(), 3u);
}

TEST_F(PointArrayTest, CloneIsIndependent) {
    PointArray* points = PointArray::create(4);
    points->addControlPoint(Vec2(5, 6));
    points->addControlPoint(Vec2(7, 8));
    PointArray* copy = points->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, points);
    EXPECT_EQ(copy->getControlPoints(), points->getControlPoints());
    // After both changes the copy again holds two points, so the count alone could not expose
    // shared storage. The first point can: it would then read (7, 8).
    copy->addControlPoint(Vec2(9, 9));
    copy->removeControlPointAtIndex(0);
    EXPECT_EQ(points->count(), 2u);
    EXPECT_EQ(points->getControlPointAtIndex(0), Vec2(5, 6));

    // Through the Clonable interface the same copy comes back.
    Clonable* asClonable = points;
    // The cast succeeds only if the clone has the full array type behind the interface.
    auto* viaInterface = dynamic_cast<PointArray*>(asClonable->clone());
    ASSERT_NE(viaInterface, nullptr);
    EXPECT_EQ(viaInterface->count(), 2u);
}
