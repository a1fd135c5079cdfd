/*
 * Checks where IK, transform and path constraints put bones when a skeleton's world transforms are
 * updated. A test describes bones and a constraint through the builder, edits the returned
 * constraint data, poses the skeleton once or more, then compares applied local values, world
 * matrices or bone tips with results worked out by hand. The edits come before the skeleton is
 * created, so a loop that reuses one set of data drops its skeleton between cases. The path tests
 * share a fixture with two bones and a vertical path, and change its arrays and settings in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SkeletonFixtures.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/IkConstraint.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PathConstraint.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/TransformConstraint.h"

namespace {

using skeltest::DataBuilder;

// Owns the builder's data and the one skeleton made from it. Fill in the data first: the skeleton
// is created on the first pose() and kept for later calls. Setting the pointer to null after
// disposing it makes the next pose() build a new one.
struct Posed {
    DataBuilder build;
    skel::Skeleton* skeleton = nullptr;

    skel::Skeleton* pose() {
        if (!skeleton) skeleton = skel::Skeleton::create(build.data);
        skel::Skeleton::updateWorldTransform(skeleton);
        return skeleton;
    }
    // Looks in the posed skeleton, so pose() has to run first; before that the pointer is null.
    skel::Bone* bone(const char* name) const { return skel::Skeleton::findBone(skeleton, name); }
    ~Posed() {
        // The skeleton goes before its data, because its bones point into that data, as
        // bone->data->length in expectTip shows.
        skel::Skeleton::dispose(skeleton);
        skel::SkeletonData::dispose(build.data);
    }
};

void expectTip(const skel::Bone* bone, float x, float y, float tolerance = 1e-3f) {
    float tipX, tipY;
    // The tip is the point (length, 0) in the bone's own space, so position, rotation and scale
    // all count in the result.
    skel::Bone::localToWorld(bone, bone->data->length, 0, &tipX, &tipY);
    EXPECT_NEAR(tipX, x, tolerance);
    EXPECT_NEAR(tipY, y, tolerance);
}

// The target is straight above the bone, at (10, 10) against (10, 0), so full mix turns it 90
// degrees and half mix 45.
TEST(SkelIkConstraint, OneBoneTurnsTowardTheTargetByMix) {
    for (float mix : {1.f, 0.5f}) {
        SCOPED_TRACE(mix);
        Posed posed;
        posed.build.bone("root", nullptr);
        posed.build.bone("bone", "root", 10, 0);
        posed.build.bone("target", "root", 10, 10);
        posed.build.ik("aim", 0, {"bone"}, "target")->mix = mix;
        posed.pose();
        skel::Bone* bone = posed.bone("bone");
        EXPECT_NEAR(bone->arotation, 90 * mix, 1e-3f);
        EXPECT_NEAR(bone->rotation, 0, 1e-6f); // the local pose is left for animations
        EXPECT_NEAR(bone->worldX, 10, 1e-4f);
    }
}

// The constrained bone has no parent. The target lies at 45 degrees in the root's own space, so a
// solved constraint at full mix would give 75 degrees instead of the 30 it starts with.
TEST(SkelIkConstraint, OneBoneOnARootIsSkipped) {
    Posed posed;
    posed.build.bone("root", nullptr, 1, 2, 30);
    posed.build.bone("target", "root", 10, 10);
    posed.build.ik("aim", 0, {"root"}, "target");
    EXPECT_NEAR(posed.pose()->root->arotation, 30, 1e-4f);
}

// Here the upper bone is itself the root. Reaching the target would take a right angle between the
// bones, so the lower bone's unchanged 30 degrees is what shows that nothing was solved.
TEST(SkelIkConstraint, TwoBonesUnderARootParentAreSkipped) {
    Posed posed;
    posed.build.bone("upper", nullptr, 0, 0, 0, 10);
    posed.build.bone("lower", "upper", 10, 0, 30, 10);
    posed.build.bone("target", "upper", 10, 10);
    posed.build.ik("arm", 0, {"upper", "lower"}, "target");
    posed.pose();
    EXPECT_NEAR(posed.bone("upper")->arotation, 0, 1e-4f);
    EXPECT_NEAR(posed.bone("lower")->arotation, 30, 1e-4f);
    // The arguments are the matrix row by row, a, b, c, d, then the world position; 0.5235988 is
    // 30 degrees in radians.
    EXPECT_BONE_WORLD(posed.bone("lower"), std::cos(0.5235988f), -std::sin(0.5235988f), std::sin(0.5235988f),
                      std::cos(0.5235988f), 10, 0);
}

TEST(SkelIkConstraint, TwoBonesReachBendOrStraighten) {
    // Upper and lower bones of length 10 from the origin along x.
    struct Case {
        const char* name;
        float targetX, targetY;
        // The sign picks one of the two elbow positions. The target is about 14.14 away, within
        // the reach of 20, so both exist: the elbow sits at (10, 0) for 1 and at (0, 10) for -1.
        int bend;
        // The lower angle is relative to the upper bone: 90 and -90 leave the lower bone level in
        // the world, running from (0, 10) to (10, 10). Beyond reach, the tip stops 20 along the
        // line to the target.
        float upper, lower, tipX, tipY;
    } cases[] = {
        {"reach bending up", 10, 10, 1, 0, 90, 10, 10},
        {"reach bending down", 10, 10, -1, 90, -90, 10, 10},
        {"beyond reach straightens", 30, 0, 1, 0, 0, 20, 0},
        {"beyond reach straightens toward it", 0, 30, 1, 90, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posed posed;
        posed.build.bone("root", nullptr);
        posed.build.bone("upper", "root", 0, 0, 0, 10);
        posed.build.bone("lower", "upper", 10, 0, 0, 10);
        posed.build.bone("target", "root", c.targetX, c.targetY);
        posed.build.ik("arm", 0, {"upper", "lower"}, "target")->bendDirection = c.bend;
        posed.pose();
        EXPECT_NEAR(posed.bone("upper")->arotation, c.upper, 1e-2f);
        EXPECT_NEAR(posed.bone("lower")->arotation, c.lower, 1e-2f);
        expectTip(posed.bone("lower"), c.tipX, c.tipY);
    }
}

// The upper bone's x scale of 2 puts the lower bone 20 units out rather than 10, so a solver using
// the unscaled lengths would miss. The test checks the tip and not the angles, with a wider
// tolerance than the default.
TEST(SkelIkConstraint, TwoBonesWithNonUniformParentScaleStillReach) {
    Posed posed;
    posed.build.bone("root", nullptr);
    posed.build.bone("upper", "root", 0, 0, 0, 10)->scaleX = 2;
    posed.build.bone("lower", "upper", 10, 0, 0, 10);
    posed.build.bone("target", "root", 15, 10);
    posed.build.ik("arm", 0, {"upper", "lower"}, "target");
    posed.pose();
    expectTip(posed.bone("lower"), 15, 10, 1e-2f);
}

// Full mix would bend the lower bone to a right angle. At zero it keeps its 45 degrees, which puts
// the tip at about (17.07, 7.07).
TEST(SkelIkConstraint, MixZeroLeavesTheChildOnItsLocalPose) {
    Posed posed;
    posed.build.bone("root", nullptr);
    posed.build.bone("upper", "root", 0, 0, 0, 10);
    posed.build.bone("lower", "upper", 10, 0, 45, 10);
    posed.build.bone("target", "root", 10, 10);
    posed.build.ik("arm", 0, {"upper", "lower"}, "target")->mix = 0;
    posed.pose();
    EXPECT_NEAR(posed.bone("upper")->arotation, 0, 1e-4f);
    EXPECT_NEAR(posed.bone("lower")->arotation, 45, 1e-4f);
    expectTip(posed.bone("lower"), 10 + 10 * std::cos(0.7853982f), 10 * std::sin(0.7853982f));
}

// A bone at the origin with no rotation; the target at (5, 5), turned 90 degrees and
// scaled 3 in x. Matrices are compared as (a, c): the bone's x axis.
TEST(SkelTransformConstraint, AbsoluteWorldMixesRotationTranslationAndScale) {
    // Sine and cosine of 45 degrees. Half of the target's 90 degree turn gives the axis (h, h),
    // and half way from scale 1 to 3 doubles its length, hence 2 * h.
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        // Offsets are added to the target's values before mixing. Rotation becomes 90 + 90 = 180,
        // so the axis is (-1, 0). The x offset runs along the target's own x axis, which is (0, 3)
        // in the world, so 1 moves the goal from (5, 5) to (5, 8).
        float rotateMix, translateMix, scaleMix, offsetRotation, offsetX;
        float a, c, x, y;
    } cases[] = {
        {"rotate", 1, 0, 0, 0, 0, 0, 1, 0, 0},
        {"half of all", 0.5f, 0.5f, 0.5f, 0, 0, 2 * h, 2 * h, 2.5f, 2.5f},
        {"scale", 0, 0, 1, 0, 0, 3, 0, 0, 0},
        {"offsets", 1, 1, 0, 90, 1, -1, 0, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posed posed;
        posed.build.bone("root", nullptr);
        posed.build.bone("bone", "root");
        posed.build.bone("target", "root", 5, 5, 90)->scaleX = 3;
        skel::TransformConstraintData* data = posed.build.transform("follow", 0, {"bone"}, "target");
        data->rotateMix = c.rotateMix;
        data->translateMix = c.translateMix;
        data->scaleMix = c.scaleMix;
        data->offsetRotation = c.offsetRotation;
        data->offsetX = c.offsetX;
        posed.pose();
        skel::Bone* bone = posed.bone("bone");
        EXPECT_NEAR(bone->a, c.a, 1e-4f);
        EXPECT_NEAR(bone->c, c.c, 1e-4f);
        EXPECT_NEAR(bone->worldX, c.x, 1e-4f);
        EXPECT_NEAR(bone->worldY, c.y, 1e-4f);
        // The constraint wrote the world matrix directly, so the applied local values no longer
        // describe the bone and must be marked stale.
        EXPECT_EQ(bone->appliedValid, 0);
    }
}

// Relative mode adds to the bone's own pose: 30 + 90 = 120 degrees, and (1, 0) + (5, 5) = (6, 5).
// Absolute mode would end at 90 degrees and (5, 5).
TEST(SkelTransformConstraint, RelativeWorldAddsTheTargetsTransform) {
    Posed posed;
    posed.build.bone("root", nullptr);
    posed.build.bone("bone", "root", 1, 0, 30);
    posed.build.bone("target", "root", 5, 5, 90);
    skel::TransformConstraintData* data = posed.build.transform("follow", 0, {"bone"}, "target");
    data->relative = 1;
    data->rotateMix = data->translateMix = 1;
    posed.pose();
    skel::Bone* bone = posed.bone("bone");
    EXPECT_NEAR(bone->a, std::cos(120 * 0.017453292f), 1e-4f);
    EXPECT_NEAR(bone->c, std::sin(120 * 0.017453292f), 1e-4f);
    EXPECT_NEAR(bone->worldX, 6, 1e-4f);
    EXPECT_NEAR(bone->worldY, 5, 1e-4f);
}

// No mix is set here, so the test rests on the data starting with zero mixes. It runs the world
// and the local variant, and the applied values must stay valid in both.
TEST(SkelTransformConstraint, AllMixesZeroChangeNothing) {
    for (int local : {0, 1}) {
        SCOPED_TRACE(local);
        Posed posed;
        posed.build.bone("root", nullptr);
        posed.build.bone("bone", "root", 1, 2, 30);
        posed.build.bone("target", "root", 5, 5, 90);
        posed.build.transform("follow", 0, {"bone"}, "target")->local = local;
        posed.pose();
        skel::Bone* bone = posed.bone("bone");
        EXPECT_BONE_WORLD(bone, std::cos(0.5235988f), -std::sin(0.5235988f), std::sin(0.5235988f), std::cos(0.5235988f),
                          1, 2);
        EXPECT_EQ(bone->appliedValid, 1);
    }
}

TEST(SkelTransformConstraint, LocalVariantsBlendAppliedValues) {
    // Bone: rotation 10, scale 2. Target: rotation 350, x 4, scale 3.
    struct Case {
        const char* name;
        int relative;
        float rotateMix, translateMix, scaleMix;
        // Absolute rotation: 350 - 10 = 340 wraps to -20, giving -10. Absolute scale by half: 2 +
        // (3 - 2) * 0.5 = 2.5. Relative rotation is a plain sum without wrapping, 10 + 350 = 360,
        // while relative scale multiplies: 2 * 3 = 6.
        float rotation, x, scaleX;
    } cases[] = {
        {"absolute rotation wraps the short way", 0, 1, 0, 0, -10, 0, 2},
        {"absolute translation by half", 0, 0, 0.5f, 0, 10, 2, 2},
        {"absolute scale reaches the target's", 0, 0, 0, 1, 10, 0, 3},
        {"absolute scale by half", 0, 0, 0, 0.5f, 10, 0, 2.5f},
        {"relative adds the target's", 1, 1, 0.5f, 1, 360, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posed posed;
        posed.build.bone("root", nullptr);
        posed.build.bone("bone", "root", 0, 0, 10)->scaleX = 2;
        posed.build.bone("target", "root", 4, 0, 350)->scaleX = 3;
        skel::TransformConstraintData* data = posed.build.transform("follow", 0, {"bone"}, "target");
        data->local = 1;
        data->relative = c.relative;
        data->rotateMix = c.rotateMix;
        data->translateMix = c.translateMix;
        data->scaleMix = c.scaleMix;
        posed.pose();
        skel::Bone* bone = posed.bone("bone");
        EXPECT_NEAR(bone->arotation, c.rotation, 1e-3f);
        EXPECT_NEAR(bone->ax, c.x, 1e-4f);
        EXPECT_NEAR(bone->ascaleX, c.scaleX, 1e-4f);
    }
}

// A straight open path up the y axis: anchors (0, 0) and (0, 30) with evenly spaced
// handles, so the curve runs at constant speed; two bones of length 10 follow it.
class SkelPathConstraint : public ::testing::Test {
protected:
    // Both bones start away from the path and turned, so a bone found on it was put there by the
    // constraint.
    void SetUp() override {
        posed.build.bone("root", nullptr);
        posed.build.bone("b0", "root", 7, 3, 45, 10);
        posed.build.bone("b1", "root", -2, 1, -30, 10);
        posed.build.slot("rope", "root", "rope");
        skel::Skin* skin = posed.build.skin("default");
        path = skel::PathAttachment::create("rope");
        // Each anchor is stored as handle in, anchor, handle out. On an open path the first and
        // last points belong to no curve, so these six points give one curve, from (0, 0) to (0,
        // 30).
        path->vertices = skeltest::copyFloats({0, -10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 40});
        path->verticesCount = 12;
        path->worldVerticesLength = 12;
        // Holds the running total at the end of each curve, so the last entry is the length of the
        // whole path.
        path->lengths = skeltest::copyFloats({30});
        path->lengthsLength = 1;
        // The name must match the attachment name given to the slot above, or the slot shows no
        // path to follow.
        skel::Skin::addAttachment(skin, 0, "rope", path);
        data = posed.build.path("follow", 0, {"b0", "b1"}, "rope");
        data->rotateMix = data->translateMix = 1;
    }
    // The path lies on the y axis and starts at zero, so the distance along it is also the
    // expected world y.
    void expectBoneOnPath(const char* name, float y) {
        SCOPED_TRACE(name);
        skel::Bone* bone = posed.bone(name);
        EXPECT_NEAR(bone->worldX, 0, 1e-3f);
        EXPECT_NEAR(bone->worldY, y, 1e-2f);
        EXPECT_NEAR(bone->a, 0, 1e-4f); // turned along the path: 90 degrees
        EXPECT_NEAR(bone->c, 1, 1e-4f);
        EXPECT_EQ(bone->appliedValid, 0);
    }

    Posed posed;
    // Borrowed pointers into what the fixture built, kept so that tests can edit the path and the
    // constraint before posing.
    skel::PathAttachment* path = nullptr;
    skel::PathConstraintData* data = nullptr;
};

TEST_F(SkelPathConstraint, BonesAreLaidAlongByPositionAndSpacing) {
    struct Case {
        const char* name;
        skel::RotateMode rotate;
        skel::PositionMode positionMode;
        float position;
        skel::SpacingMode spacingMode;
        float spacing;
        // Distances along the path. By bone length: 0, then 0 + 10. Half way: 0.5 * 30 = 15, then
        // 15 + 5. Percent spacing: 3, then 3 + 0.5 * 30 = 18. Positions off either end carry on in
        // a straight line, so -5 and 35 are valid results and are not clamped.
        float b0, b1;
    } cases[] = {
        {"chain by bone length", skel::RotateMode::CHAIN, skel::PositionMode::FIXED, 0, skel::SpacingMode::LENGTH, 0, 0,
         10},
        {"tangent, half way, fixed spacing", skel::RotateMode::TANGENT, skel::PositionMode::PERCENT, 0.5f,
         skel::SpacingMode::FIXED, 5, 15, 20},
        {"percent spacing", skel::RotateMode::TANGENT, skel::PositionMode::FIXED, 3, skel::SpacingMode::PERCENT, 0.5f,
         3, 18},
        {"before the start", skel::RotateMode::TANGENT, skel::PositionMode::FIXED, -5, skel::SpacingMode::FIXED, 10, -5,
         5},
        {"past the end", skel::RotateMode::TANGENT, skel::PositionMode::FIXED, 25, skel::SpacingMode::FIXED, 10, 25,
         35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data->rotateMode = c.rotate;
        data->positionMode = c.positionMode;
        data->position = c.position;
        data->spacingMode = c.spacingMode;
        data->spacing = c.spacing;
        // The cases share one set of data, and pose() would keep the previous skeleton. On the
        // first pass the pointer is still null, so dispose has to accept that.
        skel::Skeleton::dispose(posed.skeleton);
        posed.skeleton = nullptr;
        posed.pose();
        skel::Skeleton::updateWorldTransform(posed.skeleton); // a second frame reuses the scratch arrays
        expectBoneOnPath("b0", c.b0);
        expectBoneOnPath("b1", c.b1);
    }
}

TEST_F(SkelPathConstraint, ConstantSpeedSpacesByArcLength) {
    // Handles bunched at the start: the parameter runs unevenly, arc length does not.
    skel::skelFree(path->vertices);
    path->vertices = skeltest::copyFloats({0, -1, 0, 0, 0, 1, 0, 2, 0, 30, 0, 31});
    path->constantSpeed = 1;
    data->rotateMode = skel::RotateMode::TANGENT;
    data->position = 12;
    data->spacingMode = skel::SpacingMode::FIXED;
    data->spacing = 10;
    posed.pose();
    // Without arc length, position 12 would mean parameter 12 / 30 = 0.4, which on this curve is
    // only at about y 2.9. The tolerance of 1 leaves room for an approximate length and still
    // tells the two apart.
    EXPECT_NEAR(posed.bone("b0")->worldY, 12, 1.0f);
    EXPECT_NEAR(posed.bone("b1")->worldY, 22, 1.0f);
    EXPECT_NEAR(posed.bone("b1")->worldX, 0, 1e-3f);
}

TEST_F(SkelPathConstraint, ClosedPathWrapsPositionsAndRunsItsLastCurveBack) {
    // Up from (0, 0) to (0, 30) on curve 0, and back down on the closing curve.
    for (int constantSpeed : {0, 1}) {
        SCOPED_TRACE(constantSpeed);
        skel::skelFree(path->vertices);
        // On a closed path the outer handles do count: the closing curve leaves (0, 30) through
        // the last point (0, 20) and comes back to (0, 0) through the first point (0, 10).
        path->vertices = skeltest::copyFloats({0, 10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 20});
        skel::skelFree(path->lengths);
        // A closed path has as many curves as anchors, so there are two running totals: 30 up and
        // 30 back.
        path->lengths = skeltest::copyFloats({30, 60});
        path->lengthsLength = 2;
        path->closed = 1;
        path->constantSpeed = constantSpeed;
        data->rotateMode = skel::RotateMode::TANGENT;
        // 45 is 15 into the closing curve, so y is 30 - 15 = 15. The next bone is at 45 + 20 = 65,
        // past the total of 60.
        data->position = 45;
        data->spacingMode = skel::SpacingMode::FIXED;
        data->spacing = 20;
        skel::Skeleton::dispose(posed.skeleton);
        posed.skeleton = nullptr;
        posed.pose();
        const skel::Bone* b0 = posed.bone("b0");
        const skel::Bone* b1 = posed.bone("b1");
        EXPECT_NEAR(b0->worldY, 15, 0.05f); // half way down the closing curve
        EXPECT_NEAR(b0->c, -1, 1e-3f);      // pointing down
        EXPECT_NEAR(b1->worldY, 5, 0.05f);  // 65 wraps to 5 on the first curve
        EXPECT_NEAR(b1->c, 1, 1e-3f);
        EXPECT_NEAR(b1->worldX, 0, 1e-3f);
    }
}

TEST_F(SkelPathConstraint, TargetShowingARegionDoesNothing) {
    // Creates the skeleton whose slot is changed below, and first puts the bones on the path, so
    // the later check also shows that they return to their own pose.
    posed.pose();
    skel::RegionAttachment* region = skel::RegionAttachment::create("rope");
    skel::Slot::setAttachment(posed.skeleton->slots[0], region);
    skel::Skeleton::updateWorldTransform(posed.skeleton);
    skel::Bone* b0 = posed.bone("b0");
    const float h = std::sqrt(0.5f);
    EXPECT_BONE_WORLD(b0, h, -h, h, h, 7, 3);
    EXPECT_EQ(b0->appliedValid, 1);
    // The region was never added to a skin, so the test frees it. The slot lets go of it first, or
    // the skeleton would be left with a dangling pointer.
    skel::Slot::setAttachment(posed.skeleton->slots[0], nullptr);
    skel::Attachment::dispose(region);
}

TEST_F(SkelPathConstraint, TooFewVerticesLeaveBonesAtTheOrigin) {
    path->worldVerticesLength = 4; // not even one curve
    path->verticesCount = 4;
    posed.pose();
    // The bones' own positions are (7, 3) and (-2, 1), so zeros here mean the constraint still
    // moved them, unlike the region case where it is skipped.
    EXPECT_NEAR(posed.bone("b0")->worldX, 0, 1e-6f);
    EXPECT_NEAR(posed.bone("b1")->worldY, 0, 1e-6f);
}

} // namespace
