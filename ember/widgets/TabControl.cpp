/*
 * Pairs headers with pages and shows one page at a time. insertTab adds both as children and links
 * the header back to the control through a callback; initAfterInsert then sizes, anchors and
 * places them. Selection from code or from a released header runs through
 * dispatchSelectedTabChanged, which switches the old tab off before the new one on. The layout
 * follows from the dock side, the header width and height, and the content size: initTabHeadersPos
 * places the headers, while initContainers works out one rectangle that the pages share and later
 * inserts reuse.
 */
#include "ember/widgets/TabControl.h"

#include <algorithm>
#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/widgets/Layout.h"

namespace ember {
namespace ui {

TabControl::TabControl() {
    setAnchorPoint(Vec2(0.f, 0.f));
    setContentSize(Size(200.f, 200.f));
}

TabControl::~TabControl() {
    // A header kept alive elsewhere must not call back into a dead control.
    for (TabItem* item : _tabItems) {
        item->header->_tabView = nullptr;
        item->header->_tabSelectedEvent = nullptr;
        delete item;
    }
    _tabItems.clear();
    _selectedItem = nullptr;
}

TabControl* TabControl::create() {
    auto* control = new (std::nothrow) TabControl();
    if (control && control->init()) {
        control->setAnchorPoint(Vec2(0.f, 0.f)); // the widget's init centres the anchor
        control->autorelease();
        return control;
    }
    delete control;
    return nullptr;
}

namespace {
Ref* createTabControlInstance() { return TabControl::create(); }
} // namespace

void TabControl::registerClass() { ObjectFactory::ClassInfo("TabControl", &createTabControlInstance); }

std::string TabControl::getDescription() const { return "TabControl"; }

void TabControl::insertTab(int index, TabHeader* header, Layout* container) {
    // An index equal to the tab count appends; a negative one, a larger one, or a null header or
    // container leaves the control as it was.
    if (index < 0 || static_cast<size_t>(index) > _tabItems.size() || !header || !container) return;
    // The draw order is container -3, resting header -2, and selected header -1 once
    // activateTabItem raises it, so headers lie over pages and the selected one over its
    // neighbours.
    addProtectedChild(container, -3, -1);
    addProtectedChild(header, -2, -1);
    _tabItems.insert(_tabItems.begin() + index, new TabItem{header, container});
    header->_tabView = this;
    // The callback holds a bare pointer to this control. The header looks up its own index at each
    // call, so tabs inserted ahead of it later don't make the callback stale.
    header->_tabSelectedEvent = [this](int tabIndex, TabHeader::EventType type) {
        dispatchSelectedTabChanged(tabIndex, type);
    };
    initAfterInsert(index);
}

void TabControl::initAfterInsert(int index) {
    TabItem* item = _tabItems[index];
    TabHeader* header = item->header;
    // The first tab selects itself; later ones start switched off, so inserting does not change
    // which tab is shown. Since _selectedItem is a pointer, inserting at 0 while tab 1 is selected
    // just makes getSelectedTabIndex return 2.
    if (_tabItems.size() == 1)
        dispatchSelectedTabChanged(0, TabHeader::EventType::SELECTED);
    else
        deactivateTabItem(item);

    header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
    header->setAnchorPoint(getHeaderAnchorWithDock());

    // Headers follow the header size while the control ignores texture sizes.
    if (header->isIgnoreContentAdaptWithSize() == _ignoreHeaderTextureSize) {
        // The two flags have opposite senses, so equal values are the mismatch: with the control's
        // default of true, a header that also says true is switched to false.
        header->ignoreContentAdaptWithSize(!_ignoreHeaderTextureSize);
        if (_ignoreHeaderTextureSize)
            header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        refitHeaderRenderers(header);
    }

    initTabHeadersPos(index);

    // A zero size means the shared page rectangle has not been worked out yet; once it has, only
    // the new container needs it applied.
    if (_containerSize.equals(Size::ZERO)) {
        initContainers();
    } else {
        item->container->setPosition(_containerPosition);
        item->container->setContentSize(_containerSize);
    }
}

TabHeader* TabControl::getTabHeader(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= _tabItems.size()) return nullptr;
    return _tabItems[index]->header;
}

Layout* TabControl::getTabContainer(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= _tabItems.size()) return nullptr;
    return _tabItems[index]->container;
}

