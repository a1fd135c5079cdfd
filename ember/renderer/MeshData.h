#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/math/AABB.h"
#include "ember/renderer/MeshVertexData.h"

namespace ember {

// One mesh as a model file delivers it: interleaved vertices and the index arrays of its parts.
struct MeshData {
    using IndexArray = std::vector<unsigned short>;

    std::vector<float> vertices;
    // The float count the file declares; only some readers set it.
    int32_t vertexFloatCount = 0;
    std::vector<IndexArray> partIndices;
    // May be shorter than partIndices: a part without an id has the empty id.
    std::vector<std::string> partIds;
    std::vector<AABB> partBoxes;
    int32_t partCount = 0;
    std::vector<MeshVertexAttribute> attributes;
    int32_t attributeCount = 0;

    // Keeps partIds.
    void resetData();
    // Bytes per vertex: the sum of the attributes' sizes.
    int getPerVertexSize() const;
};

// Owns its meshes.
struct MeshDatas {
    std::vector<MeshData*> meshDatas;

    MeshDatas() = default;
    MeshDatas(const MeshDatas&) = delete;
    MeshDatas& operator=(const MeshDatas&) = delete;
    ~MeshDatas() { resetData(); }

    void resetData();
};

// The box of the positions (the first three floats of each vertex) that the indices address.
// Indices past the vertices are not part of the box.
AABB computeMeshPartBox(const MeshData& meshData, int vertexByteSize, const MeshData::IndexArray& indices);

} // namespace ember
