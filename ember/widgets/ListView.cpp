/*
 * Keeps a list of item widgets, lays them out in one line inside the scroll view's inner
 * container, and snaps them to a point of the window. Changes to items, margin, gravity, size or
 * direction only mark the layout dirty; doLayout then refits each item's linear parameter, resizes
 * the container and has it place the items. Snapping works on the resulting positions: it finds
 * the item nearest the snap point and scrolls the container until the two meet. The cached
 * overshoot depends on the end items and the container, so it is marked stale when the list
 * changes and after a layout pass.
 */
#include "ember/widgets/ListView.h"

#include <new>

#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/widgets/LayoutParameter.h"

namespace ember {
namespace ui {

namespace {

// In seconds; also the duration of scrollToItem when the caller gives none.
constexpr float kMagneticScrollTime = 1.f;

// The point of an item (and of the window) that a magnetic type snaps together.
Vec2 magneticAnchorPoint(ListView::MagneticType type) {
    // Ratios of width and height with y pointing up, so TOP is y = 1 and BOTTOM is y = 0. BOTH_END
    // yields the top left corner here; startAttenuatingAutoScroll picks the end by the direction
    // of the fling instead.
    switch (type) {
        case ListView::MagneticType::CENTER:
            return Vec2(0.5f, 0.5f);
        case ListView::MagneticType::BOTH_END:
            return Vec2(0.f, 1.f);
        case ListView::MagneticType::LEFT:
            return Vec2(0.f, 0.5f);
        case ListView::MagneticType::RIGHT:
            return Vec2(1.f, 0.5f);
        case ListView::MagneticType::TOP:
            return Vec2(0.5f, 1.f);
        case ListView::MagneticType::BOTTOM:
            return Vec2(0.5f, 0.f);
        default:
            return Vec2::ZERO;
    }
}

// Exact comparison is enough for an overshoot, because getOutOfBoundaryAmount assigns an axis only
// when a limit is crossed.
bool isZero(const Vec2& v) { return v.x == 0.f && v.y == 0.f; }

} // namespace

// interceptTouchEvent reports no selection while touches are disabled, so a list starts with them
// enabled.
ListView::ListView() { setTouchEnabled(true); }

ListView::~ListView() { _items.clear(); }

ListView* ListView::create() {
    auto* list = new (std::nothrow) ListView();
    // The object joins the autorelease pool only after init succeeds; a failed one is deleted
    // directly, and delete accepts the null of a failed allocation.
    if (list && list->init()) {
        list->autorelease();
        return list;
    }
    delete list;
    return nullptr;
}

Ref* ListView::createInstance() { return ListView::create(); }

void ListView::registerClass() { ObjectFactory::ClassInfo("ListView", &ListView::createInstance); }

std::string ListView::getDescription() const { return "ListView"; }

bool ListView::init() {
    if (!ScrollView::init()) return false;
    // Goes through the override, which also selects the container's vertical layout type; setting
    // only the base direction would leave the two out of step.
    setDirection(Direction::VERTICAL);
    return true;
}

// --- Items -------------------------------------------------------------------

void ListView::pushBackCustomItem(Widget* item) {
    if (!item) {
        log("ListView: cannot push back a null item");
        return;
    }
    if (item->getParent()) {
        log("ListView: item already has a parent");
        return;
    }
    // The item is not in _items yet, so getIndex gives -1 and even a first item gets the spacing
    // margin for now; doLayout refits it with its real index.
    updateItemLayoutParameter(item);
    addChild(item);
    requestDoLayout();
}

void ListView::removeItem(ssize_t index) {
    if (index < 0 || index >= static_cast<ssize_t>(_items.size())) return;
    // removeChild takes the widget out of _items too, so the indexes of later items drop by one.
    if (Widget* item = _items.at(static_cast<size_t>(index))) removeChild(item, true);
}

Widget* ListView::getItem(ssize_t index) const {
    // The signed check comes before the cast, since -1 cast to size_t would become a huge index.
    if (index < 0 || index >= static_cast<ssize_t>(_items.size())) return nullptr;
    return _items.at(static_cast<size_t>(index));
}

ssize_t ListView::getIndex(Widget* item) const {
    // -1 means not found, and getItem and removeItem treat that index as out of range.
    if (!item) return -1;
    return _items.getIndex(item);
}

void ListView::setGravity(Gravity gravity) {
    // An unchanged value costs no layout pass.
    if (_gravity == gravity) return;
    _gravity = gravity;
    requestDoLayout();
}

void ListView::setItemMargin(float margin) {
    if (_itemsMargin == margin) return;
    _itemsMargin = margin;
    requestDoLayout();
}

void ListView::setMagneticType(MagneticType type) {
    _magneticType = type;
    // The type moves the scroll limits, so the cached overshoot must be dropped before the snap
    // below starts.
    _outOfBoundaryAmountDirty = true;
    // Snaps at once, even if the type is unchanged; with NONE or an empty list nothing moves.
    startMagneticScroll();
}

void ListView::setDirection(Direction direction) {
    switch (direction) {
        case Direction::VERTICAL:
            setLayoutType(Type::VERTICAL);
            break;
        case Direction::HORIZONTAL:
            setLayoutType(Type::HORIZONTAL);
            break;
        // Neither value names a single axis, so the container keeps its layout type, and later
        // passes leave its size and the item margins alone.
        case Direction::NONE:
        case Direction::BOTH:
            break;
        default:
            // A value outside the enum changes nothing, not even the base class direction.
            return;
    }
    ScrollView::setDirection(direction);
    // Margins and the container's summed dimension follow the direction.
    requestDoLayout();
}

// --- Children ----------------------------------------------------------------

void ListView::addChild(Node* child) {
    // A null cannot be asked for its z-order or name; it goes on to the full overload, where
    // acceptableChild logs and rejects it.
    if (!child) return addChild(child, 0, std::string());
    addChild(child, child->getLocalZOrder(), child->getName());
}

void ListView::addChild(Node* child, int localZOrder) {
    if (!child) return addChild(child, localZOrder, std::string());
    addChild(child, localZOrder, child->getName());
}

// A second parent would corrupt the tree, and a repeated item the list order.
static bool acceptableChild(Node* child) {
    if (!child) {
        log("ListView: cannot add a null child");
        return false;
    }
    if (child->getParent()) {
        log("ListView: child already has a parent");
        return false;
    }
    return true;
}

void ListView::addChild(Node* child, int localZOrder, int tag) {
    if (!acceptableChild(child)) return;
    ScrollView::addChild(child, localZOrder, tag);
    // A node that is not a widget is still added as a child, but it never becomes an item and
    // takes no part in the size or snapping sums.
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        _items.pushBack(widget);
        onItemListChanged();
        requestDoLayout();
    }
}

void ListView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!acceptableChild(child)) return;
    ScrollView::addChild(child, localZOrder, name);
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        // Items are appended whatever localZOrder says: the order of insertion decides the
        // position, and doLayout later overwrites the z-order with the index.
        _items.pushBack(widget);
        onItemListChanged();
        requestDoLayout();
    }
}

