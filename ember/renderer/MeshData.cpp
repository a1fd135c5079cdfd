/*
 * Clears mesh records, derives their vertex size and computes the bounding box of a part. The
 * vertex size in bytes is the sum of the attribute sizes and serves as the stride for walking the
 * float array.
 */
#include "ember/renderer/MeshData.h"

namespace ember {

void MeshData::resetData() {
    vertices.clear();
    partIndices.clear();
    partBoxes.clear();
    attributes.clear();
    vertexFloatCount = 0;
    partCount = 0;
    attributeCount = 0;
}

int MeshData::getPerVertexSize() const {
    int size = 0;
    for (const MeshVertexAttribute& attribute : attributes) size += attribute.byteSize;
    return size;
}

void MeshDatas::resetData() {
    // Each pointer must come from new and appear once in the list, as every entry is deleted.
    for (MeshData* mesh : meshDatas) delete mesh;
    meshDatas.clear();
}

AABB computeMeshPartBox(const MeshData& meshData, int vertexByteSize, const MeshData::IndexArray& indices) {
    AABB box;
    const int floatsPerVertex = vertexByteSize / 4;
    const size_t floatCount = meshData.vertices.size();
    for (unsigned short index : indices) {
        // With 24 bytes per vertex there are 6 floats each, so index 2 reads floats 12 to 14 and
        // needs at least 15 floats in the array.
        const size_t at = static_cast<size_t>(floatsPerVertex) * index;
        if (floatsPerVertex < 0 || at + 3 > floatCount) continue;
        const Vec3 position(meshData.vertices[at], meshData.vertices[at + 1], meshData.vertices[at + 2]);
        box.updateMinMax(&position, 1);
    }
    return box;
}

} // namespace ember
