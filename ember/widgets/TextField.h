/*
 * Declares two classes that split a text input between them. The renderer holds the text, receives
 * the keyboard callbacks and remembers what happened in four flags; the widget owns layout, touch
 * and fonts, reads those flags once a frame and clears them after calling its listener. Text and
 * length limit have no copy in the widget, whose getters ask the renderer, while font name, size
 * and type are kept in the widget.
 */
#pragma once

#include <cstddef>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/text-tilemap-particles/TextFieldTTF.h"
#include "ember/widgets/Widget.h"

namespace ember {

class Ref;

namespace ui {

// The editable label of a text field: its own delegate, it enforces the
// maximum length and raises the flags the widget turns into events.
class UICCTextField : public TextFieldTTF, public TextFieldDelegate {
public:
    static UICCTextField* create();

    UICCTextField();
    ~UICCTextField() override;

    void onEnter() override;
    // Trims incoming text to the room left before the base class stores it.
    void insertText(const char* text, size_t length) override;

    bool onTextFieldAttachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) override;
    bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deletedText, size_t length) override;

    // Shows one mask per character of the text, capped at the maximum length when on.
    void setPasswordText(const std::string& text);

    // This and setMaxLength() only store the value; text already in the field is not cut until it
    // is set again.
    void setMaxLengthEnabled(bool enable) { _maxLengthEnabled = enable; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }

    // The flag setters serve TextField: update() lowers a flag once its event is sent, and cloning
    // copies the pending state.
    void setAttachWithIME(bool value) { _attachWithIME = value; }
    bool getAttachWithIME() const { return _attachWithIME; }
    void setDetachWithIME(bool value) { _detachWithIME = value; }
    bool getDetachWithIME() const { return _detachWithIME; }
    void setInsertText(bool value) { _insertText = value; }
    bool getInsertText() const { return _insertText; }
    void setDeleteBackward(bool value) { _deleteBackward = value; }
    bool getDeleteBackward() const { return _deleteBackward; }

private:
    bool _maxLengthEnabled = false;
    // While the limit is on, zero or less means that no characters fit.
    int _maxLength = 0;
    bool _attachWithIME = false;
    bool _detachWithIME = false;
    bool _insertText = false;
    bool _deleteBackward = false;
};

// A single-line text input. Keyboard actions come back as widget events
// (codes of EventType) on the frame after they happened.
class TextField : public Widget {
public:
    // The listener receives these as plain ints, so changing a number changes what existing
    // callbacks see.
    enum class EventType { ATTACHED = 0, DETACHED = 1, TEXT_INSERTED = 2, TEXT_DELETED = 3 };

    static TextField* create();
    static void registerClass();

    ~TextField() override;

    std::string getDescription() const override;
    void onEnter() override;
    void update(float dt) override;
    bool init() override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    virtual void detachWithIME();
    virtual Size getAutoRenderSize();

    // Cuts the text to the limit when it is on, and in password mode enters it as if typed, which
    // can lead to a TEXT_INSERTED event.
    void setString(const std::string& text);
    const std::string& getString() const;
    int getStringLength() const;
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const;
    // Colour changes leave the size alone, so unlike setPlaceHolder() these do not request a new
    // layout.
    void setPlaceHolderColor(const Color3B& color);
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getPlaceHolderColor() const;
    void setTextColor(const Color4B& color);
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    // For a bitmap font file chosen later this size is not applied; setFontName() loads such a
    // file at the font's own size.
    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }
    // 0 system font, 1 TrueType file, 2 bitmap-font file.
    int getFontType() const { return _fontType; }
    void setMaxLengthEnabled(bool enable);
    bool isMaxLengthEnabled() const;
    void setMaxLength(int length);
    int getMaxLength() const;
    void setPasswordEnabled(bool enable);
    bool isPasswordEnabled() const;
    void setPasswordStyleText(const std::string& text);
    const std::string& getPasswordStyleText() const;
    void setTouchSize(const Size& size);
    Size getTouchSize() const { return Size(_touchWidth, _touchHeight); }

    // Text or fonts changed directly on the renderer bypass textChanged(), so the widget's size
    // and layout are not refreshed.
    UICCTextField* getTextFieldRenderer() const { return _textFieldRenderer; }

protected:
    TextField();

    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void dispatchEvent(EventType type);
    void fitRenderer();
    // Ends every change of the text, placeholder or font.
    void textChanged();

    // Created in initRenderer(); most methods use it without a null check, so they must not run
    // earlier.
    UICCTextField* _textFieldRenderer = nullptr;
    float _touchWidth = 0.0f;
    float _touchHeight = 0.0f;
    // Raised by textChanged() and onSizeChanged(), lowered by adaptRenderers() after fitting.
    bool _textFieldRendererAdaptDirty = true;
    std::string _fontName = "Thonburi";
    int _fontSize = 10;
    // Tells what is really in use, so a TrueType file that failed to load leaves 0 here.
    // setFontSize() picks its branch by it.
    int _fontType = 0;
};

} // namespace ui
} // namespace ember
