#pragma once

namespace skel {

struct AttachmentLoader;
struct CurveTimeline;
struct Json;
struct MeshAttachment;
struct SkeletonData;
struct VertexAttachment;

// A mesh waiting for its parent, which may sit in a skin read later.
struct LinkedMesh {
    const char* parent; // points into the parsed document
    const char* skin;   // none for the default skin
    int slotIndex;
    MeshAttachment* mesh;
};

// Reads skeleton files (JSON) into setup data; attachments come from the loader.
struct SkeletonJson {
    float scale;                        // applied to every length and position read
    AttachmentLoader* attachmentLoader; // not owned
    char* error;                        // why the last read failed, or none
    int linkedMeshCount;
    int linkedMeshCapacity;
    LinkedMesh* linkedMeshes; // kept between reads

    static SkeletonJson* createWithLoader(AttachmentLoader* loader);
    // Frees the reader, not the loader.
    static void dispose(SkeletonJson* reader);

    // nullptr on failure, with error set.
    static SkeletonData* readSkeletonDataFile(SkeletonJson* reader, const char* path);
    // text must be NUL-terminated.
    static SkeletonData* readSkeletonData(SkeletonJson* reader, const char* text);

    // message followed by value (when given), cut to 255 characters.
    static void setError(SkeletonJson* reader, const char* message, const char* value);
    // Plain or weighted vertices for floatLength world floats; false when the array is malformed.
    static bool readVertices(SkeletonJson* reader, Json* map, VertexAttachment* attachment, int floatLength);
    // "curve": an array of four numbers is a bezier, "stepped" holds the value, anything else is linear.
    static void readCurve(Json* frame, CurveTimeline* timeline, int frameIndex);
    // Component index (0 red .. 3 alpha) of a hex colour text; -1 when the text is too short or not hex.
    static float toColor(const char* text, int index);
};

} // namespace skel
