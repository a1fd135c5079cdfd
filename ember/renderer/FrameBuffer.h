#pragma once

#include <cstdint>
#include <set>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/renderer/GLContextGeneration.h"

namespace ember {

class GLView;

namespace experimental {

// Left, bottom, width, height; the default is the normalised full view.
struct Viewport {
    Viewport() = default;
    Viewport(float left, float bottom, float width, float height)
        : _left(left), _bottom(bottom), _width(width), _height(height) {}

    float _left = 0.0f;
    float _bottom = 0.0f;
    float _width = 1.0f;
    float _height = 1.0f;
};

// A GL frame buffer object; the default one stands for the view's own frame buffer.
// Main thread only. One kept past its context is never cleared or deleted again, and
// binds as 0.
class FrameBuffer : public Ref {
public:
    static FrameBuffer* getOrCreateDefaultFBO(GLView* glView);
    static void clearAllFBOs();

    ~FrameBuffer() override;

    bool isDefaultFBO() const { return _isDefault; }
    // 0 once the context the buffer belongs to has gone.
    uint32_t getFBO() const { return _context.isCurrent() ? _fbo : 0; }

    void setClearColor(const Color4F& color) { _clearColor = color; }
    void setClearDepth(float depth) { _clearDepth = depth; }
    void setClearStencil(int8_t stencil) { _clearStencil = stencil; }
    const Color4F& getClearColor() const { return _clearColor; }
    float getClearDepth() const { return _clearDepth; }
    int8_t getClearStencil() const { return _clearStencil; }

    void clearFBO();
    // Returns glCheckFramebufferStatus after binding.
    uint32_t applyFBO();
    void restoreFBO();

protected:
    FrameBuffer();

    uint32_t _fbo = 0;
    GLContextGeneration _context; // the context current when the buffer was made
    int32_t _previousFBO = 0;
    bool _fboBindingDirty = true;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    float _clearDepth = 1.0f;
    int8_t _clearStencil = 0;
    bool _isDefault = false;

    static FrameBuffer* s_defaultFBO;
    static std::set<FrameBuffer*>& frameBuffers();
};

} // namespace experimental
} // namespace ember
