/*
 * Builds small TGA files in memory and checks what loadTgaBuffer makes of them: the decoded pixels
 * for good input, the status for bad input. The helpers put pixel data behind an 18-byte header,
 * and load wraps the result in a smart pointer that gives it back through freeTgaImage. Pixel
 * checks come after an assertion on the status, so imageData is read only once decoding has
 * succeeded.
 */
#include "ember/platform/TgaDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ember;

namespace {

struct TgaDeleter {
    void operator()(TgaImage* t) const { freeTgaImage(t); }
};
using TgaPtr = std::unique_ptr<TgaImage, TgaDeleter>;

// Width and height go in low byte first, and fields without a parameter stay zero. A height of -3
// is 0xFFFD, so it is stored as 0xFD, 0xFF.
std::vector<uint8_t> header(uint8_t type, int16_t width, int16_t height, uint8_t depth, uint8_t descriptor,
                            uint8_t idLength = 0) {
    std::vector<uint8_t> h(18, 0);
    h[0] = idLength;
    h[2] = type;
    h[12] = uint8_t(width);
    h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height);
    h[15] = uint8_t(height >> 8);
    h[16] = depth;
    h[17] = descriptor;
    return h;
}

TgaPtr load(const std::vector<uint8_t>& file) { return TgaPtr(loadTgaBuffer(file.data(), file.size())); }

// 2 x 2, 24 bits, stored as BGR: row 0 = (1,2,3) (4,5,6), row 1 = (7,8,9) (10,11,12).
std::vector<uint8_t> trueColour2x2(uint8_t descriptor, uint8_t idLength = 0) {
    auto file = header(2, 2, 2, 24, descriptor, idLength);
    // The filler value 0xEE occurs nowhere in the pixels, so a decoder that did not skip the
    // identifier would show it.
    file.insert(file.end(), idLength, 0xEE);
    for (uint8_t v = 1; v <= 12; ++v) file.push_back(v);
    return file;
}

} // namespace

TEST(TgaDecoderTest, TrueColourSwapsBlueAndRedAndFlipsTopDownFiles) {
    const std::vector<uint8_t> kept = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    const std::vector<uint8_t> flipped = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
    struct Case {
        uint8_t descriptor;
        const std::vector<uint8_t>& pixels;
    } cases[] = {{0x00, kept}, {0x20, flipped}};
    // Both cases hold the same pixel bytes. Descriptor 0x00 keeps the rows in file order, 0x20
    // swaps the two rows of six bytes.
    for (const Case& c : cases) {
        TgaPtr tga = load(trueColour2x2(c.descriptor));
        ASSERT_EQ(tga->status, TGA_OK);
        EXPECT_EQ(tga->flipped, 0);
        EXPECT_EQ(std::vector<uint8_t>(tga->imageData, tga->imageData + 12), c.pixels);
    }
}

TEST(TgaDecoderTest, PixelsStartAfterTheIdentifierField) {
    TgaPtr tga = load(trueColour2x2(0, 5));
    ASSERT_EQ(tga->status, TGA_OK);
    EXPECT_EQ(tga->imageData[0], 3);
    EXPECT_EQ(tga->imageData[11], 10);
}

TEST(TgaDecoderTest, RunLengthRunsAndLiterals) {
    auto file = header(10, 3, 2, 32, 0);
    // The high bit of a packet's first byte marks a run and the low seven bits hold the count less
    // one: 0x82 is a run of 3, 0x01 is 2 literals, 0x85 a run of 6. The image has 3 * 2 = 6
    // pixels, so after 3 + 2 one place is left.
    const std::vector<uint8_t> runs = {0x82, 1,    2,    3,    4,                  // three copies
                                       0x01, 5,    6,    7,    8,   9, 10, 11, 12, // two literals
                                       0x85, 0xFF, 0xFF, 0xFF, 0xFF};              // claims six: one fits
    file.insert(file.end(), runs.begin(), runs.end());
    TgaPtr tga = load(file);
    ASSERT_EQ(tga->status, TGA_OK);
    const std::vector<uint8_t> expected = {3, 2, 1, 4, 3,  2,  1, 4,  3,   2,   1,   4,
                                           7, 6, 5, 8, 11, 10, 9, 12, 255, 255, 255, 255};
    EXPECT_EQ(std::vector<uint8_t>(tga->imageData, tga->imageData + 24), expected);
}

TEST(TgaDecoderTest, RunLengthStreamEndingEarlyLeavesTheRestBlack) {
    auto file = header(10, 4, 1, 24, 0);
    // 0x81 repeats one pixel twice; 0x03 announces four literals, but two bytes are less than one
    // 3-byte pixel. Two of the four pixels are decoded and the last six bytes stay 0.
    const std::vector<uint8_t> runs = {0x81, 9, 8, 7, 0x03, 1, 2}; // literal run cut short
    file.insert(file.end(), runs.begin(), runs.end());
    TgaPtr tga = load(file);
    ASSERT_EQ(tga->status, TGA_OK);
    EXPECT_EQ(std::vector<uint8_t>(tga->imageData, tga->imageData + 12),
              (std::vector<uint8_t>{7, 8, 9, 7, 8, 9, 0, 0, 0, 0, 0, 0}));
}

TEST(TgaDecoderTest, RejectsWithStatus) {
    auto shortData = trueColour2x2(0);
    shortData.pop_back();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int status;
    } cases[] = {
        {"colour-mapped", header(1, 2, 2, 8, 0), TGA_ERROR_INDEXED_COLOR},
        {"type 11", header(11, 2, 2, 8, 0), TGA_ERROR_COMPRESSED_FILE},
        {"17-byte header", std::vector<uint8_t>(17, 0), TGA_ERROR_MEMORY},
        {"2 bytes", std::vector<uint8_t>(2, 0), TGA_ERROR_MEMORY},
        {"zero width", header(2, 0, 2, 24, 0), TGA_ERROR_MEMORY},
        {"negative height", header(2, 2, -3, 24, 0), TGA_ERROR_MEMORY},
        {"depth below a byte", header(3, 2, 2, 4, 0), TGA_ERROR_MEMORY},
        {"short pixel data", shortData, TGA_ERROR_READING_FILE},
        {"run-length data far short of the size", header(10, 30000, 30000, 32, 0), TGA_ERROR_READING_FILE},
        {"identifier past the end",
         [] {
             auto file = trueColour2x2(0);
             // The file has 18 + 12 = 30 bytes, so skipping 200 would go past its end.
             file[0] = 200;
             return file;
         }(),
         TGA_ERROR_READING_FILE},
    };
    for (const Case& c : cases) {
        TgaPtr tga = load(c.file);
        // A rejected file still yields an image, which carries the status; a null buffer yields a
        // null pointer.
        ASSERT_NE(tga, nullptr) << c.name;
        EXPECT_EQ(tga->status, c.status) << c.name;
    }
    EXPECT_EQ(loadTgaBuffer(nullptr, 10), nullptr);
}
