#pragma once

// What the fuzz targets that build nodes share: a headless GL context and the director,
// made once per process, and a folder no input can put files in.
namespace fuzz_support {

// Safe to call on every input; only the first call does anything.
void startEngine();
// Releases what an input left in the autorelease pool.
void drainAutoreleased();

} // namespace fuzz_support
