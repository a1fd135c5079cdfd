/*
 * Turns cap insets into the centre rectangle that the base sprite stretches. The init functions
 * let Sprite load an image, and setupSlice9 then prefers insets recorded in a nine-patch texture
 * over those passed in. setCapInsets stores four margins measured on the untrimmed image and
 * derives the centre inside the trimmed rectangle, so the image must be in place first. The
 * margins outlive a switch to simple rendering, which lets slicing be restored later.
 */
#include "ember/widgets/Scale9Sprite.h"

#include <algorithm>
#include <new>

#include "ember/director/Director.h"
#include "ember/core/Log.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrame.h"

namespace ember {
namespace ui {

Scale9Sprite* Scale9Sprite::create() {
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Scale9Sprite::~Scale9Sprite() = default;

bool Scale9Sprite::init() {
    bool ok = Sprite::init();
    // Zero insets select the middle third of the image on both axes.
    setupSlice9(getTexture(), Rect::ZERO);
    return ok;
}

// --- Loading with the current insets ------------------------------------------

bool Scale9Sprite::initWithFile(const std::string& filename) {
    // Read before loading, because the rectangle is computed against the current image size.
    // Margins of 10 on a 30-wide image give a centre 10 wide; read after loading a 60-wide image,
    // it would be 40.
    Rect insets = getCapInsets();
    bool ok = Sprite::initWithFile(filename);
    setupSlice9(getTexture(), insets);
    return ok;
}

bool Scale9Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    Rect insets = getCapInsets();
    bool ok = Sprite::initWithFile(filename, rect);
    setupSlice9(getTexture(), insets);
    return ok;
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
    Rect insets = getCapInsets();
    bool ok = Sprite::initWithSpriteFrameName(spriteFrameName);
    setupSlice9(getTexture(), insets);
    return ok;
}

// --- Loading with given insets -------------------------------------------------

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    bool ok = rect.equals(Rect::ZERO) ? Sprite::initWithFile(file) : Sprite::initWithFile(file, rect);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file) {
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    bool ok = Sprite::initWithSpriteFrame(spriteFrame);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets) {
    bool ok = Sprite::initWithSpriteFrameName(spriteFrameName);
    setupSlice9(getTexture(), capInsets);
    return ok;
}

// --- From another sprite ---------------------------------------------------------

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                        const Rect& capInsets) {
    Texture2D* texture = sprite ? sprite->getTexture() : nullptr;
    if (!texture) {
        bool ok = Sprite::initWithTexture(nullptr, rect, rotated);
        // Without a texture there is nothing to look up, so the given insets apply unless the
        // sprite is already marked as nine-patch.
        if (!_isPatch9) setCapInsets(capInsets);
        return ok;
    }
    Rect frameRect = rect.equals(Rect::ZERO) ? Rect(Vec2::ZERO, texture->getContentSize()) : rect;
    // A whole-texture rect given as zero has no untrimmed size either: use the texture's.
    Size untrimmed = originalSize.equals(Size::ZERO) ? frameRect.size : originalSize;
    // The frame carries the trim offset and untrimmed size into the sprite together with the
    // rectangle.
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, frameRect, rotated, offset, untrimmed);
    bool ok = Sprite::initWithSpriteFrame(frame);
    setupSlice9(texture, capInsets);
    return ok;
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    // Using the rectangle's own size as the untrimmed size, with no offset, describes an image
    // that was not trimmed.
    return init(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets) {
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchnode, const Rect& rect, bool rotated,
                                     const Rect& capInsets) {
    // The temporary sprite just carries the batch's texture. A null batch gives a null sprite,
    // which takes the path without a texture.
    Sprite* sprite = batchnode ? Sprite::createWithTexture(batchnode->getTexture()) : nullptr;
    return init(sprite, rect, rotated, capInsets);
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchnode, const Rect& rect, const Rect& capInsets) {
    return initWithBatchNode(batchnode, rect, false, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    return updateWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets) {
    // Refused before anything is touched, so the current image and insets stay.
    if (!sprite || !sprite->getTexture()) {
        log("Scale9Sprite: cannot update from a sprite without a texture");
        return false;
    }
    // The frame is built from scaled values: at a factor of 2, a 50-wide rectangle becomes 100
    // wide, and the offset and original size double too.
    const float scale = Director::getInstance()->getContentScaleFactor();
    Rect pixelRect(rect.origin * scale, rect.size * scale);
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(sprite->getTexture(), pixelRect, rotated, offset * scale, originalSize * scale);
    Sprite::setSpriteFrame(frame);
    setCapInsets(capInsets);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets) {
    Sprite::setSpriteFrame(spriteFrame);
    setCapInsets(capInsets);
}

// --- Insets ----------------------------------------------------------------------

void Scale9Sprite::setupSlice9(Texture2D* texture, const Rect& capInsets) {
    if (texture && texture->hasNinePatchInfo()) {
        // A zero rectangle means that no insets are recorded for this frame.
        Rect recorded = texture->getSpriteFrameCapInset(_spriteFrame);
        if (!recorded.equals(Rect::ZERO)) {
            // Skip the one-pixel marker border on every side.
            Rect inner = _rect;
            inner.origin.x += 1.f;
            inner.origin.y += 1.f;
            inner.size.width -= 2.f;
            inner.size.height -= 2.f;
            // Must come before setCapInsets, which reads the current rectangle and size. A 66 by
            // 66 image becomes 64 by 64, starting one pixel further in.
            setTextureRect(inner);
            _isPatch9 = true;
            setCapInsets(recorded);
        }
    }
    // Insets passed in do not replace recorded ones.
    if (!_isPatch9) setCapInsets(capInsets);
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    const Size& untrimmed = _untrimmedContentSize;
    const float W = untrimmed.width;
    const float H = untrimmed.height;
    const float w = _rect.size.width;
    const float h = _rect.size.height;

    Rect r = capInsets;
    // Zero stands for "not given": a 90 by 60 image gets margins of 30 left and right, and 20 top
    // and bottom.
    if (r.equals(Rect::ZERO)) r = Rect(W / 3.f, H / 3.f, W / 3.f, H / 3.f);
    // An origin beyond the image falls back to 0, and a centre larger than the image shrinks to 1.
    const float x = r.origin.x > W ? 0.f : r.origin.x;
    const float y = r.origin.y > H ? 0.f : r.origin.y;
    if (r.size.width > W) r.size.width = 1.f;
    if (r.size.height > H) r.size.height = 1.f;

    _insetLeft = x;
    _insetTop = y;
    _insetRight = W - x - r.size.width;
    _insetBottom = H - y - r.size.height;

    // The insets are measured on the untrimmed image; the centre lives in the trimmed rect.
    const float cx = x - (_frameOffset.x + (W - w) / 2.f);
    // The trimmed rectangle's offset counts upwards while insets count down from the top, so its
    // sign differs from the x case. With H 100, h 80 and an offset of 5, the trimmed top is 5
    // below the untrimmed one, and an inset of 30 becomes 25.
    const float cy = y - ((H - h) / 2.f - _frameOffset.y);
    // When trimming removed part of the left or top margin, the centre may start before the
    // rectangle and is cut to 0.
    const float left = std::max(cx, 0.f);
    const float top = std::max(cy, 0.f);
    // A centre trimmed away entirely is empty, not negative.
    Rect centre(left, top, std::max(std::min(w, cx + r.size.width) - left, 0.f),
                std::max(std::min(h, cy + r.size.height) - top, 0.f));

    // In other modes the margins are still stored, and setRenderingType applies them when slicing
    // returns.
    if (_renderingType == RenderingType::SLICE && spriteState().renderMode != RenderMode::POLYGON)
        setCenterRect(centre);
}

Rect Scale9Sprite::getCapInsets() const {
    // The inverse of the margin computation in setCapInsets: a 90-wide image with margins of 30
    // gives a centre at 30, 30 wide.
    const Size& untrimmed = _untrimmedContentSize;
    return Rect(_insetLeft, _insetTop, untrimmed.width - _insetLeft - _insetRight,
                untrimmed.height - _insetTop - _insetBottom);
}

void Scale9Sprite::updateCapInset() {
    // Passes the stored margins back through setCapInsets to recompute the centre for the current
    // rectangle.
    if (_renderingType == RenderingType::SLICE) setCapInsets(getCapInsets());
}

void Scale9Sprite::setRenderingType(RenderingType type) {
    if (spriteState().renderMode == RenderMode::POLYGON || type == _renderingType) return;
    // Stored before the branch, because updateCapInset and setCapInsets both test it.
    _renderingType = type;
    if (_renderingType == RenderingType::SLICE)
        updateCapInset();
    else
        setCenterRectNormalized(Rect(0.f, 0.f, 1.f, 1.f));
}

void Scale9Sprite::setScale9Enabled(bool enabled) {
    if (spriteState().renderMode == RenderMode::POLYGON) return;
    setRenderingType(enabled ? RenderingType::SLICE : RenderingType::SIMPLE);
    setStretchEnabled(enabled);
}

void Scale9Sprite::setPreferredSize(const Size& size) { setContentSize(size); }

void Scale9Sprite::setState(State state) {
    if (state == _brightState) return;
    _brightState = state;
    const char* program = state == State::GRAY ? "ShaderUIGrayScale" : "ShaderPositionTextureColor_noMVP";
    // The state is recorded even if no program state is obtained; the sprite then keeps its
    // present shader.
    if (GLProgramState* programState = GLProgramState::getOrCreateWithGLProgramName(program, getTexture()))
        setGLProgramState(programState);
}

void Scale9Sprite::copyTo(Scale9Sprite* copy) const {
    if (!copy) return;
    copy->initWithSpriteFrame(getSpriteFrame(), getCapInsets());
    // Set after loading, since setupSlice9 may ignore the insets passed to it once this flag is
    // true. The rendering type is not copied, so LoadingBar sets it before calling here.
    copy->_isPatch9 = _isPatch9;
    copy->_brightState = _brightState;
    // Loading the frame gives the sprite the image's size, so the stretched size is applied
    // afterwards.
    copy->setContentSize(getContentSize());
    copy->setPosition(getPosition());
    copy->setScaleX(getScaleX());
    copy->setScaleY(getScaleY());
    copy->setRotation(getRotation());
    copy->setRotationSkewX(getRotationSkewX());
    copy->setRotationSkewY(getRotationSkewY());
    copy->setColor(getColor());
    copy->setOpacity(getOpacity());
}

} // namespace ui
} // namespace ember
