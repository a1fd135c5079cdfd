/*
 * Plays animations on numbered tracks, blends outgoing entries into their successors and reports
 * progress to listeners. setAnimation puts a new entry in front of the old one, which stays
 * reachable through mixingFrom; update advances the clocks and unlinks finished entries; apply
 * poses the skeleton, track by track from 0 upward. These steps only queue their notifications,
 * and each of the three calls drains the queue at its end, which is also where ended entries are
 * freed. Queued START and END records set animationsChanged, so the next apply recomputes how each
 * timeline blends before it uses the stored modes.
 */
#include "ember/editor-support/skeleton/AnimationState.h"

#include <cmath>
#include <cstring>

#include "ember/core/Log.h"
#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/AnimationStateData.h"
#include "ember/editor-support/skeleton/Array.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {

// The queue is a flat run of cells: a type, then an entry, then an event for EVENT records alone.
// The type must be read first, because it tells whether the record spans two cells or three.
union EventQueueCell {
    int type;
    TrackEntry* entry;
    Event* event;
};

struct EventQueue {
    AnimationState* state;
    int count;
    int capacity;
    EventQueueCell* cells;
    // Set while drain runs, so a call made from a listener returns at once and the outer loop
    // delivers what it queued.
    bool drainDisabled;
};

namespace {
constexpr float kTrackEndNever = 2147483648.0f;

// ---- event queue

EventQueue* createQueue(AnimationState* state) {
    // count and drainDisabled are not set here, so this relies on SKEL_NEW returning zeroed
    // memory.
    EventQueue* queue = SKEL_NEW(EventQueue);
    queue->state = state;
    queue->capacity = 16;
    queue->cells = SKEL_CALLOC(EventQueueCell, queue->capacity);
    return queue;
}

void disposeQueue(EventQueue* queue) {
    if (!queue) return;
    SKEL_FREE(queue->cells);
    SKEL_FREE(queue);
}

// Doubles until the record fits: 15 cells used plus 3 needed is 18, so a capacity of 16 becomes
// 32. The old block is freed, which makes a pointer into cells stale after a push.
void ensureRoom(EventQueue* queue, int cells) {
    if (queue->count + cells <= queue->capacity) return;
    int capacity = queue->capacity;
    while (queue->count + cells > capacity) capacity *= 2;
    EventQueueCell* grown = SKEL_CALLOC(EventQueueCell, capacity);
    std::memcpy(grown, queue->cells, sizeof(EventQueueCell) * static_cast<size_t>(queue->count));
    SKEL_FREE(queue->cells);
    queue->cells = grown;
    queue->capacity = capacity;
}

void push(EventQueue* queue, EventType type, TrackEntry* entry, Event* event = nullptr) {
    const bool withEvent = type == EventType::EVENT;
    ensureRoom(queue, withEvent ? 3 : 2);
    queue->cells[queue->count++].type = static_cast<int>(type);
    queue->cells[queue->count++].entry = entry;
    if (withEvent) queue->cells[queue->count++].event = event;
    // Both types change which entries are on the tracks, so the stored timeline modes no longer
    // hold.
    if (type == EventType::START || type == EventType::END) queue->state->animationsChanged = true;
}

// The animation and the entries listed in timelineDipMix are borrowed, so just the array that
// lists them is released here.
void freeEntry(TrackEntry* entry) {
    IntArray::dispose(entry->timelineData);
    TrackEntryArray::dispose(entry->timelineDipMix);
    SKEL_FREE(entry->timelinesRotation);
    SKEL_FREE(entry);
}

// The entry's own listener hears the notification before the state-wide one.
void notify(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    if (entry->listener) entry->listener(state, type, entry, event);
    if (state->listener) state->listener(state, type, entry, event);
}

void drain(EventQueue* queue) {
    if (queue->drainDisabled) return;
    queue->drainDisabled = true;
    AnimationState* state = queue->state;
    // Listeners may queue more while this runs: re-read count and cells every item.
    for (int i = 0; i + 1 < queue->count;) {
        int type = queue->cells[i].type;
        TrackEntry* entry = queue->cells[i + 1].entry;
        i += 2;
        switch (static_cast<EventType>(type)) {
            case EventType::START:
            case EventType::INTERRUPT:
            case EventType::COMPLETE:
                notify(state, static_cast<EventType>(type), entry, nullptr);
                break;
            // END also delivers DISPOSE and then frees the entry, so no later record in the queue
            // may refer to it. Callers therefore push INTERRUPT ahead of END.
            case EventType::END:
                notify(state, EventType::END, entry, nullptr);
                notify(state, EventType::DISPOSE, entry, nullptr);
                freeEntry(entry);
                break;
            case EventType::DISPOSE:
                notify(state, EventType::DISPOSE, entry, nullptr);
                freeEntry(entry);
                break;
            case EventType::EVENT: {
                Event* event = queue->cells[i].event;
                ++i;
                notify(state, EventType::EVENT, entry, event);
                break;
            }
            default:
                break;
        }
    }
    // Reset after the loop rather than per record, so records appended by listeners land behind
    // the read position and are handled in the same pass.
    queue->count = 0;
    queue->drainDisabled = false;
}

// ---- entries

TrackEntry* createEntry(AnimationState* state, int trackIndex, Animation* animation, bool loop, TrackEntry* last) {
    TrackEntry* entry = SKEL_NEW(TrackEntry);
    entry->animation = animation;
    entry->trackIndex = trackIndex;
    entry->loop = loop;
    entry->animationEnd = animation->duration;
    // With -1 as the last time, the window (last, time] includes an event keyed at 0. A
    // nextTrackLast of -1 also tells setAnimation that the entry has never been applied.
    entry->animationLast = -1;
    entry->nextAnimationLast = -1;
    entry->trackLast = -1;
    entry->nextTrackLast = -1;
    entry->trackEnd = kTrackEndNever;
    entry->timeScale = 1;
    entry->alpha = 1;
    // The mix length belongs to the pair of outgoing and incoming animations. With nothing to mix
    // from it is 0.
    entry->mixDuration = last ? AnimationStateData::getMix(state->data, last->animation, animation) : 0;
    entry->interruptAlpha = 1;
    entry->timelineData = IntArray::create(16);
    entry->timelineDipMix = TrackEntryArray::create(16);
    return entry;
}

// Tells the entry and its mixing chain DISPOSE directly, then frees them.
void disposeTrackEntries(AnimationState* state, TrackEntry* entry) {
    TrackEntry* from = entry->mixingFrom;
    while (from) {
        // Read the link before freeEntry releases the entry that holds it.
        TrackEntry* next = from->mixingFrom;
        notify(state, EventType::DISPOSE, from, nullptr);
        freeEntry(from);
        from = next;
    }
    notify(state, EventType::DISPOSE, entry, nullptr);
    freeEntry(entry);
}

// Skipped indices become null tracks: growing from 1 track to index 3 gives 4 slots, with 1 and 2
// empty. Loops over the tracks therefore have to test for null.
void expandToIndex(AnimationState* state, int index) {
    if (index < state->tracksCount) return;
    TrackEntry** tracks = SKEL_CALLOC(TrackEntry*, index + 1);
    if (state->tracksCount)
        std::memcpy(tracks, state->tracks, sizeof(TrackEntry*) * static_cast<size_t>(state->tracksCount));
    SKEL_FREE(state->tracks);
    state->tracks = tracks;
    state->tracksCount = index + 1;
}

// Links the old entry behind the new one and queues the notifications, without draining. The track
// slot must already exist, and interrupt is false when the old entry has been told INTERRUPT
// before.
void setCurrent(AnimationState* state, int index, TrackEntry* current, bool interrupt) {
    TrackEntry* from = state->tracks[index];
    state->tracks[index] = current;
    if (from) {
        if (interrupt) push(state->queue, EventType::INTERRUPT, from);
        current->mixingFrom = from;
        current->mixTime = 0;
        // An interrupted mix continues from the alpha it had reached.
        if (from->mixingFrom && from->mixDuration > 0) {
            // If the old entry was 0.1 into a 0.4 mix, reached is 0.25. applyMixingFrom later
            // scales the old entry by that factor, so it does not jump to full strength.
            float reached = from->mixTime / from->mixDuration;
            current->interruptAlpha *= reached < 1 ? reached : 1;
        }
        // A count of 0 makes the next apply treat this as a first frame and start with fresh
        // rotation memory.
        from->timelinesRotationCount = 0;
    }
    push(state->queue, EventType::START, current);
}

// ---- update

bool updateMixingFrom(AnimationState* state, TrackEntry* to, float delta) {
    // Works from the oldest entry forward and returns true once every mix below `to` is done,
    // which lets update end the whole chain. An entry with nothing to mix from counts as done.
    TrackEntry* from = to->mixingFrom;
    if (!from) return true;
    bool finished = updateMixingFrom(state, from, delta);
    // mixTime starts at 0, so even a zero-length mix is advanced once before it can finish. With a
    // duration of 0.5 and steps of 0.25, two calls advance it and the third finds it finished.
    if (to->mixTime > 0 && (to->mixTime >= to->mixDuration || to->timeScale == 0)) {
        // totalAlpha is the strength `from` had in the last apply. While it is above 0 the entry
        // stays linked, since dropping it would make the pose jump; it then leaves with the rest
        // of the chain.
        if (from->totalAlpha == 0 || to->mixDuration == 0) {
            // `to` inherits the older link and its interruptAlpha, so the remaining chain keeps
            // its strength. Unlinking comes before the END record because draining that record
            // frees `from`.
            to->mixingFrom = from->mixingFrom;
            to->interruptAlpha = from->interruptAlpha;
            push(state->queue, EventType::END, from);
        }
        return finished;
    }
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    from->trackTime += delta * from->timeScale;
    to->mixTime += delta * to->timeScale;
    return false;
}

// ---- apply

void queueEvents(AnimationState* state, TrackEntry* entry, float animationTime) {
    // Splits the gathered events around COMPLETE. With a looping duration of 1, trackLast 0.9 and
    // trackTime 1.1, an event at 0.95 is queued first, one at 0.05 stops the first loop, COMPLETE
    // follows because 0.9 is above the wrapped 0.1, and then 0.05 is queued.
    const float animationStart = entry->animationStart;
    const float animationEnd = entry->animationEnd;
    const float duration = animationEnd - animationStart;
    const float trackLastWrapped = std::fmod(entry->trackLast, duration);
    Event** events = state->events;
    const int n = state->eventsCount;
    int i = 0;
    // Events of the iteration that ended come before COMPLETE, the new iteration's after.
    for (; i < n; ++i) {
        Event* event = events[i];
        if (event->time < trackLastWrapped) break;
        if (event->time > animationEnd) continue;
        push(state->queue, EventType::EVENT, entry, event);
    }
    // A looping entry completes when its wrapped time runs backwards. Otherwise it completes on
    // reaching animationEnd, and the test on animationLast keeps later frames from reporting it
    // again.
    bool complete;
    if (entry->loop)
        complete = trackLastWrapped > std::fmod(entry->trackTime, duration);
    else
        complete = animationTime >= animationEnd && entry->animationLast < animationEnd;
    if (complete) push(state->queue, EventType::COMPLETE, entry);
    for (; i < n; ++i) {
        Event* event = events[i];
        if (event->time < animationStart) continue;
        push(state->queue, EventType::EVENT, entry, event);
    }
}

// Each timeline gets two floats at index i * 2: the accumulated turn and the last difference.
// Timelines of other kinds leave their pair unused, which keeps the index a plain shift.
void ensureRotationMemory(TrackEntry* entry) {
    int count = entry->animation->timelinesCount * 2;
    SKEL_FREE(entry->timelinesRotation);
    entry->timelinesRotation = count ? SKEL_CALLOC(float, count) : nullptr;
    entry->timelinesRotationCount = count;
}

// Keeps a mixed rotation turning the same way across frames instead of flipping
// when the two rotations cross 180 degrees apart.
void applyRotateTimeline(const Timeline* timeline, Skeleton* skeleton, float time, float alpha, MixPose pose,
                         float* timelinesRotation, int i, bool firstFrame) {
    if (firstFrame) timelinesRotation[i] = 0;
    // At full strength the keyed rotation replaces the old one, so there is no turning direction
    // to preserve.
    if (alpha == 1) {
        Timeline::apply(timeline, skeleton, 0, time, nullptr, nullptr, 1, pose, MixDirection::IN);
        return;
    }
    const RotateTimeline* rotate = static_cast<const RotateTimeline*>(timeline);
    if (rotate->framesCount == 0) return;
    const float* frames = rotate->frames;
    Bone* bone = skeleton->bones[rotate->boneIndex];
    const float setup = bone->data->rotation;
    // Before the first key the timeline has no value: a setup blend restores the setup rotation,
    // while other blends leave the bone as it is.
    if (time < frames[0]) {
        if (pose == MixPose::SETUP) bone->rotation = setup;
        return;
    }
    float r2;
    if (time >= frames[rotate->framesCount - RotateTimeline::ENTRIES]) {
        r2 = setup + frames[rotate->framesCount - 1];
    } else {
        // The two checks above keep time inside the keyed range, as binarySearch requires. For
        // frames {0, 10, 1, 50} and time 0.25, frame is 2, prev is 10, the curve index is 0 and a
        // linear curve gives 10 + 40 * 0.25 = 20 degrees before setup is added.
        int frame = binarySearch(frames, rotate->framesCount, time, RotateTimeline::ENTRIES);
        float prev = frames[frame - 1];
        float frameTime = frames[frame];
        float percent = CurveTimeline::getCurvePercent(rotate, (frame >> 1) - 1,
                                                       1 - (time - frameTime) / (frames[frame - 2] - frameTime));
        // Wrapping the difference takes the short way round: from 170 to -170 turns by 20, not by
        // -340.
        r2 = prev + wrapAngle(frames[frame + 1] - prev) * percent + setup;
        r2 = wrapAngle(r2);
    }
    float r1 = pose == MixPose::SETUP ? setup : bone->rotation;
    float diff = r2 - r1;
    float total;
    if (diff == 0) {
        total = timelinesRotation[i];
    } else {
        // diff is now the short turn, whose sign flips when the rotations pass 180 degrees apart.
        // If the last total and difference were 170 and diff is now -170, the old direction wins
        // and 360 is added, giving 190, so the bone keeps turning the same way.
        diff = wrapAngle(diff);
        float lastTotal, lastDiff;
        if (firstFrame) {
            lastTotal = 0;
            lastDiff = diff;
        } else {
            lastTotal = timelinesRotation[i];
            lastDiff = timelinesRotation[i + 1];
        }
        bool current = diff > 0;
        bool dir = lastTotal >= 0;
        // The rotations crossed at 0: keep the accumulated direction.
        if (signOf(lastDiff) != signOf(diff) && std::fabs(lastDiff) <= 90) {
            // Moves past a full turn when crossing 0: a last total of 350 with lastDiff -10 and
            // diff 5 becomes 710, and the total then comes out as 5 + 710 - 350 = 365.
            if (std::fabs(lastTotal) > 180) lastTotal += 360 * signOf(lastTotal);
            dir = current;
        }
        total = diff + lastTotal - std::fmod(lastTotal, 360.0f);
        if (dir != current) total += 360 * signOf(lastTotal);
        timelinesRotation[i] = total;
    }
    timelinesRotation[i + 1] = diff;
    bone->rotation = wrapAngle(r1 + total * alpha);
}

// Poses the chain behind `to`, oldest entry first so newer ones blend over it, and returns how far
// `to` has faded in. The caller must make sure that to->mixingFrom is set.
float applyMixingFrom(AnimationState* state, TrackEntry* to, Skeleton* skeleton, MixPose currentPose) {
    TrackEntry* from = to->mixingFrom;
    if (from->mixingFrom) applyMixingFrom(state, from, skeleton, currentPose);

    float mix;
    // Avoids dividing by zero; a mix without length counts as complete.
    if (to->mixDuration == 0) {
        mix = 1;
    } else {
        mix = to->mixTime / to->mixDuration;
        if (mix > 1) mix = 1;
    }
    // Once mix reaches a threshold, that kind of output from the outgoing entry stops. Without an
    // event buffer its timelines gather nothing.
    Event** events = mix < from->eventThreshold ? state->events : nullptr;
    const bool attachments = mix < from->attachmentThreshold;
    const bool drawOrder = mix < from->drawOrderThreshold;
    const float animationLast = from->animationLast;
    const float animationTime = TrackEntry::getAnimationTime(from);
    const int timelinesCount = from->animation->timelinesCount;
    Timeline** timelines = from->animation->timelines;
    const int* modes = from->timelineData->items;
    TrackEntry** dipMix = from->timelineDipMix->items;

    const bool firstFrame = from->timelinesRotationCount == 0;
    if (firstFrame) ensureRotationMemory(from);
    // alphaDip ignores the progress of this mix while alphaMix fades with it. With alpha 1,
    // interruptAlpha 0.25 and mix 0.6 they are 0.25 and 0.1.
    const float alphaDip = from->alpha * to->interruptAlpha;
    const float alphaMix = alphaDip * (1 - mix);
    from->totalAlpha = 0;

    for (int i = 0; i < timelinesCount; ++i) {
        const Timeline* timeline = timelines[i];
        if (!timeline) continue;
        MixPose pose;
        float alpha;
        switch (modes[i]) {
            case SUBSEQUENT:
                // The two thresholds are checked just for this mode; in the other modes attachment
                // and draw order timelines are still applied.
                if (!attachments && timeline->type == TimelineType::ATTACHMENT) continue;
                if (!drawOrder && timeline->type == TimelineType::DRAW_ORDER) continue;
                pose = currentPose;
                alpha = alphaMix;
                break;
            case FIRST:
                pose = MixPose::SETUP;
                alpha = alphaMix;
                break;
            // The next entry keys this property too, so the outgoing value holds its strength.
            // Fading it while the new value fades in would let the setup pose show through.
            case DIP:
                pose = MixPose::SETUP;
                alpha = alphaDip;
                break;
            default: {
                pose = MixPose::SETUP;
                const TrackEntry* dip = dipMix[i];
                // Fades along with the later entry that lacks this property: 0.3 into a 0.4 mix
                // leaves 0.25. A null entry or zero duration gives 0.
                float fade = dip && dip->mixDuration > 0 ? 1 - dip->mixTime / dip->mixDuration : 0;
                alpha = alphaDip * (fade > 0 ? fade : 0);
                break;
            }
        }
        // updateMixingFrom reads this sum to decide whether the entry can be dropped.
        from->totalAlpha += alpha;
        if (timeline->type == TimelineType::ROTATE)
            applyRotateTimeline(timeline, skeleton, animationTime, alpha, pose, from->timelinesRotation, i << 1,
                                firstFrame);
        else
            Timeline::apply(timeline, skeleton, animationLast, animationTime, events, &state->eventsCount, alpha, pose,
                            MixDirection::OUT);
    }

    // The event buffer is shared by all entries, so the count is cleared even when a zero-length
    // mix queues nothing.
    if (to->mixDuration > 0) queueEvents(state, from, animationTime);
    state->eventsCount = 0;
    from->nextAnimationLast = animationTime;
    from->nextTrackLast = from->trackTime;
    return mix;
}

// ---- timeline modes

bool hasTimeline(const TrackEntry* entry, int id) {
    const Animation* animation = entry->animation;
    for (int i = 0; i < animation->timelinesCount; ++i)
        if (animation->timelines[i] && Timeline::getPropertyId(animation->timelines[i]) == id) return true;
    return false;
}

// False when the id was already claimed.
bool claimPropertyId(AnimationState* state, int id) {
    for (int i = 0; i < state->propertyIDsCount; ++i)
        if (state->propertyIDs[i] == id) return false;
    // Grows to twice the needed size, so a full list of 128 becomes 258.
    if (state->propertyIDsCount + 1 > state->propertyIDsCapacity) {
        int capacity = (state->propertyIDsCount + 1) * 2;
        int* grown = SKEL_CALLOC(int, capacity);
        if (state->propertyIDsCount)
            std::memcpy(grown, state->propertyIDs, sizeof(int) * static_cast<size_t>(state->propertyIDsCount));
        SKEL_FREE(state->propertyIDs);
        state->propertyIDs = grown;
        state->propertyIDsCapacity = capacity;
    }
    state->propertyIDs[state->propertyIDsCount++] = id;
    return true;
}

// Decides per timeline whether it starts from the setup pose or blends over earlier output.
// mixingTo is a stack of the newer entries: for a chain C, B, A, handling A has `to` = B and,
// after the pop, `above` = C.
void setTimelineModes(AnimationState* state, TrackEntry* entry, TrackEntry* to) {
    // The oldest entry of a chain claims its properties first.
    if (to) TrackEntryArray::add(state->mixingTo, to);
    if (entry->mixingFrom) setTimelineModes(state, entry->mixingFrom, entry);
    if (to) TrackEntryArray::pop(state->mixingTo);

    const int count = entry->animation->timelinesCount;
    Timeline** timelines = entry->animation->timelines;
    // Size both arrays before taking their items, since growing may move them. New slots hold no
    // defined value, so the loop writes each one, even for null timelines.
    IntArray::setSize(entry->timelineData, count);
    TrackEntryArray::setSize(entry->timelineDipMix, count);
    int* modes = entry->timelineData->items;
    TrackEntry** dipMix = entry->timelineDipMix->items;
    TrackEntry* above = TrackEntryArray::peek(state->mixingTo);
    for (int i = 0; i < count; ++i) {
        dipMix[i] = nullptr;
        if (!timelines[i]) {
            modes[i] = SUBSEQUENT;
            continue;
        }
        int id = Timeline::getPropertyId(timelines[i]);
        if (!claimPropertyId(state, id)) {
            modes[i] = SUBSEQUENT;
        } else if (!to || !hasTimeline(to, id)) {
            modes[i] = FIRST;
        } else if (above && !hasTimeline(above, id) && above->mixDuration > 0) {
            // `to` keys this property but the entry above it does not, so the value must fade as
            // that newer entry mixes in.
            modes[i] = DIP_MIX;
            dipMix[i] = above;
        } else {
            modes[i] = DIP;
        }
    }
}

// The claimed ids are shared across tracks, so a property keyed on track 0 is SUBSEQUENT on the
// tracks above it.
void computeTimelineModes(AnimationState* state) {
    state->animationsChanged = false;
    state->propertyIDsCount = 0;
    for (int i = 0; i < state->tracksCount; ++i) {
        TrackEntry* entry = state->tracks[i];
        if (!entry) continue;
        state->mixingTo->size = 0;
        setTimelineModes(state, entry, nullptr);
    }
}
} // namespace

