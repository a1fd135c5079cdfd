#pragma once

#include <cstdint>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/RenderCommand.h"

namespace ember {

class GLProgram;
class TextureAtlas;

// Draws every quad of a texture atlas in one call with the atlas's own buffers.
class BatchCommand : public RenderCommand {
public:
    BatchCommand();
    ~BatchCommand() override;

    void init(float globalOrder, GLProgram* shader, BlendFunc blendType, TextureAtlas* textureAtlas,
              const Mat4& modelViewTransform, uint32_t flags);

    uint32_t getTextureID() const { return _textureID; }
    GLProgram* getShader() const { return _shader; }
    BlendFunc getBlendType() const { return _blendType; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const Mat4& getModelView() const { return _mv; }

    void draw();

protected:
    uint32_t _textureID = 0;
    GLProgram* _shader = nullptr;
    BlendFunc _blendType{1, 0}; // (GL_ONE, GL_ZERO)
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

} // namespace ember
