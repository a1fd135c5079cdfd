/*
 * Turns the state of a particle system into quads in main memory, with a matching index array and
 * a GPU copy of both. In a step, updateParticleQuads writes corners and colours for the live
 * particles, postStep sends the vertices to the GPU buffer, and draw hands the quads to the
 * renderer. Texture coordinates are written apart from that, when the texture changes or the
 * capacity grows. Joining a batch node frees arrays and buffers, so these per-frame methods test
 * _quads for null first.
 */
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/math/MathBase.h"
#include "ember/core/math/Vec3.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

namespace {

constexpr size_t kQuadBytes = sizeof(TexturedQuad);
constexpr size_t kIndexBytes = 6 * sizeof(uint16_t);

// Zero-filled blocks, or null; a count of 0 is an empty, valid block.
template <typename T>
T* allocZeroed(int count, size_t bytesEach, bool* ok) {
    // The flag is cleared on failure and otherwise left alone, so one flag that starts as true can
    // gather the result of several calls.
    if (count <= 0) return nullptr;
    auto* block = static_cast<T*>(std::calloc(static_cast<size_t>(count), bytesEach));
    if (!block) *ok = false;
    return block;
}

uint8_t toByte(float value) {
    // In range the value is only truncated; outside it must not wrap around.
    const float scaled = value * 255.0f;
    // The negated test also catches NaN, for which the comparison is false. A value of 0.5 scales
    // to 127.5 and comes out as 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int>(scaled));
}

} // namespace

ParticleSystemQuad::ParticleSystemQuad() = default;

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& filename) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    // On success the autorelease pool takes over the reference, so a caller that keeps the system
    // must retain it. Deleting the null of a failed new does nothing.
    if (system && system->initWithFile(filename)) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystemQuad* ParticleSystemQuad::create() {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    if (system && system->init()) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    if (system && system->initWithTotalParticles(count)) {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystemQuad::~ParticleSystemQuad() {
    if (!_batchNode) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        releaseBuffers();
    }
}

std::string ParticleSystemQuad::getDescription() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<ParticleSystemQuad | Tag = %d, Total Particles = %d>", _tag, _totalParticles);
    return text;
}

bool ParticleSystemQuad::initWithTotalParticles(int count) {
    if (!ParticleSystem::initWithTotalParticles(count)) return false;
    if (!allocateQuads()) {
        log("ParticleSystemQuad: not enough memory for %d quads", count);
        return false;
    }
    // Indices must be filled before setupBuffers passes them on. The vertices are still zero at
    // that point and reach the buffer later through postStep.
    fillIndices();
    setupBuffers();
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

// Gives both arrays or neither, so no later code meets quads without indices. The old arrays are
// freed first and their contents are lost.
bool ParticleSystemQuad::allocateQuads() {
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;

    bool ok = true;
    _quads = allocZeroed<TexturedQuad>(_totalParticles, kQuadBytes, &ok);
    _indices = allocZeroed<uint16_t>(_totalParticles, kIndexBytes, &ok);
    if (!ok) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
    }
    return ok;
}

void ParticleSystemQuad::fillIndices() {
    if (!_indices) return;
    for (int i = 0; i < _totalParticles; ++i) {
        // Quad 1 gets 4, 5, 6 and 7, 6, 5. The second triangle runs the shared edge the other way
        // round, which gives both the same winding.
        const auto base = static_cast<uint16_t>(i * 4);
        uint16_t* index = _indices + i * 6;
        index[0] = base;
        index[1] = static_cast<uint16_t>(base + 1);
        index[2] = static_cast<uint16_t>(base + 2);
        index[3] = static_cast<uint16_t>(base + 3);
        index[4] = static_cast<uint16_t>(base + 2);
        index[5] = static_cast<uint16_t>(base + 1);
    }
}

void ParticleSystemQuad::releaseBuffers() { _geometry.release(); }

