/*
 * Sets the contract between widgets, their users and their subclasses. Users call the public
 * setters and register callbacks; the setters keep the fields in step and call protected hooks,
 * where a subclass changes its drawing. The constructor is protected because a widget is ready
 * only after init, which create runs. Points and fractions of the parent are both stored, and the
 * size and position types say which of the two leads. Parents learn of touches on their children
 * through interceptTouchEvent.
 */
#pragma once

#include <functional>
#include <map>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/math/Vec2.h"
#include "ember/scene/ProtectedNode.h"
#include "ember/widgets/LayoutParameter.h"

namespace ember {

// Pointers to these types are enough for the declarations below, so their headers are not needed
// here.
class Camera;
class Event;
class EventListenerTouchOneByOne;
class GLProgramState;
class Texture2D;
class Touch;

namespace ui {

class LayoutComponent;

// The base of every control and container: enabled, bright and highlighted looks,
// the touch flow with its callbacks, sizes and positions in points or percent of
// the parent, layout parameters, focus and cloning. Drawing nodes of subclasses
// live in the protected children; widgets added by the user in the ordinary ones.
class Widget : public ProtectedNode, public LayoutParameterProtocol {
public:
    enum class FocusDirection { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    enum class PositionType { ABSOLUTE = 0, PERCENT = 1 };
    enum class SizeType { ABSOLUTE = 0, PERCENT = 1 };
    enum class TouchEventType { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELED = 3 };
    enum class TextureResType { LOCAL = 0, PLIST = 1 };
    enum class BrightStyle { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };

    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;
    using ccWidgetEventCallback = std::function<void(Ref*, int)>;
    using FocusChangedCallback = std::function<void(Widget*, Widget*)>;

    static Widget* create();

    ~Widget() override;
    std::string getDescription() const override;

    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    using Node::setPosition;
    void setPosition(const Vec2& position) override;
    void setContentSize(const Size& contentSize) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;
    bool init() override;

    // State
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setHighlighted(bool highlight);
    bool isHighlighted() const { return _highlight; }
    BrightStyle getBrightStyle() const { return _brightStyle; }
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    bool isSwallowTouches() const;
    void setSwallowTouches(bool swallow);
    // Read only on the touched widget. The default interceptTouchEvent passes events further up
    // without looking at the flag of the widgets in between.
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    void updateChildrenDisplayedRGBA();

    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    static GLProgramState* getNormalGLProgramState(Texture2D* texture);
    static GLProgramState* getGrayGLProgramState(Texture2D* texture);

    // Callbacks
    void addTouchEventListener(const ccWidgetTouchCallback& callback);
    void addClickEventListener(const ccWidgetClickCallback& callback);
    virtual void addWidgetEventListener(const ccWidgetEventCallback& callback);

    // Flip
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }

    // Size
    virtual void setSize(const Size& size);
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return _sizeType; }
    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent();
    const Size& getCustomSize() const { return _customSize; }
    virtual const Size& getLayoutSize() { return nodeState().contentSize; }
    // While set, setContentSize keeps the size it is given even with _ignoreSize on. Changing the
    // flag does not resize the widget by itself.
    void setUnifySizeEnabled(bool enabled) { _unifySize = enabled; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    // While set, percentages go to the layout component, and onEnter and onSizeChanged no longer
    // settle sizes and positions. Values already stored are not carried over.
    void setLayoutComponentEnabled(bool enabled) { _usingLayoutComponent = enabled; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    void updateSizeAndPosition();
    void updateSizeAndPosition(const Size& parentSize);
    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;

    // Position
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent();
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }

    // Touch
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const;
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    bool isClippingParentContainsPoint(const Vec2& point);
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    static Widget* getAncestorWidget(Node* node);

    // Layout parameters
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const override;

    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    virtual Node* getVirtualRenderer();
    virtual Size getVirtualRendererSize() const;

    // Focus
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    bool isFocused() const { return _focused; }
    // Changes the flag alone: the shared pointer stays and nobody is told. Use requestFocus to
    // move the focus.
    void setFocused(bool focus) { _focused = focus; }
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enable) { _focusEnabled = enable; }
    void requestFocus();
    static Widget* getCurrentFocusedWidget();
    void dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus);
    void onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus);
    // Set by init to call onFocusChange, which moves the focus. A replacement takes over that job
    // for this widget, so it should call onFocusChange too.
    FocusChangedCallback onFocusChanged;

    // Override to watch touches on child widgets; call propagateTouchEvent from the override if
    // parents further up should hear of them.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    // Cloning
    Widget* clone();
    // Leaves the children alone; clone copies those in a second step.
    void copyProperties(Widget* model);

    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setCallbackName(const std::string& name) { _callbackName = name; }
    const std::string& getCallbackName() const { return _callbackName; }
    void setCallbackType(const std::string& type) { _callbackType = type; }
    const std::string& getCallbackType() const { return _callbackType; }

    LayoutComponent* getOrCreateLayoutComponent();
    void updateContentSizeWithTextureSize(const Size& size);

protected:
    Widget();

    virtual void onSizeChanged();
    // Runs inside init, before the first look hook and the first size taken from the renderer, so
    // an override must create the nodes those steps use.
    virtual void initRenderer() {}
    // The look hooks can run again with nothing changed, as when setBright repeats its value, so
    // overrides must bear repeated calls.
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    // Runs on each visit of a visible widget, so an override should do nothing costly when nothing
    // changed.
    virtual void adaptRenderers() {}
    // A subclass returns a new instance of its own type here; otherwise its clones would be plain
    // widgets.
    virtual Widget* createCloneInstance();
    // Runs after the size, position, scale, colour and callbacks are copied, but before the layout
    // parameters.
    virtual void copySpecialProperties(Widget* model) {}
    virtual void copyClonedWidgetChildren(Widget* model);

    void pushDownEvent();
    void moveEvent();
    Size getParentContentSize() const;

    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    // The size asked for, which can differ from the content size while _ignoreSize lets the
    // renderer decide.
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hitted = false;
    // Kept from the start of a touch for the hit tests of its later moves; not owned.
    const Camera* _hittedByCamera = nullptr;
    // Holds its own reference while touch is enabled.
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    // Ordered by kind, so that copying walks the kinds in a fixed order.
    std::map<int, LayoutParameter*> _layoutParameterDictionary;
    // Picks which stored parameter getLayoutParameter returns; a kind with no entry gives null.
    LayoutParameter::Type _layoutParameterType = LayoutParameter::Type::NONE;
    bool _focused = false;
    bool _focusEnabled = true;
    ccWidgetTouchCallback _touchEventCallback;
    ccWidgetClickCallback _clickEventListener;
    ccWidgetEventCallback _ccEventCallback;
    std::string _callbackType;
    std::string _callbackName;

    // Not retained: the destructor clears it when the focused widget goes away, so it never
    // outlives that widget.
    static Widget* _focusedWidget;

private:
    // Switches the look while bright; no hook runs when the style is already set.
    void setBrightStyle(BrightStyle style);
};

} // namespace ui
} // namespace ember
