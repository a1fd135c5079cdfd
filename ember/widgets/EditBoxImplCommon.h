#pragma once

#include <string>

#include "ember/widgets/EditBoxDelegate.h"

namespace ember {
namespace ui {

class EditBox;

// Script data of an edit-box event: the handler, the event name and the edit box.
struct CommonScriptData {
    int handler;
    const char* eventName;
    void* eventSource;
};

// The platform-neutral half of an edit box: the native controller reports begin,
// change and end of editing here, and this tells the delegate and the script.
class EditBoxImplCommon {
public:
    explicit EditBoxImplCommon(EditBox* editBox) : _editBox(editBox) {}
    virtual ~EditBoxImplCommon() = default;

    void editBoxEditingDidBegin();
    void editBoxEditingDidEnd(const std::string& text, EditBoxDelegate::EditBoxEndAction action);
    void editBoxEditingChanged(const std::string& text);

    EditBox* getEditBox() const { return _editBox; }
    // The owner clears it when the edit box goes away during a callback.
    void setEditBox(EditBox* editBox) { _editBox = editBox; }
    const std::string& getText() const { return _text; }
    int getMaxLength() const;
    // Redraws the text shown while not editing; the owner draws it.
    virtual void refreshInactiveText() { ++_refreshes; }
    int getRefreshCount() const { return _refreshes; }

private:
    void sendScriptEvent(const char* name);

    EditBox* _editBox;
    std::string _text;
    int _refreshes = 0;
};

} // namespace ui
} // namespace ember
