/*
 * Builds a posed skeleton from shared data and works out the order in which its bones and
 * constraints are computed. The sort helpers append entries to one update cache, using each bone's
 * sorted flag to tell whether its transform is already up to date at that point in the list. A
 * constraint clears that flag on the bones below those it moves, so they are entered after it.
 * Each frame, updateWorldTransform simply replays the list, so updateCache must run again when
 * constraint orders, targets or bone lists change. The skin functions at the end choose what the
 * slots show and leave the cache as it is.
 */
#include "ember/editor-support/skeleton/Skeleton.h"

#include <cstring>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraint.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PathConstraint.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/TransformConstraint.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"

namespace skel {
namespace {
// Grows by doubling. The capacity reserved by updateCache has one place per bone and constraint,
// but a bone whose flag was cleared by sortReset can be entered a second time, so the list can
// outgrow it.
void addToCache(Skeleton* skeleton, UpdateType type, void* object) {
    if (skeleton->updateCacheCount == skeleton->updateCacheCapacity) {
        skeleton->updateCacheCapacity = skeleton->updateCacheCapacity > 0 ? skeleton->updateCacheCapacity * 2 : 4;
        skeleton->updateCacheItems =
            SKEL_REALLOC(skeleton->updateCacheItems, UpdateEntry, skeleton->updateCacheCapacity);
    }
    skeleton->updateCacheItems[skeleton->updateCacheCount].type = type;
    skeleton->updateCacheItems[skeleton->updateCacheCount].object = object;
    ++skeleton->updateCacheCount;
}

// Collects bones that a constraint works on without a BONE entry before it. For these,
// updateWorldTransform copies the local pose into the applied fields at the start of each pass.
void addToReset(Skeleton* skeleton, Bone* bone) {
    if (skeleton->updateCacheResetCount == skeleton->updateCacheResetCapacity) {
        skeleton->updateCacheResetCapacity =
            skeleton->updateCacheResetCapacity > 0 ? skeleton->updateCacheResetCapacity * 2 : 4;
        skeleton->updateCacheReset =
            SKEL_REALLOC(skeleton->updateCacheReset, Bone*, skeleton->updateCacheResetCapacity);
    }
    skeleton->updateCacheReset[skeleton->updateCacheResetCount++] = bone;
}

// The sorted flag cannot answer this question: sortIkConstraint marks its child bone as sorted
// without entering it.
bool isInCache(const Skeleton* skeleton, const Bone* bone) {
    for (int i = 0; i < skeleton->updateCacheCount; ++i)
        if (skeleton->updateCacheItems[i].object == bone) return true;
    return false;
}

// Enters a bone after its ancestors, because a world transform builds on the parent's. The flag
// stops a second entry until sortReset clears it, so callers may pass the same bone repeatedly;
// null is ignored.
void sortBone(Skeleton* skeleton, Bone* bone) {
    if (!bone || bone->sorted) return;
    if (bone->parent) sortBone(skeleton, bone->parent);
    bone->sorted = 1;
    addToCache(skeleton, UpdateType::BONE, bone);
}

// Lets the bones below a constrained bone be sorted again after the constraint.
void sortReset(Bone** bones, int count) {
    for (int i = 0; i < count; ++i) {
        Bone* bone = bones[i];
        // The descent ends at an unsorted bone, whose own children keep the flags they have.
        if (!bone || !bone->sorted) continue;
        sortReset(bone->children, bone->childrenCount);
        bone->sorted = 0;
    }
}

// Enters the target and the first bone, then the constraint, then leaves the bones below to be
// entered later. For root > thigh > shin > foot with a target under root and the constraint on
// thigh and shin, the cache becomes root, target, thigh, constraint, foot, while shin goes to the
// reset list.
void sortIkConstraint(Skeleton* skeleton, IkConstraint* constraint) {
    if (constraint->bonesCount <= 0) return;
    sortBone(skeleton, constraint->target);
    Bone* parent = constraint->bones[0];
    sortBone(skeleton, parent);
    Bone* child = constraint->bones[constraint->bonesCount - 1];
    // With one bone, child and parent are the same bone, which sortBone has already handled. In a
    // longer chain the last bone may have no entry yet, so its applied pose has to be refreshed
    // separately.
    if (constraint->bonesCount > 1 && child && !isInCache(skeleton, child)) addToReset(skeleton, child);
    addToCache(skeleton, UpdateType::IK_CONSTRAINT, constraint);
    if (parent) sortReset(parent->children, parent->childrenCount);
    // The reset above also cleared this bone. Marking it again keeps a later BONE entry from
    // recomputing it from its local pose after the constraint has run.
    if (child) child->sorted = 1;
}

// Target and constrained bones are entered first, then the constraint, and the bones below are
// released so that they follow the changed parents.
void sortTransformConstraint(Skeleton* skeleton, TransformConstraint* constraint) {
    sortBone(skeleton, constraint->target);
    for (int i = 0; i < constraint->bonesCount; ++i) {
        Bone* bone = constraint->bones[i];
        sortBone(skeleton, bone);
        // sortBone has just run, so the bone is absent from the cache only if an earlier IK
        // constraint marked it as sorted without entering it.
        if (constraint->data->local && bone && !isInCache(skeleton, bone)) addToReset(skeleton, bone);
    }
    addToCache(skeleton, UpdateType::TRANSFORM_CONSTRAINT, constraint);
    for (int i = 0; i < constraint->bonesCount; ++i)
        if (Bone* bone = constraint->bones[i]) sortReset(bone->children, bone->childrenCount);
    // Needs its own loop after all resets. When one constrained bone is the parent of another,
    // resetting the parent's children clears the flag of the other, and a single loop could leave
    // it cleared.
    for (int i = 0; i < constraint->bonesCount; ++i)
        if (Bone* bone = constraint->bones[i]) bone->sorted = 1;
}

// Enters the bones a path's shape depends on: those in its weight list, or the slot's bone when it
// has none. Attachments of other types are ignored.
void sortPathAttachment(Skeleton* skeleton, Attachment* attachment, Bone* slotBone) {
    if (!attachment || attachment->type != AttachmentType::PATH) return;
    const PathAttachment* path = static_cast<PathAttachment*>(attachment);
    if (!path->bones) {
        sortBone(skeleton, slotBone);
        return;
    }
    const int* bones = path->bones;
    for (int i = 0; i < path->bonesCount;) {
        // The list is a series of groups, each a count followed by that many bone indices. {2, 4,
        // 5, 1, 4} reads as bones 4 and 5, then bone 4. The added bound on bonesCount keeps a
        // count that is too large from running past the end.
        int n = bones[i++];
        for (n += i; i < n && i < path->bonesCount; ++i) {
            const int boneIndex = bones[i];
            if (boneIndex >= 0 && boneIndex < skeleton->bonesCount) sortBone(skeleton, skeleton->bones[boneIndex]);
        }
    }
}

void sortPathSkin(Skeleton* skeleton, const Skin* skin, int slotIndex, Bone* slotBone) {
    if (!skin) return;
    for (const SkinEntry* entry = skin->entries; entry; entry = entry->next)
        if (entry->slotIndex == slotIndex) sortPathAttachment(skeleton, entry->attachment, slotBone);
}

// Bones that shape the path must be up to date before the constraint reads it, and the constrained
// bones too. The end works as in sortTransformConstraint.
void sortPathConstraint(Skeleton* skeleton, PathConstraint* constraint) {
    Slot* slot = constraint->target;
    if (slot) {
        const int slotIndex = slot->data->index;
        Bone* slotBone = slot->bone;
        const SkeletonData* data = skeleton->data;
        // setSkin does not rebuild the cache, so the paths that every skin holds for this slot are
        // considered, not just the one shown now. Visiting a skin twice adds nothing, as its bones
        // are already flagged.
        sortPathSkin(skeleton, skeleton->skin, slotIndex, slotBone);
        if (data->defaultSkin && data->defaultSkin != skeleton->skin)
            sortPathSkin(skeleton, data->defaultSkin, slotIndex, slotBone);
        for (int i = 0; i < data->skinsCount; ++i) sortPathSkin(skeleton, data->skins[i], slotIndex, slotBone);
        // The attachment shown at the moment need not come from a skin.
        sortPathAttachment(skeleton, slot->attachment, slotBone);
    }
    for (int i = 0; i < constraint->bonesCount; ++i) sortBone(skeleton, constraint->bones[i]);
    addToCache(skeleton, UpdateType::PATH_CONSTRAINT, constraint);
    for (int i = 0; i < constraint->bonesCount; ++i)
        if (Bone* bone = constraint->bones[i]) sortReset(bone->children, bone->childrenCount);
    for (int i = 0; i < constraint->bonesCount; ++i)
        if (Bone* bone = constraint->bones[i]) bone->sorted = 1;
}

template <typename T>
T* findByDataName(T* const* items, int count, const char* name) {
    // A null name finds nothing; otherwise the first item with exactly this name wins, case
    // included.
    if (!name) return nullptr;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(items[i]->data->name, name) == 0) return items[i];
    return nullptr;
}
} // namespace

