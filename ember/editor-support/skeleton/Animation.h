#pragma once

namespace skel {

struct Event;
struct Skeleton;
struct Timeline;
struct VertexAttachment;

// Room the caller must leave in firedEvents; event timelines append no further.
constexpr int kFiredEventsCapacity = 128;

enum class TimelineType {
    ROTATE = 0,
    TRANSLATE = 1,
    SCALE = 2,
    SHEAR = 3,
    ATTACHMENT = 4,
    COLOR = 5,
    DEFORM = 6,
    EVENT = 7,
    DRAW_ORDER = 8,
    IK_CONSTRAINT = 9,
    TRANSFORM_CONSTRAINT = 10,
    PATH_CONSTRAINT_POSITION = 11,
    PATH_CONSTRAINT_SPACING = 12,
    PATH_CONSTRAINT_MIX = 13,
    TWO_COLOR = 14,
};

// What a blend starts from.
enum class MixPose { SETUP = 0, CURRENT = 1, CURRENT_LAYERED = 2 };
enum class MixDirection { IN = 0, OUT = 1 };

// Per-instance operations of a timeline kind.
struct TimelineVtable {
    void (*apply)(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                  int* eventsCount, float alpha, MixPose pose, MixDirection direction);
    int (*getPropertyId)(const Timeline* timeline);
    // Frees the timeline, its table and everything it owns.
    void (*dispose)(Timeline* timeline);
};

// Base of every timeline kind (concrete kinds derive from it).
struct Timeline {
    TimelineType type;
    TimelineVtable* vtable;

    // Allocates the operation table.
    static void init(Timeline* timeline, TimelineType type, void (*dispose)(Timeline*),
                     void (*apply)(const Timeline*, Skeleton*, float, float, Event**, int*, float, MixPose,
                                   MixDirection),
                     int (*getPropertyId)(const Timeline*));
    // Frees the operation table.
    static void deinit(Timeline* timeline);
    static void dispose(Timeline* timeline);
    static void apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                      int* eventsCount, float alpha, MixPose pose, MixDirection direction);
    static int getPropertyId(const Timeline* timeline);
};

// A named list of owned timelines.
struct Animation {
    char* name;
    float duration;
    int timelinesCount;
    Timeline** timelines; // zero-filled at create, filled by the reader

    static Animation* create(const char* name, int timelinesCount);
    static void dispose(Animation* animation);
};

// Index (in floats) of the first frame whose time is after target; frames are
// `step` floats keyed by their first. target must lie within the keyed range.
int binarySearch(const float* values, int valuesLength, float target, int step);
int binarySearch1(const float* values, int valuesLength, float target);
// Brings degrees into [-180, 180).
float wrapAngle(float degrees);

// A timeline whose segments between frames carry a curve (linear, stepped, bezier).
struct CurveTimeline : Timeline {
    static constexpr int CURVE_LINEAR = 0;
    static constexpr int CURVE_STEPPED = 1;
    static constexpr int CURVE_BEZIER = 2;
    static constexpr int BEZIER_SIZE = 19; // type, then nine (x, y) samples

    float* curves; // (frameCount - 1) x BEZIER_SIZE

    static void init(CurveTimeline* timeline, TimelineType type, int frameCount, void (*dispose)(Timeline*),
                     void (*apply)(const Timeline*, Skeleton*, float, float, Event**, int*, float, MixPose,
                                   MixDirection),
                     int (*getPropertyId)(const Timeline*));
    static void deinit(CurveTimeline* timeline);
    static void setStepped(CurveTimeline* timeline, int frameIndex);
    // Control points of a cubic from (0, 0) to (1, 1).
    static void setCurve(CurveTimeline* timeline, int frameIndex, float cx1, float cy1, float cx2, float cy2);
    static float getCurvePercent(const CurveTimeline* timeline, int frameIndex, float percent);
};

// Bone timelines: frames of (time, values...) keyed on bone index.
struct RotateTimeline : CurveTimeline {
    static constexpr int ENTRIES = 2; // time, degrees
    int framesCount;                  // floats
    float* frames;
    int boneIndex;

    static RotateTimeline* create(int frameCount);
    static void setFrame(RotateTimeline* timeline, int frameIndex, float time, float degrees);
};

struct TranslateTimeline : CurveTimeline {
    static constexpr int ENTRIES = 3; // time, x, y
    int framesCount;
    float* frames;
    int boneIndex;

    static TranslateTimeline* create(int frameCount);
    static void setFrame(TranslateTimeline* timeline, int frameIndex, float time, float x, float y);
};

