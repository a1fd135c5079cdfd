#pragma once

namespace skel {

struct Animation;
struct AnimationState;
struct AnimationStateData;
struct Event;
struct IntArray;
struct Skeleton;
struct TrackEntry;

enum class EventType { START = 0, INTERRUPT = 1, END = 2, COMPLETE = 3, DISPOSE = 4, EVENT = 5 };

// event is set for EVENT only.
using AnimationStateListener = void (*)(AnimationState* state, EventType type, TrackEntry* entry, Event* event);

// How a timeline of an entry blends, from which entries key the same property.
enum TimelineMode { SUBSEQUENT = 0, FIRST = 1, DIP = 2, DIP_MIX = 3 };

struct TrackEntryArray {
    int size;
    int capacity;
    TrackEntry** items;

    static TrackEntryArray* create(int initialCapacity);
    static void dispose(TrackEntryArray* array);
    // New items are not cleared.
    static void setSize(TrackEntryArray* array, int size);
    static void add(TrackEntryArray* array, TrackEntry* entry);
    static TrackEntry* pop(TrackEntryArray* array);
    // Null when empty.
    static TrackEntry* peek(const TrackEntryArray* array);
};

// One animation playing on a track; owned and freed by the state.
struct TrackEntry {
    Animation* animation;
    TrackEntry* next;
    TrackEntry* mixingFrom;
    AnimationStateListener listener;
    int trackIndex;
    bool loop;
    float eventThreshold, attachmentThreshold, drawOrderThreshold;
    float animationStart, animationEnd, animationLast, nextAnimationLast;
    float delay, trackTime, trackLast, nextTrackLast, trackEnd, timeScale;
    float alpha, mixTime, mixDuration, interruptAlpha, totalAlpha;
    IntArray* timelineData;          // TimelineMode per timeline
    TrackEntryArray* timelineDipMix; // per timeline, the entry a DIP_MIX timeline fades against
    float* timelinesRotation;        // 2 per timeline: accumulated mix rotation, last difference
    int timelinesRotationCount;      // 0 until the first mixed frame
    void* rendererObject;
    void* userData;

    static float getAnimationTime(const TrackEntry* entry);
};

struct EventQueue;

// Plays animations of one skeleton on numbered tracks, mixing a replaced animation out.
struct AnimationState {
    AnimationStateData* data; // not owned
    int tracksCount;
    TrackEntry** tracks; // null where a track is empty
    AnimationStateListener listener;
    float timeScale;
    TrackEntryArray* mixingTo;
    void* rendererObject;
    void* userData;

    Event** events; // kFiredEventsCapacity
    int eventsCount;
    EventQueue* queue;
    int* propertyIDs;
    int propertyIDsCount;
    int propertyIDsCapacity;
    bool animationsChanged;

    static AnimationState* create(AnimationStateData* data);
    // Tells every remaining entry DISPOSE and frees it; the data is not freed.
    static void dispose(AnimationState* state);
    // Null (logged) for a null animation or a negative track index.
    static TrackEntry* setAnimation(AnimationState* state, int trackIndex, Animation* animation, bool loop);
    static void update(AnimationState* state, float delta);
    // True when any track was applied.
    static bool apply(AnimationState* state, Skeleton* skeleton);
};

} // namespace skel
