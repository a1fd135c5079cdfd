/*
 * Decides on release whether a scrolling list turns a page or settles on the current one. Items
 * are sized to the view, and each container move refreshes the current index from the item at the
 * centre. A release first runs the scroll view's own logic, then its speed and direction pick the
 * target page, and that scroll replaces whatever inertia was started.
 */
#include "ember/widgets/PageView.h"

#include <new>

#include "ember/core/ObjectFactory.h"

namespace ember {
namespace ui {

namespace {

// Slower releases only re-centre the nearest page.
constexpr float kPageTurnSpeed = 500.f;
// Pages are whole points apart: a closer stop than this cannot be seen.
constexpr float kAutoScrollStopEpsilon = 0.001f;

} // namespace

PageView::PageView() = default;

PageView::~PageView() = default;

PageView* PageView::create() {
    auto* pageView = new (std::nothrow) PageView();
    if (pageView && pageView->init()) {
        pageView->autorelease();
        return pageView;
    }
    delete pageView;
    return nullptr;
}

Ref* PageView::createInstance() { return PageView::create(); }

void PageView::registerClass() { ObjectFactory::ClassInfo("PageView", &PageView::createInstance); }

std::string PageView::getDescription() const { return "PageView"; }

bool PageView::init() {
    if (!ListView::init()) return false;
    setDirection(Direction::HORIZONTAL);
    setMagneticType(MagneticType::CENTER);
    setScrollBarEnabled(false);
    return true;
}

void PageView::addPage(Widget* page) { pushBackCustomItem(page); }

void PageView::doLayout() { ListView::doLayout(); }

void PageView::setDirection(Direction direction) { ListView::setDirection(direction); }

void PageView::onSizeChanged() { ListView::onSizeChanged(); }

void PageView::onItemListChanged() { ListView::onItemListChanged(); }

void PageView::updateItemLayoutParameter(Widget* item) {
    if (!item) return;
    // Sized before the list works on the item's layout parameter, so that step sees the page at
    // its full size.
    item->setContentSize(nodeState().contentSize);
    ListView::updateItemLayoutParameter(item);
}

void PageView::moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack) {
    ScrollView::moveInnerContainer(deltaMove, canStartBounceBack);
    _currentPageIndex = getIndex(getCenterItemInCurrentView());
}

void PageView::handlePressLogic(Touch* touch) {
    ScrollView::handlePressLogic(touch);
    if (!_isTouchBegin) {
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
        _isTouchBegin = true;
    }
}

// Larger than the base value, so eased scrolls finish sooner. Quintic easing passes 0.999 at about
// three quarters of the time; on a 1000-point scroll the final snap is then at most 1 point.
float PageView::getAutoScrollStopEpsilon() const { return kAutoScrollStopEpsilon; }

void PageView::handleReleaseLogic(Touch* touch) {
    // The scroll view's release, without the list's magnetic follow-up: the page rule decides.
    ScrollView::handleReleaseLogic(touch);
    if (_items.empty()) return;

    const Vec2 velocity = flattenByDirection(calculateTouchMoveVelocity());
    Widget* current = getItem(static_cast<ssize_t>(_currentPageIndex));
    // A current index that names no page (pages removed since the last move) takes the slow path.
    if (velocity.length() < kPageTurnSpeed || !current) {
        startMagneticScroll();
        return;
    }

    const Vec2 toCurrent = flattenByDirection(calculateItemDestination(Vec2(0.5f, 0.5f), current, Vec2(0.5f, 0.5f)) -
                                              _innerContainer->getPosition());
    // Equal signs mean the flick heads back towards the current page's centre, so no page is
    // turned. With the container 120 points left of that centre, toCurrent.x is 120: a speed of
    // 800 re-centres, while -800 turns the page.
    if (velocity.x * toCurrent.x > 0.f || velocity.y * toCurrent.y > 0.f) {
        startMagneticScroll();
        return;
    }

    // Content moving left or up brings in the next page. The index is then clamped, so a flick
    // beyond the first or last page returns to it.
    int64_t index = (velocity.y > 0.f || velocity.x < 0.f) ? _currentPageIndex + 1 : _currentPageIndex - 1;
    const int64_t lastIndex = static_cast<int64_t>(_items.size()) - 1;
    if (index > lastIndex) index = lastIndex;
    if (index < 0) index = 0;
    _currentPageIndex = index;

    // The destination depends on item positions, so a pending layout is done first.
    if (_refreshViewDirty) forceDoLayout();
    scrollToItem(static_cast<ssize_t>(index), Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* PageView::createCloneInstance() { return PageView::create(); }

void PageView::copySpecialProperties(Widget* model) {
    auto* pageView = dynamic_cast<PageView*>(model);
    if (!pageView) return;
    ListView::copySpecialProperties(model);
    _ccEventCallback = pageView->_ccEventCallback;
    _currentPageIndex = pageView->_currentPageIndex;
    _isTouchBegin = pageView->_isTouchBegin;
}

} // namespace ui
} // namespace ember
