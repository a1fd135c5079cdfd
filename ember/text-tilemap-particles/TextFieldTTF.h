#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ember/core/IMEDispatcher.h"
#include "ember/core/Types.h"
#include "ember/text-tilemap-particles/Label.h"

namespace ember {

class Renderer;
class TextFieldTTF;

// Asked by a text field before each change; every answer is true to refuse.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) { return false; }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deletedText, size_t length) {
        return false;
    }
    // True skips drawing the field this frame.
    virtual bool onVisit(TextFieldTTF* sender, Renderer* renderer, const Mat4& transform, uint32_t flags) {
        return false;
    }
};

// A label the keyboard types into. Holds the typed text apart from what it
// shows: the placeholder while the text is empty, masks in secure entry.
// Registered with the input-method dispatcher for its whole life. Main thread only.
class TextFieldTTF : public Label, public IMEDelegate {
public:
    static TextFieldTTF* create();

    TextFieldTTF();
    ~TextFieldTTF() override;

    // Label and Node
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // A field that leaves the screen (its popup closed) gives the keyboard back.
    void onExit() override;
    using Label::visit;
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }
    void setTextColor(const Color4B& color) override;

    virtual bool attachWithIME() override;
    virtual bool detachWithIME() override;
    virtual const Color4B& getPlaceHolderColor() const { return _colorSpaceHolder; }
    virtual void setPlaceHolderColor(const Color3B& color);
    virtual void setPlaceHolderColor(const Color4B& color);
    virtual void appendString(const std::string& text);
    virtual void setPlaceHolder(const std::string& text);
    virtual const std::string& getPlaceHolder() const { return _placeHolder; }
    virtual void setSecureTextEntry(bool value);
    virtual void setPasswordTextStyle(const std::string& text);
    virtual bool isSecureTextEntry() const { return _secureTextEntry; }
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, size_t length) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _inputText; }
    // No editing keys reach text fields on this platform.
    void controlKey(int keyCode) override {}

    const std::string& getPasswordTextStyle() const { return _passwordStyleText; }
    const Color4B& getTextColorSetting() const { return _colorText; }
    TextFieldDelegate* getDelegate() const { return _delegate; }
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    // Characters of the typed text; every byte that is not 10xxxxxx starts one.
    int getCharCount() const { return static_cast<int>(_charCount); }
    bool isAttachedWithIME() const { return _attached; }

    // Characters by the lead-byte rule above, for any bytes.
    static size_t countCharacters(const std::string& text);

protected:
    // Bitmap fonts take the colour as their node colour, others as the text colour.
    void applyTextColor(const Color4B& color);

    TextFieldDelegate* _delegate = nullptr;
    size_t _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText{255, 255, 255, 255};
    bool _secureTextEntry = false;
    std::string _passwordStyleText = "\xE2\x80\xA2";
    bool _attached = false;
};

} // namespace ember
