/*
 * Turns a piece of a texture into coloured vertices and gives them to the renderer, either
 * directly or through a batch node's atlas. The render mode decides where the vertices live: in
 * the sprite's own quad, in a grid of slice vertices, in a polygon mesh or in an atlas slot. A
 * change of rectangle, size or centre first updates the stretch factor and then calls updatePoly,
 * which reads it to rebuild the vertices. Unbatched sprites draw through drawWith; batched ones
 * mark themselves dirty, and updateTransform later writes their quad into the atlas.
 */
#include "ember/scene/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <typeinfo>

#include "ember/core/EngineBootstrap.h"
#include "ember/platform/Image.h"
#include "ember/renderer/CameraPass.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/AnimationFrame.h"
#include "ember/scene/Camera.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"

namespace ember {

const char* const Sprite::DEFAULT_TEXTURE_KEY = "/em_2x2_white_image";

namespace {

TextureCache* textureCache() { return TextureCache::getCurrent(); }

float contentScaleFactor() { return kContentScaleFactor; }

// NaN and infinities (from a zero untrimmed size) would poison every vertex.
float clampStretch(float factor) { return std::isfinite(factor) ? std::max(factor, 0.f) : 0.f; }

// Shared ending of the create functions. Success returns an autoreleased sprite, so a caller that
// wants to keep it has to retain it; a failed init deletes it and returns null. A failed
// allocation arrives as null and skips init, and deleting null does nothing.
template <typename Init>
Sprite* createWith(Sprite* sprite, Init&& init) {
    if (sprite && init(sprite)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

} // namespace

// --- creation --------------------------------------------------------------

Sprite* Sprite::create() {
    return createWith(new (std::nothrow) Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
    return createWith(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
    return createWith(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename, rect); });
}

Sprite* Sprite::create(const PolygonInfo& info) {
    return createWith(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithPolygon(info); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return createWith(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return createWith(new (std::nothrow) Sprite(),
                      [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (!spriteFrame) return nullptr;
    return createWith(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

Sprite::Sprite() { NodeStore::addSpriteState(_store); }

// Made on first use, so a sprite that never stores a name or a centre rectangle does not pay for
// this state. The const readers below return a static default instead of creating it.
SpriteColdState& Sprite::spriteCold() {
    if (!_spriteCold) _spriteCold.reset(new SpriteColdState());
    return *_spriteCold;
}

const Rect& Sprite::centerRectNormalized() const {
    // The whole image as centre means no slicing, the same value that setCenterRectNormalized uses
    // to go back to a plain quad.
    static const Rect whole(0.f, 0.f, 1.f, 1.f);
    return _spriteCold ? _spriteCold->centerRectNormalized : whole;
}

const std::string& Sprite::getResourceName() const {
    static const std::string none;
    return _spriteCold ? _spriteCold->fileName : none;
}

Sprite::~Sprite() {
    SpriteState& sprite = spriteState();
    // The mesh may still borrow the slice arrays; it must not look at them again.
    _mesh.setQuad(&sprite.quad);
    if (_spriteFrame) _spriteFrame->release();
    if (sprite.texture) sprite.texture->release();
}

// --- initialisation --------------------------------------------------------

bool Sprite::init() {
    // setTexture replaces the null texture with the shared white one when it can be had. The empty
    // rectangle leaves the quad without any area until a rectangle is set.
    initWithTexture(nullptr, Rect::ZERO);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    Rect rect;
    if (texture) rect.size = texture->getContentSize();
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) { return initWithTexture(texture, rect, false); }

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    SpriteState& sprite = spriteState();
    const bool result = Node::init();
    if (result) {
        _batchNode = nullptr;
        nodeState().spriteRecursiveDirty = false;
        setDirty(false);
        _opacityModifyRGB = true;
        sprite.blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = _flippedY = false;
        setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        _quadOffset = Vec2::ZERO;
        sprite.quad = TexturedQuad();
        sprite.quad.bottomLeft.color = sprite.quad.bottomRight.color = sprite.quad.topLeft.color =
            sprite.quad.topRight.color = Color4B::WHITE;
        // The order matters: texture coordinates are divided by the texture's pixel size, so the
        // texture comes first. setTextureRect then works out _quadOffset, and
        // setBatchNode(nullptr) uses that offset to write the quad's positions.
        setTexture(texture);
        setTextureRect(rect, rotated, rect.size);
        setBatchNode(nullptr);
    }
    // setBatchNode(nullptr) has just cleared both marks, so they are set again for the first
    // update.
    nodeState().spriteRecursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(const std::string& filename) {
    if (filename.empty()) return false;
    // The name is stored before loading, so getResourceName reports it even when the image could
    // not be loaded.
    spriteCold().fileName = filename;
    _spriteCold->fileType = 0;
    TextureCache* cache = textureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) return false;
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    if (filename.empty()) return false;
    spriteCold().fileName = filename;
    _spriteCold->fileType = 0;
    TextureCache* cache = textureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) return false;
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
    if (spriteFrameName.empty()) return false;
    spriteCold().fileName = spriteFrameName;
    // 1 marks the stored name as that of a sprite frame; the two initWithFile versions store 0 for
    // an image file.
    _spriteCold->fileType = 1;
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
    if (!spriteFrame) return false;
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect(), spriteFrame->isRotated());
    // initWithTexture took the frame's rectangle as the full size. This call adds what only the
    // frame knows: its offset, its original size and, where present, its mesh and anchor point.
    setSpriteFrame(spriteFrame);
    return result;
}

bool Sprite::initWithPolygon(const PolygonInfo& info) {
    TextureCache* cache = textureCache();
    Texture2D* texture = (cache && !info.getFilename().empty()) ? cache->addImage(info.getFilename()) : nullptr;
    if (!texture || !initWithTexture(texture)) return false;
    _mesh = info;
    // The mode has to change before the size does. setContentSize ends in updatePoly, which in
    // quad mode would point the mesh back at the quad and lose the polygon just assigned.
    spriteState().renderMode = RenderMode::POLYGON;
    // The polygon's rectangle is in pixels and node sizes are in points: with a scale factor of 2,
    // a width of 200 becomes 100.
    Sprite::setContentSize(info.getRect().size / contentScaleFactor());
    return true;
}

// --- texture ---------------------------------------------------------------

Texture2D* Sprite::defaultTexture() const {
    TextureCache* cache = textureCache();
    if (!cache) return nullptr;
    // The cache key lets sprites without a texture share one, so the image is built only when the
    // key is not found.
    if (Texture2D* texture = cache->getTextureForKey(DEFAULT_TEXTURE_KEY)) return texture;
    // Two by two pixels of four bytes each make 16 bytes, and all of them at 255 give opaque
    // white.
    unsigned char white[16];
    std::fill(std::begin(white), std::end(white), 255);
    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* texture = nullptr;
    if (image->initWithRawData(white, sizeof(white), 2, 2, 8, false))
        texture = cache->addImage(image, DEFAULT_TEXTURE_KEY);
    // Balances the new above whether or not the pixel data was accepted.
    image->release();
    return texture;
}

void Sprite::setTexture(Texture2D* texture) {
    // A program state is made only when the sprite has none, so a shader chosen earlier survives a
    // change of texture.
    if (!getGLProgramState()) {
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture));
    }
    if (!texture) texture = defaultTexture();
    // A batched sprite draws with its batch node's texture.
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) return;
    // Setting the same texture again leaves the blend function alone. A real change picks it anew
    // in updateBlendFunc, so a blend function chosen by hand has to be set after the texture.
    if (spriteState().texture == texture) return;
    assignRetained(spriteState().texture, texture);
    updateBlendFunc();
}

void Sprite::setTexture(const std::string& filename) {
    TextureCache* cache = textureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    setTexture(texture);
    // A whole image has no trimmed border, so the offset of an earlier frame must be gone before
    // setTextureRect builds the positions from it.
    _frameOffset = Vec2::ZERO;
    Rect rect;
    if (texture) rect.size = texture->getContentSize();
    setTextureRect(rect);
}

Texture2D* Sprite::getTexture() const { return spriteState().texture; }

void Sprite::updateBlendFunc() {
    SpriteState& sprite = spriteState();
    // The vertex colour has to match the texture's form: when the texture's colours are already
    // multiplied by alpha, updateColor must multiply the vertex colour as well, or a faded sprite
    // would come out too bright.
    if (sprite.texture && sprite.texture->hasPremultipliedAlpha()) {
        sprite.blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        sprite.blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

// --- rectangle and frame ---------------------------------------------------

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rectRotated = rotated;
    // Node's version is called on purpose: the sprite's own setContentSize would rebuild the
    // vertices here, with the old rectangle. The sizes and the rectangle are stored first, then
    // the stretch factor is worked out from them, then the vertices from all three.
    Node::setContentSize(untrimmedSize);
    _untrimmedContentSize = untrimmedSize;
    setVertexRect(rect);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setVertexRect(const Rect& rect) { _rect = rect; }

void Sprite::setSpriteFrame(const std::string& spriteFrameName) {
    if (spriteFrameName.empty()) return;
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName))
        setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* newFrame) {
    SpriteState& sprite = spriteState();
    if (!newFrame) return;
    // Giving the same frame again skips only the reference counting. The rest is read from the
    // frame anew, so changes made to it since then are picked up.
    if (newFrame != _spriteFrame) {
        newFrame->retain();
        if (_spriteFrame) _spriteFrame->release();
        _spriteFrame = newFrame;
    }
    // Has to be set before setTextureRect below, because setVertexCoords builds the quad's offset
    // from it.
    _frameOffset = newFrame->getOffset();
    if (newFrame->getTexture() != sprite.texture) setTexture(newFrame->getTexture());
    _rectRotated = newFrame->isRotated();
    // A frame without a mesh after one with a mesh shows as a quad again;
    // otherwise the old frame's triangles would stay on screen.
    if (sprite.renderMode == RenderMode::POLYGON && !newFrame->hasPolygonInfo()) sprite.renderMode = RenderMode::QUAD;
    setTextureRect(newFrame->getRect(), _rectRotated, newFrame->getOriginalSize());
    if (newFrame->hasPolygonInfo()) {
        _mesh = newFrame->getPolygonInfo();
        sprite.renderMode = RenderMode::POLYGON;
        // The frame's mesh knows nothing of this sprite's flips or colour, so both are applied to
        // it here. Each flip mirrors the positions as they stand and must therefore run exactly
        // once for a new mesh; a second run would undo it.
        if (_flippedX) flipX();
        if (_flippedY) flipY();
        updateColor();
    }
    if (newFrame->hasAnchorPoint()) setAnchorPoint(newFrame->getAnchorPoint());
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (_spriteFrame) return _spriteFrame;
    // Without a frame of its own the sprite describes its present state as a new one, converted
    // from points back to pixels. The result is not stored, so each such call makes another frame.
    const float csf = contentScaleFactor();
    const Rect pixelRect(_rect.origin * csf, _rect.size * csf);
    return SpriteFrame::createWithTexture(spriteState().texture, pixelRect, _rectRotated, _frameOffset * csf,
                                          _untrimmedContentSize * csf);
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (!frame) return false;
    // Frames are compared by what they show, not by pointer: two frame objects with equal
    // rectangle, texture name and offset both count as displayed. A missing texture counts as name
    // 0.
    const uint32_t frameName = frame->getTexture() ? frame->getTexture()->getName() : 0;
    const uint32_t ownName = spriteState().texture ? spriteState().texture->getName() : 0;
    return frame->getRect().equals(_rect) && frameName == ownName && frame->getOffset().equals(_frameOffset);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, int64_t frameIndex) {
    if (animationName.empty()) return;
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) return;
    const auto& frames = animation->getFrames();
    // The sign is tested before the cast to an unsigned type. Valid indices run from 0 to the
    // number of frames minus one, and any other leaves the sprite as it was.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= frames.size()) return;
    setSpriteFrame(frames.at(static_cast<size_t>(frameIndex))->getSpriteFrame());
}

// --- slice-9 and stretching ------------------------------------------------

void Sprite::setCenterRectNormalized(const Rect& rect) {
    SpriteState& sprite = spriteState();
    // Polygon and batched sprites cannot be sliced, so the call leaves them unchanged.
    if (sprite.renderMode != RenderMode::QUAD && sprite.renderMode != RenderMode::SLICE9) return;
    // Callers measure y from the top of the image; it is kept from the bottom.
    const Rect stored(rect.origin.x, 1.f - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
    // A centre that starts 0.2 from the top and is 0.5 high has become 1 - 0.2 - 0.5 = 0.3 from
    // the bottom. That form is compared and stored, and getCenterRectNormalized applies the same
    // formula to turn it back.
    if (stored.equals(centerRectNormalized())) return;
    SpriteColdState& cold = spriteCold();
    cold.centerRectNormalized = stored;

    if (stored.equals(Rect(0.f, 0.f, 1.f, 1.f))) {
        sprite.renderMode = RenderMode::QUAD;
        // The mesh still refers to the slice arrays, so it is pointed back at the quad before they
        // are deleted.
        _mesh.setQuad(&sprite.quad);
        delete[] cold.sliceVertices;
        delete[] cold.sliceIndices;
        cold.sliceVertices = nullptr;
        cold.sliceIndices = nullptr;
    } else if (sprite.renderMode == RenderMode::QUAD) {
        // Only the step from quad to sliced allocates. A sprite that is already sliced keeps its
        // arrays, and the index list stays valid because it does not depend on where the centre
        // lies.
        auto* vertices = new (std::nothrow) TexturedVertex[kSliceVertexCount];
        auto* indices = new (std::nothrow) unsigned short[kSliceIndexCount];
        if (!vertices || !indices) {
            delete[] vertices;
            delete[] indices;
            // The mode is still quad at this point, so resetting the centre leaves a consistent
            // sprite that goes on drawing unsliced.
            cold.centerRectNormalized = Rect(0.f, 0.f, 1.f, 1.f);
            return;
        }
        sprite.renderMode = RenderMode::SLICE9;
        cold.sliceVertices = vertices;
        cold.sliceIndices = indices;
        for (int cell = 0; cell < 9; ++cell) {
            // The vertices form a grid four wide, numbered from the lower left, so a cell's lower
            // left vertex is the cell number plus one for each full row below it. The middle cell
            // 4 gives 4 + 1 = 5, with 6 to its right and 9 and 10 above; cell 8 gives 10 and
            // reaches vertex 15, the last one.
            const auto b = static_cast<unsigned short>(cell + cell / 3);
            unsigned short* out = cold.sliceIndices + cell * 6;
            // Two triangles per cell that share the diagonal from lower left to upper right: for
            // cell 0 they are 4, 0, 5 and 1, 5, 0.
            out[0] = b + 4;
            out[1] = b;
            out[2] = b + 5;
            out[3] = b + 1;
            out[4] = b + 5;
            out[5] = b;
        }
    }
    // The mode may have changed, so the factor is worked out anew, then the vertices. Colour comes
    // last because updateColor writes to the triangles that updatePoly has just put into the mesh.
    updateStretchFactor();
    updatePoly();
    updateColor();
}

Rect Sprite::getCenterRectNormalized() const {
    const Rect& r = centerRectNormalized();
    return Rect(r.origin.x, 1.f - r.origin.y - r.size.height, r.size.width, r.size.height);
}

void Sprite::setCenterRect(const Rect& rect) {
    // Repeats the mode test of setCenterRectNormalized, so that an unsuitable sprite returns
    // before any division.
    if (spriteState().renderMode != RenderMode::QUAD && spriteState().renderMode != RenderMode::SLICE9) return;
    if (_untrimmedContentSize.equals(Size::ZERO)) return;
    // A fully trimmed frame has nothing to slice; dividing by it gives NaN cells.
    if (_rect.size.width <= 0.f || _rect.size.height <= 0.f) return;
    // Points become fractions of the rectangle: a centre that starts at 10 and is 20 wide in a
    // rectangle of 40 is passed on as 0.25 and 0.5.
    const float w = _rect.size.width;
    const float h = _rect.size.height;
    setCenterRectNormalized(Rect(rect.origin.x / w, rect.origin.y / h, rect.size.width / w, rect.size.height / h));
}

Rect Sprite::getCenterRect() const {
    Rect r = getCenterRectNormalized();
    r.origin.x *= _rect.size.width;
    r.size.width *= _rect.size.width;
    r.origin.y *= _rect.size.height;
    r.size.height *= _rect.size.height;
    return r;
}

void Sprite::setStretchEnabled(bool enabled) {
    if (_stretching == enabled) return;
    _stretching = enabled;
    // Slicing needs stretching, so switching it off also brings back the plain quad. That call
    // returns early when the centre is already the whole image, which is why the two updates below
    // still run.
    if (!enabled) setCenterRectNormalized(Rect(0.f, 0.f, 1.f, 1.f));
    updateStretchFactor();
    updatePoly();
}

void Sprite::setContentSize(const Size& contentSize) {
    Node::setContentSize(contentSize);
    updateStretchFactor();
    updatePoly();
}

void Sprite::updateStretchFactor() {
    const Size& s = nodeState().contentSize;
    if (spriteState().renderMode == RenderMode::QUAD) {
        // The ratio of the node to the untrimmed image: a node 200 wide with an image of 100 gives
        // 2. An untrimmed size of zero gives infinity or NaN, which clampStretch turns into 0 at
        // the end.
        _stretchFactor = Vec2(s.width / _untrimmedContentSize.width, s.height / _untrimmedContentSize.height);
    } else if (spriteState().renderMode == RenderMode::SLICE9) {
        const Rect& c = centerRectNormalized();
        const float left = _rect.size.width * c.origin.x;
        const float right = _rect.size.width * (1.f - c.origin.x - c.size.width);
        const float centreW = _rect.size.width * c.size.width;
        const float bottom = _rect.size.height * c.origin.y;
        const float top = _rect.size.height * (1.f - c.origin.y - c.size.height);
        const float centreH = _rect.size.height * c.size.height;
        // Only the centre stretches, so the trimmed margin and the two borders are taken off
        // first. An untrimmed image 30 wide with borders of 10 in a node of 50 gives (50 - 0 - 10
        // - 10) / 10 = 3. In a node of 15 the result is negative and is clamped to 0.
        _stretchFactor.x = (s.width - (_untrimmedContentSize.width - _rect.size.width) - left - right) / centreW;
        _stretchFactor.y = (s.height - (_untrimmedContentSize.height - _rect.size.height) - bottom - top) / centreH;
    }
    _stretchFactor.x = clampStretch(_stretchFactor.x);
    _stretchFactor.y = clampStretch(_stretchFactor.y);
}

// --- geometry --------------------------------------------------------------

void Sprite::updatePoly() {
    // Reads the stretch factor without updating it, so callers do that first. A polygon sprite
    // matches neither of the branches below and keeps its mesh.
    SpriteState& sprite = spriteState();
    NodeState& state = nodeState();
    if (sprite.renderMode == RenderMode::QUAD || sprite.renderMode == RenderMode::QUAD_BATCHNODE) {
        Rect vertexRect;
        if (_stretching) {
            vertexRect = Rect(0.f, 0.f, _rect.size.width * _stretchFactor.x, _rect.size.height * _stretchFactor.y);
        } else {
            // Unstretched, the image keeps its size and is centred in the node: an untrimmed width
            // of 60 in a node of 100 starts at (100 - 60) / 2 = 20.
            vertexRect = Rect((state.contentSize.width - _untrimmedContentSize.width) / 2.f,
                              (state.contentSize.height - _untrimmedContentSize.height) / 2.f, _rect.size.width,
                              _rect.size.height);
        }
        setTextureCoords(_rect, &sprite.quad);
        setVertexCoords(vertexRect, &sprite.quad);
        _mesh.setQuad(&sprite.quad);
        return;
    }
    if (sprite.renderMode != RenderMode::SLICE9 || !_spriteCold || !_spriteCold->sliceVertices) return;

    const Rect& c = centerRectNormalized();
    const float u = _rect.origin.x;
    const float v = _rect.origin.y;
    const float W = _rect.size.width;
    const float H = _rect.size.height;
    // Rows from the bottom, columns from the left.
    const float rowH[3] = {c.origin.y * H, c.size.height * H, (1.f - c.origin.y - c.size.height) * H};
    const float colW[3] = {c.origin.x * W, c.size.width * W, (1.f - c.origin.x - c.size.width) * W};

    float vertW[3] = {colW[0], colW[1] * _stretchFactor.x, colW[2]};
    // When the node is narrower than both borders together, the factor has been clamped to 0 and
    // the centre has no width. The borders then share the node equally: two borders of 10 in a
    // node of 15 become 7.5 each. The height below is treated alike.
    if (state.contentSize.width < colW[0] + colW[2]) vertW[0] = vertW[2] = state.contentSize.width / 2.f;
    float vertH[3] = {rowH[0], rowH[1] * _stretchFactor.y, rowH[2]};
    if (state.contentSize.height < rowH[0] + rowH[2]) vertH[0] = vertH[2] = state.contentSize.height / 2.f;

    // Where each texture column / row lands in the node, mirrored when flipped.
    float colX[3];
    float rowY[3];
    if (_flippedX) {
        // Flipped columns are laid out from the left in reverse order: with widths 5, 30 and 10,
        // column 2 lands at 0, column 1 at 10 and column 0 at 40.
        colX[2] = 0.f;
        colX[1] = vertW[2];
        colX[0] = vertW[2] + vertW[1];
    } else {
        colX[0] = 0.f;
        colX[1] = vertW[0];
        colX[2] = vertW[0] + vertW[1];
    }
    if (_flippedY) {
        rowY[2] = 0.f;
        rowY[1] = vertH[2];
        rowY[0] = vertH[2] + vertH[1];
    } else {
        rowY[0] = 0.f;
        rowY[1] = vertH[0];
        rowY[2] = vertH[0] + vertH[1];
    }

    // Starts as a copy of the sprite's quad so that each cell carries its colours along; the loop
    // overwrites only positions and texture coordinates.
    TexturedQuad working = sprite.quad;
    for (int cell = 0; cell < 9; ++cell) {
        const int row = cell / 3;
        const int col = cell % 3;
        float widthsLeft = 0.f;
        for (int k = 0; k < col; ++k) widthsLeft += colW[k];
        Rect texRect;
        if (_rectRotated) {
            // In a rotated frame the sprite's height runs along texture x and its width along
            // texture y, so rows move the piece in x and columns in y. The size is passed on
            // unswapped, because setTextureCoords does the swap.
            float heightsBelow = 0.f;
            for (int k = 0; k < row; ++k) heightsBelow += rowH[k];
            texRect = Rect(u + heightsBelow, v + widthsLeft, colW[col], rowH[row]);
        } else {
            // Texture y runs downwards, so the rows above come first.
            float heightsAbove = 0.f;
            // With rows 10, 20 and 30 high from the bottom up, the bottom row starts 20 + 30 = 50
            // down in the texture and the top row at 0.
            for (int k = row + 1; k < 3; ++k) heightsAbove += rowH[k];
            texRect = Rect(u + widthsLeft, v + heightsAbove, colW[col], rowH[row]);
        }
        const Rect vertRect(colX[col], rowY[row], vertW[col], vertH[row]);
        setTextureCoords(texRect, &working);
        setVertexCoords(vertRect, &working);
        copyCornerQuadToSliceVertices(cell, working);
    }

    TrianglesCommand::Triangles triangles;
    // The mesh only borrows these arrays, which stay with the cold state, so they may be deleted
    // only after the mesh has been pointed elsewhere.
    triangles.verts = _spriteCold->sliceVertices;
    triangles.indices = _spriteCold->sliceIndices;
    triangles.vertCount = kSliceVertexCount;
    triangles.indexCount = kSliceIndexCount;
    _mesh.setTriangles(triangles);
}

void Sprite::copyCornerQuadToSliceVertices(int cell, const TexturedQuad& quad) {
    // The four corner cells already cover the whole grid, so the other five add nothing: cell 0
    // fills vertices 0, 1, 4 and 5, and cell 8 fills 10, 11, 14 and 15.
    if (cell != 0 && cell != 2 && cell != 6 && cell != 8) return;
    int target = cell;
    // A flipped cell lies on the opposite side of the node, so its corners go to the mirrored
    // slot. Cell 0 goes to 2 when flipped in x, and on to 8 when flipped in y as well. The grid
    // thus keeps running from the lower left, and the index list fits for any flip.
    if (_flippedX) target = (target % 3 == 0) ? target + 2 : target - 2;
    if (_flippedY) target = (target < 3) ? target + 6 : target - 6;
    const int b = target + target / 3;
    _spriteCold->sliceVertices[b] = quad.bottomLeft;
    _spriteCold->sliceVertices[b + 1] = quad.bottomRight;
    _spriteCold->sliceVertices[b + 4] = quad.topLeft;
    _spriteCold->sliceVertices[b + 5] = quad.topRight;
}

void Sprite::setTextureCoords(const Rect& rect) { setTextureCoords(rect, &spriteState().quad); }

void Sprite::setTextureCoords(const Rect& rectInPoints, TexturedQuad* outQuad) {
    // The divisors below must come from the texture that is really drawn, which for a batched
    // sprite is the atlas's. Without a texture the quad keeps its old coordinates.
    Texture2D* texture = spriteState().renderMode == RenderMode::QUAD_BATCHNODE
                             ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr)
                             : spriteState().texture;
    if (!texture || !outQuad) return;

    const float csf = contentScaleFactor();
    const Rect rect(rectInPoints.origin * csf, rectInPoints.size * csf);
    const float pw = static_cast<float>(texture->getPixelsWide());
    const float ph = static_cast<float>(texture->getPixelsHigh());

    float left = rect.origin.x / pw;
    float top = rect.origin.y / ph;
    float right;
    float bottom;
    if (_rectRotated) {
        // The frame lies on its side in the texture, so its height is measured along x and its
        // width along y. At a scale factor of 1, a frame 30 wide and 20 high at the origin of a
        // 100 by 100 texture spans 0 to 0.2 across and 0 to 0.3 down.
        right = (rect.origin.x + rect.size.height) / pw;
        bottom = (rect.origin.y + rect.size.width) / ph;
        // The sprite's x runs along texture y here, so a flip in x swaps top and bottom, the
        // reverse of the unrotated case below.
        if (_flippedX) std::swap(top, bottom);
        if (_flippedY) std::swap(left, right);
        outQuad->bottomLeft.texCoord = TexCoord(left, top);
        outQuad->bottomRight.texCoord = TexCoord(left, bottom);
        outQuad->topLeft.texCoord = TexCoord(right, top);
        outQuad->topRight.texCoord = TexCoord(right, bottom);
    } else {
        right = (rect.origin.x + rect.size.width) / pw;
        bottom = (rect.origin.y + rect.size.height) / ph;
        // A flip swaps texture coordinates and leaves the corners where they are, so bottomLeft
        // stays the lower left corner on screen.
        if (_flippedX) std::swap(left, right);
        if (_flippedY) std::swap(top, bottom);
        outQuad->bottomLeft.texCoord = TexCoord(left, bottom);
        outQuad->bottomRight.texCoord = TexCoord(right, bottom);
        outQuad->topLeft.texCoord = TexCoord(left, top);
        outQuad->topRight.texCoord = TexCoord(right, top);
    }
}

void Sprite::setVertexCoords(const Rect& rect, TexturedQuad* outQuad) {
    // The frame offset is measured between the centres of the trimmed and untrimmed images, and
    // half the size difference turns it into a lower left corner. Untrimmed 100, trimmed 80 and
    // offset 5 give 5 + 10 = 15, so the image covers 15 to 95. Flipped, -5 + 10 = 5 gives 5 to 85,
    // its mirror image.
    Vec2 offset = _frameOffset;
    if (_flippedX) offset.x = -offset.x;
    if (_flippedY) offset.y = -offset.y;
    offset.x += (_untrimmedContentSize.width - _rect.size.width) / 2.f;
    offset.y += (_untrimmedContentSize.height - _rect.size.height) / 2.f;
    // Without stretching the image keeps its natural size, and so does its trim offset.
    if (spriteState().renderMode == RenderMode::QUAD && _stretching) {
        // The trimmed margin has to grow with the image: with a factor of 2, an offset of 15
        // becomes 30, while updatePoly passes the width of 80 as 160.
        offset.x *= _stretchFactor.x;
        offset.y *= _stretchFactor.y;
    }
    _quadOffset = offset;

    // The batch node's pass writes batched quads from the transform.
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) {
        // Only the mark is needed: updateTransform reads the _quadOffset stored above and writes
        // the corners itself.
        setDirty(true);
        return;
    }
    const float x1 = _quadOffset.x + rect.origin.x;
    const float y1 = _quadOffset.y + rect.origin.y;
    const float x2 = x1 + rect.size.width;
    const float y2 = y1 + rect.size.height;
    outQuad->bottomLeft.position = Vec3(x1, y1, 0.f);
    outQuad->bottomRight.position = Vec3(x2, y1, 0.f);
    outQuad->topLeft.position = Vec3(x1, y2, 0.f);
    outQuad->topRight.position = Vec3(x2, y2, 0.f);
}

// --- flipping and colour ---------------------------------------------------

void Sprite::setFlippedX(bool flippedX) {
    // The early return is needed as well as quick: flipX mirrors a polygon in place, so running it
    // for an unchanged value would turn the image back.
    if (_flippedX == flippedX) return;
    _flippedX = flippedX;
    flipX();
}

void Sprite::setFlippedY(bool flippedY) {
    if (_flippedY == flippedY) return;
    _flippedY = flippedY;
    flipY();
}

void Sprite::flipX() {
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) {
        setDirty(true);
    } else if (spriteState().renderMode == RenderMode::POLYGON) {
        // Polygon vertices are mirrored about the middle of the node by taking x from the width:
        // at a width of 100, 15 becomes 85. Sliced and plain sprites rebuild their vertices
        // instead, with the new flag taken into account.
        TrianglesCommand::Triangles& t = _mesh.triangles;
        for (int32_t i = 0; i < t.vertCount; ++i)
            t.verts[i].position.x = nodeState().contentSize.width - t.verts[i].position.x;
    } else {
        updatePoly();
    }
}

