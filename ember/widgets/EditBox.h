#pragma once

namespace ember {
namespace ui {

class EditBoxDelegate;

// The part of the edit box the native controller needs: its option values, the
// delegate, the script handler and the maximum length. Placing it on screen and
// drawing it while not edited is left to the owner.
class EditBox {
public:
    enum class InputMode {
        ANY = 0,
        EMAIL_ADDRESS = 1,
        NUMERIC = 2,
        PHONE_NUMBER = 3,
        URL = 4,
        DECIMAL = 5,
        SINGLE_LINE = 6
    };
    enum class InputFlag {
        PASSWORD = 0,
        SENSITIVE = 1,
        INITIAL_CAPS_WORD = 2,
        INITIAL_CAPS_SENTENCE = 3,
        INITIAL_CAPS_ALL_CHARACTERS = 4,
        LOWERCASE_ALL_CHARACTERS = 5
    };
    enum class KeyboardReturnType { DEFAULT = 0, DONE = 1, SEND = 2, SEARCH = 3, GO = 4, NEXT = 5 };

    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }
    // 0 means none.
    void registerScriptEditBoxHandler(int handler) { _scriptHandler = handler; }
    void unregisterScriptEditBoxHandler() { _scriptHandler = 0; }
    int getScriptEditBoxHandler() const { return _scriptHandler; }
    // Negative means unlimited.
    void setMaxLength(int maxLength) { _maxLength = maxLength; }
    int getMaxLength() const { return _maxLength; }

private:
    EditBoxDelegate* _delegate = nullptr;
    int _scriptHandler = 0;
    int _maxLength = -1;
};

} // namespace ui
} // namespace ember
