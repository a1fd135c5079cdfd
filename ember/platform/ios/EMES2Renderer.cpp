/*
 * Builds the GL objects the view draws into, in two stages. initWithDepthFormat makes a context
 * current and generates the names; resizeFromLayer then gives the buffers their storage and can
 * run again when the layer changes size. The layer decides the colour buffer's size, and the
 * multisample and depth buffers are sized to match. The GL calls act on the current context and on
 * whatever is bound, so the order of binds matters. A name that cannot be generated stops the
 * program, while an incomplete frame buffer makes the resize return false.
 */
#include "ember/platform/ios/EMES2Renderer.h"

#include <cstdio>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/platform/GLExtensions.h"
#include "ember/platform/host/Host.h"

namespace ember {

void platformAssertFailed(const char* message) {
    ember::log("Assert failed: %s", message);
    std::abort();
}

namespace {
// glGetError hands back a recorded error and clears it, so the failing call may lie anywhere
// before this check, not just on the line above.
void checkGLError(const char* function, int line) {
    GLenum error = glGetError();
    if (error) std::fprintf(stderr, "OpenGL error 0x%04X in %s %d\n", error, function, line);
}
// A macro, so that the function name and line printed are those of the place that checks.
#define EM_CHECK_GL_ERROR() checkGLError(__func__, __LINE__)

void* loadProc(const char* name, void* user) { return static_cast<host::HostGLContext*>(user)->getProcAddress(name); }
} // namespace

std::unique_ptr<EMES2Renderer> EMES2Renderer::initWithDepthFormat(unsigned depthFormat, unsigned pixelFormat,
                                                                  host::HostGLContext* sharegroup, bool multiSampling,
                                                                  unsigned numberOfSamples) {
    host::Host* platform = host::Host::get();
    if (!platform) return nullptr;
    std::unique_ptr<EMES2Renderer> renderer(new EMES2Renderer());
    renderer->_context = platform->createGLContext(sharegroup);
    // Either failure drops the half-made renderer. Its names are still 0 here, so the destructor
    // deletes no GL objects.
    if (!renderer->_context || !renderer->_context->makeCurrent()) return nullptr;
    // Must come before the multisample branch below, which tests one of the loaded entry points.
    GLExtensions::load(loadProc, renderer->_context.get());

    renderer->depthFormat_ = depthFormat;
    renderer->pixelFormat_ = pixelFormat;
    renderer->multiSampling_ = multiSampling;

    glGenFramebuffers(1, &renderer->defaultFramebuffer_);
    if (!renderer->defaultFramebuffer_) platformAssertFailed("Can't create default frame buffer");
    glGenRenderbuffers(1, &renderer->colorRenderbuffer_);
    if (!renderer->colorRenderbuffer_) platformAssertFailed("Can't create default render buffer");
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderbuffer_);
    // The attachment refers to the buffer object, not its storage, so resizeFromLayer can give it
    // new storage without attaching it again.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderer->colorRenderbuffer_);

    if (multiSampling) {
        GLint maxSamples = 0;
        if (GLExtensions::renderbufferStorageMultisample) glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
        // The request is capped by what the driver offers: 8 asked with a maximum of 4 gives 4.
        // Without the extension maxSamples stays 0, and so does the result.
        renderer->samplesToUse_ = std::min(static_cast<unsigned>(std::max(maxSamples, 0)), numberOfSamples);
        glGenFramebuffers(1, &renderer->msaaFramebuffer_);
        if (!renderer->msaaFramebuffer_) platformAssertFailed("Can't create default MSAA frame buffer");
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->msaaFramebuffer_);
    }
    EM_CHECK_GL_ERROR();
    return renderer;
}

bool EMES2Renderer::resizeFromLayer(const host::HostLayer& layer) {
    // The layer's storage goes to the bound render buffer, so the colour buffer has to be bound
    // first.
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    if (!_context->renderbufferStorageFromLayer(GL_RENDERBUFFER, layer)) ember::log("failed to call context");
    // Read back from GL because the layer chose the size; the buffers below must have the same
    // one.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);
    EM_CHECK_GL_ERROR();

    if (multiSampling_) {
        // The multisample colour buffer is made anew on each resize, whereas the depth buffer
        // keeps its name and just gets new storage.
        if (msaaColorbuffer_) {
            glDeleteRenderbuffers(1, &msaaColorbuffer_);
            msaaColorbuffer_ = 0;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
        glGenRenderbuffers(1, &msaaColorbuffer_);
        if (!msaaColorbuffer_) platformAssertFailed("Can't create MSAA color buffer");
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColorbuffer_);
        if (GLExtensions::renderbufferStorageMultisample)
            GLExtensions::renderbufferStorageMultisample(GL_RENDERBUFFER, samplesToUse_, pixelFormat_, backingWidth_,
                                                         backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColorbuffer_);
        EM_CHECK_GL_ERROR();
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            ember::log("Failed to make complete framebuffer object 0x%X", glCheckFramebufferStatus(GL_FRAMEBUFFER));
            return false;
        }
    }

    // A depth format of 0 means no depth buffer at all.
    if (depthFormat_) {
        if (!depthBuffer_) {
            glGenRenderbuffers(1, &depthBuffer_);
            if (!depthBuffer_) platformAssertFailed("Can't create depth buffer");
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        // Attachments of one frame buffer must agree on their sample count, so depth uses the same
        // samplesToUse_ as the multisample colour buffer.
        if (multiSampling_ && GLExtensions::renderbufferStorageMultisample)
            GLExtensions::renderbufferStorageMultisample(GL_RENDERBUFFER, samplesToUse_, depthFormat_, backingWidth_,
                                                         backingHeight_);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, backingWidth_, backingHeight_);
        // Goes to the frame buffer bound now: the multisample one when multisampling, otherwise
        // the one that was bound on entry.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        // The packed format holds depth and stencil together, so one buffer fills both attachment
        // points.
        if (depthFormat_ == GL_DEPTH24_STENCIL8_OES)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    }
    EM_CHECK_GL_ERROR();

    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ember::log("Failed to make complete framebuffer object 0x%X", status);
        return false;
    }
    return true;
}

std::string EMES2Renderer::description() const {
    // Ample room: with two sizes of eleven characters the text is 59 characters long.
    char text[96];
    std::snprintf(text, sizeof text, "<%s = %08X | size = %ix%i>", "EMES2Renderer",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), backingWidth_, backingHeight_);
    return text;
}

EMES2Renderer::~EMES2Renderer() {
    // Null when the platform gave no context, in which case no names were made either.
    if (!_context) return;
    // Names belong to the context: delete them while it is current.
    if (!_context->isCurrent()) _context->makeCurrent();
    if (defaultFramebuffer_) glDeleteFramebuffers(1, &defaultFramebuffer_);
    if (colorRenderbuffer_) glDeleteRenderbuffers(1, &colorRenderbuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    if (msaaColorbuffer_) glDeleteRenderbuffers(1, &msaaColorbuffer_);
    if (msaaFramebuffer_) glDeleteFramebuffers(1, &msaaFramebuffer_);
    _context.reset();
}

} // namespace ember
