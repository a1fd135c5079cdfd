#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Ref.h"

namespace ember {

class IndexBuffer;
class MeshVertexData;

// One part of a mesh: its indices into the owning vertex data.
class MeshIndexData : public Ref {
public:
    // Null for a null index buffer. Autoreleased.
    static MeshIndexData* create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer);

    MeshIndexData() = default;
    ~MeshIndexData() override;

    bool init(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer);

    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    // The owner, not retained: it outlives its parts.
    MeshVertexData* getMeshVertexData() const { return _vertexData; }
    void setMeshVertexData(MeshVertexData* vertexData) { _vertexData = vertexData; }
    const std::string& getId() const { return _id; }
    void setId(const std::string& id) { _id = id; }
    uint32_t getPrimitiveType() const { return _primitiveType; }

private:
    IndexBuffer* _indexBuffer = nullptr;
    MeshVertexData* _vertexData = nullptr;
    std::string _id;
    uint32_t _primitiveType = 4; // GL_TRIANGLES
};

} // namespace ember
