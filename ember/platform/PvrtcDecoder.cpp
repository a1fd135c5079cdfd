/*
 * Decodes PVRTC texture data at 2 or 4 bits per pixel into RGBA bytes. The constructor unpacks
 * each 8-byte block into two colours and a modulation word, stored in plain row order. Decoding
 * then blends each colour across the four nearest blocks and mixes the two results by a per-pixel
 * weight. Block lookups wrap round the edges, so a pixel on the border also depends on blocks from
 * the opposite side.
 */
#include "ember/platform/PvrtcDecoder.h"

#include <algorithm>
#include <vector>

#include "ember/core/ByteOrder.h"

namespace ember {

namespace {

// Channels at their stored precision: red, green, blue in 5 bits, alpha in 4.
struct PvrtcColour {
    int r, g, b, a;
};

struct PvrtcBlock {
    PvrtcColour colourA;
    PvrtcColour colourB;
    uint32_t modulation;
    bool modulationMode;
};

// The high bits are repeated in the low ones so that the full range is reached: 15 becomes 30 | 1
// = 31, and 10 becomes 20 | 1 = 21.
inline int widen4To5(int v) { return (v << 1) | (v >> 3); }
inline int widen3To5(int v) { return (v << 2) | (v >> 1); }

PvrtcColour unpackColourA(uint32_t word) {
    // The top bit selects the opaque form. Colour A has one bit less of blue than colour B in both
    // forms, because bit 0 of the word holds the modulation mode. In the other form alpha has 3
    // bits and is doubled, so it reaches 14 at most, not 15.
    if (word & 0x8000) {
        return {int((word >> 10) & 0x1F), int((word >> 5) & 0x1F), widen4To5((word >> 1) & 0xF), 0xF};
    }
    return {widen4To5((word >> 8) & 0xF), widen4To5((word >> 4) & 0xF), widen3To5((word >> 1) & 0x7),
            int(((word >> 12) & 0x7) << 1)};
}

PvrtcColour unpackColourB(uint32_t word) {
    if (word & 0x80000000u) {
        return {int((word >> 26) & 0x1F), int((word >> 21) & 0x1F), int((word >> 16) & 0x1F), 0xF};
    }
    return {widen4To5((word >> 24) & 0xF), widen4To5((word >> 20) & 0xF), widen4To5((word >> 16) & 0xF),
            int(((word >> 28) & 0x7) << 1)};
}

inline int wrap(int v, int n) { return ((v % n) + n) % n; }
// Rounds towards minus infinity, where plain division would give 0 for -1 / 4. Together with wrap,
// x = -1 in a 4-wide block becomes block -1, column 3.
inline int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

const int kModulationWeights[4] = {0, 3, 5, 8};

class PvrtcImage {
public:
    PvrtcImage(const uint8_t* data, int width, int height, bool twoBit)
        : width_(width), height_(height), blockWidth_(twoBit ? 8 : 4), twoBit_(twoBit) {
        // At least two blocks each way are read even for tiny images, so data must hold blocksX_ *
        // blocksY_ * 8 bytes. Callers size their input by the same rule.
        blocksX_ = std::max(width / blockWidth_, 2);
        blocksY_ = std::max(height / 4, 2);
        const uint32_t count = uint32_t(blocksX_) * uint32_t(blocksY_);
        blocks_.resize(count);
        for (int by = 0; by < blocksY_; ++by) {
            for (int bx = 0; bx < blocksX_; ++bx) {
                const uint32_t index = pvrtcTwiddleIndex(bx, by, blocksX_, blocksY_);
                PvrtcBlock& block = blocks_[by * blocksX_ + bx];
                if (index >= count) {
                    // Only power-of-two grids twiddle into range; leave the rest black.
                    block = PvrtcBlock{{0, 0, 0, 0}, {0, 0, 0, 0}, 0, false};
                    continue;
                }
                const uint8_t* p = data + size_t(index) * 8;
                const uint32_t colours = readLe32(p + 4);
                block.modulation = readLe32(p);
                block.modulationMode = colours & 1;
                block.colourA = unpackColourA(colours & 0xFFFF);
                block.colourB = unpackColourB(colours);
            }
        }
    }

