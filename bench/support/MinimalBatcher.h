#pragma once

#include <cstdint>
#include <vector>

#include "ember/core/Types.h"

namespace benchsupport {

// N sprite-sized textured quads on a grid, each with its own position that moves every frame.
struct MovingQuads {
    MovingQuads(int count, int surfaceWidth, int surfaceHeight, float quadPixels = 4.f);

    // The quad's offset from its local corners at that frame (clip-space units).
    void offsetAt(int quad, int frame, float* x, float* y) const {
        const float phase = static_cast<float>((frame + quad) % 64) * step;
        *x = baseX[quad] + phase;
        *y = baseY[quad] - phase;
    }

    std::vector<ember::TexturedQuad> local; // corners around the quad's own origin
    std::vector<float> baseX;
    std::vector<float> baseY;
    float step;
};

// What a hand-written GLES2 sprite batcher does and no more: one client array filled with the
// quads already moved to their place, one buffer upload, one draw call per 16,384 quads
// (the reach of 16-bit indices), a fixed program and one texture. Each draw takes the next
// buffer of a ring that was given its storage once, so no upload waits for a draw or makes the
// driver allocate. The reference for how fast the engine's renderer could be.
class MinimalBatcher {
public:
    static constexpr int kQuadsPerDraw = 16384;
    static constexpr int kRingBuffers = 8;

    MinimalBatcher();
    ~MinimalBatcher();

    bool init();

    void begin(uint32_t texture) {
        _texture = texture;
        _filled = 0;
        _drawCalls = 0;
    }
    void addQuad(const ember::TexturedQuad& quad, float x, float y) {
        if (_filled == kQuadsPerDraw) flush();
        ember::TexturedQuad& out = _quads[_filled++];
        out = quad;
        move(out.topLeft, x, y);
        move(out.bottomLeft, x, y);
        move(out.topRight, x, y);
        move(out.bottomRight, x, y);
    }
    // Draws what is left; returns the draw calls of the frame.
    int end();

private:
    static void move(ember::TexturedVertex& v, float x, float y) {
        v.position.x += x;
        v.position.y += y;
    }
    void flush();

    std::vector<ember::TexturedQuad> _quads;
    int _filled = 0;
    int _drawCalls = 0;
    uint32_t _texture = 0;
    uint32_t _program = 0;
    uint32_t _indexBuffer = 0;
    uint32_t _ring[kRingBuffers] = {};
    int _nextBuffer = 0;
    // Mesa's threaded no-op driver crashes on a partial write into a buffer a draw has read:
    // there, as the engine does, the upload maps the range without waiting.
    bool _mapUnsynchronised = false;
};

} // namespace benchsupport
