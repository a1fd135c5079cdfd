#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

class MeshIndexData;
struct MeshData;
class VertexBuffer;
class VertexData;

// One attribute of an interleaved mesh vertex; attributes follow one another with no gaps.
struct MeshVertexAttribute {
    // Number of components.
    int32_t componentCount = 0;
    // GL type, e.g. GL_FLOAT.
    uint32_t glType = 0;
    // The attribute location it feeds.
    int32_t attribute = 0;
    int32_t byteSize = 0;
};

// A mesh's interleaved vertices on one buffer, and the index data of its parts.
class MeshVertexData : public Ref {
public:
    // Null for a null buffer. Autoreleased.
    static MeshVertexData* create(VertexBuffer* vertexBuffer, const std::vector<MeshVertexAttribute>& attribs);

    // The buffers of one mesh record: one static vertex buffer and one index buffer per part.
    // Null when the buffers cannot be made. Autoreleased.
    static MeshVertexData* create(const MeshData& meshData);

    MeshVertexData() = default;
    ~MeshVertexData() override;

    bool init(VertexBuffer* vertexBuffer, const std::vector<MeshVertexAttribute>& attribs);

    VertexBuffer* getVertexBuffer() const { return _vertexBuffer; }
    VertexData* getVertexData() const { return _vertexData; }
    int getSizePerVertex() const;
    int getMeshVertexAttribCount() const { return static_cast<int>(_attribs.size()); }
    const MeshVertexAttribute& getMeshVertexAttrib(int index) const { return _attribs[index]; }
    const std::vector<MeshVertexAttribute>& getMeshVertexAttribs() const { return _attribs; }
    bool hasVertexAttrib(int attrib) const;

    // Retains the part; its owner becomes this vertex data.
    void addMeshIndexData(MeshIndexData* indexData);
    int getMeshIndexDataCount() const { return static_cast<int>(_indexs.size()); }
    MeshIndexData* getMeshIndexDataByIndex(int index) const { return _indexs[index]; }
    MeshIndexData* getMeshIndexDataById(const std::string& id) const;

private:
    VertexData* _vertexData = nullptr;
    VertexBuffer* _vertexBuffer = nullptr;
    std::vector<MeshIndexData*> _indexs;
    std::vector<MeshVertexAttribute> _attribs;
};

} // namespace ember