// Builds bones, then slots, then constraints, as each step looks up objects made by the one before
// or is handed the skeleton holding them. The cache comes last because it reads all of them.
Skeleton* Skeleton::create(SkeletonData* data) {
    Skeleton* skeleton = SKEL_NEW(Skeleton);
    skeleton->data = data;

    skeleton->bonesCount = data->bonesCount;
    skeleton->bones = data->bonesCount > 0 ? SKEL_CALLOC(Bone*, data->bonesCount) : nullptr;
    // Child lists take three passes: count the children, allocate each list at its exact size,
    // then fill it.
    int* childCounts = data->bonesCount > 0 ? SKEL_CALLOC(int, data->bonesCount) : nullptr;
    for (int i = 0; i < data->bonesCount; ++i) {
        BoneData* boneData = data->bones[i];
        Bone* parent = nullptr;
        // A parent must precede its children; anything else is treated as a root.
        if (boneData->parent && boneData->parent->index >= 0 && boneData->parent->index < i) {
            parent = skeleton->bones[boneData->parent->index];
            ++childCounts[boneData->parent->index];
        }
        skeleton->bones[i] = Bone::create(boneData, skeleton, parent);
    }
    for (int i = 0; i < data->bonesCount; ++i) {
        Bone* bone = skeleton->bones[i];
        bone->children = childCounts[i] > 0 ? SKEL_CALLOC(Bone*, childCounts[i]) : nullptr;
    }
    for (int i = 0; i < data->bonesCount; ++i) {
        Bone* bone = skeleton->bones[i];
        // childrenCount serves as the write position here and ends equal to the count taken above,
        // so it has to start at 0.
        if (bone->parent) bone->parent->children[bone->parent->childrenCount++] = bone;
    }
    SKEL_FREE(childCounts);
    skeleton->root = data->bonesCount > 0 ? skeleton->bones[0] : nullptr;

    skeleton->slotsCount = data->slotsCount;
    skeleton->slots = data->slotsCount > 0 ? SKEL_CALLOC(Slot*, data->slotsCount) : nullptr;
    skeleton->drawOrder = data->slotsCount > 0 ? SKEL_CALLOC(Slot*, data->slotsCount) : nullptr;
    for (int i = 0; i < data->slotsCount; ++i) {
        SlotData* slotData = data->slots[i];
        const int boneIndex = slotData->boneData ? slotData->boneData->index : -1;
        // A slot without a usable bone index hangs from the root, which is null in a skeleton
        // without bones.
        Bone* bone = boneIndex >= 0 && boneIndex < skeleton->bonesCount ? skeleton->bones[boneIndex] : skeleton->root;
        skeleton->slots[i] = Slot::create(slotData, bone);
        // The draw order starts as the slot order and shares the same Slot objects.
        skeleton->drawOrder[i] = skeleton->slots[i];
    }

    skeleton->ikConstraintsCount = data->ikConstraintsCount;
    skeleton->ikConstraints =
        data->ikConstraintsCount > 0 ? SKEL_CALLOC(IkConstraint*, data->ikConstraintsCount) : nullptr;
    for (int i = 0; i < data->ikConstraintsCount; ++i)
        skeleton->ikConstraints[i] = IkConstraint::create(data->ikConstraints[i], skeleton);

    skeleton->transformConstraintsCount = data->transformConstraintsCount;
    skeleton->transformConstraints = data->transformConstraintsCount > 0
                                         ? SKEL_CALLOC(TransformConstraint*, data->transformConstraintsCount)
                                         : nullptr;
    for (int i = 0; i < data->transformConstraintsCount; ++i)
        skeleton->transformConstraints[i] = TransformConstraint::create(data->transformConstraints[i], skeleton);

    skeleton->pathConstraintsCount = data->pathConstraintsCount;
    skeleton->pathConstraints =
        data->pathConstraintsCount > 0 ? SKEL_CALLOC(PathConstraint*, data->pathConstraintsCount) : nullptr;
    for (int i = 0; i < data->pathConstraintsCount; ++i)
        skeleton->pathConstraints[i] = PathConstraint::create(data->pathConstraints[i], skeleton);

    Color::setFromFloats(&skeleton->color, 1, 1, 1, 1);
    updateCache(skeleton);
    return skeleton;
}

