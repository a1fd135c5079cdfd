/*
 * Builds image files as byte vectors. PNG, JPEG, TIFF, WebP and gzip go through their libraries,
 * while the TGA, PVR, PKM, DDS and KTX headers are laid out by hand: a zeroed block of the
 * header's size, fields put at fixed offsets, then the payload appended. The hand-made headers are
 * not checked against the payload, so a test can also build files whose fields disagree with their
 * data. seedCorpus() calls the builders to make one named set.
 */
#include "support/ImageFixtures.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace image_fixtures {

namespace {

// Least significant byte first, whatever the machine's order: 0x04030201 is stored as 01 02 03 04.
// The vector must already reach offset + 4, as nothing grows here.
void putLe32(Bytes& b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
}

// Most significant byte first, as PKM wants it: 6 is stored as 00 06.
void putBe16(Bytes& b, size_t offset, uint16_t v) {
    b[offset] = uint8_t(v >> 8);
    b[offset + 1] = uint8_t(v);
}

void appendTo(Bytes& b, const Bytes& tail) { b.insert(b.end(), tail.begin(), tail.end()); }

// libpng hands over its output in pieces; the io pointer is the Bytes given to png_set_write_fn,
// and each piece goes to its end.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

} // namespace

Bytes png(int width, int height, int colorType, int bitDepth, const Bytes& pixels, const Bytes& palette,
          const Bytes& transparency) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error callback set, libpng reports a failure by jumping back here. The write struct
    // is freed and the failure becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png fixture");
    }
    png_set_write_fn(png, &out, pngWrite, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        // Three bytes make one palette entry, so 12 bytes give 4 colours.
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()), int(palette.size() / 3));
    }
    if (!transparency.empty()) {
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    }
    png_write_info(png, info);
    // The row size comes from the data, which also suits depths below 8 bits: 256 bytes over 8
    // rows are 32 per row. The height must not be 0, and the pixels must divide evenly into rows.
    const size_t rowBytes = pixels.size() / size_t(height);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels.data() + rowBytes * y);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes jpeg(int width, int height, int components, const Bytes& pixels, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so no failure comes back to the
    // caller.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer and size 0, libjpeg allocates the memory itself and leaves freeing it to
    // the caller, hence the free() below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, or the
    // defaults would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row.
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// The TIFF is written to a temporary file by libtiff, read back in chunks of 4096 bytes and then
// removed.
Bytes tiffRgba(int width, int height, const Bytes& pixels) {
    char path[] = "/tmp/ember-fixture-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    TIFF* tif = TIFFOpen(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Declares the fourth sample as premultiplied alpha. The pixels are written as given, so the
    // caller supplies colours already multiplied.
    const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    // All rows go into a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    for (int y = 0; y < height; ++y) {
        TIFFWriteScanline(tif, const_cast<unsigned char*>(pixels.data()) + size_t(y) * width * 4, y, 0);
    }
    TIFFClose(tif);
    Bytes out;
    if (FILE* f = std::fopen(path, "rb")) {
        unsigned char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
        std::fclose(f);
    }
    std::remove(path);
    return out;
}

// The stride is 4 or 3 bytes per pixel, so alpha must agree with the layout of pixels. Encoding is
// lossless, though WebP may change the colour under fully transparent pixels. A failed encode has
// size 0 and gives an empty result.
Bytes webp(int width, int height, const Bytes& pixels, bool alpha) {
    uint8_t* encoded = nullptr;
    const size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &encoded)
                              : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &encoded);
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

