/*
 * Samples keyed tracks at a given time and writes the result into a skeleton's bones, slots, draw
 * order and constraints, or collects the events passed. A create function builds a timeline with
 * its own function table, setFrame fills its keys, and Timeline::apply goes through that table to
 * the matching apply function. That function finds the neighbouring keys with binarySearch, shapes
 * the progress with getCurvePercent where the timeline has curves, and mixes blendable values by
 * alpha from the setup or current pose. Keys must be in ascending time order, because the searches
 * rely on it. An Animation owns its timelines and disposes them through the same table.
 */
#include "ember/editor-support/skeleton/Animation.h"

#include <cmath>
#include <cstring>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraint.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PathConstraint.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/TransformConstraint.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {
namespace {
// Keeps the timeline type above the low 24 bits of a property id and the bone, slot or constraint
// index inside them: a type value of 2 with index 5 gives 2 * 16777216 + 5 = 33554437. An index of
// 16777216 or more would run into the type part.
constexpr int kPropertyShift = 1 << 24;
// Past any animation time: replays an event timeline to its end after a loop wraps.
constexpr float kTimeMax = 2147483648.0f;

// Keyed timelines share one layout after the curve table; this reads it for any kind.
template <typename T>
float segmentPercent(const T* timeline, int frame, int entries, float time) {
    // `frame` is the float offset of the key after time, not a key number. Offset 6 with 3 entries
    // is key 2, and the curve between keys 1 and 2 is segment 6 / 3 - 1 = 1.
    const float* frames = timeline->frames;
    float frameTime = frames[frame];
    // With keys at 1 and 3 and time 1.5 the progress is 1 - (-1.5 / -2) = 0.25. The divisor is not
    // zero, because the previous key is at or before time and this one is after it.
    return CurveTimeline::getCurvePercent(timeline, frame / entries - 1,
                                          1 - (time - frameTime) / (frames[frame - entries] - frameTime));
}

// Values of the frame at `frame`, interpolated from the previous one when time lies inside.
template <typename T, int N>
void keyedValues(const T* timeline, float time, float (&out)[N]) {
    // One key is its time followed by N values, so the timeline must have been created with N + 1
    // entries per key. The caller has to deal with a time before the first key; nothing here does.
    constexpr int entries = N + 1;
    const float* frames = timeline->frames;
    // At or past the last key its values hold. Leaving here also keeps binarySearch within its
    // contract, since it needs a key later than time to return.
    if (time >= frames[timeline->framesCount - entries]) {
        for (int i = 0; i < N; ++i) out[i] = frames[timeline->framesCount - entries + 1 + i];
        return;
    }
    int frame = binarySearch(frames, timeline->framesCount, time, entries);
    float percent = segmentPercent(timeline, frame, entries, time);
    // Offset 0 of a key is its time, hence the + 1. From 10 to 20 at percent 0.25 the result is
    // 12.5.
    for (int i = 0; i < N; ++i) {
        float prev = frames[frame - entries + 1 + i];
        out[i] = prev + (frames[frame + 1 + i] - prev) * percent;
    }
}

// Counterpart of createKeyed, instantiated for the same type so that `frames` is reached through
// the concrete struct. The struct is freed last because both earlier steps still read it.
template <typename T>
void disposeKeyed(Timeline* timeline) {
    T* self = static_cast<T*>(timeline);
    SKEL_FREE(self->frames);
    CurveTimeline::deinit(self);
    SKEL_FREE(self);
}

// Shared construction for timelines that keep all their keys in one float array. `entries` counts
// the floats of a key including its time. The dispose function is picked here rather than passed
// in, so the allocation and its release stay matched for each T.
template <typename T>
T* createKeyed(int frameCount, int entries, TimelineType type,
               void (*apply)(const Timeline*, Skeleton*, float, float, Event**, int*, float, MixPose, MixDirection),
               int (*getPropertyId)(const Timeline*)) {
    T* self = SKEL_NEW(T);
    CurveTimeline::init(self, type, frameCount, disposeKeyed<T>, apply, getPropertyId);
    // A negative count becomes zero keys. `frames` is then null, and the apply functions return on
    // framesCount == 0 before touching it, so an empty timeline can be applied and disposed.
    if (frameCount < 0) frameCount = 0;
    // framesCount counts floats, not keys: 4 rotation keys of 2 entries give 8. The offsets used
    // by the apply functions and binarySearch are in the same unit.
    self->framesCount = frameCount * entries;
    self->frames = self->framesCount ? SKEL_CALLOC(float, self->framesCount) : nullptr;
    return self;
}

// ---- bone timelines

void applyRotate(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                 MixPose pose, MixDirection) {
    const RotateTimeline* self = static_cast<const RotateTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Bone* bone = skeleton->bones[self->boneIndex];
    const float setup = bone->data->rotation;
    const float* frames = self->frames;
    // Before the first key the target is the setup rotation: taken at once for SETUP, otherwise
    // approached by alpha. Wrapping the difference makes the blend turn the short way: from 350
    // toward 10 the difference -340 becomes 20, so alpha 0.5 gives 360 rather than 180.
    if (time < frames[0]) {
        if (pose == MixPose::SETUP)
            bone->rotation = setup;
        else
            bone->rotation += wrapAngle(setup - bone->rotation) * alpha;
        return;
    }
    // A key is time then degrees, so the last float of the array is the last key's rotation, an
    // offset from setup.
    if (time >= frames[self->framesCount - RotateTimeline::ENTRIES]) {
        float degrees = frames[self->framesCount - 1];
        if (pose == MixPose::SETUP)
            bone->rotation = setup + degrees * alpha;
        else
            bone->rotation += wrapAngle(setup + degrees - bone->rotation) * alpha;
        return;
    }
    // The offset points at the next key's time, so frame - 1 is the previous key's degrees and
    // frame + 1 the next key's.
    int frame = binarySearch(frames, self->framesCount, time, RotateTimeline::ENTRIES);
    float prev = frames[frame - 1];
    float percent = segmentPercent(self, frame, RotateTimeline::ENTRIES, time);
    // The step between keys is wrapped as well: from 170 to -170 it is 20 degrees, not -340, so
    // halfway r is 180 instead of 0.
    float r = prev + wrapAngle(frames[frame + 1] - prev) * percent;
    if (pose == MixPose::SETUP)
        bone->rotation = setup + wrapAngle(r) * alpha;
    else
        bone->rotation += wrapAngle(setup + r - bone->rotation) * alpha;
}

// Translate and shear: keys are offsets from the setup values.
void applyOffsets(float* x, float* y, float setupX, float setupY, const TranslateTimeline* self, float time,
                  float alpha, MixPose pose) {
    // With no key reached yet the target is the plain setup value, and keyedValues must not be
    // called for such a time.
    if (time < self->frames[0]) {
        if (pose == MixPose::SETUP) {
            *x = setupX;
            *y = setupY;
        } else {
            *x += (setupX - *x) * alpha;
            *y += (setupY - *y) * alpha;
        }
        return;
    }
    float key[2];
    keyedValues(self, time, key);
    // With setup 10, key 4 and alpha 0.5, SETUP gives 12 whatever the bone held before. From a
    // current value of 20 the target is 14 and the result 17.
    if (pose == MixPose::SETUP) {
        *x = setupX + key[0] * alpha;
        *y = setupY + key[1] * alpha;
    } else {
        *x += (setupX + key[0] - *x) * alpha;
        *y += (setupY + key[1] - *y) * alpha;
    }
}

// Hands applyOffsets pointers into the bone, so the shared code updates x and y in place.
void applyTranslate(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                    MixPose pose, MixDirection) {
    const TranslateTimeline* self = static_cast<const TranslateTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Bone* bone = skeleton->bones[self->boneIndex];
    applyOffsets(&bone->x, &bone->y, bone->data->x, bone->data->y, self, time, alpha, pose);
}

// A shear key is a time and two values like a translate key, which is why the timeline is read as
// a TranslateTimeline and the same blend serves both.
void applyShear(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                MixPose pose, MixDirection) {
    const TranslateTimeline* self = static_cast<const TranslateTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Bone* bone = skeleton->bones[self->boneIndex];
    applyOffsets(&bone->shearX, &bone->shearY, bone->data->shearX, bone->data->shearY, self, time, alpha, pose);
}

// Scale keys are factors of the setup scale rather than offsets, so this does not go through
// applyOffsets. Sign and size are also treated separately while mixing, because a negative scale
// is a flip.
void applyScale(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                MixPose pose, MixDirection direction) {
    const TranslateTimeline* self = static_cast<const TranslateTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Bone* bone = skeleton->bones[self->boneIndex];
    const BoneData* data = bone->data;
    if (time < self->frames[0]) {
        if (pose == MixPose::SETUP) {
            bone->scaleX = data->scaleX;
            bone->scaleY = data->scaleY;
        } else {
            bone->scaleX += (data->scaleX - bone->scaleX) * alpha;
            bone->scaleY += (data->scaleY - bone->scaleY) * alpha;
        }
        return;
    }
    float key[2];
    keyedValues(self, time, key);
    // A key of 1 means the setup scale; a key of 1.5 on a setup scale of 2 gives 3.
    float x = key[0] * data->scaleX;
    float y = key[1] * data->scaleY;
    // Full alpha takes the key's scale with its sign, so no starting value or flip rule is needed.
    if (alpha == 1) {
        bone->scaleX = x;
        bone->scaleY = y;
        return;
    }
    // Picks the scale the blend starts from. For SETUP the bone's present value is ignored, so
    // repeated applies do not build on each other.
    float bx = pose == MixPose::SETUP ? data->scaleX : bone->scaleX;
    float by = pose == MixPose::SETUP ? data->scaleY : bone->scaleY;
    // Mixing out keeps the base pose's flip; mixing in takes the key's.
    if (direction == MixDirection::OUT) {
        // Going from a base of -1 toward 2 at alpha 0.5, x becomes -2 and the result is -1.5.
        // Blending between opposite signs would pass through zero and flatten the bone on the way.
        x = std::fabs(x) * signOf(bx);
        y = std::fabs(y) * signOf(by);
    } else {
        // Here the base takes the key's sign instead: from -1 toward 2 at alpha 0.5, bx becomes 1
        // and the result is 1.5, so the flip shows as soon as the mix begins.
        bx = std::fabs(bx) * signOf(x);
        by = std::fabs(by) * signOf(y);
    }
    bone->scaleX = bx + (x - bx) * alpha;
    bone->scaleY = by + (y - by) * alpha;
}

int rotatePropertyId(const Timeline* t) {
    return int(TimelineType::ROTATE) * kPropertyShift + static_cast<const RotateTimeline*>(t)->boneIndex;
}
// Translate, scale and shear timelines share this function, so the type comes from the timeline
// itself. A fixed type would give all three the same id on one bone.
int translatePropertyId(const Timeline* t) {
    return int(t->type) * kPropertyShift + static_cast<const TranslateTimeline*>(t)->boneIndex;
}

// ---- slot timelines

void blendColor(Color* color, float r, float g, float b, float a, float alpha) {
    // Each channel moves by alpha of its remaining distance: 0.2 toward 1 at alpha 0.25 adds 0.2.
    // The starting point is whatever `color` holds, so callers that blend from setup must store
    // the setup colour first.
    Color::addFloats(color, (r - color->r) * alpha, (g - color->g) * alpha, (b - color->b) * alpha,
                     (a - color->a) * alpha);
}

// Colour keys are absolute values, not offsets from setup, so at full alpha the key replaces the
// slot colour without looking at the setup pose.
void applyColor(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                MixPose pose, MixDirection) {
    const ColorTimeline* self = static_cast<const ColorTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Slot* slot = skeleton->slots[self->slotIndex];
    const Color* setup = &slot->data->color;
    if (time < self->frames[0]) {
        if (pose == MixPose::SETUP)
            Color::setFromColor(&slot->color, setup);
        else
            blendColor(&slot->color, setup->r, setup->g, setup->b, setup->a, alpha);
        return;
    }
    float key[4];
    keyedValues(self, time, key);
    if (alpha == 1) {
        Color::setFromFloats(&slot->color, key[0], key[1], key[2], key[3]);
        return;
    }
    // Puts the blend's starting point in place. Without this reset a SETUP apply would start from
    // the previous result and creep closer to the key on each call.
    if (pose == MixPose::SETUP) Color::setFromColor(&slot->color, setup);
    blendColor(&slot->color, key[0], key[1], key[2], key[3], alpha);
}

// Works like applyColor for the light colour and carries the dark colour alongside. The keys hold
// no alpha for the dark colour, so the blends leave that channel alone.
void applyTwoColor(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                   MixPose pose, MixDirection) {
    const TwoColorTimeline* self = static_cast<const TwoColorTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Slot* slot = skeleton->slots[self->slotIndex];
    const Color* setup = &slot->data->color;
    // A slot without a dark colour only takes the light part.
    Color* dark = slot->darkColor;
    const Color* setupDark = slot->data->darkColor;
    // From here on a non-null `dark` implies a non-null `setupDark`, which lets the branches below
    // test just one pointer before reading both.
    if (!setupDark) dark = nullptr;
    if (time < self->frames[0]) {
        if (pose == MixPose::SETUP) {
            Color::setFromColor(&slot->color, setup);
            // Passes the dark colour's own alpha back in, because setFromFloats takes four
            // channels and this reset concerns three.
            if (dark) Color::setFromFloats(dark, setupDark->r, setupDark->g, setupDark->b, dark->a);
        } else {
            blendColor(&slot->color, setup->r, setup->g, setup->b, setup->a, alpha);
            if (dark)
                Color::addFloats(dark, (setupDark->r - dark->r) * alpha, (setupDark->g - dark->g) * alpha,
                                 (setupDark->b - dark->b) * alpha, 0);
        }
        return;
    }
    // Seven values follow the time: four light channels, then three dark ones, in the order
    // setFrame stores them.
    float key[7];
    keyedValues(self, time, key);
    if (alpha == 1) {
        Color::setFromFloats(&slot->color, key[0], key[1], key[2], key[3]);
        if (dark) Color::setFromFloats(dark, key[4], key[5], key[6], 1);
        return;
    }
    // Both colours return to setup before the blend, for the same reason as in applyColor.
    if (pose == MixPose::SETUP) {
        Color::setFromColor(&slot->color, setup);
        if (dark) Color::setFromFloats(dark, setupDark->r, setupDark->g, setupDark->b, dark->a);
    }
    blendColor(&slot->color, key[0], key[1], key[2], key[3], alpha);
    if (dark)
        Color::addFloats(dark, (key[4] - dark->r) * alpha, (key[5] - dark->g) * alpha, (key[6] - dark->b) * alpha, 0);
}

int colorPropertyId(const Timeline* t) {
    return int(TimelineType::COLOR) * kPropertyShift + static_cast<const ColorTimeline*>(t)->slotIndex;
}
int twoColorPropertyId(const Timeline* t) {
    return int(TimelineType::TWO_COLOR) * kPropertyShift + static_cast<const TwoColorTimeline*>(t)->slotIndex;
}

// A null name clears the slot. Other names are looked up through the skeleton at apply time, so
// the timeline stores names and needs no attachment pointers of its own.
void setAttachmentFromName(Skeleton* skeleton, int slotIndex, const char* name) {
    Slot* slot = skeleton->slots[slotIndex];
    Slot::setAttachment(slot, name ? Skeleton::getAttachmentForSlotIndex(skeleton, slotIndex, name) : nullptr);
}

// An attachment cannot be partly shown, so alpha is ignored and the key at or before time decides.
void applyAttachment(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float,
                     MixPose pose, MixDirection direction) {
    const AttachmentTimeline* self = static_cast<const AttachmentTimeline*>(timeline);
    if (self->framesCount == 0) return;
    const char* setupName = skeleton->slots[self->slotIndex]->data->attachmentName;
    // When mixing out over the setup pose, the setup attachment comes back at once, whatever the
    // time, instead of staying until the mix has ended.
    if (direction == MixDirection::OUT && pose == MixPose::SETUP) {
        setAttachmentFromName(skeleton, self->slotIndex, setupName);
        return;
    }
    const float* frames = self->frames;
    if (time < frames[0]) {
        if (pose == MixPose::SETUP) setAttachmentFromName(skeleton, self->slotIndex, setupName);
        return;
    }
    // The search returns the first key after time, so the key in force is one before it: keys at
    // 0, 1 and 2 with time 1.5 give 2 - 1 = 1. Past the last key there is no later key to find,
    // hence the separate case.
    int frameIndex = time >= frames[self->framesCount - 1] ? self->framesCount - 1
                                                           : binarySearch1(frames, self->framesCount, time) - 1;
    setAttachmentFromName(skeleton, self->slotIndex, self->attachmentNames[frameIndex]);
}

// The names are copies made by setFrame and have to go before the array holding them. This
// timeline has no curves, so the plain Timeline::deinit is the right one.
void disposeAttachment(Timeline* timeline) {
    AttachmentTimeline* self = static_cast<AttachmentTimeline*>(timeline);
    for (int i = 0; i < self->framesCount; ++i) SKEL_FREE(self->attachmentNames[i]);
    SKEL_FREE(self->attachmentNames);
    SKEL_FREE(self->frames);
    Timeline::deinit(self);
    SKEL_FREE(self);
}

int attachmentPropertyId(const Timeline* t) {
    return int(TimelineType::ATTACHMENT) * kPropertyShift + static_cast<const AttachmentTimeline*>(t)->slotIndex;
}

// Fills the slot's own vertex buffer and leaves the attachment's vertices alone. For an unweighted
// attachment the buffer holds vertex positions; for a weighted one it holds offsets whose setup
// value is zero.
void applyDeform(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                 MixPose pose, MixDirection) {
    const DeformTimeline* self = static_cast<const DeformTimeline*>(timeline);
    if (self->framesCount == 0) return;
    Slot* slot = skeleton->slots[self->slotIndex];
    const VertexAttachment* attachment = self->attachment;
    if (!attachment) return;
    // The keys also suit a mesh that inherits deforms from this timeline's attachment. For other
    // attachments the slot is left untouched, since the keyed vertices belong to a different
    // shape.
    if (slot->attachment != attachment) {
        if (!slot->attachment || slot->attachment->type != AttachmentType::MESH) return;
        const MeshAttachment* mesh = static_cast<const MeshAttachment*>(slot->attachment);
        if (!mesh->inheritDeform || mesh->parentMesh != attachment) return;
    }
    const int count = self->frameVerticesCount;
    // The buffer is replaced when both the current count and the capacity are too small; its old
    // contents are dropped. A buffer with enough capacity is reused, so repeated applies do not
    // allocate.
    if (slot->attachmentVerticesCount < count && slot->attachmentVerticesCapacity < count) {
        SKEL_FREE(slot->attachmentVertices);
        // Zeroed so a blend over a fresh buffer starts from a defined value.
        slot->attachmentVertices = SKEL_CALLOC(float, count);
        slot->attachmentVerticesCapacity = count;
    }
    slot->attachmentVerticesCount = count;
    float* vertices = slot->attachmentVertices;
    // Bone data on the attachment marks it as weighted, which decides below whether the base shape
    // is zero or the setup vertices.
    const bool weighted = attachment->bones != nullptr;
    const float* setup = attachment->vertices;
    // A frame without vertices stands for the setup shape (no offsets when weighted).
    auto frameValue = [&](const float* frameVertices, int i) {
        return frameVertices ? frameVertices[i] : (weighted || !setup ? 0.0f : setup[i]);
    };
    auto setupValue = [&](int i) { return weighted || !setup ? 0.0f : setup[i]; };
    const float* frames = self->frames;

    if (time < frames[0]) {
        if (pose == MixPose::SETUP) {
            for (int i = 0; i < count; ++i) vertices[i] = setupValue(i);
        } else if (alpha < 1) {
            // The weighted base is zero, so scaling by 1 - alpha is the same blend toward setup as
            // in the other branch: an offset of 4 at alpha 0.25 becomes 3.
            if (weighted)
                for (int i = 0; i < count; ++i) vertices[i] *= 1 - alpha;
            else
                for (int i = 0; i < count; ++i) vertices[i] += (setupValue(i) - vertices[i]) * alpha;
        }
        return;
    }

    const float* prevVertices;
    const float* nextVertices = nullptr;
    float percent = 0;
    // At or past the last key its shape holds. `nextVertices` then stays null and must not be
    // passed to frameValue, which would take null for the setup shape; the flag in the loop
    // prevents that.
    const bool interpolate = time < frames[self->framesCount - 1];
    if (!interpolate) {
        prevVertices = self->frameVertices[self->framesCount - 1];
    } else {
        // Deform keys take one float each in `frames`, so the search result is directly a key
        // index and frame - 1 is both the previous key and the curve segment.
        int frame = binarySearch1(frames, self->framesCount, time);
        prevVertices = self->frameVertices[frame - 1];
        nextVertices = self->frameVertices[frame];
        float frameTime = frames[frame];
        percent =
            CurveTimeline::getCurvePercent(self, frame - 1, 1 - (time - frameTime) / (frames[frame - 1] - frameTime));
    }
    // The key shapes are interpolated first and alpha is applied to the result. With a setup of
    // 10, a value of 14 and alpha 0.5, SETUP gives 12; weighted offsets start from zero, so there
    // value * alpha is enough.
    for (int i = 0; i < count; ++i) {
        float value = frameValue(prevVertices, i);
        if (interpolate) value += (frameValue(nextVertices, i) - value) * percent;
        if (alpha == 1)
            vertices[i] = value;
        else if (pose == MixPose::SETUP)
            vertices[i] = weighted ? value * alpha : setupValue(i) + (value - setupValue(i)) * alpha;
        else
            vertices[i] += (value - vertices[i]) * alpha;
    }
}

// The vertex arrays are copies owned by the timeline, one per key, so each is freed before the
// array of pointers.
void disposeDeform(Timeline* timeline) {
    DeformTimeline* self = static_cast<DeformTimeline*>(timeline);
    for (int i = 0; i < self->framesCount; ++i) SKEL_FREE(self->frameVertices[i]);
    SKEL_FREE(self->frameVertices);
    SKEL_FREE(self->frames);
    CurveTimeline::deinit(self);
    SKEL_FREE(self);
}

// The attachment's id takes part besides the slot, so deforms of attachments with different ids on
// one slot get different numbers. A missing attachment counts as id 0.
int deformPropertyId(const Timeline* t) {
    const DeformTimeline* self = static_cast<const DeformTimeline*>(t);
    return (int(TimelineType::DEFORM) << 27) + (self->attachment ? self->attachment->id : 0) + self->slotIndex;
}

// ---- events and draw order

void applyEvent(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                int* eventsCount, float alpha, MixPose pose, MixDirection direction) {
    // Collects events whose key time is after lastTime and at or before time. Consecutive calls
    // that pass the previous time as lastTime therefore do not fire a key twice. Nothing on the
    // skeleton changes, and both output pointers are needed.
    const EventTimeline* self = static_cast<const EventTimeline*>(timeline);
    if (!firedEvents || !eventsCount || self->framesCount == 0) return;
    const float* frames = self->frames;
    const int framesCount = self->framesCount;
    // With keys at 0.2 and 0.9, going from 0.8 to 0.3 first fires the event at 0.9 through the
    // inner call, then the one at 0.2. The inner call cannot wrap again, because its end time lies
    // beyond lastTime.
    if (lastTime > time) {
        // The loop wrapped: fire the rest of the old iteration first.
        applyEvent(timeline, skeleton, lastTime, kTimeMax, firedEvents, eventsCount, alpha, pose, direction);
        // Lies before a key at time 0, so such a key fires again at the start of the new
        // iteration.
        lastTime = -1;
    } else if (lastTime >= frames[framesCount - 1]) {
        return;
    }
    if (time < frames[0]) return;
    int frame;
    // The search cannot return key 0, its smallest result being one step, so a start before the
    // first key is handled on its own.
    if (lastTime < frames[0]) {
        frame = 0;
    } else {
        // Starts at the first key later than lastTime; a key exactly at lastTime was covered by
        // the call that ended there. Stepping back over equal times keeps events placed at the
        // same moment together.
        frame = binarySearch1(frames, framesCount, lastTime);
        float frameTime = frames[frame];
        while (frame > 0 && frames[frame - 1] == frameTime) --frame;
    }
    for (; frame < framesCount && time >= frames[frame]; ++frame) {
        // The caller's array must have room for kFiredEventsCapacity pointers, and *eventsCount
        // must hold the number already in it. Once it is full, the remaining events of this call
        // are dropped.
        if (*eventsCount >= kFiredEventsCapacity) break;
        firedEvents[(*eventsCount)++] = self->events[frame];
    }
}

// The timeline owns its events, so pointers collected by applyEvent must not be used after this.
void disposeEvent(Timeline* timeline) {
    EventTimeline* self = static_cast<EventTimeline*>(timeline);
    for (int i = 0; i < self->framesCount; ++i) Event::dispose(self->events[i]);
    SKEL_FREE(self->events);
    SKEL_FREE(self->frames);
    Timeline::deinit(self);
    SKEL_FREE(self);
}

// There is no index to add, so all event timelines share one id.
int eventPropertyId(const Timeline*) { return int(TimelineType::EVENT) * kPropertyShift; }

// The setup order is simply the order of the slots array. Pointers are copied, not slots, so both
// arrays refer to the same objects. With no slots, memcpy is skipped because the arrays may be
// null.
void setupDrawOrder(Skeleton* skeleton) {
    if (skeleton->slotsCount > 0)
        std::memcpy(skeleton->drawOrder, skeleton->slots, sizeof(Slot*) * static_cast<size_t>(skeleton->slotsCount));
}

// Draw order switches from key to key like attachments, so alpha has no effect.
void applyDrawOrder(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float, MixPose pose,
                    MixDirection direction) {
    const DrawOrderTimeline* self = static_cast<const DrawOrderTimeline*>(timeline);
    if (self->framesCount == 0) return;
    if (direction == MixDirection::OUT && pose == MixPose::SETUP) {
        setupDrawOrder(skeleton);
        return;
    }
    const float* frames = self->frames;
    if (time < frames[0]) {
        if (pose == MixPose::SETUP) setupDrawOrder(skeleton);
        return;
    }
    int frameIndex = time >= frames[self->framesCount - 1] ? self->framesCount - 1
                                                           : binarySearch1(frames, self->framesCount, time) - 1;
    const int* order = self->drawOrders[frameIndex];
    // A key without an order stands for the setup order, which spares storing an identity list.
    if (!order) {
        setupDrawOrder(skeleton);
        return;
    }
    // The timeline's slot count was fixed at creation and may differ from this skeleton's. The
    // smaller count keeps both `order` and `drawOrder` within bounds; positions past it keep what
    // they had.
    const int n = self->slotsCount < skeleton->slotsCount ? self->slotsCount : skeleton->slotsCount;
    // An order of {2, 0, 1} puts slots[2] first. The entries are used unchecked, so they must be
    // valid slot indices of this skeleton.
    for (int i = 0; i < n; ++i) skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

// The order arrays are per-key copies from setFrame, so they go before the array that points to
// them.
void disposeDrawOrder(Timeline* timeline) {
    DrawOrderTimeline* self = static_cast<DrawOrderTimeline*>(timeline);
    for (int i = 0; i < self->framesCount; ++i) SKEL_FREE(self->drawOrders[i]);
    SKEL_FREE(self->drawOrders);
    SKEL_FREE(self->frames);
    Timeline::deinit(self);
    SKEL_FREE(self);
}

int drawOrderPropertyId(const Timeline*) { return int(TimelineType::DRAW_ORDER) * kPropertyShift; }

// ---- constraint timelines

// Mixes toward keys: SETUP starts from setup, other poses from the current values.
template <int N>
void blendMixes(float* const (&values)[N], const float (&setup)[N], const float* key, float alpha, MixPose pose) {
    // A null `key` means time is before the first key, and the setup values become the target.
    // With setup 1, current 0.4, key 0 and alpha 0.5, SETUP gives 0.5 and the other poses 0.2.
    for (int i = 0; i < N; ++i) {
        if (!key) {
            if (pose == MixPose::SETUP)
                *values[i] = setup[i];
            else
                *values[i] += (setup[i] - *values[i]) * alpha;
        } else if (pose == MixPose::SETUP) {
            *values[i] = setup[i] + (key[i] - setup[i]) * alpha;
        } else {
            *values[i] += (key[i] - *values[i]) * alpha;
        }
    }
}

// Reads its keys by hand instead of through keyedValues, because a key pairs a mix that
// interpolates with a bend direction that must not.
void applyIk(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha, MixPose pose,
             MixDirection direction) {
    const IkConstraintTimeline* self = static_cast<const IkConstraintTimeline*>(timeline);
    if (self->framesCount == 0) return;
    IkConstraint* constraint = skeleton->ikConstraints[self->ikConstraintIndex];
    const IkConstraintData* data = constraint->data;
    const float* frames = self->frames;
    if (time < frames[0]) {
        if (pose == MixPose::SETUP)
            constraint->mix = data->mix;
        else
            constraint->mix += (data->mix - constraint->mix) * alpha;
        // A direction has no halfway value, so it goes straight to setup whatever alpha is.
        constraint->bendDirection = data->bendDirection;
        return;
    }
    float mix;
    float bend;
    // A key is time, mix, bend direction, so the last two floats of the array are the last key's
    // mix and bend.
    if (time >= frames[self->framesCount - IkConstraintTimeline::ENTRIES]) {
        mix = frames[self->framesCount - 2];
        bend = frames[self->framesCount - 1];
    } else {
        int frame = binarySearch(frames, self->framesCount, time, IkConstraintTimeline::ENTRIES);
        // With three floats per key, frame - 2 is the previous key's mix, while frame + 1 is the
        // next key's.
        float prevMix = frames[frame - 2];
        float percent = segmentPercent(self, frame, IkConstraintTimeline::ENTRIES, time);
        mix = prevMix + (frames[frame + 1] - prevMix) * percent;
        // The bend direction does not interpolate: it holds from the previous key.
        bend = frames[frame - 1];
    }
    if (pose == MixPose::SETUP) {
        constraint->mix = data->mix + (mix - data->mix) * alpha;
        // Mixing out over the setup pose returns the bend direction to setup at once, while the
        // mix value still fades by alpha.
        constraint->bendDirection = direction == MixDirection::OUT ? data->bendDirection : static_cast<int>(bend);
    } else {
        constraint->mix += (mix - constraint->mix) * alpha;
        // When blending from current values, a timeline that is mixing out leaves the bend
        // direction as it is, so it does not override one set by another animation.
        if (direction == MixDirection::IN) constraint->bendDirection = static_cast<int>(bend);
    }
}

int ikPropertyId(const Timeline* t) {
    return int(TimelineType::IK_CONSTRAINT) * kPropertyShift +
           static_cast<const IkConstraintTimeline*>(t)->ikConstraintIndex;
}

// `values`, `setup` and the keys are matched by position, so the order rotate, translate, scale,
// shear must agree here and in TransformConstraintTimeline::setFrame.
void applyTransformConstraint(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*,
                              float alpha, MixPose pose, MixDirection) {
    const TransformConstraintTimeline* self = static_cast<const TransformConstraintTimeline*>(timeline);
    if (self->framesCount == 0) return;
    TransformConstraint* c = skeleton->transformConstraints[self->transformConstraintIndex];
    const TransformConstraintData* d = c->data;
    float* const values[4] = {&c->rotateMix, &c->translateMix, &c->scaleMix, &c->shearMix};
    const float setup[4] = {d->rotateMix, d->translateMix, d->scaleMix, d->shearMix};
    if (time < self->frames[0]) {
        blendMixes(values, setup, nullptr, alpha, pose);
        return;
    }
    float key[4];
    keyedValues(self, time, key);
    blendMixes(values, setup, key, alpha, pose);
}

int transformConstraintPropertyId(const Timeline* t) {
    return int(TimelineType::TRANSFORM_CONSTRAINT) * kPropertyShift +
           static_cast<const TransformConstraintTimeline*>(t)->transformConstraintIndex;
}

// Serves both position and spacing, which differ just in the constraint field they drive. A
// spacing timeline is read through the position type, since its key is likewise a time and one
// value.
void applyPathValue(const Timeline* timeline, Skeleton* skeleton, float time, float alpha, MixPose pose, bool spacing) {
    const PathConstraintPositionTimeline* self = static_cast<const PathConstraintPositionTimeline*>(timeline);
    if (self->framesCount == 0) return;
    PathConstraint* c = skeleton->pathConstraints[self->pathConstraintIndex];
    float* const values[1] = {spacing ? &c->spacing : &c->position};
    const float setup[1] = {spacing ? c->data->spacing : c->data->position};
    if (time < self->frames[0]) {
        blendMixes(values, setup, nullptr, alpha, pose);
        return;
    }
    float key[1];
    keyedValues(self, time, key);
    blendMixes(values, setup, key, alpha, pose);
}

void applyPathPosition(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                       MixPose pose, MixDirection) {
    applyPathValue(timeline, skeleton, time, alpha, pose, false);
}

void applyPathSpacing(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                      MixPose pose, MixDirection) {
    applyPathValue(timeline, skeleton, time, alpha, pose, true);
}

// As with transform constraints, the order rotate then translate has to match setFrame.
void applyPathMix(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int*, float alpha,
                  MixPose pose, MixDirection) {
    const PathConstraintMixTimeline* self = static_cast<const PathConstraintMixTimeline*>(timeline);
    if (self->framesCount == 0) return;
    PathConstraint* c = skeleton->pathConstraints[self->pathConstraintIndex];
    float* const values[2] = {&c->rotateMix, &c->translateMix};
    const float setup[2] = {c->data->rotateMix, c->data->translateMix};
    if (time < self->frames[0]) {
        blendMixes(values, setup, nullptr, alpha, pose);
        return;
    }
    float key[2];
    keyedValues(self, time, key);
    blendMixes(values, setup, key, alpha, pose);
}

// Shared by the position and spacing timelines; taking the type from the timeline keeps their ids
// apart on the same constraint.
int pathPropertyId(const Timeline* t) {
    return int(t->type) * kPropertyShift + static_cast<const PathConstraintPositionTimeline*>(t)->pathConstraintIndex;
}
int pathMixPropertyId(const Timeline* t) {
    return int(TimelineType::PATH_CONSTRAINT_MIX) * kPropertyShift +
           static_cast<const PathConstraintMixTimeline*>(t)->pathConstraintIndex;
}
} // namespace

// Returns the float offset of the first key later than target, where `step` is the number of
// floats per key. The target must be at or after the first key and before the last, which callers
// check beforehand, and the times must ascend. The result is then at least `step`, so result -
// step is a valid previous key.
int binarySearch(const float* values, int valuesLength, float target, int step) {
    int low = 0;
    // `low` and `high` number segments, and n keys have segments 0 to n - 2: 6 floats with step 2
    // are 3 keys, so high is 1.
    int high = valuesLength / step - 2;
    // Two frames (or fewer): the only segment.
    if (high <= 0) return step;
    int current = high / 2;
    // For {0, 10, 1, 20, 2, 30} with step 2 and target 1.5, current is 0 and the time at offset 2
    // is 1, so low becomes 1 and offset 4, the key at time 2, is returned. The `<=` makes a target
    // equal to a key's time belong to the segment that starts there.
    while (true) {
        if (values[(current + 1) * step] <= target)
            low = current + 1;
        else
            high = current;
        if (low == high) return (low + 1) * step;
        current = (low + high) / 2;
    }
}

// For arrays with one float per key, where the returned offset is also the key index.
int binarySearch1(const float* values, int valuesLength, float target) {
    return binarySearch(values, valuesLength, target, 1);
}

// Brings an angle into the range from -180 up to but not including 180, so a difference of angles
// becomes the shorter turn.
float wrapAngle(float degrees) {
    float turns = degrees / 360.0f;
    // The cast drops the fraction, which rounds down while the number is positive; the 16384 keeps
    // it so for angles below about that many turns. For 270 degrees, 16384.5 - 0.75 truncates to
    // 16383, one turn is taken off and the result is -90. The constant lies just under a half,
    // which sends exactly 180 to -180.
    return degrees - static_cast<float>((16384 - static_cast<int>(16384.499999999996 - turns)) * 360);
}

// Sets up the base part and the curve table for timelines that interpolate. It must be paired with
// CurveTimeline::deinit, which the dispose function has to call.
void CurveTimeline::init(CurveTimeline* timeline, TimelineType type, int frameCount, void (*dispose)(Timeline*),
                         void (*apply)(const Timeline*, Skeleton*, float, float, Event**, int*, float, MixPose,
                                       MixDirection),
                         int (*getPropertyId)(const Timeline*)) {
    Timeline::init(timeline, type, dispose, apply, getPropertyId);
    // Curves belong to the gaps between keys, so there is one block fewer than there are keys.
    // With one key or none the table stays null, and getCurvePercent then returns the progress
    // unchanged.
    timeline->curves = frameCount > 1 ? SKEL_CALLOC(float, (frameCount - 1) * BEZIER_SIZE) : nullptr;
}

// Frees the table but neither the struct nor the concrete timeline's arrays; those are left to the
// dispose function that calls this.
void CurveTimeline::deinit(CurveTimeline* timeline) {
    SKEL_FREE(timeline->curves);
    timeline->curves = nullptr;
    Timeline::deinit(timeline);
}

// `frameIndex` names the segment that starts at this key, so it must be below the number of keys
// minus one. getCurvePercent then gives 0 for the segment, and the value holds until the next key.
void CurveTimeline::setStepped(CurveTimeline* timeline, int frameIndex) {
    timeline->curves[frameIndex * BEZIER_SIZE] = CURVE_STEPPED;
}

// Samples a cubic Bezier curve from (0, 0) to (1, 1) with the two given control points, so that
// apply needs just a table lookup. Forward differences are used: once the first, second and third
// differences are known, each further sample costs additions alone. The segment index has the same
// limit as in setStepped.
void CurveTimeline::setCurve(CurveTimeline* timeline, int frameIndex, float cx1, float cy1, float cx2, float cy2) {
    // The factors come from a parameter step of 0.1: 0.03 is 3 * 0.1 squared, 0.006 is 6 * 0.1
    // cubed, and 0.3 below is 3 * 0.1. Changing the step means changing them all together.
    float tmpx = (-cx1 * 2 + cx2) * 0.03f;
    float tmpy = (-cy1 * 2 + cy2) * 0.03f;
    float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f;
    float dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
    float ddfx = tmpx * 2 + dddfx;
    float ddfy = tmpy * 2 + dddfy;
    // Distance from the curve's start to the first sample. With cx1 and cx2 both 0.5, tmpx is
    // -0.015 and dddfx 0.006, so dfx is 0.15 - 0.015 + 0.001 = 0.136, the curve's x at parameter
    // 0.1.
    float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f;
    float dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
    float x = dfx;
    float y = dfy;
    float* curves = timeline->curves + frameIndex * BEZIER_SIZE;
    curves[0] = CURVE_BEZIER;
    // Slot 0 of the block holds the curve type, so the x, y pairs start at 1. The end points (0,
    // 0) and (1, 1) are not stored; getCurvePercent supplies them.
    for (int i = 1; i < BEZIER_SIZE; i += 2) {
        curves[i] = x;
        curves[i + 1] = y;
        // The order matters: the first difference must take in the second before the second takes
        // in the third, and the position moves last with the updated first difference.
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

// Turns linear progress within a segment into eased progress. For a Bezier segment it walks the
// stored samples and interpolates linearly between the two around `percent`.
float CurveTimeline::getCurvePercent(const CurveTimeline* timeline, int frameIndex, float percent) {
    // Progress outside 0 to 1 is clamped, so a time just beyond a key cannot extrapolate the
    // curve.
    percent = percent < 0 ? 0 : (percent > 1 ? 1 : percent);
    if (!timeline->curves) return percent;
    const float* curves = timeline->curves + frameIndex * BEZIER_SIZE;
    float type = curves[0];
    if (type == CURVE_LINEAR) return percent;
    if (type == CURVE_STEPPED) return 0;
    // The walk starts at the curve's implied origin. With a first sample of (0.1, 0.3), a percent
    // of 0.05 gives 0 + 0.3 * 0.05 / 0.1 = 0.15.
    float prevX = 0;
    float prevY = 0;
    for (int i = 1; i < BEZIER_SIZE; i += 2) {
        float x = curves[i];
        float y = curves[i + 1];
        if (x >= percent) {
            // Coincident samples would divide by zero.
            if (x == prevX) return y;
            return prevY + (y - prevY) * (percent - prevX) / (x - prevX);
        }
        prevX = x;
        prevY = y;
    }
    // Past the last stored sample the curve runs to its implied end (1, 1). If the last sample
    // already reaches x = 1, nothing is left to interpolate and the division below would be by
    // zero.
    if (prevX >= 1) return prevY;
    return prevY + (1 - prevY) * (percent - prevX) / (1 - prevX);
}

RotateTimeline* RotateTimeline::create(int frameCount) {
    return createKeyed<RotateTimeline>(frameCount, ENTRIES, TimelineType::ROTATE, applyRotate, rotatePropertyId);
}

// `frameIndex` counts keys and is not checked against the timeline's size. Degrees are an offset
// from the bone's setup rotation. The times must rise with the index for the search to work.
void RotateTimeline::setFrame(RotateTimeline* timeline, int frameIndex, float time, float degrees) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = degrees;
}

TranslateTimeline* TranslateTimeline::create(int frameCount) {
    return createKeyed<TranslateTimeline>(frameCount, ENTRIES, TimelineType::TRANSLATE, applyTranslate,
                                          translatePropertyId);
}

// Stores the layout that applyTranslate, applyScale and applyShear all read: offsets from setup
// for translate and shear, factors of setup for scale.
void TranslateTimeline::setFrame(TranslateTimeline* timeline, int frameIndex, float time, float x, float y) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = x;
    f[2] = y;
}

// Uses the translate property id function, which takes the type from the timeline, so the scale id
// still differs from the translate id.
ScaleTimeline* ScaleTimeline::create(int frameCount) {
    return createKeyed<ScaleTimeline>(frameCount, ENTRIES, TimelineType::SCALE, applyScale, translatePropertyId);
}

ShearTimeline* ShearTimeline::create(int frameCount) {
    return createKeyed<ShearTimeline>(frameCount, ENTRIES, TimelineType::SHEAR, applyShear, translatePropertyId);
}

ColorTimeline* ColorTimeline::create(int frameCount) {
    return createKeyed<ColorTimeline>(frameCount, ENTRIES, TimelineType::COLOR, applyColor, colorPropertyId);
}

// The channel order r, g, b, a is the one applyColor expects after the time.
void ColorTimeline::setFrame(ColorTimeline* timeline, int frameIndex, float time, float r, float g, float b, float a) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = r;
    f[2] = g;
    f[3] = b;
    f[4] = a;
}

