/*
 * Builds reference-counted sprite frames: createWithTexture and clone both go through
 * initWithTexture, which takes hold of the texture and fills the pixel and point fields together.
 */
#include "ember/scene/SpriteFrame.h"

#include <cmath>
#include <limits>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

namespace {
// NaN marks an anchor that was not set, since (0, 0) is a valid one. It is unequal even to itself,
// so hasAnchorPoint has to use std::isnan.
constexpr float kNoAnchor = std::numeric_limits<float>::quiet_NaN();
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    auto* frame = new (std::nothrow) SpriteFrame();
    if (!frame) return nullptr;
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    frame->autorelease();
    return frame;
}

SpriteFrame::SpriteFrame() : _anchorPoint(kNoAnchor, kNoAnchor) {}

SpriteFrame::~SpriteFrame() { safeRelease(_texture); }

// May be called again: the anchor is cleared, the mesh is kept. At a scale of 2, an x of 100
// pixels gives 50 points.
bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    assignRetained(_texture, texture);
    const float scale = kContentScaleFactor;
    _pixelRect = rect;
    _rect = Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
    _pixelOffset = offset;
    _offset = Vec2(offset.x / scale, offset.y / scale);
    _pixelUntrimmedSize = originalSize;
    _untrimmedSize = Size(originalSize.width / scale, originalSize.height / scale);
    _rotated = rotated;
    _anchorPoint = Vec2(kNoAnchor, kNoAnchor);
    return true;
}

SpriteFrame* SpriteFrame::clone() const {
    auto* copy = new (std::nothrow) SpriteFrame();
    if (!copy) return nullptr;
    // Pixel values go in because initWithTexture divides by the scale; passing points would divide
    // twice.
    copy->initWithTexture(_texture, _pixelRect, _rotated, _pixelOffset, _pixelUntrimmedSize);
    copy->setPolygonInfo(_mesh);
    copy->autorelease();
    return copy;
}

bool SpriteFrame::hasAnchorPoint() const { return !std::isnan(_anchorPoint.x); }

} // namespace ember
