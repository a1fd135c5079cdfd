/*
 * Turns touches and keyboard input into edited text and widget events. A touch attaches or
 * detaches the keyboard; the renderer then receives the input, applies the length limit and raises
 * flags, and the widget's update() turns those flags into callbacks. Text set by code meets the
 * same limit in setString(). Changes that can alter the label's size end in textChanged(), which
 * marks the layout stale for adaptRenderers().
 */
#include "ember/widgets/TextField.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/platform/FileUtils.h"
#include "ember/widgets/LabelLook.h"

namespace ember {
namespace ui {

namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx. For the pair C3 A9, C3
// masks to C0 and starts a character, while A9 masks to 80 and continues it.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `count` characters by the lead-byte rule, so that malformed bytes
// are cut like any others instead of slipping past the limit.
std::string firstCharacters(const std::string& text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        // Cuts where the next character begins, so the last one kept is whole. With count 2, the
        // bytes 61 C3 A9 62 are cut at index 3, leaving 61 C3 A9.
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

// Zero and negative lengths become 0, so an enabled limit then admits no characters. Casting -1
// directly would give a huge limit instead.
size_t limitOf(int maxLength) { return maxLength > 0 ? static_cast<size_t>(maxLength) : 0; }

bool hasBitmapFontEnding(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ending = name.substr(name.size() - 4);
    // Lower-casing makes "A.FNT" match too. The lambda takes unsigned char because std::tolower is
    // undefined for negative values other than EOF.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".fnt";
}

Ref* createTextFieldInstance() { return TextField::create(); }

} // namespace

// ---------------------------------------------------------------- renderer

UICCTextField* UICCTextField::create() {
    auto* field = new (std::nothrow) UICCTextField();
    if (field) field->autorelease();
    return field;
}

UICCTextField::UICCTextField() = default;

UICCTextField::~UICCTextField() = default;

void UICCTextField::onEnter() {
    TextFieldTTF::onEnter();
    // The field is its own delegate, and the callbacks below raise the flags. Setting it on entry
    // replaces a delegate installed earlier.
    setDelegate(this);
}

bool UICCTextField::onTextFieldAttachWithIME(TextFieldTTF*) {
    // Just noted here; the listener hears of it from TextField::update().
    _attachWithIME = true;
    return false;
}

bool UICCTextField::onTextFieldDetachWithIME(TextFieldTTF*) {
    _detachWithIME = true;
    return false;
}

bool UICCTextField::onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) {
    // A lone newline leaves before the flag is raised, so it causes no TEXT_INSERTED event.
    if (length == 1 && text && text[0] == '\n') return false;
    _insertText = true;
    // True once the enabled limit has been reached, judged by the character count before this
    // insertion.
    return _maxLengthEnabled && _charCount >= limitOf(_maxLength);
}

bool UICCTextField::onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t) {
    _deleteBackward = true;
    return false;
}

void UICCTextField::insertText(const char* text, size_t length) {
    if (!text) return;
    std::string inserted(text, length);
    // A lone newline skips the limit and goes to the base class even when the field is full.
    if (inserted != "\n" && _maxLengthEnabled) {
        const size_t max = limitOf(_maxLength);
        const size_t current = countCharacters(getString());
        if (current >= max) {
            // Nothing is added to a full field, but in password mode the masks are drawn again
            // from the unchanged text.
            if (isSecureTextEntry()) setPasswordText(getString());
            return;
        }
        if (current + countCharacters(inserted) > max) {
            // Keeps what still fits: with a limit of 5, 3 characters present and "abcd" arriving,
            // 3 + 4 exceeds 5, so "ab" goes in.
            inserted = firstCharacters(inserted, max - current);
            // The limit counts characters but the base class is given bytes, so the length must be
            // taken again after the cut.
            length = inserted.size();
        }
    }
    TextFieldTTF::insertText(inserted.c_str(), length);
}

void UICCTextField::setPasswordText(const std::string& text) {
    size_t count = countCharacters(text);
    if (_maxLengthEnabled) count = std::min(count, limitOf(_maxLength));
    std::string masks;
    // A mask may take several bytes, so the space needed is characters times the mask's byte size.
    masks.reserve(count * getPasswordTextStyle().size());
    for (size_t i = 0; i < count; ++i) masks += getPasswordTextStyle();
    // Naming Label calls its setter directly, past any override, so masks are what is shown while
    // getString() can still supply the real text.
    Label::setString(masks);
}