// ---- entry arrays

TrackEntryArray* TrackEntryArray::create(int initialCapacity) {
    TrackEntryArray* array = SKEL_NEW(TrackEntryArray);
    array->capacity = initialCapacity > 0 ? initialCapacity : 0;
    array->items = array->capacity ? SKEL_CALLOC(TrackEntry*, array->capacity) : nullptr;
    return array;
}

void TrackEntryArray::dispose(TrackEntryArray* array) {
    if (!array) return;
    SKEL_FREE(array->items);
    SKEL_FREE(array);
}

// Slots gained by growing are not cleared; the caller has to fill them.
void TrackEntryArray::setSize(TrackEntryArray* array, int size) {
    if (size < 0) size = 0;
    if (array->capacity < size) {
        array->capacity = grownCapacity(size);
        array->items = SKEL_REALLOC(array->items, TrackEntry*, array->capacity);
    }
    array->size = size;
}

void TrackEntryArray::add(TrackEntryArray* array, TrackEntry* entry) {
    if (array->size == array->capacity) {
        // Needs grownCapacity to return more than the current size, as the write below uses the
        // next slot.
        array->capacity = grownCapacity(array->size);
        array->items = SKEL_REALLOC(array->items, TrackEntry*, array->capacity);
    }
    array->items[array->size++] = entry;
}

