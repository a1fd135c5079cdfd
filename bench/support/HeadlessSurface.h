#pragma once

#include <memory>

namespace ember {
namespace host {
class HeadlessHost;
class HostGLContext;
} // namespace host
} // namespace ember

namespace benchsupport {

// An OpenGL ES 2 context on the headless host with a width x height RGBA8 frame buffer
// (and a depth-stencil buffer) bound, current for the surface's life. The engine's GL
// singletons (configuration, program cache, default render state) are set up for it.
class HeadlessSurface {
public:
    HeadlessSurface(int width, int height);
    ~HeadlessSurface();

    bool isReady() const { return _ready; }
    int width() const { return _width; }
    int height() const { return _height; }
    void bind() const;

private:
    std::unique_ptr<ember::host::HeadlessHost> _ownHost;
    std::unique_ptr<ember::host::HostGLContext> _context;
    int _width;
    int _height;
    unsigned _framebuffer = 0;
    unsigned _color = 0;
    unsigned _depthStencil = 0;
    bool _ready = false;
};

// Minor page faults of the process so far; benchmarks report them per frame.
long minorPageFaults();

// Keeps the allocator from handing big blocks back to the kernel every frame, so that page
// faults do not dominate what drawing benchmarks measure.
void keepAllocatorMemory();

} // namespace benchsupport