void ListView::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        // A widget that is not an item skips the list update but is still passed to the base class
        // below.
        if (_items.contains(widget)) {
            // The item leaves the list first, so that _items holds no widget that has already been
            // detached.
            _items.eraseObject(widget);
            onItemListChanged();
        }
    }
    ScrollView::removeChild(child, cleanup);
    requestDoLayout();
}

void ListView::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    // The base class drops the children; the list has to be emptied as well, or later layout
    // passes would still size and place the removed items.
    _items.clear();
    onItemListChanged();
    requestDoLayout();
}

// The limits in getOutOfBoundaryAmount use the sizes of the first and last item, which any
// insertion or removal may change.
void ListView::onItemListChanged() { _outOfBoundaryAmountDirty = true; }

// --- Layout ------------------------------------------------------------------

void ListView::requestDoLayout() { _refreshViewDirty = true; }

void ListView::doLayout() {
    if (!_refreshViewDirty) return;
    const ssize_t count = static_cast<ssize_t>(_items.size());
    for (ssize_t i = 0; i < count; ++i) {
        Widget* item = _items.at(static_cast<size_t>(i));
        // The z-order mirrors the list index, which replaces any z-order given to addChild.
        item->setLocalZOrder(static_cast<int>(i));
        // Indexes may have shifted since the last pass: if the first item was removed, its
        // successor must now lose its spacing margin.
        updateItemLayoutParameter(item);
    }
    updateInnerContainerSize();
    // Runs after the parameters and the container size are set, because the placement is based on
    // both.
    _innerContainer->forceDoLayout();
    // The container may have grown without moving: the cached overshoot is stale.
    _outOfBoundaryAmountDirty = true;
    // Cleared last, so requests raised by the steps above do not trigger a second pass.
    _refreshViewDirty = false;
}

