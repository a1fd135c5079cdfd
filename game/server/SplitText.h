#pragma once

#include <string>
#include <vector>

#include "game/shell/GameManager.h"

// The game's splitter (GameManager::splitString) with its parts as plain texts.
inline std::vector<std::string> splitText(const std::string& text, const std::string& separators) {
    std::vector<std::string> parts;
    for (const ember::Value& part : GameManager::splitString(text, separators)) parts.push_back(part.asString());
    return parts;
}
