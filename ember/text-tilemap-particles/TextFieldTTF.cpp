/*
 * Turns keyboard input into edits of a stored UTF-8 string and shows that string, a mask or a
 * placeholder through the underlying label. Typed and deleted text is first offered to the
 * delegate, which can refuse it, and then goes through setString, which rebuilds the display,
 * colour and character count together. Setting the string directly skips the delegate. Attaching
 * and detaching go through the input-method base class, and the on-screen keyboard is switched
 * only when that reports success.
 */
#include "ember/text-tilemap-particles/TextFieldTTF.h"

#include <new>

#include "ember/platform/GLView.h"

namespace ember {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Does nothing when there is no current view, so it can be called during teardown.
void setKeyboardOpen(bool open) {
    if (GLView* view = GLView::getCurrent()) view->setIMEKeyboardState(open);
}

} // namespace

// Counts the bytes that start a character: "a€" is 61 E2 82 AC, where 82 and AC are continuation
// bytes, so the result is 2.
size_t TextFieldTTF::countCharacters(const std::string& text) {
    size_t count = 0;
    for (char c : text)
        if (!isContinuationByte(c)) ++count;
    return count;
}

// The field is autoreleased, so a caller that keeps it must retain it; null when allocation fails.
TextFieldTTF* TextFieldTTF::create() {
    auto* field = new (std::nothrow) TextFieldTTF();
    if (field) field->autorelease();
    return field;
}

TextFieldTTF::TextFieldTTF() : Label(TextHAlignment::LEFT, TextVAlignment::TOP) {}

TextFieldTTF::~TextFieldTTF() {
    // The dispatcher forgets the field; the keyboard it opened closes with it.
    if (_attached) setKeyboardOpen(false);
}

void TextFieldTTF::onExit() {
    if (_attached) detachWithIME();
    Label::onExit();
}

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (_delegate && _delegate->onVisit(this, renderer, parentTransform, parentFlags)) return;
    Label::visit(renderer, parentTransform, parentFlags);
}

// ---------------------------------------------------------------- keyboard

bool TextFieldTTF::attachWithIME() {
    bool attached = IMEDelegate::attachWithIME();
    if (attached) setKeyboardOpen(true);
    return attached;
}

bool TextFieldTTF::detachWithIME() {
    bool detached = IMEDelegate::detachWithIME();
    if (detached) setKeyboardOpen(false);
    return detached;
}

// The delegate answers true to refuse, hence the negation; without a delegate the change is
// allowed.
bool TextFieldTTF::canAttachWithIME() { return !_delegate || !_delegate->onTextFieldAttachWithIME(this); }

bool TextFieldTTF::canDetachWithIME() { return !_delegate || !_delegate->onTextFieldDetachWithIME(this); }

void TextFieldTTF::didAttachWithIME() {
    if (_attached) return;
    _attached = true;
    setString(_inputText);
}

// The flag is cleared before the redraw, which also brings up a placeholder that was changed while
// the field was attached.
void TextFieldTTF::didDetachWithIME() {
    if (!_attached) return;
    _attached = false;
    setString(_inputText);
}

// ---------------------------------------------------------------- editing

void TextFieldTTF::insertText(const char* text, size_t length) {
    if (!text) return;
    std::string inserted(text, length);
    // Only the text before the first newline is used: "ab\ncd" inserts "ab", then handles the
    // return key, and "cd" is dropped.
    const size_t newline = inserted.find('\n');
    if (newline != std::string::npos) {
        inserted.resize(newline);
        length = newline;
    }

    if (length > 0) {
        // A refusal here also skips the newline handling below, so the field stays attached.
        if (_delegate && _delegate->onTextFieldInsertText(this, inserted.c_str(), length)) return;
        _charCount += countCharacters(inserted);
        setString(_inputText + inserted);
    }

    if (newline == std::string::npos) return;
    // The return key ends the editing; the newline itself is never kept.
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void TextFieldTTF::appendString(const std::string& text) { insertText(text.c_str(), text.size()); }

void TextFieldTTF::deleteBackward() {
    const size_t length = _inputText.size();
    if (length == 0) return;

    // Steps back to the byte that starts the last character, so a multi-byte character goes as a
    // whole: for "a€" (4 bytes) start moves from 3 to 1 and 3 bytes are deleted. The bound at 0
    // stops the walk on text made only of continuation bytes.
    size_t start = length - 1;
    while (start > 0 && isContinuationByte(_inputText[start])) --start;
    const size_t deleted = length - start;

    if (_delegate && _delegate->onTextFieldDeleteBackward(this, _inputText.c_str() + start, deleted)) return;

    if (deleted >= length) {
        _inputText.clear();
        _charCount = 0;
        setString(_inputText);
        return;
    }
    setString(_inputText.substr(0, start));
}

// Callers here pass _inputText itself to refresh the display, so text may alias the member and
// must not be read after that member is changed to something else.
void TextFieldTTF::setString(const std::string& text) {
    size_t count = 0;
    std::string display;
    if (text.empty()) {
        _inputText.clear();
    } else {
        _inputText = text;
        count = countCharacters(_inputText);
        if (_secureTextEntry) {
            display.reserve(_passwordStyleText.size() * count);
            // One mask per character, not per byte: "a€" with the default mask shows two bullets.
            for (size_t i = 0; i < count; ++i) display += _passwordStyleText;
        } else {
            display = _inputText;
        }
    }

    if (!_inputText.empty()) {
        applyTextColor(_colorText);
        Label::setString(display);
    } else {
        applyTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
    _charCount = count;
}

// ---------------------------------------------------------------- looks

void TextFieldTTF::applyTextColor(const Color4B& color) {
    // The node colour has no alpha, so a bitmap font ignores the alpha given here.
    if (_currentLabelType == LabelType::BMFONT)
        Node::setColor(Color3B(color.r, color.g, color.b));
    else
        Label::setTextColor(color);
}

void TextFieldTTF::setTextColor(const Color4B& color) {
    _colorText = color;
    if (!_inputText.empty()) applyTextColor(_colorText);
}

void TextFieldTTF::setPlaceHolder(const std::string& text) {
    _placeHolder = text;
    // While attached, the new placeholder is only stored; the label takes it at the next setString
    // that leaves the text empty.
    if (_inputText.empty() && !_attached) {
        applyTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
}

void TextFieldTTF::setPlaceHolderColor(const Color3B& color) { setPlaceHolderColor(Color4B(color, 255)); }

void TextFieldTTF::setPlaceHolderColor(const Color4B& color) {
    _colorSpaceHolder = color;
    if (_inputText.empty()) applyTextColor(_colorSpaceHolder);
}

void TextFieldTTF::setSecureTextEntry(bool value) {
    if (_secureTextEntry == value) return;
    _secureTextEntry = value;
    setString(_inputText);
}

void TextFieldTTF::setPasswordTextStyle(const std::string& text) {
    // An empty mask is ignored, since it would make typed text in secure entry show as nothing.
    if (text.empty() || text == _passwordStyleText) return;
    _passwordStyleText = text;
    setString(_inputText);
}

} // namespace ember