TrackEntry* TrackEntryArray::pop(TrackEntryArray* array) { return array->size ? array->items[--array->size] : nullptr; }

// Null on an empty stack is how setTimelineModes learns that nothing lies above `to`.
TrackEntry* TrackEntryArray::peek(const TrackEntryArray* array) {
    return array->size ? array->items[array->size - 1] : nullptr;
}

// Maps track time into the animation's range. With start 1, end 3 and track time 5, a looping
// entry gives fmod(5, 2) + 1 = 2, while a non-looping one is clamped to 3.
float TrackEntry::getAnimationTime(const TrackEntry* entry) {
    if (entry->loop) {
        float duration = entry->animationEnd - entry->animationStart;
        // fmod by zero would give NaN.
        if (duration == 0) return entry->animationStart;
        return std::fmod(entry->trackTime, duration) + entry->animationStart;
    }
    float time = entry->trackTime + entry->animationStart;
    return time < entry->animationEnd ? time : entry->animationEnd;
}

// ---- state

AnimationState* AnimationState::create(AnimationStateData* data) {
    AnimationState* state = SKEL_NEW(AnimationState);
    state->data = data;
    state->timeScale = 1;
    state->mixingTo = TrackEntryArray::create(16);
    // The buffer has a fixed size and is emptied after each entry, so the limit applies to one
    // entry's events per apply.
    state->events = SKEL_CALLOC(Event*, kFiredEventsCapacity);
    state->queue = createQueue(state);
    state->propertyIDsCapacity = 128;
    state->propertyIDs = SKEL_CALLOC(int, state->propertyIDsCapacity);
    return state;
}