int TabControl::indexOfTabHeader(const TabHeader* header) const {
    for (size_t i = 0; i < _tabItems.size(); ++i)
        if (_tabItems[i]->header == header) return static_cast<int>(i);
    return -1;
}

int TabControl::getSelectedTabIndex() const {
    for (size_t i = 0; i < _tabItems.size(); ++i)
        if (_tabItems[i] == _selectedItem) return static_cast<int>(i);
    return -1;
}

void TabControl::setSelectTab(int index) { dispatchSelectedTabChanged(index, TabHeader::EventType::SELECTED); }

// A SELECTED event with an index out of range clears the selection, so setSelectTab(-1) leaves no
// tab selected. An UNSELECTED event counts only for the tab that is currently selected.
void TabControl::dispatchSelectedTabChanged(int tabIndex, TabHeader::EventType eventType) {
    const bool inRange = tabIndex >= 0 && static_cast<size_t>(tabIndex) < _tabItems.size();
    if (eventType == TabHeader::EventType::SELECTED) {
        // The old tab goes off before the new one goes on: if both are the same tab, the reverse
        // order would leave it hidden.
        deactivateTabItem(_selectedItem);
        if (inRange) {
            _selectedItem = _tabItems[tabIndex];
            activateTabItem(_selectedItem);
        } else {
            _selectedItem = nullptr;
        }
    } else if (inRange && _tabItems[tabIndex] == _selectedItem) {
        deactivateTabItem(_selectedItem);
        _selectedItem = nullptr;
    }
}

void TabControl::activateTabItem(TabItem* item) {
    if (!item) return;
    reorderProtectedChild(item->header, -1);
    item->header->setScale(1.f + _currentHeaderZoom);
    item->header->setSelected(true);
    item->header->keepCrossHidden();
    item->container->setVisible(true);
}

void TabControl::deactivateTabItem(TabItem* item) {
    if (!item) return;
    reorderProtectedChild(item->header, -2);
    item->header->setScale(1.f);
    item->header->setSelected(false);
    item->container->setVisible(false);
}

// The anchor sits on the header edge that touches the page, so the selected header's zoom grows
// away from the page. Docked at the top, a header 20 high scaled by 1.1 keeps its bottom edge and
// reaches 22 up from it.
Vec2 TabControl::getHeaderAnchorWithDock() const {
    switch (_headerDockPlace) {
        case Dock::LEFT:
            return Vec2(1.f, 0.5f);
        case Dock::BOTTOM:
            return Vec2(0.5f, 1.f);
        case Dock::RIGHT:
            return Vec2(0.f, 0.5f);
        case Dock::TOP:
        default:
            return Vec2(0.5f, 0.f);
    }
}

// Positions are those of the anchor point, so they only work together with
// getHeaderAnchorWithDock. In a 200 by 200 control with 50 by 20 headers, tab 2 docked at the top
// goes to x 25 + 100 = 125, y 180; tab 1 docked left goes to x 50, y 200 - 10 - 20 = 170, since
// side tabs run downwards.
void TabControl::initTabHeadersPos(int startIndex) {
    const float W = nodeState().contentSize.width, H = nodeState().contentSize.height;
    const float w = static_cast<float>(_headerWidth), h = static_cast<float>(_headerHeight);
    for (size_t i = static_cast<size_t>(std::max(startIndex, 0)); i < _tabItems.size(); ++i) {
        const float n = static_cast<float>(i);
        Vec2 position;
        switch (_headerDockPlace) {
            case Dock::TOP:
                position = Vec2(w / 2 + n * w, H - h);
                break;
            case Dock::LEFT:
                position = Vec2(w, H - h / 2 - n * h);
                break;
            case Dock::BOTTOM:
                position = Vec2(w / 2 + n * w, h);
                break;
            case Dock::RIGHT:
                position = Vec2(W - w, H - h / 2 - n * h);
                break;
        }
        _tabItems[i]->header->setPosition(position);
    }
}

