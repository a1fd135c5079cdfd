/*
 * Supplies the setup records, array copies and matrix check that the skeleton tests share.
 * DataBuilder looks up parents, bones and targets by name in what has been added so far, so a
 * record must be added before another one refers to it. Records and arrays come from the runtime's
 * own functions, so its dispose functions can release them.
 */
#pragma once

// Builds small skeleton setup data by hand for the pose and attachment tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"

namespace skeltest {

// Appends to a count + runtime-allocated list, as the reader leaves them.
template <typename T>
void append(T**& list, int& count, T* item) {
    // The list and the count are taken by reference and change together. The block may move when
    // it grows, so do not hold on to the list pointer across calls; the items themselves stay
    // where they are.
    list = static_cast<T**>(skel::skelRealloc(list, sizeof(T*) * static_cast<size_t>(count + 1)));
    list[count++] = item;
}

// Has no destructor: whoever uses the builder must dispose data exactly once. The add methods
// return the new record so that a test can set further fields, but the record belongs to data.
struct DataBuilder {
    skel::SkeletonData* data = skel::SkeletonData::create();

    // The index is the count before the append, so the first bone gets 0 and the next 1. A parent
    // name that is not found gives null, which makes the bone a root without any error.
    skel::BoneData* bone(const char* name, const char* parent, float x = 0, float y = 0, float rotation = 0,
                         float length = 0) {
        skel::BoneData* b = skel::BoneData::create(data->bonesCount, name,
                                                   parent ? skel::SkeletonData::findBone(data, parent) : nullptr);
        b->x = x;
        b->y = y;
        b->rotation = rotation;
        b->length = length;
        append(data->bones, data->bonesCount, b);
        return b;
    }

    // The attachment is only a name here; it is looked up in the skins when a skeleton is created
    // or reset.
    skel::SlotData* slot(const char* name, const char* bone, const char* attachment = nullptr) {
        skel::SlotData* s = skel::SlotData::create(data->slotsCount, name, skel::SkeletonData::findBone(data, bone));
        skel::SlotData::setAttachmentName(s, attachment);
        append(data->slots, data->slotsCount, s);
        return s;
    }

    skel::Skin* skin(const char* name) {
        skel::Skin* s = skel::Skin::create(name);
        append(data->skins, data->skinsCount, s);
        // Only the exact name "default" is recorded as the default skin, which stays in the normal
        // skin list as well.
        if (std::string(name) == "default") data->defaultSkin = s;
        return s;
    }

    // Works for all three constraint kinds since each has a bones list and a bonesCount. A
    // misspelt bone name would put a null in the list, so the names must exist.
    template <typename T>
    void constrain(T* constraint, std::initializer_list<const char*> bones) {
        for (const char* name : bones)
            append(constraint->bones, constraint->bonesCount, skel::SkeletonData::findBone(data, name));
    }

    // The bones go from parent to child, as in {"upper", "lower"}. The order value, not the order
    // of these calls, decides when the constraint runs.
    skel::IkConstraintData* ik(const char* name, int order, std::initializer_list<const char*> bones,
                               const char* target) {
        skel::IkConstraintData* c = skel::IkConstraintData::create(name);
        c->order = order;
        constrain(c, bones);
        c->target = skel::SkeletonData::findBone(data, target);
        append(data->ikConstraints, data->ikConstraintsCount, c);
        return c;
    }

    skel::TransformConstraintData* transform(const char* name, int order, std::initializer_list<const char*> bones,
                                             const char* target) {
        skel::TransformConstraintData* c = skel::TransformConstraintData::create(name);
        c->order = order;
        constrain(c, bones);
        c->target = skel::SkeletonData::findBone(data, target);
        append(data->transformConstraints, data->transformConstraintsCount, c);
        return c;
    }

    // Unlike the other two constraints, the target is a slot, because the path is an attachment
    // shown in a slot. Add the slot first.
    skel::PathConstraintData* path(const char* name, int order, std::initializer_list<const char*> bones,
                                   const char* targetSlot) {
        skel::PathConstraintData* c = skel::PathConstraintData::create(name);
        c->order = order;
        constrain(c, bones);
        c->target = skel::SkeletonData::findSlot(data, targetSlot);
        append(data->pathConstraints, data->pathConstraintsCount, c);
        return c;
    }
};

// The block carries no length, so the caller must set the matching count field: six floats go with
// verticesCount = 6.
inline float* copyFloats(std::initializer_list<float> values) {
    float* copy = static_cast<float*>(skel::skelMalloc(sizeof(float) * values.size(), "test", __LINE__));
    int i = 0;
    for (float v : values) copy[i++] = v;
    return copy;
}

// Same contract as copyFloats, used for bone lists.
inline int* copyInts(std::initializer_list<int> values) {
    int* copy = static_cast<int*>(skel::skelMalloc(sizeof(int) * values.size(), "test", __LINE__));
    int i = 0;
    for (int v : values) copy[i++] = v;
    return copy;
}

// An exact comparison would fail, as the cosine of 90 degrees in float comes out as a tiny
// non-zero number rather than 0.
constexpr float kTolerance = 1e-4f;

} // namespace skeltest

// World matrix and position of a bone, element by element.
#define EXPECT_BONE_WORLD(bone, A, B, C, D, X, Y)                      \
    do {                                                               \
        EXPECT_NEAR((bone)->a, (A), skeltest::kTolerance) << "a";      \
        EXPECT_NEAR((bone)->b, (B), skeltest::kTolerance) << "b";      \
        EXPECT_NEAR((bone)->c, (C), skeltest::kTolerance) << "c";      \
        EXPECT_NEAR((bone)->d, (D), skeltest::kTolerance) << "d";      \
        EXPECT_NEAR((bone)->worldX, (X), skeltest::kTolerance) << "x"; \
        EXPECT_NEAR((bone)->worldY, (Y), skeltest::kTolerance) << "y"; \
    } while (0)
