/*
 * Draws a texture atlas with one shader, blend function and transform. init copies the texture's
 * name, so a texture swapped in the atlas afterwards is not picked up, whereas the quads are taken
 * from the atlas when draw runs.
 */
#include "ember/renderer/BatchCommand.h"

#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"

namespace ember {

BatchCommand::BatchCommand() { _type = Type::Batch; }
BatchCommand::~BatchCommand() = default;

void BatchCommand::init(float globalOrder, GLProgram* shader, BlendFunc blendType, TextureAtlas* textureAtlas,
                        const Mat4& modelViewTransform, uint32_t flags) {
    RenderCommand::init(globalOrder, modelViewTransform, flags);
    // No atlas, or an atlas without a texture, gives name 0.
    Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
    _textureID = texture ? texture->getName() : 0u;
    _shader = shader;
    _blendType = blendType;
    _textureAtlas = textureAtlas;
    _mv = modelViewTransform;
}

void BatchCommand::draw() {
    if (_shader) {
        _shader->use();
        _shader->setUniformsForBuiltins(_mv);
    }
    glStateBindTexture2D(_textureID);
    glStateBlendFunc(_blendType.src, _blendType.dst);
    if (_textureAtlas) _textureAtlas->drawQuads();
}

} // namespace ember
