#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Ref.h"
#include "ember/core/math/AABB.h"

namespace ember {

class IndexBuffer;
class MeshVertexData;
class VertexBuffer;

// One part of a mesh: its indices into the owning vertex data.
class MeshIndexData : public Ref {
public:
    // Null for a null index buffer. Autoreleased.
    static MeshIndexData* create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer);
    static MeshIndexData* create(const std::string& id, MeshVertexData* vertexData, IndexBuffer* indexBuffer,
                                 const AABB& aabb);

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
    // The part's box in model space.
    const AABB& getAABB() const { return _aabb; }
    VertexBuffer* getVertexBuffer() const;

private:
    IndexBuffer* _indexBuffer = nullptr;
    MeshVertexData* _vertexData = nullptr;
    AABB _aabb;
    std::string _id;
    uint32_t _primitiveType = 4; // GL_TRIANGLES
};

} // namespace ember