// ---------------------------------------------------------------- widget

TextField::TextField() = default;

TextField::~TextField() = default;

TextField* TextField::create() {
    auto* widget = new (std::nothrow) TextField();
    if (widget && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

void TextField::registerClass() { ObjectFactory::ClassInfo("TextField", &createTextFieldInstance); }

std::string TextField::getDescription() const { return "TextField"; }

bool TextField::init() {
    if (!Widget::init()) return false;
    // onTouchBegan() is what opens the keyboard, so the field needs touch from the start.
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer() {
    _textFieldRenderer = UICCTextField::create();
    addProtectedChild(_textFieldRenderer, -1, -1);
}

void TextField::onEnter() {
    Widget::onEnter();
    // update() is where the renderer's flags become events; without this call none would go out.
    scheduleUpdate();
}

bool TextField::onTouchBegan(Touch* touch, Event* event) {
    bool claimed = Widget::onTouchBegan(touch, event);
    // Read after the base call, which handles the touch first. A touch that misses the field
    // closes its keyboard, and the return value stays the base class's answer either way.
    if (_hitted) {
        if (isFocusEnabled()) requestFocus();
        _textFieldRenderer->attachWithIME();
    } else {
        detachWithIME();
    }
    return claimed;
}

void TextField::detachWithIME() { _textFieldRenderer->detachWithIME(); }

void TextField::update(float) {
    UICCTextField* renderer = _textFieldRenderer;
    // Most frames have no flag raised and end here, before the reference counting below.
    if (!renderer->getDetachWithIME() && !renderer->getAttachWithIME() && !renderer->getDeleteBackward() &&
        !renderer->getInsertText())
        return;
    // A listener may drop this field (closing its popup on DETACHED, say); the
    // later flags are still read from it, so it lives until the frame ends.
    retain();
    autorelease();
    // Events go out in a fixed order: detached, attached, deleted, inserted. The flags are plain
    // booleans, so three insertions since the last frame give one TEXT_INSERTED.
    if (renderer->getDetachWithIME()) {
        dispatchEvent(EventType::DETACHED);
        renderer->setDetachWithIME(false);
    }
    if (renderer->getAttachWithIME()) {
        dispatchEvent(EventType::ATTACHED);
        renderer->setAttachWithIME(false);
    }
    if (renderer->getDeleteBackward()) {
        // Runs ahead of the event so that the listener finds the widget's size already updated.
        textChanged();
        dispatchEvent(EventType::TEXT_DELETED);
        renderer->setDeleteBackward(false);
    }
    if (renderer->getInsertText()) {
        textChanged();
        dispatchEvent(EventType::TEXT_INSERTED);
        // Cleared after the listener returns. A listener that calls setString() on a password
        // field raises this flag again through insertText(), and clearing it here keeps that from
        // causing another event each frame.
        renderer->setInsertText(false);
    }
}

void TextField::dispatchEvent(EventType type) {
    // Holds the field for the length of the call, since the listener may drop the last other
    // reference to it.
    retain();
    if (_ccEventCallback) _ccEventCallback(this, static_cast<int>(type));
    release();
}

void TextField::textChanged() {
    _textFieldRendererAdaptDirty = true;
    updateContentSizeWithTextureSize(_textFieldRenderer->getContentSize());
}

// ---------------------------------------------------------------- text

void TextField::setString(const std::string& text) {
    // A copy is taken before the renderer is touched, so callers may pass getString(), which
    // refers to the renderer's own text.
    std::string shown = text;
    if (_textFieldRenderer->isMaxLengthEnabled()) {
        const size_t max = limitOf(_textFieldRenderer->getMaxLength());
        // With a limit of 3, "hello" becomes "hel"; text within the limit is left as it is.
        if (TextFieldTTF::countCharacters(text) > max) shown = firstCharacters(text, max);
    }
    if (_textFieldRenderer->isSecureTextEntry()) {
        // Through the typing path, so that the limit and the delegate see it like typed text.
        _textFieldRenderer->setPasswordText(shown);
        // insertText() adds to the present text, so the old text must go first or it would remain
        // and count against the limit.
        _textFieldRenderer->setString("");
        _textFieldRenderer->insertText(shown.c_str(), shown.size());
    } else {
        _textFieldRenderer->setString(shown);
    }
    textChanged();
}

const std::string& TextField::getString() const { return _textFieldRenderer->getString(); }

// Counts characters, so it can be smaller than getString().size() for text beyond ASCII.
int TextField::getStringLength() const { return _textFieldRenderer->getCharCount(); }

void TextField::setPlaceHolder(const std::string& text) {
    _textFieldRenderer->setPlaceHolder(text);
    textChanged();
}

const std::string& TextField::getPlaceHolder() const { return _textFieldRenderer->getPlaceHolder(); }

void TextField::setPlaceHolderColor(const Color3B& color) { _textFieldRenderer->setPlaceHolderColor(color); }

void TextField::setPlaceHolderColor(const Color4B& color) { _textFieldRenderer->setPlaceHolderColor(color); }

const Color4B& TextField::getPlaceHolderColor() const { return _textFieldRenderer->getPlaceHolderColor(); }

void TextField::setTextColor(const Color4B& color) { _textFieldRenderer->setTextColor(color); }

void TextField::setFontName(const std::string& name) {
    // Kept for the test further down, since _fontType is overwritten on the way.
    const int oldType = _fontType;
    // A name that matches no file is taken as a system font name.
    if (FileUtils::getInstance()->isFileExist(name)) {
        if (hasBitmapFontEnding(name)) {
            _textFieldRenderer->setBMFontFilePath(name, Vec2::ZERO, 0.0f);
            _fontType = 2;
        } else {
            // Starts from the current settings and replaces just the file and size, so the rest of
            // the configuration carries over.
            TTFConfig config = _textFieldRenderer->getTTFConfig();
            config.fontFilePath = name;
            config.fontSize = static_cast<float>(_fontSize);
            // Captured before the attempt, so that a failed load can be undone to the look the
            // field had.
            const LabelLook look = LabelLook::of(_textFieldRenderer);
            if (_textFieldRenderer->setTTFConfig(config)) {
                _fontType = 1;
            } else {
                // A damaged font file (named in the log) leaves the field's words in the system
                // font, not blank, with its area, alignment, colours and effects.
                look.giveBackInSystemFont(_textFieldRenderer, name, static_cast<float>(_fontSize));
                _fontType = 0;
            }
        }
    } else {
        _textFieldRenderer->setSystemFontName(name);
        // Tests the type being left, so it has to come before _fontType is set to 0.
        if (_fontType == 1) _textFieldRenderer->requestSystemFontRefresh();
        _fontType = 0;
    }
    // Bitmap fonts take their colour from the node, the others from the text
    // colour: entering or leaving one re-applies the colour the field shows.
    if ((oldType == 2) != (_fontType == 2)) {
        // Going from 2 to 0 or 1 resets the node colour to white, so that it no longer tints the
        // text. Going from 0 or 1 to 2 skips this and just sets the string again, and a move
        // between 0 and 1 skips the whole block.
        if (_fontType != 2) _textFieldRenderer->setColor(Color3B::WHITE);
        _textFieldRenderer->setString(_textFieldRenderer->getString());
    }
    // The requested name is kept even when its file failed to load: getFontName() returns it while
    // getFontType() gives 0, and a clone will try the file again.
    _fontName = name;
    textChanged();
}

void TextField::setFontSize(int size) {
    // Each font type has its own size setter on the renderer, so the branch must follow the type
    // now in use.
    if (_fontType == 2) {
        _textFieldRenderer->setBMFontSize(static_cast<float>(size));
    } else if (_fontType == 0) {
        _textFieldRenderer->setSystemFontSize(static_cast<float>(size));
    } else {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontSize = static_cast<float>(size);
        _textFieldRenderer->setTTFConfig(config);
    }
    // Stored for all types, because setFontName() uses it when it loads a TrueType file.
    _fontSize = size;
    textChanged();
}

// Flips the switch without cutting text that is already too long; setMaxLength() and setString()
// do the cutting.
void TextField::setMaxLengthEnabled(bool enable) { _textFieldRenderer->setMaxLengthEnabled(enable); }

bool TextField::isMaxLengthEnabled() const { return _textFieldRenderer->isMaxLengthEnabled(); }

void TextField::setMaxLength(int length) {
    _textFieldRenderer->setMaxLength(length);
    // Setting the text again cuts it to the new limit if the limit is on.
    setString(getString());
}

int TextField::getMaxLength() const { return _textFieldRenderer->getMaxLength(); }

void TextField::setPasswordEnabled(bool enable) { _textFieldRenderer->setSecureTextEntry(enable); }

bool TextField::isPasswordEnabled() const { return _textFieldRenderer->isSecureTextEntry(); }

void TextField::setPasswordStyleText(const std::string& text) {
    _textFieldRenderer->setPasswordTextStyle(text);
    // Setting the text again rebuilds the masks in the new style when password mode is on.
    setString(getString());
}

const std::string& TextField::getPasswordStyleText() const { return _textFieldRenderer->getPasswordTextStyle(); }

void TextField::setTouchSize(const Size& size) {
    _touchWidth = size.width;
    _touchHeight = size.height;
}

// ---------------------------------------------------------------- layout

Node* TextField::getVirtualRenderer() { return _textFieldRenderer; }

Size TextField::getVirtualRendererSize() const { return _textFieldRenderer->getContentSize(); }

Size TextField::getAutoRenderSize() {
    Size size = _textFieldRenderer->getContentSize();
    if (!_ignoreSize) {
        // Zero dimensions lift the fixed box so that the text's natural size can be measured; the
        // box is put back afterwards. When the widget ignores its custom size, the first
        // measurement is used as it is.
        _textFieldRenderer->setDimensions(0, 0);
        size = _textFieldRenderer->getContentSize();
        _textFieldRenderer->setDimensions(nodeState().contentSize.width, nodeState().contentSize.height);
    }
    return size;
}

void TextField::onSizeChanged() {
    Widget::onSizeChanged();
    _textFieldRendererAdaptDirty = true;
}

void TextField::adaptRenderers() {
    if (!_textFieldRendererAdaptDirty) return;
    fitRenderer();
    _textFieldRendererAdaptDirty = false;
}

void TextField::fitRenderer() {
    // The label gets a box of the widget's size instead of being scaled, so its glyphs keep their
    // font size.
    if (!_ignoreSize) _textFieldRenderer->setDimensions(nodeState().contentSize.width, nodeState().contentSize.height);
    // Half the content size is the centre: a 200 by 40 widget puts the label at (100, 20).
    _textFieldRenderer->setPosition(nodeState().contentSize.width / 2.0f, nodeState().contentSize.height / 2.0f);
}

// ---------------------------------------------------------------- cloning

Widget* TextField::createCloneInstance() { return TextField::create(); }

void TextField::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<TextField*>(widget);
    if (!model) return;
    UICCTextField* source = model->_textFieldRenderer;
    setString(source->getString());
    _textFieldRenderer->setPlaceHolder(source->getPlaceHolder());
    textChanged();
    // The size goes before the name, because setFontName() builds a TrueType configuration from
    // _fontSize.
    setFontSize(model->_fontSize);
    setFontName(model->_fontName);
    _textFieldRenderer->setMaxLengthEnabled(source->isMaxLengthEnabled());
    _textFieldRenderer->setMaxLength(source->getMaxLength());
    // The first setString() ran before the model's limit was known, so the text is set again to
    // apply it.
    setString(getString());
    _textFieldRenderer->setSecureTextEntry(source->isSecureTextEntry());
    setPasswordStyleText(source->getPasswordTextStyle());
    // The pending flags are copied after the last setString(), whose password path can raise the
    // insert flag. The clone so ends with exactly the model's pending events.
    _textFieldRenderer->setAttachWithIME(source->getAttachWithIME());
    _textFieldRenderer->setDetachWithIME(source->getDetachWithIME());
    _textFieldRenderer->setInsertText(source->getInsertText());
    _textFieldRenderer->setDeleteBackward(source->getDeleteBackward());
    // The clone reports to the same callback but passes itself as the sender.
    _ccEventCallback = model->_ccEventCallback;
}

} // namespace ui
} // namespace ember