void AnimationState::dispose(AnimationState* state) {
    if (!state) return;
    // Entries go first because their DISPOSE listeners are still handed the state. The animation
    // data is left alone, as the state does not own it.
    for (int i = 0; i < state->tracksCount; ++i)
        if (state->tracks[i]) disposeTrackEntries(state, state->tracks[i]);
    SKEL_FREE(state->tracks);
    disposeQueue(state->queue);
    SKEL_FREE(state->events);
    SKEL_FREE(state->propertyIDs);
    TrackEntryArray::dispose(state->mixingTo);
    SKEL_FREE(state);
}

// Bad arguments are logged and return null with the tracks unchanged. The returned entry belongs
// to the state and is freed after its END or DISPOSE notification. From inside a listener, the new
// records wait for the drain already running.
TrackEntry* AnimationState::setAnimation(AnimationState* state, int trackIndex, Animation* animation, bool loop) {
    if (!state) return nullptr;
    if (!animation || trackIndex < 0) {
        ember::log("Skeleton animation state: cannot set %s on track %d", animation ? animation->name : "no animation",
                   trackIndex);
        return nullptr;
    }
    expandToIndex(state, trackIndex);
    TrackEntry* current = state->tracks[trackIndex];
    bool interrupt = true;
    // If B replaced A and C arrives before B was applied, B ends and C mixes from A. A already got
    // its INTERRUPT from B, hence the false below. Reading B's link after queuing END is fine
    // because nothing is freed until the drain.
    if (current && current->nextTrackLast == -1) {
        // Never applied: end it at once and mix from what it was mixing from.
        state->tracks[trackIndex] = current->mixingFrom;
        push(state->queue, EventType::INTERRUPT, current);
        push(state->queue, EventType::END, current);
        current = current->mixingFrom;
        interrupt = false;
    }
    TrackEntry* entry = createEntry(state, trackIndex, animation, loop, current);
    setCurrent(state, trackIndex, entry, interrupt);
    drain(state->queue);
    return entry;
}