TwoColorTimeline* TwoColorTimeline::create(int frameCount) {
    return createKeyed<TwoColorTimeline>(frameCount, ENTRIES, TimelineType::TWO_COLOR, applyTwoColor,
                                         twoColorPropertyId);
}

// r2, g2 and b2 are the dark colour, which takes effect just where the slot's setup data has one.
void TwoColorTimeline::setFrame(TwoColorTimeline* timeline, int frameIndex, float time, float r, float g, float b,
                                float a, float r2, float g2, float b2) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = r;
    f[2] = g;
    f[3] = b;
    f[4] = a;
    f[5] = r2;
    f[6] = g2;
    f[7] = b2;
}

// Built without createKeyed, because it needs no curves and owns a name per key. With one float
// per key, framesCount here equals the number of keys.
AttachmentTimeline* AttachmentTimeline::create(int frameCount) {
    AttachmentTimeline* self = SKEL_NEW(AttachmentTimeline);
    Timeline::init(self, TimelineType::ATTACHMENT, disposeAttachment, applyAttachment, attachmentPropertyId);
    self->framesCount = frameCount > 0 ? frameCount : 0;
    self->frames = self->framesCount ? SKEL_CALLOC(float, self->framesCount) : nullptr;
    self->attachmentNames = self->framesCount ? SKEL_CALLOC(char*, self->framesCount) : nullptr;
    return self;
}

