/*
 * Declares a queued command that draws a single Primitive. init must run before draw, which reads
 * the stored material, primitive and transform without changing them.
 */
#pragma once

#include <cstdint>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/RenderCommand.h"

namespace ember {

class GLProgramState;
class Primitive;

// Draws one Primitive (its own buffers) with a texture, program state and blend function.
class PrimitiveCommand : public RenderCommand {
public:
    PrimitiveCommand();
    ~PrimitiveCommand() override;

    void init(float globalOrder, uint32_t textureID, GLProgramState* glProgramState, BlendFunc blendType,
              Primitive* primitive, const Mat4& mv, uint32_t flags);

    uint32_t getMaterialID() const { return _materialID; }
    uint32_t getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    BlendFunc getBlendType() const { return _blendType; }
    Primitive* getPrimitive() const { return _primitive; }
    const Mat4& getModelView() const { return _mv; }

    void draw() const;

protected:
    uint32_t _materialID = 0;
    uint32_t _textureID = 0;
    // The command neither retains nor releases this or the primitive, so both must live until draw
    // has run.
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType{1, 0}; // (GL_ONE, GL_ZERO)
    Primitive* _primitive = nullptr;
    // A copy, so the matrix given to init need not outlive that call.
    Mat4 _mv;
};

} // namespace ember