void Sprite::flipY() {
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) {
        setDirty(true);
    } else if (spriteState().renderMode == RenderMode::POLYGON) {
        TrianglesCommand::Triangles& t = _mesh.triangles;
        for (int32_t i = 0; i < t.vertCount; ++i)
            t.verts[i].position.y = nodeState().contentSize.height - t.verts[i].position.y;
    } else {
        updatePoly();
    }
}

void Sprite::updateColor() {
    SpriteState& sprite = spriteState();
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        // For premultiplied drawing the colour is scaled by the opacity: red 200 at opacity 128
        // becomes 100.
        const float alpha = _displayedOpacity / 255.f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    // The mesh and the quad are both written. In sliced or polygon mode the mesh has vertices of
    // its own, and updatePoly later copies the quad's colours into the slice cells.
    TrianglesCommand::Triangles& t = _mesh.triangles;
    for (int32_t i = 0; i < t.vertCount; ++i) t.verts[i].color = color;
    sprite.quad.bottomLeft.color = sprite.quad.bottomRight.color = sprite.quad.topLeft.color =
        sprite.quad.topRight.color = color;

    if (sprite.renderMode == RenderMode::QUAD_BATCHNODE) {
        // A sprite with an atlas slot sends its new colour there at once; one without a slot waits
        // for the next updateTransform.
        if (_atlasIndex != -1 && _textureAtlas)
            _textureAtlas->updateQuad(&sprite.quad, _atlasIndex);
        else
            setDirty(true);
    }
}

