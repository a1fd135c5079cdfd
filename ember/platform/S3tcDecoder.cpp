/*
 * Expands S3TC blocks into 32-bit pixels. decodeS3tc locates each whole block and passes it to
 * decodeS3tcBlock, which in the DXT3 and DXT5 modes reads 8 alpha bytes first and then the 8
 * colour bytes the modes share. No state is kept between blocks.
 */
#include "ember/platform/S3tcDecoder.h"
#include <cstddef>

#include "ember/core/ByteOrder.h"

namespace ember {

namespace {

// 5-6-5 with red in the top bits into a colour word without alpha.
inline uint32_t expand565(uint16_t c) {
    const uint32_t r = ((c >> 11) & 0x1F) << 3;
    const uint32_t g6 = (c >> 5) & 0x3F;
    const uint32_t b = (c & 0x1F) << 3;
    return r | (((g6 << 2) | (g6 >> 4)) << 8) | (b << 16);
}

// Red and blue are added together because each has empty bits above it for the carry; the last
// mask drops bits shifted into a neighbour. Channels 0xF8 and 0x00 give 0x7C.
inline uint32_t average(uint32_t a, uint32_t b) {
    const uint32_t rb = (((a & 0x00FF00FF) + (b & 0x00FF00FF)) >> 1) & 0x00FF00FF;
    const uint32_t g = (((a & 0x0000FF00) + (b & 0x0000FF00)) >> 1) & 0x0000FF00;
    return rb | g;
}

} // namespace

void decodeExplicitAlphaBlock(const uint8_t* block, uint32_t alphas[16]) {
    for (int i = 0; i < 16; ++i) {
        const uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
        // Spreads 0..15 evenly over 0..255: 15 * 17 = 255.
        alphas[i] = nibble * 17;
    }
}

void decodeInterpolatedAlphaBlock(const uint8_t* block, uint32_t alphas[16]) {
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    uint32_t table[8] = {a0, a1};
    // The endpoint order selects the table. 255 and 0 give six steps between them, the first 6 *
    // 255 / 7 = 218; otherwise there are four steps plus fixed 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) {
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        }
    } else {
        for (uint32_t i = 1; i < 5; ++i) {
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        }
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        alphas[i] = table[(bits >> (3 * i)) & 7];
    }
}

void decodeS3tcBlock(const uint8_t* block, uint32_t* output, int outStride, S3tcMode mode) {
    uint32_t alphas[16] = {};
    if (mode == S3tcMode::DXT3) {
        decodeExplicitAlphaBlock(block, alphas);
        block += 8;
    } else if (mode == S3tcMode::DXT5) {
        decodeInterpolatedAlphaBlock(block, alphas);
        block += 8;
    }
    const uint16_t c0 = readLe16(block);
    const uint16_t c1 = readLe16(block + 2);
    uint32_t indices = readLe32(block + 4);
    const uint32_t w0 = expand565(c0);
    const uint32_t w1 = expand565(c1);
    // Either this or the block's alphas are zero, so the addition in the pixel loop cannot
    // overflow the alpha byte.
    const uint32_t opaque = mode == S3tcMode::DXT1 ? 0xFF000000u : 0u;
    uint32_t palette[4];
    palette[0] = w0 | opaque;
    palette[1] = w1 | opaque;
    // Compares the packed 16-bit values, not the expanded colours. Index 3 is then fully
    // transparent black.
    if (mode == S3tcMode::DXT1 && c0 <= c1) {
        palette[2] = average(w0, w1) | opaque;
        palette[3] = 0;
    } else {
        palette[2] = blockcolour::mixTwoThirds(w0, w1) | opaque;
        palette[3] = blockcolour::mixTwoThirds(w1, w0) | opaque;
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x, indices >>= 2) {
            output[y * outStride + x] = palette[indices & 3] + (alphas[y * 4 + x] << 24);
        }
    }
}

void decodeS3tc(const uint8_t* data, uint32_t* output, int width, int height, S3tcMode mode) {
    const int blockSize = mode == S3tcMode::DXT1 ? 8 : 16;
    // Rounded up to step over a partial last block: width 10 has 3 blocks per row, of which 2 are
    // decoded.
    const int blocksPerRow = (width + 3) / 4;
    for (int by = 0; by < height / 4; ++by) {
        for (int bx = 0; bx < width / 4; ++bx) {
            const uint8_t* block = data + (size_t(by) * blocksPerRow + bx) * blockSize;
            decodeS3tcBlock(block, output + size_t(by) * 4 * width + bx * 4, width, mode);
        }
    }
}

} // namespace ember
