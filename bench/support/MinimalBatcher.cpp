/*
 * Draws textured quads in batches through plain GLES2, next to the grid of moving quads that feeds
 * it. With a context current, init() runs once; each frame then calls begin(), addQuad() for every
 * quad and end(). Quads gather in a client array, and flush() uploads and draws them whenever the
 * array is full and once more at the end. MovingQuads works in clip space, so the vertices need no
 * matrix on the way.
 */
#include "bench/support/MinimalBatcher.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstring>

#include "ember/platform/GLExtensions.h"

namespace benchsupport {

namespace {

// Positions pass through unchanged, so they must already be in clip space.
const char* const kVertexShader = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kFragmentShader = R"(
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

// Returns 0 when the source does not compile, a name GL never gives to a shader, so callers can
// test it as false.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Clip space is 2 units across, so step is one pixel of width. On an 800 x 400 surface, 4-pixel
// quads have w = 0.01 and h = 0.02 and form 200 columns and 100 rows. Quad 201 falls in column 1,
// row 1, with its bottom left corner at (-0.99, 0.96).
MovingQuads::MovingQuads(int count, int surfaceWidth, int surfaceHeight, float quadPixels)
    : local(count), baseX(count), baseY(count), step(2.f / static_cast<float>(surfaceWidth)) {
    const float w = quadPixels * 2.f / static_cast<float>(surfaceWidth);
    const float h = quadPixels * 2.f / static_cast<float>(surfaceHeight);
    const ember::Color4B white(255, 255, 255, 255);
    // Both counts are used as divisors below, so quadPixels must be at least 1 and no larger than
    // either side of the surface.
    const int columns = surfaceWidth / static_cast<int>(quadPixels);
    const int rows = surfaceHeight / static_cast<int>(quadPixels);
    for (int i = 0; i < count; ++i) {
        ember::TexturedQuad& q = local[i];
        q.topLeft = {ember::Vec3(0, h, 0), white, ember::TexCoord(0, 0)};
        q.bottomLeft = {ember::Vec3(0, 0, 0), white, ember::TexCoord(0, 1)};
        q.topRight = {ember::Vec3(w, h, 0), white, ember::TexCoord(1, 0)};
        q.bottomRight = {ember::Vec3(w, 0, 0), white, ember::TexCoord(1, 1)};
        baseX[i] = -1.f + static_cast<float>(i % columns) * w;
        // Rows wrap when the grid is full: with 200 columns and 100 rows, quad 20,000 lies on quad
        // 0 again.
        baseY[i] = 1.f - h - static_cast<float>((i / columns) % rows) * h;
    }
}

// The array has its full size from the start, as addQuad() writes by index and never grows it.
MinimalBatcher::MinimalBatcher() : _quads(kQuadsPerDraw) {}

MinimalBatcher::~MinimalBatcher() {
    if (_program) glDeleteProgram(_program);
    if (_indexBuffer) glDeleteBuffers(1, &_indexBuffer);
    // The ring's names are generated in one call, so the first tells whether any exist.
    if (_ring[0]) glDeleteBuffers(kRingBuffers, _ring);
}

bool MinimalBatcher::init() {
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment) return false;
    _program = glCreateProgram();
    glAttachShader(_program, vertex);
    glAttachShader(_program, fragment);
    // Bound locations take effect at the next link, so they are set before it; flush() relies on
    // 0, 1 and 2.
    glBindAttribLocation(_program, 0, "a_position");
    glBindAttribLocation(_program, 1, "a_color");
    glBindAttribLocation(_program, 2, "a_texCoord");
    glLinkProgram(_program);
    // GL keeps an attached shader until its program is deleted, so only the program needs to be
    // remembered.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &ok);
    if (!ok) return false;

    std::vector<unsigned short> indices(kQuadsPerDraw * 6);
    for (int q = 0; q < kQuadsPerDraw; ++q) {
        const auto base = static_cast<unsigned short>(q * 4);
        // Two triangles share the edge between corners 1 and 2: quad 1 gives 4, 5, 6 and 7, 6, 5.
        // The last quad ends at 16383 * 4 + 3 = 65535, the highest value an unsigned short holds.
        const unsigned short pattern[6] = {0, 1, 2, 3, 2, 1};
        for (int i = 0; i < 6; ++i) indices[q * 6 + i] = static_cast<unsigned short>(base + pattern[i]);
    }
    glGenBuffers(1, &_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned short)),
                 indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glGenBuffers(kRingBuffers, _ring);
    for (GLuint buffer : _ring) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadsPerDraw * sizeof(ember::TexturedQuad)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Mapping is chosen only for the renderer named NOOP, and only when both entry points were
    // found.
    _mapUnsynchronised = renderer && std::strcmp(renderer, "NOOP") == 0 && ember::GLExtensions::mapBufferRange &&
                         ember::GLExtensions::unmapBuffer;
    return true;
}

int MinimalBatcher::end() {
    flush();
    return _drawCalls;
}

void MinimalBatcher::flush() {
    if (_filled == 0) return;
    constexpr GLsizei stride = sizeof(ember::TexturedVertex);
    glUseProgram(_program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _texture);
    glEnable(GL_BLEND);
    // This blend expects colours already multiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, _ring[_nextBuffer]);
    // The ring moves on with each flush, so a buffer is written again only after the seven others
    // have had their turn.
    _nextBuffer = (_nextBuffer + 1) % kRingBuffers;
    const auto bytes = static_cast<GLsizeiptr>(_filled * sizeof(ember::TexturedQuad));
    void* mapped = _mapUnsynchronised
                       ? ember::GLExtensions::mapBufferRange(GL_ARRAY_BUFFER, 0, bytes,
                                                             GL_MAP_WRITE_BIT_EXT | GL_MAP_UNSYNCHRONIZED_BIT_EXT)
                       : nullptr;
    // A map that returns null falls back to the ordinary upload.
    if (mapped) {
        std::memcpy(mapped, _quads.data(), static_cast<size_t>(bytes));
        ember::GLExtensions::unmapBuffer(GL_ARRAY_BUFFER);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _quads.data());
    }
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // With a buffer bound to GL_ARRAY_BUFFER, the last argument is a byte offset into it, so these
    // calls must come before the unbinding below.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ember::TexturedVertex, position)));
    // GL_TRUE scales the bytes from 0..255 to 0..1 for the shader.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(ember::TexturedVertex, color)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ember::TexturedVertex, texCoord)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glDrawElements(GL_TRIANGLES, _filled * 6, GL_UNSIGNED_SHORT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ++_drawCalls;
    _filled = 0;
}

} // namespace benchsupport
