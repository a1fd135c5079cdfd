#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ember {
namespace host {

// Reads w x h RGBA pixels from the bound frame buffer, top row first.
std::vector<uint8_t> readFramebufferPixels(int width, int height);
// Writes top-row-first RGBA pixels as an 8-bit RGBA PNG; false (logged) on failure.
bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace host
} // namespace ember
