#pragma once

#include <cstdint>

#include "ember/editor-support/skeleton/Color.h"
#include "ember/editor-support/skeleton/VertexAttachment.h"

namespace skel {

// A textured triangle mesh. A linked mesh shares its parent's geometry arrays and
// keeps its own region, path, colour and texture coordinates.
struct MeshAttachment : VertexAttachment {
    void* rendererObject;
    int regionOffsetX, regionOffsetY;
    int regionWidth, regionHeight;
    int regionOrigWidth, regionOrigHeight;
    float regionU, regionV, regionU2, regionV2;
    int regionRotate;
    char* path;
    float* regionUVs; // 0..1 within the region, per vertex
    float* uvs;       // atlas texture coordinates (owned)
    int trianglesCount;
    uint16_t* triangles;
    Color color;
    int hullLength;
    MeshAttachment* parentMesh;
    int inheritDeform;
    int edgesCount;
    int* edges;
    float width, height;

    static MeshAttachment* create(const char* name);
    // Rebuilds uvs from regionUVs and the atlas region; run it after setParentMesh.
    static void updateUVs(MeshAttachment* mesh);
    static void setParentMesh(MeshAttachment* mesh, MeshAttachment* parent);
};

} // namespace skel
