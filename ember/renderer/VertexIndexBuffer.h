#pragma once

#include <cstdint>

#include "ember/core/Ref.h"
#include "ember/renderer/GLContextGeneration.h"

namespace ember {

// One GL array buffer of fixed-size vertices. Used again after its context has gone, it gets a
// zeroed store of the same size in the current one (its owner writes the vertices again).
class VertexBuffer : public Ref {
public:
    // Null when either count is 0. Autoreleased.
    static VertexBuffer* create(int32_t sizePerVertex, int32_t vertexCount, uint32_t usage = 0x88E4 /* STATIC_DRAW */);

    VertexBuffer() = default;
    ~VertexBuffer() override;

    bool init(int32_t sizePerVertex, int32_t vertexCount, uint32_t usage);
    // Copies count vertices to vertex begin; the count is cut at the buffer's end.
    bool updateVertices(const void* vertices, int count, int begin);

    int32_t getSizePerVertex() const { return _sizePerVertex; }
    int32_t getVertexNumber() const { return _vertexNumber; }
    int32_t getSize() const { return _sizePerVertex * _vertexNumber; }
    uint32_t getVBO() const;

private:
    // Made again on first use in a new context.
    mutable uint32_t _vbo = 0;
    mutable GLContextGeneration _context;
    int32_t _sizePerVertex = 0;
    int32_t _vertexNumber = 0;
    uint32_t _usage = 0;
};

// One GL element-array buffer of 16- or 32-bit indices; made again like a VertexBuffer.
class IndexBuffer : public Ref {
public:
    enum class IndexType : int { INDEX_TYPE_SHORT_16 = 0, INDEX_TYPE_UINT_32 = 1 };

    // Null when the count is not positive. Autoreleased.
    static IndexBuffer* create(IndexType type, int32_t indexCount, uint32_t usage = 0x88E4 /* STATIC_DRAW */);

    IndexBuffer() = default;
    ~IndexBuffer() override;

    bool init(IndexType type, int32_t indexCount, uint32_t usage);
    // Copies count indices to index begin; the count is cut at the buffer's end.
    bool updateIndices(const void* indices, int count, int begin);

    IndexType getType() const { return _type; }
    int32_t getSizePerIndex() const { return _type == IndexType::INDEX_TYPE_UINT_32 ? 4 : 2; }
    int32_t getIndexNumber() const { return _indexNumber; }
    int32_t getSize() const { return getSizePerIndex() * _indexNumber; }
    uint32_t getVBO() const;

private:
    // Made again on first use in a new context.
    mutable uint32_t _vbo = 0;
    mutable GLContextGeneration _context;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int32_t _indexNumber = 0;
    uint32_t _usage = 0;
};

} // namespace ember
