#pragma once

#include <cstddef>
#include <string>

// For readers that only read files: each input is written to a file of the process first.
namespace fuzz_support {

// $TMPDIR (or /tmp)/ember-fuzz-<pid><suffix>.
std::string scratchPath(const std::string& suffix);
bool writeScratch(const std::string& path, const unsigned char* data, size_t size);

} // namespace fuzz_support