void Sprite::setOpacityModifyRGB(bool modify) {
    if (_opacityModifyRGB == modify) return;
    _opacityModifyRGB = modify;
    updateColor();
}

bool Sprite::isOpacityModifyRGB() const { return _opacityModifyRGB; }

// --- transform setters -----------------------------------------------------

void Sprite::markDirtyRecursivelyFromClean() {
    nodeState().spriteRecursiveDirty = true;
    setDirty(true);
    if (!_children.empty()) setDirtyRecursively(true);
}

// The setters from here to setVisible store the value through Node and then mark the sprite dirty.
// A batched quad holds positions that are already transformed, and updateTransform rewrites them
// only when the mark is set.
void Sprite::setPosition(const Vec2& position) {
    Node::setPosition(position);
    markDirtyRecursively();
}

void Sprite::setPosition(float x, float y) {
    Node::setPosition(x, y);
    markDirtyRecursively();
}

void Sprite::setRotation(float rotation) {
    Node::setRotation(rotation);
    markDirtyRecursively();
}

void Sprite::setRotationSkewX(float rotationX) {
    Node::setRotationSkewX(rotationX);
    markDirtyRecursively();
}

void Sprite::setRotationSkewY(float rotationY) {
    Node::setRotationSkewY(rotationY);
    markDirtyRecursively();
}

