/*
 * Draws a scroll view's position indicator from two half circles and a stretched body, and fades
 * it out. onScrolled restarts the hide timer, measures the inner container against the view, then
 * sets length and place through updateLength and calculatePosition. update runs processAutoHide,
 * which lowers the displayed opacity as the timer runs down, and the touch methods hold or restart
 * that timer. _opacity is the full-strength value, while ProtectedNode::setOpacity sets what is
 * shown at the moment.
 */
#include "ember/widgets/ScrollViewBar.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/ScriptEngineManager.h"
#include "ember/scene/NodeUtils.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ScrollViewBarImages.h"

namespace ember {
namespace ui {

namespace {

const Color3B kDefaultColor(52, 65, 87);
// Each point of overscroll counts as this many extra points of content, so a 200 point view over
// 400 points of content, pulled 10 points too far, is measured as 200 of 600 and the bar shortens.
constexpr float kShrinkPerOverscrollPoint = 20.f;
const char* const kHalfCircleKey = "/__halfCircleImage";
const char* const kBodyKey = "/__bodyImage";

} // namespace

ScrollViewBar::ScrollViewBar(ScrollView* parent, ScrollView::Direction direction)
    : _parent(parent), _direction(direction) {
    // The pieces take their tint and fade from this node, so both cascades must be on.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

ScrollViewBar::~ScrollViewBar() = default;

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, ScrollView::Direction direction) {
    auto* bar = new (std::nothrow) ScrollViewBar(parent, direction);
    if (bar && bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

bool ScrollViewBar::init() {
    if (!ProtectedNode::init() || !_parent) return false;

    _upperHalfCircle = utils::createSpriteFromBase64Cached(kHalfCircleImageBase64, kHalfCircleKey);
    _body = utils::createSpriteFromBase64Cached(kBodyImageBase64, kBodyKey);
    if (!_upperHalfCircle || !_body) {
        log("ScrollViewBar: the built-in bar images cannot be decoded");
        _upperHalfCircle = _body = nullptr;
        return false;
    }
    _upperHalfCircle->setAnchorPoint(Vec2(0.5f, 0.f));
    addProtectedChild(_upperHalfCircle);

    _lowerHalfCircle = Sprite::createWithTexture(_upperHalfCircle->getTexture(), _upperHalfCircle->getTextureRect(),
                                                 _upperHalfCircle->isTextureRectRotated());
    _lowerHalfCircle->setScaleY(-1.f);
    _lowerHalfCircle->setAnchorPoint(Vec2(0.5f, 0.f));
    addProtectedChild(_lowerHalfCircle);

    _body->setAnchorPoint(Vec2(0.5f, 0.f));
    addProtectedChild(_body);

    setColor(kDefaultColor);
    // This gives the bar its first length and position but also shows it and starts the timer, so
    // the hiding has to come after it.
    onScrolled(Vec2::ZERO);
    ProtectedNode::setOpacity(0);
    _autoHideRemainingTime = 0.f;

    // The pieces are laid out upright, and a horizontal bar is the same layout turned by a
    // quarter.
    if (_direction == ScrollView::Direction::HORIZONTAL) setRotation(90.f);
    return true;
}

void ScrollViewBar::onEnter() {
    if (ScriptEngineManager::sendNodeEventFromSubclass(this, kScriptOnEnter)) return;
    ProtectedNode::onEnter();
    scheduleUpdate();
}

void ScrollViewBar::update(float dt) { processAutoHide(dt); }

// The margins are stored by role, not by axis: distance from the edge the bar runs along, and gap
// kept at both of its ends. They take effect at the next onScrolled.
void ScrollViewBar::setPositionFromCorner(const Vec2& corner) {
    if (_direction == ScrollView::Direction::VERTICAL) {
        _marginFromBoundary = corner.x;
        _marginForLength = corner.y;
    } else {
        _marginFromBoundary = corner.y;
        _marginForLength = corner.x;
    }
}

Vec2 ScrollViewBar::getPositionFromCorner() const {
    if (_direction == ScrollView::Direction::VERTICAL) return Vec2(_marginFromBoundary, _marginForLength);
    return Vec2(_marginForLength, _marginFromBoundary);
}

void ScrollViewBar::setWidth(float width) {
    const float scale = width / _body->getContentSize().width;
    _body->setScaleX(scale);
    _upperHalfCircle->setScale(scale);
    // The negative scale keeps the lower end flipped as init left it; the sideways mirroring it
    // adds does not show on a symmetric half disc.
    _lowerHalfCircle->setScale(-scale);
}

float ScrollViewBar::getWidth() const { return _body->getBoundingBox().size.width; }

void ScrollViewBar::setAutoHideEnabled(bool enabled) {
    _autoHideEnabled = enabled;
    if (!_autoHideEnabled) {
        // Nothing would finish a fade or a touch once auto-hide is off (both only move
        // while it is on), and the bar would stay hidden for good: settle them now.
        _autoHideRemainingTime = 0.f;
        _touching = false;
        ProtectedNode::setOpacity(_opacity);
    } else {
        // When switched on from off, the timer is already 0, so the bar stays hidden until the
        // next onScrolled.
        ProtectedNode::setOpacity(0);
    }
}

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary) {
    if (_autoHideEnabled) {
        _autoHideRemainingTime = _autoHideTime;
        ProtectedNode::setOpacity(_opacity);
    }

    Layout* inner = _parent->getInnerContainer();
    float innerMeasure, viewMeasure, outValue, innerPosition;
    if (_direction == ScrollView::Direction::HORIZONTAL) {
        innerMeasure = inner->getContentSize().width;
        viewMeasure = _parent->getContentSize().width;
        outValue = outOfBoundary.x;
        innerPosition = -inner->getPositionX();
    } else {
        innerMeasure = inner->getContentSize().height;
        viewMeasure = _parent->getContentSize().height;
        outValue = outOfBoundary.y;
        innerPosition = -inner->getPositionY();
    }

    // An empty view (every view starts so) has nothing to measure against: no bar
    // length, rather than 0 / 0.
    const float shownOf =
        outValue != 0.f ? innerMeasure + kShrinkPerOverscrollPoint * std::fabs(outValue) : innerMeasure;
    // A 200 point view over 400 points of content with a margin of 20 gives 200 / 400 * 160 = 80.
    const float length = shownOf > 0.f ? viewMeasure / shownOf * std::fabs(viewMeasure - 2.f * _marginForLength) : 0.f;
    updateLength(length);
    setPosition(calculatePosition(innerMeasure, viewMeasure, outValue, innerPosition, length));
}

Vec2 ScrollViewBar::calculatePosition(float innerContainerMeasure, float scrollViewMeasure, float outOfBoundaryValue,
                                      float innerContainerPosition, float length) const {
    float denominator = innerContainerMeasure - scrollViewMeasure;
    if (outOfBoundaryValue != 0.f) denominator += std::fabs(outOfBoundaryValue);
    // The clamp keeps the bar on its track while the content is pulled past an edge.
    const float ratio = denominator == 0.f ? 0.f : std::min(std::max(innerContainerPosition / denominator, 0.f), 1.f);
    // With length 80 and the container moved by 100 of 200, ratio is 0.5 and the bar starts at 0.5
    // * (200 - 80 - 40) + 20 = 60.
    const float along = ratio * (scrollViewMeasure - length - 2.f * _marginForLength) + _marginForLength;
    if (_direction == ScrollView::Direction::VERTICAL)
        return Vec2(_parent->getContentSize().width - _marginFromBoundary, along);
    return Vec2(along, _marginFromBoundary);
}

void ScrollViewBar::updateLength(float length) {
    const float bodyHeight = _body->getTextureRect().size.height;
    _body->setScaleY(bodyHeight > 0.f ? length / bodyHeight : 0.f);
    // Only the body is stretched; the upper end moves to its tip and so stays round.
    _upperHalfCircle->setPositionY(length + _body->getPositionY());
}

void ScrollViewBar::processAutoHide(float dt) {
    if (!_autoHideEnabled || _autoHideRemainingTime <= 0.f || _touching) return;
    _autoHideRemainingTime -= dt;
    if (_autoHideRemainingTime <= _autoHideTime) {
        _autoHideRemainingTime = std::max(_autoHideRemainingTime, 0.f);
        // The fade is linear: with a time of 0.2 and an opacity of 102, 0.1 left gives 51.
        const float shown = _autoHideTime > 0.f ? _opacity * _autoHideRemainingTime / _autoHideTime : 0.f;
        ProtectedNode::setOpacity(static_cast<uint8_t>(shown));
    }
}

void ScrollViewBar::onTouchBegan() {
    if (!_autoHideEnabled) return;
    _touching = true;
}

void ScrollViewBar::onTouchEnded() {
    if (!_autoHideEnabled) return;
    _touching = false;
    // A touch that did not scroll leaves a faded bar hidden; one still showing gets its full time
    // again.
    if (_autoHideRemainingTime <= 0.f) return;
    _autoHideRemainingTime = _autoHideTime;
}

} // namespace ui
} // namespace ember
