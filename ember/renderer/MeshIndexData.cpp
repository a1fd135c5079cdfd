/*
 * Ties a part's index buffer to the vertex data it indexes. The index buffer is retained for the
 * object's lifetime, while the vertex data is a plain back pointer that its owner sets and clears.
 */
#include "ember/renderer/MeshIndexData.h"

#include <new>

#include "ember/renderer/MeshVertexData.h"
#include "ember/renderer/VertexIndexBuffer.h"

namespace ember {

MeshIndexData* MeshIndexData::create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer) {
    auto* data = new (std::nothrow) MeshIndexData();
    if (!data) return nullptr;
    if (!data->init(id, vertexData, indexBuffer)) {
        delete data;
        return nullptr;
    }
    data->autorelease();
    return data;
}

MeshIndexData* MeshIndexData::create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer,
                                     const AABB& aabb) {
    MeshIndexData* data = create(id, vertexData, indexBuffer);
    if (data) data->_aabb = aabb;
    return data;
}

// Null once the owner is destroyed, since its destructor clears the back pointer.
VertexBuffer* MeshIndexData::getVertexBuffer() const { return _vertexData ? _vertexData->getVertexBuffer() : nullptr; }

MeshIndexData::~MeshIndexData() {
    if (_indexBuffer) _indexBuffer->release();
}

bool MeshIndexData::init(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer) {
    if (!indexBuffer) return false;
    // Retained before the old buffer is released, so calling init again with the same buffer
    // cannot free it in between.
    indexBuffer->retain();
    if (_indexBuffer) _indexBuffer->release();
    _indexBuffer = indexBuffer;
    _vertexData = vertexData;
    _id = id;
    return true;
}

} // namespace ember
