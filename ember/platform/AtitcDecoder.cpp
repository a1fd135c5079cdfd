/*
 * Decodes 4x4 compressed texture blocks into 32-bit pixels. decodeAtitc walks the image block by
 * block; decodeAtitcBlock reads the alpha half when the mode has one, builds a four-entry palette
 * from two base colours and looks up each pixel with a 2-bit index.
 */
#include "ember/platform/AtitcDecoder.h"

#include <cstddef>

#include "ember/core/ByteOrder.h"
#include "ember/platform/S3tcDecoder.h"

namespace ember {

namespace {

// Colour 0: mode bit on top, then 5-5-5.
inline uint32_t expandColour0(uint32_t c) {
    const uint32_t b0 = (c & 0x1F) << 3;
    const uint32_t b1 = (((c >> 4) & 0x3F) << 2) | ((c >> 8) & 3);
    const uint32_t b2 = ((c >> 10) & 0x1F) << 3;
    return b0 | (b1 << 8) | (b2 << 16);
}

// Green repeats its top bits as low bits, so 32 becomes 128 | 2 = 130; the five-bit channels are
// only shifted, so 31 becomes 248.
inline uint32_t expandColour1(uint32_t c) {
    const uint32_t b0 = (c & 0x1F) << 3;
    const uint32_t g = (c >> 5) & 0x3F;
    const uint32_t b2 = ((c >> 11) & 0x1F) << 3;
    return b0 | (((g << 2) | (g >> 4)) << 8) | (b2 << 16);
}

} // namespace

// outStride counts pixels, not bytes.
void decodeAtitcBlock(const uint8_t* block, uint32_t* output, int outStride, AtitcMode mode) {
    uint32_t alphas[16] = {};
    if (mode == AtitcMode::EXPLICIT_ALPHA) {
        decodeExplicitAlphaBlock(block, alphas);
        block += 8;
    } else if (mode == AtitcMode::INTERPOLATED_ALPHA) {
        decodeInterpolatedAlphaBlock(block, alphas);
        block += 8;
    }
    const uint16_t c0 = readLe16(block);
    const uint16_t c1 = readLe16(block + 2);
    // Two bits per pixel, lowest bits first: a block[4] of 0xE4 gives indices 0, 1, 2, 3 across
    // the top row.
    uint32_t indices =
        uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
    const uint32_t w0 = expandColour0(c0);
    const uint32_t w1 = expandColour1(c1);
    // In RGB mode the alphas array stays zero and this constant fills the top byte; in the other
    // modes it is zero and the decoded alphas are added instead.
    const uint32_t opaque = mode == AtitcMode::RGB ? 0xFF000000u : 0u;
    uint32_t palette[4];
    if (c0 & 0x8000) {
        palette[0] = 0;
        palette[1] = ((w0 - (w1 >> 2)) & 0x00FFFFFE) | opaque;
        palette[2] = w0 | opaque;
        palette[3] = w1 | opaque;
    } else {
        palette[0] = w0 | opaque;
        palette[1] = blockcolour::mixTwoThirds(w0, w1) | opaque;
        palette[2] = blockcolour::mixTwoThirds(w1, w0) | opaque;
        palette[3] = w1 | opaque;
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x, indices >>= 2) {
            output[y * outStride + x] = palette[indices & 3] + (alphas[y * 4 + x] << 24);
        }
    }
}

void decodeAtitc(const uint8_t* data, uint32_t* output, int width, int height, AtitcMode mode) {
    const int blockSize = mode == AtitcMode::RGB ? 8 : 16;
    // Rounded up because it is the row length of the compressed data: a width of 10 takes 3
    // blocks.
    const int blocksPerRow = (width + 3) / 4;
    for (int by = 0; by < height / 4; ++by) {
        for (int bx = 0; bx < width / 4; ++bx) {
            const uint8_t* block = data + (size_t(by) * blocksPerRow + bx) * blockSize;
            decodeAtitcBlock(block, output + size_t(by) * 4 * width + bx * 4, width, mode);
        }
    }
}

} // namespace ember
