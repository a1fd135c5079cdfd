#pragma once

#include "ember/platform/UserDefault.h"

namespace game_test {

// The game's saved settings, as the tests read and seed them.
inline ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

} // namespace game_test
