#pragma once

#include <cstdint>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/RenderCommand.h"

namespace ember {

class GLProgramState;
class Texture2D;

// Indexed triangles with one texture, program state and blend function. Consecutive
// commands of equal material id are merged by the renderer into one draw call.
class TrianglesCommand : public RenderCommand {
public:
    // Geometry handed to the command; the arrays are not owned by it.
    struct Triangles {
        TexturedVertex* verts = nullptr;
        unsigned short* indices = nullptr;
        int32_t vertCount = 0;
        int32_t indexCount = 0;
    };

    TrianglesCommand();
    ~TrianglesCommand() override;

    void init(float globalOrder, uint32_t textureID, GLProgramState* glProgramState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& mv, uint32_t flags);
    void init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendType,
              const Triangles& triangles, const Mat4& mv, uint32_t flags);

    // Whether the command was made with that texture, program state and blend function.
    bool hasMaterial(const Texture2D* texture, const GLProgramState* glProgramState, const BlendFunc& blend) const {
        return _texture == texture && texture && _glProgramState == glProgramState && _blendType.src == blend.src &&
               _blendType.dst == blend.dst;
    }
    // The model view the material is applied with, for a command that stands for several quads.
    void setModelView(const Mat4& mv) { _mv = mv; }

    // Binds texture(s), blend function and program state for a batch that starts with this command.
    void applyMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    uint32_t getTextureID() const { return _textureID; }
    uint32_t getAlphaTextureID() const { return _alphaTextureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    const Triangles& getTriangles() const { return _triangles; }
    const TexturedVertex* getVertices() const { return _triangles.verts; }
    const unsigned short* getIndices() const { return _triangles.indices; }
    int32_t getVertexCount() const { return _triangles.vertCount; }
    int32_t getIndexCount() const { return _triangles.indexCount; }
    const Mat4& getModelView() const { return _mv; }
    // True for quad commands: their indices follow the fixed two-triangles-per-quad pattern.
    bool hasQuadIndices() const { return _quadIndices; }
    // Set by owners whose vertices do not change once the command is added: the renderer
    // then transforms them as it is added, while they are still in the cache.
    void setTransformWhenAdded(bool value) { _transformWhenAdded = value; }
    bool isTransformedWhenAdded() const { return _transformWhenAdded; }

protected:
    void generateMaterialID();

    uint32_t _materialID = 0;
    uint32_t _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType{1, 0}; // (GL_ONE, GL_ZERO)
    Triangles _triangles;
    Mat4 _mv;
    uint32_t _alphaTextureID = 0;
    // The texture the command was made with, when it was given one.
    const Texture2D* _texture = nullptr;
    bool _quadIndices = false;
    bool _transformWhenAdded = false;
};

} // namespace ember
