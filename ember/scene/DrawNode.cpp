/*
 * Collects triangles, points and lines in three CPU-side vertex arrays and draws each array with
 * its own render command. The shape methods append vertices and mark their array dirty; draw
 * queues a command for each array that holds something, and that command's callback uploads the
 * array if it is dirty and issues the GL call. Shapes therefore stay until clear, and unchanged
 * ones are redrawn without another upload. For each array the capacity is what is allocated and
 * the count is what is filled and drawn.
 */
#include "ember/scene/DrawNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "ember/core/Log.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"

namespace ember {

namespace {

constexpr GLsizei kStride = sizeof(TexturedVertex2D);

// Sizes the GL buffer by capacity, not by the vertices in use. The offsets follow
// TexturedVertex2D: two position floats take 8 bytes, four colour bytes bring it to 12, then come
// the texture coordinates.
void createBuffer(GeometryBuffer* geometry, int capacity, const TexturedVertex2D* data) {
    static const std::vector<VertexAttribute> layout = {
        {GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, false, 0},
        {GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, true, 8},
        {GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, false, 12},
    };
    geometry->create(layout, kStride, data, static_cast<size_t>(kStride) * capacity, GL_STREAM_DRAW);
}

// Grows the array so that n more vertices fit: at least doubling, so appends are amortised.
bool grow(TexturedVertex2D** buffer, int* capacity, int count, int n) {
    if (count + n <= *capacity) return true;
    // With capacity 512 and count 510, adding 6 gives 1024. Adding 2000 gives 512 + 2000 = 2512,
    // since doubling alone would not be enough.
    const int newCapacity = *capacity + std::max(*capacity, n);
    auto* grown = static_cast<TexturedVertex2D*>(
        std::realloc(*buffer, static_cast<size_t>(newCapacity) * sizeof(TexturedVertex2D)));
    // A failed realloc leaves the old block valid, so the caller's pointer, capacity and stored
    // vertices remain usable.
    if (!grown) {
        log("DrawNode: cannot grow a buffer to %d vertices", newCapacity);
        return false;
    }
    *buffer = grown;
    *capacity = newCapacity;
    return true;
}

Vec2 perpendicular(const Vec2& v) { return Vec2(-v.y, v.x); }

Vec2 normalized(Vec2 v) {
    v.normalize();
    return v;
}

TexturedVertex2D vertex(const Vec2& position, const Color4B& color, const TexCoord& texCoord = TexCoord()) {
    return TexturedVertex2D{position, color, texCoord};
}

} // namespace

// The second copy of the width lets clear undo later changes to _lineWidth.
DrawNode::DrawNode(float lineWidth) : _lineWidth(lineWidth), _defaultLineWidth(lineWidth) {}

DrawNode* DrawNode::create(float defaultLineWidth) {
    auto* node = new (std::nothrow) DrawNode(defaultLineWidth);
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

DrawNode::~DrawNode() {
    // The arrays come from realloc, so they need free rather than delete. Freeing null does
    // nothing, which covers an init that stopped early.
    std::free(_buffer);
    std::free(_pointBuffer);
    std::free(_lineBuffer);
    _buffer = _pointBuffer = _lineBuffer = nullptr;
}

bool DrawNode::init() {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));

    // The arrays must exist before the GL buffers below are created from them. On failure create
    // deletes the node, and the destructor frees whatever was allocated.
    if (!grow(&_buffer, &_bufferCapacity, _bufferCount, 512) ||
        !grow(&_pointBuffer, &_pointBufferCapacity, _pointBufferCount, 64) ||
        !grow(&_lineBuffer, &_lineBufferCapacity, _lineBufferCount, 256)) {
        return false;
    }

    createBuffer(&_geometry, _bufferCapacity, _buffer);
    createBuffer(&_lineGeometry, _lineBufferCapacity, _lineBuffer);
    createBuffer(&_pointGeometry, _pointBufferCapacity, _pointBuffer);

    _dirty = true;
    _pointDirty = true;
    _lineDirty = true;
    return true;
}

void DrawNode::ensureCapacity(int count) { grow(&_buffer, &_bufferCapacity, _bufferCount, count); }

void DrawNode::ensureCapacityGLPoint(int count) {
    grow(&_pointBuffer, &_pointBufferCapacity, _pointBufferCount, count);
}

void DrawNode::ensureCapacityGLLine(int count) { grow(&_lineBuffer, &_lineBufferCapacity, _lineBufferCount, count); }

