/*
 * Sets up the GL state for one draw and takes it down again. bind applies the vertex attributes,
 * then the program with its uniforms, then the render state; the caller draws and calls unbind. A
 * pass without a program state borrows one from its material's target at each bind, so a change
 * there shows in the next draw.
 */
#include "ember/renderer/Pass.h"

#include <new>

#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Material.h"
#include "ember/renderer/ProgramStateSource.h"
#include "ember/renderer/Technique.h"
#include "ember/renderer/VertexAttribBinding.h"

namespace ember {

Pass* Pass::createWithGLProgramState(Technique* technique, GLProgramState* programState) {
    auto* pass = new (std::nothrow) Pass();
    if (!pass) return nullptr;
    if (!pass->initWithGLProgramState(technique, programState)) {
        delete pass;
        return nullptr;
    }
    pass->autorelease();
    return pass;
}

bool Pass::initWithGLProgramState(Technique* technique, GLProgramState* programState) {
    _parent = technique;
    // Null is accepted here; bind then looks for a program state through the parent.
    setGLProgramState(programState);
    return true;
}

Pass::~Pass() {
    safeRelease(_glProgramState);
    safeRelease(_vertexAttribBinding);
}

void Pass::setGLProgramState(GLProgramState* programState) { assignRetained(_glProgramState, programState); }

void Pass::setVertexAttribBinding(VertexAttribBinding* binding) { assignRetained(_vertexAttribBinding, binding); }

void Pass::bind(const Mat4& modelView) { bind(modelView, true); }

void Pass::bind(const Mat4& modelView, bool bindAttributes) {
    if (bindAttributes && _vertexAttribBinding) _vertexAttribBinding->bind();

    GLProgramState* programState = _glProgramState;
    if (!programState && _parent) {
        // The cast gives null when the technique has no parent or the parent is not a Material,
        // and the fallback is skipped.
        auto* material = dynamic_cast<Material*>(_parent->getParent());
        if (material && material->getTargetProgramStateSource())
            programState = material->getTargetProgramStateSource()->getGLProgramState();
    }
    // With no program state found, the program in use stays whatever was set before.
    if (programState) {
        programState->applyProgram(modelView);
        programState->applyUniforms();
    }
    RenderState::bind(this);
}

void Pass::unbind() {
    StateBlock::restoreGlobalState(0);
    if (_vertexAttribBinding) _vertexAttribBinding->unbind();
}

Pass* Pass::clone() const {
    auto* pass = new (std::nothrow) Pass();
    if (!pass) return nullptr;
    RenderState::cloneInto(pass);
    // A clone gets its own copy of the program state but shares the attribute binding. A pass
    // without a program state yields a clone without one, which can still use the fallback.
    if (_glProgramState) {
        GLProgramState* copy = _glProgramState->clone();
        pass->setGLProgramState(copy);
    }
    pass->setVertexAttribBinding(_vertexAttribBinding);
    pass->autorelease();
    return pass;
}

} // namespace ember
