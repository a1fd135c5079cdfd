#pragma once

#include <string>

namespace testing_support {

// One command to the local game server on a connection of its own, as another player's game
// would send it; the reply's body, or empty when no whole answer came within ten seconds.
std::string rawPost(int port, const std::string& command, const std::string& body, const std::string& secret = "");

} // namespace testing_support