// Scale and shear share the translate layout and setter.
struct ScaleTimeline : TranslateTimeline {
    static ScaleTimeline* create(int frameCount);
};

struct ShearTimeline : TranslateTimeline {
    static ShearTimeline* create(int frameCount);
};

// Slot tint timelines.
struct ColorTimeline : CurveTimeline {
    static constexpr int ENTRIES = 5; // time, r, g, b, a
    int framesCount;
    float* frames;
    int slotIndex;

    static ColorTimeline* create(int frameCount);
    static void setFrame(ColorTimeline* timeline, int frameIndex, float time, float r, float g, float b, float a);
};

struct TwoColorTimeline : CurveTimeline {
    static constexpr int ENTRIES = 8; // time, r, g, b, a (light), r2, g2, b2 (dark)
    int framesCount;
    float* frames;
    int slotIndex;

    static TwoColorTimeline* create(int frameCount);
    static void setFrame(TwoColorTimeline* timeline, int frameIndex, float time, float r, float g, float b, float a,
                         float r2, float g2, float b2);
};

// Switches a slot's attachment; attachments do not blend.
struct AttachmentTimeline : Timeline {
    int framesCount; // one time per frame
    float* frames;
    int slotIndex;
    char** attachmentNames; // owned; null entries show no attachment

    static AttachmentTimeline* create(int frameCount);
    // Stores a copy of attachmentName (or none).
    static void setFrame(AttachmentTimeline* timeline, int frameIndex, float time, const char* attachmentName);
};

// Writes a slot's deform buffer for one vertex attachment.
struct DeformTimeline : CurveTimeline {
    int framesCount; // one time per frame
    float* frames;
    int frameVerticesCount;
    float** frameVertices; // owned; null entries keep the setup vertices
    int slotIndex;
    VertexAttachment* attachment; // not owned

    static DeformTimeline* create(int frameCount, int frameVerticesCount);
    // Stores a copy of frameVerticesCount floats (or none).
    static void setFrame(DeformTimeline* timeline, int frameIndex, float time, const float* vertices);
};

// Fires its events for frame times in (lastTime, time]; writes no pose.
struct EventTimeline : Timeline {
    int framesCount; // one time per frame
    float* frames;
    Event** events; // owned

    static EventTimeline* create(int frameCount);
    // Takes ownership of event; its time becomes the frame time.
    static void setFrame(EventTimeline* timeline, int frameIndex, Event* event);
};

struct DrawOrderTimeline : Timeline {
    int framesCount; // one time per frame
    float* frames;
    int** drawOrders; // owned; per frame slotsCount setup slot indices, null for the setup order
    int slotsCount;

    static DrawOrderTimeline* create(int frameCount, int slotsCount);
    // Stores a copy of slotsCount indices (or none).
    static void setFrame(DrawOrderTimeline* timeline, int frameIndex, float time, const int* drawOrder);
};

// Constraint timelines.
struct IkConstraintTimeline : CurveTimeline {
    static constexpr int ENTRIES = 3; // time, mix, bendDirection
    int framesCount;
    float* frames;
    int ikConstraintIndex;

    static IkConstraintTimeline* create(int frameCount);
    static void setFrame(IkConstraintTimeline* timeline, int frameIndex, float time, float mix, int bendDirection);
};

struct TransformConstraintTimeline : CurveTimeline {
    static constexpr int ENTRIES = 5; // time, rotateMix, translateMix, scaleMix, shearMix
    int framesCount;
    float* frames;
    int transformConstraintIndex;

    static TransformConstraintTimeline* create(int frameCount);
    static void setFrame(TransformConstraintTimeline* timeline, int frameIndex, float time, float rotateMix,
                         float translateMix, float scaleMix, float shearMix);
};

struct PathConstraintPositionTimeline : CurveTimeline {
    static constexpr int ENTRIES = 2; // time, value
    int framesCount;
    float* frames;
    int pathConstraintIndex;

    static PathConstraintPositionTimeline* create(int frameCount);
    static void setFrame(PathConstraintPositionTimeline* timeline, int frameIndex, float time, float value);
};

// Shares the position layout and setter.
struct PathConstraintSpacingTimeline : PathConstraintPositionTimeline {
    static PathConstraintSpacingTimeline* create(int frameCount);
};

struct PathConstraintMixTimeline : CurveTimeline {
    static constexpr int ENTRIES = 3; // time, rotateMix, translateMix
    int framesCount;
    float* frames;
    int pathConstraintIndex;

    static PathConstraintMixTimeline* create(int frameCount);
    static void setFrame(PathConstraintMixTimeline* timeline, int frameIndex, float time, float rotateMix,
                         float translateMix);
};

} // namespace skel
