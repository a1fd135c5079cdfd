#pragma once
#include <cstdint>

namespace ember {

// Decodes PVRTC (4 bits per pixel in 4 x 4 blocks, or 2 bits in 8 x 4 blocks when twoBit) into
// width x height RGBA bytes. The source holds max(width / blockWidth, 2) x max(height / 4, 2)
// blocks of 8 bytes in twiddled order. Returns width * height / 2.
int decompressPvrtc(const uint8_t* data, int width, int height, uint8_t* output, bool twoBit);

// Position of block (x, y) in the twiddled layout of a blocksX x blocksY grid.
uint32_t pvrtcTwiddleIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY);

} // namespace ember