// Copies the name, so the caller keeps its own string. A null name makes the key clear the slot.
void AttachmentTimeline::setFrame(AttachmentTimeline* timeline, int frameIndex, float time,
                                  const char* attachmentName) {
    timeline->frames[frameIndex] = time;
    // Releases the name of an earlier call, so a key can be set again without leaking.
    SKEL_FREE(timeline->attachmentNames[frameIndex]);
    timeline->attachmentNames[frameIndex] = attachmentName ? SKEL_STRDUP(attachmentName) : nullptr;
}

// frameVerticesCount is the number of floats in a key's vertex array and is the same for all keys.
// It is also the size applyDeform gives to the slot's vertex buffer.
DeformTimeline* DeformTimeline::create(int frameCount, int frameVerticesCount) {
    DeformTimeline* self = SKEL_NEW(DeformTimeline);
    if (frameCount < 0) frameCount = 0;
    CurveTimeline::init(self, TimelineType::DEFORM, frameCount, disposeDeform, applyDeform, deformPropertyId);
    self->framesCount = frameCount;
    self->frames = frameCount ? SKEL_CALLOC(float, frameCount) : nullptr;
    self->frameVertices = frameCount ? SKEL_CALLOC(float*, frameCount) : nullptr;
    self->frameVerticesCount = frameVerticesCount > 0 ? frameVerticesCount : 0;
    return self;
}

