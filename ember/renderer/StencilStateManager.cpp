/*
 * Uses one stencil bit per nested clipper to limit drawing to a shape. beginStencilWrite takes the
 * next layer, saves the GL stencil state, resets its own bit over the view and leaves GL set so
 * that the shape's draws change only that bit. beginClippedContent then switches to testing the
 * bits up to that layer, and endClipping puts the saved state back and gives up the layer. The
 * layer counter is shared by all instances, so the calls must nest like brackets.
 */
#include "ember/renderer/StencilStateManager.h"

#include <GLES2/gl2.h>

#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"

namespace ember {

namespace {

// Depth of clipper nesting, shared by every manager; the first clipper uses layer 0, hence the
// start at -1.
int s_layer = -1;

void setDefaultDepthWrite(bool enabled) {
    if (RenderState::StateBlock::defaultState) RenderState::StateBlock::defaultState->setDepthWrite(enabled);
}

} // namespace

StencilStateManager::StencilStateManager() = default;

int StencilStateManager::getLayer() { return s_layer; }

void StencilStateManager::beginStencilWrite() {
    ++s_layer;
    // Shifts past bit 31 would be undefined; the GL context has far fewer stencil bits anyway.
    const int layer = s_layer < 31 ? s_layer : 31;
    const GLuint maskLayer = 1u << layer;
    // The bits below this layer's own. At layer 2, maskLayer is 4 and this is 3, so _mask_layer_le
    // becomes 7.
    const GLuint maskLayerL = maskLayer - 1;
    _mask_layer_le = maskLayer | maskLayerL;

    _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _currentStencilWriteMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _currentStencilFunc = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_REF, &value);
    _currentStencilRef = value;
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _currentStencilValueMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _currentStencilFail = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _currentStencilPassDepthFail = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _currentStencilPassDepthPass = static_cast<GLuint>(value);

    glEnable(GL_STENCIL_TEST);
    // Only this layer's bit is writable from here on, so the bits of the enclosing clippers
    // survive both the reset and the shape's draws.
    glStencilMask(maskLayer);

    _currentDepthWriteMask = glStateGetDepth().write;
    glStateDepthMask(false);
    setDefaultDepthWrite(false);

    // Reset this layer's bit over the whole view (set it when inverted); no colour is written.
    glStencilFunc(GL_NEVER, maskLayer, maskLayer);
    // GL_NEVER fails every fragment, so only the first operation, the one for a failed stencil
    // test, takes effect.
    glStencilOp(!_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
    drawFullViewQuad();

    // What the stencil node draws next sets (or clears) the bit where it covers.
    glStencilFunc(GL_NEVER, maskLayer, maskLayer);
    glStencilOp(!_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
}

void StencilStateManager::beginClippedContent() {
    glStateDepthMask(_currentDepthWriteMask);
    setDefaultDepthWrite(_currentDepthWriteMask);
    // Both sides are masked before comparing: at layer 1 the mask is 3, so a pixel holding 3
    // passes and one holding 2 fails because the outer bit is missing.
    glStencilFunc(GL_EQUAL, _mask_layer_le, _mask_layer_le);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilStateManager::endClipping() {
    glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
    glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
    glStencilMask(_currentStencilWriteMask);
    if (!_currentStencilEnabled) glDisable(GL_STENCIL_TEST);
    // An unpaired end must not push later clippers to a negative layer.
    if (s_layer >= 0) --s_layer;
}

void StencilStateManager::drawFullViewQuad() {
    Renderer* renderer = Renderer::getCurrent();
    if (!renderer) return;
    MatrixStack& stack = renderer->getMatrixStack();
    // With both matrices at identity, corners from -1 to 1 span the whole viewport wherever the
    // node stands.
    stack.push(MatrixStackType::MODELVIEW);
    stack.loadIdentity(MatrixStackType::MODELVIEW);
    stack.push(MatrixStackType::PROJECTION);
    stack.loadIdentity(MatrixStackType::PROJECTION);

    if (GLProgram* program =
            GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_U_COLOR)) {
        static const GLfloat color[] = {1, 1, 1, 1};
        static const GLfloat vertices[] = {-1, -1, 1, -1, 1, 1, -1, 1};
        const GLint colorLocation = program->getUniformLocation("u_color");
        program->use();
        program->setUniformsForBuiltins();
        program->setUniformLocationWith4fv(colorLocation, color, 1);
        // With no buffer bound, GL takes the pointer below as an address in client memory instead
        // of a buffer offset.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }

    stack.pop(MatrixStackType::PROJECTION);
    stack.pop(MatrixStackType::MODELVIEW);
}

} // namespace ember
