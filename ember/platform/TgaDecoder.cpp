/*
 * Loads TGA images from memory into a heap record of tightly packed pixels. loadTgaBuffer runs the
 * steps in order: header, type and size checks, allocation, raw copy or run-length expansion, then
 * the optional row reversal. The helpers share the TgaImage and rely on the header fields being
 * filled in before they compute sizes. Failures are reported through the status field, so callers
 * must check it and still release the record.
 */
#include "ember/platform/TgaDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ember/core/ByteOrder.h"

namespace ember {

namespace {

// A depth below 8 gives 0, which loadTgaBuffer rejects before allocating.
inline size_t bytesPerPixel(const TgaImage* info) { return info->pixelDepth / 8; }

inline size_t pixelBufferSize(const TgaImage* info) {
    return bytesPerPixel(info) * size_t(info->width) * size_t(info->height);
}

// Pixel data follows the header and the image-identifier field.
inline size_t pixelDataOffset(const uint8_t* buffer) { return TGA_HEADER_SIZE + buffer[0]; }

// Exchanges bytes 0 and 2 of each pixel, turning the file's blue-first order into red-first. The
// stride must be at least 3; a fourth byte is left alone.
void swapRedBlue(uint8_t* pixels, size_t count, size_t stride) {
    for (size_t i = 0; i < count; ++i, pixels += stride) {
        std::swap(pixels[0], pixels[2]);
    }
}

// Expands packets until the image is full or the input ends. The output buffer must already hold
// the full image; there is no error result for a short stream.
void loadTgaRunLength(const uint8_t* buffer, size_t length, TgaImage* info) {
    const size_t pixelSize = bytesPerPixel(info);
    const size_t total = size_t(info->width) * size_t(info->height);
    const bool swap = info->pixelDepth >= 24;
    size_t offset = pixelDataOffset(buffer);
    size_t written = 0;
    uint8_t* out = info->imageData;
    while (written < total && offset < length) {
        // The top bit selects the packet kind and the low seven bits hold the count less one: 0x83
        // repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
        const uint8_t header = buffer[offset++];
        // A run never writes past the pixels the header announced.
        size_t count = std::min<size_t>((header & 0x7F) + 1, total - written);
        if (header & 0x80) {
            if (length - offset < pixelSize) {
                break;
            }
            const uint8_t* pixel = buffer + offset;
            offset += pixelSize;
            for (; count > 0; --count, ++written, out += pixelSize) {
                std::memcpy(out, pixel, pixelSize);
                if (swap) std::swap(out[0], out[2]);
            }
        } else {
            for (; count > 0 && length - offset >= pixelSize; --count, ++written, out += pixelSize) {
                std::memcpy(out, buffer + offset, pixelSize);
                offset += pixelSize;
                if (swap) std::swap(out[0], out[2]);
            }
            // Pixels still owed means the input ended inside the packet, or the bytes left are too
            // few for a pixel.
            if (count > 0) {
                break;
            }
        }
    }
}

} // namespace

bool loadTgaHeader(const uint8_t* buffer, size_t length, TgaImage* info) {
    if (length < TGA_HEADER_SIZE) {
        return false;
    }
    info->type = buffer[2];
    // Sizes above 32767 turn negative in the signed field and are refused later by loadTgaBuffer.
    info->width = static_cast<int16_t>(readLe16(buffer + 12));
    info->height = static_cast<int16_t>(readLe16(buffer + 14));
    info->pixelDepth = buffer[16];
    info->flipped = (buffer[17] & 0x20) ? 1 : 0;
    return true;
}

// Needs the header fields set and imageData large enough for the whole image. Nothing is copied
// unless all the pixels are present.
bool loadTgaImageData(const uint8_t* buffer, size_t length, TgaImage* info) {
    const size_t size = pixelBufferSize(info);
    const size_t offset = pixelDataOffset(buffer);
    // The first test keeps the unsigned subtraction from wrapping.
    if (length < offset || length - offset < size) {
        return false;
    }
    std::memcpy(info->imageData, buffer + offset, size);
    if (info->pixelDepth >= 24) {
        swapRedBlue(info->imageData, size_t(info->width) * size_t(info->height), bytesPerPixel(info));
    }
    return true;
}

// Swaps rows from both ends inward through a one-row buffer. With height 5, rows 0 and 4 then 1
// and 3 change places, and row 2 stays. If the buffer cannot be allocated, the pixels and the
// flipped flag stay as they were.
void flipTgaImage(TgaImage* info) {
    const size_t rowSize = bytesPerPixel(info) * size_t(info->width);
    uint8_t* row = static_cast<uint8_t*>(std::malloc(rowSize));
    if (!row) {
        info->status = TGA_ERROR_MEMORY;
        return;
    }
    for (int y = 0, last = info->height - 1; y < last; ++y, --last) {
        uint8_t* top = info->imageData + size_t(y) * rowSize;
        uint8_t* bottom = info->imageData + size_t(last) * rowSize;
        std::memcpy(row, top, rowSize);
        std::memcpy(top, bottom, rowSize);
        std::memcpy(bottom, row, rowSize);
    }
    std::free(row);
    info->flipped = 0;
}

TgaImage* loadTgaBuffer(const uint8_t* buffer, size_t length) {
    if (!buffer) {
        return nullptr;
    }
    TgaImage* info = new (std::nothrow) TgaImage();
    if (!info) {
        return nullptr;
    }
    if (!loadTgaHeader(buffer, length, info)) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    if (info->type != 2 && info->type != 3 && info->type != 10) {
        // Type 1 has its own code; every other refused type gets TGA_ERROR_COMPRESSED_FILE.
        info->status = info->type == 1 ? TGA_ERROR_INDEXED_COLOR : TGA_ERROR_COMPRESSED_FILE;
        return info;
    }
    if (info->width <= 0 || info->height <= 0 || bytesPerPixel(info) == 0) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    // Check the input can hold the pixels before allocating for them: a header alone must not
    // make the loader reserve gigabytes. A run-length byte stands for at most 128 pixels.
    const size_t offset = pixelDataOffset(buffer);
    const size_t dataBytes = length > offset ? length - offset : 0;
    const size_t pixels = size_t(info->width) * size_t(info->height);
    // For example, a run-length image of 1000 x 1000 pixels needs at least 7813 data bytes to
    // pass.
    const bool truncated = info->type == 10 ? pixels > dataBytes * 128 : pixelBufferSize(info) > dataBytes;
    if (truncated) {
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    // Zeroed, so pixels a short run-length stream never reaches stay black.
    info->imageData = static_cast<uint8_t*>(std::calloc(pixelBufferSize(info), 1));
    if (!info->imageData) {
        info->status = TGA_ERROR_MEMORY;
        return info;
    }
    if (info->type == 10) {
        loadTgaRunLength(buffer, length, info);
    } else if (!loadTgaImageData(buffer, length, info)) {
        info->status = TGA_ERROR_READING_FILE;
        return info;
    }
    // Set before the flip, since flipTgaImage may replace it with TGA_ERROR_MEMORY.
    info->status = TGA_OK;
    if (info->flipped) {
        flipTgaImage(info);
    }
    return info;
}

// Code that takes over imageData must set the field to null first, or the pixels are freed here as
// well.
void freeTgaImage(TgaImage* info) {
    if (info) {
        std::free(info->imageData);
        delete info;
    }
}

} // namespace ember
