#pragma once

#include <string>

#include "ember/widgets/AbstractCheckButton.h"

namespace ember {
namespace ui {

// A check button that toggles on each click and reports the new state through
// the generic widget event callback.
class CheckBox : public AbstractCheckButton {
public:
    enum class EventType { SELECTED = 0, UNSELECTED = 1 };

    static CheckBox* create();
    static void registerClass();

    ~CheckBox() override;
    std::string getDescription() const override;

    void onTouchEnded(Touch* touch, Event* event) override;

protected:
    CheckBox();

    void dispatchSelectEvent(bool selected) override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
};

} // namespace ui
} // namespace ember
