#pragma once

#include "ember/core/Clonable.h"
#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/math/Vec2.h"
#include "ember/scene/PolygonInfo.h"

namespace ember {

class Texture2D;

// A named region of a texture, with how it was trimmed and placed in its sheet.
// Pixel values are as given; point values divide them by the content scale
// factor in force when the frame was initialised.
class SpriteFrame : public Ref, public Clonable {
public:
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);

    SpriteFrame* clone() const override;

    Texture2D* getTexture() const { return _texture; }
    const Vec2& getOffset() const { return _offset; }
    const Vec2& getOffsetInPixels() const { return _pixelOffset; }
    const Rect& getRect() const { return _rect; }
    const Rect& getRectInPixels() const { return _pixelRect; }
    bool isRotated() const { return _rotated; }
    const Size& getOriginalSize() const { return _untrimmedSize; }
    const Size& getOriginalSizeInPixels() const { return _pixelUntrimmedSize; }

    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    void setAnchorPoint(const Vec2& anchorPoint) { _anchorPoint = anchorPoint; }
    bool hasAnchorPoint() const;

    const PolygonInfo& getPolygonInfo() const { return _mesh; }
    void setPolygonInfo(const PolygonInfo& info) { _mesh = info; }
    bool hasPolygonInfo() const { return _mesh.triangles.vertCount != 0; }

protected:
    SpriteFrame();

    Vec2 _offset;
    Vec2 _anchorPoint;
    Size _untrimmedSize;
    Rect _pixelRect;
    bool _rotated = false;
    Rect _rect;
    Vec2 _pixelOffset;
    Size _pixelUntrimmedSize;
    Texture2D* _texture = nullptr;
    PolygonInfo _mesh;
};

} // namespace ember
