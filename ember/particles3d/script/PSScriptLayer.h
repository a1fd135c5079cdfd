#pragma once

namespace ember {

// Hands the runtime the script layer: loading systems and materials from script files,
// and making components by their type words when a technique is copied. Runs once
// before main (and again harmlessly when called).
void psInstallScriptLayer();

} // namespace ember
