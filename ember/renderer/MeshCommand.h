#pragma once

#include <cstdint>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLContextGeneration.h"
#include "ember/renderer/RenderCommand.h"
#include "ember/renderer/RenderState.h"

namespace ember {

class GLProgramState;
class Material;

// Draws a 3D mesh from its own vertex and index buffers, either with a material (every
// pass of its technique) or with a program state, texture and state block. Consecutive
// mesh commands of equal material id share one batch (one vertex array object bind).
class MeshCommand : public RenderCommand {
public:
    MeshCommand();
    ~MeshCommand() override;

    void init(float globalOrder, uint32_t textureID, GLProgramState* glProgramState,
              RenderState::StateBlock* stateBlock, uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t primitive,
              uint32_t indexFormat, int64_t indexCount, const Mat4& mv, uint32_t flags);
    void init(float globalOrder, Material* material, uint32_t vertexBuffer, uint32_t indexBuffer, uint32_t primitive,
              uint32_t indexFormat, int64_t indexCount, const Mat4& mv, uint32_t flags);

    void computeMaterialId(uint32_t texture, GLProgramState* glProgramState, uint32_t vertexBuffer,
                           uint32_t indexBuffer, const BlendFunc& blend);
    uint32_t getMaterialID() const { return _materialID; }

    uint32_t getTextureID() const { return _textureID; }
    uint32_t getVertexBuffer() const { return _vertexBuffer; }
    uint32_t getIndexBuffer() const { return _indexBuffer; }
    int64_t getIndexCount() const { return _indexCount; }
    Material* getMaterial() const { return _material; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const Mat4& getModelView() const { return _mv; }

    // Called by the renderer only.
    void beginBatch();
    void drawBatched();
    void endBatch();
    void drawAlone();

protected:
    void createVertexArray();
    void drawElements();

    uint32_t _materialID = 0;
    uint32_t _vao = 0;
    GLContextGeneration _context; // the context _vao belongs to
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
    uint32_t _primitive = 0;
    uint32_t _indexFormat = 0;
    int64_t _indexCount = 0;
    Mat4 _mv;
    Material* _material = nullptr;
    GLProgramState* _glProgramState = nullptr;
    RenderState::StateBlock* _stateBlock = nullptr;
    uint32_t _textureID = 0;
};

} // namespace ember