void DrawNode::drawPoint(const Vec2& position, float pointSize, const Color4F& color) {
    ensureCapacityGLPoint(1);
    // ensureCapacityGLPoint does not report a failed growth, so the capacity is checked again and
    // the point is dropped rather than written past the end. The other shape methods do the same.
    if (_pointBufferCount + 1 > _pointBufferCapacity) return;
    // The size travels in the first texture coordinate, so points of different sizes share one
    // buffer and one draw call.
    _pointBuffer[_pointBufferCount++] = vertex(position, Color4B(color), TexCoord(pointSize, 0));
    _pointDirty = true;
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    ensureCapacityGLLine(2);
    if (_lineBufferCount + 2 > _lineBufferCapacity) return;
    const Color4B color4b(color);
    _lineBuffer[_lineBufferCount++] = vertex(origin, color4b);
    _lineBuffer[_lineBufferCount++] = vertex(destination, color4b);
    _lineDirty = true;
}

// Takes two opposite corners and adds the outline as four separate lines, eight vertices in all.
void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    drawLine(Vec2(origin.x, origin.y), Vec2(destination.x, origin.y), color);
    drawLine(Vec2(destination.x, origin.y), Vec2(destination.x, destination.y), color);
    drawLine(Vec2(destination.x, destination.y), Vec2(origin.x, destination.y), color);
    drawLine(Vec2(origin.x, destination.y), Vec2(origin.x, origin.y), color);
}

void DrawNode::drawPoly(const Vec2* points, unsigned int count, bool closed, const Color4F& color) {
    if (!points || count == 0) return;
    // Each segment stores both its ends: four points give 6 vertices open and 8 closed. The zero
    // check above matters because count - 1 is unsigned and would wrap.
    const int vertexCount = static_cast<int>(closed ? 2 * count : 2 * (count - 1));
    ensureCapacityGLLine(vertexCount);
    if (_lineBufferCount + vertexCount > _lineBufferCapacity) return;

    const Color4B color4b(color);
    TexturedVertex2D* out = _lineBuffer + _lineBufferCount;
    for (unsigned int i = 0; i + 1 < count; ++i) {
        *out++ = vertex(points[i], color4b);
        *out++ = vertex(points[i + 1], color4b);
    }
    if (closed) {
        *out++ = vertex(points[count - 1], color4b);
        *out++ = vertex(points[0], color4b);
    }
    _lineBufferCount += vertexCount;
    _lineDirty = true;
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    // Fewer than three corners enclose nothing; their outline would also write more
    // triangles than were counted (one corner) or extrude to infinity (two).
    if (!verts || count < 3) return;

    // The fill takes count - 2 triangles and the border two per edge. A quad with a border needs 2
    // + 8 = 10 triangles, or 30 vertices; without one it needs 2 and 6.
    const bool outline = borderColor.a > 0.0f && borderWidth > 0.0f;
    const int triangleCount = outline ? 3 * count - 2 : count - 2;
    const int vertexCount = 3 * triangleCount;
    ensureCapacity(vertexCount);
    if (_bufferCount + vertexCount > _bufferCapacity) return;

    TexturedVertex2D* out = _buffer + _bufferCount;
    const Color4B fill(fillColor);
    // A fan around the first corner: four corners give triangles 0, 1, 2 and 0, 2, 3. This fills
    // convex outlines correctly; a concave one can be filled beyond its edges.
    for (int i = 0; i < count - 2; ++i) {
        *out++ = vertex(verts[0], fill);
        *out++ = vertex(verts[i + 1], fill);
        *out++ = vertex(verts[i + 2], fill);
    }

    if (outline) {
        struct ExtrudeVerts {
            Vec2 offset;
            Vec2 normal;
        };
        // All corner offsets are worked out first, because each edge below needs the offsets at
        // both its ends.
        std::vector<ExtrudeVerts> extrude(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Adding count keeps the index from going negative: for i = 0 and four corners it
            // gives 3, the last corner.
            const Vec2 v0 = verts[(i - 1 + count) % count];
            const Vec2 v1 = verts[i];
            const Vec2 v2 = verts[(i + 1) % count];
            const Vec2 n1 = normalized(perpendicular(v1 - v0));
            const Vec2 n2 = normalized(perpendicular(v2 - v1));
            // A mitre: the offset measures 1 along both edge normals, so the border keeps its
            // width around the corner. Where edges along (1, 0) and (0, 1) meet, the normals are
            // (0, 1) and (-1, 0), their dot product is 0 and the offset is (-1, 1). On a straight
            // run it is simply the normal.
            const Vec2 offset = (n1 + n2) * (1.0f / (n1.x * n2.x + n1.y * n2.y + 1.0f));
            extrude[static_cast<size_t>(i)] = {offset, n2};
        }

        const Color4B border(borderColor);
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const Vec2 v0 = verts[i];
            const Vec2 v1 = verts[j];
            const Vec2 n0 = extrude[static_cast<size_t>(i)].normal;
            const Vec2 offset0 = extrude[static_cast<size_t>(i)].offset;
            const Vec2 offset1 = extrude[static_cast<size_t>(j)].offset;
            // The border reaches borderWidth to each side of the edge, so it is twice that wide.
            // At corner (1, 0) with offset (-1, 1) and width 2, the points are (3, -2) and (-1,
            // 2). Which of them lies inside the polygon depends on the winding of verts.
            const Vec2 inner0 = v0 - offset0 * borderWidth;
            const Vec2 inner1 = v1 - offset1 * borderWidth;
            const Vec2 outer0 = v0 + offset0 * borderWidth;
            const Vec2 outer1 = v1 + offset1 * borderWidth;
            // The coordinates are opposite unit vectors on the two rims, so their interpolated
            // length falls from 1 at a rim to 0 along the edge itself.
            const TexCoord inward(-n0.x, -n0.y);
            const TexCoord outward(n0.x, n0.y);

            *out++ = vertex(inner0, border, inward);
            *out++ = vertex(inner1, border, inward);
            *out++ = vertex(outer1, border, outward);

            *out++ = vertex(inner0, border, inward);
            *out++ = vertex(outer0, border, outward);
            *out++ = vertex(outer1, border, outward);
        }
    }

    _bufferCount += vertexCount;
    _dirty = true;
}