void ListView::updateInnerContainerSize() {
    const size_t count = _items.size();
    // There is one gap fewer than items. Three items 40 high with a margin of 10 give 120 + 20 =
    // 140. The test for an empty list also keeps the unsigned count - 1 from wrapping around.
    const float margins = count > 0 ? static_cast<float>(count - 1) * _itemsMargin : 0.f;
    switch (_direction) {
        case Direction::VERTICAL: {
            float total = 0.f;
            for (Widget* item : _items) total += item->getContentSize().height;
            // Only the scroll direction is summed; the width follows the list itself, which is why
            // onSizeChanged requests a layout.
            setInnerContainerSize(Size(nodeState().contentSize.width, count > 0 ? total + margins : 0.f));
            break;
        }
        case Direction::HORIZONTAL: {
            float total = 0.f;
            for (Widget* item : _items) total += item->getContentSize().width;
            setInnerContainerSize(Size(count > 0 ? total + margins : 0.f, nodeState().contentSize.height));
            break;
        }
        default:
            break;
    }
}

void ListView::updateItemLayoutParameter(Widget* item) {
    if (!item) return;
    // Only a linear parameter places an item in the list; any other kind is left alone
    // and a linear one is supplied in its place.
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(item->getLayoutParameter());
    const bool isNew = parameter == nullptr;
    if (isNew) parameter = LinearLayoutParameter::create();
    // Gives -1 for an item that has not been added yet; the fit methods treat that like any index
    // other than 0.
    const ssize_t index = getIndex(item);
    switch (_direction) {
        case Direction::VERTICAL:
            fitVerticalItemParameter(parameter, index);
            break;
        case Direction::HORIZONTAL:
            fitHorizontalItemParameter(parameter, index);
            break;
        default:
            break;
    }
    // An existing linear parameter was edited in place above, so only a newly made one has to be
    // attached.
    if (isNew) item->setLayoutParameter(parameter);
}

void ListView::fitVerticalItemParameter(LinearLayoutParameter* parameter, ssize_t index) const {
    using G = LinearLayoutParameter::LinearGravity;
    switch (_gravity) {
        case Gravity::LEFT:
            parameter->setGravity(G::LEFT);
            break;
        case Gravity::RIGHT:
            parameter->setGravity(G::RIGHT);
            break;
        case Gravity::CENTER_HORIZONTAL:
            parameter->setGravity(G::CENTER_HORIZONTAL);
            break;
        // A gravity meant for horizontal lists leaves the item's own gravity as it was.
        default:
            break;
    }
    // The gap sits above every item but the first, matching the count - 1 gaps in
    // updateInnerContainerSize.
    parameter->setMargin(index == 0 ? Margin() : Margin(0.f, _itemsMargin, 0.f, 0.f));
}

void ListView::fitHorizontalItemParameter(LinearLayoutParameter* parameter, ssize_t index) const {
    using G = LinearLayoutParameter::LinearGravity;
    switch (_gravity) {
        case Gravity::TOP:
            parameter->setGravity(G::TOP);
            break;
        case Gravity::BOTTOM:
            parameter->setGravity(G::BOTTOM);
            break;
        case Gravity::CENTER_VERTICAL:
            parameter->setGravity(G::CENTER_VERTICAL);
            break;
        // A gravity meant for vertical lists leaves the item's own gravity as it was.
        default:
            break;
    }
    // Here the gap sits to the left of the item, again with none before the first.
    parameter->setMargin(index == 0 ? Margin() : Margin(_itemsMargin, 0.f, 0.f, 0.f));
}

void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    requestDoLayout();
}

// --- Jumps: the container first takes its final size -------------------------

void ListView::jumpToBottom() {
    // Without this a jump right after adding items would aim at the end of the old, shorter
    // container. It returns at once if no layout is pending.
    doLayout();
    ScrollView::jumpToBottom();
}

void ListView::jumpToTop() {
    doLayout();
    ScrollView::jumpToTop();
}

