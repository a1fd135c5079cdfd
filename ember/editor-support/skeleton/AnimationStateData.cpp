/*
 * Stores mix durations as a linked list of from entries, each holding its own list of to entries.
 * setMix adds nodes on demand, getMix walks the same two levels, and dispose frees the nodes but
 * not the animations they point to. Animations are compared by pointer and direction counts, so a
 * duration set for A to B says nothing about B to A.
 */
#include "ember/editor-support/skeleton/AnimationStateData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
AnimationStateData* AnimationStateData::create(SkeletonData* skeletonData) {
    // Only skeletonData is set here; the empty list and the starting defaultMix rely on SKEL_NEW
    // returning zeroed memory.
    AnimationStateData* data = SKEL_NEW(AnimationStateData);
    data->skeletonData = skeletonData;
    return data;
}

void AnimationStateData::dispose(AnimationStateData* data) {
    if (!data) return;
    FromEntry* from = data->entries;
    while (from) {
        ToEntry* to = from->toEntries;
        while (to) {
            // The link lies inside the node, so it is read before the node is freed.
            ToEntry* nextTo = to->next;
            SKEL_FREE(to);
            to = nextTo;
        }
        FromEntry* nextFrom = from->next;
        SKEL_FREE(from);
        from = nextFrom;
    }
    SKEL_FREE(data);
}

void AnimationStateData::setMix(AnimationStateData* data, Animation* from, Animation* to, float duration) {
    FromEntry* fromEntry = data->entries;
    while (fromEntry && fromEntry->animation != from) fromEntry = fromEntry->next;
    if (!fromEntry) {
        fromEntry = SKEL_NEW(FromEntry);
        fromEntry->animation = from;
        fromEntry->next = data->entries;
        data->entries = fromEntry;
    }
    ToEntry* toEntry = fromEntry->toEntries;
    while (toEntry && toEntry->animation != to) toEntry = toEntry->next;
    if (!toEntry) {
        toEntry = SKEL_NEW(ToEntry);
        toEntry->animation = to;
        toEntry->next = fromEntry->toEntries;
        fromEntry->toEntries = toEntry;
    }
    toEntry->duration = duration;
}

float AnimationStateData::getMix(const AnimationStateData* data, const Animation* from, const Animation* to) {
    for (const FromEntry* fromEntry = data->entries; fromEntry; fromEntry = fromEntry->next) {
        if (fromEntry->animation != from) continue;
        for (const ToEntry* toEntry = fromEntry->toEntries; toEntry; toEntry = toEntry->next)
            if (toEntry->animation == to) return toEntry->duration;
        // setMix keeps one entry per from animation, so no later entry can match.
        break;
    }
    return data->defaultMix;
}

} // namespace skel
