/*
 * Scrolls a container that is at least as large as the view around it. Children added to the view
 * go into that container. Drags pass through handleMoveLogic and scrollChildren, while
 * gatherTouchMove samples them for the release speed. A release starts either a bounce back or an
 * inertial scroll, which update then advances frame by frame. Both routes end in
 * moveInnerContainer and setInnerContainerPosition, which invalidates the cached overshoot and
 * sends events, so callbacks can run in the middle of a step.
 */
#include "ember/widgets/ScrollView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "ember/director/Director.h"
#include "ember/core/ObjectFactory.h"
#include "ember/core/ScriptEngineManager.h"
#include "ember/core/Touch.h"
#include "ember/platform/Device.h"
#include "ember/platform/GLView.h"
#include "ember/scene/TweenFunction.h"
#include "ember/widgets/ScrollViewBar.h"

namespace ember {
namespace ui {

namespace {

constexpr float kTouchMoveTimeWindow = 0.5f; // seconds of drag steps that may feed inertia
// Measured in inches so that finger slack is the same physical distance, about 1.1 mm, on any
// screen density.
constexpr float kChildFocusCancelOffsetInch = 0.04375f;
// Inertia travels this many seconds' worth of the release speed: 1000 points per second carries
// 700 points.
constexpr float kInertiaFactor = 0.7f;
// Just the latest steps count, so the speed reflects the end of a drag rather than its average.
constexpr size_t kVelocitySteps = 5;
// Smaller overshoots are treated as rounding error and start neither a bounce nor braking.
constexpr float kBoundaryEpsilon = 0.0001f;
constexpr float kBounceBackTime = 1.f;
// While braking past an edge, time runs 1 / 0.05 = 20 times as fast and the distance shrinks to a
// twentieth.
constexpr float kBrakingFactor = 0.05f;
constexpr int kInnerContainerZOrder = 1;
constexpr int kInnerContainerTag = 1;
// Above the container's order of 1, so the bars draw over the content.
constexpr int kScrollBarZOrder = 2;

Ref* createScrollViewInstance() { return ScrollView::create(); }

bool isOut(const Vec2& amount) {
    return std::fabs(amount.x) > kBoundaryEpsilon || std::fabs(amount.y) > kBoundaryEpsilon;
}

// Keeps the view alive while code that may run callbacks is on the stack: a callback
// may remove the view from its parent, which could otherwise delete it mid-step.
struct RetainGuard {
    explicit RetainGuard(Ref* ref) : ref(ref) { ref->retain(); }
    ~RetainGuard() { ref->release(); }
    Ref* ref;
};

} // namespace

// --- Construction ------------------------------------------------------------

ScrollView::ScrollView() {
    setTouchEnabled(true);
    setPropagateTouchEvents(false);
}

ScrollView::~ScrollView() {
    // The bars are protected children of this node, so the pointers are dropped here without
    // deleting anything.
    _verticalScrollBar = nullptr;
    _horizontalScrollBar = nullptr;
    _eventCallback = nullptr;
    _touchMoveDisplacements.clear();
    _touchMoveTimeDeltas.clear();
}

ScrollView* ScrollView::create() {
    auto* view = new (std::nothrow) ScrollView();
    if (view && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

void ScrollView::registerClass() { ObjectFactory::ClassInfo("ScrollView", &createScrollViewInstance); }

std::string ScrollView::getDescription() const { return "ScrollView"; }

bool ScrollView::init() {
    if (!Layout::init()) return false;
    setClippingEnabled(true);
    // The container covers the view's area; with touch off, it does not compete with the view for
    // drags. It must already exist here, so initRenderer has to run within Layout::init.
    _innerContainer->setTouchEnabled(false);
    if (_scrollBarEnabled) initScrollBar();
    return true;
}

void ScrollView::initRenderer() {
    Layout::initRenderer();
    _innerContainer = Layout::create();
    _innerContainer->setColor(Color3B(255, 255, 255));
    _innerContainer->setOpacity(255);
    // Cascading passes the view's tint and fade on to the children inside the container.
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    // Added as a protected child because this class's addChild forwards into the container itself.
    addProtectedChild(_innerContainer, kInnerContainerZOrder, kInnerContainerTag);
}

void ScrollView::onEnter() {
    // A script that handles the event replaces the native handling, including the update
    // scheduling below.
    if (ScriptEngineManager::sendNodeEventFromSubclass(this, kScriptOnEnter)) return;
    Layout::onEnter();
    scheduleUpdate();
}

void ScrollView::onExit() {
    if (ScriptEngineManager::sendNodeEventFromSubclass(this, kScriptOnExit)) return;
    Layout::onExit();
    // Ends a running scroll and sends its closing events, so no scroll is left half done when the
    // view leaves the scene.
    stopOverallScroll();
}

void ScrollView::update(float dt) {
    // The clock runs even when nothing scrolls, because the time between drag steps is measured
    // with it.
    _frameClock += dt;
    if (!_autoScrolling) return;
    RetainGuard guard(this);
    stepAutoScroll(dt);
}

// --- Children reach the inner container --------------------------------------

// The name form keeps the child's own tag as well; the tag form would clear its name.
void ScrollView::addChild(Node* child) {
    if (!child) return;
    addChild(child, child->getLocalZOrder(), child->getName());
}

void ScrollView::addChild(Node* child, int localZOrder) {
    if (!child) return;
    addChild(child, localZOrder, child->getName());
}

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    // The container is bypassed by global ordering, so the child takes the view's own global order
    // to be drawn along with it.
    child->setGlobalZOrder(nodeState().globalZOrder);
    _innerContainer->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->setGlobalZOrder(nodeState().globalZOrder);
    _innerContainer->addChild(child, localZOrder, name);
}

Node* ScrollView::getChildByTag(int tag) const { return _innerContainer->getChildByTag(tag); }
Node* ScrollView::getChildByName(const std::string& name) const { return _innerContainer->getChildByName(name); }
Vector<Node*>& ScrollView::getChildren() { return _innerContainer->getChildren(); }
const Vector<Node*>& ScrollView::getChildren() const {
    // The const cast selects the const overload of getChildren.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}
size_t ScrollView::getChildrenCount() const { return _innerContainer->getChildrenCount(); }
void ScrollView::removeChild(Node* child, bool cleanup) { _innerContainer->removeChild(child, cleanup); }
void ScrollView::removeAllChildren() { removeAllChildrenWithCleanup(true); }
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { _innerContainer->removeAllChildrenWithCleanup(cleanup); }

void ScrollView::setLayoutType(Type type) { _innerContainer->setLayoutType(type); }
Layout::Type ScrollView::getLayoutType() const { return _innerContainer->getLayoutType(); }
// The container arranges the children, as setLayoutType forwards to it; the view has just its own
// flag to clear.
void ScrollView::doLayout() { _doLayoutDirty = false; }

Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    const Type type = getLayoutType();
    // A linear layout gives the children an order to walk through, so the container picks the next
    // one.
    if (type == Type::VERTICAL || type == Type::HORIZONTAL)
        return _innerContainer->findNextFocusedWidget(direction, current);
    return Widget::findNextFocusedWidget(direction, current);
}

// --- Sizes and positions -----------------------------------------------------

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    _topBoundary = nodeState().contentSize.height;
    _rightBoundary = nodeState().contentSize.width;
    const Size inner = _innerContainer->getContentSize();
    // Growing the container to at least the view's size prevents a gap that no scroll position
    // could fill.
    _innerContainer->setContentSize(Size(std::max(inner.width, nodeState().contentSize.width),
                                         std::max(inner.height, nodeState().contentSize.height)));
    // Shows the top-left corner of the content: a 300-high view with a 1000-high container gives y
    // = -700.
    setInnerContainerPosition(Vec2(0.f, nodeState().contentSize.height - _innerContainer->getContentSize().height));
    const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
    if (_verticalScrollBar) _verticalScrollBar->onScrolled(out);
    if (_horizontalScrollBar) _horizontalScrollBar->onScrolled(out);
}

void ScrollView::setInnerContainerSize(const Size& size) {
    _innerContainer->setContentSize(Size(std::max(size.width, nodeState().contentSize.width),
                                         std::max(size.height, nodeState().contentSize.height)));
    const Size inner = _innerContainer->getContentSize();
    const Vec2 anchor = _innerContainer->getAnchorPoint();
    Vec2 position = _innerContainer->getPosition();
    // Resizing around the anchor can move the edges. If the left edge is not at 0, this brings it
    // there.
    if (_innerContainer->getLeftBoundary() != 0.f) position.x = anchor.x * inner.width;
    // Likewise aligns the top edges. With a view height of 300, a new height of 1000 and anchor 0,
    // y becomes -700.
    if (_innerContainer->getTopBoundary() != nodeState().contentSize.height)
        position.y = nodeState().contentSize.height - (1.f - anchor.y) * inner.height;
    setInnerContainerPosition(position);
    if (_verticalScrollBar) _verticalScrollBar->onScrolled(Vec2::ZERO);
    if (_horizontalScrollBar) _horizontalScrollBar->onScrolled(Vec2::ZERO);
}

const Size& ScrollView::getInnerContainerSize() const { return _innerContainer->getContentSize(); }

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    // An unchanged position sends no events.
    if (position == _innerContainer->getPosition()) return;
    _innerContainer->setPosition(position);
    _outOfBoundaryAmountDirty = true;
    RetainGuard guard(this);
    if (_bounceEnabled) {
        for (int edge = 0; edge < 4; ++edge) {
            // Relies on the four bounce events following BOUNCE_TOP in the same order as
            // MoveDirection. Reordering either enum would report the wrong edge.
            if (isOutOfBoundary(static_cast<MoveDirection>(edge)))
                dispatchEvent(static_cast<EventType>(static_cast<int>(EventType::BOUNCE_TOP) + edge));
        }
    }
    dispatchEvent(EventType::CONTAINER_MOVED);
}

const Vec2& ScrollView::getInnerContainerPosition() const { return _innerContainer->getPosition(); }

// Returns the correction that brings the container back inside, or zero if it is inside. A
// non-zero addition asks the same about a position it has not moved to yet.
Vec2 ScrollView::getOutOfBoundaryAmount(const Vec2& addition) {
    const bool zero = addition == Vec2::ZERO;
    // The cache holds the answer for the current position; results for a hypothetical move are
    // computed afresh and not stored.
    if (zero && !_outOfBoundaryAmountDirty) return _outOfBoundaryAmount;
    Vec2 out;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    // A left edge at 30 with the boundary at 0 gives -30; a right edge at 280 with the boundary at
    // 300 gives +20.
    if (left > _leftBoundary)
        out.x = _leftBoundary - left;
    else if (right < _rightBoundary)
        out.x = _rightBoundary - right;
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    // A top edge that has dropped to 250 in a 300-high view gives +50.
    if (top < _topBoundary)
        out.y = _topBoundary - top;
    else if (bottom > _bottomBoundary)
        out.y = _bottomBoundary - bottom;
    if (zero) {
        _outOfBoundaryAmount = out;
        _outOfBoundaryAmountDirty = false;
    }
    return out;
}

// Reads the side from the correction's sign: a positive y means the container must go up, so its
// top edge lies below the view's top.
bool ScrollView::isOutOfBoundary(MoveDirection edge) {
    const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
    switch (edge) {
        case MoveDirection::TOP:
            return out.y > 0.f;
        case MoveDirection::BOTTOM:
            return out.y < 0.f;
        case MoveDirection::LEFT:
            return out.x < 0.f;
        case MoveDirection::RIGHT:
            return out.x > 0.f;
    }
    return false;
}

// Removes movement across the scroll direction, so a slanted drag on a vertical view does not
// shift it sideways.
Vec2 ScrollView::flattenByDirection(const Vec2& vector) const {
    switch (_direction) {
        case Direction::VERTICAL:
            return Vec2(0.f, vector.y);
        case Direction::HORIZONTAL:
            return Vec2(vector.x, 0.f);
        default:
            return vector;
    }
}

void ScrollView::moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack) {
    RetainGuard guard(this);
    setInnerContainerPosition(_innerContainer->getPosition() + flattenByDirection(deltaMove));
    const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
    if (_verticalScrollBar) _verticalScrollBar->onScrolled(out);
    if (_horizontalScrollBar) _horizontalScrollBar->onScrolled(out);
    // Drags pass false, so the content does not spring back while a finger still holds it.
    if (_bounceEnabled && canStartBounceBack) startBounceBackIfNeeded();
}

