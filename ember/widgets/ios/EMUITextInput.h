#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/IMEDispatcher.h"
#include "ember/core/Types.h"

namespace ember {

class EMEAGLView;
class Label;
class EMUITextInput;

struct EMUIFont {
    std::string name;
    float size = 0;
    bool operator==(const EMUIFont& other) const { return name == other.name && size == other.size; }
};

// Characters here are Unicode code points.
struct EMUITextRange {
    size_t location = 0;
    size_t length = 0;
};

// Keyboard type, return key, autocorrection and autocapitalisation values as the
// platform numbers them.
enum : int {
    kUIKeyboardTypeDefault = 0,
    kUIKeyboardTypeURL = 3,
    kUIKeyboardTypePhonePad = 5,
    kUIKeyboardTypeEmailAddress = 7,
    kUIKeyboardTypeDecimalPad = 8
};
enum : int {
    kUIReturnKeyDefault = 0,
    kUIReturnKeyGo = 1,
    kUIReturnKeyNext = 4,
    kUIReturnKeySearch = 6,
    kUIReturnKeySend = 7,
    kUIReturnKeyDone = 9
};
enum : int { kUITextAutocorrectionTypeDefault = 0, kUITextAutocorrectionTypeNo = 1 };
enum : int {
    kUITextAutocapitalizationTypeNone = 0,
    kUITextAutocapitalizationTypeWords = 1,
    kUITextAutocapitalizationTypeSentences = 2,
    kUITextAutocapitalizationTypeAllCharacters = 3
};

// Both delegate protocols of the text views in one: a one-line field asks the
// field questions, a multi-line one the view questions.
class EMUITextInputDelegate {
public:
    virtual ~EMUITextInputDelegate() = default;
    virtual bool textFieldShouldBeginEditing(EMUITextInput* field) { return true; }
    virtual bool textFieldShouldEndEditing(EMUITextInput* field) { return true; }
    virtual bool textFieldShouldReturn(EMUITextInput* field) { return true; }
    virtual bool textFieldShouldChangeCharactersInRange(EMUITextInput* field, EMUITextRange range,
                                                        const std::string& replacement) {
        return true;
    }
    virtual bool textViewShouldBeginEditing(EMUITextInput* view) { return true; }
    virtual bool textViewShouldEndEditing(EMUITextInput* view) { return true; }
    virtual bool textViewShouldChangeTextInRange(EMUITextInput* view, EMUITextRange range,
                                                 const std::string& replacement) {
        return true;
    }
    virtual void textViewDidChange(EMUITextInput* view) {}
};

// A text view laid over the GL view. It takes the host's keyboard text (through
// the native view and the IME dispatcher) while it is first responder.
class EMUITextInput : public IMEDelegate {
public:
    ~EMUITextInput() override;

    virtual bool isTextView() const = 0; // multi-line
    bool isTextField() const { return !isTextView(); }

    std::optional<std::string> emui_text() const { return _text; }
    virtual void emui_setText(const std::optional<std::string>& text) { _text = text; }
    virtual std::optional<std::string> emui_placeholder() const = 0;
    virtual void emui_setPlaceholder(const std::optional<std::string>& placeholder) = 0;
    std::optional<Color4F> emui_textColor() const { return _textColor; }
    void emui_setTextColor(const std::optional<Color4F>& color) { _textColor = color; }
    std::optional<EMUIFont> emui_font() const { return _font; }
    void emui_setFont(const std::optional<EMUIFont>& font) { _font = font; }
    int emui_alignment() const { return _alignment; }
    void emui_setTextHorizontalAlignment(int alignment) { _alignment = alignment; }
    virtual std::optional<Color4F> emui_placeholderTextColor() const = 0;
    virtual void emui_setPlaceholderTextColor(const std::optional<Color4F>& color) = 0;
    virtual std::optional<EMUIFont> emui_placeholderFont() const = 0;
    virtual void emui_setPlaceholderFont(const std::optional<EMUIFont>& font) = 0;
    bool emui_secureTextEntry() const { return _secure; }
    void emui_setSecureTextEntry(bool secure) { _secure = secure; }
    void emui_setDelegate(EMUITextInputDelegate* delegate) { _delegate = delegate; }
    EMUITextInputDelegate* delegate() const { return _delegate; }

    const Rect& frame() const { return _frame; }
    void setFrame(const Rect& frame) { _frame = frame; }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) {
        _hidden = hidden;
        updateOverlay();
    }
    bool hasClearBackground() const { return _clearBackground; }
    void setClearBackground() { _clearBackground = true; }
    int keyboardType() const { return _keyboardType; }
    void setKeyboardType(int type) { _keyboardType = type; }
    int returnKeyType() const { return _returnKeyType; }
    void setReturnKeyType(int type) { _returnKeyType = type; }
    int autocorrectionType() const { return _autocorrection; }
    void setAutocorrectionType(int type) { _autocorrection = type; }
    int autocapitalizationType() const { return _autocapitalization; }
    void setAutocapitalizationType(int type) { _autocapitalization = type; }

