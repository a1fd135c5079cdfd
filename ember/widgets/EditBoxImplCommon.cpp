/*
 * Passes the begin, change and end of editing on to the delegate first and to the script handler
 * second. The current text is stored before either is told, so getText() is up to date inside a
 * callback.
 */
#include "ember/widgets/EditBoxImplCommon.h"

#include "ember/core/ScriptEngineManager.h"
#include "ember/widgets/EditBox.h"

namespace ember {
namespace ui {

int EditBoxImplCommon::getMaxLength() const { return _editBox ? _editBox->getMaxLength() : -1; }

void EditBoxImplCommon::sendScriptEvent(const char* name) {
    if (!_editBox || _editBox->getScriptEditBoxHandler() == 0) return;
    ScriptEngine* engine = ScriptEngineManager::getInstance()->getScriptEngine();
    if (!engine) return;
    // The data lives on this stack frame and is passed by address, so it is valid only until
    // sendEvent returns.
    CommonScriptData data{_editBox->getScriptEditBoxHandler(), name, _editBox};
    ScriptEvent event(kCommonEvent, &data);
    engine->sendEvent(&event);
}

void EditBoxImplCommon::editBoxEditingDidBegin() {
    EditBox* box = _editBox;
    if (box && box->getDelegate()) box->getDelegate()->editBoxEditingDidBegin(box);
    sendScriptEvent("began");
}

void EditBoxImplCommon::editBoxEditingDidEnd(const std::string& text, EditBoxDelegate::EditBoxEndAction action) {
    _text = text;
    // The box is read once, so all three delegate calls get the same pointer; sendScriptEvent
    // reads the member again and stays silent once it is cleared.
    EditBox* box = _editBox;
    if (box && box->getDelegate()) {
        EditBoxDelegate* delegate = box->getDelegate();
        delegate->editBoxEditingDidEndWithAction(box, action);
        delegate->editBoxEditingDidEnd(box);
        delegate->editBoxReturn(box);
    }
    sendScriptEvent("ended");
    sendScriptEvent("return");
    // A delegate may have let the edit box go.
    if (_editBox) refreshInactiveText();
}

void EditBoxImplCommon::editBoxEditingChanged(const std::string& text) {
    _text = text;
    EditBox* box = _editBox;
    if (box && box->getDelegate()) box->getDelegate()->editBoxTextChanged(box, text);
    sendScriptEvent("changed");
}

} // namespace ui
} // namespace ember
