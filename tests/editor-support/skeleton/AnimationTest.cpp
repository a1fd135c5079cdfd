/*
 * Tests timeline evaluation: the curve that shapes a segment, the search for the frame after a
 * given time, and how a key is blended into bones, slots, constraints, meshes and fired events. A
 * timeline is filled through static setFrame calls and then applied at chosen times to one small
 * skeleton, whose fields are compared with hand-worked values. Later applies in a test often start
 * from the pose an earlier one left, so their order matters wherever MixPose::CURRENT is used.
 * SETUP starts from the setup pose instead, and alpha says how far to go from that start toward
 * the key. Event timelines have a fixture of their own because they need no skeleton.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/EventData.h"
#include "ember/editor-support/skeleton/IkConstraint.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PointAttachment.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/TransformConstraint.h"
#include "tests/editor-support/skeleton/SkeletonFixtures.h"

namespace {

using skel::MixDirection;
using skel::MixPose;

constexpr float kTol = skeltest::kTolerance;

// Bone "arm" (setup rotation 10, x 5, scale 2 x -1), slots "a" (dark colour) and
// "b" (light only) with attachments "one" / "two", one IK and one transform constraint.
class SkelTimelines : public ::testing::Test {
protected:
    // The setup data must be complete before Skeleton::create runs on the last lines. Creation
    // order fixes the indices used by the tests: bones are root 0, arm 1, target 2, and slots are
    // a 0, b 1.
    void SetUp() override {
        build.bone("root", nullptr);
        skel::BoneData* arm = build.bone("arm", "root", 5, 0, 10);
        arm->scaleX = 2;
        arm->scaleY = -1;
        build.bone("target", "root", 20, 0);
        skel::SlotData* a = build.slot("a", "arm", "one");
        a->darkColor = skel::Color::create();
        skel::Color::setFromFloats(a->darkColor, 0.5f, 0.5f, 0.5f, 1);
        skel::Color::setFromFloats(&a->color, 1, 1, 1, 1);
        skel::SlotData* b = build.slot("b", "arm");
        skel::Color::setFromFloats(&b->color, 1, 1, 1, 1);
        skel::Skin* skin = build.skin("default");
        // Both attachments are filed under slot 0, so attachment keys can only find them through
        // slot "a".
        skel::Skin::addAttachment(skin, 0, "one", skel::PointAttachment::create("one"));
        skel::Skin::addAttachment(skin, 0, "two", skel::PointAttachment::create("two"));
        skel::IkConstraintData* ik = build.ik("ik", 0, {"arm"}, "target");
        ik->mix = 1;
        ik->bendDirection = 1;
        skel::TransformConstraintData* tc = build.transform("tc", 1, {"arm"}, "target");
        tc->rotateMix = tc->translateMix = tc->scaleMix = tc->shearMix = 0.5f;
        skeleton = skel::Skeleton::create(build.data);
        bone = skeleton->bones[1];
    }
    // Frees in the reverse order of dependence: the skeleton was created from build.data, so the
    // data goes last.
    void TearDown() override {
        for (skel::Timeline* t : timelines) skel::Timeline::dispose(t);
        skel::Skeleton::dispose(skeleton);
        skel::SkeletonData::dispose(build.data);
    }
    // Hands the timeline to the fixture, which disposes it in TearDown even when an assertion ends
    // the test early. It returns the concrete type so that the caller can still set fields such as
    // boneIndex.
    template <typename T>
    T* keep(T* timeline) {
        timelines.push_back(timeline);
        return timeline;
    }
    // Applies with a last time of -1 and no event buffer, which suits timelines that only write a
    // pose. By default the key replaces the setup value in full, as alpha is 1 and the pose is
    // SETUP.
    void apply(skel::Timeline* t, float time, float alpha = 1, MixPose pose = MixPose::SETUP,
               MixDirection direction = MixDirection::IN) {
        skel::Timeline::apply(t, skeleton, -1, time, nullptr, nullptr, alpha, pose, direction);
    }

    skeltest::DataBuilder build;
    skel::Skeleton* skeleton = nullptr;
    skel::Bone* bone = nullptr;
    std::vector<skel::Timeline*> timelines;
};

TEST(SkelCurves, LinearSteppedBezierAndClamping) {
    // Four frames make three segments: 0 keeps the default linear curve, 1 becomes stepped and 2
    // becomes a Bezier.
    skel::RotateTimeline* t = skel::RotateTimeline::create(4);
    skel::CurveTimeline::setStepped(t, 1);
    skel::CurveTimeline::setCurve(t, 2, 0.3f, 0.3f, 0.7f, 0.7f); // on the diagonal
    struct Case {
        int segment;
        float in, out;
    } cases[] = {{0, 0.25f, 0.25f}, {0, -0.5f, 0},     {0, 1.5f, 1}, {1, 0.99f, 0},
                 {2, 0.37f, 0.37f}, {2, 0.95f, 0.95f}, {2, 0, 0},    {2, 1, 1}};
    // Inputs outside 0 to 1 are clamped, so -0.5 gives 0 and 1.5 gives 1. The stepped segment
    // still gives 0 at 0.99, since it holds its first key until the next frame is reached.
    for (const Case& c : cases)
        EXPECT_NEAR(skel::CurveTimeline::getCurvePercent(t, c.segment, c.in), c.out, 1e-5f)
            << "segment " << c.segment << " at " << c.in;
    skel::Timeline::dispose(t);
}

TEST(SkelCurves, BezierFollowsTheCubic) {
    skel::TranslateTimeline* t = skel::TranslateTimeline::create(2);
    // The control points are (0.25, 0) and (0.75, 1), with the ends fixed at (0, 0) and (1, 1).
    skel::CurveTimeline::setCurve(t, 0, 0.25f, 0, 0.75f, 1); // ease in-out
    EXPECT_EQ(t->curves[0], skel::CurveTimeline::CURVE_BEZIER);
    // Sample the cubic at parameter u and compare the table's y at that x.
    for (float u : {0.1f, 0.3f, 0.5f, 0.8f, 0.95f}) {
        // The curve is given by a parameter, not by x, so both coordinates are worked out from u.
        // For u = 0.3, x is 0.11025 + 0.14175 + 0.027 = 0.279 and y is 0.189 + 0.027 = 0.216.
        float v = 1 - u;
        float x = 3 * v * v * u * 0.25f + 3 * v * u * u * 0.75f + u * u * u;
        float y = 3 * v * u * u + u * u * u;
        // The tolerance is much wider than the 1e-5 of the test above because a table of samples
        // is compared with the exact cubic.
        EXPECT_NEAR(skel::CurveTimeline::getCurvePercent(t, 0, x), y, 0.02f) << u;
    }
    // An ease in-out lies below the diagonal in its first half and above it in the second, which a
    // linear fallback would fail.
    EXPECT_LT(skel::CurveTimeline::getCurvePercent(t, 0, 0.2f), 0.2f);
    EXPECT_GT(skel::CurveTimeline::getCurvePercent(t, 0, 0.8f), 0.8f);
    skel::Timeline::dispose(t);
}

TEST(SkelFrameSearch, FindsTheFirstFrameAfterTarget) {
    // The frame found is strictly later than the target, so a target of exactly 1 gives index 2,
    // not 1. The targets stay below the last time within the given length, so there is a later
    // frame to find.
    const float times[] = {0, 1, 2, 3, 4};
    struct Case {
        int length;
        float target;
        int index;
    } cases[] = {{5, 0.5f, 1}, {5, 1, 2}, {5, 2.5f, 3}, {5, 3.99f, 4}, {2, 0.5f, 1}, {3, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(skel::binarySearch1(times, c.length, c.target), c.index) << c.length << " " << c.target;
    // With a step of 2 the times sit at indices 0, 2 and 4. Both the length and the result count
    // floats, not frames: for 1.5 the next time is 2, found at index 4.
    const float pairs[] = {0, 10, 1, 20, 2, 30};
    EXPECT_EQ(skel::binarySearch(pairs, 6, 1.5f, 2), 4);
    EXPECT_EQ(skel::binarySearch(pairs, 4, 0.5f, 2), 2);
}

TEST(SkelFrameSearch, AngleWrap) {
    // The result lies in the range from -180 up to but not including 180, so 180 itself becomes
    // -180. Likewise 540 - 720 = -180 and 725 - 720 = 5.
    const float cases[][2] = {{0, 0}, {180, -180}, {-180, -180}, {190, -170}, {-190, 170}, {540, -180}, {725, 5}};
    for (const auto& c : cases) EXPECT_NEAR(skel::wrapAngle(c[0]), c[1], kTol) << c[0];
}

TEST_F(SkelTimelines, RotateTurnsTheShortWayAndBlends) {
    // Rotation keys are offsets from the setup rotation of 10. From 170 to -170 the plain
    // difference is -340, but the short way is +20, so halfway lies at 180 and not at 0.
    skel::RotateTimeline* t = keep(skel::RotateTimeline::create(3));
    t->boneIndex = 1;
    skel::RotateTimeline::setFrame(t, 0, 1, 170);
    skel::RotateTimeline::setFrame(t, 1, 2, -170);
    skel::RotateTimeline::setFrame(t, 2, 3, 0);
    // The id is the timeline kind shifted left by 24 bits plus the bone index. Rotation
    // contributes 0, which leaves just the index.
    EXPECT_EQ(skel::Timeline::getPropertyId(t), 1);

    apply(t, 1.5f); // halfway from 170 to -170 through 180
    // Taking off the setup rotation and wrapping makes the check independent of whether the bone
    // ends at 190 or at -170, which are the same angle.
    EXPECT_NEAR(skel::wrapAngle(bone->rotation - 10), -180, kTol);
    apply(t, 2); // on a middle frame: that frame's value
    EXPECT_NEAR(bone->rotation, 10 - 170, kTol);
    apply(t, 9);
    EXPECT_NEAR(bone->rotation, 10, kTol);
    // The last key is an offset of 0, so any share of it leaves the setup rotation.
    apply(t, 3, 0.5f); // SETUP with alpha
    EXPECT_NEAR(bone->rotation, 10, kTol);

    bone->rotation = 50;
    // Half of the way from 50 back to the setup 10 is 30. With SETUP, as applied next, the bone
    // returns to 10 at once.
    apply(t, 0.5f, 0.5f, MixPose::CURRENT); // before the first frame: toward setup
    EXPECT_NEAR(bone->rotation, 30, kTol);
    apply(t, 0.5f, 1, MixPose::SETUP);
    EXPECT_NEAR(bone->rotation, 10, kTol);
}

TEST_F(SkelTimelines, TranslateShearAndSteppedSegments) {
    skel::TranslateTimeline* t = keep(skel::TranslateTimeline::create(2));
    t->boneIndex = 1;
    skel::TranslateTimeline::setFrame(t, 0, 0, 0, 0);
    skel::TranslateTimeline::setFrame(t, 1, 1, 10, -4);
    // Halfway between the keys the offset is (5, -2), added to the setup position (5, 0). The next
    // apply uses CURRENT and builds on this result.
    apply(t, 0.5f);
    EXPECT_NEAR(bone->x, 5 + 5, kTol); // keys are offsets from setup x 5
    EXPECT_NEAR(bone->y, -2, kTol);
    apply(t, 1, 0.5f, MixPose::CURRENT); // from (10, -2) halfway to (15, -4)
    EXPECT_NEAR(bone->x, 12.5f, kTol);
    EXPECT_NEAR(bone->y, -3, kTol);
    // Once stepped, the segment holds key 0 up to the next frame, so even at 0.99 the offset is 0.
    skel::CurveTimeline::setStepped(t, 0);
    apply(t, 0.99f);
    EXPECT_NEAR(bone->x, 5, kTol);

    skel::ShearTimeline* s = keep(skel::ShearTimeline::create(1));
    s->boneIndex = 1;
    // Shear keys are set through the translate function, as both hold a time and two values per
    // frame. Half of the 30 key on a setup shear of 0 gives 15.
    skel::TranslateTimeline::setFrame(s, 0, 0, 30, 0);
    apply(s, 0, 0.5f);
    EXPECT_NEAR(bone->shearX, 15, kTol);
    // Shear is kind 3 in the bits above 24, with bone index 1 below, so it never shares an id with
    // the translation of the same bone.
    EXPECT_EQ(skel::Timeline::getPropertyId(s), 3 * (1 << 24) + 1);
}

TEST_F(SkelTimelines, ScaleSignFollowsDirection) {
    // Setup scale (2, -1); key (-1, 1) gives (-2, -1).
    skel::ScaleTimeline* t = keep(skel::ScaleTimeline::create(1));
    t->boneIndex = 1;
    // Scale keys multiply the setup scale, unlike translation keys, which are added to it. The
    // negative x key flips the sign against the base, which is the case where the mix direction
    // matters.
    skel::TranslateTimeline::setFrame(t, 0, 0, -1, 1);
    apply(t, 0);
    EXPECT_NEAR(bone->scaleX, -2, kTol);
    EXPECT_NEAR(bone->scaleY, -1, kTol);
    // Mixing in takes the key's sign: base 2 becomes -2, so x stays -2.
    apply(t, 0, 0.5f, MixPose::SETUP, MixDirection::IN);
    EXPECT_NEAR(bone->scaleX, -2, kTol);
    // Mixing out keeps the base's sign: key -2 becomes 2.
    apply(t, 0, 0.5f, MixPose::SETUP, MixDirection::OUT);
    EXPECT_NEAR(bone->scaleX, 2, kTol);
    // On y both the base and the key are -1, so the sign rule changes nothing and the blend stays
    // at -1.
    EXPECT_NEAR(bone->scaleY, -1, kTol);
}

TEST_F(SkelTimelines, ColorClampsOnlyWhenBlended) {
    skel::ColorTimeline* t = keep(skel::ColorTimeline::create(1));
    t->slotIndex = 1;
    // Red is set to 2, outside the usual 0 to 1, so that the clamp can be seen.
    skel::ColorTimeline::setFrame(t, 0, 0, 2, 0, 0.5f, 1);
    skel::Slot* slot = skeleton->slots[1];
    apply(t, 0);
    EXPECT_EQ(slot->color.r, 2); // alpha 1 writes the key as is
    // Red would be 1 + (2 - 1) * 0.5 = 1.5 and is clamped to 1. Green is 1 - 0.5 = 0.5 and blue is
    // 1 - 0.25 = 0.75.
    apply(t, 0, 0.5f);           // from setup white halfway
    EXPECT_NEAR(slot->color.r, 1, kTol);
    EXPECT_NEAR(slot->color.g, 0.5f, kTol);
    EXPECT_NEAR(slot->color.b, 0.75f, kTol);

    // Two colour on a slot without a dark colour tints the light part only.
    skel::TwoColorTimeline* two = keep(skel::TwoColorTimeline::create(1));
    two->slotIndex = 1;
    // The values after frame and time are the light red, green, blue and alpha, then the dark red,
    // green and blue. No dark alpha is keyed, which is why the dark alpha checked below is still
    // its setup value of 1.
    skel::TwoColorTimeline::setFrame(two, 0, 0, 0, 1, 0, 1, 1, 1, 1);
    apply(two, 0, 0.5f);
    EXPECT_NEAR(slot->color.r, 0.5f, kTol);
    // The same timeline is pointed at the slot that has a dark colour, so the dark part is written
    // now.
    two->slotIndex = 0;
    apply(two, 0);
    EXPECT_EQ(skeleton->slots[0]->darkColor->r, 1);
    EXPECT_EQ(skeleton->slots[0]->darkColor->a, 1);
    apply(two, -1, 1, MixPose::SETUP); // before the first frame: setup dark colour
    EXPECT_EQ(skeleton->slots[0]->darkColor->r, 0.5f);
}

TEST_F(SkelTimelines, AttachmentSwitchesAndDrawOrder) {
    skel::AttachmentTimeline* t = keep(skel::AttachmentTimeline::create(3));
    t->slotIndex = 0;
    skel::AttachmentTimeline::setFrame(t, 0, 1, "two");
    skel::AttachmentTimeline::setFrame(t, 1, 2, nullptr);
    skel::AttachmentTimeline::setFrame(t, 2, 3, "missing");
    skel::Slot* slot = skeleton->slots[0];
    // The keys store names, not attachments, and "one" and "two" belong to this skin, so it has to
    // be active before they can be resolved.
    skel::Skeleton::setSkinByName(skeleton, "default");
    struct Case {
        float time;
        MixPose pose;
        MixDirection direction;
        const char* expected; // null: no attachment
    } cases[] = {{1.5f, MixPose::CURRENT, MixDirection::IN, "two"},
                 {0.5f, MixPose::CURRENT, MixDirection::IN, "two"}, // before first: unchanged
                 {0.5f, MixPose::SETUP, MixDirection::IN, "one"},
                 {2.5f, MixPose::CURRENT, MixDirection::IN, nullptr},
                 {1.5f, MixPose::SETUP, MixDirection::OUT, "one"},
                 {5, MixPose::CURRENT, MixDirection::IN, nullptr}}; // name not in the skin
    // The rows share one slot and must run in this order. The second row expects "two" because the
    // first left it there, and the fifth puts "one" back so that the last row has something to
    // clear.
    for (const Case& c : cases) {
        // Alpha is 0.3 on purpose: an attachment can't be half shown, so the switch happens in
        // full at any alpha.
        apply(t, c.time, 0.3f, c.pose, c.direction);
        if (c.expected) {
            ASSERT_NE(slot->attachment, nullptr) << c.time;
            EXPECT_STREQ(slot->attachment->name, c.expected) << c.time;
        } else {
            EXPECT_EQ(slot->attachment, nullptr) << c.time;
        }
    }

    skel::DrawOrderTimeline* d = keep(skel::DrawOrderTimeline::create(2, 2));
    // Entry i names the slot drawn at position i, so slot 1 is drawn first here.
    const int swapped[] = {1, 0};
    skel::DrawOrderTimeline::setFrame(d, 0, 1, swapped);
    skel::DrawOrderTimeline::setFrame(d, 1, 2, nullptr);
    apply(d, 1.5f, 1, MixPose::CURRENT);
    EXPECT_EQ(skeleton->drawOrder[0], skeleton->slots[1]);
    apply(d, 0.5f, 1, MixPose::CURRENT); // before first, not SETUP: kept
    EXPECT_EQ(skeleton->drawOrder[0], skeleton->slots[1]);
    apply(d, 2, 1, MixPose::CURRENT); // a null order is the setup order
    EXPECT_EQ(skeleton->drawOrder[0], skeleton->slots[0]);
    // The key in force at 1.5 is the swapped order, yet mixing out from SETUP gives the setup
    // order instead.
    apply(d, 1.5f, 1, MixPose::SETUP, MixDirection::OUT);
    EXPECT_EQ(skeleton->drawOrder[0], skeleton->slots[0]);
}

TEST_F(SkelTimelines, ConstraintTimelines) {
    skel::IkConstraintTimeline* ik = keep(skel::IkConstraintTimeline::create(2));
    // The values are frame, time, mix and bend direction. The setup has mix 1 and bend 1, so the
    // first key differs from it in both.
    skel::IkConstraintTimeline::setFrame(ik, 0, 0, 0, -1);
    skel::IkConstraintTimeline::setFrame(ik, 1, 1, 1, 1);
    skel::IkConstraint* c = skeleton->ikConstraints[0];
    apply(ik, 0.25f, 1, MixPose::SETUP, MixDirection::IN);
    EXPECT_NEAR(c->mix, 0.25f, kTol);
    EXPECT_EQ(c->bendDirection, -1); // held from the previous key
    // The key mix at 0.25 is 0.25, and half of the way from setup 1 to it is 1 + (0.25 - 1) * 0.5
    // = 0.625.
    apply(ik, 0.25f, 0.5f, MixPose::SETUP, MixDirection::OUT);
    EXPECT_NEAR(c->mix, 0.625f, kTol);
    EXPECT_EQ(c->bendDirection, 1); // setup when mixing out
    c->bendDirection = 1;
    // Under CURRENT, mixing out leaves the bend alone, although the key at time 0 says -1. A bend
    // direction is one of two values and can't be blended.
    apply(ik, 0, 0.5f, MixPose::CURRENT, MixDirection::OUT);
    EXPECT_EQ(c->bendDirection, 1);

    skel::TransformConstraintTimeline* tc = keep(skel::TransformConstraintTimeline::create(1));
    // After frame and time come the rotate, translate, scale and shear mixes. From the setup 0.5
    // at alpha 0.5, a key of 1 gives 0.75 and a key of 0 gives 0.25.
    skel::TransformConstraintTimeline::setFrame(tc, 0, 1, 1, 0, 1, 0);
    skel::TransformConstraint* t = skeleton->transformConstraints[0];
    apply(tc, 1, 0.5f);
    EXPECT_NEAR(t->rotateMix, 0.75f, kTol);
    EXPECT_NEAR(t->translateMix, 0.25f, kTol);
    // Starting from 0 makes the move visible: 0 + (0.5 - 0) * 0.5 = 0.25.
    t->rotateMix = 0;
    apply(tc, 0, 0.5f, MixPose::CURRENT); // before the frame: toward setup 0.5
    EXPECT_NEAR(t->rotateMix, 0.25f, kTol);
}

TEST_F(SkelTimelines, DeformWritesTheMeshAndLinkedMeshesThatInherit) {
    skel::MeshAttachment* mesh = skel::MeshAttachment::create("mesh");
    // Two vertices as x, y pairs: (0, 0) and (10, 0). The deform timeline below is created for the
    // same 4 floats.
    mesh->vertices = skeltest::copyFloats({0, 0, 10, 0});
    mesh->verticesCount = 4;
    mesh->worldVerticesLength = 4;
    skel::MeshAttachment* linked = skel::MeshAttachment::create("linked");
    skel::MeshAttachment::setParentMesh(linked, mesh);
    skel::DeformTimeline* t = keep(skel::DeformTimeline::create(2, 4));
    t->slotIndex = 0;
    t->attachment = mesh;
    const float key[] = {2, 2, 12, 2};
    skel::DeformTimeline::setFrame(t, 0, 0, nullptr); // the setup shape
    skel::DeformTimeline::setFrame(t, 1, 1, key);
    // The mesh's own id is part of the property id, so deforms of two meshes on one slot count as
    // separate properties. The final 0 is the slot index.
    EXPECT_EQ(skel::Timeline::getPropertyId(t), 0x30000000 + mesh->id + 0);

    skel::Slot* slot = skeleton->slots[0];
    // The mesh has to be on the slot before applying, because a deform only acts on the attachment
    // that the slot holds at that moment.
    skel::Slot::setAttachment(slot, mesh);
    apply(t, 0.5f);
    ASSERT_EQ(slot->attachmentVerticesCount, 4);
    EXPECT_NEAR(slot->attachmentVertices[0], 1, kTol);
    EXPECT_NEAR(slot->attachmentVertices[2], 11, kTol);
    // The last float is 0 in the setup and 2 in the key. SETUP at alpha 0.5 gives 1, then CURRENT
    // moves half of the remaining way to 1.5, and the apply before the first frame halves that to
    // 0.75.
    apply(t, 1, 0.5f, MixPose::SETUP);
    EXPECT_NEAR(slot->attachmentVertices[3], 1, kTol);
    apply(t, 1, 0.5f, MixPose::CURRENT);
    EXPECT_NEAR(slot->attachmentVertices[3], 1.5f, kTol);
    apply(t, -1, 0.5f, MixPose::CURRENT); // before the first frame: toward setup
    EXPECT_NEAR(slot->attachmentVertices[3], 0.75f, kTol);

    // A linked mesh takes its parent's deform only while inheritDeform is set, although the
    // timeline names the parent in both rounds.
    for (int inherit : {1, 0}) {
        linked->inheritDeform = inherit;
        // Detaching first makes both rounds start with a real change of attachment. Otherwise the
        // second round would set the mesh that the slot already holds.
        skel::Slot::setAttachment(slot, nullptr);
        skel::Slot::setAttachment(slot, linked);
        apply(t, 1);
        EXPECT_EQ(slot->attachmentVerticesCount, inherit ? 4 : 0) << inherit;
    }
    skel::Slot::setAttachment(slot, nullptr);
    apply(t, 1); // no attachment: nothing to deform
    EXPECT_EQ(slot->attachmentVerticesCount, 0);
    // The slot was emptied above and points to neither mesh. The linked mesh goes before the
    // parent it refers to.
    skel::Attachment::dispose(linked);
    skel::Attachment::dispose(mesh);
}

// Four events at 0, 0.5, 0.5 and 1, each carrying its frame number in intValue so that a test can
// tell which fired and in what order.
class SkelEventTimeline : public ::testing::Test {
protected:
    void SetUp() override {
        data = skel::EventData::create("hit");
        timeline = skel::EventTimeline::create(4);
        const float times[] = {0, 0.5f, 0.5f, 1};
        for (int i = 0; i < 4; ++i) {
            skel::Event* e = skel::Event::create(times[i], data);
            e->intValue = i;
            skel::EventTimeline::setFrame(timeline, i, e);
        }
    }
    // The events owned by the timeline refer to the event data, so the timeline is disposed first.
    void TearDown() override {
        skel::Timeline::dispose(timeline);
        skel::EventData::dispose(data);
    }
    // Applies the timeline over one step and returns the frame numbers of the events that fired.
    // The skeleton can be null because events change no pose. The buffer only borrows the events,
    // which stay owned by the timeline.
    std::vector<int> fire(float lastTime, float time) {
        skel::Event* buffer[skel::kFiredEventsCapacity];
        int count = 0;
        skel::Timeline::apply(timeline, nullptr, lastTime, time, buffer, &count, 1, MixPose::SETUP, MixDirection::IN);
        std::vector<int> fired;
        for (int i = 0; i < count; ++i) fired.push_back(buffer[i]->intValue);
        return fired;
    }
    skel::EventData* data = nullptr;
    skel::EventTimeline* timeline = nullptr;
};

TEST_F(SkelEventTimeline, FiresFramesInTheHalfOpenRange) {
    using V = std::vector<int>;
    // The range leaves out lastTime and includes time, so consecutive steps fire an event once.
    // That is also why a first step starts at -1: starting at 0 would miss the event at 0.
    EXPECT_EQ(fire(-1, 0), V({0}));      // the first apply fires events at 0
    EXPECT_EQ(fire(0, 0.5f), V({1, 2})); // same time: both, in frame order
    EXPECT_EQ(fire(0.5f, 0.9f), V());    // keyed exactly at lastTime: not again
    EXPECT_EQ(fire(0.25f, 2), V({1, 2, 3}));
    EXPECT_EQ(fire(1, 2), V());               // after the last frame
    EXPECT_EQ(fire(0.75f, 0.25f), V({3, 0})); // a wrapped loop: old iteration first
    // A caller that wants no events passes null for both buffer and count, and the apply must
    // accept it.
    skel::Timeline::apply(timeline, nullptr, -1, 1, nullptr, nullptr, 1, MixPose::SETUP, MixDirection::IN);
}

TEST_F(SkelEventTimeline, ReplacingAFrameFreesTheOldEventAndAppendsStayBounded) {
    // Time 0.75 keeps the frames in ascending order, 0, 0.5, 0.5, 0.75, as the frame search needs.
    // setFrame takes the frame's time from the event and becomes its owner.
    skel::Event* replacement = skel::Event::create(0.75f, data);
    replacement->stringValue = skel::skelStrdup("kept", "test", 1);
    skel::EventTimeline::setFrame(timeline, 3, replacement);
    EXPECT_EQ(timeline->frames[3], 0.75f);

    skel::Event* buffer[skel::kFiredEventsCapacity];
    // The apply appends after the given count instead of starting at 0. Just one place is left
    // while all four events are due, so event 0 is stored and the rest are dropped without writing
    // past the buffer.
    int count = skel::kFiredEventsCapacity - 1;
    skel::Timeline::apply(timeline, nullptr, -1, 1, buffer, &count, 1, MixPose::SETUP, MixDirection::IN);
    EXPECT_EQ(count, skel::kFiredEventsCapacity);
    EXPECT_EQ(buffer[count - 1]->intValue, 0);
}

TEST(SkelAnimation, DisposeFreesEveryTimelineKind) {
    skel::Animation* animation = skel::Animation::create("all", 6);
    EXPECT_STREQ(animation->name, "all");
    skel::AttachmentTimeline* a = skel::AttachmentTimeline::create(2);
    skel::AttachmentTimeline::setFrame(a, 0, 0, "x");
    // Setting a frame twice must free the first name. The second frame is left unset, so disposal
    // also meets an entry without a name.
    skel::AttachmentTimeline::setFrame(a, 0, 0, "y"); // replaces the copy
    skel::DeformTimeline* d = skel::DeformTimeline::create(1, 2);
    const float v[] = {1, 2};
    skel::DeformTimeline::setFrame(d, 0, 0, v);
    skel::DrawOrderTimeline* o = skel::DrawOrderTimeline::create(1, 1);
    const int order[] = {0};
    skel::DrawOrderTimeline::setFrame(o, 0, 0, order);
    // The animation owns the timelines from here on, so none of them is disposed on its own.
    animation->timelines[0] = a;
    animation->timelines[1] = d;
    animation->timelines[2] = o;
    animation->timelines[3] = skel::PathConstraintMixTimeline::create(2);
    animation->timelines[4] = skel::PathConstraintSpacingTimeline::create(2);
    animation->timelines[5] = skel::TwoColorTimeline::create(3);
    // Kind 12 with constraint index 0, which the test leaves at its default.
    EXPECT_EQ(skel::Timeline::getPropertyId(animation->timelines[4]), 12 << 24);
    EXPECT_EQ(animation->timelines[4]->type, skel::TimelineType::PATH_CONSTRAINT_SPACING);
    skel::Animation::dispose(animation); // leaks show under ASan
}

TEST_F(SkelTimelines, EmptyTimelinesApplyNothing) {
    skel::Timeline* empty[] = {keep(skel::RotateTimeline::create(0)), keep(skel::AttachmentTimeline::create(0)),
                               keep(skel::DrawOrderTimeline::create(0, 2)), keep(skel::DeformTimeline::create(0, 2))};
    // With no frames there is no first or last time to compare with, so an apply has to return
    // before it looks at a frame.
    for (skel::Timeline* t : empty) apply(t, 1);
    EXPECT_EQ(bone->rotation, 10); // still the setup pose
}

} // namespace
