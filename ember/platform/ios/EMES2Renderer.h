#pragma once

#include <memory>

#include "ember/core/Geometry.h"

namespace ember {
namespace host {
class HostGLContext;
struct HostLayer;
} // namespace host

// Owns the OpenGL ES 2 context and the view's frame buffer: a colour render buffer
// whose storage the layer gives, an optional depth(-stencil) buffer and optional
// multisample buffers.
class EMES2Renderer {
public:
    // Null when no OpenGL ES 2 context can be made current.
    static std::unique_ptr<EMES2Renderer> initWithDepthFormat(unsigned depthFormat, unsigned pixelFormat,
                                                              host::HostGLContext* sharegroup, bool multiSampling,
                                                              unsigned numberOfSamples);
    ~EMES2Renderer();

    host::HostGLContext* context() const { return _context.get(); }
    unsigned defaultFrameBuffer() const { return defaultFramebuffer_; }
    unsigned colorRenderBuffer() const { return colorRenderbuffer_; }
    unsigned msaaFrameBuffer() const { return msaaFramebuffer_; }
    unsigned msaaColorBuffer() const { return msaaColorbuffer_; }
    unsigned depthBuffer() const { return depthBuffer_; }
    Size backingSize() const { return Size(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_)); }

    bool resizeFromLayer(const host::HostLayer& layer);
    std::string description() const;

private:
    EMES2Renderer() = default;

    int backingWidth_ = 0;
    int backingHeight_ = 0;
    unsigned samplesToUse_ = 0;
    bool multiSampling_ = false;
    unsigned depthFormat_ = 0;
    unsigned pixelFormat_ = 0;
    unsigned defaultFramebuffer_ = 0;
    unsigned colorRenderbuffer_ = 0;
    unsigned depthBuffer_ = 0;
    unsigned msaaFramebuffer_ = 0;
    unsigned msaaColorbuffer_ = 0;
    std::unique_ptr<host::HostGLContext> _context;
};

// Where platform set-up cannot go on: logs the message and stops the program.
[[noreturn]] void platformAssertFailed(const char* message);

} // namespace ember