// Copies frameVerticesCount floats, so `vertices` must hold at least that many: positions for an
// unweighted attachment, offsets for a weighted one. With null the key has no array and
// applyDeform uses the setup shape.
void DeformTimeline::setFrame(DeformTimeline* timeline, int frameIndex, float time, const float* vertices) {
    timeline->frames[frameIndex] = time;
    SKEL_FREE(timeline->frameVertices[frameIndex]);
    // Cleared before the early return, so a key reset to the setup shape does not keep a freed
    // pointer.
    timeline->frameVertices[frameIndex] = nullptr;
    if (!vertices || timeline->frameVerticesCount == 0) return;
    float* copy = SKEL_MALLOC(float, timeline->frameVerticesCount);
    std::memcpy(copy, vertices, sizeof(float) * static_cast<size_t>(timeline->frameVerticesCount));
    timeline->frameVertices[frameIndex] = copy;
}

EventTimeline* EventTimeline::create(int frameCount) {
    EventTimeline* self = SKEL_NEW(EventTimeline);
    Timeline::init(self, TimelineType::EVENT, disposeEvent, applyEvent, eventPropertyId);
    self->framesCount = frameCount > 0 ? frameCount : 0;
    self->frames = self->framesCount ? SKEL_CALLOC(float, self->framesCount) : nullptr;
    self->events = self->framesCount ? SKEL_CALLOC(Event*, self->framesCount) : nullptr;
    return self;
}

