/*
 * Scrolls content by moving one inner container, driven either by a touch or by a timed scroll.
 * The press, move and release handlers work on a touch, and the recorded displacements and times
 * give the speed a glide starts with. A timed scroll is held as a start position, a delta and an
 * elapsed time, and advances by frame time. Both routes share the container's position and the
 * cached amount by which it lies past its boundaries, and both report through a single callback.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "ember/widgets/Layout.h"

namespace ember {

// Declared here in ember, outside ui, because inside ui the name would stand for a different type.
// The header uses it only through pointers, so a source file that reads a touch needs the full
// definition.
class Touch;

namespace ui {

class ScrollViewBar;

// The scrolling container: a fixed window onto an inner container that the finger
// drags, with inertia, optional bouncing past the ends, scrolls and jumps on request,
// fading scroll bars, and takeover of drags that begin on child widgets.
class ScrollView : public Layout {
public:
    // The values work as bits: VERTICAL 1 and HORIZONTAL 2 combine to BOTH 3. A scoped enum has no
    // bitwise operators, so a bit test needs a cast to an integer first.
    enum class Direction { NONE = 0, VERTICAL = 1, HORIZONTAL = 2, BOTH = 3 };
    enum class EventType {
        // Numbers are written out, so reordering the lines changes no value. The four bounce
        // events follow the order of MoveDirection from 5 upwards: LEFT is 2 there, and 5 + 2
        // gives BOUNCE_LEFT, 7.
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM = 1,
        SCROLL_TO_LEFT = 2,
        SCROLL_TO_RIGHT = 3,
        SCROLLING = 4,
        BOUNCE_TOP = 5,
        BOUNCE_BOTTOM = 6,
        BOUNCE_LEFT = 7,
        BOUNCE_RIGHT = 8,
        CONTAINER_MOVED = 9,
        SCROLLING_BEGAN = 10,
        SCROLLING_ENDED = 11,
        AUTOSCROLL_ENDED = 12,
    };
    // Edges for isOutOfBoundary.
    enum class MoveDirection { TOP = 0, BOTTOM = 1, LEFT = 2, RIGHT = 3 };

    using ccScrollViewCallback = std::function<void(Ref*, EventType)>;

    // The constructor is protected, so code outside the class hierarchy obtains a view here.
    static ScrollView* create();
    // Registers "ScrollView" with the object factory; the program calls it at start-up.
    static void registerClass();

    ~ScrollView() override;
    std::string getDescription() const override;

    // Child operations reach the inner container.
    void addChild(Node* child) override;
    // Declaring any addChild in this class hides the base overloads of that name, so each form
    // callers need has to be redeclared here.
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;
    Vector<Node*>& getChildren() override;
    const Vector<Node*>& getChildren() const override;
    size_t getChildrenCount() const override;
    // Default arguments follow the static type of the pointer, not the object, so this default has
    // to agree with the one on any base declaration.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    bool init() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    // The sender is the child widget the touch belongs to. The handle methods take only a Touch,
    // so they can serve an intercepted drag as well as a direct one.
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

    void setLayoutType(Type type) override;
    Type getLayoutType() const override;

    Layout* getInnerContainer() const { return _innerContainer; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position);
    // Returns a reference, so copy the value if it is needed after the container moves again.
    const Vec2& getInnerContainerPosition() const;

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    // Sets only the flag; the call itself neither moves the container nor ends a bounce already
    // running.
    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarWidth(float width);
    void setScrollBarAutoHideEnabled(bool enabled);
    void setScrollBarAutoHideTime(float seconds);
    ScrollViewBar* getVerticalScrollBar() const { return _verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return _horizontalScrollBar; }

    bool isScrolling() const { return _scrolling; }
    bool isAutoScrolling() const { return _autoScrolling; }

    virtual void stopScroll();
    virtual void stopAutoScroll();
    virtual void stopOverallScroll();

    virtual void scrollToBottom(float timeInSec, bool attenuated);
    virtual void scrollToTop(float timeInSec, bool attenuated);
    virtual void scrollToLeft(float timeInSec, bool attenuated);
    virtual void scrollToRight(float timeInSec, bool attenuated);
    virtual void scrollToTopLeft(float timeInSec, bool attenuated);
    virtual void scrollToTopRight(float timeInSec, bool attenuated);
    virtual void scrollToBottomLeft(float timeInSec, bool attenuated);
    virtual void scrollToBottomRight(float timeInSec, bool attenuated);
    virtual void scrollToPercentVertical(float percent, float timeInSec, bool attenuated);
    virtual void scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated);
    virtual void scrollToPercentBothDirection(const Vec2& percent, float timeInSec, bool attenuated);

    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBothDirection(const Vec2& percent);

    virtual void addEventListener(const ccScrollViewCallback& callback);

    // Public for the scroll bars and for tests.
    virtual Vec2 getOutOfBoundaryAmount(const Vec2& addition);
    // Not const, like getOutOfBoundaryAmount, so a const method cannot call either.
    bool isOutOfBoundary(MoveDirection edge);
    Vec2 flattenByDirection(const Vec2& vector) const;
    Vec2 calculateTouchMoveVelocity() const;

protected:
    ScrollView();

    void onSizeChanged() override;
    void initRenderer() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void doLayout() override;

    virtual void initScrollBar();
    virtual void removeScrollBar();

    virtual void moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack);
    // Takes a relative move, whereas startAutoScrollTo takes an absolute position. With the
    // container at y = -300, a destination of y = -100 equals a delta of +200.
    void startAutoScroll(const Vec2& deltaMove, float timeInSec, bool attenuated);
    void startAutoScrollTo(const Vec2& destination, float timeInSec, bool attenuated);
    // No duration is passed, so it has to come from the distance and the initial velocity.
    virtual void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity);
    bool isAutoScrollBrakeNeeded();
    void stepAutoScroll(float dt);
    bool startBounceBackIfNeeded();

    virtual void scrollChildren(const Vec2& deltaMove);
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);
    virtual float getAutoScrollStopEpsilon() const;

    bool calculateCurrAndPrevTouchPoints(Touch* touch, Vec3* currPt, Vec3* prevPt);
    void gatherTouchMove(const Vec2& delta);
    void processScrollingEvent();
    void dispatchEvent(EventType event);
    float convertDistanceFromPointToInch(const Vec2& offset) const;

    // The scroll target for the requested edge, with the container's other coordinate kept.
    Vec2 edgeTarget(bool left, bool right, bool bottom, bool top) const;
    // Takes an absolute container position, the kind edgeTarget returns. The flags there run left,
    // right, bottom, top, so the top right corner is edgeTarget(false, true, false, true).
    void jumpTo(const Vec2& target);

    Layout* _innerContainer = nullptr;
    Direction _direction = Direction::VERTICAL;

    float _topBoundary = 0.f;
    float _bottomBoundary = 0.f;
    float _leftBoundary = 0.f;
    float _rightBoundary = 0.f;

    bool _bePressed = false;
    // Runs in step with _touchMoveTimeDeltas: entry n of each describes the same move, so add and
    // drop entries in both together. Moves of 10 and 20 units over 0.01 and 0.02 seconds give 30 /
    // 0.03 = 1000 units a second. With no entries the total time is 0 and cannot be a divisor.
    std::list<Vec2> _touchMoveDisplacements;
    std::list<float> _touchMoveTimeDeltas;
    // Seconds of the frames the view has been stepped by: a drag's speed is measured on the
    // clock its glide then runs on.
    double _frameClock = 0.0;
    // A reading of _frameClock, so two moves within one frame are 0 seconds apart. Both are
    // doubles because a float clock would stall: at 524288 seconds neighbouring floats lie 0.0625
    // apart, and adding a 0.0167 second frame rounds back to the same value.
    double _touchMovePreviousTime = 0.0;
    bool _scrolling = false;

    bool _autoScrolling = false;
    bool _autoScrollAttenuate = true;
    // Start, delta and the two times describe one scroll and have to be set together. After 0.5 of
    // 2 seconds, a quarter of the time has passed. Total time defaults to 0, so it needs a value
    // before anything is divided by it.
    Vec2 _autoScrollStartPosition;
    Vec2 _autoScrollTargetDelta;
    float _autoScrollTotalTime = 0.f;
    float _autoScrollAccumulatedTime = 0.f;
    bool _autoScrollCurrentlyOutOfBoundary = false;
    bool _autoScrollBraking = false;
    Vec2 _autoScrollBrakingStartPosition;

    bool _bounceEnabled = false;

    Vec2 _outOfBoundaryAmount;
    // Starts true so that the zero vector above is not taken for a computed result. Whatever
    // changes the container's position or size, or the boundaries, has to set it again. The cache
    // does not record an addition, so it can stand for only one fixed addition.
    bool _outOfBoundaryAmountDirty = true;

    bool _scrollBarEnabled = true;
    ScrollViewBar* _verticalScrollBar = nullptr;
    ScrollViewBar* _horizontalScrollBar = nullptr;

    // Holds one listener, not a list. Calling an empty std::function throws, so test it before
    // dispatching.
    ccScrollViewCallback _eventCallback;
};

} // namespace ui
} // namespace ember
