#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/shell/LanguageManager.h"

// Helpers and layout figures several pages share.

// The layouts' design height, that of a 16:9 window.
constexpr float kDesignHeight = 1334.0f;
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

// A layout given the visible size keeps its nodes where the design height put them, along its
// bottom edge: on a window taller than the design, they move up by half the height it has over
// the design's and so stand in its middle. A node waiting below or above the design's screen to
// come in stays off this one. Full-screen covers are stretched when drawn.
inline void centreDesignHeight(ember::Node* root) {
    if (!root) return;
    const float extra = root->getContentSize().height - kDesignHeight;
    if (extra <= 1.0f) return;
    for (ember::Node* child : root->getChildren()) {
        const ember::Rect box = child->getBoundingBox();
        if (box.getMaxY() <= 0.0f) continue;
        child->setPositionY(child->getPositionY() + (box.getMinY() >= kDesignHeight ? extra : extra / 2.0f));
    }
}

// Puts a popup in the middle of the window.
inline void centre(ember::Node* popup, const ember::Size& window) {
    const ember::Size size = popup->getContentSize();
    popup->setPosition(ember::Vec2(window.width / 2.0f - size.width / 2.0f, window.height / 2.0f - size.height / 2.0f));
}
