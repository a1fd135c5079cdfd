#pragma once
#include <cstdint>

namespace ember {

// Decodes ETC1 blocks (4 x 4 pixels, 8 bytes each, row order over the size rounded up to
// multiples of 4) into RGB pixels clipped to width x height. pixelSize 3 writes R, G, B bytes,
// 2 writes RGB565 little-endian; rows are stride bytes apart. Returns 0, or -1 for any other
// pixel size. The input must hold ((width + 3) / 4) * ((height + 3) / 4) blocks.
int decodeEtc1Image(const uint8_t* data, uint8_t* output, uint32_t width, uint32_t height, uint32_t pixelSize,
                    uint32_t stride);

// One block into 16 RGB triples (48 bytes), row order.
void decodeEtc1Block(const uint8_t* block, uint8_t* rgbOut);

// PKM (ETC1 file) header: 16 bytes, 16-bit fields big-endian.
constexpr int PKM_HEADER_SIZE = 16;
bool isValidPkmHeader(const uint8_t* header);
uint16_t getPkmWidth(const uint8_t* header);
uint16_t getPkmHeight(const uint8_t* header);

} // namespace ember