void ParticleSystemQuad::setupBuffers() {
    constexpr int32_t stride = sizeof(TexturedVertex);
    // The offsets must stay in step with TexturedVertex. Position reads two floats, so bytes 8 to
    // 11 are skipped, and normalised colour bytes reach the shader as 0 to 1.
    static const std::vector<VertexAttribute> layout = {
        {GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, false, 0},
        {GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, true, 12},
        {GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, false, 16},
    };
    _geometry.create(layout, stride, _quads, kQuadBytes * _totalParticles, GL_DYNAMIC_DRAW, _indices,
                     kIndexBytes * _totalParticles);
}

void ParticleSystemQuad::setTextureCoords(const Rect& rectInPoints) {
    // The rectangle comes in points, the atlas size in pixels. At a scale of 2, a rectangle 32
    // points wide at x 0 covers 64 pixels, so in a texture 128 pixels wide right becomes 0.5.
    const float scale = kContentScaleFactor;
    const Rect rect(rectInPoints.origin.x * scale, rectInPoints.origin.y * scale, rectInPoints.size.width * scale,
                    rectInPoints.size.height * scale);

    float atlasWidth = rectInPoints.size.width;
    float atlasHeight = rectInPoints.size.height;
    if (_texture) {
        atlasWidth = static_cast<float>(_texture->getPixelsWide());
        atlasHeight = static_cast<float>(_texture->getPixelsHigh());
    }
    // A zero-sized atlas has no coordinates to give.
    if (atlasWidth <= 0.0f || atlasHeight <= 0.0f || !_quads) return;

    const float left = rect.origin.x / atlasWidth;
    const float bottom = rect.origin.y / atlasHeight;
    const float right = left + rect.size.width / atlasWidth;
    const float top = bottom + rect.size.height / atlasHeight;

    // Quads without a live particle are filled too, so a particle born later finds its coordinates
    // ready.
    for (int i = 0; i < _totalParticles; ++i) {
        TexturedQuad& quad = _quads[i];
        quad.topLeft.texCoord = TexCoord(left, bottom);
        quad.bottomLeft.texCoord = TexCoord(left, top);
        quad.topRight.texCoord = TexCoord(right, bottom);
        quad.bottomRight.texCoord = TexCoord(right, top);
    }
}

void ParticleSystemQuad::setTexture(Texture2D* texture) {
    if (!texture) {
        ParticleSystem::setTexture(nullptr);
        return;
    }
    const Size size = texture->getContentSize();
    setTextureWithRect(texture, Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect) {
    // The base class is told when the GL texture differs. The coordinates follow in either case,
    // since the rectangle may be new and the pixel size is read from _texture.
    if (!_texture || !texture || _texture->getName() != texture->getName()) ParticleSystem::setTexture(texture);
    setTextureCoords(rect);
}

void ParticleSystemQuad::updateParticleQuads() {
    if (_particleCount < 1 || !_quads || _batchNode) return;

    const Vec2 current = currentEmitterPosition();
    const ParticleArrays& p = _particleData;

    Mat4 worldToNode;
    if (_positionType == PositionType::FREE) worldToNode = getWorldToNodeTransform();

    for (int i = 0; i < _particleCount; ++i) {
        Vec2 centre(p.posX[i], p.posY[i]);
        // A FREE particle must not follow the emitter, so the emitter's travel since the
        // particle's birth is subtracted. The difference of two transformed points cancels the
        // node's translation. Without rotation or scale, an emitter that went from x 100 to 130
        // puts a particle at offset 5 to -25.
        if (_positionType == PositionType::FREE) {
            Vec3 now;
            Vec3 born;
            worldToNode.transformVector(current.x, current.y, 0.0f, 1.0f, &now);
            worldToNode.transformVector(p.startPosX[i], p.startPosY[i], 0.0f, 1.0f, &born);
            centre = centre - Vec2(now.x - born.x, now.y - born.y);
        } else if (_positionType == PositionType::RELATIVE) {
            centre = centre - Vec2(current.x - p.startPosX[i], current.y - p.startPosY[i]);
        }

        const float half = p.size[i] / 2.0f;
        // Negated so that a positive rotation turns clockwise. For size 10 and rotation 90, cr is
        // 0 and sr is -1, so the top left corner (-5, 5) lands at (5, 5).
        const float radians = -p.rotation[i] * kPi / 180.0f;
        const float cr = std::cos(radians);
        const float sr = std::sin(radians);
        auto corner = [&](TexturedVertex& vertex, float a, float b) {
            vertex.position.x = centre.x + a * cr - b * sr;
            vertex.position.y = centre.y + a * sr + b * cr;
        };
        TexturedQuad& quad = _quads[i];
        corner(quad.topLeft, -half, half);
        corner(quad.bottomLeft, -half, -half);
        corner(quad.topRight, half, half);
        corner(quad.bottomRight, half, -half);

        const float alpha = p.colorA[i];
        // With _opacityModifyRGB the colour is multiplied by alpha up front: red 1.0 at alpha 0.5
        // is stored as 127, next to an alpha of 127.
        const float tint = _opacityModifyRGB ? alpha : 1.0f;
        const Color4B color(toByte(p.colorR[i] * tint), toByte(p.colorG[i] * tint), toByte(p.colorB[i] * tint),
                            toByte(alpha));
        quad.topLeft.color = color;
        quad.bottomLeft.color = color;
        quad.topRight.color = color;
        quad.bottomRight.color = color;
    }
}

void ParticleSystemQuad::postStep() {
    if (!_quads || !_geometry.isValid() || _totalParticles <= 0) return;
    // Sends the whole capacity, not just the live quads. After setTotalParticles lowers the count
    // this is a shorter run from the start of the same buffer, so it still fits.
    _geometry.updateVertices(_quads, kQuadBytes * _totalParticles);
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_particleCount < 1 || !_quads) return;
    // The command gets the _quads pointer and is itself passed by address, so both must stay alive
    // while the renderer holds it. Quads past _particleCount may show old particles and are left
    // out.
    _quadCommand.init(nodeState().globalZOrder, _texture, getGLProgramState(), _blendFunc, _quads, _particleCount,
                      transform, flags);
    renderer->addCommand(&_quadCommand);
}