// Takes ownership of the event: the timeline disposes it on replacement or with itself. The key
// time is read from the event here, so its time must be set beforehand; later changes to it do not
// move the key.
void EventTimeline::setFrame(EventTimeline* timeline, int frameIndex, Event* event) {
    timeline->frames[frameIndex] = event ? event->time : 0;
    // A full disposal, so the replaced event's string goes with it.
    if (timeline->events[frameIndex] != event) Event::dispose(timeline->events[frameIndex]);
    // Setting the same event again skips the disposal above and just refreshes the key time.
    timeline->events[frameIndex] = event;
}

// slotsCount sets the length of the order list of each key, so it should be the slot count the
// lists were made for.
DrawOrderTimeline* DrawOrderTimeline::create(int frameCount, int slotsCount) {
    DrawOrderTimeline* self = SKEL_NEW(DrawOrderTimeline);
    Timeline::init(self, TimelineType::DRAW_ORDER, disposeDrawOrder, applyDrawOrder, drawOrderPropertyId);
    self->framesCount = frameCount > 0 ? frameCount : 0;
    self->frames = self->framesCount ? SKEL_CALLOC(float, self->framesCount) : nullptr;
    self->drawOrders = self->framesCount ? SKEL_CALLOC(int*, self->framesCount) : nullptr;
    self->slotsCount = slotsCount > 0 ? slotsCount : 0;
    return self;
}

