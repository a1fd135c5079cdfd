#include "ember/renderer/FrameBuffer.h"

#include <vector>

#include <GLES2/gl2.h>

#include <new>

namespace ember {
namespace experimental {

FrameBuffer* FrameBuffer::s_defaultFBO = nullptr;

std::set<FrameBuffer*>& FrameBuffer::frameBuffers() {
    static std::set<FrameBuffer*> set;
    return set;
}

// Made with its context current, which its name then belongs to.
FrameBuffer::FrameBuffer() {
    frameBuffers().insert(this);
    _context.markCurrent();
}

FrameBuffer* FrameBuffer::getOrCreateDefaultFBO(GLView* glView) {
    // One kept past its context names the last view's buffer: it stops being the default.
    if (s_defaultFBO && !s_defaultFBO->_context.isCurrent()) s_defaultFBO = nullptr;
    if (s_defaultFBO) return s_defaultFBO;
    auto* fbo = new (std::nothrow) FrameBuffer();
    if (!fbo) return nullptr;
    if (!glView) {
        delete fbo;
        return nullptr;
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    fbo->_fbo = static_cast<uint32_t>(bound);
    fbo->_isDefault = true;
    fbo->autorelease();
    s_defaultFBO = fbo;
    return s_defaultFBO;
}

void FrameBuffer::clearAllFBOs() {
    // Copied: a clear must not be disturbed by a frame buffer going away meanwhile. The
    // copy's storage is kept, so that clearing every frame allocates nothing.
    static std::vector<FrameBuffer*> all;
    all.assign(frameBuffers().begin(), frameBuffers().end());
    for (FrameBuffer* fbo : all) {
        // One kept past its context would clear the new context's buffer of its number.
        if (fbo->_context.isCurrent()) fbo->clearFBO();
    }
}

FrameBuffer::~FrameBuffer() {
    // A default frame buffer names the view's own buffer, which it does not own.
    if (_fbo != 0 && !_isDefault && _context.isCurrent()) glDeleteFramebuffers(1, &_fbo);
    _fbo = 0;
    frameBuffers().erase(this);
    if (s_defaultFBO == this) s_defaultFBO = nullptr;
}

uint32_t FrameBuffer::applyFBO() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    _previousFBO = bound;
    glBindFramebuffer(GL_FRAMEBUFFER, getFBO());
    if (!_isDefault && _fboBindingDirty && _context.isCurrent()) {
        // No colour target is ever set here; the depth-stencil slot is left empty.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        _fboBindingDirty = false;
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void FrameBuffer::restoreFBO() { glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(_previousFBO)); }

void FrameBuffer::clearFBO() {
    applyFBO();
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClearDepthf(_clearDepth);
    glClearStencil(_clearStencil);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    restoreFBO();
}

} // namespace experimental
} // namespace ember
