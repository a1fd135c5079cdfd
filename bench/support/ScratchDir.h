#pragma once

#include <string>

namespace benchsupport {

// A new folder for a benchmark's files under TMPDIR (else /tmp), its name starting with
// `prefix`. It goes, with all it holds, when the program ends: on its return or exit, and on a
// signal that ends it (interrupted, killed, or crashed). Empty, with a line on stderr, when no
// folder could be made.
std::string scratchDir(const std::string& prefix);

} // namespace benchsupport