// Copies slotsCount indices, so the caller's array can be reused at once. A null order makes the
// key restore the setup order.
void DrawOrderTimeline::setFrame(DrawOrderTimeline* timeline, int frameIndex, float time, const int* drawOrder) {
    timeline->frames[frameIndex] = time;
    SKEL_FREE(timeline->drawOrders[frameIndex]);
    timeline->drawOrders[frameIndex] = nullptr;
    if (!drawOrder || timeline->slotsCount == 0) return;
    int* copy = SKEL_MALLOC(int, timeline->slotsCount);
    std::memcpy(copy, drawOrder, sizeof(int) * static_cast<size_t>(timeline->slotsCount));
    timeline->drawOrders[frameIndex] = copy;
}

IkConstraintTimeline* IkConstraintTimeline::create(int frameCount) {
    return createKeyed<IkConstraintTimeline>(frameCount, ENTRIES, TimelineType::IK_CONSTRAINT, applyIk, ikPropertyId);
}

void IkConstraintTimeline::setFrame(IkConstraintTimeline* timeline, int frameIndex, float time, float mix,
                                    int bendDirection) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = mix;
    // The direction is kept as a float to share the array with time and mix; small whole numbers
    // survive the trip, and applyIk casts it back.
    f[2] = static_cast<float>(bendDirection);
}

