#pragma once

#include "ember/editor-support/skeleton/Attachment.h"
#include "ember/editor-support/skeleton/Color.h"

namespace skel {

struct Bone;

// A textured quad placed in its bone's space.
struct RegionAttachment : Attachment {
    char* path;
    float x, y, scaleX, scaleY, rotation, width, height;
    Color color;
    // The atlas region, replaced by the engine's vertex data once configured.
    void* rendererObject;
    int regionOffsetX, regionOffsetY;
    int regionWidth, regionHeight;
    int regionOrigWidth, regionOrigHeight;
    float offset[8]; // four local corners
    float uvs[8];    // in the order computeWorldVertices writes the corners

    static RegionAttachment* create(const char* name);
    static void setUVs(RegionAttachment* region, float u, float v, float u2, float v2, int rotate);
    // Recomputes the corners from size, scale, rotation and the atlas region's trim.
    static void updateOffset(RegionAttachment* region);
    // Writes four vertices at offset, offset + stride, offset + 2 * stride, offset + 3 * stride.
    static void computeWorldVertices(const RegionAttachment* region, const Bone* bone, float* worldVertices, int offset,
                                     int stride);
};

} // namespace skel