void Sprite::setSkewX(float skewX) {
    Node::setSkewX(skewX);
    markDirtyRecursively();
}

void Sprite::setSkewY(float skewY) {
    Node::setSkewY(skewY);
    markDirtyRecursively();
}

void Sprite::setScaleX(float scaleX) {
    Node::setScaleX(scaleX);
    markDirtyRecursively();
}

void Sprite::setScaleY(float scaleY) {
    Node::setScaleY(scaleY);
    markDirtyRecursively();
}

void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markDirtyRecursively();
}

void Sprite::setScale(float scaleX, float scaleY) {
    Node::setScale(scaleX, scaleY);
    markDirtyRecursively();
}

void Sprite::setPositionZ(float positionZ) {
    Node::setPositionZ(positionZ);
    markDirtyRecursively();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    markDirtyRecursively();
}

// Visibility needs the mark too, because updateTransform hides a batched sprite by collapsing its
// quad.
void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    markDirtyRecursively();
}

void Sprite::setIgnoreAnchorPointForPosition(bool ignore) { Node::setIgnoreAnchorPointForPosition(ignore); }

// --- dirty marks and batching ----------------------------------------------

void Sprite::setDirtyRecursively(bool value) {
    nodeState().spriteRecursiveDirty = value;
    setDirty(value);
    // Only sprite children are followed; a child of another class ends the walk on its branch.
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->setDirtyRecursively(true);
    }
}

