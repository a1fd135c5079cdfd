/*
 * Connects an edit box to the text input that does its editing, either a one-line field or a
 * multi-line view. The controller owns one input at a time: setInputMode picks the kind, and
 * setTextInput swaps it while carrying over text, colours and fonts. openKeyboard puts the input
 * into the GL view and makes it first responder. The input then asks this controller, as its
 * delegate, before it begins, changes or ends an edit, and the controller passes the begin, the
 * changed text and the end action on to the edit box.
 */
#include "ember/widgets/ios/UIEditBoxImplIOS_objc.h"

#include "ember/director/Director.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/GLView.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/widgets/ios/EMUIText.h"
#include "ember/widgets/EditBox.h"
#include "ember/widgets/EditBoxImplCommon.h"

namespace ember {

using EndAction = ui::EditBoxDelegate::EditBoxEndAction;

UIEditBoxImplIOS_objc::UIEditBoxImplIOS_objc(const Rect& frameRect, ui::EditBoxImplCommon* editBox)
    : _editBox(editBox), _frameRect(frameRect) {
    // These come before the first input is made, because setTextInput finishes by applying
    // _dataInputMode and _keyboardReturnType to it.
    setDataInputMode(5);
    setKeyboardReturnType(0);
    createMultiLineTextField();
}

// Taking the input down here lets an edit in progress end through the delegate methods while this
// object is still whole.
UIEditBoxImplIOS_objc::~UIEditBoxImplIOS_objc() { setTextInput(nullptr); }

EMEAGLView* UIEditBoxImplIOS_objc::platformView() {
    GLView* glview = Director::getInstance()->getOpenGLView();
    return glview ? static_cast<EMEAGLView*>(glview->getEAGLView()) : nullptr;
}

void UIEditBoxImplIOS_objc::createSingleLineTextField() {
    auto field = std::make_unique<EMUISingleLineTextField>(_frameRect);
    field->contentVerticalAlignment = 0;
    field->borderStyle = 0;
    // A one-line field reports changes through this callback, a multi-line view through
    // textViewDidChange; both end in textChanged.
    field->setEditingChangedTarget([this](EMUITextInput* sender) { textChanged(sender); });
    setTextInput(std::move(field));
}

void UIEditBoxImplIOS_objc::createMultiLineTextField() {
    setTextInput(std::make_unique<EMUIMultilineTextField>(_frameRect));
}

// Takes ownership of the new input and sets it up from the old one before the old one resigns.
// Null only takes the old one down.
void UIEditBoxImplIOS_objc::setTextInput(std::unique_ptr<EMUITextInput> textInput) {
    if (textInput && textInput.get() == _textInput.get()) return;
    std::unique_ptr<EMUITextInput> old = std::move(_textInput);
    if (textInput) {
        EMUITextInput* view = textInput.get();
        view->setClearBackground();
        view->setHidden(true);
        view->setReturnKeyType(kUIReturnKeyDefault);
        view->emui_setDelegate(this);
        // The first input has no old one to copy, so it gets white text, empty strings and a
        // "system" font two thirds of the frame height, 20 for a height of 30.
        std::optional<Color4F> color = old ? old->emui_textColor() : std::nullopt;
        view->emui_setTextColor(color ? color : Color4F::WHITE);
        std::optional<std::string> text = old ? old->emui_text() : std::nullopt;
        view->emui_setText(text ? text : std::string());
        std::optional<std::string> placeholder = old ? old->emui_placeholder() : std::nullopt;
        view->emui_setPlaceholder(placeholder ? placeholder : std::string());
        std::optional<EMUIFont> font = old ? old->emui_font() : std::nullopt;
        view->emui_setFont(font ? font : EMUIFont{"system", _frameRect.size.height * 2 / 3});
        // Falls back to the input's own font, so emui_setFont has to come first.
        std::optional<EMUIFont> placeholderFont = old ? old->emui_placeholderFont() : std::nullopt;
        view->emui_setPlaceholderFont(placeholderFont ? placeholderFont : view->emui_font());
        std::optional<Color4F> placeholderColor = old ? old->emui_placeholderTextColor() : std::nullopt;
        view->emui_setPlaceholderTextColor(placeholderColor ? placeholderColor : Color4F(0.667f, 0.667f, 0.667f, 1.0f));
    }
    if (old) {
        // Resigning asks this controller again; the old view is already out of _textInput.
        old->resignFirstResponder();
        old->removeFromSuperview();
        // Cleared only after resigning, so that the end of the edit still reaches the edit box.
        old->emui_setDelegate(nullptr);
    }
    _textInput = std::move(textInput);
    if (_textInput) {
        // A new input starts with its own defaults, so the stored flag and return type are applied
        // again.
        setInputFlag(_dataInputMode);
        setReturnType(_keyboardReturnType);
    }
}

// Only ANY uses a multi-line view. The input is replaced only when its kind changes, so going from
// one one-line mode to another keeps the field and any edit in it. The keyboard type is set last
// because setTextInput does not carry it over.
void UIEditBoxImplIOS_objc::setInputMode(int mode) {
    if (mode == static_cast<int>(ui::EditBox::InputMode::ANY)) {
        if (!_textInput || !_textInput->isTextView()) createMultiLineTextField();
        setKeyboardType(kUIKeyboardTypeDefault);
        return;
    }
    if (!_textInput || !_textInput->isTextField()) createSingleLineTextField();
    switch (mode) {
        case 1:
            setKeyboardType(kUIKeyboardTypeEmailAddress);
            break;
        case 2:
            setKeyboardType(kUIKeyboardTypeDecimalPad);
            break;
        case 3:
            setKeyboardType(kUIKeyboardTypePhonePad);
            break;
        case 4:
            setKeyboardType(kUIKeyboardTypeURL);
            break;
        case 5:
            setKeyboardType(kUIKeyboardTypeDecimalPad);
            break;
        default:
            setKeyboardType(kUIKeyboardTypeDefault);
            break;
    }
}

// The flag is stored even without an input, for setTextInput to apply later. _dataInputMode holds
// this flag, not the mode given to setInputMode. Values outside 0 to 5 change nothing on the
// input.
void UIEditBoxImplIOS_objc::setInputFlag(int flag) {
    _dataInputMode = flag;
    if (!_textInput) return;
    switch (flag) {
        case 0:
            _textInput->emui_setSecureTextEntry(true);
            break;
        case 1:
            _textInput->setAutocorrectionType(kUITextAutocorrectionTypeNo);
            break;
        case 2:
            _textInput->setAutocapitalizationType(kUITextAutocapitalizationTypeWords);
            break;
        case 3:
            _textInput->setAutocapitalizationType(kUITextAutocapitalizationTypeSentences);
            break;
        case 4:
            _textInput->setAutocapitalizationType(kUITextAutocapitalizationTypeAllCharacters);
            break;
        case 5:
            _textInput->setAutocapitalizationType(kUITextAutocapitalizationTypeNone);
            break;
        default:
            break;
    }
}

void UIEditBoxImplIOS_objc::setReturnType(int type) {
    // getEndAction reads this number too, so its cases have to agree with those below: 5 shows
    // Next here and reports TAB_TO_NEXT there.
    _keyboardReturnType = type;
    if (!_textInput) return;
    int key = kUIReturnKeyDefault;
    switch (type) {
        case 1:
            key = kUIReturnKeyDone;
            break;
        case 2:
            key = kUIReturnKeySend;
            break;
        case 3:
            key = kUIReturnKeySearch;
            break;
        case 4:
            key = kUIReturnKeyGo;
            break;
        case 5:
            key = kUIReturnKeyNext;
            break;
        default:
            break;
    }
    _textInput->setReturnKeyType(key);
}

void UIEditBoxImplIOS_objc::setKeyboardType(int type) {
    if (_textInput) _textInput->setKeyboardType(type);
}
void UIEditBoxImplIOS_objc::setFont(const EMUIFont& font) {
    if (_textInput) _textInput->emui_setFont(font);
}
void UIEditBoxImplIOS_objc::setTextColor(const Color4F& color) {
    if (_textInput) _textInput->emui_setTextColor(color);
}
void UIEditBoxImplIOS_objc::setPlaceholderFont(const EMUIFont& font) {
    if (_textInput) _textInput->emui_setPlaceholderFont(font);
}
void UIEditBoxImplIOS_objc::setPlaceholderTextColor(const Color4F& color) {
    if (_textInput) _textInput->emui_setPlaceholderTextColor(color);
}
void UIEditBoxImplIOS_objc::setPlaceHolder(const std::string& text) {
    if (_textInput) _textInput->emui_setPlaceholder(text);
}
void UIEditBoxImplIOS_objc::setTextHorizontalAlignment(int alignment) {
    if (_textInput) _textInput->emui_setTextHorizontalAlignment(alignment);
}
void UIEditBoxImplIOS_objc::setText(const std::string& text) {
    if (_textInput) _textInput->emui_setText(text);
}

std::string UIEditBoxImplIOS_objc::text() const {
    return _textInput ? _textInput->emui_text().value_or("") : std::string();
}

void UIEditBoxImplIOS_objc::setVisible(bool visible) {
    if (_textInput) _textInput->setHidden(!visible);
}

std::string UIEditBoxImplIOS_objc::getDefaultFontName() const {
    std::optional<EMUIFont> font = _textInput ? _textInput->emui_font() : std::nullopt;
    return font ? font->name : std::string();
}

void UIEditBoxImplIOS_objc::updateFrame(const Rect& rect) {
    if (_textInput) _textInput->setFrame(rect);
}

void UIEditBoxImplIOS_objc::openKeyboard() {
    if (!_textInput) return;
    // Comes first, since becomeFirstResponder refuses an input without a superview. With no GL
    // view the superview is null and the keyboard stays closed.
    _textInput->addToSuperview(platformView());
    _textInput->becomeFirstResponder();
}

void UIEditBoxImplIOS_objc::closeKeyboard() {
    if (!_textInput) return;
    _textInput->resignFirstResponder();
    _textInput->removeFromSuperview();
}

void UIEditBoxImplIOS_objc::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
    if (EMEAGLView* view = platformView()) view->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
}

