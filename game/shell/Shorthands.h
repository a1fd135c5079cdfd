#pragma once

#include <string>

#include "ember/platform/UserDefault.h"
#include "game/shell/LanguageManager.h"

// The pages read the key-value store and the text table on nearly every line.
inline ember::UserDefault* store() { return ember::UserDefault::getInstance(); }
inline std::string stored(const char* key, const std::string& fallback = "") {
    return store()->getStringForKey(key, fallback);
}
inline std::string tr(const std::string& key) { return LanguageManager::getInstance()->getString(key); }