// The overshoot correction serves directly as the scroll distance. The result tells
// handleReleaseLogic whether to skip inertia.
bool ScrollView::startBounceBackIfNeeded() {
    if (!_bounceEnabled) return false;
    const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
    if (!isOut(out)) return false;
    startAutoScroll(out, kBounceBackTime, true);
    return true;
}

// --- Settings ----------------------------------------------------------------

void ScrollView::setDirection(Direction direction) {
    _direction = direction;
    if (_scrollBarEnabled) {
        // The direction decides which bars exist, so they are rebuilt.
        removeScrollBar();
        initScrollBar();
    }
}

void ScrollView::setScrollBarEnabled(bool enabled) {
    if (_scrollBarEnabled == enabled) return;
    if (_scrollBarEnabled) removeScrollBar();
    _scrollBarEnabled = enabled;
    if (_scrollBarEnabled) initScrollBar();
}

void ScrollView::initScrollBar() {
    // A direction other than HORIZONTAL gets a vertical bar, and one other than VERTICAL a
    // horizontal bar. The null tests keep a second call from adding duplicates.
    if (_direction != Direction::HORIZONTAL && !_verticalScrollBar) {
        _verticalScrollBar = ScrollViewBar::create(this, Direction::VERTICAL);
        if (_verticalScrollBar) addProtectedChild(_verticalScrollBar, kScrollBarZOrder);
    }
    if (_direction != Direction::VERTICAL && !_horizontalScrollBar) {
        _horizontalScrollBar = ScrollViewBar::create(this, Direction::HORIZONTAL);
        if (_horizontalScrollBar) addProtectedChild(_horizontalScrollBar, kScrollBarZOrder);
    }
}

