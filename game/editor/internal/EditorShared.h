#pragma once

#include <string>

#include "ember/scene/ActionInstant.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/shell/LanguageManager.h"

// Helpers several of the editor's screens and popups share.

// The language table's text for a key.
inline std::string text(const std::string& key) { return LanguageManager::getInstance()->getString(key); }

// A layout text found by name anywhere under root, or null.
inline ember::ui::Text* textNamed(ember::Node* root, const std::string& name) {
    return dynamic_cast<ember::ui::Text*>(EditorHud::findNode(root, name));
}

// The action that ends a sequence by taking its node away.
inline ember::CallFuncN* removeSelf() {
    return ember::CallFuncN::create([](ember::Node* node) { node->removeFromParentAndCleanup(true); });
}
