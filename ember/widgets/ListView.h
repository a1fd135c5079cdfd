/*
 * Declares a scroll view that arranges its widgets as a list and can snap them to the window.
 * Adding, removing or restyling items records the change and sets a dirty flag, and doLayout does
 * the work later; the jump methods run it themselves before moving. Overrides of the scroll view's
 * hooks for release, fling and overshoot bring in the snapping, which reads item positions from
 * the last layout pass.
 */
#pragma once

#include <string>
#include <sys/types.h>

#include "ember/widgets/ScrollView.h"

namespace ember {
namespace ui {

// A forward declaration is enough, as the header only uses pointers to it.
class LinearLayoutParameter;

// A scroll view whose children are items laid out one after another along the
// scroll direction, aligned across it by the gravity and spaced by the margin; it
// can snap an item onto a point of the window after every scroll.
class ListView : public ScrollView {
public:
    // LEFT, RIGHT and CENTER_HORIZONTAL act in vertical lists, the others in horizontal ones; a
    // value for the wrong direction is ignored.
    enum class Gravity { LEFT = 0, RIGHT = 1, CENTER_HORIZONTAL = 2, TOP = 3, BOTTOM = 4, CENTER_VERTICAL = 5 };
    // BOTH_END aligns to whichever end a fling heads for, while the other values except NONE use
    // one fixed point.
    enum class MagneticType { NONE = 0, CENTER = 1, BOTH_END = 2, LEFT = 3, RIGHT = 4, TOP = 5, BOTTOM = 6 };
    // Passed to the event callback as an int.
    enum class EventType { ON_SELECTED_ITEM_START = 0, ON_SELECTED_ITEM_END = 1 };

    static ListView* create();
    // Registers "ListView" with the object factory; the program calls it at start-up.
    static void registerClass();
    static Ref* createInstance();

    ~ListView() override;
    std::string getDescription() const override;
    bool init() override;

    void pushBackCustomItem(Widget* item);
    void removeItem(ssize_t index);
    Widget* getItem(ssize_t index) const;
    // Edits through this reference set no dirty flag, so the caller must follow them with
    // requestDoLayout.
    Vector<Widget*>& getItems() { return _items; }
    // Returns -1 for null or for a widget that is not an item.
    ssize_t getIndex(Widget* item) const;

    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    // Starts a snap immediately if the list has items and the type is not NONE.
    void setMagneticType(MagneticType type);
    MagneticType getMagneticType() const { return _magneticType; }
    void setItemMargin(float margin);
    float getItemMargin() const { return _itemsMargin; }

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    // The overloads without a tag or name end up here, with the child's own name.
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

    // Marks the layout as pending; doLayout does nothing until this flag is set.
    void requestDoLayout() override;
    void doLayout() override;
    void setDirection(Direction direction) override;

    void jumpToBottom() override;
    void jumpToTop() override;
    void jumpToLeft() override;
    void jumpToRight() override;
    void jumpToTopLeft() override;
    void jumpToTopRight() override;
    void jumpToBottomLeft() override;
    void jumpToBottomRight() override;
    void jumpToPercentVertical(float percent) override;
    void jumpToPercentHorizontal(float percent) override;
    void jumpToPercentBothDirection(const Vec2& percent) override;

    // The move needed to return into the scroll range once addition has been applied; zero if it
    // stays inside.
    Vec2 getOutOfBoundaryAmount(const Vec2& addition) override;

    // Target and result are in container space; returns null for an empty list.
    Widget* getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const;
    Widget* getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) const;
    Widget* getCenterItemInCurrentView() const;
    // Both points are ratios: (0.5, 0.5) twice centres the item in the window.
    void scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint, float timeInSec);

protected:
    ListView();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) override;
    void handleReleaseLogic(Touch* touch) override;

    // An override must keep marking the overshoot stale, or limits based on former end items would
    // live on.
    virtual void onItemListChanged();
    virtual void updateItemLayoutParameter(Widget* item);

    void fitVerticalItemParameter(LinearLayoutParameter* parameter, ssize_t index) const;
    void fitHorizontalItemParameter(LinearLayoutParameter* parameter, ssize_t index) const;
    void updateInnerContainerSize();
    void selectedItemEvent(TouchEventType event);
    void startMagneticScroll();
    Vec2 calculateItemPositionWithAnchor(Widget* item, const Vec2& itemAnchorPoint) const;
    Vec2 calculateItemDestination(const Vec2& positionRatioInView, Widget* item, const Vec2& itemAnchorPoint) const;
    // Needs a valid range with firstIndex not above lastIndex, and the distances that belong to
    // those two ends.
    Widget* findClosestItem(const Vec2& targetPosition, const Vec2& itemAnchorPoint, ssize_t firstIndex,
                            float distanceFromFirst, ssize_t lastIndex, float distanceFromLast) const;
    // The window point of the magnetic type in container space.
    Vec2 magneticAnchorInContainer(const Vec2& anchor) const;

    // In display order, and limited to widgets; other child nodes are not listed.
    Vector<Widget*> _items;
    // This default acts only in horizontal lists; a vertical list leaves the items' gravity alone
    // until a matching value is set.
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    MagneticType _magneticType = MagneticType::NONE;
    float _itemsMargin = 0.f;
    // Starts true so that the first doLayout does its work without a request.
    bool _refreshViewDirty = true;
};

} // namespace ui
} // namespace ember
