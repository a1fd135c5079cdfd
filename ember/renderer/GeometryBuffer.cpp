/*
 * Puts vertices and optional indices into GL buffers and draws them. create() uploads the data
 * and, where vertex array objects are used, records the layout in one; the draw calls then go
 * through bind(), the GL call and unbind(). Without such an object, bind() describes the layout
 * again for each draw. The buffer names count only while _context is current, so after
 * forgetContext() the updates and draws do nothing until create() runs again.
 */
#include "ember/renderer/GeometryBuffer.h"

#include <GLES2/gl2.h>

#include "ember/platform/Configuration.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/GLContextGeneration.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/internal/VertexArrays.h"

namespace ember {

namespace {

// While a buffer is bound, GL reads a pointer argument as a byte offset into it, so offset 12 is
// passed as address 12 and never dereferenced.
const void* offsetPointer(size_t offset) { return reinterpret_cast<const void*>(offset); }

} // namespace

void GeometryBuffer::forgetContext() { GLContextGeneration::advance(); }

bool GeometryBuffer::isValid() const { return _vertexBuffer != 0 && _context.isCurrent(); }

bool GeometryBuffer::hasIndices() const { return _indexBuffer != 0 && _context.isCurrent(); }

GeometryBuffer::~GeometryBuffer() { release(); }

bool GeometryBuffer::create(const std::vector<VertexAttribute>& layout, int32_t stride, const void* vertices,
                            size_t vertexBytes, uint32_t usage, const void* indices, size_t indexBytes) {
    // Must run before markCurrent(). It judges the old names by the old mark; with the new mark,
    // names from a lost context would be deleted in this one.
    release();
    _context.markCurrent();
    _layout = layout;
    _stride = stride;
    _usage = usage;
    _flags = 0;
    // One bit per attribute index, in the form glStateEnableVertexAttribs() takes: indices 0, 1
    // and 2 give 7.
    for (const VertexAttribute& attribute : _layout) _flags |= 1u << attribute.index;

    const bool withVAO = useVertexArrays();
    if (withVAO) {
        GLExtensions::genVertexArrays(1, &_vao);
        // Bound before the index buffer, because the element binding made below is recorded in the
        // vertex array object.
        glStateBindVAO(_vao);
    }
    glGenBuffers(1, &_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), vertices, usage);
    // A size with null data still makes a buffer, with undefined contents, to be filled later by
    // setIndices().
    if (indices || indexBytes) {
        glGenBuffers(1, &_indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), indices, usage);
    }
    if (withVAO) {
        // Called directly and not through the state cache, whose flags describe vertex array
        // object 0 only.
        for (const VertexAttribute& attribute : _layout) glEnableVertexAttribArray(attribute.index);
        describe();
        // Must come before the element buffer is unbound below, or the vertex array object would
        // record 0 and lose its indices.
        glStateBindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return _vertexBuffer != 0 && (!(indices || indexBytes) || _indexBuffer != 0);
}

void GeometryBuffer::release() {
    if (!_context.isCurrent()) {
        // The names may now belong to other objects in another context, so they are dropped
        // without being deleted.
        _vertexBuffer = _indexBuffer = _vao = 0;
        return;
    }
    if (_vertexBuffer) glDeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer) glDeleteBuffers(1, &_indexBuffer);
    if (_vao && GLExtensions::hasVertexArrays()) {
        // Deleting a bound vertex array object makes GL fall back to 0 by itself. Binding 0 first
        // keeps the cache's mirror in step.
        glStateBindVAO(0);
        GLExtensions::deleteVertexArrays(1, &_vao);
    }
    _vertexBuffer = _indexBuffer = _vao = 0;
}

void GeometryBuffer::setVertices(const void* data, size_t bytes) {
    if (!isValid()) return;
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, _usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Writes inside the existing store without resizing it: offset plus bytes must not exceed its
// size, or GL reports an error and changes nothing.
void GeometryBuffer::updateVertices(const void* data, size_t bytes, size_t offset) {
    if (!isValid()) return;
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GeometryBuffer::setIndices(const void* data, size_t bytes) {
    if (!hasIndices()) return;
    // The element binding belongs to the vertex array object where there is one.
    if (_vao) glStateBindVAO(_vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, _usage);
    if (_vao) {
        glStateBindVAO(0);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

// The vertex buffer must be bound to GL_ARRAY_BUFFER by now, since each attribute remembers the
// buffer bound at the time of its call.
void GeometryBuffer::describe() const {
    for (const VertexAttribute& attribute : _layout) {
        glVertexAttribPointer(attribute.index, attribute.size, attribute.type,
                              attribute.normalized ? GL_TRUE : GL_FALSE, _stride, offsetPointer(attribute.offset));
    }
}

void GeometryBuffer::bind() {
    if (_vao) {
        // The vertex array object already holds the enabled arrays, the pointers and the index
        // buffer, so one bind is enough.
        glStateBindVAO(_vao);
        return;
    }
    glStateBindVAO(0);
    glStateEnableVertexAttribs(_flags);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    describe();
    if (_indexBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
}

void GeometryBuffer::unbind() {
    if (_vao) {
        glStateBindVAO(0);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // With no array buffer left bound, later attribute pointers into client memory are read as
    // addresses and not as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GeometryBuffer::drawArrays(uint32_t mode, int32_t first, int32_t count) {
    if (!isValid()) return;
    bind();
    glDrawArrays(mode, first, count);
    unbind();
}

// The offset counts bytes, not indices: with 16-bit indices, starting at the seventh index means
// offset 12.
void GeometryBuffer::drawElements(uint32_t mode, int32_t count, uint32_t indexType, size_t offset) {
    // Without an index buffer the offset would be read as a client pointer.
    if (!isValid() || !hasIndices()) return;
    bind();
    glDrawElements(mode, count, indexType, offsetPointer(offset));
    unbind();
}

// Does not enable any attribute arrays. The caller does that first with
// glStateEnableVertexAttribs(), which also binds vertex array object 0, as client pointers need.
void GeometryBuffer::drawClientArrays(uint32_t mode, int32_t first, int32_t count,
                                      const ClientVertexAttribute* attributes, size_t attributeCount) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (size_t i = 0; i < attributeCount; ++i) {
        const ClientVertexAttribute& attribute = attributes[i];
        glVertexAttribPointer(attribute.index, attribute.size, attribute.type,
                              attribute.normalized ? GL_TRUE : GL_FALSE, attribute.stride, attribute.pointer);
    }
    glDrawArrays(mode, first, count);
}

} // namespace ember
