#pragma once

#include <string>

#include "ember/scene/Sprite.h"

namespace ember {

class SpriteBatchNode;

namespace ui {

// A sprite stretched as a nine-slice image: corners keep their size, edges stretch
// one way and the centre both. This class turns cap insets into the sprite's own
// slice-9 centre rectangle, and switches between the normal and the gray shader.
class Scale9Sprite : public Sprite {
public:
    enum class State { NORMAL = 0, GRAY = 1 };
    enum class RenderingType { SIMPLE = 0, SLICE = 1 };

    static Scale9Sprite* create();

    ~Scale9Sprite() override;
    bool init() override;

    // These keep the current insets and re-apply them to the new image.
    bool initWithFile(const std::string& filename) override;
    bool initWithFile(const std::string& filename, const Rect& rect) override;
    bool initWithSpriteFrameName(const std::string& spriteFrameName) override;
    using Sprite::initWithSpriteFrame;

    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                      const Rect& capInsets);
    virtual bool initWithBatchNode(SpriteBatchNode* batchnode, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool initWithBatchNode(SpriteBatchNode* batchnode, const Rect& rect, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    using Sprite::setSpriteFrame;
    virtual void setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);

    void setCapInsets(const Rect& capInsets);
    // The insets as a rectangle against the current untrimmed size.
    Rect getCapInsets() const;
    void updateCapInset();
    void setRenderingType(RenderingType type);
    RenderingType getRenderingType() const { return _renderingType; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _renderingType == RenderingType::SLICE; }
    void setPreferredSize(const Size& size);
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const { return _untrimmedContentSize; }
    void setState(State state);
    State getState() const { return _brightState; }
    Sprite* getSprite() { return this; }
    void copyTo(Scale9Sprite* copy) const;

    float getInsetLeft() const { return _insetLeft; }
    float getInsetRight() const { return _insetRight; }
    float getInsetTop() const { return _insetTop; }
    float getInsetBottom() const { return _insetBottom; }
    bool isNinePatch() const { return _isPatch9; }

protected:
    Scale9Sprite() = default;

    void setupSlice9(Texture2D* texture, const Rect& capInsets);

    bool _isPatch9 = false;
    float _insetLeft = 0.f;
    float _insetRight = 0.f;
    float _insetTop = 0.f;
    float _insetBottom = 0.f;
    State _brightState = State::NORMAL;
    RenderingType _renderingType = RenderingType::SLICE;
};

} // namespace ui
} // namespace ember