// Accepts null. The data and the current skin are left alone, as the skeleton merely refers to
// them.
void Skeleton::dispose(Skeleton* skeleton) {
    if (!skeleton) return;
    SKEL_FREE(skeleton->updateCacheItems);
    SKEL_FREE(skeleton->updateCacheReset);
    for (int i = 0; i < skeleton->bonesCount; ++i) Bone::dispose(skeleton->bones[i]);
    SKEL_FREE(skeleton->bones);
    for (int i = 0; i < skeleton->slotsCount; ++i) Slot::dispose(skeleton->slots[i]);
    SKEL_FREE(skeleton->slots);
    for (int i = 0; i < skeleton->ikConstraintsCount; ++i) IkConstraint::dispose(skeleton->ikConstraints[i]);
    SKEL_FREE(skeleton->ikConstraints);
    for (int i = 0; i < skeleton->transformConstraintsCount; ++i)
        TransformConstraint::dispose(skeleton->transformConstraints[i]);
    SKEL_FREE(skeleton->transformConstraints);
    for (int i = 0; i < skeleton->pathConstraintsCount; ++i) PathConstraint::dispose(skeleton->pathConstraints[i]);
    SKEL_FREE(skeleton->pathConstraints);
    // Just the array: its slots were disposed of through the slots list.
    SKEL_FREE(skeleton->drawOrder);
    SKEL_FREE(skeleton);
}