TransformConstraintTimeline* TransformConstraintTimeline::create(int frameCount) {
    return createKeyed<TransformConstraintTimeline>(frameCount, ENTRIES, TimelineType::TRANSFORM_CONSTRAINT,
                                                    applyTransformConstraint, transformConstraintPropertyId);
}

// The four mixes are absolute targets, not offsets from the constraint's setup mixes.
void TransformConstraintTimeline::setFrame(TransformConstraintTimeline* timeline, int frameIndex, float time,
                                           float rotateMix, float translateMix, float scaleMix, float shearMix) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = rotateMix;
    f[2] = translateMix;
    f[3] = scaleMix;
    f[4] = shearMix;
}

PathConstraintPositionTimeline* PathConstraintPositionTimeline::create(int frameCount) {
    return createKeyed<PathConstraintPositionTimeline>(frameCount, ENTRIES, TimelineType::PATH_CONSTRAINT_POSITION,
                                                       applyPathPosition, pathPropertyId);
}

// The value is an absolute position; applyPathValue reads keys of the same layout for spacing.
void PathConstraintPositionTimeline::setFrame(PathConstraintPositionTimeline* timeline, int frameIndex, float time,
                                              float value) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = value;
}

// Shares the key layout and property id function with the position timeline; its type and apply
// function are what direct it to the spacing field.
PathConstraintSpacingTimeline* PathConstraintSpacingTimeline::create(int frameCount) {
    return createKeyed<PathConstraintSpacingTimeline>(frameCount, ENTRIES, TimelineType::PATH_CONSTRAINT_SPACING,
                                                      applyPathSpacing, pathPropertyId);
}

