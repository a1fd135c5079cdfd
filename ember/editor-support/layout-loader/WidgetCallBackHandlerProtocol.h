#pragma once

#include "ember/widgets/Widget.h"

namespace studio {

// A node of a layout that hands out the callbacks named in the file for the widgets
// built after it.
class WidgetCallBackHandlerProtocol {
public:
    virtual ~WidgetCallBackHandlerProtocol() = default;

    // Each returns an empty callable for a name the handler does not know.
    virtual ember::ui::Widget::ccWidgetTouchCallback touchCallbackFor(const std::string& callbackName) = 0;
    virtual ember::ui::Widget::ccWidgetClickCallback clickCallbackFor(const std::string& callbackName) = 0;
    virtual ember::ui::Widget::ccWidgetEventCallback eventCallbackFor(const std::string& callbackName) = 0;
};

} // namespace studio
