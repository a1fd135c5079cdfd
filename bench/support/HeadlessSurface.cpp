/*
 * Gives benchmarks an off-screen GL target and two process-level helpers. The constructor borrows
 * the installed host or installs its own, makes a context from it, builds a framebuffer, and sets
 * up the engine's GL singletons only once that framebuffer is complete. The destructor takes these
 * down in the opposite order, so isReady() must be checked before drawing.
 */
#include "bench/support/HeadlessSurface.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <malloc.h>
#include <sys/resource.h>

#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"

namespace benchsupport {

HeadlessSurface::HeadlessSurface(int width, int height) : _width(width), _height(height) {
    using ember::host::Host;
    if (!Host::get()) {
        _ownHost = std::make_unique<ember::host::HeadlessHost>(ember::host::HeadlessHost::Clock::MANUAL);
        Host::set(_ownHost.get());
    }
    _context = Host::get()->createGLContext(nullptr);
    if (!_context || !_context->makeCurrent()) return;
    glGenFramebuffers(1, &_framebuffer);
    glGenRenderbuffers(1, &_color);
    glGenRenderbuffers(1, &_depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _color);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthStencil);
    // One packed buffer serves both depth and stencil, so it is attached at both points below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthStencil);
    glViewport(0, 0, width, height);
    _ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!_ready) return;

    ember::Configuration::getInstance()->gatherGPUInfo();
    ember::RenderState::initialize();
    // The calls above bound objects without going through the engine's state cache, so what it
    // remembers is dropped.
    ember::glStateInvalidateCache();
    ember::Director* director = ember::Director::getInstance();
    director->loadIdentityMatrix(ember::MatrixStackType::MODELVIEW);
    director->loadIdentityMatrix(ember::MatrixStackType::PROJECTION);
}

HeadlessSurface::~HeadlessSurface() {
    if (_context) {
        // The names belong to this context, so it must be current while they are deleted.
        _context->makeCurrent();
        if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
        if (_color) glDeleteRenderbuffers(1, &_color);
        if (_depthStencil) glDeleteRenderbuffers(1, &_depthStencil);
        _context.reset();
    }
    if (_ownHost) {
        // The global pointer is cleared only if it still names this host; one installed since
        // stays.
        if (ember::host::Host::get() == _ownHost.get()) ember::host::Host::set(nullptr);
        _ownHost.reset();
    }
}

void HeadlessSurface::bind() const {
    if (_context) _context->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
}

// The count is a running total for the process, so a cost is the difference of two readings.
long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void keepAllocatorMemory() {
    // Blocks under 32 MiB come from the heap, whose free top is kept up to about 2 GiB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 0x7fffffff);
}

} // namespace benchsupport
