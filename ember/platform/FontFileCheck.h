#pragma once

#include <cstddef>
#include <string>

namespace ember {

// Why a font file cannot be used whole, before FreeType is handed it: FreeType opens a file
// cut short and then draws no letter of what it lost. Checks the TrueType/OpenType table
// directory: each table it names must lie within the file. "" for a whole file (and for a
// collection, whose fonts FreeType checks itself).
std::string fontDataFault(const unsigned char* data, size_t size);
// The same for a file on disk, reading only its header.
std::string fontFileFault(const std::string& path);

} // namespace ember
