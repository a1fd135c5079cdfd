#pragma once

#include <string>

#include "ember/scene/Node.h"
#include "ember/widgets/Text.h"

// Layout children may be missing from an older layout file; these quietly skip a null node.
namespace hudnodes {

inline void showIf(ember::Node* node, bool visible) {
    if (node) node->setVisible(visible);
}

inline void setText(ember::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<ember::ui::Text*>(node)) label->setString(text);
}

} // namespace hudnodes
