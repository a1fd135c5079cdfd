/*
 * Draws a range of vertices, through an index buffer if there is one. The vertex data and the
 * optional index buffer are retained from init until they are replaced or the object is destroyed.
 */
#include "ember/renderer/Primitive.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <new>

#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/renderer/VertexIndexData.h"

namespace ember {

Primitive* Primitive::create(VertexData* vertexData, IndexBuffer* indexBuffer, uint32_t type) {
    if (!vertexData) return nullptr;
    auto* primitive = new (std::nothrow) Primitive();
    if (!primitive) return nullptr;
    if (!primitive->init(vertexData, indexBuffer, type)) {
        delete primitive;
        return nullptr;
    }
    primitive->autorelease();
    return primitive;
}

Primitive::~Primitive() {
    if (_verts) _verts->release();
    if (_indices) _indices->release();
}

bool Primitive::init(VertexData* vertexData, IndexBuffer* indexBuffer, uint32_t type) {
    if (!vertexData) return false;
    // New objects are retained before the old ones are released, so passing the same ones again
    // cannot free them.
    vertexData->retain();
    if (indexBuffer) indexBuffer->retain();
    if (_verts) _verts->release();
    if (_indices) _indices->release();
    _verts = vertexData;
    _indices = indexBuffer;
    _type = type;
    return true;
}

void Primitive::draw() {
    if (!_verts) return;
    _verts->use();
    if (_indices) {
        const GLenum indexType =
            _indices->getType() == IndexBuffer::IndexType::INDEX_TYPE_UINT_32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getVBO());
        // For indexed draws the start counts indices and is turned into bytes: a start of 6 with
        // 2-byte indices gives offset 12. The cast comes first so the product is computed at
        // pointer width.
        const intptr_t offset = static_cast<intptr_t>(_start) * _indices->getSizePerIndex();
        glDrawElements(_type, _count, indexType, reinterpret_cast<const void*>(offset));
    } else {
        // Here the start counts vertices, not indices.
        glDrawArrays(_type, _start, _count);
    }
    // While a buffer is bound, GL reads pointer arguments as offsets into it, so later code that
    // passes client memory needs these cleared.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace ember