void ScrollView::removeScrollBar() {
    if (_verticalScrollBar) {
        removeProtectedChild(_verticalScrollBar, true);
        // Cleared at once, since removal may have destroyed the bar and other methods test this
        // pointer.
        _verticalScrollBar = nullptr;
    }
    if (_horizontalScrollBar) {
        removeProtectedChild(_horizontalScrollBar, true);
        _horizontalScrollBar = nullptr;
    }
}

// This and the two setters below reach just the bars that exist now. setDirection creates new
// bars, so call it first.
void ScrollView::setScrollBarWidth(float width) {
    if (_verticalScrollBar) _verticalScrollBar->setWidth(width);
    if (_horizontalScrollBar) _horizontalScrollBar->setWidth(width);
}

void ScrollView::setScrollBarAutoHideEnabled(bool enabled) {
    if (_verticalScrollBar) _verticalScrollBar->setAutoHideEnabled(enabled);
    if (_horizontalScrollBar) _horizontalScrollBar->setAutoHideEnabled(enabled);
}

void ScrollView::setScrollBarAutoHideTime(float seconds) {
    if (_verticalScrollBar) _verticalScrollBar->setAutoHideTime(seconds);
    if (_horizontalScrollBar) _horizontalScrollBar->setAutoHideTime(seconds);
}

