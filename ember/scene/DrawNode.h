#pragma once

#include <cstdint>

#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/scene/Node.h"

namespace ember {

// Accumulates simple geometry (convex polygons with optional borders, lines,
// points) and draws each kind with one custom command per frame. What is drawn
// stays until clear(). Main thread only.
class DrawNode : public Node {
public:
    static constexpr float DEFAULT_LINE_WIDTH = 2.0f;

    static DrawNode* create(float defaultLineWidth = DEFAULT_LINE_WIDTH);

    ~DrawNode() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    bool init() override;
    virtual void onDraw(const Mat4& transform, uint32_t flags);
    virtual void onDrawGLLine(const Mat4& transform, uint32_t flags);
    virtual void onDrawGLPoint(const Mat4& transform, uint32_t flags);

    void drawPoint(const Vec2& position, float pointSize, const Color4F& color);
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawPoly(const Vec2* points, unsigned int count, bool closed, const Color4F& color);
    // verts must be convex: the fill is a fan from the first vertex.
    void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);

    // Empties the buffers (keeping their capacity) and restores the default line width.
    void clear();

    void setLineWidth(float lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return _lineWidth; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }

    // Vertices held by each buffer: triangles (3 per triangle), points, lines (2 per segment).
    int getBufferCount() const { return _bufferCount; }
    int getBufferCapacity() const { return _bufferCapacity; }
    int getPointBufferCount() const { return _pointBufferCount; }
    int getPointBufferCapacity() const { return _pointBufferCapacity; }
    int getLineBufferCount() const { return _lineBufferCount; }
    int getLineBufferCapacity() const { return _lineBufferCapacity; }
    const TexturedVertex2D* getBuffer() const { return _buffer; }
    const TexturedVertex2D* getPointBuffer() const { return _pointBuffer; }
    const TexturedVertex2D* getLineBuffer() const { return _lineBuffer; }

protected:
    explicit DrawNode(float lineWidth = DEFAULT_LINE_WIDTH);

    void ensureCapacity(int count);
    void ensureCapacityGLPoint(int count);
    void ensureCapacityGLLine(int count);

    GeometryBuffer _geometry;
    GeometryBuffer _pointGeometry;
    GeometryBuffer _lineGeometry;

    int _bufferCapacity = 0;
    int _bufferCount = 0;
    TexturedVertex2D* _buffer = nullptr;
    int _pointBufferCapacity = 0;
    int _pointBufferCount = 0;
    TexturedVertex2D* _pointBuffer = nullptr;
    int _lineBufferCapacity = 0;
    int _lineBufferCount = 0;
    TexturedVertex2D* _lineBuffer = nullptr;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    CustomCommand _customCommand;
    CustomCommand _pointCommand;
    CustomCommand _lineCommand;

    bool _dirty = false;
    bool _pointDirty = false;
    bool _lineDirty = false;

    float _lineWidth;
    float _defaultLineWidth;
};

} // namespace ember
