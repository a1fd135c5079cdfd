/*
 * Filters GL state changes by comparing each request with file-level mirrors of what was last
 * sent. The usual setter returns if the value is equal, else stores it, counts the call in
 * GLCallCounter and calls GL. This holds only while the mirrored state is changed through these
 * functions; glStateInvalidateCache() makes the mirrors forget what they hold. The setters at the
 * end have no mirror and reach GL on each call. The mirrors are plain globals without a lock, so
 * calls belong on the thread that has the context.
 */
#include "ember/renderer/GLStateCache.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "ember/platform/Configuration.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

namespace {

constexpr int kMaxTextureUnits = 16;
constexpr int kMaxVertexAttribs = 16;
// Zero cannot mean unknown, because 0 is a real binding (no program, no texture). With all bits
// set, the mirror differs from any ordinary name or enum, so the next request goes through.
constexpr GLuint kUnknown = static_cast<GLuint>(-1);

GLuint s_currentProgram = kUnknown;
GLuint s_boundTextures[kMaxTextureUnits] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                            kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                            kUnknown, kUnknown, kUnknown, kUnknown};
GLenum s_blendingSource = kUnknown;
GLenum s_blendingDest = kUnknown;
GLenum s_activeTexture = kUnknown;
// Bit i is set while attribute array i is enabled in vertex array object 0. Arrays enabled inside
// another vertex array object are not tracked here.
uint32_t s_attributeFlags = 0;
GLuint s_vao = 0;
// -1 while unknown, else 0 or 1.
int s_depthTest = -1;
int s_depthWrite = -1;
GLenum s_depthFunc = kUnknown;

} // namespace

// Afterwards the next program, texture, blend or depth request is sent whatever its value. The
// attribute flags and the vertex array object go to 0 instead of unknown, which is what a new
// context starts with.
void glStateInvalidateCache() {
    if (MatrixStack* stack = MatrixStack::getCurrent()) stack->init();
    s_attributeFlags = 0;
    s_currentProgram = kUnknown;
    for (auto& name : s_boundTextures) name = kUnknown;
    s_blendingSource = kUnknown;
    s_blendingDest = kUnknown;
    s_vao = 0;
    s_depthTest = -1;
    s_depthWrite = -1;
    s_depthFunc = kUnknown;
}

void glStateDeleteProgram(uint32_t program) {
    // GL may hand the deleted number to a new program. With the old number still in the mirror,
    // the first use of that program would be skipped.
    if (program == s_currentProgram) s_currentProgram = kUnknown;
    glDeleteProgram(program);
}

void glStateUseProgram(uint32_t program) {
    if (program == s_currentProgram) return;
    s_currentProgram = program;
    GLCallCounter::add(GLCallCounter::USE_PROGRAM);
    glUseProgram(program);
}

void glStateBlendFunc(uint32_t source, uint32_t destination) {
    if (source == s_blendingSource && destination == s_blendingDest) return;
    s_blendingSource = source;
    s_blendingDest = destination;
    glStateSetBlending(source, destination);
}

void glStateSetBlending(uint32_t source, uint32_t destination) {
    RenderState::StateBlock* state = RenderState::StateBlock::defaultState;
    // Source times one plus destination times zero is just the source, so blending is switched off
    // instead of being computed for no effect.
    if (source == GL_ONE && destination == GL_ZERO) {
        GLCallCounter::add(GLCallCounter::DISABLE_BLEND);
        glDisable(GL_BLEND);
        // The default state block is told of each change, so that RenderState's picture of
        // blending agrees with GL.
        if (state) state->setBlend(false);
    } else {
        GLCallCounter::add(GLCallCounter::ENABLE_BLEND);
        glEnable(GL_BLEND);
        GLCallCounter::add(GLCallCounter::BLEND_FUNC);
        glBlendFunc(source, destination);
        if (state) {
            state->setBlend(true);
            state->setBlendFunc(source, destination);
        }
    }
}

void glStateBindTexture2D(uint32_t textureId) { glStateBindTexture2DN(0, textureId); }

void glStateBindTexture2DN(uint32_t textureUnit, uint32_t textureId) {
    glStateBindTextureN(textureUnit, textureId, GL_TEXTURE_2D);
}

void glStateBindTextureN(uint32_t textureUnit, uint32_t textureId, uint32_t textureType) {
    // Units from 16 up have no slot in the mirror, and such a request is dropped without a GL
    // call.
    if (textureUnit >= kMaxTextureUnits) return;
    if (s_boundTextures[textureUnit] == textureId) return;
    s_boundTextures[textureUnit] = textureId;
    const GLenum unit = GL_TEXTURE0 + textureUnit;
    // The active unit is switched only when a bind really follows. A bind skipped above leaves the
    // active unit where it was, so callers cannot count on it being textureUnit.
    if (s_activeTexture != unit) {
        s_activeTexture = unit;
        GLCallCounter::add(GLCallCounter::ACTIVE_TEXTURE);
        glActiveTexture(unit);
    }
    GLCallCounter::add(GLCallCounter::BIND_TEXTURE);
    glBindTexture(textureType, textureId);
}

