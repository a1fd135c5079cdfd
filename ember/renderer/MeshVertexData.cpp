/*
 * Turns a mesh record into GPU buffers and keeps the parts that index them. The record's floats go
 * into one vertex buffer, each part gets its own index buffer, and init describes the vertex
 * layout as one stream per attribute. Parts are retained here and point back without a retain, so
 * the destructor has to cut those links.
 */
#include "ember/renderer/MeshVertexData.h"

#include <new>

#include "ember/renderer/MeshData.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/renderer/VertexIndexData.h"

namespace ember {

MeshVertexData* MeshVertexData::create(VertexBuffer* vertexBuffer, const std::vector<MeshVertexAttribute>& attribs) {
    auto* data = new (std::nothrow) MeshVertexData();
    if (!data) return nullptr;
    if (!data->init(vertexBuffer, attribs)) {
        delete data;
        return nullptr;
    }
    data->autorelease();
    return data;
}

MeshVertexData* MeshVertexData::create(const MeshData& meshData) {
    const int stride = meshData.getPerVertexSize();
    const int floatsPerVertex = stride / 4;
    // Two attributes of 12 bytes give a stride of 24 and 6 floats per vertex, so 60 floats make 10
    // vertices. A trailing partial vertex is dropped by the division, and a record without
    // attributes gives 0 instead of dividing by zero.
    const int vertexCount = floatsPerVertex > 0 ? static_cast<int>(meshData.vertices.size() / floatsPerVertex) : 0;
    VertexBuffer* vertexBuffer = VertexBuffer::create(stride, vertexCount, 0x88E4 /* GL_STATIC_DRAW */);
    if (!vertexBuffer) return nullptr;
    MeshVertexData* data = create(vertexBuffer, meshData.attributes);
    if (!data) return nullptr;
    vertexBuffer->updateVertices(meshData.vertices.data(), vertexCount, 0);
    // The record's boxes are used only if there is one for each part; otherwise they cannot be
    // matched by index and every box is computed from the vertices.
    const bool boxesPerPart = meshData.partBoxes.size() == meshData.partIndices.size();
    for (size_t i = 0; i < meshData.partIndices.size(); ++i) {
        const MeshData::IndexArray& indices = meshData.partIndices[i];
        IndexBuffer* indexBuffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16,
                                                       static_cast<int32_t>(indices.size()), 0x88E4);
        // A skipped part moves later ones down, so an index into this object's parts may differ
        // from the index in partIndices.
        if (!indexBuffer) continue;
        indexBuffer->updateIndices(indices.data(), static_cast<int>(indices.size()), 0);
        const std::string id = i < meshData.partIds.size() ? meshData.partIds[i] : std::string();
        const AABB box = boxesPerPart ? meshData.partBoxes[i] : computeMeshPartBox(meshData, stride, indices);
        // A null part from a failed create is ignored by addMeshIndexData.
        data->addMeshIndexData(MeshIndexData::create(id, data, indexBuffer, box));
    }
    return data;
}

MeshVertexData::~MeshVertexData() {
    for (MeshIndexData* part : _indexs) {
        // A part retained elsewhere can outlive this object, so its back pointer is cleared. A
        // part that has since been given to another owner keeps that link.
        if (part->getMeshVertexData() == this) part->setMeshVertexData(nullptr);
        part->release();
    }
    _indexs.clear();
    if (_vertexData) _vertexData->release();
    if (_vertexBuffer) _vertexBuffer->release();
}

bool MeshVertexData::init(VertexBuffer* vertexBuffer, const std::vector<MeshVertexAttribute>& attribs) {
    // Works once per object: a second call fails and leaves the first buffer and layout in place.
    if (!vertexBuffer || _vertexBuffer) return false;
    VertexData* vertexData = VertexData::create();
    if (!vertexData) return false;
    vertexBuffer->retain();
    vertexData->retain();
    _vertexBuffer = vertexBuffer;
    _vertexData = vertexData;
    _attribs = attribs;
    // One stream per attribute on the one buffer, packed in list order.
    int32_t offset = 0;
    // Attributes of 12, 12 and 8 bytes start at offsets 0, 12 and 24. The final offset, 32, equals
    // the stride from MeshData::getPerVertexSize, so list order must match the order in the vertex
    // data.
    for (const MeshVertexAttribute& attrib : _attribs) {
        _vertexData->setStream(_vertexBuffer,
                               VertexStreamAttribute(offset, attrib.attribute, attrib.glType, attrib.componentCount));
        offset += attrib.byteSize;
    }
    return true;
}

int MeshVertexData::getSizePerVertex() const { return _vertexBuffer ? _vertexBuffer->getSizePerVertex() : 0; }

bool MeshVertexData::hasVertexAttrib(int attrib) const {
    for (const MeshVertexAttribute& entry : _attribs) {
        if (entry.attribute == attrib) return true;
    }
    return false;
}

void MeshVertexData::addMeshIndexData(MeshIndexData* indexData) {
    if (!indexData) return;
    // Each list entry holds one reference, which the destructor releases.
    indexData->retain();
    indexData->setMeshVertexData(this);
    _indexs.push_back(indexData);
}

MeshIndexData* MeshVertexData::getMeshIndexDataById(const std::string& id) const {
    for (MeshIndexData* part : _indexs) {
        // With duplicate ids, the part added first is returned.
        if (part->getId() == id) return part;
    }
    return nullptr;
}

} // namespace ember