void Skeleton::updateCache(Skeleton* skeleton) {
    // create calls this before either list was assigned, which relies on SKEL_NEW returning zeroed
    // memory.
    SKEL_FREE(skeleton->updateCacheItems);
    SKEL_FREE(skeleton->updateCacheReset);
    const int constraintsCount =
        skeleton->ikConstraintsCount + skeleton->transformConstraintsCount + skeleton->pathConstraintsCount;
    skeleton->updateCacheCapacity = skeleton->bonesCount + constraintsCount;
    skeleton->updateCacheCount = 0;
    skeleton->updateCacheItems =
        skeleton->updateCacheCapacity > 0 ? SKEL_CALLOC(UpdateEntry, skeleton->updateCacheCapacity) : nullptr;
    skeleton->updateCacheResetCapacity = skeleton->bonesCount;
    skeleton->updateCacheResetCount = 0;
    skeleton->updateCacheReset =
        skeleton->updateCacheResetCapacity > 0 ? SKEL_CALLOC(Bone*, skeleton->updateCacheResetCapacity) : nullptr;
    // Flags left from an earlier build would make sortBone skip bones that the new list lacks.
    for (int i = 0; i < skeleton->bonesCount; ++i) skeleton->bones[i]->sorted = 0;

    // One constraint per order value: IK first, then transform, then path.
    for (int order = 0; order < constraintsCount; ++order) {
        // Order values are expected to be distinct and to run from 0 to constraintsCount - 1: two
        // IK constraints and one path constraint use 0, 1 and 2 between them. A constraint is
        // entered when its value comes up, whatever its place in its array.
        bool found = false;
        for (int i = 0; i < skeleton->ikConstraintsCount && !found; ++i) {
            IkConstraint* constraint = skeleton->ikConstraints[i];
            if (constraint->data->order == order) {
                sortIkConstraint(skeleton, constraint);
                found = true;
            }
        }
        for (int i = 0; i < skeleton->transformConstraintsCount && !found; ++i) {
            TransformConstraint* constraint = skeleton->transformConstraints[i];
            if (constraint->data->order == order) {
                sortTransformConstraint(skeleton, constraint);
                found = true;
            }
        }
        for (int i = 0; i < skeleton->pathConstraintsCount && !found; ++i) {
            PathConstraint* constraint = skeleton->pathConstraints[i];
            if (constraint->data->order == order) {
                sortPathConstraint(skeleton, constraint);
                found = true;
            }
        }
    }
    // Picks up the bones no constraint needed and those released by sortReset, which may thus get
    // a second entry after the constraint that moved their parent.
    for (int i = 0; i < skeleton->bonesCount; ++i) sortBone(skeleton, skeleton->bones[i]);
}

