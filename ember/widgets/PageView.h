#pragma once

#include <cstdint>
#include <string>

#include "ember/widgets/ListView.h"

namespace ember {
namespace ui {

// A list of pages as large as the view, one shown at a time: a fast enough flick
// away from the current page turns exactly one page, anything else re-centres.
class PageView : public ListView {
public:
    static PageView* create();
    // Registers "PageView" with the object factory; the program calls it at start-up.
    static void registerClass();
    static Ref* createInstance();

    ~PageView() override;
    std::string getDescription() const override;
    bool init() override;

    void addPage(Widget* page);
    int64_t getCurrentPageIndex() const { return _currentPageIndex; }

    void doLayout() override;
    void setDirection(Direction direction) override;

protected:
    PageView();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack) override;
    void handlePressLogic(Touch* touch) override;
    void handleReleaseLogic(Touch* touch) override;
    float getAutoScrollStopEpsilon() const override;
    void onItemListChanged() override;
    void updateItemLayoutParameter(Widget* item) override;

    int64_t _currentPageIndex = -1;
    bool _isTouchBegin = false;
};

} // namespace ui
} // namespace ember
