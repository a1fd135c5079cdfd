/*
 * Shows a string in a bitmap font through one label that is stretched to the widget's size.
 * Setting the font file or the string updates the label, reports its new size to the widget and
 * marks the fit as stale; a change of the widget's size marks it as well. The work is done in
 * adaptRenderers(), so several changes before a layout pass cost one refit.
 */
#include "ember/widgets/TextBMFont.h"

#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/text-tilemap-particles/Label.h"

namespace ember {
namespace ui {

TextBMFont::TextBMFont() = default;

TextBMFont::~TextBMFont() = default;

TextBMFont* TextBMFont::create() {
    auto* text = new (std::nothrow) TextBMFont();
    if (text && text->init()) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Ref* TextBMFont::createInstance() { return TextBMFont::create(); }

void TextBMFont::registerClass() { ObjectFactory::ClassInfo("TextBMFont", &TextBMFont::createInstance); }

std::string TextBMFont::getDescription() const { return "TextBMFont"; }

void TextBMFont::initRenderer() {
    _labelBMFontRenderer = Label::create();
    addProtectedChild(_labelBMFontRenderer, -1, -1);
}

void TextBMFont::labelContentChanged() {
    updateContentSizeWithTextureSize(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::setFntFile(const std::string& fileName) {
    // An empty name is ignored, so the earlier font and stored file name stay in force.
    if (fileName.empty()) return;
    _fntFileName = fileName;
    // Size 0: the font's own size.
    _labelBMFontRenderer->setBMFontFilePath(fileName, Vec2::ZERO, 0.f);
    labelContentChanged();
}

void TextBMFont::setString(const std::string& value) {
    // The test is against the label's own text; setting the same text again costs neither a label
    // update nor a refit.
    if (value == _labelBMFontRenderer->getString()) return;
    _stringValue = value;
    _labelBMFontRenderer->setString(value);
    labelContentChanged();
}

Node* TextBMFont::getVirtualRenderer() { return _labelBMFontRenderer; }

Size TextBMFont::getVirtualRendererSize() const { return _labelBMFontRenderer->getContentSize(); }

void TextBMFont::onSizeChanged() {
    Widget::onSizeChanged();
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::adaptRenderers() {
    if (!_labelBMFontRendererAdaptDirty) return;
    Label* label = _labelBMFontRenderer;
    const Vec2 centre(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
    _labelBMFontRendererAdaptDirty = false;
    // When the widget's custom size is ignored, the label keeps its natural size and is just
    // centred.
    if (_ignoreSize) {
        label->setScale(1.f);
        label->setPosition(centre);
        return;
    }
    const Size textureSize = label->getContentSize();
    // Guards the divisions below against a label with no width or height.
    if (textureSize.width <= 0.f || textureSize.height <= 0.f) {
        label->setScale(1.f);
        return;
    }
    // A 50 by 20 label in a 100 by 30 widget is scaled by 2 across and 1.5 up.
    label->setScaleX(nodeState().contentSize.width / textureSize.width);
    label->setScaleY(nodeState().contentSize.height / textureSize.height);
    label->setPosition(centre);
}

Widget* TextBMFont::createCloneInstance() { return TextBMFont::create(); }

void TextBMFont::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<TextBMFont*>(widget);
    // A null model or one of another type leaves this widget unchanged.
    if (!model) return;
    // Both setters apply their own checks: a model without a font file leaves this widget's font
    // alone, and text already shown is not set again.
    setFntFile(model->_fntFileName);
    setString(model->_stringValue);
}

} // namespace ui
} // namespace ember
