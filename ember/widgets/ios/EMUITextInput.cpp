/*
 * Holds the text of an editor, turns keyboard input into edits and draws the text as a label over
 * the running scene. Keys arrive through insertText and deleteBackward, which build a character
 * range and call the virtual replace; that asks the delegate, lets replaceText change _text and
 * refresh the label, and then reports the change. Focus works alike: becomeFirstResponder and
 * resignFirstResponder ask the delegate before the IME is attached or detached. An input must have
 * a superview before it can become first responder.
 */
#include "ember/widgets/ios/EMUITextInput.h"

#include <algorithm>
#include <cmath>

#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/widgets/ios/EMUIText.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/Label.h"

namespace ember {

EMUITextInput::~EMUITextInput() {
    // Detaches directly instead of resigning: the derived object is already gone here, so the pure
    // virtual askEnd must not be reached.
    if (_firstResponder) detachWithIME();
    if (_overlay) {
        _overlay->removeFromParent();
        _overlay->release();
    }
}

void EMUITextInput::addToSuperview(EMEAGLView* view) {
    _superview = view;
    updateOverlay();
}

void EMUITextInput::removeFromSuperview() {
    // Resigns while _superview is still set, because resigning also tells the native view to give
    // up the keyboard.
    if (_firstResponder) resignFirstResponder();
    _superview = nullptr;
    updateOverlay();
}

void EMUITextInput::updateOverlay() {
    Director* director = Director::getInstance();
    GLView* glview = director->getOpenGLView();
    bool shown = _superview && !_hidden && glview && director->getRunningScene();
    if (!shown) {
        if (_overlay) _overlay->setVisible(false);
        return;
    }
    std::string text = _text.value_or("");
    // One asterisk per character, not per byte, so "é" shows as one.
    if (_secure) text = std::string(emui::length(text), '*');
    if (!_overlay) {
        // Without a font the size is two thirds of the frame height, 20 for a height of 30; a size
        // of zero or less becomes 12.
        EMUIFont font = _font.value_or(EMUIFont{"", _frame.size.height * 2 / 3});
        _overlay = Label::createWithSystemFont(text, font.name, font.size > 0 ? font.size : 12.0f);
        if (!_overlay) return;
        // This reference keeps the label alive while it is taken out of one scene and added to
        // another; the destructor releases it.
        _overlay->retain();
    } else {
        _overlay->setString(text);
    }
    if (_overlay->getParent() != director->getRunningScene()) {
        _overlay->removeFromParent();
        director->getRunningScene()->addChild(_overlay, 1 << 20);
    }
    // View points, origin top-left, to design units, origin bottom-left.
    float contentScale = _superview->contentScaleFactor() > 0 ? _superview->contentScaleFactor() : 1.0f;
    const Rect& port = glview->getViewPortRect();
    float inset = textInset();
    float x = ((_frame.origin.x + inset) * contentScale - port.origin.x) / glview->getScaleX();
    float midY = (_frame.origin.y + _frame.size.height / 2) * contentScale;
    // Flips the vertical axis: with a frame size 640 high, a midpoint at 240, a scale of 2 and no
    // viewport offset, y is (640 - 240) / 2 = 200.
    float y = (glview->getFrameSize().height - midY - port.origin.y) / glview->getScaleY();
    _overlay->setAnchorPoint(Vec2(0, 0.5f));
    _overlay->setPosition(Vec2(x, y));
    if (_textColor) _overlay->setTextColor(Color4B(*_textColor));
    _overlay->setVisible(true);
}

bool EMUITextInput::becomeFirstResponder() {
    if (_firstResponder) return true;
    if (!_superview || !askBegin()) return false;
    if (!attachWithIME()) return false;
    _firstResponder = true;
    _superview->becomeFirstResponder();
    return true;
}

bool EMUITextInput::resignFirstResponder() {
    if (!_firstResponder) return true;
    if (!askEnd()) return false;
    // Cleared before the IME and the native view are told, so a call that comes back from either
    // returns at once.
    _firstResponder = false;
    detachWithIME();
    if (_superview) _superview->resignFirstResponder();
    return true;
}

bool EMUITextInput::hasMarkedText() const { return _firstResponder && _superview && _superview->markedText(); }

// A distance in view points that updateOverlay's conversion turns into 5 design units: with a
// design scale of 3 and a content scale of 2 it is 7.5, and 7.5 * 2 / 3 = 5.
float EMUITextInput::textInset() {
    float scaleX = 1.0f;
    float contentScale = 1.0f;
    if (GLView* glview = Director::getInstance()->getOpenGLView()) {
        scaleX = glview->getScaleX();
        if (auto* view = static_cast<EMEAGLView*>(glview->getEAGLView())) contentScale = view->contentScaleFactor();
    }
    if (contentScale <= 0) contentScale = 1.0f;
    return 5.0f * scaleX / contentScale;
}

Rect EMUITextInput::textRectForBounds(const Rect& bounds) const {
    float inset = textInset();
    return Rect(bounds.origin.x + inset, bounds.origin.y + inset, std::max(0.0f, bounds.size.width - 2 * inset),
                std::max(0.0f, bounds.size.height - 2 * inset));
}

void EMUITextInput::replaceText(EMUITextRange range, const std::string& replacement) {
    std::string text = _text.value_or("");
    // The range counts characters, while std::string counts bytes. In "aé" a range at 1 of length
    // 1 becomes bytes 1 to 3; positions past the end stop at the end.
    size_t begin = emui::byteOffset(text, range.location);
    size_t end = emui::byteOffset(text, range.location + range.length);
    text.replace(begin, end - begin, replacement);
    _text = text;
    updateOverlay();
}

void EMUITextInput::insertText(const char* text, size_t length) {
    std::string typed(text, length);
    // Only a lone line break counts as the return key; one inside longer text is inserted with it.
    if (typed == "\n") {
        returnKey();
        return;
    }
    replace({emui::length(_text.value_or("")), 0}, typed);
}

void EMUITextInput::deleteBackward() {
    size_t count = emui::length(_text.value_or(""));
    // Stops before count - 1 could wrap around, and without asking the delegate.
    if (count == 0) return;
    replace({count - 1, 1}, "");
}

const std::string& EMUITextInput::getContentText() {
    // Static because the caller gets a reference; the next call, on any input, overwrites it.
    static std::string content;
    content = _text.value_or("");
    return content;
}

// One-line field.

Rect EMUISingleLineTextField::placeholderRectInRect(const Rect& rect) const {
    float textHeight = placeholderFont ? placeholderFont->size : 0.0f;
    // For a rect 31 high and a font of 20, half of 11 rounds up to 6, which leaves a height of 25.
    float dy = std::ceil(std::max(rect.size.height - textHeight, 0.0f) / 2);
    return Rect(rect.origin.x, rect.origin.y + dy, rect.size.width, rect.size.height - dy);
}

bool EMUISingleLineTextField::replace(EMUITextRange range, const std::string& replacement) {
    if (_delegate && !_delegate->textFieldShouldChangeCharactersInRange(this, range, replacement)) return false;
    replaceText(range, replacement);
    if (_editingChanged) _editingChanged(this);
    return true;
}

bool EMUISingleLineTextField::askBegin() { return !_delegate || _delegate->textFieldShouldBeginEditing(this); }

bool EMUISingleLineTextField::askEnd() { return !_delegate || _delegate->textFieldShouldEndEditing(this); }

void EMUISingleLineTextField::returnKey() {
    // The answer is not used and no line break is added, so ending the edit is up to the delegate.
    if (_delegate) _delegate->textFieldShouldReturn(this);
}

// Multi-line view.

EMUIPlaceholderLabel& EMUIMultilineTextField::placeHolderLabel() {
    if (!_label) {
        float inset = textInset();
        _label = std::make_unique<EMUIPlaceholderLabel>();
        _label->frame = Rect(inset, inset, frame().size.width - 2 * inset, 0);
        _label->font = emui_font();
        _label->textColor = Color4F(0.667f, 0.667f, 0.667f, 1.0f);
        _label->alpha = 0;
    }
    return *_label;
}

void EMUIMultilineTextField::emui_setText(const std::optional<std::string>& text) {
    EMUITextInput::emui_setText(text);
    textChanged();
}

std::optional<std::string> EMUIMultilineTextField::emui_placeholder() const {
    if (!_label) return std::nullopt;
    return _label->text;
}

void EMUIMultilineTextField::emui_setPlaceholder(const std::optional<std::string>& placeholder) {
    EMUIPlaceholderLabel& label = placeHolderLabel();
    label.text = placeholder.value_or("");
    // Sized to fit: one line of its font per line of text.
    size_t lines = label.text.empty() ? 0 : 1 + std::count(label.text.begin(), label.text.end(), '\n');
    // Two lines in a font of 20 make the label 40 high; an empty placeholder makes it 0.
    label.frame.size.height = label.font ? label.font->size * lines : 0;
    textChanged();
}

std::optional<Color4F> EMUIMultilineTextField::emui_placeholderTextColor() const {
    if (!_label) return std::nullopt;
    return _label->textColor;
}

void EMUIMultilineTextField::emui_setPlaceholderTextColor(const std::optional<Color4F>& color) {
    if (color) placeHolderLabel().textColor = *color;
}

std::optional<EMUIFont> EMUIMultilineTextField::emui_placeholderFont() const {
    if (!_label) return std::nullopt;
    return _label->font;
}

void EMUIMultilineTextField::emui_setPlaceholderFont(const std::optional<EMUIFont>& font) {
    placeHolderLabel().font = font;
}

void EMUIMultilineTextField::textChanged() {
    if (!_label || _label->text.empty()) return;
    _label->alpha = _text.value_or("").empty() ? 1.0f : 0.0f;
}

bool EMUIMultilineTextField::replace(EMUITextRange range, const std::string& replacement) {
    if (_delegate && !_delegate->textViewShouldChangeTextInRange(this, range, replacement)) return false;
    replaceText(range, replacement);
    // The placeholder is updated before the delegate hears of the change; if the delegate then
    // sets a shorter text, emui_setText updates it again.
    textChanged();
    if (_delegate) _delegate->textViewDidChange(this);
    return true;
}

bool EMUIMultilineTextField::askBegin() { return !_delegate || _delegate->textViewShouldBeginEditing(this); }

bool EMUIMultilineTextField::askEnd() { return !_delegate || _delegate->textViewShouldEndEditing(this); }

// Calls replace directly, since insertText would send the line break back here. The delegate can
// still refuse it.
void EMUIMultilineTextField::returnKey() { replace({emui::length(_text.value_or("")), 0}, "\n"); }

} // namespace ember
