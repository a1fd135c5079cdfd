/*
 * A tab's button: background and cross sprites with a text label over them. A release on an
 * unselected header turns it on in releaseUpEvent and goes on to dispatchSelectEvent, which passes
 * the header's current index to the callback set by the tab control and then calls the general
 * event callback. _fontType records which kind of font the label holds, and the size and name
 * methods branch on it, so it has to change together with the label's font.
 */
#include "ember/widgets/TabHeader.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Sprite.h"
#include "ember/platform/FontDefinition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/TabControl.h"

namespace ember {
namespace ui {

TabHeader::TabHeader() = default;

TabHeader::~TabHeader() {
    _tabLabelRender = nullptr;
    _tabView = nullptr;
    _tabSelectedEvent = nullptr;
}

TabHeader* TabHeader::create() {
    auto* header = new (std::nothrow) TabHeader();
    if (!header || !header->init()) {
        delete header;
        return nullptr;
    }
    header->keepCrossHidden();
    header->setAnchorPoint(Vec2(0.5f, 0.f));
    header->autorelease();
    return header;
}

namespace {
Ref* createTabHeaderInstance() { return TabHeader::create(); }
} // namespace

void TabHeader::registerClass() { ObjectFactory::ClassInfo("TabHeader", &createTabHeaderInstance); }

std::string TabHeader::getDescription() const { return "TabHeader"; }

void TabHeader::initRenderer() {
    _backGroundBoxRenderer = Sprite::create();
    _backGroundSelectedBoxRenderer = Sprite::create();
    _frontCrossRenderer = Sprite::create();
    _backGroundBoxDisabledRenderer = Sprite::create();
    _frontCrossDisabledRenderer = Sprite::create();
    // Sprites lie at -2 and the label at -1, so the title is drawn over the backgrounds.
    for (Sprite* sprite : {_backGroundBoxRenderer, _backGroundSelectedBoxRenderer, _frontCrossRenderer,
                           _backGroundBoxDisabledRenderer, _frontCrossDisabledRenderer})
        addProtectedChild(sprite, -2, -1);
    _tabLabelRender = Label::create();
    addProtectedChild(_tabLabelRender, -1, -1);
}

// Headers show no check mark; the base class shows it whenever the selection turns on.
void TabHeader::keepCrossHidden() {
    if (_frontCrossRenderer) _frontCrossRenderer->setVisible(false);
}

void TabHeader::setTitleText(const std::string& text) {
    if (text == getTitleText()) return;
    _tabLabelRender->setString(text);
    updateSize();
}

std::string TabHeader::getTitleText() const { return _tabLabelRender ? _tabLabelRender->getString() : ""; }

void TabHeader::setTitleColor(const Color4B& color) { _tabLabelRender->setTextColor(color); }

const Color4B& TabHeader::getTitleColor() const { return _tabLabelRender->getTextColor(); }

void TabHeader::setTitleFontSize(float size) {
    // Stored even for a bitmap font, so the size takes effect if setTitleFontName later picks
    // another kind.
    _tabLabelFontSize = size;
    if (_fontType == 1) {
        TTFConfig config = _tabLabelRender->getTTFConfig();
        config.fontSize = size;
        _tabLabelRender->setTTFConfig(config);
    } else if (_fontType == 0) {
        _tabLabelRender->setSystemFontSize(size);
    } else {
        return; // a bitmap font has its own size
    }
    updateSize();
}

// An existing file is a bitmap font if its lower-cased path contains .fnt, so Title.FNT counts
// too, and otherwise a TrueType font; a name that is no file is taken as a system font.
void TabHeader::setTitleFontName(const std::string& fontName) {
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        std::string lower = fontName;
        // The lambda takes unsigned char because tolower is undefined for most negative values,
        // which a plain char can hold for non-ASCII bytes.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find(".fnt") != std::string::npos) {
            _tabLabelRender->setBMFontFilePath(fontName, Vec2::ZERO);
            _fontType = 2;
        } else {
            TTFConfig config = _tabLabelRender->getTTFConfig();
            config.fontFilePath = fontName;
            config.fontSize = _tabLabelFontSize;
            _tabLabelRender->setTTFConfig(config);
            _fontType = 1;
        }
    } else {
        _tabLabelRender->setSystemFontName(fontName);
        if (_fontType == 1) _tabLabelRender->requestSystemFontRefresh();
        _tabLabelRender->setSystemFontSize(_tabLabelFontSize);
        _fontType = 0;
    }
    updateSize();
}

std::string TabHeader::getTitleFontName() const {
    switch (_fontType) {
        case 0:
            return _tabLabelRender->getSystemFontName();
        case 1:
            return _tabLabelRender->getTTFConfig().fontFilePath;
        default:
            return _tabLabelRender->getBMFontFilePath();
    }
}

// The size itself does not change. onSizeChanged is called directly so the label is centred again
// even if setting an equal size does nothing.
void TabHeader::updateSize() {
    const Size size = getContentSize();
    setContentSize(size);
    onSizeChanged();
}

void TabHeader::onSizeChanged() {
    AbstractCheckButton::onSizeChanged();
    if (_tabLabelRender)
        _tabLabelRender->setPosition(Vec2(nodeState().contentSize.width * 0.5f, nodeState().contentSize.height * 0.5f));
}

void TabHeader::releaseUpEvent() {
    retain(); // a callback may remove the header
    Widget::releaseUpEvent();
    if (!_isSelected) {
        setSelected(true);
        keepCrossHidden();
        dispatchSelectEvent(true);
    }
    release();
}

int TabHeader::getIndexInTabControl() const { return _tabView ? _tabView->indexOfTabHeader(this) : -1; }

// Without a control neither callback runs. A header that is not in the control's list gets index
// -1, which skips the control's callback but not the general one.
void TabHeader::dispatchSelectEvent(bool selected) {
    if (!_tabView) return;
    retain();
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    if (_tabSelectedEvent) {
        const int index = _tabView->indexOfTabHeader(this);
        if (index != -1) {
            // A copy is called, since the callback may lead to the member being cleared, as the
            // control's destructor does, and that would otherwise destroy the function while it
            // runs.
            auto callback = _tabSelectedEvent;
            callback(index, type);
        }
    }
    if (_ccEventCallback) {
        auto callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
    release();
}

Widget* TabHeader::createCloneInstance() { return TabHeader::create(); }

// _tabView is not copied, so the clone belongs to no control and dispatchSelectEvent returns at
// once until insertTab links it and replaces the callback.
void TabHeader::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<TabHeader*>(widget);
    if (!model) return;
    AbstractCheckButton::copySpecialProperties(model);
    _fontType = model->_fontType;
    _tabLabelFontSize = model->_tabLabelFontSize;
    _tabSelectedEvent = model->_tabSelectedEvent;
}

} // namespace ui
} // namespace ember