Bytes gzip(const Bytes& content) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer instead of
    // its own.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case, so one deflate call with Z_FINISH can take the whole
    // content; the vector is cut to the real length afterwards.
    Bytes out(deflateBound(&stream, uLong(content.size())) + 32);
    stream.next_in = const_cast<unsigned char*>(content.data());
    stream.avail_in = uInt(content.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Sizes are signed so that a test can write a negative one: -1 is stored as FF FF. They go low
// byte first into the 18-byte header.
Bytes tga(uint8_t type, int16_t width, int16_t height, uint8_t depth, uint8_t descriptor, const Bytes& payload) {
    Bytes b(18, 0);
    b[2] = type;
    b[12] = uint8_t(width);
    b[13] = uint8_t(uint16_t(width) >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(uint16_t(height) >> 8);
    b[16] = depth;
    b[17] = descriptor;
    appendTo(b, payload);
    return b;
}

// Height comes before width in this header. dataLength is written as given, so it may differ from
// the payload's real size.
Bytes pvrV2(uint32_t width, uint32_t height, uint32_t formatCode, uint32_t dataLength, const Bytes& payload) {
    Bytes b(52, 0);
    putLe32(b, 0, 52);
    putLe32(b, 4, height);
    putLe32(b, 8, width);
    putLe32(b, 16, formatCode);
    putLe32(b, 20, dataLength);
    std::memcpy(b.data() + 44, "PVR!", 4);
    putLe32(b, 48, 1);
    appendTo(b, payload);
    return b;
}

// The low 32 bits hold the channel letters and the high 32 their bit counts, first channel in the
// lowest byte. "rgba" with four 8s gives 0x0808080861626772. A shorter name leaves zero bytes, and
// bits may have at most four entries, since a fifth would shift by 64.
uint64_t pvrV3Channels(const char* channels, std::vector<uint8_t> bits) {
    uint64_t v = 0;
    for (size_t i = 0; i < 4 && channels[i]; ++i) v |= uint64_t(uint8_t(channels[i])) << (8 * i);
    for (size_t i = 0; i < bits.size(); ++i) v |= uint64_t(bits[i]) << (32 + 8 * i);
    return v;
}

Bytes pvrV3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t mipmaps, uint32_t flags,
            const Bytes& payload, uint32_t metadataLength) {
    Bytes b(52, 0);
    std::memcpy(b.data(), "PVR\x03", 4);
    putLe32(b, 4, flags);
    // The 64-bit format is stored as two words, low one first.
    putLe32(b, 8, uint32_t(pixelFormat));
    putLe32(b, 12, uint32_t(pixelFormat >> 32));
    putLe32(b, 24, height);
    putLe32(b, 28, width);
    putLe32(b, 32, 1);
    putLe32(b, 36, 1);
    putLe32(b, 40, 1);
    putLe32(b, 44, mipmaps);
    putLe32(b, 48, metadataLength);
    // Metadata is filler between header and payload: a length of 8 moves the payload from offset
    // 52 to 60.
    b.resize(52 + metadataLength, 0xCD);
    appendTo(b, payload);
    return b;
}

Bytes pkm(uint16_t width, uint16_t height, const Bytes& blocks) {
    Bytes b(16, 0);
    std::memcpy(b.data(), "PKM 10", 6);
    // ETC blocks cover 4 x 4 pixels, so the padded size is rounded up first and the real one
    // follows: 6 becomes (6 + 3) & ~3 = 8.
    putBe16(b, 8, uint16_t((width + 3) & ~3));
    putBe16(b, 10, uint16_t((height + 3) & ~3));
    putBe16(b, 12, width);
    putBe16(b, 14, height);
    appendTo(b, blocks);
    return b;
}

// The 128 bytes are the 4-byte magic and a header that gives its own size as 124. fourCC must have
// at least four characters.
Bytes dds(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCC, const Bytes& payload) {
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    putLe32(b, 4, 124);
    putLe32(b, 12, height);
    putLe32(b, 16, width);
    putLe32(b, 28, mipmaps);
    std::memcpy(b.data() + 84, fourCC, 4);
    appendTo(b, payload);
    return b;
}

Bytes ktx(uint32_t internalFormat, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
          uint32_t keyValueBytes) {
    static const unsigned char kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes b(64, 0);
    std::memcpy(b.data(), kIdentifier, 12);
    // The endianness mark: stored as 01 02 03 04, it tells a reader that the other words are
    // little-endian.
    putLe32(b, 12, 0x04030201);
    putLe32(b, 28, internalFormat);
    putLe32(b, 36, width);
    putLe32(b, 40, height);
    putLe32(b, 56, uint32_t(levels.size()));
    putLe32(b, 60, keyValueBytes);
    b.resize(64 + keyValueBytes, 0);
    for (const Bytes& level : levels) {
        // The offset is taken before growing, so the size word lands just ahead of its level.
        // Without key data, a first level of 32 bytes has its size at 64 and data at 68, and the
        // next size word is at 100. No padding is added, so level sizes should be multiples of 4.
        const size_t at = b.size();
        b.resize(at + 4);
        putLe32(b, at, uint32_t(level.size()));
        appendTo(b, level);
    }
    return b;
}

std::vector<std::pair<std::string, Bytes>> seedCorpus() {
    Bytes rgba(8 * 8 * 4), rgb(8 * 8 * 3), grey(8 * 8);
    // The product wraps at 256, so the pattern is varied but the same on each run: index 37 gives
    // 259, stored as 3.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 5);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 3);
    // A full PVRTC 4-bit mipmap chain for 64 x 64: 2048, 512 and 128 bytes for 64, 32 and 16
    // pixels, then 32 for each of 8, 4, 2 and 1, as 32 is the smallest level. That makes 2816
    // bytes.
    const Bytes blocks(2048 + 512 + 128 + 4 * 32, 0x5A);
    // Payload sizes follow the block formats: the 6 x 6 PKM pads to 8 x 8, four blocks of 8 bytes,
    // and the DXT5 levels of 8, 4, 2 and 1 pixels take 64, 16, 16 and 16 bytes.
    std::vector<std::pair<std::string, Bytes>> seeds = {
        {"rgba.png", png(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba)},
        {"palette.png", png(4, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3, 0, 1, 2, 3}, Bytes(12, 200), {0, 128})},
        {"grey.jpg", jpeg(8, 8, 1, grey)},
        {"rgb.jpg", jpeg(8, 8, 3, rgb)},
        {"rgba.tif", tiffRgba(8, 8, rgba)},
        {"rgba.webp", webp(8, 8, rgba, true)},
        {"rgb.webp", webp(8, 8, rgb, false)},
        {"rgb.tga", tga(2, 8, 8, 24, 0x20, rgb)},
        {"rle.tga", tga(10, 4, 4, 32, 0, {0x83, 1, 2, 3, 4, 0x02, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7})},
        {"rgba.png.gz", gzip(png(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba))},
        {"pvrtc4.pvr", pvrV2(64, 64, 0x19, uint32_t(blocks.size()), blocks)},
        {"rgba.pvr", pvrV2(8, 8, 0x12, uint32_t(rgba.size()), rgba)},
        {"etc.pvr3", pvrV3(16, 16, 6, 3, 0, Bytes(128 + 32 + 32, 0x33))},
        {"rgba.pvr3", pvrV3(8, 8, pvrV3Channels("rgba", {8, 8, 8, 8}), 1, 2, rgba)},
        {"etc.pkm", pkm(6, 6, Bytes(32, 0x42))},
        {"dxt5.dds", dds(8, 8, 4, "DXT5", Bytes(64 + 16 + 16 + 16, 0x77))},
        {"dxt1.dds", dds(4, 4, 0, "DXT1", Bytes(8, 0x11))},
        {"atc.ktx", ktx(0x8C92, 8, 8, {Bytes(32, 0x21), Bytes(8, 0x22)})},
        {"atca.ktx", ktx(0x87EE, 4, 4, {Bytes(16, 0x99)}, 8)},
    };
    return seeds;
}

} // namespace image_fixtures