void ListView::jumpToLeft() {
    doLayout();
    ScrollView::jumpToLeft();
}

void ListView::jumpToRight() {
    doLayout();
    ScrollView::jumpToRight();
}

void ListView::jumpToTopLeft() {
    doLayout();
    ScrollView::jumpToTopLeft();
}

void ListView::jumpToTopRight() {
    doLayout();
    ScrollView::jumpToTopRight();
}

void ListView::jumpToBottomLeft() {
    doLayout();
    ScrollView::jumpToBottomLeft();
}

void ListView::jumpToBottomRight() {
    doLayout();
    ScrollView::jumpToBottomRight();
}

void ListView::jumpToPercentVertical(float percent) {
    doLayout();
    ScrollView::jumpToPercentVertical(percent);
}

void ListView::jumpToPercentHorizontal(float percent) {
    doLayout();
    ScrollView::jumpToPercentHorizontal(percent);
}

void ListView::jumpToPercentBothDirection(const Vec2& percent) {
    doLayout();
    ScrollView::jumpToPercentBothDirection(percent);
}

// --- Finding and scrolling to items -------------------------------------------

Vec2 ListView::calculateItemPositionWithAnchor(Widget* item, const Vec2& itemAnchorPoint) const {
    // The result is in container space: an item with its left edge at 20 and a width of 100 has
    // its middle, anchor x 0.5, at 70.
    const Size& size = item->getContentSize();
    return Vec2(item->getLeftBoundary() + size.width * itemAnchorPoint.x,
                item->getBottomBoundary() + size.height * itemAnchorPoint.y);
}

Widget* ListView::findClosestItem(const Vec2& targetPosition, const Vec2& itemAnchorPoint, ssize_t firstIndex,
                                  float distanceFromFirst, ssize_t lastIndex, float distanceFromLast) const {
    // Bisects by distance, replacing the farther end with the middle, and so relies on items lying
    // in list order. Anchors at 0, 10, 20, 30, 40 and target 28: the ends are 28 and 12 away, so
    // the range becomes 2 to 4; then 8 against 12 makes it 2 to 3; then 8 against 2 picks index 3.
    while (true) {
        if (firstIndex == lastIndex) return _items.at(static_cast<size_t>(firstIndex));
        // Two neighbours have no index between them, so the loop must end here; a tie goes to the
        // lower index.
        if (lastIndex - firstIndex == 1)
            return _items.at(static_cast<size_t>(distanceFromFirst <= distanceFromLast ? firstIndex : lastIndex));
        const ssize_t midIndex = (firstIndex + lastIndex) / 2;
        Widget* mid = _items.at(static_cast<size_t>(midIndex));
        const float distanceFromMid = targetPosition.distance(calculateItemPositionWithAnchor(mid, itemAnchorPoint));
        if (distanceFromFirst <= distanceFromLast) {
            lastIndex = midIndex;
            distanceFromLast = distanceFromMid;
        } else {
            firstIndex = midIndex;
            distanceFromFirst = distanceFromMid;
        }
    }
}

Widget* ListView::getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const {
    // findClosestItem needs at least one item, so an empty list is answered here with null.
    if (_items.empty()) return nullptr;
    const ssize_t lastIndex = static_cast<ssize_t>(_items.size()) - 1;
    const float distanceFromFirst =
        targetPosition.distance(calculateItemPositionWithAnchor(_items.front(), itemAnchorPoint));
    const float distanceFromLast =
        targetPosition.distance(calculateItemPositionWithAnchor(_items.back(), itemAnchorPoint));
    return findClosestItem(targetPosition, itemAnchorPoint, 0, distanceFromFirst, lastIndex, distanceFromLast);
}

Widget* ListView::getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView,
                                                        const Vec2& itemAnchorPoint) const {
    // Subtracting the container position turns a window point into container space: ratio 0.5 of a
    // 200 high window is 100, and with the container at y = -300 the target is 400.
    const Vec2 target = Vec2(nodeState().contentSize.width * positionRatioInView.x,
                             nodeState().contentSize.height * positionRatioInView.y) -
                        _innerContainer->getPosition();
    return getClosestItemToPosition(target, itemAnchorPoint);
}