void Sprite::setReorderChildDirtyRecursively() {
    // A flag that is already set means the ancestors were marked along with it, so the climb can
    // stop. They have to be marked because sortAllChildren returns at the first clean level and
    // would never reach a dirty one below it.
    if (nodeState().reorderChildDirty) return;
    nodeState().reorderChildDirty = true;
    for (Node* node = _parent; node && node != static_cast<Node*>(_batchNode); node = node->getParent()) {
        auto* sprite = dynamic_cast<Sprite*>(node);
        if (!sprite) break;
        sprite->setReorderChildDirtyRecursively();
    }
}

SpriteBatchNode* Sprite::getBatchNode() const { return _batchNode; }

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    _batchNode = batchNode;
    if (batchNode) {
        // The mode has to be set before the sprite is next given a rectangle, flip or colour,
        // since each of these then goes to the atlas or the dirty mark instead of the mesh.
        spriteState().renderMode = RenderMode::QUAD_BATCHNODE;
        if (_transformToBatch)
            *_transformToBatch = Mat4::IDENTITY;
        else
            _transformToBatch.reset(new Mat4());
        _textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    // Leaving a batch, or never having had one, ends in quad mode, except that a sliced sprite
    // keeps its slices.
    if (spriteState().renderMode != RenderMode::SLICE9) {
        // The polygon copy is no longer what a quad sprite draws.
        if (spriteState().renderMode == RenderMode::POLYGON) _mesh.setQuad(&spriteState().quad);
        spriteState().renderMode = RenderMode::QUAD;
    }
    _atlasIndex = -1;
    _textureAtlas = nullptr;
    nodeState().spriteRecursiveDirty = false;
    setDirty(false);
    // Inside a batch the quad's corners were stored with the batch transform applied. They are
    // rebuilt here in the node's own space from the offset and the unstretched size.
    const float x1 = _quadOffset.x;
    const float y1 = _quadOffset.y;
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    spriteState().quad.bottomLeft.position = Vec3(x1, y1, 0.f);
    spriteState().quad.bottomRight.position = Vec3(x2, y1, 0.f);
    spriteState().quad.topLeft.position = Vec3(x1, y2, 0.f);
    spriteState().quad.topRight.position = Vec3(x2, y2, 0.f);
}