void AnimationState::update(AnimationState* state, float delta) {
    delta *= state->timeScale;
    for (int i = 0; i < state->tracksCount; ++i) {
        TrackEntry* current = state->tracks[i];
        if (!current) continue;
        // Event windows start where the last apply stopped, so several updates between two applies
        // lose no events.
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        // Tests the time last applied, not the current one, so the end of the track is posed once
        // before the entry goes.
        if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
            state->tracks[i] = nullptr;
            push(state->queue, EventType::END, current);
            continue;
        }
        if (current->mixingFrom && updateMixingFrom(state, current, delta)) {
            // All mixing finished: end the chain, nearest first.
            TrackEntry* from = current->mixingFrom;
            // Detach the chain before queuing its END records. The links can still be walked
            // because the entries live until the drain below.
            current->mixingFrom = nullptr;
            while (from) {
                push(state->queue, EventType::END, from);
                from = from->mixingFrom;
            }
        }
        current->trackTime += currentDelta;
    }
    drain(state->queue);
}

bool AnimationState::apply(AnimationState* state, Skeleton* skeleton) {
    // Must precede any use of the modes: ended entries have been freed, and old timelineDipMix
    // lists may still point to them.
    if (state->animationsChanged) computeTimelineModes(state);
    bool applied = false;
    for (int i = 0; i < state->tracksCount; ++i) {
        TrackEntry* current = state->tracks[i];
        if (!current) continue;
        applied = true;
        const MixPose currentPose = i == 0 ? MixPose::CURRENT : MixPose::CURRENT_LAYERED;
        // Entry alpha and fade-in multiply: alpha 0.8 halfway through a mix gives 0.4.
        float mix = current->alpha;
        if (current->mixingFrom)
            mix *= applyMixingFrom(state, current, skeleton, currentPose);
        else if (current->trackTime >= current->trackEnd && !current->next)
            mix = 0;

        const float animationLast = current->animationLast;
        const float animationTime = TrackEntry::getAnimationTime(current);
        const int timelinesCount = current->animation->timelinesCount;
        Timeline** timelines = current->animation->timelines;
        // Full strength overrides whatever was there, so neither modes nor rotation memory are
        // needed.
        if (mix == 1) {
            for (int ii = 0; ii < timelinesCount; ++ii)
                if (timelines[ii])
                    Timeline::apply(timelines[ii], skeleton, animationLast, animationTime, state->events,
                                    &state->eventsCount, 1, MixPose::SETUP, MixDirection::IN);
        } else {
            const int* modes = current->timelineData->items;
            const bool firstFrame = current->timelinesRotationCount == 0;
            if (firstFrame) ensureRotationMemory(current);
            for (int ii = 0; ii < timelinesCount; ++ii) {
                const Timeline* timeline = timelines[ii];
                if (!timeline) continue;
                // Relies on the numeric order of the mode constants: FIRST and those above it
                // start from the setup pose, SUBSEQUENT lies below.
                MixPose pose = modes[ii] >= FIRST ? MixPose::SETUP : currentPose;
                if (timeline->type == TimelineType::ROTATE)
                    applyRotateTimeline(timeline, skeleton, animationTime, mix, pose, current->timelinesRotation,
                                        ii << 1, firstFrame);
                else
                    Timeline::apply(timeline, skeleton, animationLast, animationTime, state->events,
                                    &state->eventsCount, mix, pose, MixDirection::IN);
            }
        }
        queueEvents(state, current, animationTime);
        state->eventsCount = 0;
        // update copies these into the last times, and a nextTrackLast other than -1 marks the
        // entry as applied.
        current->nextAnimationLast = animationTime;
        current->nextTrackLast = current->trackTime;
    }
    // Draining after the loop lets listeners see all tracks posed and change them without
    // disturbing the iteration.
    drain(state->queue);
    return applied;
}

} // namespace skel