// The corners run in order around the rectangle, as the fan in drawPolygon needs. Zero border
// width and alpha leave just the fill.
void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 corners[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawPolygon(corners, 4, color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::clear() {
    // Only the counts are reset; the arrays keep their memory for the next shapes.
    _bufferCount = 0;
    _pointBufferCount = 0;
    _lineBufferCount = 0;
    _dirty = true;
    _pointDirty = true;
    _lineDirty = true;
    _lineWidth = _defaultLineWidth;
}

// The commands are members reused on every call, and their callbacks capture this, so the node
// must stay alive until the renderer has run them. The transform and flags are captured by value.
void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_bufferCount > 0) {
        _customCommand.init(nodeState().globalZOrder, transform, flags);
        _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
        renderer->addCommand(&_customCommand);
    }
    if (_pointBufferCount > 0) {
        _pointCommand.init(nodeState().globalZOrder, transform, flags);
        _pointCommand.func = [this, transform, flags]() { onDrawGLPoint(transform, flags); };
        renderer->addCommand(&_pointCommand);
    }
    if (_lineBufferCount > 0) {
        _lineCommand.init(nodeState().globalZOrder, transform, flags);
        _lineCommand.func = [this, transform, flags]() { onDrawGLLine(transform, flags); };
        renderer->addCommand(&_lineCommand);
    }
}

namespace {

// Uploads when dirty, binds the buffer's geometry and draws it.
void drawBuffer(GLenum mode, GeometryBuffer* geometry, const TexturedVertex2D* data, int capacity, int count,
                bool* dirty) {
    if (*dirty) {
        // Sends the whole capacity, so the GL buffer follows the array when it grows: 1024
        // vertices of 20 bytes make 20480 bytes, however few are filled. Only count vertices are
        // drawn.
        geometry->setVertices(data, static_cast<size_t>(kStride) * capacity);
        *dirty = false;
    }
    geometry->drawArrays(mode, 0, count);

    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(count);
    }
}

void useBuiltInProgram(const char* name, const Mat4& transform, uint8_t displayedOpacity) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(name);
    if (!program) return;
    // Uniform calls act on the program in use, so it must be bound before they are made.
    program->use();
    program->setUniformsForBuiltins(transform);
    // Maps opacity from 0..255 to 0..1; 128 becomes about 0.5.
    program->setUniformLocationWith1f(program->getUniformLocation("u_alpha"), displayedOpacity / 255.0f);
}

} // namespace

// Filled shapes go through the node's own program state, so replacing that state changes them but
// not the lines and points, which look up built-in programs by name.
void DrawNode::onDraw(const Mat4& transform, uint32_t) {
    GLProgramState* state = getGLProgramState();
    if (state) {
        state->apply(transform);
        GLProgram* program = state->getGLProgram();
        program->setUniformLocationWith1f(program->getUniformLocation("u_alpha"), _displayedOpacity / 255.0f);
    }
    glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    drawBuffer(GL_TRIANGLES, &_geometry, _buffer, _bufferCapacity, _bufferCount, &_dirty);
}

void DrawNode::onDrawGLLine(const Mat4& transform, uint32_t) {
    useBuiltInProgram(GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, transform, _displayedOpacity);
    glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    // The width is GL state, not vertex data: the value at drawing time applies to every line in
    // the node, including those added before it changed.
    glStateSetLineWidth(_lineWidth);
    drawBuffer(GL_LINES, &_lineGeometry, _lineBuffer, _lineBufferCapacity, _lineBufferCount, &_lineDirty);
}

void DrawNode::onDrawGLPoint(const Mat4& transform, uint32_t) {
    useBuiltInProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, transform, _displayedOpacity);
    glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    drawBuffer(GL_POINTS, &_pointGeometry, _pointBuffer, _pointBufferCapacity, _pointBufferCount, &_pointDirty);
}

} // namespace ember