    void addToSuperview(EMEAGLView* view);
    // The engine draws the view: a label over the running scene while the view is shown.
    Label* overlay() const { return _overlay; }
    void removeFromSuperview();
    EMEAGLView* superview() const { return _superview; }
    // Asks the delegate, then takes the keyboard; only inside a view.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return _firstResponder; }
    bool hasMarkedText() const;

    // The text inside the bounds, inset as the platform insets editable text.
    Rect textRectForBounds(const Rect& bounds) const;
    Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    static float textInset();

protected:
    EMUITextInput() = default;
    // Replaces `range` by `replacement` when the delegate allows it; true when replaced.
    virtual bool replace(EMUITextRange range, const std::string& replacement) = 0;
    void replaceText(EMUITextRange range, const std::string& replacement);
    void updateOverlay();
    bool canAttachWithIME() override { return _superview != nullptr; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, size_t length) override;
    void deleteBackward() override;
    const std::string& getContentText() override;
    virtual bool askBegin() = 0;
    virtual bool askEnd() = 0;
    virtual void returnKey() = 0;

    std::optional<std::string> _text;
    EMUITextInputDelegate* _delegate = nullptr;

private:
    std::optional<Color4F> _textColor;
    std::optional<EMUIFont> _font;
    int _alignment = 0;
    bool _secure = false;
    Rect _frame;
    bool _hidden = false;
    bool _clearBackground = false;
    int _keyboardType = kUIKeyboardTypeDefault;
    int _returnKeyType = kUIReturnKeyDefault;
    int _autocorrection = kUITextAutocorrectionTypeDefault;
    int _autocapitalization = kUITextAutocapitalizationTypeSentences;
    EMEAGLView* _superview = nullptr;
    bool _firstResponder = false;
    Label* _overlay = nullptr;
};

// One-line field; the return key ends editing through its delegate.
class EMUISingleLineTextField : public EMUITextInput {
public:
    explicit EMUISingleLineTextField(const Rect& frame) { setFrame(frame); }
    bool isTextView() const override { return false; }

    std::optional<std::string> emui_placeholder() const override { return _placeholder; }
    void emui_setPlaceholder(const std::optional<std::string>& placeholder) override { _placeholder = placeholder; }
    std::optional<Color4F> emui_placeholderTextColor() const override { return placeholderTextColor; }
    void emui_setPlaceholderTextColor(const std::optional<Color4F>& color) override { placeholderTextColor = color; }
    std::optional<EMUIFont> emui_placeholderFont() const override { return placeholderFont; }
    void emui_setPlaceholderFont(const std::optional<EMUIFont>& font) override { placeholderFont = font; }

    // The editing-changed control event.
    void setEditingChangedTarget(std::function<void(EMUITextInput*)> target) { _editingChanged = std::move(target); }
    // Where the placeholder goes in `rect`: centred vertically for its font.
    Rect placeholderRectInRect(const Rect& rect) const;

    int contentVerticalAlignment = 0;
    int borderStyle = 0;
    std::optional<Color4F> placeholderTextColor;
    std::optional<EMUIFont> placeholderFont;

protected:
    bool replace(EMUITextRange range, const std::string& replacement) override;
    bool askBegin() override;
    bool askEnd() override;
    void returnKey() override;

private:
    std::optional<std::string> _placeholder;
    std::function<void(EMUITextInput*)> _editingChanged;
};

// The placeholder of a multi-line view is a label under its text.
struct EMUIPlaceholderLabel {
    std::string text;
    Rect frame;
    std::optional<EMUIFont> font;
    Color4F textColor;
    float alpha = 0;
};

// Multi-line view; the return key types a line break.
class EMUIMultilineTextField : public EMUITextInput {
public:
    explicit EMUIMultilineTextField(const Rect& frame) { setFrame(frame); }
    bool isTextView() const override { return true; }

    void emui_setText(const std::optional<std::string>& text) override;
    std::optional<std::string> emui_placeholder() const override;
    void emui_setPlaceholder(const std::optional<std::string>& placeholder) override;
    std::optional<Color4F> emui_placeholderTextColor() const override;
    void emui_setPlaceholderTextColor(const std::optional<Color4F>& color) override;
    std::optional<EMUIFont> emui_placeholderFont() const override;
    void emui_setPlaceholderFont(const std::optional<EMUIFont>& font) override;

    // Made on first use.
    EMUIPlaceholderLabel& placeHolderLabel();
    bool hasPlaceHolderLabel() const { return _label != nullptr; }
    // Shows the placeholder only while the text is empty.
    void textChanged();

protected:
    bool replace(EMUITextRange range, const std::string& replacement) override;
    bool askBegin() override;
    bool askEnd() override;
    void returnKey() override;

private:
    std::unique_ptr<EMUIPlaceholderLabel> _label;
};

} // namespace ember
