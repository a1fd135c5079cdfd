#pragma once
#include <cstddef>
#include <cstdint>

namespace ember {

enum TgaStatus {
    TGA_OK = 0,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_COMPRESSED_FILE = 5,
};

// The loader's result; allocated by loadTgaBuffer, released with freeTgaImage.
struct TgaImage {
    int status = TGA_OK;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t* imageData = nullptr; // malloc'd; whoever adopts it frees it
    int flipped = 0;
};

constexpr size_t TGA_HEADER_SIZE = 18;

// Reads a true-colour (2), grey (3) or run-length true-colour (10) TGA file. The result's
// status tells whether it loaded; null only for null bytes.
TgaImage* loadTgaBuffer(const uint8_t* buffer, size_t length);

bool loadTgaHeader(const uint8_t* buffer, size_t length, TgaImage* info);
bool loadTgaImageData(const uint8_t* buffer, size_t length, TgaImage* info);
void flipTgaImage(TgaImage* info);

// Frees the record and any pixels still in it.
void freeTgaImage(TgaImage* info);

} // namespace ember