void UIEditBoxImplIOS_objc::animationSelector() {
    if (EMEAGLView* view = platformView()) view->doAnimationWhenAnotherEditBeClicked();
}

// An edit that ends without the return key is UNSPECIFIED. With it, type 5 gives TAB_TO_NEXT and
// types 2 to 4 give RETURN; the others, 1 included, stay UNSPECIFIED.
EndAction UIEditBoxImplIOS_objc::getEndAction() const {
    if (!_returnPressed) return EndAction::UNSPECIFIED;
    switch (_keyboardReturnType) {
        case 5:
            return EndAction::TAB_TO_NEXT;
        case 2:
        case 3:
        case 4:
            return EndAction::RETURN;
        default:
            return EndAction::UNSPECIFIED;
    }
}

void UIEditBoxImplIOS_objc::beginEditing() {
    _editState = true;
    EMEAGLView* view = platformView();
    if (view && view->isKeyboardShown()) {
        // Runs on the next frame, after this edit has taken the keyboard.
        std::weak_ptr<int> alive = _alive;
        // The function holds _alive only weakly, so it does nothing once this controller is
        // destroyed.
        Director::getInstance()->getScheduler()->performFunctionInMainThread([this, alive]() {
            if (!alive.expired()) animationSelector();
        });
    }
    if (_editBox) _editBox->editBoxEditingDidBegin();
}