void Skeleton::updateWorldTransform(Skeleton* skeleton) {
    // Must come before the cache is replayed: the constraints would otherwise meet applied values
    // left from the previous pass.
    for (int i = 0; i < skeleton->updateCacheResetCount; ++i) {
        Bone* bone = skeleton->updateCacheReset[i];
        bone->ax = bone->x;
        bone->ay = bone->y;
        bone->arotation = bone->rotation;
        bone->ascaleX = bone->scaleX;
        bone->ascaleY = bone->scaleY;
        bone->ashearX = bone->shearX;
        bone->ashearY = bone->shearY;
        bone->appliedValid = 1;
    }
    // The order of entries carries the dependencies, so the loop must not be reordered or split by
    // type.
    for (int i = 0; i < skeleton->updateCacheCount; ++i) {
        const UpdateEntry& entry = skeleton->updateCacheItems[i];
        switch (entry.type) {
            case UpdateType::BONE:
                Bone::updateWorldTransform(static_cast<Bone*>(entry.object));
                break;
            case UpdateType::IK_CONSTRAINT:
                IkConstraint::apply(static_cast<IkConstraint*>(entry.object));
                break;
            case UpdateType::PATH_CONSTRAINT:
                PathConstraint::apply(static_cast<PathConstraint*>(entry.object));
                break;
            case UpdateType::TRANSFORM_CONSTRAINT:
                TransformConstraint::apply(static_cast<TransformConstraint*>(entry.object));
                break;
        }
    }
}

void Skeleton::update(Skeleton* skeleton, float delta) { skeleton->time += delta; }

Bone* Skeleton::findBone(const Skeleton* skeleton, const char* name) {
    return findByDataName(skeleton->bones, skeleton->bonesCount, name);
}

Slot* Skeleton::findSlot(const Skeleton* skeleton, const char* name) {
    return findByDataName(skeleton->slots, skeleton->slotsCount, name);
}

bool Skeleton::setSkinByName(Skeleton* skeleton, const char* skinName) {
    if (!skinName) {
        setSkin(skeleton, nullptr);
        return true;
    }
    Skin* skin = SkeletonData::findSkin(skeleton->data, skinName);
    // An unknown name leaves the current skin in place.
    if (!skin) return false;
    setSkin(skeleton, skin);
    return true;
}

// With a skin already set, the swap is left to Skin::attachAll. Without one, each slot gets the
// new skin's attachment under its setup name, and a slot the skin has nothing for keeps what it
// shows. Passing null clears the skin pointer but does not touch the slots.
void Skeleton::setSkin(Skeleton* skeleton, Skin* skin) {
    if (skin) {
        if (skeleton->skin) {
            Skin::attachAll(skin, skeleton, skeleton->skin);
        } else {
            for (int i = 0; i < skeleton->slotsCount; ++i) {
                Slot* slot = skeleton->slots[i];
                const char* name = slot->data->attachmentName;
                if (!name) continue;
                Attachment* attachment = Skin::getAttachment(skin, i, name);
                if (attachment) Slot::setAttachment(slot, attachment);
            }
        }
    }
    skeleton->skin = skin;
}

// An index of -1 stands for no slot. The default skin is asked when the current skin is unset or
// has no such attachment.
Attachment* Skeleton::getAttachmentForSlotIndex(const Skeleton* skeleton, int slotIndex, const char* name) {
    if (slotIndex == -1 || !name) return nullptr;
    if (skeleton->skin) {
        Attachment* attachment = Skin::getAttachment(skeleton->skin, slotIndex, name);
        if (attachment) return attachment;
    }
    if (skeleton->data->defaultSkin) return Skin::getAttachment(skeleton->data->defaultSkin, slotIndex, name);
    return nullptr;
}

} // namespace skel
