#pragma once

#include <string>

// What the fuzz targets that build nodes share: a headless GL context and the director,
// made once per process, and a folder no input can put files in.
namespace fuzz_support {

// Safe to call on every input; only the first call does anything.
void startEngine();
// Releases what an input left in the autorelease pool.
void drainAutoreleased();
// A scratch file of this process for readers that only read files: $TMPDIR (or /tmp)/ember-fuzz-<pid><suffix>.
std::string scratchPath(const std::string& suffix);
bool writeScratch(const std::string& path, const unsigned char* data, size_t size);

} // namespace fuzz_support