    void decode(uint8_t* output) const {
        // Interpolation multiplies colours by blockWidth_ * 4 and modulation by 8. Both factors
        // are divided out once at the end, so no precision is lost in between. With 4-wide blocks,
        // a red of 31 throughout and m = 0 gives 31 * 16 * 8 = 3968, which equals the full value
        // and scales to 255.
        const int weightScale = blockWidth_ * 4 * 8;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                PvrtcColour a;
                PvrtcColour b;
                interpolate(x, y, a, b);
                bool punchThrough = false;
                const int m = modulationAt(x, y, punchThrough);
                uint8_t* out = output + (size_t(y) * width_ + x) * 4;
                out[0] = scale(a.r * (8 - m) + b.r * m, 31 * weightScale);
                out[1] = scale(a.g * (8 - m) + b.g * m, 31 * weightScale);
                out[2] = scale(a.b * (8 - m) + b.b * m, 31 * weightScale);
                out[3] = punchThrough ? 0 : scale(a.a * (8 - m) + b.a * m, 15 * weightScale);
            }
        }
    }

private:
    static uint8_t scale(int value, int full) { return uint8_t((value * 255 + full / 2) / full); }

    const PvrtcBlock& blockAt(int bx, int by) const {
        return blocks_[wrap(by, blocksY_) * blocksX_ + wrap(bx, blocksX_)];
    }

