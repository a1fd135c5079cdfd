/*
 * Shows one of several pages, chosen through headers that the caller supplies together with the
 * pages. Each accepted insertTab call makes a TabItem, and its place in the list is the index the
 * public methods take. Selection is held as a pointer to such an item, so indexes may shift
 * without losing it; getSelectedTabIndex finds the current index by search.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/widgets/TabHeader.h"
#include "ember/widgets/Widget.h"

namespace ember {
namespace ui {

class Layout;

// Tab headers docked along one edge, each owning a container that fills the rest
// of the control; only the selected tab's container is visible, and its header is
// drawn on top, slightly enlarged.
class TabControl : public Widget {
public:
    enum class Dock { TOP = 0, LEFT = 1, BOTTOM = 2, RIGHT = 3 };

    static TabControl* create();
    static void registerClass();

    ~TabControl() override;
    std::string getDescription() const override;

    // An index past the tab count is ignored.
    void insertTab(int index, TabHeader* header, Layout* container);
    size_t getTabCount() const { return _tabItems.size(); }
    TabHeader* getTabHeader(int index) const;
    Layout* getTabContainer(int index) const;
    int indexOfTabHeader(const TabHeader* header) const;

    void setSelectTab(int index);
    int getSelectedTabIndex() const;

    void setHeaderWidth(float width);
    int getHeaderWidth() const { return _headerWidth; }
    void setHeaderHeight(float height);
    int getHeaderHeight() const { return _headerHeight; }
    void setHeaderDockPlace(Dock dockPlace);
    Dock getHeaderDockPlace() const { return _headerDockPlace; }
    void setHeaderSelectedZoom(float zoom);
    float getHeaderSelectedZoom() const { return _currentHeaderZoom; }
    void ignoreHeadersTextureSize(bool ignore);
    bool isIgnoreHeadersTextureSize() const { return _ignoreHeaderTextureSize; }

    const Vec2& getContainerPosition() const { return _containerPosition; }
    const Size& getContainerSize() const { return _containerSize; }

protected:
    TabControl();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    // Owned by _tabItems; the pointers inside refer to child nodes, which this struct does not
    // free.
    struct TabItem {
        TabHeader* header;
        Layout* container;
    };

    void dispatchSelectedTabChanged(int tabIndex, TabHeader::EventType eventType);
    void initAfterInsert(int index);
    void initTabHeadersPos(int startIndex);
    void initContainers();
    void activateTabItem(TabItem* item);
    void deactivateTabItem(TabItem* item);
    Vec2 getHeaderAnchorWithDock() const;
    void refitHeaderRenderers(TabHeader* header);

    std::vector<TabItem*> _tabItems;
    // Null when no tab is selected; otherwise one of the entries in _tabItems.
    TabItem* _selectedItem = nullptr;
    int _headerHeight = 20;
    int _headerWidth = 50;
    Dock _headerDockPlace = Dock::TOP;
    // One rectangle shared by the containers, in the control's own coordinates; initContainers
    // rewrites it after a resize or a dock change.
    Vec2 _containerPosition;
    Size _containerSize;
    // Added to 1 for the selected header's scale: 0.1 means 1.1.
    float _currentHeaderZoom = 0.1f;
    // Opposite in sense to the header's own ignoreContentAdaptWithSize flag.
    bool _ignoreHeaderTextureSize = true;
};

} // namespace ui
} // namespace ember
