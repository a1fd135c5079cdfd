#pragma once

#include <cstdint>

#include "ember/core/Ref.h"

namespace ember {

class IndexBuffer;
class VertexData;

// Vertex data, an optional index buffer, a GL primitive type and the range to draw.
class Primitive : public Ref {
public:
    // Null without vertex data. Autoreleased.
    static Primitive* create(VertexData* vertexData, IndexBuffer* indexBuffer, uint32_t type);

    Primitive() = default;
    ~Primitive() override;

    bool init(VertexData* vertexData, IndexBuffer* indexBuffer, uint32_t type);

    VertexData* getVertexData() const { return _verts; }
    IndexBuffer* getIndexData() const { return _indices; }
    uint32_t getType() const { return _type; }

    void setStart(int start) { _start = start; }
    int getStart() const { return _start; }
    void setCount(int count) { _count = count; }
    int getCount() const { return _count; }

    void draw();

private:
    VertexData* _verts = nullptr;
    IndexBuffer* _indices = nullptr;
    int32_t _start = 0;
    int32_t _count = 0;
    uint32_t _type = 0;
};

} // namespace ember
