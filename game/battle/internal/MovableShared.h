#pragma once

#include "ember/core/math/Vec2.h"
#include "game/shell/GameManager.h"

// What the parts of Movable's implementation share.

// The battle the units live in.
inline HelloWorld* world() { return GameManager::getInstance()->getWorld(); }

inline bool isZero(const ember::Vec2& point) { return point.x == 0.0f && point.y == 0.0f; }