void glStateBindTextureObject(Texture2D* texture) {
    if (!texture) return;
    glStateBindTexture2DN(0, texture->getName());
    const uint32_t alpha = texture->getAlphaTextureName();
    // Without an alpha texture, unit 1 keeps whatever was bound there before.
    if (alpha != 0) glStateBindTexture2DN(1, alpha);
}

void glStateDeleteTexture(uint32_t textureId) {
    for (auto& name : s_boundTextures) {
        // Deleting a texture unbinds it in GL, and its name may be given out again. Each unit that
        // held it is forgotten, or binding a new texture with the same name would be skipped.
        if (name == textureId) name = kUnknown;
    }
    glDeleteTextures(1, &textureId);
}

void glStateBindVAO(uint32_t vaoId) {
    // Without support nothing is stored, so the mirror stays at 0 and later requests for 0 remain
    // harmless.
    if (!Configuration::getInstance()->supportsVertexArrayObject()) return;
    if (s_vao == vaoId || !GLExtensions::bindVertexArray) return;
    s_vao = vaoId;
    GLCallCounter::add(GLCallCounter::BIND_VAO);
    GLExtensions::bindVertexArray(vaoId);
}

void glStateEnableVertexAttribs(uint32_t flags) {
    // Enabled arrays are part of the bound vertex array object. Object 0 must be bound first, or
    // the loop would alter a recorded geometry and the mirror would no longer describe object 0.
    glStateBindVAO(0);
    for (int i = 0; i < kMaxVertexAttribs; ++i) {
        const uint32_t bit = 1u << i;
        const bool wanted = (flags & bit) != 0;
        // Only differing bits cause a call. With arrays 0 and 1 enabled (flags 3) and 7 wanted,
        // just array 2 is enabled; going from 7 to 1 disables arrays 1 and 2.
        if (wanted == ((s_attributeFlags & bit) != 0)) continue;
        if (wanted) {
            GLCallCounter::add(GLCallCounter::ENABLE_ATTRIB);
            glEnableVertexAttribArray(i);
        } else {
            GLCallCounter::add(GLCallCounter::DISABLE_ATTRIB);
            glDisableVertexAttribArray(i);
        }
    }
    s_attributeFlags = flags;
}

// The programs read the projection from the director on every upload.
void glStateSetProjectionMatrixDirty() {}

// Reading back from GL can stall the pipeline, so each answer is stored and later calls use it.
// The result can be handed to glStateSetDepth() to restore the depth state after a temporary
// change.
GLDepthState glStateGetDepth() {
    if (s_depthTest < 0) {
        GLCallCounter::add(GLCallCounter::GET_STATE);
        s_depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    }
    if (s_depthWrite < 0) {
        GLCallCounter::add(GLCallCounter::GET_STATE);
        GLboolean write = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        s_depthWrite = write == GL_TRUE;
    }
    if (s_depthFunc == kUnknown) {
        GLCallCounter::add(GLCallCounter::GET_STATE);
        GLint func = GL_LESS;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        s_depthFunc = static_cast<GLenum>(func);
    }
    return GLDepthState{s_depthTest == 1, s_depthFunc, s_depthWrite == 1};
}

void glStateSetDepth(const GLDepthState& state) {
    glStateEnableDepthTest(state.test);
    glStateDepthFunc(state.func);
    glStateDepthMask(state.write);
}

void glStateEnableDepthTest(bool enabled) {
    // While the mirror is -1 it equals neither 0 nor 1, so the first request is sent in either
    // case.
    if (s_depthTest == int(enabled)) return;
    s_depthTest = enabled;
    GLCallCounter::add(GLCallCounter::DEPTH_STATE);
    if (enabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void glStateDepthMask(bool write) {
    if (s_depthWrite == int(write)) return;
    s_depthWrite = write;
    GLCallCounter::add(GLCallCounter::DEPTH_STATE);
    glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void glStateDepthFunc(uint32_t func) {
    if (s_depthFunc == func) return;
    s_depthFunc = func;
    GLCallCounter::add(GLCallCounter::DEPTH_STATE);
    glDepthFunc(func);
}

void glStateSetColorWrite(bool write) {
    const GLboolean mask = write ? GL_TRUE : GL_FALSE;
    glColorMask(mask, mask, mask, mask);
}

void glStateSetStencilWriteMask(uint32_t mask) { glStencilMask(mask); }

// The side is applied only when culling is enabled; on disabling it is ignored and GL keeps the
// earlier one.
void glStateSetCullFace(bool enabled, uint32_t side) {
    if (enabled) {
        glEnable(GL_CULL_FACE);
        glCullFace(side);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void glStateSetBlendEnabled(bool enabled) {
    if (enabled) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void glStateSetLineWidth(float width) { glLineWidth(width); }

// Asks GL each time. The four values are x, y, width and height, the order in which
// glStateSetViewport() takes them back.
void glStateGetViewport(int32_t viewport[4]) { glGetIntegerv(GL_VIEWPORT, viewport); }

void glStateSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) { glViewport(x, y, width, height); }

void glStateSetScissorTest(bool enabled) {
    if (enabled) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

} // namespace ember