void Sprite::updateTransform() {
    SpriteState& sprite = spriteState();
    NodeState& state = nodeState();
    if (isDirty()) {
        auto* parentSprite =
            (_parent && _parent != static_cast<Node*>(_batchNode)) ? dynamic_cast<Sprite*>(_parent) : nullptr;
        if (!state.visible || (parentSprite && parentSprite->spriteState().shouldBeHidden)) {
            // An atlas slot cannot simply be left out, so all four corners move to one point and
            // the quad covers nothing. shouldBeHidden lets sprite children see that an ancestor is
            // hidden.
            sprite.quad.bottomLeft.position = sprite.quad.bottomRight.position = sprite.quad.topLeft.position =
                sprite.quad.topRight.position = Vec3(0.f, 0.f, 0.f);
            sprite.shouldBeHidden = true;
        } else {
            sprite.shouldBeHidden = false;
            if (!_transformToBatch) _transformToBatch.reset(new Mat4());
            // A sprite directly under the batch node needs only its own transform; a deeper one is
            // multiplied onto its parent's result. The parent must therefore have been updated
            // before its children.
            if (parentSprite)
                *_transformToBatch = parentSprite->getTransformToBatch() * getNodeToParentTransform();
            else
                *_transformToBatch = getNodeToParentTransform();
            const float* m = _transformToBatch->m;
            const float x1 = _quadOffset.x;
            const float y1 = _quadOffset.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            // Applies the two-dimensional part of the column-major matrix, where m[12] and m[13]
            // are the translation: with a scale of 2 and a translation of 10, an x of 5 lands at
            // 10 + 5 * 2 = 20. The depth comes from the sprite's own z and not from the matrix.
            auto corner = [&](float x, float y) {
                return Vec3(m[12] + x * m[0] + y * m[4], m[13] + x * m[1] + y * m[5], state.positionZ);
            };
            sprite.quad.bottomLeft.position = corner(x1, y1);
            sprite.quad.bottomRight.position = corner(x2, y1);
            sprite.quad.topLeft.position = corner(x1, y2);
            sprite.quad.topRight.position = corner(x2, y2);
            setTextureCoords(_rect);
        }
        // An index of -1 means the sprite has no slot; its quad is then updated but not sent
        // anywhere.
        if (_textureAtlas && _atlasIndex >= 0) _textureAtlas->updateQuad(&sprite.quad, _atlasIndex);
        state.spriteRecursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

void Sprite::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) {
        // A child refused here is not added to the node either, and the caller gets no sign of it.
        auto* sprite = dynamic_cast<Sprite*>(child);
        // Only sprites can share a batch node's atlas.
        if (!sprite || !_batchNode) return;
        _batchNode->appendChild(sprite);
        if (!nodeState().reorderChildDirty) setReorderChildDirtyRecursively();
    }
    Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (!sprite || !_batchNode) return;
        _batchNode->appendChild(sprite);
        if (!nodeState().reorderChildDirty) setReorderChildDirtyRecursively();
    }
    Node::addChild(child, localZOrder, name);
}

