/*
 * Builds the visible part of a sprite as a vertex array and draws it through a custom command. A
 * percentage change runs updateProgress, which picks points in the unit square, (0, 0) at the
 * bottom left and (1, 1) at the top right, and maps each through the sprite's quad to a position
 * and a texture coordinate. draw queues the command, and onDraw later issues the GL calls from
 * _vertexData. That array is the state they share: while it is null nothing is drawn, and a new
 * type or sprite frees it because its contents no longer fit.
 */
#include "ember/scene/ProgressTimer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <new>

#include "ember/core/math/MathBase.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Sprite.h"

namespace ember {

namespace {

// Corners of the unit square packed two bits each: clockwise from top-right.
constexpr unsigned kCornerBits = 0x4B;
constexpr float kTwoPi = 2.0f * kPi;

// Each axis has its own weight: alpha (0, 1) takes x from lo and y from hi.
Vec2 lerp(const Vec2& lo, const Vec2& hi, const Vec2& alpha) {
    return Vec2(lo.x * (1.0f - alpha.x) + hi.x * alpha.x, lo.y * (1.0f - alpha.y) + hi.y * alpha.y);
}

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new (std::nothrow) ProgressTimer();
    if (timer && timer->initWithSprite(sprite)) {
        timer->autorelease();
        return timer;
    }
    delete timer;
    return nullptr;
}

ProgressTimer::~ProgressTimer() {
    freeVertexData();
    safeRelease(_sprite);
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setPercentage(0.0f);
    // On a repeated init, setPercentage may just have rebuilt the geometry. Freeing it here makes
    // setSprite below find none and build none.
    freeVertexData();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _reverseDirection = false;
    setMidpoint(Vec2(0.5f, 0.5f));
    _barChangeRate = Vec2(1.0f, 1.0f);
    setSprite(sprite);
    if (sprite) {
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR, sprite->getTexture()));
    }
    return true;
}

void ProgressTimer::freeVertexData() {
    std::free(_vertexData);
    _vertexData = nullptr;
    _vertexDataCount = 0;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (_sprite == sprite) return;
    assignRetained(_sprite, sprite);
    if (_sprite) setContentSize(_sprite->getContentSize());
    // Freed before the rebuild, not just refilled: a reversed bar writes its outer corners only
    // when it allocates, so a kept array would hold the old sprite's corners. With a null sprite,
    // updateProgress builds nothing.
    if (_vertexData) {
        freeVertexData();
        updateProgress();
    }
}

void ProgressTimer::setType(Type type) {
    if (type == _type) return;
    // The two types lay out their vertices differently. Nothing is rebuilt here, so draw does
    // nothing until updateProgress next runs; set the type before the percentage.
    freeVertexData();
    _type = type;
}

void ProgressTimer::setPercentage(float percentage) {
    // The raw argument is compared, so 150 while already at 100 passes, is clamped to 100 and
    // rebuilds the same geometry.
    if (_percentage == percentage) return;
    _percentage = std::min(100.0f, std::max(0.0f, percentage));
    updateProgress();
}

// Stores the point without rebuilding; the geometry follows it when updateProgress next runs.
void ProgressTimer::setMidpoint(const Vec2& point) { _midpoint = Vec2(clamp01(point.x), clamp01(point.y)); }

void ProgressTimer::setAnchorPoint(const Vec2& anchorPoint) { Node::setAnchorPoint(anchorPoint); }

void ProgressTimer::setColor(const Color3B& color) {
    // The sprite goes first because updateColor copies the colour out of its quad.
    if (_sprite) _sprite->setColor(color);
    updateColor();
}

const Color3B& ProgressTimer::getColor() const { return _sprite ? _sprite->getColor() : Node::getColor(); }

void ProgressTimer::setOpacity(uint8_t opacity) {
    if (_sprite) _sprite->setOpacity(opacity);
    updateColor();
}

uint8_t ProgressTimer::getOpacity() const { return _sprite ? _sprite->getOpacity() : Node::getOpacity(); }

void ProgressTimer::updateColor() {
    if (!_sprite || !_vertexData) return;
    // One corner's colour serves for all vertices, so differing corner colours in the quad do not
    // carry over.
    const Color4B color = _sprite->getQuad().topLeft.color;
    for (int i = 0; i < _vertexDataCount; ++i) _vertexData[i].color = color;
}

Tex2F ProgressTimer::textureCoordFromAlphaPoint(Vec2 alpha) const {
    if (!_sprite) return Tex2F(0.0f, 0.0f);
    const TexturedQuad quad = _sprite->getQuad();
    const Vec2 lo(quad.bottomLeft.texCoord.u, quad.bottomLeft.texCoord.v);
    const Vec2 hi(quad.topRight.texCoord.u, quad.topRight.texCoord.v);
    // In a rotated texture rect the sprite's width runs along v, so the weights trade places:
    // (0.25, 1) becomes (1, 0.25). vertexFromAlphaPoint needs no swap, as positions are not
    // rotated.
    if (_sprite->isTextureRectRotated()) std::swap(alpha.x, alpha.y);
    const Vec2 t = lerp(lo, hi, alpha);
    return Tex2F(t.x, t.y);
}

