/*
 * Owns GL vertex and index buffers of fixed capacity and lets callers overwrite ranges of them.
 * Creation only reserves storage; the update methods fill it through one shared, clamped upload.
 * Asking for the id is the moment a buffer notices that its context has gone and is made again, so
 * callers should ask at each use and not keep the number. The two classes take the same steps and
 * differ in GL target and element size.
 */
#include "ember/renderer/VertexIndexBuffer.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <new>
#include <vector>

namespace ember {

namespace {

// A buffer of a context that has gone gets a store of its size in the current one, zeroed until
// its owner writes it again. The binding is put back: a vertex array object may be bound.
GLuint remakeStore(GLenum target, GLenum bindingQuery, int32_t bytes, GLenum usage, GLContextGeneration* context) {
    GLint previous = 0;
    glGetIntegerv(bindingQuery, &previous);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    // Passing null to glBufferData would leave the contents undefined, so zeros are uploaded.
    const std::vector<unsigned char> zeros(static_cast<size_t>(bytes));
    glBufferData(target, bytes, zeros.data(), usage);
    glBindBuffer(target, static_cast<GLuint>(previous));
    // From here the id counts as current, so the next getVBO returns it without making another
    // buffer.
    context->markCurrent();
    return buffer;
}

// Shared by both buffer kinds: clamps the range to the buffer and uploads it.
bool uploadRange(GLenum target, GLuint vbo, const void* data, int count, int begin, int capacity, int elementSize) {
    if (!data || count < 1) return false;
    if (begin < 0) begin = 0;
    if (begin >= capacity) return false;
    // With capacity 10, begin 8 and count 5, only 2 elements are copied. Subtracting avoids the
    // overflow that begin + count could have.
    if (count > capacity - begin) count = capacity - begin;
    glBindBuffer(target, vbo);
    glBufferSubData(target, static_cast<GLintptr>(begin) * elementSize, static_cast<GLsizeiptr>(count) * elementSize,
                    data);
    // The target is left at 0, not at its earlier binding, so a caller that needs a buffer bound
    // has to bind it after an update.
    glBindBuffer(target, 0);
    return true;
}

} // namespace

VertexBuffer* VertexBuffer::create(int32_t sizePerVertex, int32_t vertexCount, uint32_t usage) {
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (!buffer) return nullptr;
    if (!buffer->init(sizePerVertex, vertexCount, usage)) {
        delete buffer;
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

VertexBuffer::~VertexBuffer() {
    // Once the context has gone its buffers went with it, and the number may name another buffer
    // in the current one.
    if (_vbo && _context.isCurrent()) glDeleteBuffers(1, &_vbo);
    _vbo = 0;
}

bool VertexBuffer::init(int32_t sizePerVertex, int32_t vertexCount, uint32_t usage) {
    // Negative sizes would turn into huge allocations; refuse them like zero.
    if (sizePerVertex <= 0 || vertexCount <= 0) return false;
    _sizePerVertex = sizePerVertex;
    _vertexNumber = vertexCount;
    _usage = usage;
    glGenBuffers(1, &_vbo);
    _context.markCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    // The size is widened before the multiplication. The contents stay undefined until
    // updateVertices writes them.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizePerVertex) * vertexCount, nullptr, usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// Const for callers, though it may replace the mutable id. A buffer that was never initialised
// keeps returning 0.
uint32_t VertexBuffer::getVBO() const {
    if (_vbo && !_context.isCurrent())
        _vbo = remakeStore(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, getSize(), _usage, &_context);
    return _vbo;
}

bool VertexBuffer::updateVertices(const void* vertices, int count, int begin) {
    // Count and begin are in vertices: with 24-byte vertices, begin 2 writes from byte 48.
    return uploadRange(GL_ARRAY_BUFFER, getVBO(), vertices, count, begin, _vertexNumber, _sizePerVertex);
}

IndexBuffer* IndexBuffer::create(IndexType type, int32_t indexCount, uint32_t usage) {
    auto* buffer = new (std::nothrow) IndexBuffer();
    if (!buffer) return nullptr;
    if (!buffer->init(type, indexCount, usage)) {
        delete buffer;
        return nullptr;
    }
    buffer->autorelease();
    return buffer;
}

IndexBuffer::~IndexBuffer() {
    if (_vbo && _context.isCurrent()) glDeleteBuffers(1, &_vbo);
    _vbo = 0;
}

bool IndexBuffer::init(IndexType type, int32_t indexCount, uint32_t usage) {
    if (indexCount <= 0) return false;
    _type = type;
    _indexNumber = indexCount;
    _usage = usage;
    glGenBuffers(1, &_vbo);
    _context.markCurrent();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    // Six 16-bit indices reserve 12 bytes, six 32-bit ones 24.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(getSizePerIndex()) * indexCount, nullptr, usage);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

uint32_t IndexBuffer::getVBO() const {
    if (_vbo && !_context.isCurrent())
        _vbo = remakeStore(GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING, getSize(), _usage, &_context);
    return _vbo;
}

bool IndexBuffer::updateIndices(const void* indices, int count, int begin) {
    return uploadRange(GL_ELEMENT_ARRAY_BUFFER, getVBO(), indices, count, begin, _indexNumber, getSizePerIndex());
}

} // namespace ember
