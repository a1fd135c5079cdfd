#pragma once

#include <functional>
#include <string>

#include "ember/core/Types.h"
#include "ember/widgets/AbstractCheckButton.h"

namespace ember {

class Label;

namespace ui {

class TabControl;

// A tab's header: a check button with a title that selects itself when released
// and tells its tab control. Releasing a selected header again keeps it selected.
class TabHeader : public AbstractCheckButton {
public:
    enum class EventType { SELECTED = 0, UNSELECTED = 1 };
    using ccTabHeaderSelectedCallback = std::function<void(int tabIndex, EventType type)>;

    static TabHeader* create();
    static void registerClass();

    ~TabHeader() override;
    std::string getDescription() const override;

    Label* getTitleRenderer() const { return _tabLabelRender; }
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color4B& color);
    const Color4B& getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _tabLabelFontSize; }
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;

    // 0 system font, 1 TrueType font file, 2 bitmap font file.
    int getFontType() const { return _fontType; }
    TabControl* getTabControl() const { return _tabView; }
    int getIndexInTabControl() const;

protected:
    TabHeader();

    void onSizeChanged() override;
    void initRenderer() override;
    void releaseUpEvent() override;
    void dispatchSelectEvent(bool selected) override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    friend class TabControl;

    void updateSize();
    void keepCrossHidden();

    Label* _tabLabelRender = nullptr;
    float _tabLabelFontSize = 12.f;
    TabControl* _tabView = nullptr; // not retained: the control owns the header
    ccTabHeaderSelectedCallback _tabSelectedEvent;
    int _fontType = 0;
};

} // namespace ui
} // namespace ember