Vec2 ProgressTimer::vertexFromAlphaPoint(Vec2 alpha) const {
    if (!_sprite) return Vec2::ZERO;
    const TexturedQuad quad = _sprite->getQuad();
    const Vec2 lo(quad.bottomLeft.position.x, quad.bottomLeft.position.y);
    const Vec2 hi(quad.topRight.position.x, quad.topRight.position.y);
    return lerp(lo, hi, alpha);
}

// Forward, indices 0 to 3 give (1,1), (1,0), (0,0), (0,1). Reversed, the pairs are read from the
// high end, giving (0,1), (0,0), (1,0), (1,1), which is counter-clockwise from the top left.
Vec2 ProgressTimer::boundaryTexCoord(char index) const {
    if (index < 0 || index > 3) return Vec2::ZERO;
    const unsigned i = static_cast<unsigned>(index);
    if (_reverseDirection)
        return Vec2(static_cast<float>((kCornerBits >> (7 - 2 * i)) & 1),
                    static_cast<float>((kCornerBits >> (6 - 2 * i)) & 1));
    return Vec2(static_cast<float>((kCornerBits >> (2 * i + 1)) & 1), static_cast<float>((kCornerBits >> (2 * i)) & 1));
}

void ProgressTimer::updateProgress() {
    if (_type == Type::RADIAL)
        updateRadial();
    else
        updateBar();
}

void ProgressTimer::updateRadial() {
    if (!_sprite) return;
    const float alpha = _percentage / 100.0f;
    // Positive angles turn counter-clockwise, hence 1 - alpha for the clockwise sweep: 25% turns
    // by 270 degrees and points to 3 o'clock, while reversed it turns by 90 and points to 9
    // o'clock.
    const float angle = kTwoPi * (_reverseDirection ? alpha : 1.0f - alpha);
    const Vec2 topMid(_midpoint.x, 1.0f);
    const Vec2 percentagePt = topMid.rotateByAngle(_midpoint, angle);

    int index = 0;
    Vec2 hit;
    // At both ends the ray points straight up, where the first and the last piece of the top edge
    // meet and a hit test could pick either. The index is therefore set directly: 0 for no corners
    // passed, 4 for all of them.
    if (alpha == 0.0f) {
        hit = topMid;
        index = 0;
    } else if (alpha == 1.0f) {
        hit = topMid;
        index = 4;
    } else {
        float minT = FLT_MAX;
        for (int i = 0; i <= 4; ++i) {
            // Edge i joins corner i to the one before it, so the edge that is hit also tells how
            // many corners the sweep has passed.
            const int pIndex = (i + 3) % 4;
            Vec2 edgeA = boundaryTexCoord(static_cast<char>(i % 4));
            Vec2 edgeB = boundaryTexCoord(static_cast<char>(pIndex));
            // The top edge is split at topMid: its right half first, its left half last.
            if (i == 0)
                edgeB = edgeA + (edgeB - edgeA) * (1.0f - _midpoint.x);
            else if (i == 4)
                edgeA = edgeA + (edgeB - edgeA) * (1.0f - _midpoint.x);
            float s = 0.0f;
            float t = 0.0f;
            if (Vec2::isLineIntersect(edgeA, edgeB, _midpoint, percentagePt, &s, &t)) {
                // Both pieces of the top edge lie on one line, so s must decide between them. For
                // the other edges the nearest hit ahead of the midpoint is enough, since a ray
                // from inside the square meets the side it leaves by first.
                if ((i == 0 || i == 4) && !(s >= 0.0f && s <= 1.0f)) continue;
                if (t >= 0.0f && t < minT) {
                    minT = t;
                    index = i;
                }
            }
        }
        hit = _midpoint + (percentagePt - _midpoint) * minT;
    }

    // The fan holds the midpoint, topMid, the corners passed and the hit. At 25% from a centred
    // midpoint the right edge is hit, so index is 1 and the four points are (0.5, 0.5), (0.5, 1),
    // (1, 1), (1, 0.5).
    const int count = index + 3;
    if (count != _vertexDataCount) {
        freeVertexData();
        _vertexData =
            static_cast<TexturedVertex2D*>(std::malloc(sizeof(TexturedVertex2D) * static_cast<size_t>(count)));
        if (!_vertexData) return;
        _vertexDataCount = count;
    }
    updateColor();
    // Refilled every time: a midpoint set since the last build must not leave stale points.
    auto setVertex = [this](int i, const Vec2& alphaPoint) {
        _vertexData[i].texCoord = textureCoordFromAlphaPoint(alphaPoint);
        _vertexData[i].position = vertexFromAlphaPoint(alphaPoint);
    };
    setVertex(0, _midpoint);
    setVertex(1, topMid);
    for (int i = 0; i < index; ++i) setVertex(i + 2, boundaryTexCoord(static_cast<char>(i)));
    setVertex(_vertexDataCount - 1, hit);
}