void ParticleSystemQuad::setTotalParticles(int count) {
    // Compared with what is allocated, not with the current total: going from 100 to 40 and then
    // to 80 reuses the arrays.
    if (count > _allocatedParticles) {
        // Everything is obtained before anything is replaced, so a failure leaves the system as it was.
        ParticleArrays grown;
        bool ok = grown.alloc(count);
        auto* quads = allocZeroed<TexturedQuad>(count, kQuadBytes, &ok);
        auto* indices = allocZeroed<uint16_t>(count, kIndexBytes, &ok);
        if (!ok) {
            std::free(quads);
            std::free(indices);
            log("ParticleSystemQuad: not enough memory for %d particles", count);
            return;
        }
        _particleData.swap(grown);
        std::free(_quads);
        std::free(_indices);
        _quads = quads;
        _indices = indices;
        _allocatedParticles = _totalParticles = count;
        // The new arrays hold no live particles, so the old count must not survive the swap.
        _particleCount = 0;
        if (_batchNode) {
            for (int i = 0; i < _totalParticles; ++i) _particleData.atlasIndex[i] = i;
        }
        fillIndices();
        setupBuffers();
        if (_texture) {
            const Size size = _texture->getContentSize();
            setTextureCoords(Rect(0, 0, size.width, size.height));
        }
    } else {
        _totalParticles = count;
    }
    // Spreads the capacity over one lifetime: 200 particles that live 4 seconds are emitted at 50
    // per second. The test for 0 avoids 0 / 0 when the life is 0 too.
    _emissionRate = _totalParticles == 0 ? 0.0f : static_cast<float>(_totalParticles) / _life;
    resetSystem();
}

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batchNode) {
    if (_batchNode == batchNode) return;
    ParticleBatchNode* previous = _batchNode;
    ParticleSystem::setBatchNode(batchNode);
    if (batchNode && !previous) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        releaseBuffers();
    } else if (!batchNode && previous) {
        // After a failure both arrays are null, and updating, uploading and drawing quads do
        // nothing.
        if (!allocateQuads()) return;
        fillIndices();
        setupBuffers();
    }
}

} // namespace ember