void Sprite::reorderChild(Node* child, int localZOrder) {
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE && !nodeState().reorderChildDirty && _batchNode) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::removeChild(Node* child, bool cleanup) {
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE && _batchNode) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE && _batchNode) {
        // The sprites give up their atlas slots while _children still lists them; the Node call
        // below then takes them out of the tree.
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::sortAllChildren() {
    if (!nodeState().reorderChildDirty) return;
    std::sort(_children.begin(), _children.end(),
              [](const Node* a, const Node* b) { return a->getOrderKey() < b->getOrderKey(); });
    if (spriteState().renderMode == RenderMode::QUAD_BATCHNODE) {
        // The levels below are sorted in the same call, and a clean one returns at once.
        for (Node* child : _children) child->sortAllChildren();
    }
    nodeState().reorderChildDirty = false;
}

// --- drawing ---------------------------------------------------------------

void Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A sprite of this very class with nothing under it draws itself and reads no matrix stack:
    // its visit is the transform and the draw, without pushing its model view.
    const NodeState& node = nodeState();
    // The exact class is compared because a derived class may override draw or other steps that
    // the short path below would pass over. It and any sprite with children take the full Node
    // visit.
    if (node.hasChildren || typeid(*this) != typeid(Sprite)) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    if (!node.visible) return;
    const uint32_t flags = updateVisitFlags(parentTransform, parentFlags, true);
    // Passes true for ownQuad: a plain Sprite in quad mode has its mesh on its own quad, so
    // drawWith need not compare the pointers.
    if (isVisitableByVisitingCamera()) drawWith(renderer, modelViewTransform(), flags, node.glProgramState, true);
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Derived classes can come through here with other triangles in the mesh, so false makes
    // drawWith check that the mesh still points at the quad.
    drawWith(renderer, transform, flags, getGLProgramState(), false);
}

