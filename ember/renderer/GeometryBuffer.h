#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ember/renderer/GLContextGeneration.h"

namespace ember {

// One vertex attribute inside an interleaved vertex.
struct VertexAttribute {
    uint32_t index;
    int32_t size;
    uint32_t type;
    bool normalized;
    uint32_t offset;
};

// One vertex attribute read from client memory.
struct ClientVertexAttribute {
    uint32_t index;
    int32_t size;
    uint32_t type;
    bool normalized;
    int32_t stride;
    const void* pointer;
};

// A vertex buffer, an optional index buffer and the layout of their vertices, recorded
// in a vertex array object where the device has them. Scene nodes that keep their own
// geometry (draw nodes, particle quads, background brushes) draw through it, so GL
// buffer handling stays in the renderer. Made, drawn and released with the context current.
// A buffer outlives its context when a node is kept past the director's end: from then on it
// is empty (never drawn, its names never deleted, as they may name another context's
// objects), and its owner makes it again in the context that is current.
class GeometryBuffer {
public:
    GeometryBuffer() = default;
    ~GeometryBuffer();
    GeometryBuffer(const GeometryBuffer&) = delete;
    GeometryBuffer& operator=(const GeometryBuffer&) = delete;

    // Indices are optional; usage is a GL buffer usage such as GL_STATIC_DRAW.
    bool create(const std::vector<VertexAttribute>& layout, int32_t stride, const void* vertices, size_t vertexBytes,
                uint32_t usage, const void* indices = nullptr, size_t indexBytes = 0);
    void release();

    // Replaces the vertex store (any size), or writes into the store that exists.
    void setVertices(const void* data, size_t bytes);
    void updateVertices(const void* data, size_t bytes, size_t offset = 0);
    void setIndices(const void* data, size_t bytes);

    void drawArrays(uint32_t mode, int32_t first, int32_t count);
    // offset is in bytes into the index buffer.
    void drawElements(uint32_t mode, int32_t count, uint32_t indexType, size_t offset = 0);

    bool isValid() const;
    bool hasIndices() const;
    uint32_t getVertexBufferId() const { return _vertexBuffer; }
    uint32_t getIndexBufferId() const { return _indexBuffer; }

    // The GL context goes (the director ends): every buffer made until now is empty, as is
    // every other holder of GL names (see GLContextGeneration).
    static void forgetContext();

    // Draws straight from client memory with array buffer 0 bound.
    static void drawClientArrays(uint32_t mode, int32_t first, int32_t count, const ClientVertexAttribute* attributes,
                                 size_t attributeCount);

private:
    void bind();
    void unbind();
    void describe() const;

    std::vector<VertexAttribute> _layout;
    int32_t _stride = 0;
    uint32_t _usage = 0;
    uint32_t _flags = 0;
    uint32_t _vao = 0;
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
    GLContextGeneration _context; // the context the names belong to
};

} // namespace ember
