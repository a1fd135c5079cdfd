/*
 * Gives a test a GL context and an offscreen frame buffer without the engine being launched. The
 * constructor finds or installs a host, makes a context current and attaches the buffers; reads
 * bind that frame buffer first, so other GL work in between does not redirect them. The destructor
 * undoes the steps in reverse.
 */
#include "support/HeadlessGL.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "support/GLDriver.h"

namespace testing_support {

HeadlessGL::HeadlessGL(int width, int height) : _width(width), _height(height) {
    using ember::host::Host;
    if (!Host::get()) {
        _ownHost = std::make_unique<ember::host::HeadlessHost>(ember::host::HeadlessHost::Clock::MANUAL);
        Host::set(_ownHost.get());
    }
    _context = Host::get()->createGLContext(nullptr);
    // Leaving here keeps _ready false and the GL names 0, so the destructor deletes no buffers.
    if (!_context || !_context->makeCurrent()) return;
    testing_support::keepGLDriverLoaded();
    glGenFramebuffers(1, &_framebuffer);
    glGenRenderbuffers(1, &_color);
    glGenRenderbuffers(1, &_depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    // One packed buffer goes on both points, since core ES 2 has no combined depth-stencil
    // attachment.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    glViewport(0, 0, width, height);
    _ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

HeadlessGL::~HeadlessGL() {
    if (_context) {
        // Deleting names acts on the current context, so it must be this one, and the context must
        // still exist.
        _context->makeCurrent();
        if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
        if (_color) glDeleteRenderbuffers(1, &_color);
        if (_depthStencil) glDeleteRenderbuffers(1, &_depthStencil);
        _context.reset();
    }
    if (_ownHost) {
        // A host set by someone else in the meantime stays in place.
        if (ember::host::Host::get() == _ownHost.get()) ember::host::Host::set(nullptr);
        _ownHost.reset();
    }
}

void HeadlessGL::bind() const {
    if (_context) _context->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
}

std::vector<uint8_t> HeadlessGL::readPixels() const {
    bind();
    return ember::host::readFramebufferPixels(_width, _height);
}

std::array<uint8_t, 4> HeadlessGL::pixel(int x, int y) const {
    bind();
    std::array<uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: with height 32, y = 0 reads row 31 and y = 31 reads row 0.
    glReadPixels(x, _height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

} // namespace testing_support
