/*
 * Draws text from a character-map image by holding one label and fitting it to the widget's size.
 * Content comes in through setProperty(), which feeds the label, reports the label's new size to
 * the widget and marks the fit as stale. A change of the widget's size marks it too, and
 * adaptRenderers() later does the scaling and centring once for however many marks were set.
 */
#include "ember/widgets/TextAtlas.h"

#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/text-tilemap-particles/Label.h"

namespace ember {
namespace ui {

TextAtlas::TextAtlas() = default;

TextAtlas::~TextAtlas() = default;

TextAtlas* TextAtlas::create() {
    auto* text = new (std::nothrow) TextAtlas();
    if (text && text->init()) {
        text->autorelease();
        return text;
    }
    // Reached when allocation or init() failed. The object was not yet autoreleased, so it is
    // deleted by hand; deleting null does nothing.
    delete text;
    return nullptr;
}

Ref* TextAtlas::createInstance() { return TextAtlas::create(); }

void TextAtlas::registerClass() { ObjectFactory::ClassInfo("TextAtlas", &TextAtlas::createInstance); }

std::string TextAtlas::getDescription() const { return "TextAtlas"; }

void TextAtlas::initRenderer() {
    _labelAtlasRenderer = Label::create();
    // A centred anchor matches adaptRenderers(), which places the label at the middle of the
    // widget.
    _labelAtlasRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_labelAtlasRenderer, -1, -1);
}

void TextAtlas::labelContentChanged() {
    updateContentSizeWithTextureSize(_labelAtlasRenderer->getContentSize());
    // New content changes the label's size, so the old scale is stale even if the widget's own
    // size stays the same.
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                            int itemHeight, const std::string& startCharMap) {
    // The arguments are kept so that copySpecialProperties() can replay this whole call on a
    // clone.
    _stringValue = stringValue;
    _charMapFileName = charMapFile;
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startCharMap = startCharMap;
    // The first byte as a signed char: a byte above 127 gives a negative code.
    const int startChar = startCharMap.empty() ? 0 : static_cast<int>(static_cast<signed char>(startCharMap[0]));
    _labelAtlasRenderer->setCharMap(charMapFile, itemWidth, itemHeight, startChar);
    _labelAtlasRenderer->setString(stringValue);
    // Comes after both label calls, so the size it reads belongs to the new map and the new
    // string.
    labelContentChanged();
}

Node* TextAtlas::getVirtualRenderer() { return _labelAtlasRenderer; }

Size TextAtlas::getVirtualRendererSize() const { return _labelAtlasRenderer->getContentSize(); }

void TextAtlas::onSizeChanged() {
    Widget::onSizeChanged();
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::adaptRenderers() {
    if (!_labelAtlasRendererAdaptDirty) return;
    Label* label = _labelAtlasRenderer;
    const Vec2 centre(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
    // Cleared ahead of the branches, so the early returns below leave the flag down as well.
    _labelAtlasRendererAdaptDirty = false;
    if (_ignoreSize) {
        label->setScale(1.f);
        label->setPosition(centre);
        return;
    }
    const Size textureSize = label->getContentSize();
    // An empty label has no size to divide by, so it gets scale 1 and keeps its position.
    if (textureSize.width <= 0.f || textureSize.height <= 0.f) {
        label->setScale(1.f);
        return;
    }
    // The axes scale independently: a 100 by 20 label in a 200 by 60 widget gets 2 across and 3
    // up, which stretches the glyphs.
    label->setScaleX(nodeState().contentSize.width / textureSize.width);
    label->setScaleY(nodeState().contentSize.height / textureSize.height);
    label->setPosition(centre);
}

Widget* TextAtlas::createCloneInstance() { return TextAtlas::create(); }

void TextAtlas::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<TextAtlas*>(widget);
    if (!model) return;
    setProperty(model->_stringValue, model->_charMapFileName, model->_itemWidth, model->_itemHeight,
                model->_startCharMap);
}

} // namespace ui
} // namespace ember