bool UIEditBoxImplIOS_objc::textFieldShouldBeginEditing(EMUITextInput*) {
    beginEditing();
    return true;
}

bool UIEditBoxImplIOS_objc::textViewShouldBeginEditing(EMUITextInput*) {
    // May still be set from a one-line field that this view replaced; cleared so that this edit
    // ends as UNSPECIFIED.
    _returnPressed = false;
    beginEditing();
    return true;
}

// Takes the input as a parameter because _textInput is already empty when setTextInput ends the
// old input's edit.
void UIEditBoxImplIOS_objc::endEditing(EMUITextInput* input) {
    _editState = false;
    if (_editBox) _editBox->editBoxEditingDidEnd(input->emui_text().value_or(""), getEndAction());
}

bool UIEditBoxImplIOS_objc::textFieldShouldEndEditing(EMUITextInput* field) {
    endEditing(field);
    return true;
}

bool UIEditBoxImplIOS_objc::textViewShouldEndEditing(EMUITextInput* view) {
    if (_editBox) _editBox->refreshInactiveText();
    endEditing(view);
    return true;
}

bool UIEditBoxImplIOS_objc::textFieldShouldReturn(EMUITextInput* field) {
    if (field == _textInput.get()) {
        // Set before resigning, since resigning runs textFieldShouldEndEditing, where getEndAction
        // reads it.
        _returnPressed = true;
        field->resignFirstResponder();
    }
    return false;
}

// Decides whether an edit fits the maximum length, counted in characters. One that does not fit is
// refused whole, not cut. Without an edit box, or with a negative maximum, there is no limit.
bool UIEditBoxImplIOS_objc::shouldChange(EMUITextInput* input, EMUITextRange range,
                                         const std::string& replacement) const {
    int maxLength = _editBox ? _editBox->getMaxLength() : -1;
    if (maxLength < 0) return true;
    size_t length = emui::length(input->emui_text().value_or(""));
    // Refuses a range past the end, which also keeps the unsigned sum below from wrapping.
    if (range.location + range.length > length) return false;
    // With a maximum of 5 and the text "abcd", replacing one character by two gives 4 + 2 - 1 = 5
    // and passes; adding two gives 6 and is refused.
    return static_cast<size_t>(maxLength) >= length + emui::length(replacement) - range.length;
}

bool UIEditBoxImplIOS_objc::textFieldShouldChangeCharactersInRange(EMUITextInput* field, EMUITextRange range,
                                                                   const std::string& replacement) {
    return shouldChange(field, range, replacement);
}

bool UIEditBoxImplIOS_objc::textViewShouldChangeTextInRange(EMUITextInput* view, EMUITextRange range,
                                                            const std::string& replacement) {
    return shouldChange(view, range, replacement);
}

void UIEditBoxImplIOS_objc::textChanged(EMUITextInput* field) {
    // While the keyboard is still composing marked text, nothing is cut or reported.
    if (field->hasMarkedText()) return;
    std::string current = field->emui_text().value_or("");
    int maxLength = _editBox ? _editBox->getMaxLength() : -1;
    // Compared unsigned, so a negative maximum never cuts.
    if (emui::length(current) > static_cast<size_t>(maxLength)) {
        // Cuts between characters: a maximum of 2 turns "aéb" into "aé", which is three bytes.
        current = emui::prefix(current, static_cast<size_t>(maxLength));
        // Setting the text raises no change event, so this method is not entered again.
        field->emui_setText(current);
    }
    if (_editBox) _editBox->editBoxEditingChanged(current);
}

void UIEditBoxImplIOS_objc::textViewDidChange(EMUITextInput* view) { textChanged(view); }

} // namespace ember
