#include "ember/widgets/CheckBox.h"

#include <new>

#include "ember/core/ObjectFactory.h"

namespace ember {
namespace ui {

CheckBox::CheckBox() = default;

CheckBox::~CheckBox() = default;

CheckBox* CheckBox::create() {
    auto* checkBox = new (std::nothrow) CheckBox();
    if (checkBox && checkBox->init()) {
        checkBox->autorelease();
        return checkBox;
    }
    delete checkBox;
    return nullptr;
}

namespace {
Ref* createCheckBoxInstance() { return CheckBox::create(); }
} // namespace

void CheckBox::registerClass() { ObjectFactory::ClassInfo("CheckBox", &createCheckBoxInstance); }

std::string CheckBox::getDescription() const { return "CheckBox"; }

// The selection flips after the touch and click callbacks, and only for a release
// inside. Held across the callbacks: a click callback may remove the check box.
void CheckBox::onTouchEnded(Touch* touch, Event* event) {
    retain();
    const bool highlighted = _highlight;
    Widget::onTouchEnded(touch, event);
    if (highlighted) {
        setSelected(!_isSelected);
        dispatchSelectEvent(_isSelected);
    }
    release();
}

void CheckBox::dispatchSelectEvent(bool selected) {
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    retain(); // the callback may remove this check box from its parent
    if (_ccEventCallback) {
        auto callback = _ccEventCallback;
        callback(this, static_cast<int>(type));
    }
    release();
}

Widget* CheckBox::createCloneInstance() { return CheckBox::create(); }

void CheckBox::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<CheckBox*>(widget);
    if (!model) return;
    AbstractCheckButton::copySpecialProperties(model);
    _ccEventCallback = model->_ccEventCallback;
}

} // namespace ui
} // namespace ember
