/*
 * Declares the controller that sits between a borrowed ui::EditBoxImplCommon and the EMUITextInput
 * it owns. Settings go down to the text view through the setters, while the view's editing events
 * come back through the EMUITextInputDelegate overrides, one set named for text fields and one for
 * text views. Single-line and multi-line input are two kinds of view held in the same slot, so
 * setTextInput can swap one for the other. Edit state, the return-pressed flag, input mode and
 * frame live in the controller rather than in the view.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/widgets/ios/EMUITextInput.h"
#include "ember/widgets/EditBoxDelegate.h"

namespace ember {

class EMEAGLView;
namespace ui {
class EditBoxImplCommon;
}

// The platform side of an edit box: owns one text view at a time, configures it,
// shows it over the GL view while editing and reports editing to the edit box.
class UIEditBoxImplIOS_objc : public EMUITextInputDelegate {
public:
    static void initialize() {}

    UIEditBoxImplIOS_objc(const Rect& frameRect, ui::EditBoxImplCommon* editBox);
    ~UIEditBoxImplIOS_objc() override;
    // Copying is ruled out because a copy would share the _alive token, which would then outlive
    // the first controller destroyed. Declaring these also leaves the class without implicit
    // moves.
    UIEditBoxImplIOS_objc(const UIEditBoxImplIOS_objc&) = delete;
    UIEditBoxImplIOS_objc& operator=(const UIEditBoxImplIOS_objc&) = delete;

    void createSingleLineTextField();
    void createMultiLineTextField();
    // Hands text, placeholder, fonts and colours over from the current view.
    void setTextInput(std::unique_ptr<EMUITextInput> textInput);

    void setInputMode(int mode);
    void setInputFlag(int flag);
    void setReturnType(int type);
    void setKeyboardType(int type);
    void setFont(const EMUIFont& font);
    void setTextColor(const Color4F& color);
    void setPlaceholderFont(const EMUIFont& font);
    void setPlaceholderTextColor(const Color4F& color);
    void setPlaceHolder(const std::string& text);
    void setTextHorizontalAlignment(int alignment);
    void setText(const std::string& text);
    std::string text() const;
    void setVisible(bool visible);
    std::string getDefaultFontName() const;
    void updateFrame(const Rect& rect);

    void openKeyboard();
    void closeKeyboard();
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void animationSelector();
    ui::EditBoxDelegate::EditBoxEndAction getEndAction() const;

    // Borrowed pointer, null while no view is held. It dangles once the view is replaced or the
    // controller destroyed, so fetch it again instead of keeping it.
    EMUITextInput* textInput() const { return _textInput.get(); }
    ui::EditBoxImplCommon* editBox() const { return _editBox; }
    void setEditBox(ui::EditBoxImplCommon* editBox) { _editBox = editBox; }
    const Rect& frameRect() const { return _frameRect; }
    // Records the rectangle only; this call does not move a view already on screen.
    void setFrameRect(const Rect& rect) { _frameRect = rect; }
    int dataInputMode() const { return _dataInputMode; }
    void setDataInputMode(int mode) { _dataInputMode = mode; }
    int keyboardReturnType() const { return _keyboardReturnType; }
    void setKeyboardReturnType(int type) { _keyboardReturnType = type; }
    bool isEditState() const { return _editState; }
    bool returnPressed() const { return _returnPressed; }
    void setReturnPressed(bool pressed) { _returnPressed = pressed; }

    // Text view delegate.
    bool textFieldShouldBeginEditing(EMUITextInput* field) override;
    bool textFieldShouldEndEditing(EMUITextInput* field) override;
    bool textFieldShouldReturn(EMUITextInput* field) override;
    bool textFieldShouldChangeCharactersInRange(EMUITextInput* field, EMUITextRange range,
                                                const std::string& replacement) override;
    bool textViewShouldBeginEditing(EMUITextInput* view) override;
    bool textViewShouldEndEditing(EMUITextInput* view) override;
    bool textViewShouldChangeTextInRange(EMUITextInput* view, EMUITextRange range,
                                         const std::string& replacement) override;
    void textViewDidChange(EMUITextInput* view) override;
    void textChanged(EMUITextInput* field);

private:
    static EMEAGLView* platformView();
    // Being const, it gives its verdict without changing the controller's own fields.
    bool shouldChange(EMUITextInput* input, EMUITextRange range, const std::string& replacement) const;
    void beginEditing();
    void endEditing(EMUITextInput* input);

    bool _editState = false;
    bool _returnPressed = false;
    int _dataInputMode = 5;
    int _keyboardReturnType = 0;
    // Declared before _alive, so it is destroyed after it: the token has already expired by the
    // time the view goes away.
    std::unique_ptr<EMUITextInput> _textInput;
    // Not owned, and without a default here, so a constructor has to set it.
    ui::EditBoxImplCommon* _editBox;
    Rect _frameRect;
    // Expires with the controller, so a scheduled call never outlives it.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace ember