// Gives the pages what the header strip leaves and stores it for later inserts. With a 200 by 200
// control and 50 by 20 headers, TOP yields 200 by 180 at (0, 0) and LEFT yields 150 by 200 at (50,
// 0).
void TabControl::initContainers() {
    const float W = nodeState().contentSize.width, H = nodeState().contentSize.height;
    const float w = static_cast<float>(_headerWidth), h = static_cast<float>(_headerHeight);
    switch (_headerDockPlace) {
        case Dock::TOP:
            _containerPosition = Vec2(0, 0);
            _containerSize = Size(W, H - h);
            break;
        case Dock::LEFT:
            _containerPosition = Vec2(w, 0);
            _containerSize = Size(W - w, H);
            break;
        case Dock::BOTTOM:
            _containerPosition = Vec2(0, h);
            _containerSize = Size(W, H - h);
            break;
        case Dock::RIGHT:
            _containerPosition = Vec2(0, 0);
            _containerSize = Size(W - w, H);
            break;
    }
    for (TabItem* item : _tabItems) {
        item->container->setPosition(_containerPosition);
        item->container->setContentSize(_containerSize);
    }
}

void TabControl::refitHeaderRenderers(TabHeader* header) {
    header->fitBackGround();
    header->fitBackGroundSelected();
    header->fitFrontCross();
    header->fitBackGroundDisabled();
    header->fitFrontCrossDisabled();
}

void TabControl::setHeaderWidth(float width) {
    _headerWidth = static_cast<int>(width);
    if (_headerDockPlace == Dock::TOP || _headerDockPlace == Dock::BOTTOM)
        initTabHeadersPos(0);
    else
        initContainers();
}

void TabControl::setHeaderHeight(float height) {
    _headerHeight = static_cast<int>(height);
    if (_headerDockPlace == Dock::LEFT || _headerDockPlace == Dock::RIGHT)
        initTabHeadersPos(0);
    else
        initContainers();
}

// Position, anchor and page rectangle all depend on the dock side, so they change together; a new
// anchor with an old position would shift the header.
void TabControl::setHeaderDockPlace(Dock dockPlace) {
    if (_headerDockPlace == dockPlace) return;
    _headerDockPlace = dockPlace;
    initTabHeadersPos(0);
    initContainers();
    const Vec2 anchor = getHeaderAnchorWithDock();
    for (TabItem* item : _tabItems) item->header->setAnchorPoint(anchor);
}

// The zoom is added to a scale of 1, so 0.2 draws the selected header at 1.2.
void TabControl::setHeaderSelectedZoom(float zoom) {
    if (_currentHeaderZoom == zoom) return;
    _currentHeaderZoom = zoom;
    if (_selectedItem) _selectedItem->header->setScale(1.f + _currentHeaderZoom);
}

void TabControl::ignoreHeadersTextureSize(bool ignore) {
    if (_ignoreHeaderTextureSize == ignore) return;
    _ignoreHeaderTextureSize = ignore;
    for (TabItem* item : _tabItems) {
        TabHeader* header = item->header;
        header->ignoreContentAdaptWithSize(!ignore);
        if (ignore) header->setContentSize(Size(static_cast<float>(_headerWidth), static_cast<float>(_headerHeight)));
        refitHeaderRenderers(header);
    }
}

void TabControl::onSizeChanged() {
    Widget::onSizeChanged();
    initTabHeadersPos(0);
    initContainers();
}

Widget* TabControl::createCloneInstance() { return TabControl::create(); }

// Takes over the header settings but no tabs; a widget of another type changes nothing.
void TabControl::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<TabControl*>(widget);
    if (!model) return;
    Widget::copySpecialProperties(model);
    _headerWidth = model->_headerWidth;
    _headerHeight = model->_headerHeight;
    _headerDockPlace = model->_headerDockPlace;
    _currentHeaderZoom = model->_currentHeaderZoom;
}

} // namespace ui
} // namespace ember
