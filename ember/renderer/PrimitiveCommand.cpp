/*
 * Holds the texture, program state, blend function, primitive and transform for one draw. init
 * fills them in; draw then binds the material, issues the primitive and adds to the current
 * renderer's batch and vertex counters.
 */
#include "ember/renderer/PrimitiveCommand.h"

#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Primitive.h"
#include "ember/renderer/Renderer.h"

namespace ember {

PrimitiveCommand::PrimitiveCommand() { _type = Type::Primitive; }
PrimitiveCommand::~PrimitiveCommand() = default;

void PrimitiveCommand::init(float globalOrder, uint32_t textureID, GLProgramState* glProgramState, BlendFunc blendType,
                            Primitive* primitive, const Mat4& mv, uint32_t flags) {
    RenderCommand::init(globalOrder, mv, flags);
    _primitive = primitive;
    _mv = mv;
    if (_textureID != textureID || _glProgramState != glProgramState || _blendType != blendType) {
        _textureID = textureID;
        _glProgramState = glProgramState;
        _blendType = blendType;
    }
}

void PrimitiveCommand::draw() const {
    glStateBindTexture2D(_textureID);
    glStateBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) _glProgramState->apply(_mv);
    // The texture, blend and program state are applied even without a primitive; only the draw
    // call and the counters are skipped.
    if (!_primitive) return;
    _primitive->draw();
    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(_primitive->getCount());
    }
}

} // namespace ember
