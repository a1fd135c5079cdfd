/*
 * Creates and copies the parameters that tell a layout manager how to place a child widget. A
 * clone takes two virtual steps: createCloneInstance picks the concrete class, then copyProperties
 * fills it, and the subclass versions call the base one first so that the margin is carried over.
 */
#include "ember/widgets/LayoutParameter.h"

#include <new>

namespace ember {
namespace ui {

LayoutParameter* LayoutParameter::create() { return autoreleased(new (std::nothrow) LayoutParameter()); }

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* copy = createCloneInstance();
    // A null instance is handed back to the caller as it is, so clone can return null.
    if (copy) copy->copyProperties(this);
    return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance() { return LayoutParameter::create(); }

void LayoutParameter::copyProperties(LayoutParameter* model) { _margin = model->_margin; }

LinearLayoutParameter* LinearLayoutParameter::create() {
    return autoreleased(new (std::nothrow) LinearLayoutParameter());
}

LayoutParameter* LinearLayoutParameter::createCloneInstance() { return LinearLayoutParameter::create(); }

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // A model of another kind still gives its margin; the gravity then keeps its value.
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) _linearGravity = linear->_linearGravity;
}

RelativeLayoutParameter* RelativeLayoutParameter::create() {
    return autoreleased(new (std::nothrow) RelativeLayoutParameter());
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance() { return RelativeLayoutParameter::create(); }

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        _relativeAlign = relative->_relativeAlign;
        _relativeWidgetName = relative->_relativeWidgetName;
        // _placed is left out, so a fresh clone starts with false whatever the model holds.
        _relativeLayoutName = relative->_relativeLayoutName;
    }
}

} // namespace ui
} // namespace ember
