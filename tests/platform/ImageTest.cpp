/*
 * Builds small pictures in memory, decodes them through Image and compares format, size and pixels
 * with values worked out by hand. The tests share one path: a fixture builder makes the file
 * bytes, decode() passes them to an ImageHolder, and bytesOf() copies the result out for
 * comparison. Other tests damage a good file at a known place, or build a kind that is not read,
 * and expect a refusal with the right fault text. The libtiff test also redirects stderr and the
 * log watcher, which belong to the whole process, and must restore both before it checks anything.
 */
#include "ember/platform/Image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

using namespace ember;
using namespace image_fixtures;
using PF = PixelFormat;

namespace {

// Releases its image at the end of the scope, also when an ASSERT leaves the test early. Pass it
// by reference: a copy would release the same image a second time.
struct ImageHolder {
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    Image* operator->() const { return image; }
};

bool decode(ImageHolder& img, const Bytes& file) { return img->initWithImageData(file.data(), ssize_t(file.size())); }

// Copies exactly getDataLen() bytes, so a comparison with the result fails on a wrong length as
// well as on wrong pixels.
Bytes bytesOf(const Image* image) { return Bytes(image->getData(), image->getData() + image->getDataLen()); }

// Wraps content in a 16-byte header followed by a zlib stream. The header has the "EMZ!" mark at
// the start and the unpacked length in bytes 12 to 15; the bytes between stay zero.
Bytes emz(const Bytes& content) {
    uLongf size = compressBound(uLong(content.size()));
    Bytes out(16 + size);
    compress(out.data() + 16, &size, content.data(), uLong(content.size()));
    // compress() has replaced the worst-case size with the real one, so the unused tail is cut off
    // here.
    out.resize(16 + size);
    std::memcpy(out.data(), "EMZ!", 4);
    const uint32_t length = uint32_t(content.size());
    // Highest byte first: a length of 300 is stored as 0, 0, 1, 0x2C.
    for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(length >> (24 - 8 * i));
    return out;
}

// A TIFF whose eight bits a sample became 32, which libtiff does not turn into RGBA.
Bytes tiffOf32BitSamples() {
    Bytes file = tiffRgba(4, 4, Bytes(4 * 4 * 4, 200));
    // Bytes 4 to 7 of a TIFF header give the directory's offset, read here lowest byte first. The
    // directory is a 2-byte entry count followed by entries of 12 bytes.
    const uint32_t ifd = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    const int entries = file[ifd] | (file[ifd + 1] << 8);
    for (int i = 0; i < entries; ++i) {
        const unsigned char* entry = file.data() + ifd + 2 + 12 * i;
        if ((entry[0] | (entry[1] << 8)) != 258) continue; // BitsPerSample: four, stored apart
        // Four 2-byte values do not fit in an entry's 4-byte value field, so the field holds the
        // offset where they are stored.
        const uint32_t values = entry[8] | (entry[9] << 8) | (entry[10] << 16) | (uint32_t(entry[11]) << 24);
        // Only the low byte of each value changes, from 8 to 32. The pixel data stays as it was,
        // so the header alone makes the file unreadable.
        for (int sample = 0; sample < 4; ++sample) file[values + 2 * sample] = 32;
    }
    return file;
}

// The head of an animated WebP: its extended header with the animation flag, and the animation's.
Bytes animatedWebp() {
    // The flags byte 0x02 marks an animation, and the size is stored less one, so 1 and 1 mean 2 x
    // 2. No frame follows: the headers have to be enough to tell the kind.
    Bytes body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0, 1, 0,
                  0,   1,   0,   0,   'A', 'N', 'I', 'M', 6,  0, 0, 0, 0,    0, 0, 0, 0, 0};
    // The RIFF size counts what follows the size field, starting with "WEBP". That is 36 bytes
    // here, so one byte holds it.
    Bytes file = {'R', 'I', 'F', 'F', uint8_t(body.size()), 0, 0, 0};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace

TEST(ImageTest, DetectsFormatsByLeadingBytes) {
    // Fills up with zeros to an exact size, which lets the cases sit on either side of a minimum
    // length: a PNG is recognised at 9 bytes and not at 8, a version 3 PVR at 52 and not at 51.
    auto padded = [](Bytes head, size_t size) {
        head.resize(size, 0);
        return head;
    };
    Bytes pvr2 = padded({}, 52);
    // Version 2 PVR files have their mark near the end of the 52-byte header, at byte 44, not at
    // the start.
    std::memcpy(pvr2.data() + 44, "PVR!", 4);
    const Bytes pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    struct Case {
        const char* name;
        Bytes bytes;
        Image::Format format;
    } cases[] = {
        {"png", padded(pngSignature, 9), Image::Format::PNG},
        {"png signature alone", pngSignature, Image::Format::UNKNOWN},
        {"jpeg", padded({0xFF, 0xD8}, 5), Image::Format::JPG},
        {"short jpeg", padded({0xFF, 0xD8}, 4), Image::Format::UNKNOWN},
        {"tiff intel", padded({'I', 'I', 0x2A, 0}, 5), Image::Format::TIFF},
        {"tiff motorola", padded({'M', 'M', 0, 0x2A}, 5), Image::Format::TIFF},
        {"webp", padded({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 13), Image::Format::WEBP},
        {"pvr2", pvr2, Image::Format::PVR},
        {"pvr3", padded({'P', 'V', 'R', 3}, 52), Image::Format::PVR},
        {"short pvr3", padded({'P', 'V', 'R', 3}, 51), Image::Format::UNKNOWN},
        {"pkm", pkm(4, 4, {}), Image::Format::ETC},
        {"dds", padded({'D', 'D', 'S'}, 3), Image::Format::S3TC},
        {"ktx", padded({0xAB, 'K', 'T', 'X'}, 4), Image::Format::ATITC},
        {"four bytes", {1, 2, 3, 4}, Image::Format::UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), ssize_t(c.bytes.size())), c.format) << c.name;
    }
}