Widget* ListView::getCenterItemInCurrentView() const {
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

Vec2 ListView::calculateItemDestination(const Vec2& positionRatioInView, Widget* item,
                                        const Vec2& itemAnchorPoint) const {
    const Vec2 inView(nodeState().contentSize.width * positionRatioInView.x,
                      nodeState().contentSize.height * positionRatioInView.y);
    // This is the container position that puts the item's anchor on the window point. With the
    // window point at 100 and the item's anchor at 400 in the container, the container must go to
    // -300.
    return inView - calculateItemPositionWithAnchor(item, itemAnchorPoint);
}

void ListView::scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) {
    scrollToItem(itemIndex, positionRatioInView, itemAnchorPoint, kMagneticScrollTime);
}

void ListView::scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                            float timeInSec) {
    Widget* item = getItem(itemIndex);
    // An index out of range, including the -1 of getIndex, is ignored silently.
    if (!item) return;
    // The destination comes from the item's current boundaries; a pending layout is not run first.
    startAutoScrollTo(calculateItemDestination(positionRatioInView, item, itemAnchorPoint), timeInSec, true);
}

// --- Magnetic scrolling -------------------------------------------------------

Vec2 ListView::magneticAnchorInContainer(const Vec2& anchor) const {
    const Vec2& container = _innerContainer->getPosition();
    return Vec2(nodeState().contentSize.width * anchor.x - container.x,
                nodeState().contentSize.height * anchor.y - container.y);
}

Vec2 ListView::getOutOfBoundaryAmount(const Vec2& addition) {
    // With these types the end items need no extra room, so the base class limits apply.
    if (_items.empty() || _magneticType == MagneticType::NONE || _magneticType == MagneticType::BOTH_END)
        return ScrollView::getOutOfBoundaryAmount(addition);
    const bool plain = isZero(addition);
    // Only the overshoot at the present position is cached; one with an addition is a forecast and
    // is worked out afresh.
    if (plain && !_outOfBoundaryAmountDirty) return _outOfBoundaryAmount;

    // The window edges move inwards so that the end items can reach the snap point.
    const Size& view = nodeState().contentSize;
    const Size& first = _items.front()->getContentSize();
    const Size& last = _items.back()->getContentSize();
    float l = 0.f, t = 0.f, r = 0.f, b = 0.f;
    switch (_magneticType) {
        case MagneticType::CENTER:
            // With a 200 high window and a first item 40 high, t is 80. If _topBoundary is 200,
            // the container's top may come down to 120, where the item spans 80 to 120 and is
            // centred at 100.
            l = (view.width - first.width) / 2.f;
            t = (view.height - first.height) / 2.f;
            r = (view.width - last.width) / 2.f;
            b = (view.height - last.height) / 2.f;
            break;
        case MagneticType::LEFT:
        case MagneticType::TOP:
            // The last item can now travel to the left or top edge, while the limits on the first
            // item's side stay unchanged.
            r = view.width - last.width;
            b = view.height - last.height;
            break;
        case MagneticType::RIGHT:
        case MagneticType::BOTTOM:
            // The mirror case: the first item can travel to the right or bottom edge.
            l = view.width - first.width;
            t = view.height - first.height;
            break;
        default:
            break;
    }
    const float leftLimit = _leftBoundary + l;
    const float rightLimit = _rightBoundary - r;
    const float topLimit = _topBoundary - t;
    const float bottomLimit = _bottomBoundary + b;

    // Per axis, the move that brings the container back to the limit it crossed; it stays zero
    // inside the range.
    Vec2 amount;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    if (left > leftLimit)
        amount.x = leftLimit - left;
    else if (right < rightLimit)
        amount.x = rightLimit - right;
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    if (top < topLimit)
        amount.y = topLimit - top;
    else if (bottom > bottomLimit)
        amount.y = bottomLimit - bottom;

    // A forecast must not overwrite the cached value for the resting position.
    if (plain) {
        _outOfBoundaryAmount = amount;
        _outOfBoundaryAmountDirty = false;
    }
    return amount;
}

void ListView::startMagneticScroll() {
    if (_items.empty() || _magneticType == MagneticType::NONE) return;
    const Vec2 anchor = magneticAnchorPoint(_magneticType);
    // The same anchor serves the window and the item, so a CENTER snap compares middle with middle
    // and a TOP snap top edge with top edge.
    Widget* item = getClosestItemToPosition(magneticAnchorInContainer(anchor), anchor);
    scrollToItem(getIndex(item), anchor, anchor, kMagneticScrollTime);
}

