#pragma once

namespace skel {

struct Animation;
struct SkeletonData;

// Mix durations between pairs of animations; pairs not listed use defaultMix.
struct AnimationStateData {
    struct ToEntry {
        Animation* animation;
        float duration;
        ToEntry* next;
    };
    struct FromEntry {
        Animation* animation;
        ToEntry* toEntries;
        FromEntry* next;
    };

    SkeletonData* skeletonData; // not owned
    float defaultMix;
    FromEntry* entries;

    static AnimationStateData* create(SkeletonData* skeletonData);
    static void dispose(AnimationStateData* data);
    // Replaces the duration of an existing pair.
    static void setMix(AnimationStateData* data, Animation* from, Animation* to, float duration);
    static float getMix(const AnimationStateData* data, const Animation* from, const Animation* to);
};

} // namespace skel