TEST(ImageTest, RgbaPngIsPremultipliedAndRgbIsNot) {
    ImageHolder rgba;
    ASSERT_TRUE(decode(rgba, png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128})));
    EXPECT_EQ(rgba->getFileType(), Image::Format::PNG);
    EXPECT_EQ(rgba->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(rgba->hasPremultipliedAlpha());
    // Colours are scaled by alpha 128 of 255 and rounded down: 200 becomes 100, 100 becomes 50 and
    // 50 becomes 25. Alpha itself is unchanged.
    EXPECT_EQ(bytesOf(rgba.image), (Bytes{100, 50, 25, 128}));
    EXPECT_EQ(rgba->getBitPerPixel(), 32);
    EXPECT_TRUE(rgba->hasAlpha());
    EXPECT_FALSE(rgba->isCompressed());

    ImageHolder rgb;
    ASSERT_TRUE(decode(rgb, png(2, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50, 1, 2, 3})));
    EXPECT_EQ(rgb->getRenderFormat(), PF::RGB888);
    EXPECT_FALSE(rgb->hasPremultipliedAlpha());
    EXPECT_EQ(bytesOf(rgb.image), (Bytes{200, 100, 50, 1, 2, 3}));
    EXPECT_EQ(rgb->getWidth(), 2);
    EXPECT_EQ(rgb->getHeight(), 1);
    // An ordinary picture reports no levels at all, so its pixels must be reached through
    // getData().
    EXPECT_EQ(rgb->getNumberOfMipmaps(), 0);
}

TEST(ImageTest, PngTransformationsGiveOneBytePerChannel) {
    // 0xA0 is 1010 0000 in bits, so its first three pixels are 255, 0, 255. The 16-bit grey 0x1234
    // comes down to 0x12. The transparency list covers only the first palette entry: that pixel
    // gets alpha 128 and is premultiplied, while the second counts as opaque.
    struct Case {
        const char* name;
        Bytes file;
        PF format;
        Bytes pixels;
    } cases[] = {
        {"1-bit grey", png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), PF::I8, {255, 0, 255}},
        {"16-bit grey and alpha",
         png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x12, 0x34, 0xFF, 0xFF}),
         PF::AI88,
         {0x12, 0xFF}},
        {"palette with transparency",
         png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {200, 100, 50, 10, 20, 30}, {128}),
         PF::RGBA8888,
         {100, 50, 25, 128, 10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        ImageHolder img;
        ASSERT_TRUE(decode(img, c.file)) << c.name;
        EXPECT_EQ(img->getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(bytesOf(img.image), c.pixels) << c.name;
    }
}

TEST(ImageTest, WrappedDataIsInflatedFirst) {
    const Bytes plain = png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128});
    // Both wrappers must give the same picture, and the file type reported is that of the content,
    // not of the wrapper.
    for (const Bytes& wrapped : {gzip(plain), emz(plain)}) {
        ImageHolder img;
        ASSERT_TRUE(decode(img, wrapped));
        EXPECT_EQ(img->getFileType(), Image::Format::PNG);
        EXPECT_EQ(bytesOf(img.image), (Bytes{100, 50, 25, 128}));
    }
    Bytes corrupt = gzip(plain);
    // Half a gzip stream keeps its leading mark, so it is taken as wrapped and then fails while
    // being inflated.
    corrupt.resize(corrupt.size() / 2);
    ImageHolder img;
    EXPECT_FALSE(decode(img, corrupt));
}

