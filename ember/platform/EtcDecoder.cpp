/*
 * Turns ETC1 blocks into RGB pixels and checks the PKM header of an ETC1 file. The image loop
 * decodes each 8-byte block into a 48-byte scratch block, then copies only the rows and columns
 * that lie inside the image, packing to two bytes per pixel if asked. A block is two halves, each
 * with its own base colour and modifier row, filled by the same helper.
 */
#include "ember/platform/EtcDecoder.h"

#include <algorithm>
#include <cstring>

namespace ember {

namespace {

const int kModifierTable[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

// Indexed by a raw three-bit field read as two's complement: 3 gives 3, 6 gives -2 and 7 gives -1.
const int kDeltaTable[8] = {0, 1, 2, 3, -4, -3, -2, -1};

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, and 0 stays 0.
inline int widen5(int c) { return (c << 3) | (c >> 2); }
inline int widen4(int c) { return c * 17; }
inline uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Fills the pixels of one half (2 x 4 or 4 x 2) of a block from its base colour.
void decodeEtc1Subblock(uint8_t* rgbOut, const int base[3], int table, uint32_t indices, bool flip, bool second) {
    const int xBegin = (!flip && second) ? 2 : 0;
    const int yBegin = (flip && second) ? 2 : 0;
    const int xEnd = flip ? 4 : xBegin + 2;
    const int yEnd = flip ? yBegin + 2 : 4;
    for (int y = yBegin; y < yEnd; ++y) {
        for (int x = xBegin; x < xEnd; ++x) {
            // Pixel bits run down the columns while the output runs along the rows. For x = 1, y =
            // 2, k is 6, so the index takes its low bit from bit 6 and its high bit from bit 22.
            const int k = y + 4 * x;
            const int index = ((indices >> k) & 1) | (((indices >> (k + 16)) & 1) << 1);
            const int modifier = kModifierTable[table][index];
            uint8_t* p = rgbOut + (y * 4 + x) * 3;
            p[0] = clampByte(base[0] + modifier);
            p[1] = clampByte(base[1] + modifier);
            p[2] = clampByte(base[2] + modifier);
        }
    }
}

} // namespace

void decodeEtc1Block(const uint8_t* block, uint8_t* rgbOut) {
    const uint8_t flags = block[3];
    int first[3];
    int second[3];
    // With this bit set, each colour byte is a five-bit base and an offset for the second half:
    // 0x86 gives 16 and 16 - 2 = 14. Otherwise it is two separate four-bit values.
    if (flags & 2) {
        for (int c = 0; c < 3; ++c) {
            const int base = block[c] >> 3;
            // Out-of-range sums are not valid ETC1; keep them to five bits like the hardware.
            const int other = (base + kDeltaTable[block[c] & 7]) & 0x1F;
            first[c] = widen5(base);
            second[c] = widen5(other);
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            first[c] = widen4(block[c] >> 4);
            second[c] = widen4(block[c] & 0xF);
        }
    }
    const uint32_t indices =
        (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) | (uint32_t(block[6]) << 8) | uint32_t(block[7]);
    const bool flip = flags & 1;
    decodeEtc1Subblock(rgbOut, first, flags >> 5, indices, flip, false);
    decodeEtc1Subblock(rgbOut, second, (flags >> 2) & 7, indices, flip, true);
}

int decodeEtc1Image(const uint8_t* data, uint8_t* output, uint32_t width, uint32_t height, uint32_t pixelSize,
                    uint32_t stride) {
    if (pixelSize != 2 && pixelSize != 3) {
        return -1;
    }
    uint8_t block[48];
    for (uint32_t by = 0; by < height; by += 4) {
        for (uint32_t bx = 0; bx < width; bx += 4) {
            decodeEtc1Block(data, block);
            data += 8;
            const uint32_t rows = std::min<uint32_t>(4, height - by);
            const uint32_t cols = std::min<uint32_t>(4, width - bx);
            for (uint32_t y = 0; y < rows; ++y) {
                const uint8_t* src = block + y * 12;
                uint8_t* dst = output + (by + y) * stride + bx * pixelSize;
                if (pixelSize == 3) {
                    std::memcpy(dst, src, cols * 3);
                    continue;
                }
                for (uint32_t x = 0; x < cols; ++x, src += 3, dst += 2) {
                    const uint8_t r = src[0], g = src[1], b = src[2];
                    // Green straddles both bytes; the cast drops its upper bits here and the next
                    // line stores them. Red 255, green 128, blue 0 gives 0x00, then 0xFC.
                    dst[0] = static_cast<uint8_t>(((g >> 2) << 5) | (b >> 3));
                    dst[1] = static_cast<uint8_t>((r & 0xF8) | (g >> 5));
                }
            }
        }
    }
    return 0;
}

namespace {
inline uint16_t readBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
} // namespace

bool isValidPkmHeader(const uint8_t* header) {
    if (std::memcmp(header, "PKM ", 4) != 0 || header[4] != '1' || header[5] != '0') {
        return false;
    }
    if (readBigEndian16(header + 6) != 0) {
        return false;
    }
    // The extended size may exceed the real one by at most 3: width 5 passes with 8 but not with
    // 9. Holding the values in 32 bits keeps width + 4 from wrapping at 65535.
    const uint32_t extendedWidth = readBigEndian16(header + 8);
    const uint32_t extendedHeight = readBigEndian16(header + 10);
    const uint32_t width = getPkmWidth(header);
    const uint32_t height = getPkmHeight(header);
    return extendedWidth >= width && extendedWidth < width + 4 && extendedHeight >= height &&
           extendedHeight < height + 4;
}

uint16_t getPkmWidth(const uint8_t* header) { return readBigEndian16(header + 12); }
uint16_t getPkmHeight(const uint8_t* header) { return readBigEndian16(header + 14); }

} // namespace ember
