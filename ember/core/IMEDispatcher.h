#pragma once

#include <memory>
#include <string>

#include "ember/core/Geometry.h"

namespace ember {

// Keyboard frames in design units, origin at the bottom-left.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// Anything that can take keyboard input. Registers itself for its whole life.
class IMEDelegate {
public:
    virtual ~IMEDelegate();

    virtual bool attachWithIME();
    virtual bool detachWithIME();

protected:
    friend class IMEDispatcher;

    IMEDelegate();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    virtual void insertText(const char* text, size_t length) {}
    virtual void deleteBackward() {}
    virtual void controlKey(int keyCode) {}
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info) {}
};

// Routes typed text to the one delegate holding the keyboard, and keyboard
// notifications to every delegate, newest first.
class IMEDispatcher {
public:
    static IMEDispatcher* getInstance();

    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();
    void dispatchControlKey(int keyCode);
    const std::string& getContentText();

    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);

    bool isAnyDelegateAttachedWithIME() const;
    bool hasDelegate(IMEDelegate* delegate) const;

    ~IMEDispatcher();

private:
    IMEDispatcher();

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace ember