void ListView::handleReleaseLogic(Touch* touch) {
    ScrollView::handleReleaseLogic(touch);
    // If the base class began a scroll on release, a snap here would replace it;
    // startAttenuatingAutoScroll builds the snap into a fling instead.
    if (!_autoScrolling) startMagneticScroll();
}

void ListView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) {
    if (_items.empty() || _magneticType == MagneticType::NONE) {
        ScrollView::startAttenuatingAutoScroll(deltaMove, initialVelocity);
        return;
    }
    // Drops movement across the scroll direction before the end point is tested.
    Vec2 adjusted = flattenByDirection(deltaMove);
    // A fling that would overshoot keeps its length and is left to the base class.
    if (isZero(getOutOfBoundaryAmount(adjusted))) {
        // The fling ends inside the range: stretch or shorten it to land an item on the snap point.
        Vec2 anchor = magneticAnchorPoint(_magneticType);
        if (_magneticType == MagneticType::BOTH_END) {
            // A positive y moves the content up towards the last items, so the bottom edge is the
            // one to align; a negative y aligns the top.
            if (_direction == Direction::VERTICAL)
                anchor = adjusted.y > 0.f ? Vec2(0.5f, 0.f) : Vec2(0.5f, 1.f);
            else if (_direction == Direction::HORIZONTAL)
                anchor = adjusted.x > 0.f ? Vec2(0.f, 0.5f) : Vec2(1.f, 0.5f);
        }
        const Vec2 snap = magneticAnchorInContainer(anchor);
        // snap - adjusted is the container point that will lie under the snap point after the
        // fling. With the snap at 400 and a move of 130 that is 270; if the nearest item's anchor
        // is at 260, the move becomes 400 - 260 = 140.
        if (Widget* item = getClosestItemToPosition(snap - adjusted, anchor))
            adjusted = snap - calculateItemPositionWithAnchor(item, anchor);
    }
    ScrollView::startAttenuatingAutoScroll(adjusted, initialVelocity);
}

// --- Touches on items ---------------------------------------------------------

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // The base class goes first, because the highlight tested below shows whether it took over the
    // drag.
    ScrollView::interceptTouchEvent(event, sender, touch);
    if (event == TouchEventType::MOVED || !_touchEnabled) return;
    // A drag that the list took over has un-highlighted its sender.
    if (sender && sender->isHighlighted()) selectedItemEvent(event);
}

void ListView::selectedItemEvent(TouchEventType event) {
    // The callback may drop the last outside reference to the list; this one keeps it alive until
    // the method ends.
    retain();
    if (_ccEventCallback) {
        // Calling a copy lets the callback replace _ccEventCallback while it is still running.
        auto callback = _ccEventCallback;
        switch (event) {
            case TouchEventType::BEGAN:
                callback(this, static_cast<int>(EventType::ON_SELECTED_ITEM_START));
                break;
            case TouchEventType::ENDED:
            // A cancelled touch also reports the end, so a started selection is closed either way.
            case TouchEventType::CANCELED:
                callback(this, static_cast<int>(EventType::ON_SELECTED_ITEM_END));
                break;
            default:
                break;
        }
    }
    release();
}

// --- Cloning ------------------------------------------------------------------

Widget* ListView::createCloneInstance() { return ListView::create(); }

void ListView::copySpecialProperties(Widget* model) {
    auto* list = dynamic_cast<ListView*>(model);
    if (!list) return;
    ScrollView::copySpecialProperties(model);
    // The setters request a layout if the value differs from the one the copy already has.
    setItemMargin(list->_itemsMargin);
    setGravity(list->_gravity);
    // The snapping is part of the list's behaviour; the items arrive later, so no scroll yet.
    _magneticType = list->_magneticType;
    _outOfBoundaryAmountDirty = true;
}

void ListView::copyClonedWidgetChildren(Widget* model) {
    auto* list = dynamic_cast<ListView*>(model);
    if (!list) return;
    // Walks the items in order, so the copies keep their indexes; an item whose clone is null is
    // skipped.
    for (Widget* item : list->_items) {
        if (Widget* copy = item->clone()) pushBackCustomItem(copy);
    }
}

} // namespace ui
} // namespace ember
