#pragma once
#include <cstdint>

namespace ember {

enum class AtitcMode { RGB = 1, EXPLICIT_ALPHA = 3, INTERPOLATED_ALPHA = 5 };

// Decodes ATC blocks into 32-bit pixels laid out as decodeS3tc does (whole 4 x 4 blocks only,
// (width + 3) / 4 source blocks per block row).
void decodeAtitc(const uint8_t* data, uint32_t* output, int width, int height, AtitcMode mode);

void decodeAtitcBlock(const uint8_t* block, uint32_t* output, int outStride, AtitcMode mode);

} // namespace ember
