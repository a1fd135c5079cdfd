#pragma once
#include <cstdint>

namespace ember {

enum class S3tcMode { DXT1 = 1, DXT3 = 3, DXT5 = 5 };

// Decodes DXT blocks into 32-bit pixels (byte 0 red ... byte 3 alpha, as one little-endian
// word each), output rows width pixels apart. Only whole 4 x 4 blocks are written; the source
// holds (width + 3) / 4 blocks per block row, in row order.
void decodeS3tc(const uint8_t* data, uint32_t* output, int width, int height, S3tcMode mode);

// One block (8 bytes for DXT1, 16 otherwise) into 16 pixels, row order, rows outStride apart.
void decodeS3tcBlock(const uint8_t* block, uint32_t* output, int outStride, S3tcMode mode);

// The 8-byte alpha blocks DXT3/DXT5 share with ATC: 16 alphas in row order.
void decodeExplicitAlphaBlock(const uint8_t* block, uint32_t alphas[16]);
void decodeInterpolatedAlphaBlock(const uint8_t* block, uint32_t alphas[16]);

namespace blockcolour {
// Per-channel (2 a + b) / 3 on colour words, two channels per operation.
inline uint32_t mixTwoThirds(uint32_t a, uint32_t b) {
    const uint32_t rb = (((a & 0x00FF00FF) * 2 + (b & 0x00FF00FF)) * 21 >> 6) & 0x00FF00FF;
    const uint32_t g = (((a & 0x0000FF00) * 2 + (b & 0x0000FF00)) * 21 >> 6) & 0x0000FF00;
    return rb | g;
}
} // namespace blockcolour

} // namespace ember