void ScrollView::addEventListener(const ccScrollViewCallback& callback) { _eventCallback = callback; }

// --- Stopping ----------------------------------------------------------------

void ScrollView::stopScroll() {
    if (!_scrolling) return;
    RetainGuard guard(this);
    if (_verticalScrollBar) _verticalScrollBar->onTouchEnded();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchEnded();
    // Cleared before the event goes out, so a callback that calls stopScroll again returns
    // immediately.
    _scrolling = false;
    _bePressed = false;
    startBounceBackIfNeeded();
    dispatchEvent(EventType::SCROLLING_ENDED);
}

void ScrollView::stopAutoScroll() {
    if (!_autoScrolling) return;
    if (_verticalScrollBar) _verticalScrollBar->onTouchEnded();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchEnded();
    // Cleared before the event, so a nested stop does not report the end twice.
    _autoScrolling = false;
    _autoScrollAttenuate = true;
    _autoScrollTotalTime = 0.f;
    _autoScrollAccumulatedTime = 0.f;
    dispatchEvent(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::stopOverallScroll() {
    RetainGuard guard(this);
    // This order matters: stopScroll may start a bounce back, which stopAutoScroll then ends.
    stopScroll();
    stopAutoScroll();
}

// --- Auto scroll -------------------------------------------------------------

void ScrollView::startAutoScroll(const Vec2& deltaMove, float timeInSec, bool attenuated) {
    const Vec2 delta = flattenByDirection(deltaMove);
    // A scroll already running is replaced in place, without an AUTOSCROLL_ENDED event for it.
    _autoScrolling = true;
    _autoScrollTargetDelta = delta;
    _autoScrollAttenuate = attenuated;
    _autoScrollStartPosition = _innerContainer->getPosition();
    _autoScrollTotalTime = timeInSec;
    _autoScrollAccumulatedTime = 0.f;
    _autoScrollBraking = false;
    _autoScrollBrakingStartPosition = Vec2::ZERO;

    const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
    if (isOut(out)) {
        _autoScrollCurrentlyOutOfBoundary = true;
        const Vec2 target = getOutOfBoundaryAmount(delta);
        // The same sign now and at the target means the scroll would end outside the same edge, so
        // it brakes from the start. At 30 points past the left edge, moving 10 further gives -30
        // and -40 and brakes; moving back by 30 gives a target of 0 and does not.
        if (out.x * target.x > 0.f || out.y * target.y > 0.f) {
            _autoScrollBraking = true;
            _autoScrollBrakingStartPosition = _autoScrollStartPosition;
        }
    }
}

void ScrollView::startAutoScrollTo(const Vec2& destination, float timeInSec, bool attenuated) {
    startAutoScroll(destination - _innerContainer->getPosition(), timeInSec, attenuated);
}

void ScrollView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) {
    // The duration is the fourth root of a fifth of the speed, so it grows slowly: 80 points per
    // second lasts 2 seconds, and 1280 lasts 4.
    const float time = std::sqrt(std::sqrt(initialVelocity.length() / 5.f));
    startAutoScroll(deltaMove, time, true);
}

bool ScrollView::isAutoScrollBrakeNeeded() {
    // Once begun, braking lasts until the next startAutoScroll resets it.
    if (_autoScrollBraking) return true;
    const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
    if (!isOut(out)) {
        _autoScrollCurrentlyOutOfBoundary = false;
        return false;
    }
    // The scroll began outside and is on its way in, as a bounce back is. Braking it would slow
    // the return.
    if (_autoScrollCurrentlyOutOfBoundary) return false;
    _autoScrollCurrentlyOutOfBoundary = true;
    _autoScrollBraking = true;
    // The edge has just been crossed. Distances from this point on are shortened by
    // stepAutoScroll.
    _autoScrollBrakingStartPosition = _innerContainer->getPosition();
    return true;
}

float ScrollView::getAutoScrollStopEpsilon() const { return FLT_EPSILON; }

void ScrollView::stepAutoScroll(float dt) {
    if (!_autoScrolling) return;
    const float factor = isAutoScrollBrakeNeeded() ? kBrakingFactor : 1.f;
    // Braking divides by 0.05, so a frame of 0.016 seconds counts as 0.32 and the overshoot ends
    // quickly.
    _autoScrollAccumulatedTime += dt / factor;

    // A zero duration (or a zero first frame) would divide 0 by 0: arrive at once.
    float percentage =
        _autoScrollTotalTime > 0.f ? std::min(_autoScrollAccumulatedTime / _autoScrollTotalTime, 1.f) : 1.f;
    if (_autoScrollAttenuate) percentage = quinticEaseOut(percentage);

    const float epsilon = getAutoScrollStopEpsilon();
    Vec2 newPosition = _autoScrollStartPosition + _autoScrollTargetDelta * percentage;
    bool reachedEnd = std::fabs(percentage - 1.f) <= epsilon;
    // Lands exactly on the target instead of a rounded point next to it.
    if (reachedEnd) newPosition = _autoScrollStartPosition + _autoScrollTargetDelta;

    if (_bounceEnabled) {
        // Shrinks the part beyond the braking point: 200 points past it become 10. Without braking
        // the factor is 1 and the position is unchanged.
        newPosition = _autoScrollBrakingStartPosition + (newPosition - _autoScrollBrakingStartPosition) * factor;
    } else {
        const Vec2 out = getOutOfBoundaryAmount(newPosition - _innerContainer->getPosition());
        if (isOut(out)) {
            // Without bounce the scroll stops exactly at the edge and ends there, even if time is
            // left.
            newPosition += out;
            reachedEnd = true;
        }
    }

    if (reachedEnd) {
        // Cleared before the move below, which may start a bounce back and set the flag again;
        // clearing it afterwards would cancel that bounce.
        _autoScrolling = false;
        dispatchEvent(EventType::AUTOSCROLL_ENDED);
    }
    moveInnerContainer(newPosition - _innerContainer->getPosition(), reachedEnd);
}

// --- Requested scrolls and jumps ---------------------------------------------

Vec2 ScrollView::edgeTarget(bool left, bool right, bool bottom, bool top) const {
    // Starting from the current position leaves an axis without a requested edge where it is.
    Vec2 target = _innerContainer->getPosition();
    const Size inner = _innerContainer->getContentSize();
    if (left) target.x = 0.f;
    // A 300-wide view with a 1000-wide container reaches its right end at x = -700.
    if (right) target.x = nodeState().contentSize.width - inner.width;
    if (bottom) target.y = 0.f;
    if (top) target.y = nodeState().contentSize.height - inner.height;
    return target;
}

void ScrollView::jumpTo(const Vec2& target) {
    // Stops a running scroll without an AUTOSCROLL_ENDED event; otherwise the next update would
    // pull the container away from the target.
    _autoScrolling = false;
    moveInnerContainer(target - _innerContainer->getPosition(), true);
}

void ScrollView::scrollToBottom(float timeInSec, bool attenuated) {
    startAutoScrollTo(edgeTarget(false, false, true, false), timeInSec, attenuated);
}
void ScrollView::scrollToTop(float timeInSec, bool attenuated) {
    startAutoScrollTo(edgeTarget(false, false, false, true), timeInSec, attenuated);
}
void ScrollView::scrollToLeft(float timeInSec, bool attenuated) {
    startAutoScrollTo(edgeTarget(true, false, false, false), timeInSec, attenuated);
}
void ScrollView::scrollToRight(float timeInSec, bool attenuated) {
    startAutoScrollTo(edgeTarget(false, true, false, false), timeInSec, attenuated);
}
void ScrollView::scrollToTopLeft(float timeInSec, bool attenuated) {
    // Corner scrolls need both axes, so in any other direction the request is ignored.
    if (_direction != Direction::BOTH) return;
    startAutoScrollTo(edgeTarget(true, false, false, true), timeInSec, attenuated);
}
void ScrollView::scrollToTopRight(float timeInSec, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    startAutoScrollTo(edgeTarget(false, true, false, true), timeInSec, attenuated);
}
void ScrollView::scrollToBottomLeft(float timeInSec, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    startAutoScrollTo(edgeTarget(true, false, true, false), timeInSec, attenuated);
}
void ScrollView::scrollToBottomRight(float timeInSec, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    startAutoScrollTo(edgeTarget(false, true, true, false), timeInSec, attenuated);
}

namespace {

// 0 percent is the top and 100 the bottom. For heights of 300 and 1000, minY is -700, and 25
// percent gives -700 + 175 = -525.
float verticalPercentTarget(float viewHeight, float innerHeight, float percent) {
    const float minY = viewHeight - innerHeight;
    return minY - minY * percent / 100.f;
}

// 0 percent is the left end: for widths of 300 and 1000, 25 percent gives 700 * 25 / -100 = -175.
float horizontalPercentTarget(float viewWidth, float innerWidth, float percent) {
    return (innerWidth - viewWidth) * percent / -100.f;
}

} // namespace

// The percentage is not clamped here, so 150 aims beyond the bottom edge, and the bounce or edge
// handling of the scroll deals with the excess.
void ScrollView::scrollToPercentVertical(float percent, float timeInSec, bool attenuated) {
    const Vec2 position = _innerContainer->getPosition();
    const float y = verticalPercentTarget(nodeState().contentSize.height, getInnerContainerSize().height, percent);
    startAutoScrollTo(Vec2(position.x, y), timeInSec, attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated) {
    const Vec2 position = _innerContainer->getPosition();
    const float x = horizontalPercentTarget(nodeState().contentSize.width, getInnerContainerSize().width, percent);
    startAutoScrollTo(Vec2(x, position.y), timeInSec, attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Vec2& percent, float timeInSec, bool attenuated) {
    if (_direction != Direction::BOTH) return;
    const Size inner = getInnerContainerSize();
    startAutoScrollTo(Vec2(horizontalPercentTarget(nodeState().contentSize.width, inner.width, percent.x),
                           verticalPercentTarget(nodeState().contentSize.height, inner.height, percent.y)),
                      timeInSec, attenuated);
}

void ScrollView::jumpToBottom() { jumpTo(edgeTarget(false, false, true, false)); }
void ScrollView::jumpToTop() { jumpTo(edgeTarget(false, false, false, true)); }
void ScrollView::jumpToLeft() { jumpTo(edgeTarget(true, false, false, false)); }
void ScrollView::jumpToRight() { jumpTo(edgeTarget(false, true, false, false)); }
void ScrollView::jumpToTopLeft() {
    if (_direction == Direction::BOTH) jumpTo(edgeTarget(true, false, false, true));
}
void ScrollView::jumpToTopRight() {
    if (_direction == Direction::BOTH) jumpTo(edgeTarget(false, true, false, true));
}
void ScrollView::jumpToBottomLeft() {
    if (_direction == Direction::BOTH) jumpTo(edgeTarget(true, false, true, false));
}
void ScrollView::jumpToBottomRight() {
    if (_direction == Direction::BOTH) jumpTo(edgeTarget(false, true, true, false));
}

// Uses the same target as scrollToPercentVertical but moves there at once.
void ScrollView::jumpToPercentVertical(float percent) {
    const Vec2 position = _innerContainer->getPosition();
    jumpTo(Vec2(position.x,
                verticalPercentTarget(nodeState().contentSize.height, getInnerContainerSize().height, percent)));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    const Vec2 position = _innerContainer->getPosition();
    jumpTo(Vec2(horizontalPercentTarget(nodeState().contentSize.width, getInnerContainerSize().width, percent),
                position.y));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent) {
    if (_direction != Direction::BOTH) return;
    const Size inner = getInnerContainerSize();
    jumpTo(Vec2(horizontalPercentTarget(nodeState().contentSize.width, inner.width, percent.x),
                verticalPercentTarget(nodeState().contentSize.height, inner.height, percent.y)));
}

// --- Touch -------------------------------------------------------------------

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    RetainGuard guard(this);
    const bool claimed = Layout::onTouchBegan(touch, event);
    // A touch that interceptTouchEvent already took over from a child is left alone here, so one
    // finger is not processed twice.
    if (!_isInterceptTouch && _hitted) handlePressLogic(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    RetainGuard guard(this);
    Layout::onTouchMoved(touch, event);
    if (!_isInterceptTouch) handleMoveLogic(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    RetainGuard guard(this);
    Layout::onTouchEnded(touch, event);
    if (!_isInterceptTouch) handleReleaseLogic(touch);
    // Interception lasts for one touch; the next one starts with the flag cleared.
    _isInterceptTouch = false;
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    RetainGuard guard(this);
    Layout::onTouchCancelled(touch, event);
    if (!_isInterceptTouch) handleReleaseLogic(touch);
    _isInterceptTouch = false;
}

void ScrollView::handlePressLogic(Touch* /*touch*/) {
    _bePressed = true;
    // A press catches moving content at once, without an AUTOSCROLL_ENDED event.
    _autoScrolling = false;
    _touchMovePreviousTime = _frameClock;
    // Old samples are dropped so that an earlier drag cannot add to this one's release speed.
    _touchMoveDisplacements.clear();
    _touchMoveTimeDeltas.clear();
    if (_verticalScrollBar) _verticalScrollBar->onTouchBegan();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchBegan();
}

// Needs the camera of the hit, and both locations must pass the hit test. On false the callers
// drop the movement, so the output points must not be used.
bool ScrollView::calculateCurrAndPrevTouchPoints(Touch* touch, Vec3* currPt, Vec3* prevPt) {
    if (!_hittedByCamera) return false;
    if (!hitTest(touch->getLocation(), _hittedByCamera, currPt)) return false;
    return hitTest(touch->getPreviousLocation(), _hittedByCamera, prevPt);
}

void ScrollView::handleMoveLogic(Touch* touch) {
    if (!_bePressed) return;
    Vec3 current, previous;
    if (!calculateCurrAndPrevTouchPoints(touch, &current, &previous)) return;
    const Vec2 delta(current.x - previous.x, current.y - previous.y);
    RetainGuard guard(this);
    scrollChildren(delta);
    // Samples the finger's own movement, not the damped or clamped distance the container moved,
    // so the release speed follows the finger.
    gatherTouchMove(delta);
}

void ScrollView::gatherTouchMove(const Vec2& delta) {
    const float elapsed = static_cast<float>(_frameClock - _touchMovePreviousTime);
    _touchMovePreviousTime = _frameClock;
    // The moves of one frame are one step, however many events the device cut it into.
    if (elapsed == 0.f && !_touchMoveDisplacements.empty()) {
        _touchMoveDisplacements.back() += delta;
        return;
    }
    // Both queues are trimmed together, as each displacement belongs to the time at the same place
    // in the other.
    while (_touchMoveDisplacements.size() >= kVelocitySteps) {
        _touchMoveDisplacements.pop_front();
        _touchMoveTimeDeltas.pop_front();
    }
    _touchMoveDisplacements.push_back(delta);
    _touchMoveTimeDeltas.push_back(elapsed);
}

void ScrollView::handleReleaseLogic(Touch* touch) {
    // A release without a press, or a second one for the same press, does nothing here.
    if (!_bePressed) return;
    RetainGuard guard(this);
    Vec3 current, previous;
    if (calculateCurrAndPrevTouchPoints(touch, &current, &previous))
        gatherTouchMove(Vec2(current.x - previous.x, current.y - previous.y));
    _bePressed = false;

    // Returning to the edge takes precedence: inertia starts just when no bounce was needed.
    if (!startBounceBackIfNeeded()) {
        const Vec2 velocity = calculateTouchMoveVelocity();
        if (velocity != Vec2::ZERO) startAttenuatingAutoScroll(velocity * kInertiaFactor, velocity);
    }
    if (_verticalScrollBar) _verticalScrollBar->onTouchEnded();
    if (_horizontalScrollBar) _horizontalScrollBar->onTouchEnded();
    // _scrolling is set by actual movement, so a plain tap sends no SCROLLING_ENDED. Inertia may
    // still be running after this event and reports its own end.
    if (_scrolling) {
        _scrolling = false;
        dispatchEvent(EventType::SCROLLING_ENDED);
    }
}

Vec2 ScrollView::calculateTouchMoveVelocity() const {
    float totalTime = 0.f;
    for (float t : _touchMoveTimeDeltas) totalTime += t;
    // A zero total would divide by zero, and samples spread over half a second or more mean the
    // finger was slow or resting, so there is no inertia.
    if (_touchMoveTimeDeltas.empty() || totalTime == 0.f || totalTime >= kTouchMoveTimeWindow) return Vec2::ZERO;
    Vec2 total;
    for (const Vec2& d : _touchMoveDisplacements) total += d;
    // Five steps covering 40 points in 0.08 seconds give 500 points per second.
    return Vec2(total.x / totalTime, total.y / totalTime);
}

void ScrollView::scrollChildren(const Vec2& deltaMove) {
    Vec2 real = deltaMove;
    if (_bounceEnabled) {
        const Vec2 out = getOutOfBoundaryAmount(Vec2::ZERO);
        // Halving the movement outside an edge makes the content feel as if it resists the pull.
        if (out.x != 0.f) real.x *= 0.5f;
        if (out.y != 0.f) real.y *= 0.5f;
    } else {
        // Shortens the move so that it ends at the edge: from a left edge of -10, a drag of 30
        // would reach 20, so the correction of -20 leaves 10.
        real += getOutOfBoundaryAmount(real);
    }

    bool reachedBottom = false, reachedTop = false, reachedLeft = false, reachedRight = false;
    // Judged before moving, because the move runs callbacks that may shift the container. The
    // resulting events are sent after it.
    if (real.y > 0.f) reachedBottom = _innerContainer->getBottomBoundary() + real.y >= _bottomBoundary;
    if (real.y < 0.f) reachedTop = _innerContainer->getTopBoundary() + real.y <= _topBoundary;
    if (real.x < 0.f) reachedRight = _innerContainer->getRightBoundary() + real.x <= _rightBoundary;
    if (real.x > 0.f) reachedLeft = _innerContainer->getLeftBoundary() + real.x >= _leftBoundary;

    RetainGuard guard(this);
    moveInnerContainer(real, false);
    if (real != Vec2::ZERO) processScrollingEvent();
    if (reachedBottom) dispatchEvent(EventType::SCROLL_TO_BOTTOM);
    if (reachedTop) dispatchEvent(EventType::SCROLL_TO_TOP);
    if (reachedLeft) dispatchEvent(EventType::SCROLL_TO_LEFT);
    if (reachedRight) dispatchEvent(EventType::SCROLL_TO_RIGHT);
}

void ScrollView::processScrollingEvent() {
    // SCROLLING_BEGAN is sent once per scroll, until a release or stopScroll clears the flag.
    if (!_scrolling) {
        _scrolling = true;
        dispatchEvent(EventType::SCROLLING_BEGAN);
    }
    dispatchEvent(EventType::SCROLLING);
}

float ScrollView::convertDistanceFromPointToInch(const Vec2& offset) const {
    GLView* glview = Director::getInstance()->getOpenGLView();
    const int dpi = Device::getDPI();
    // Without a view or a known density the distance counts as 0, which stays under the threshold,
    // so a child's touch is not turned into a drag.
    if (!glview || dpi <= 0) return 0.f;
    // Points times the view's scale give pixels, and pixels over dpi give inches: 20 points at
    // scale 2 on 320 dpi are 0.125 inch.
    const float x = offset.x * glview->getScaleX() / static_cast<float>(dpi);
    const float y = offset.y * glview->getScaleY() / static_cast<float>(dpi);
    return std::sqrt(x * x + y * y);
}

// Receives touches that land on a child widget, so that a drag beginning on a button, for example,
// can still scroll the view.
void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(event, sender, touch);
        return;
    }
    if (_direction == Direction::NONE) return;
    RetainGuard guard(this);
    const Vec2 location = touch->getLocation();
    switch (event) {
        case TouchEventType::BEGAN:
            // Makes the view's own touch handlers stand aside for the rest of this touch.
            _isInterceptTouch = true;
            _touchBeganPosition = location;
            handlePressLogic(touch);
            break;
        case TouchEventType::MOVED: {
            _touchMovePosition = location;
            // Measured from where the child was first touched, not from the last move, so a slow
            // drag also adds up to the threshold.
            const Vec2 d = location - sender->getTouchBeganPosition();
            Vec2 offset;
            switch (_direction) {
                case Direction::VERTICAL:
                    offset = Vec2(0.f, std::fabs(d.y));
                    break;
                case Direction::HORIZONTAL:
                    offset = Vec2(std::fabs(d.x), 0.f);
                    break;
                default:
                    offset = d;
                    break;
            }
            if (convertDistanceFromPointToInch(offset) > kChildFocusCancelOffsetInch) {
                // The touch is now a drag rather than a press on the child, so its pressed look is
                // removed.
                sender->setHighlighted(false);
                handleMoveLogic(touch);
            }
            break;
        }
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            _touchEndPosition = location;
            handleReleaseLogic(touch);
            // A swallowed touch does not go on to this view's own onTouchEnded, which would
            // otherwise clear the flag.
            if (sender->isSwallowTouches()) _isInterceptTouch = false;
            break;
    }
}

// --- Events ------------------------------------------------------------------

void ScrollView::dispatchEvent(EventType event) {
    // Held across both callbacks, as the first may remove the view while its members are still
    // needed for the second.
    retain();
    if (_eventCallback) {
        auto callback = _eventCallback; // the callback may replace itself
        callback(this, event);
    }
    if (_ccEventCallback) {
        // Copied for the same reason as above: assigning a new callback would destroy the one
        // being run.
        auto callback = _ccEventCallback;
        callback(this, static_cast<int>(event));
    }
    release();
}

// --- Cloning -----------------------------------------------------------------

Widget* ScrollView::createCloneInstance() { return ScrollView::create(); }

void ScrollView::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<ScrollView*>(widget);
    if (!model) return;
    Layout::copySpecialProperties(widget);
    setDirection(model->_direction);
    // Size first: sizing moves the container to its top-left, which would lose the
    // model's scroll position.
    setInnerContainerSize(model->getInnerContainerSize());
    setInnerContainerPosition(model->getInnerContainerPosition());
    _topBoundary = model->_topBoundary;
    _bottomBoundary = model->_bottomBoundary;
    _leftBoundary = model->_leftBoundary;
    _rightBoundary = model->_rightBoundary;
    _bePressed = model->_bePressed;
    _touchMoveDisplacements = model->_touchMoveDisplacements;
    _touchMoveTimeDeltas = model->_touchMoveTimeDeltas;
    // Copied along with the previous touch time, since just their difference has a meaning.
    _frameClock = model->_frameClock;
    _touchMovePreviousTime = model->_touchMovePreviousTime;
    _scrolling = model->_scrolling;
    _autoScrolling = model->_autoScrolling;
    _autoScrollAttenuate = model->_autoScrollAttenuate;
    _autoScrollStartPosition = model->_autoScrollStartPosition;
    _autoScrollTargetDelta = model->_autoScrollTargetDelta;
    _autoScrollTotalTime = model->_autoScrollTotalTime;
    _autoScrollAccumulatedTime = model->_autoScrollAccumulatedTime;
    _autoScrollCurrentlyOutOfBoundary = model->_autoScrollCurrentlyOutOfBoundary;
    _autoScrollBraking = model->_autoScrollBraking;
    _autoScrollBrakingStartPosition = model->_autoScrollBrakingStartPosition;
    _bounceEnabled = model->_bounceEnabled;
    _outOfBoundaryAmount = model->_outOfBoundaryAmount;
    _outOfBoundaryAmountDirty = model->_outOfBoundaryAmountDirty;
    // Assigned after the sizing and positioning above, which send events that the model's listener
    // should not receive for the clone.
    _eventCallback = model->_eventCallback;
    _ccEventCallback = model->_ccEventCallback;

    // Comes after setDirection, so any bars created here suit the copied direction.
    setScrollBarEnabled(model->_scrollBarEnabled);
    if (!_scrollBarEnabled) return;
    if (_verticalScrollBar && model->_verticalScrollBar)
        _verticalScrollBar->setPositionFromCorner(model->_verticalScrollBar->getPositionFromCorner());
    if (_horizontalScrollBar && model->_horizontalScrollBar)
        _horizontalScrollBar->setPositionFromCorner(model->_horizontalScrollBar->getPositionFromCorner());
    // One bar supplies the look for both, because the view's setters treat them alike. The
    // vertical one is preferred, and fixed defaults apply if the model has neither.
    ScrollViewBar* source = model->_verticalScrollBar ? model->_verticalScrollBar : model->_horizontalScrollBar;
    const float width = source ? source->getWidth() : 0.f;
    const Color3B color = source ? source->getColor() : Color3B::WHITE;
    const bool autoHide = source ? source->isAutoHideEnabled() : true;
    const float autoHideTime = source ? source->getAutoHideTime() : 0.2f;
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar}) {
        if (!bar) continue;
        bar->setWidth(width);
        bar->setColor(color);
        bar->setAutoHideEnabled(autoHide);
        bar->setAutoHideTime(autoHideTime);
    }
}

} // namespace ui
} // namespace ember