    // Colours A and B of the four blocks whose centres surround the pixel, bilinearly weighted
    // (the result carries the factor blockWidth * 4).
    void interpolate(int x, int y, PvrtcColour& a, PvrtcColour& b) const {
        // Moves the origin to a block centre, so bx and by name the block up and to the left of
        // the pixel. For pixel (0, 0) with 4-wide blocks, fx and fy are -2, the block is (-1, -1),
        // wx and wy are 2, and each corner weighs 4 out of 16.
        const int fx = x - blockWidth_ / 2;
        const int fy = y - 2;
        const int bx = floorDiv(fx, blockWidth_);
        const int by = floorDiv(fy, 4);
        const int wx = fx - bx * blockWidth_;
        const int wy = fy - by * 4;
        const PvrtcBlock* corners[4] = {&blockAt(bx, by), &blockAt(bx + 1, by), &blockAt(bx, by + 1),
                                        &blockAt(bx + 1, by + 1)};
        const int weights[4] = {(blockWidth_ - wx) * (4 - wy), wx * (4 - wy), (blockWidth_ - wx) * wy, wx * wy};
        a = {0, 0, 0, 0};
        b = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const PvrtcColour& ca = corners[i]->colourA;
            const PvrtcColour& cb = corners[i]->colourB;
            a.r += ca.r * weights[i];
            a.g += ca.g * weights[i];
            a.b += ca.b * weights[i];
            a.a += ca.a * weights[i];
            b.r += cb.r * weights[i];
            b.g += cb.g * weights[i];
            b.b += cb.b * weights[i];
            b.a += cb.a * weights[i];
        }
    }

    // Weight of colour B in eighths for the pixel.
    int modulationAt(int x, int y, bool& punchThrough) const {
        const PvrtcBlock& block = blockAt(floorDiv(x, blockWidth_), floorDiv(y, 4));
        const int px = wrap(x, blockWidth_);
        const int py = wrap(y, 4);
        if (!twoBit_) {
            const int value = (block.modulation >> (2 * (py * 4 + px))) & 3;
            if (!block.modulationMode) {
                return kModulationWeights[value];
            }
            // In this mode value 2 makes the pixel fully transparent, while its colour is still
            // the even mix that value 1 gives.
            punchThrough = value == 2;
            return value == 0 ? 0 : value == 3 ? 8 : 4;
        }
        if (!block.modulationMode) {
            return ((block.modulation >> (py * 8 + px)) & 1) ? 8 : 0;
        }
        // Only pixels with an even px + py store a value, giving 16 two-bit values for 32 pixels.
        if (((px + py) & 1) == 0) {
            return kModulationWeights[storedValue(block, px, py)];
        }
        // The direct neighbours of an odd pixel are even ones, also across block borders because
        // both block sides are even. They may lie in a block of the other mode, which storedWeight
        // handles.
        const int left = storedWeight(x - 1, y);
        const int right = storedWeight(x + 1, y);
        switch (interpolationMode(block)) {
            case Interpolation::Horizontal:
                // The added 1 rounds halves up: neighbours of 3 and 8 give 12 / 2 = 6.
                return (left + right + 1) / 2;
            case Interpolation::Vertical:
                return (storedWeight(x, y - 1) + storedWeight(x, y + 1) + 1) / 2;
            default:
                return (left + right + storedWeight(x, y - 1) + storedWeight(x, y + 1) + 2) / 4;
        }
    }

    enum class Interpolation { Both, Horizontal, Vertical };

    // In 2-bit interpolated mode the low bits of the values at (0, 0) and (4, 2) choose the
    // interpolation direction; those two values then repeat their high bit.
    static Interpolation interpolationMode(const PvrtcBlock& block) {
        if (!(block.modulation & 1)) {
            return Interpolation::Both;
        }
        // Bit 20 is the low bit of the value at (4, 2): slot (2 * 8 + 4) / 2 = 10, two bits each.
        return (block.modulation & (1u << 20)) ? Interpolation::Vertical : Interpolation::Horizontal;
    }

    static int storedValue(const PvrtcBlock& block, int px, int py) {
        const int slot = (py * 8 + px) / 2;
        int value = (block.modulation >> (2 * slot)) & 3;
        // Slot 0 always lends its low bit to the mode flag, but slot 10 does so only when that
        // flag is set. A borrowed bit is replaced by the high one, so 2 reads as 3 and 1 as 0.
        if (slot == 0 || (slot == 10 && (block.modulation & 1))) {
            value = (value & 2) | (value >> 1);
        }
        return value;
    }

    // Weight at a pixel that holds its own value (direct, or a stored checkerboard pixel).
    int storedWeight(int x, int y) const {
        const PvrtcBlock& block = blockAt(floorDiv(x, blockWidth_), floorDiv(y, 4));
        const int px = wrap(x, blockWidth_);
        const int py = wrap(y, 4);
        if (!block.modulationMode) {
            return ((block.modulation >> (py * 8 + px)) & 1) ? 8 : 0;
        }
        return kModulationWeights[storedValue(block, px, py)];
    }

    int width_, height_, blockWidth_, blocksX_ = 0, blocksY_ = 0;
    bool twoBit_;
    std::vector<PvrtcBlock> blocks_;
};

} // namespace

// Interleaves the bits of y and x, with y in the even positions, up to the shorter side; the rest
// of the longer coordinate goes on top. On an 8x4 grid, block (5, 2) gives 2 from x, 4 from y and
// (5 / 4) << 4 = 16, so index 22.
uint32_t pvrtcTwiddleIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY) {
    const uint32_t minSide = std::min(blocksX, blocksY);
    uint32_t index = 0;
    uint32_t shift = 0;
    uint32_t bit = 1;
    for (; bit < minSide; bit <<= 1, shift += 2) {
        if (y & bit) index |= 1u << shift;
        if (x & bit) index |= 2u << shift;
    }
    const uint32_t longer = blocksX > blocksY ? x : y;
    return index | ((longer / bit) << shift);
}

// The output must have room for width * height * 4 bytes, and the data for the whole padded block
// grid, as neither length is passed in. Sizes of zero or less return before either buffer is
// touched.
int decompressPvrtc(const uint8_t* data, int width, int height, uint8_t* output, bool twoBit) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    PvrtcImage(data, width, height, twoBit).decode(output);
    return width * height / 2;
}

} // namespace ember