void Sprite::drawWith(Renderer* renderer, const Mat4& transform, uint32_t flags, GLProgramState* programState,
                      bool ownQuad) {
    SpriteState& state = spriteState();
    const NodeState& node = nodeState();
    // Nothing can be drawn without a texture, which is the case when even the default one could
    // not be made.
    if (!state.texture || !renderer) return;
    const Camera* camera = Camera::getVisitingCamera();
    const CameraPass* pass = CameraPass::getCurrent();
    bool inside = state.insideBounds;
    if (!camera || !pass || !pass->culls()) {
        // Only the running scene's default camera culls.
        inside = true;
    } else if ((flags & FLAGS_TRANSFORM_DIRTY) || camera->isViewProjectionUpdated()) {
        inside = pass->shows(transform, node.contentSize);
    }
    // The answer is kept between frames. In a culling pass it is worked out again only when the
    // transform or the camera's view projection has changed; otherwise the stored one is used.
    state.insideBounds = inside;
    if (!inside) return;
    // A plain quad of the unsorted 2D list goes straight into the renderer's stream.
    TexturedVertex* corners = reinterpret_cast<TexturedVertex*>(&state.quad);
    // The conditions are ordered so that addQuad, the only one that changes anything, runs last.
    // If any fails, or addQuad refuses the quad, the sprite goes on to an ordinary triangles
    // command below.
    if (state.renderMode == RenderMode::QUAD && node.globalZOrder == 0.f &&
        (ownQuad || _mesh.triangles.verts == corners) &&
        renderer->addQuad(corners, transform, state.texture, programState, state.blendFunc, flags))
        return;
    // The command carries the mesh's triangles, so this path serves sliced and polygon sprites as
    // well as quads with a global z order.
    TrianglesCommand* command = renderer->nextFrameTrianglesCommand();
    command->init(node.globalZOrder, state.texture, programState, state.blendFunc, _mesh.getTriangles(), transform,
                  flags);
    // A sprite's quad is final here: the renderer may take it as it is added.
    command->setTransformWhenAdded(true);
    renderer->addCommand(command);
}

std::string Sprite::getDescription() const {
    Texture2D* texture = spriteState().renderMode == RenderMode::QUAD_BATCHNODE
                             ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr)
                             : spriteState().texture;
    char text[96];
    // Two ints at their longest bring the text to 53 characters, so it fits the buffer whole. A
    // sprite without a texture reports 0.
    std::snprintf(text, sizeof(text), "<Sprite | Tag = %d, TextureID = %d>", _tag,
                  texture ? static_cast<int>(texture->getName()) : 0);
    return text;
}

} // namespace ember
