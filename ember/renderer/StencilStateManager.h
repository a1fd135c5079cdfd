#pragma once

#include <cstdint>

namespace ember {

// Clips a node's children to a stencil shape. Each clipper active inside another takes the
// next stencil bit, and content passes only where every bit up to its own is set. The owner
// calls, from three custom commands: beginStencilWrite, (stencil node draws),
// beginClippedContent, (children draw), endClipping.
class StencilStateManager {
public:
    StencilStateManager();

    void beginStencilWrite();
    void beginClippedContent();
    void endClipping();

    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    // The stencil layer of the innermost active clipper; -1 when none is active.
    static int getLayer();

protected:
    void drawFullViewQuad();

    float _alphaThreshold = 1.0f;
    bool _inverted = false;
    bool _currentStencilEnabled = false;
    uint32_t _currentStencilWriteMask = ~0u;
    uint32_t _currentStencilFunc = 0x0207; // GL_ALWAYS
    int32_t _currentStencilRef = 0;
    uint32_t _currentStencilValueMask = ~0u;
    uint32_t _currentStencilFail = 0x1E00; // GL_KEEP
    uint32_t _currentStencilPassDepthFail = 0x1E00;
    uint32_t _currentStencilPassDepthPass = 0x1E00;
    bool _currentDepthWriteMask = true;
    bool _currentAlphaTestEnabled = false;
    uint32_t _currentAlphaTestFunc = 0x0207;
    float _currentAlphaTestRef = 1.0f;
    uint32_t _mask_layer_le = 0;
};

} // namespace ember