PathConstraintMixTimeline* PathConstraintMixTimeline::create(int frameCount) {
    return createKeyed<PathConstraintMixTimeline>(frameCount, ENTRIES, TimelineType::PATH_CONSTRAINT_MIX, applyPathMix,
                                                  pathMixPropertyId);
}

// Both mixes are absolute targets, and their order is the one applyPathMix lists its fields in.
void PathConstraintMixTimeline::setFrame(PathConstraintMixTimeline* timeline, int frameIndex, float time,
                                         float rotateMix, float translateMix) {
    float* f = timeline->frames + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = rotateMix;
    f[2] = translateMix;
}

// Gives the timeline a function table of its own on the heap, so it can be freed with this
// timeline without touching others. Timeline::deinit must release it once.
void Timeline::init(Timeline* timeline, TimelineType type, void (*dispose)(Timeline*),
                    void (*apply)(const Timeline*, Skeleton*, float, float, Event**, int*, float, MixPose,
                                  MixDirection),
                    int (*getPropertyId)(const Timeline*)) {
    timeline->type = type;
    timeline->vtable = SKEL_NEW(TimelineVtable);
    timeline->vtable->apply = apply;
    timeline->vtable->getPropertyId = getPropertyId;
    timeline->vtable->dispose = dispose;
}

// Frees the function table alone; the concrete dispose functions call this before freeing the
// struct.
void Timeline::deinit(Timeline* timeline) {
    SKEL_FREE(timeline->vtable);
    timeline->vtable = nullptr;
}

// Accepts null, which Animation::dispose relies on for entries that were not filled in. The
// concrete dispose function frees the timeline itself, so the pointer is dead afterwards.
void Timeline::dispose(Timeline* timeline) {
    if (timeline && timeline->vtable && timeline->vtable->dispose) timeline->vtable->dispose(timeline);
}

// Forwards to the concrete apply function. Unlike dispose, it reads the table unchecked, so the
// timeline must be initialised and not yet disposed.
void Timeline::apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                     int* eventsCount, float alpha, MixPose pose, MixDirection direction) {
    if (timeline->vtable->apply)
        timeline->vtable->apply(timeline, skeleton, lastTime, time, firedEvents, eventsCount, alpha, pose, direction);
}

// Timelines that drive the same property of the same target return the same number. Without a
// function in the table the id is 0.
int Timeline::getPropertyId(const Timeline* timeline) {
    return timeline->vtable->getPropertyId ? timeline->vtable->getPropertyId(timeline) : 0;
}

// Copies the name and makes an array of empty timeline entries, which the caller fills. A negative
// count is treated as zero.
Animation* Animation::create(const char* name, int timelinesCount) {
    Animation* animation = SKEL_NEW(Animation);
    animation->name = SKEL_STRDUP(name);
    animation->timelinesCount = timelinesCount > 0 ? timelinesCount : 0;
    animation->timelines = animation->timelinesCount ? SKEL_CALLOC(Timeline*, animation->timelinesCount) : nullptr;
    return animation;
}

// The animation owns its timelines, so they must not be shared with another animation or disposed
// separately. They go first, while the array that lists them still exists.
void Animation::dispose(Animation* animation) {
    if (!animation) return;
    for (int i = 0; i < animation->timelinesCount; ++i) Timeline::dispose(animation->timelines[i]);
    SKEL_FREE(animation->timelines);
    SKEL_FREE(animation->name);
    SKEL_FREE(animation);
}

} // namespace skel
