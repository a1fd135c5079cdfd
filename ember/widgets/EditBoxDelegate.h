#pragma once

#include <string>

namespace ember {
namespace ui {

class EditBox;

// What an edit box tells its owner while the keyboard edits it.
class EditBoxDelegate {
public:
    enum class EditBoxEndAction { UNSPECIFIED = 0, TAB_TO_NEXT = 1, RETURN = 3 };

    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) {}
    virtual void editBoxEditingDidEnd(EditBox* editBox) {}
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
    virtual void editBoxEditingDidEndWithAction(EditBox* editBox, EditBoxEndAction action) {}
};

} // namespace ui
} // namespace ember
