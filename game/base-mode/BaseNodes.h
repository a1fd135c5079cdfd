/*
 * Finds named children of layout nodes and acts on the ones that exist. The lookups build on
 * child, which gives null for a null parent or an unknown name; text and widget also give null for
 * a wrong type, and the setters then do nothing.
 */
#pragma once

#include <functional>
#include <string>

#include "ember/scene/Node.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"

// The hub's layouts are its own, but a missing node must not take the hub down.
namespace basenodes {

// Accepting a null parent lets lookups nest: child(child(a, "x"), "y") is null when either is
// missing.
inline ember::Node* child(ember::Node* parent, const std::string& name) {
    return parent ? parent->getChildByName(name) : nullptr;
}

inline ember::ui::Text* text(ember::Node* parent, const std::string& name) {
    return dynamic_cast<ember::ui::Text*>(child(parent, name));
}

inline ember::ui::Widget* widget(ember::Node* parent, const std::string& name) {
    return dynamic_cast<ember::ui::Widget*>(child(parent, name));
}

inline void setText(ember::Node* parent, const std::string& name, const std::string& value) {
    if (ember::ui::Text* label = text(parent, name)) label->setString(value);
}

inline void show(ember::Node* parent, const std::string& name, bool visible) {
    if (ember::Node* node = child(parent, name)) node->setVisible(visible);
}

inline void onClick(ember::Node* parent, const std::string& name, std::function<void(ember::Ref*)> handler) {
    if (ember::ui::Widget* button = widget(parent, name)) button->addClickEventListener(std::move(handler));
}

} // namespace basenodes
