/*
 * Checks how a skeleton is built, posed and dressed from setup data made in memory. Every test
 * fills the builder first and then calls create(), so the skeleton sees the finished bones, slots,
 * skins and constraints. From there the pose tests run updateWorldTransform and compare matrices,
 * the cache tests read the update order as text, and the skin tests look at what the slots show.
 * Expected values are worked out by hand and stand next to the inputs they come from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkeletonFixtures.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/IkConstraint.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PathConstraint.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/TransformConstraint.h"

namespace {

using skeltest::DataBuilder;

// Owns the setup data and the skeleton posed from it.
struct Posed {
    DataBuilder build;
    // Stays null until create() has run, so tests must call that before bone() or any direct use
    // of the skeleton.
    skel::Skeleton* skeleton = nullptr;

    // Call this once per Posed: a second call would overwrite the only pointer the destructor has
    // to the first skeleton.
    skel::Skeleton* create() {
        skeleton = skel::Skeleton::create(build.data);
        return skeleton;
    }
    skel::Bone* bone(const char* name) const { return skel::Skeleton::findBone(skeleton, name); }
    // The skeleton goes first because its bones, slots and constraints point into the setup data.
    // The builder has no destructor of its own, so the data is released here too.
    ~Posed() {
        skel::Skeleton::dispose(skeleton);
        skel::SkeletonData::dispose(build.data);
    }
};

// The root sits at (10, 20), turned 90 degrees, and the skeleton is shifted by x = 100. Unflipped,
// the matrix rows are (cos 90, cos 180) = (0, -1) and (sin 90, sin 180) = (1, 0), at 10 + 100 =
// 110. flipX negates the first row and the local x before the shift is added, giving b = 1 and x =
// -10 + 100 = 90. flipY does the same to the second row and y, giving c = -1 and y = -20.
TEST(SkelPose, RootBoneFollowsSkeletonPositionAndFlip) {
    struct Case {
        const char* name;
        int flipX, flipY;
        float a, b, c, d, x, y;
    } cases[] = {
        {"plain", 0, 0, 0, -1, 1, 0, 110, 20},
        {"flipX", 1, 0, 0, 1, 1, 0, 90, 20},
        {"flipY", 0, 1, 0, -1, -1, 0, 110, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new skeleton, so no flip or position carries over from the previous
        // row.
        Posed posed;
        posed.build.bone("root", nullptr, 10, 20, 90);
        skel::Skeleton* skeleton = posed.create();
        skeleton->x = 100;
        skeleton->flipX = c.flipX;
        skeleton->flipY = c.flipY;
        skel::Skeleton::updateWorldTransform(skeleton);
        EXPECT_BONE_WORLD(skeleton->root, c.a, c.b, c.c, c.d, c.x, c.y);
    }
}

// The position comes from the parent's full matrix in every mode: with 90 degrees and scale 2, (5,
// 0) lands at (0, 10), even where the mode ignores rotation or scale. Only a to d differ. NO_SCALE
// turns the parent's (0, -2, 2, 0) into (0, -1, 1, 0). In the mirrored rows the parent is (-1, 0,
// 0, 1) with determinant -1; NO_SCALE keeps that, while NO_SCALE_OR_REFLECTION flips d to -1,
// which makes the determinant +1, a plain half turn.
TEST(SkelPose, ChildInheritsByTransformMode) {
    // The parent is turned 90 degrees and scaled 2 (or mirrored in x); the child sits
    // at (5, 0) with no rotation of its own.
    struct Case {
        const char* name;
        skel::TransformMode mode;
        float parentRotation, parentScaleX, parentScaleY;
        float a, b, c, d, x, y;
    } cases[] = {
        {"normal", skel::TransformMode::NORMAL, 90, 2, 2, 0, -2, 2, 0, 0, 10},
        {"only translation", skel::TransformMode::ONLY_TRANSLATION, 90, 2, 2, 1, 0, 0, 1, 0, 10},
        {"no rotation or reflection", skel::TransformMode::NO_ROTATION_OR_REFLECTION, 90, 2, 2, 2, 0, 0, 2, 0, 10},
        {"no scale", skel::TransformMode::NO_SCALE, 90, 2, 2, 0, -1, 1, 0, 0, 10},
        {"no scale or reflection", skel::TransformMode::NO_SCALE_OR_REFLECTION, 90, 2, 2, 0, -1, 1, 0, 0, 10},
        {"no scale keeps a mirror", skel::TransformMode::NO_SCALE, 0, -1, 1, -1, 0, 0, 1, -5, 0},
        {"no scale or reflection drops it", skel::TransformMode::NO_SCALE_OR_REFLECTION, 0, -1, 1, -1, 0, 0, -1, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Posed posed;
        skel::BoneData* parent = posed.build.bone("parent", nullptr, 0, 0, c.parentRotation);
        parent->scaleX = c.parentScaleX;
        parent->scaleY = c.parentScaleY;
        posed.build.bone("child", "parent", 5, 0)->transformMode = c.mode;
        skel::Skeleton::updateWorldTransform(posed.create());
        EXPECT_BONE_WORLD(posed.bone("child"), c.a, c.b, c.c, c.d, c.x, c.y);
    }
}

// Poses three nested bones, wipes their applied values, and expects updateAppliedTransform to work
// them out again from the world matrices. The child adds uneven scale and shear, so simple angle
// and length formulas for a rotated bone are not enough.
TEST(SkelPose, AppliedTransformRecoveredFromWorld) {
    Posed posed;
    posed.build.bone("root", nullptr, 3, 4, 30);
    skel::BoneData* child = posed.build.bone("child", "root", 5, -2, 40);
    child->scaleX = 2;
    child->scaleY = 0.5f;
    child->shearY = 10;
    // A negative y scale mirrors the bone. The same matrix could also be read as rotation 200 with
    // scales (-1, 1.5), so this pins the reading that keeps rotation 20 and puts the sign on
    // scaleY.
    posed.build.bone("mirror", "child", 1, 1, 20)->scaleY = -1.5f;
    skel::Skeleton::updateWorldTransform(posed.create());
    for (const char* name : {"root", "child", "mirror"}) {
        SCOPED_TRACE(name);
        skel::Bone* bone = posed.bone(name);
        const float expected[] = {bone->ax, bone->ay, bone->arotation, bone->ascaleX, bone->ascaleY, bone->ashearY};
        // Zeroed so that a function that does nothing cannot pass by leaving the old values in
        // place.
        bone->ax = bone->ay = bone->arotation = bone->ascaleX = bone->ascaleY = bone->ashearY = 0;
        // Marks the applied values as stale; the call has to set the flag back to 1 after
        // recomputing them.
        bone->appliedValid = 0;
        skel::Bone::updateAppliedTransform(bone);
        EXPECT_EQ(bone->appliedValid, 1);
        const float actual[] = {bone->ax, bone->ay, bone->arotation, bone->ascaleX, bone->ascaleY, bone->ashearY};
        // The tolerance is ten times wider than kTolerance because the values pass through the
        // matrix and back, and the angles are in degrees.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "value " << i;
    }
}

// The update cache as text: bone names and constraint kinds.
std::vector<std::string> cacheOrder(const skel::Skeleton* skeleton) {
    std::vector<std::string> order;
    // entry.type is what tells which type entry.object really points to, so each case must cast to
    // the type that matches its tag.
    for (int i = 0; i < skeleton->updateCacheCount; ++i) {
        const skel::UpdateEntry& entry = skeleton->updateCacheItems[i];
        switch (entry.type) {
            case skel::UpdateType::BONE:
                order.push_back(static_cast<skel::Bone*>(entry.object)->data->name);
                break;
            case skel::UpdateType::IK_CONSTRAINT:
                // The prefix keeps a constraint distinct from a bone of the same name. The
                // std::string is needed because two C strings cannot be joined with +.
                order.push_back("ik:" + std::string(static_cast<skel::IkConstraint*>(entry.object)->data->name));
                break;
            case skel::UpdateType::TRANSFORM_CONSTRAINT:
                order.push_back("transform:" +
                                std::string(static_cast<skel::TransformConstraint*>(entry.object)->data->name));
                break;
            case skel::UpdateType::PATH_CONSTRAINT:
                order.push_back("path:" + std::string(static_cast<skel::PathConstraint*>(entry.object)->data->name));
                break;
        }
    }
    return order;
}

// The constraints are added out of order on purpose: "arm" has order 0 and must come before
// "second" with order 1, although it was added later.
TEST(SkelUpdateCache, ConstraintsByOrderThenBonesBelowThemAgain) {
    Posed posed;
    posed.build.bone("root", nullptr);
    posed.build.bone("upper", "root");
    posed.build.bone("lower", "upper");
    posed.build.bone("hand", "lower");
    posed.build.bone("target", "root");
    posed.build.bone("other", "root");
    posed.build.ik("second", 1, {"other"}, "root");
    posed.build.ik("arm", 0, {"upper", "lower"}, "target");
    posed.build.transform("never", 1, {"hand"}, "target"); // order 1 is taken by the IK
    skel::Skeleton* skeleton = posed.create();

    // The arm IK first needs its target, which pulls in root and target, and then its first bone,
    // upper. The second IK needs other, with root already listed. The hand hangs below lower,
    // which the arm IK moves, so it may only follow ik:arm. "never" is absent because the IK with
    // the same order took its place.
    EXPECT_EQ(cacheOrder(skeleton),
              (std::vector<std::string>{"root", "target", "upper", "ik:arm", "other", "ik:second", "hand"}));
    // Must hold before the next line reads element 0, hence ASSERT rather than EXPECT.
    ASSERT_EQ(skeleton->updateCacheResetCount, 1); // the IK child is placed by the IK only
    EXPECT_STREQ(skeleton->updateCacheReset[0]->data->name, "lower");
}

// A path constraint reads the world positions of the bones that weight its path, so they have to
// be up to date before it runs. The bone "weight" is neither constrained nor the slot's bone; only
// the path's bone list leads to it.
TEST(SkelUpdateCache, PathConstraintSortsTheBonesItsWeightedPathsName) {
    Posed posed;
    posed.build.bone("root", nullptr);
    posed.build.bone("chain", "root");
    posed.build.bone("weight", "root");
    posed.build.slot("rope", "root");
    skel::Skin* skin = posed.build.skin("extra"); // not the current skin: every skin counts
    skel::PathAttachment* path = skel::PathAttachment::create("p");
    // Weighted bone lists store a count followed by that many bone indices: here 1 bone, index 2,
    // which is "weight". The leading 1 is not a reference to "chain", the bone with index 1.
    path->bones = skeltest::copyInts({1, 2});
    path->bonesCount = 2;
    skel::Skin::addAttachment(skin, 0, "p", path);
    posed.build.path("along", 0, {"chain"}, "rope");
    skel::Skeleton* skeleton = posed.create();
    // Without the path's bone list, nothing would put "weight" ahead of "chain", since it was
    // added after it.
    EXPECT_EQ(cacheOrder(skeleton), (std::vector<std::string>{"root", "weight", "chain", "path:along"}));
}

TEST(SkelSkeleton, CreateBuildsHierarchyDrawOrderAndSetupAttachments) {
    Posed posed;
    posed.build.bone("root", nullptr);
    posed.build.bone("a", "root");
    posed.build.bone("b", "root");
    posed.build.slot("back", "a", "shield");
    // No skin has an entry under this key, so the slot has to start out empty instead of failing
    // the creation.
    posed.build.slot("front", "b", "missing");
    skel::Skin* skin = posed.build.skin("default");
    skel::Attachment* shield = skel::BoundingBoxAttachment::create("shield");
    skel::Skin::addAttachment(skin, 0, "shield", shield);
    skel::Skeleton* skeleton = posed.create();

    EXPECT_EQ(skeleton->root, skeleton->bones[0]);
    ASSERT_EQ(skeleton->root->childrenCount, 2);
    // Children keep the order of the setup data, so b, the third bone, is the second child.
    EXPECT_EQ(skeleton->root->children[1], skeleton->bones[2]);
    EXPECT_EQ(skeleton->bones[2]->parent, skeleton->root);
    EXPECT_EQ(skeleton->bones[1]->a, 1); // identity until posed
    EXPECT_EQ(skeleton->drawOrder[1], skeleton->slots[1]);
    EXPECT_EQ(skeleton->slots[0]->bone, skeleton->bones[1]);
    EXPECT_EQ(skeleton->slots[0]->attachment, shield);
    EXPECT_EQ(skeleton->slots[1]->attachment, nullptr);
    EXPECT_EQ(skeleton->color.a, 1);
    EXPECT_EQ(skel::Skeleton::findSlot(skeleton, "front"), skeleton->slots[1]);
    // Bone names are matched by case: "b" exists, "B" does not.
    EXPECT_EQ(skel::Skeleton::findBone(skeleton, "B"), nullptr);
    // An invalid slot index gives null even though the key itself exists in the default skin for
    // slot 0.
    EXPECT_EQ(skel::Skeleton::getAttachmentForSlotIndex(skeleton, -1, "shield"), nullptr);
}

// Gives every test a skeleton with two slots and three skins that overlap only in part. All three
// have a hat for slot 0, but only red has a sword for slot 1. The tests compare the attachment
// pointers kept here to tell which skin a slot was filled from. No skin is set at the start, so
// lookups begin with the default skin alone.
class SkelSkins : public ::testing::Test {
protected:
    void SetUp() override {
        posed.build.bone("root", nullptr);
        posed.build.slot("head", "root", "hat");
        posed.build.slot("hand", "root", "sword");
        defaults = posed.build.skin("default");
        red = posed.build.skin("red");
        blue = posed.build.skin("blue");
        defaultHat = add(defaults, 0, "hat");
        redHat = add(red, 0, "hat");
        redSword = add(red, 1, "sword");
        blueHat = add(blue, 0, "hat");
        // Comes last because creation fills the slots from their setup attachment names: the head
        // gets the default hat, and the hand stays empty since the default skin has no sword.
        posed.create();
    }
    // The skin owns the attachment after this; the returned pointer is for comparison and must not
    // be disposed by the test.
    skel::Attachment* add(skel::Skin* skin, int slot, const char* key) {
        skel::Attachment* attachment = skel::BoundingBoxAttachment::create(key);
        skel::Skin::addAttachment(skin, slot, key, attachment);
        return attachment;
    }
    skel::Slot* slot(int index) const { return posed.skeleton->slots[index]; }

    Posed posed;
    skel::Skin *defaults = nullptr, *red = nullptr, *blue = nullptr;
    skel::Attachment *defaultHat = nullptr, *redHat = nullptr, *redSword = nullptr, *blueHat = nullptr;
};

// The first skin set on a skeleton fills the slots by their setup names. A later switch only
// replaces attachments that the old skin supplied and the new skin also has.
TEST_F(SkelSkins, FirstSkinFillsSetupAttachmentsThenSwitchFollowsShownOnes) {
    skel::Skeleton* skeleton = posed.skeleton;
    EXPECT_EQ(slot(0)->attachment, defaultHat);
    EXPECT_EQ(slot(1)->attachment, nullptr);
    ASSERT_TRUE(skel::Skeleton::setSkinByName(skeleton, "red"));
    EXPECT_EQ(skeleton->skin, red);
    EXPECT_EQ(slot(0)->attachment, redHat);
    EXPECT_EQ(slot(1)->attachment, redSword);
    EXPECT_EQ(skel::Skeleton::getAttachmentForSlotIndex(skeleton, 0, "hat"), redHat);

    // The hand shows something the red skin did not put there: it stays. Blue has no
    // sword either, so the sword stays too.
    skel::Attachment* foreign = skel::BoundingBoxAttachment::create("foreign");
    // No skin holds this attachment, so the switch to blue cannot match it against an entry of
    // red.
    skel::Slot::setAttachment(slot(1), foreign);
    skel::Skeleton::setSkin(skeleton, blue);
    EXPECT_EQ(slot(0)->attachment, blueHat);
    EXPECT_EQ(slot(1)->attachment, foreign);
    // Blue is current here, so going to red leaves the sword alone, as it is no entry of blue.
    // Going back to blue finds it in red but has no replacement, so it stays again.
    skel::Slot::setAttachment(slot(1), redSword);
    skel::Skeleton::setSkin(skeleton, red);
    skel::Skeleton::setSkin(skeleton, blue);
    EXPECT_EQ(slot(1)->attachment, redSword);
    // Showing an attachment and finding it are separate: neither blue nor the default skin has a
    // sword, although the hand still shows one.
    EXPECT_EQ(skel::Skeleton::getAttachmentForSlotIndex(skeleton, 1, "sword"), nullptr);
    // The slot lets go first so that the skeleton does not point to a disposed attachment. The
    // test disposes it itself because no skin owns it.
    skel::Slot::setAttachment(slot(1), nullptr);
    skel::Attachment::dispose(foreign);
}

// A miss returns false and keeps the current skin. A null name counts as a valid request for no
// skin and returns true, yet the slots go on showing what they had; only lookups fall back to the
// default skin.
TEST_F(SkelSkins, UnknownSkinNameChangesNothingAndNoneClearsOnlyTheSkin) {
    skel::Skeleton* skeleton = posed.skeleton;
    skel::Skeleton::setSkin(skeleton, red);
    EXPECT_FALSE(skel::Skeleton::setSkinByName(skeleton, "Red"));
    EXPECT_EQ(skeleton->skin, red);
    EXPECT_EQ(slot(0)->attachment, redHat);
    EXPECT_TRUE(skel::Skeleton::setSkinByName(skeleton, nullptr));
    EXPECT_EQ(skeleton->skin, nullptr);
    EXPECT_EQ(slot(0)->attachment, redHat);
    EXPECT_EQ(skel::Skeleton::getAttachmentForSlotIndex(skeleton, 0, "hat"), defaultHat);
}

TEST_F(SkelSkins, SetAttachmentStampsTimeAndClearsDeformOnlyOnChange) {
    skel::Skeleton* skeleton = posed.skeleton;
    // Moves the skeleton's clock to 1.5, the value a real attachment change should stamp on the
    // slot.
    skel::Skeleton::update(skeleton, 1.5f);
    skel::Slot* head = slot(0);
    // Pretends that four deform values are active. They belong to the shown attachment, so they
    // must survive setting the same one and be dropped for another.
    head->attachmentVerticesCount = 4;
    skel::Slot::setAttachment(head, defaultHat); // already shown
    EXPECT_EQ(head->attachmentVerticesCount, 4);
    EXPECT_EQ(head->attachmentTime, 0);
    skel::Slot::setAttachment(head, redHat);
    EXPECT_EQ(head->attachmentVerticesCount, 0);
    EXPECT_EQ(head->attachmentTime, 1.5f);

    head->color.g = 0;
    // Restores the colour from the slot data and resolves the setup name "hat" again. With no skin
    // set, that gives the default hat in place of the red one.
    skel::Slot::setToSetupPose(head);
    EXPECT_EQ(head->color.g, 1);
    EXPECT_EQ(head->attachment, defaultHat);
}

// The dark colour is optional, so a slot has one only if its data does, and code that reads it
// must check for null first.
TEST(SkelSlot, DarkColourFollowsTheData) {
    Posed posed;
    posed.build.bone("root", nullptr);
    skel::SlotData* tinted = posed.build.slot("tinted", "root");
    tinted->darkColor = skel::Color::create();
    skel::Color::setFromFloats(tinted->darkColor, 0.25f, 0.5f, 0.75f, 1);
    posed.build.slot("plain", "root");
    skel::Skeleton* skeleton = posed.create();
    ASSERT_NE(skeleton->slots[0]->darkColor, nullptr);
    EXPECT_EQ(skeleton->slots[0]->darkColor->b, 0.75f);
    EXPECT_EQ(skeleton->slots[1]->darkColor, nullptr);
}

} // namespace