void ProgressTimer::updateBar() {
    if (!_sprite) return;
    const float alpha = _percentage / 100.0f;
    // Half the rectangle's size on each axis. A rate of 1 grows from nothing, so alpha 0.5 gives
    // 0.25 and a centred midpoint spans 0.25 to 0.75; a rate of 0 gives 0.5, the full extent at
    // any percentage.
    const Vec2 offset = Vec2((1.0f - _barChangeRate.x) + alpha * _barChangeRate.x,
                             (1.0f - _barChangeRate.y) + alpha * _barChangeRate.y) *
                        0.5f;
    Vec2 min = _midpoint - offset;
    Vec2 max = _midpoint + offset;
    // Slides a span that sticks out back into 0..1 without changing its length: -0.25 to 0.25
    // becomes 0 to 0.5.
    auto fit = [](float& lo, float& hi) {
        if (lo < 0.0f) {
            hi += -lo;
            lo = 0.0f;
        }
        if (hi > 1.0f) {
            lo -= hi - 1.0f;
            hi = 1.0f;
        }
    };
    fit(min.x, max.x);
    fit(min.y, max.y);

    auto setVertex = [this](int i, const Vec2& alphaPoint) {
        _vertexData[i].texCoord = textureCoordFromAlphaPoint(alphaPoint);
        _vertexData[i].position = vertexFromAlphaPoint(alphaPoint);
    };
    // Reversed, the array holds two strips of four, one to the left and one to the right of the
    // rectangle, whose own corners take slots 2 to 5.
    const int needed = _reverseDirection ? 8 : 4;
    if (_vertexData && _vertexDataCount != needed) freeVertexData();
    if (!_vertexData) {
        _vertexData = static_cast<TexturedVertex2D*>(std::malloc(sizeof(TexturedVertex2D) * needed));
        if (!_vertexData) return;
        _vertexDataCount = needed;
        // These outer corners do not depend on the percentage, so they are written once per
        // allocation.
        if (_reverseDirection) {
            setVertex(0, Vec2(0.0f, 1.0f));
            setVertex(1, Vec2(0.0f, 0.0f));
            setVertex(6, Vec2(1.0f, 1.0f));
            setVertex(7, Vec2(1.0f, 0.0f));
        }
    }
    const int first = _reverseDirection ? 2 : 0;
    setVertex(first + 0, Vec2(min.x, max.y));
    setVertex(first + 1, Vec2(min.x, min.y));
    setVertex(first + 2, Vec2(max.x, max.y));
    setVertex(first + 3, Vec2(max.x, min.y));
    updateColor();
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_vertexData || !_sprite) return;
    _customCommand.init(nodeState().globalZOrder, transform, flags);
    // The matrix is captured by value, so the callback does not depend on the caller's copy.
    _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand);
}

void ProgressTimer::onDraw(const Mat4& transform, uint32_t) {
    GLProgram* program = getGLProgram();
    // Checked again because the sprite or the geometry can change between queuing and this call.
    if (!program || !_vertexData || !_sprite) return;
    program->use();
    program->setUniformsForBuiltins(transform);

    const BlendFunc blend = _sprite->getBlendFunc();
    glStateBlendFunc(blend.src, blend.dst);
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    glStateBindTextureObject(_sprite->getTexture());

    // The pointers go straight into client memory: no buffer may be bound.
    glStateBindVAO(0);
    const auto stride = static_cast<int32_t>(sizeof(TexturedVertex2D));
    const auto* base = reinterpret_cast<const char*>(_vertexData);
    // The offsets must match TexturedVertex2D: two position floats, four colour bytes at 8, then
    // the texture coordinates at 12. Colour bytes are normalised to 0..1.
    const ClientVertexAttribute attributes[] = {
        {GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, false, stride, base},
        {GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, false, stride, base + 12},
        {GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, true, stride, base + 8},
    };
    const auto draw = [&attributes](uint32_t mode, int32_t first, int32_t count) {
        GeometryBuffer::drawClientArrays(mode, first, count, attributes, 3);
    };

    Renderer* renderer = Renderer::getCurrent();
    if (_type == Type::RADIAL) {
        draw(GL_TRIANGLE_FAN, 0, _vertexDataCount);
        renderer->addDrawnBatches(1);
    } else if (!_reverseDirection) {
        draw(GL_TRIANGLE_STRIP, 0, _vertexDataCount);
        renderer->addDrawnBatches(1);
    } else {
        // Two separate draws, since a single strip of eight would also fill the gap between the
        // halves.
        draw(GL_TRIANGLE_STRIP, 0, _vertexDataCount / 2);
        draw(GL_TRIANGLE_STRIP, 4, _vertexDataCount / 2);
        renderer->addDrawnBatches(2);
    }
    renderer->addDrawnVertices(_vertexDataCount);
}

} // namespace ember
