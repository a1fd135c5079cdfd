#pragma once

#include <cstdint>

#include "ember/core/Types.h"

namespace ember {

class Mat4;
class Size;

// Collects what nodes queue during a visit and draws it when the director
// asks. Nothing is sent to GL before initGLView. Main thread only.
class Renderer {
public:
    Renderer();
    ~Renderer();

    void initGLView();
    bool isGLViewAssigned() const { return _glViewAssigned; }

    void clear();
    void render();

    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setDepthTest(bool enable);
    bool getDepthTest() const { return _isDepthTestFor2D; }

    // Per-frame draw counters; the director zeroes them before each scene render.
    void addDrawnBatches(int64_t number) { _drawnBatches += number; }
    void addDrawnVertices(int64_t number) { _drawnVertices += number; }
    void clearDrawStats() {
        _drawnBatches = 0;
        _drawnVertices = 0;
    }
    int64_t getDrawnBatches() const { return _drawnBatches; }
    int64_t getDrawnVertices() const { return _drawnVertices; }

private:
    Color4F _clearColor{0, 0, 0, 0};
    bool _glViewAssigned = false;
    bool _isDepthTestFor2D = false;
    int64_t _drawnBatches = 0;
    int64_t _drawnVertices = 0;
};

} // namespace ember
