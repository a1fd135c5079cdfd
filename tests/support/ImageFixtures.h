#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Small image files built in memory, for the image tests and the fuzzers' seed corpus.
namespace image_fixtures {

using Bytes = std::vector<unsigned char>;

// PNG of any colour type and depth; rows are packed as the format stores them.
// palette is RGB triples, transparency the tRNS entries (both optional).
Bytes png(int width, int height, int colorType, int bitDepth, const Bytes& pixels, const Bytes& palette = {},
          const Bytes& transparency = {});
Bytes jpeg(int width, int height, int components, const Bytes& pixels, int quality = 95);
Bytes tiffRgba(int width, int height, const Bytes& pixels);
Bytes webp(int width, int height, const Bytes& pixels, bool alpha);
Bytes gzip(const Bytes& content);

Bytes tga(uint8_t type, int16_t width, int16_t height, uint8_t depth, uint8_t descriptor, const Bytes& payload);

// Containers of compressed-texture data; header fields given, payload appended as is.
Bytes pvrV2(uint32_t width, uint32_t height, uint32_t formatCode, uint32_t dataLength, const Bytes& payload);
Bytes pvrV3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t mipmaps, uint32_t flags,
            const Bytes& payload, uint32_t metadataLength = 0);
// Channel-layout pixel format of version 3, e.g. ("rgba", {8, 8, 8, 8}).
uint64_t pvrV3Channels(const char* channels, std::vector<uint8_t> bits);
Bytes pkm(uint16_t width, uint16_t height, const Bytes& blocks);
Bytes dds(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCC, const Bytes& payload);
// KTX whose levels are given; each gets its 4-byte size word.
Bytes ktx(uint32_t internalFormat, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
          uint32_t keyValueBytes = 0);

// A handful of valid files of every kind, named, for seeding fuzzers.
std::vector<std::pair<std::string, Bytes>> seedCorpus();

} // namespace image_fixtures
