#pragma once

#include <map>
#include <string>

#include "tests/game/LocalAccount.h"

// A device that has played before, as the new-device opening leaves one: an account registered
// on the local server at `port` under `name`, and the settings file in `home`/skirmora that
// names it, with `settings` besides (elements as the file writes them, "<integer>3</integer>").
// The home folder is made anew. False, with a failure added, when the server registered none.
bool writePlayedDevice(const std::string& home, int port, const std::string& name,
                       const std::map<std::string, std::string>& settings = {});
// The same for an account registered already: another device of it, a fresh settings copy that
// holds the account alone.
bool writeDeviceOf(const std::string& home, const game_test::LocalAccount& account, const std::string& name,
                   const std::map<std::string, std::string>& settings = {});
