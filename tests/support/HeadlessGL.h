#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ember {
namespace host {
class HeadlessHost;
class HostGLContext;
} // namespace host
} // namespace ember

namespace testing_support {

// An OpenGL ES 2 context on Mesa's surfaceless EGL, current for the helper's life,
// with a width x height RGBA8 frame buffer (and a depth-stencil buffer) bound.
// When no host is set it installs a headless host with a manual clock, and removes it again.
class HeadlessGL {
public:
    HeadlessGL(int width, int height);
    ~HeadlessGL();

    bool isReady() const { return _ready; }
    int width() const { return _width; }
    int height() const { return _height; }
    unsigned framebuffer() const { return _framebuffer; }
    void bind() const;

    // Pixels of the helper's frame buffer, top row first.
    std::vector<uint8_t> readPixels() const;
    // One pixel, (0, 0) being the top-left corner.
    std::array<uint8_t, 4> pixel(int x, int y) const;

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

} // namespace testing_support