TEST(ImageTest, TruncatedOrCorruptFilesFail) {
    Bytes rgbPixels(16 * 16 * 3, 0x80);
    const Bytes pngFile = png(16, 16, PNG_COLOR_TYPE_RGB, 8, rgbPixels);
    const Bytes jpegFile = jpeg(16, 16, 3, rgbPixels);
    Bytes garbledJpeg = jpegFile;
    // Starts at 2 to keep the leading 0xFF 0xD8, so the file is still taken for a JPEG and the
    // decoder itself has to refuse it.
    for (size_t i = 2; i < garbledJpeg.size(); ++i) garbledJpeg[i] = uint8_t(i * 31);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"png cut in half", Bytes(pngFile.begin(), pngFile.begin() + pngFile.size() / 2)},
        {"png signature only", Bytes(pngFile.begin(), pngFile.begin() + 8)},
        {"garbled jpeg", garbledJpeg},
        {"webp header only", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V'}},
        {"tiff header only", Bytes{'I', 'I', 0x2A, 0, 8, 0, 0, 0}},
        {"four bytes", Bytes{1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        ImageHolder img;
        EXPECT_FALSE(decode(img, c.file)) << c.name;
    }
    // A null pointer with a length, and a good pointer with a length of zero, both count as
    // failure.
    ImageHolder img;
    EXPECT_FALSE(img->initWithImageData(nullptr, 10));
    EXPECT_FALSE(img->initWithImageData(pngFile.data(), 0));
}

TEST(ImageTest, JpegColourAndGrey) {
    Bytes colour(8 * 8 * 3);
    for (size_t i = 0; i < colour.size(); i += 3) {
        colour[i] = 250;
        colour[i + 1] = 10;
        colour[i + 2] = 10;
    }
    ImageHolder rgb;
    ASSERT_TRUE(decode(rgb, jpeg(8, 8, 3, colour)));
    EXPECT_EQ(rgb->getFileType(), Image::Format::JPG);
    EXPECT_EQ(rgb->getRenderFormat(), PF::RGB888);
    ASSERT_EQ(rgb->getDataLen(), 8 * 8 * 3);
    // JPEG is lossy, so colours are compared with a tolerance. Plain grey has no colour conversion
    // and gets a narrower one below.
    EXPECT_NEAR(rgb->getData()[0], 250, 6);
    EXPECT_NEAR(rgb->getData()[1], 10, 6);
    EXPECT_FALSE(rgb->hasPremultipliedAlpha());

    ImageHolder grey;
    ASSERT_TRUE(decode(grey, jpeg(8, 4, 1, Bytes(32, 77))));
    EXPECT_EQ(grey->getRenderFormat(), PF::I8);
    ASSERT_EQ(grey->getDataLen(), 32);
    EXPECT_NEAR(grey->getData()[31], 77, 2);
}

TEST(ImageTest, TiffDecodesToPremultipliedRgba) {
    // No colour exceeds its alpha, as premultiplied pixels require, and the bytes must come back
    // unchanged. If they were multiplied again, green 128 at alpha 128 would drop to about 64.
    const Bytes pixels = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0, 10, 20, 30, 40};
    ImageHolder img;
    ASSERT_TRUE(decode(img, tiffRgba(2, 2, pixels)));
    EXPECT_EQ(img->getFileType(), Image::Format::TIFF);
    EXPECT_EQ(img->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    EXPECT_EQ(bytesOf(img.image), pixels);
}

TEST(ImageTest, TiffWhoseRasterCannotBeReadFails) {
    Bytes file = tiffRgba(4, 4, Bytes(64, 9));
    // Point the strip past the end of the file: the directory still opens.
    const uint32_t ifd = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    const int entries = file[ifd] | (file[ifd + 1] << 8);
    bool patched = false;
    for (int i = 0; i < entries; ++i) {
        unsigned char* entry = file.data() + ifd + 2 + 12 * i;
        if ((entry[0] | (entry[1] << 8)) == 273) { // StripOffsets
            // Writes the offset 0x0FFFFFF0, lowest byte first, which is far beyond this small
            // file.
            entry[8] = 0xF0;
            entry[9] = 0xFF;
            entry[10] = 0xFF;
            entry[11] = 0x0F;
            patched = true;
        }
    }
    // Makes sure the strip entry was found, so the refusal below is tested on a file that was
    // really changed.
    ASSERT_TRUE(patched);
    ImageHolder img;
    EXPECT_FALSE(decode(img, file));
}

// What libtiff says while reading: its warnings on an ordinary file (a private tag, as many tools
// write one) are no line at all, and its errors are the image's fault, not lines of their own.
TEST(ImageTest, LibtiffWritesNoLineOfItsOwn) {
    const Bytes pixels(4 * 4 * 4, 200);
    Bytes tagged = tiffRgba(4, 4, pixels);
    {
        // The directory again at the end of the file, with tag 65000 added after the others.
        const uint32_t ifd = tagged[4] | (tagged[5] << 8) | (tagged[6] << 16) | (uint32_t(tagged[7]) << 24);
        const int entries = tagged[ifd] | (tagged[ifd + 1] << 8);
        Bytes directory = {uint8_t(entries + 1), uint8_t((entries + 1) >> 8)};
        directory.insert(directory.end(), tagged.begin() + ifd + 2, tagged.begin() + ifd + 2 + 12 * entries);
        // Tag 0xFDE8 is 65000, of type 3 (a 2-byte number), with one value, 7, stored in the entry
        // itself. TIFF entries go in rising tag order, so it belongs after the others.
        const Bytes privateTag = {0xE8, 0xFD, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0};
        directory.insert(directory.end(), privateTag.begin(), privateTag.end());
        // Four zero bytes in place of the next directory's offset end the chain.
        directory.insert(directory.end(), 4, 0);
        // A TIFF directory starts at an even offset. The padding has to come before the size is
        // taken as the new offset, and the directory is appended after that.
        if (tagged.size() % 2) tagged.push_back(0);
        const auto at = uint32_t(tagged.size());
        for (int i = 0; i < 4; ++i) tagged[4 + i] = uint8_t(at >> (8 * i));
        tagged.insert(tagged.end(), directory.begin(), directory.end());
    }
    const Bytes unreadable = tiffOf32BitSamples();
    std::vector<std::string> logged;
    // The lambda captures nothing, so it reaches the local vector through this static pointer.
    static std::vector<std::string>* lines = nullptr;
    lines = &logged;
    setLogWatcher([](const char* line) { lines->emplace_back(line); });
    // Sends out anything still buffered before the redirect, so that earlier output does not end
    // up in the capture.
    fflush(stderr);
    const int saved = dup(2);
    FILE* captured = std::tmpfile();
    // Redirects at descriptor level, which catches whatever is written to stderr, by the library
    // too. From here until the restore there is no ASSERT, since an early return would leave
    // stderr redirected.
    dup2(fileno(captured), 2);
    ImageHolder ordinary;
    const bool read = decode(ordinary, tagged);
    ImageHolder refused;
    const bool readToo = decode(refused, unreadable);
    // Must come before the restore, or buffered text would go to the real stderr and be missed.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // The watcher writes into a local vector, so it is removed before that goes out of scope.
    setLogWatcher(nullptr);
    // The duplicated descriptor shares its file position with the temporary file, so the position
    // now equals the number of bytes written to stderr. It has to be read before the rewind.
    std::string written(size_t(std::ftell(captured)), '\0');
    std::rewind(captured);
    written.resize(std::fread(&written[0], 1, written.size(), captured));
    std::fclose(captured);

    EXPECT_TRUE(read);
    EXPECT_EQ(bytesOf(ordinary.image), pixels);
    EXPECT_FALSE(readToo);
    // The library's error text is kept in the image's fault instead, marked with its source.
    EXPECT_NE(refused->getFault().find("(libtiff: "), std::string::npos) << refused->getFault();
    EXPECT_EQ(written, "");
    // The message is built only when the check fails, and then there is a first line to show.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// Whole pictures of kinds the decoders do not read are refused as such, not as damaged files.
TEST(ImageTest, KindsItDoesNotReadAreNotCalledDamaged) {
    // The whole fault text is compared, so a change in its wording, or in the library's message
    // within the TIFF one, has to be made here too.
    const struct {
        const char* name;
        Bytes file;
        const char* fault;
    } cases[] = {
        {"CMYK JPEG", jpeg(2, 2, 4, Bytes(16, 90)),
         "a JPEG picture of a kind this program does not read (its colours are CMYK, for print)"},
        {"animated WebP", animatedWebp(), "a WebP picture of a kind this program does not read (it is animated)"},
        {"32-bit TIFF", tiffOf32BitSamples(),
         "a TIFF picture of a kind this program does not read (libtiff: Sorry, can not handle images with 32-bit "
         "samples)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder img;
        EXPECT_FALSE(decode(img, c.file));
        EXPECT_EQ(img->getFault(), c.fault);
    }
}

TEST(ImageTest, WebpWithAndWithoutAlpha) {
    ImageHolder alpha;
    ASSERT_TRUE(decode(alpha, webp(1, 1, {200, 100, 50, 128}, true)));
    EXPECT_EQ(alpha->getFileType(), Image::Format::WEBP);
    EXPECT_EQ(alpha->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(alpha->hasPremultipliedAlpha());
    ASSERT_EQ(alpha->getDataLen(), 4);
    // 200 x 128 / 255 is about 100.4, and the tolerance of 1 leaves room for either rounding.
    // Alpha is not scaled, so it must match exactly.
    EXPECT_NEAR(alpha->getData()[0], 100, 1);
    EXPECT_EQ(alpha->getData()[3], 128);

    ImageHolder opaque;
    ASSERT_TRUE(decode(opaque, webp(2, 1, {200, 100, 50, 1, 2, 3}, false)));
    EXPECT_EQ(opaque->getRenderFormat(), PF::RGB888);
    EXPECT_FALSE(opaque->hasPremultipliedAlpha());
    EXPECT_EQ(bytesOf(opaque.image), (Bytes{200, 100, 50, 1, 2, 3}));
}

TEST(ImageTest, TgaDepthsAndTypes) {
    // The run-length packet 0x81 means a run of 1 + 1 = 2 pixels, so one stored colour fills the 2
    // x 1 picture. Depth is judged together with type: 8 bits are read as grey but refused as true
    // colour, and 16 bits the other way round.
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        PF format;
    } cases[] = {
        {"32-bit", tga(2, 1, 1, 32, 0, {1, 2, 3, 4}), true, PF::RGBA8888},
        {"24-bit run-length", tga(10, 2, 1, 24, 0, {0x81, 1, 2, 3}), true, PF::RGB888},
        {"16-bit", tga(2, 1, 1, 16, 0, {0x1F, 0x80}), true, PF::RGB5A1},
        {"8-bit grey", tga(3, 2, 1, 8, 0, {7, 9}), true, PF::I8},
        {"16-bit grey", tga(3, 1, 1, 16, 0, {1, 2}), false, PF::NONE},
        {"8-bit true colour", tga(2, 1, 1, 8, 0, {1}), false, PF::NONE},
    };
    for (const Case& c : cases) {
        ImageHolder img;
        ASSERT_EQ(decode(img, c.file), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(img->getFileType(), Image::Format::TGA) << c.name;
            EXPECT_EQ(img->getRenderFormat(), c.format) << c.name;
            // The length is that of the unpacked pixels: the run-length case gives 2 x 1 x 3 = 6
            // bytes from a 4-byte packet.
            EXPECT_EQ(img->getDataLen(), img->getWidth() * img->getHeight() * img->getBitPerPixel() / 8) << c.name;
        }
    }
}

TEST(ImageTest, RawDataIsCopiedAsRgba) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageHolder img;
    ASSERT_TRUE(img->initWithRawData(pixels.data(), 8, 2, 1, 8, true));
    EXPECT_EQ(bytesOf(img.image), pixels);
    // The image holds its own copy, so the caller may free or change its buffer afterwards.
    EXPECT_NE(img->getData(), pixels.data());
    EXPECT_EQ(img->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(img->hasPremultipliedAlpha());
    EXPECT_EQ(img->getFileType(), Image::Format::UNKNOWN);

    ImageHolder bad;
    EXPECT_FALSE(bad->initWithRawData(pixels.data(), 8, 0, 1, 8));
    EXPECT_FALSE(bad->initWithRawData(pixels.data(), 7, 2, 1, 8)); // shorter than 2 x 1 x 4
}

TEST(ImageTest, ReadsFilesThroughFileUtils) {
    const std::string dir = testing_support::makeTempDir("ImageTest");
    const std::string path = dir + "/one.png";
    const Bytes file = png(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before it is read below.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    ImageHolder img;
    ASSERT_TRUE(img->initWithImageFile(path));
    EXPECT_EQ(img->getFilePath(), path);
    EXPECT_EQ(bytesOf(img.image), (Bytes{1, 2, 3}));

    ImageHolder full;
    ASSERT_TRUE(full->initWithFullPath(path));
    EXPECT_EQ(full->getFilePath(), path);

    // A path with no file behind it is reported as an ordinary failure through the return value.
    ImageHolder missing;
    EXPECT_FALSE(missing->initWithFullPath(dir + "/none.png"));
}
