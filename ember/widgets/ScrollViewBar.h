#pragma once

#include <cstdint>

#include "ember/scene/ProtectedNode.h"
#include "ember/widgets/ScrollView.h"

namespace ember {

class Sprite;

namespace ui {

// The thin indicator with rounded ends along a scroll view's right or bottom edge:
// its length shows the visible fraction of the content, its place where the window
// lies, and it fades out shortly after scrolling stops.
class ScrollViewBar : public ProtectedNode {
public:
    static ScrollViewBar* create(ScrollView* parent, ScrollView::Direction direction);

    ~ScrollViewBar() override;
    void onEnter() override;
    void update(float dt) override;
    uint8_t getOpacity() const override { return _opacity; }
    void setOpacity(uint8_t opacity) override { _opacity = opacity; }
    bool init() override;

    virtual void onScrolled(const Vec2& outOfBoundary);
    void onTouchBegan();
    void onTouchEnded();

    void setPositionFromCorner(const Vec2& corner);
    Vec2 getPositionFromCorner() const;
    void setWidth(float width);
    float getWidth() const;
    void setAutoHideEnabled(bool enabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float seconds) { _autoHideTime = seconds; }
    float getAutoHideTime() const { return _autoHideTime; }

    ScrollView::Direction getDirection() const { return _direction; }
    Sprite* getUpperHalfCircle() const { return _upperHalfCircle; }
    Sprite* getLowerHalfCircle() const { return _lowerHalfCircle; }
    Sprite* getBody() const { return _body; }

protected:
    ScrollViewBar(ScrollView* parent, ScrollView::Direction direction);

    Vec2 calculatePosition(float innerContainerMeasure, float scrollViewMeasure, float outOfBoundaryValue,
                           float innerContainerPosition, float length) const;
    void updateLength(float length);
    void processAutoHide(float dt);

    ScrollView* _parent = nullptr;
    ScrollView::Direction _direction;
    Sprite* _upperHalfCircle = nullptr;
    Sprite* _lowerHalfCircle = nullptr;
    Sprite* _body = nullptr;
    uint8_t _opacity = 102;
    float _marginFromBoundary = 20.f;
    float _marginForLength = 20.f;
    bool _touching = false;
    bool _autoHideEnabled = true;
    float _autoHideTime = 0.2f;
    float _autoHideRemainingTime = 0.f;
};

} // namespace ui
} // namespace ember
