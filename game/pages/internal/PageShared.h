#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/shell/LanguageManager.h"

// Helpers and layout figures several pages share.

// The tag of a hero's skeleton under the node that shows it.
constexpr int kSkeletonTag = 100000;
// The right end of the top resource bar in the layouts' own coordinates.
inline const ember::Vec2 kTopBarRightEnd(2180.0f, 1244.0f);

// A named child text of a layout node, or null.
inline ember::ui::Text* textOf(ember::Node* parent, const char* name) {
    return parent ? dynamic_cast<ember::ui::Text*>(parent->getChildByName(name)) : nullptr;
}

// Sets a layout text through the language table's fonts; a node that is no text is left alone.
inline void setText(ember::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<ember::ui::Text*>(node)) LanguageManager::getInstance()->setText(label, text);
}

inline ember::FiniteTimeAction* after(float delay, ember::FiniteTimeAction* action) {
    return ember::Sequence::create(ember::DelayTime::create(delay), action, nullptr);
}

// A text field's text and placeholder stand in the middle of its height, where its box is.
inline void centreFieldText(ember::ui::TextField* field) {
    if (field && field->getTextFieldRenderer())
        field->getTextFieldRenderer()->setVerticalAlignment(ember::TextVAlignment::CENTER);
}

// Puts a popup in the middle of the window.
inline void centre(ember::Node* popup, const ember::Size& window) {
    const ember::Size size = popup->getContentSize();
    popup->setPosition(ember::Vec2(window.width / 2.0f - size.width / 2.0f, window.height / 2.0f - size.height / 2.0f));
}
