#pragma once

#include <functional>
#include <string>

namespace benchsupport {

// The bundle beside the benchmark program (build/Resources).
std::string bundleDir();

// A side x side open field with a pond and a tree line, written with its tileset into a new
// folder whose name starts with prefix, removed when the program ends; unitGid places the
// markers. Returns the folder, or "" when none could be made.
std::string writeBattleField(const char* prefix, int side, const std::function<int(int, int)>& unitGid);

} // namespace benchsupport
