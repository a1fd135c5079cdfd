#include "ember/renderer/Renderer.h"

#include <GLES2/gl2.h>

#include "ember/renderer/RenderState.h"

namespace ember {

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::initGLView() { _glViewAssigned = true; }

void Renderer::clear() {
    glDepthMask(GL_TRUE);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    if (RenderState::StateBlock::defaultState) RenderState::StateBlock::defaultState->setDepthWrite(false);
}

// Nothing is queued before the render commands exist.
void Renderer::render() {}

void Renderer::setDepthTest(bool enable) {
    RenderState::StateBlock* state = RenderState::StateBlock::defaultState;
    if (enable) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        if (state) {
            state->setDepthTest(true);
            state->setDepthFunction(GL_LEQUAL);
        }
    } else {
        glDisable(GL_DEPTH_TEST);
        if (state) state->setDepthTest(false);
    }
    _isDepthTestFor2D = enable;
}

} // namespace ember
