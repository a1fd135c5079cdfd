// Compressed-texture containers read through Image.
#include <gtest/gtest.h>

#include <cstring>

#include "ember/platform/Configuration.h"
#include "ember/platform/Image.h"
#include "support/ImageFixtures.h"

using namespace ember;
using namespace image_fixtures;
using PF = PixelFormat;

namespace {

const char* const kPvrtc = "GL_IMG_texture_compression_pvrtc";
const char* const kBgra = "GL_IMG_texture_format_BGRA8888";
const char* const kAtc = "GL_AMD_compressed_ATC_texture";

// Extension support and the PVR alpha switch are shared by the whole process, so SetUp and
// TearDown put them back around each test. Without that, one test's settings would choose the
// decoding path of the next. The image belongs to the fixture through its reference count and is
// given up with release(), not delete.
class ImageContainersTest : public ::testing::Test {
protected:
    void SetUp() override { useExtensions(""); }
    void TearDown() override {
        useExtensions("");
        Image::setPVRImagesHavePremultipliedAlpha(false);
        image->release();
    }

    // Replaces the whole extension list in the shared Configuration; the other arguments are fixed
    // filler. Call it before the decode it should affect: an image already decoded keeps its
    // pixels and format.
    static void useExtensions(const char* extensions) {
        Configuration::getInstance()->gatherGPUInfo("", "", "", extensions, 4096, 8, 4);
    }

    // Gives a loop a new image for each pass. The old one is released first, and TearDown releases
    // the last one, so the pointer must stay valid at all times.
    void resetImage() {
        image->release();
        image = new Image();
    }
    bool decode(const Bytes& file) { return image->initWithImageData(file.data(), ssize_t(file.size())); }

    // Byte lengths in level order, largest level first, so one comparison checks both the number
    // of levels and their sizes.
    std::vector<int> levelLengths() const {
        std::vector<int> lengths;
        for (int i = 0; i < image->getNumberOfMipmaps(); ++i) lengths.push_back(image->getMipmaps()[i].len);
        return lengths;
    }

    Image* image = new Image();
};

// ETC1 block of one flat colour: every channel c x 17 + 2.
Bytes flatEtcBlock(int c) {
    // Each colour byte holds two 4-bit values, one for each half of the block, so c is put in both
    // nibbles. The zero control byte and zero indices add 2 to each channel: c = 1 gives 17 + 2 =
    // 19, and c = 4 gives 68 + 2 = 70.
    const uint8_t v = uint8_t((c << 4) | c);
    return {v, v, v, 0, 0, 0, 0, 0};
}

Bytes repeat(const Bytes& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Bytes in a 4-bit PVRTC chain from 64 x 64 to 1 x 1. At half a byte a pixel, 64 x 64 takes 2048,
// 32 x 32 takes 512 and 16 x 16 takes 128. The last four levels take 32 each, the minimum of 2 x 2
// blocks of 8 bytes.
const size_t kPvrtc4Chain64 = 2048 + 512 + 128 + 4 * 32;

} // namespace

TEST_F(ImageContainersTest, PvrV2PvrtcIsDecodedPerLevelWithoutGpuSupport) {
    ASSERT_TRUE(decode(pvrV2(64, 64, 0x19, kPvrtc4Chain64, Bytes(kPvrtc4Chain64, 0x5A))));
    EXPECT_EQ(image->getFileType(), Image::Format::PVR);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    // Decoded levels hold width x height x 4 bytes, with no block minimum: 64 x 64 x 4 = 16384
    // down to 4 bytes for 1 x 1.
    EXPECT_EQ(levelLengths(), (std::vector<int>{16384, 4096, 1024, 256, 64, 16, 4}));
    EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
    // The data length here covers the first level alone, not the 21844 bytes of all seven.
    EXPECT_EQ(image->getDataLen(), 16384);
}

TEST_F(ImageContainersTest, PvrV2TwoBitPvrtcDecodesToPixels) {
    // 32 x 16 in 2-bit mode: 4 x 4 blocks, all opaque white in both colours.
    const Bytes whiteBlock = {0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    // A 2-bit block covers 8 x 4 pixels, so the picture needs 4 x 4 = 16 blocks of 8 bytes. The
    // data length of 128 ends there, which leaves a single level.
    ASSERT_TRUE(decode(pvrV2(32, 16, 0x18, 128, repeat(whiteBlock, 16))));
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    ASSERT_EQ(levelLengths(), (std::vector<int>{32 * 16 * 4}));
    // Bytes 500 to 503 are pixel 125, which is column 29 of row 3, so the check reaches past the
    // first block.
    EXPECT_EQ(Bytes(image->getData() + 500, image->getData() + 504), (Bytes{255, 255, 255, 255}));
}

TEST_F(ImageContainersTest, PvrV2PvrtcStaysCompressedWithGpuSupport) {
    useExtensions(kPvrtc);
    ASSERT_TRUE(decode(pvrV2(64, 64, 0x19, kPvrtc4Chain64, Bytes(kPvrtc4Chain64, 0x5A))));
    EXPECT_EQ(image->getRenderFormat(), PF::PVRTC4A);
    EXPECT_TRUE(image->isCompressed());
    // These are the file's own block sizes, so the small levels stay at the 32-byte minimum
    // instead of shrinking with their pixels.
    EXPECT_EQ(levelLengths(), (std::vector<int>{2048, 512, 128, 32, 32, 32, 32}));
    EXPECT_EQ(image->getMipmaps()[2].address, image->getData() + 2048 + 512);

    // A data length that ends inside a level caps that level.
    Image* capped = new Image();
    // The first level takes 2048 of the 2148 bytes and leaves 100 of the 512 the second would
    // fill. The second is kept with length 100 and no third is made. The same length is refused
    // when the levels have to be decoded, as PvrV2Rejections shows.
    const Bytes file = pvrV2(64, 64, 0x19, 2048 + 100, Bytes(2048 + 100, 0));
    ASSERT_TRUE(capped->initWithImageData(file.data(), ssize_t(file.size())));
    EXPECT_EQ(capped->getNumberOfMipmaps(), 2);
    EXPECT_EQ(capped->getMipmaps()[1].len, 100);
    capped->release();
}

TEST_F(ImageContainersTest, PvrV2PlainLevelsAndPremultipliedSwitch) {
    // Room for an 8 x 8 level of 256 bytes and a 4 x 4 level of 64. The marker in byte 0 shows
    // that the pixels are taken from just after the header.
    Bytes payload(8 * 8 * 4 + 4 * 4 * 4);
    payload[0] = 42;
    // The switch is static and must be set before the decode; TearDown turns it off again.
    Image::setPVRImagesHavePremultipliedAlpha(true);
    ASSERT_TRUE(decode(pvrV2(8, 8, 0x12, uint32_t(payload.size()), payload)));
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(levelLengths(), (std::vector<int>{256, 64}));
    EXPECT_EQ(image->getData()[0], 42);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
}

TEST_F(ImageContainersTest, PvrV2Rejections) {
    // Each case breaks one rule. The length 257 is one byte more than the payload, and a length of
    // 0 is refused although 256 bytes follow. 17 x 16 bytes are enough for 17 levels of a 1 x 1
    // picture, so the level limit is what stops that one.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"format 0x14", pvrV2(8, 8, 0x14, 256, Bytes(256))},
        {"BGRA without device support", pvrV2(8, 8, 0x1A, 256, Bytes(256))},
        {"data length past the file", pvrV2(8, 8, 0x12, 257, Bytes(256))},
        {"no pixel data", pvrV2(8, 8, 0x12, 0, Bytes(256))},
        {"zero width", pvrV2(0, 8, 0x12, 256, Bytes(256))},
        {"more than 16 levels", pvrV2(1, 1, 0x12, 17 * 16, Bytes(17 * 16))},
        {"decoded level cut short", pvrV2(64, 64, 0x19, 2048 + 100, Bytes(2048 + 100))},
    };
    for (const Case& c : cases) {
        Image* img = new Image();
        EXPECT_FALSE(img->initWithImageData(c.file.data(), ssize_t(c.file.size()))) << c.name;
        img->release();
    }
}

TEST_F(ImageContainersTest, PvrV3EtcLevelsDecodeFromTheirOffsets) {
    // The 4 x 4 level at 160 holds its one block, or is padded to the 2 x 2 blocks of the level size.
    for (int lastBlocks : {1, 4}) {
        // Each level has its own colour, so reading from a wrong offset shows up as a wrong value:
        // 19, 36 and 53 for c = 1, 2 and 3. Sixteen blocks of 8 bytes end at 128, and four more
        // end at 160.
        Bytes payload = repeat(flatEtcBlock(1), 16); // 16 x 16 at offset 0
        Bytes l1 = repeat(flatEtcBlock(2), 4);       // 8 x 8 at 128
        Bytes l2 = repeat(flatEtcBlock(3), lastBlocks);
        payload.insert(payload.end(), l1.begin(), l1.end());
        payload.insert(payload.end(), l2.begin(), l2.end());
        resetImage();
        ASSERT_TRUE(decode(pvrV3(16, 16, 6, 3, 0, payload, 12))) << lastBlocks;
        EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
        // Three bytes a pixel: 16 x 16 x 3 = 768, then 192 and 48. The byte checks below read the
        // last byte of the first and third levels and the first byte of the second.
        EXPECT_EQ(levelLengths(), (std::vector<int>{768, 192, 48}));
        EXPECT_EQ(image->getMipmaps()[0].address[767], 19);
        EXPECT_EQ(image->getMipmaps()[1].address[0], 36);
        EXPECT_EQ(image->getMipmaps()[2].address[47], 53);
        EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
        // Version 3 files carry this in their header flags: 0 here gives false, while the flags
        // value 2 in PvrV3ChannelLayouts gives true.
        EXPECT_FALSE(image->hasPremultipliedAlpha());
    }
}

TEST_F(ImageContainersTest, PvrV3ChannelLayouts) {
    // PF::NONE marks a layout that must be refused. The order of channels counts as well as their
    // widths: "argb" fails where "rgba" with the same bits is read.
    struct Case {
        const char* channels;
        std::vector<uint8_t> bits;
        PF format;
    } cases[] = {
        {"rgba", {8, 8, 8, 8}, PF::RGBA8888},
        {"rgba", {4, 4, 4, 4}, PF::RGBA4444},
        {"rgba", {5, 5, 5, 1}, PF::RGB5A1},
        {"rgb", {5, 6, 5}, PF::RGB565},
        {"rgb", {8, 8, 8}, PF::RGB888},
        {"a", {8}, PF::A8},
        {"l", {8}, PF::I8},
        {"la", {8, 8}, PF::AI88},
        {"rgb", {4, 4, 4}, PF::NONE},
        {"argb", {8, 8, 8, 8}, PF::NONE},
    };
    for (const Case& c : cases) {
        Image* img = new Image();
        // 16 bytes fill a 2 x 2 level at 32 bits a pixel, the widest layout listed, so no case can
        // fail for want of data.
        const Bytes file = pvrV3(2, 2, pvrV3Channels(c.channels, c.bits), 1, 2, Bytes(16, 7));
        const bool ok = img->initWithImageData(file.data(), ssize_t(file.size()));
        EXPECT_EQ(ok, c.format != PF::NONE) << c.channels;
        if (ok) {
            EXPECT_EQ(img->getRenderFormat(), c.format) << c.channels;
            EXPECT_TRUE(img->hasPremultipliedAlpha()) << c.channels;
            // The length follows the pixel size and not the payload: RGB565 gives 8 bytes and
            // RGB888 gives 12 of the 16 supplied.
            EXPECT_EQ(img->getMipmaps()[0].len, 2 * 2 * img->getBitPerPixel() / 8) << c.channels;
        }
        img->release();
    }
}

TEST_F(ImageContainersTest, PvrV3BgraNeedsDeviceSupport) {
    const Bytes file = pvrV3(2, 2, pvrV3Channels("bgra", {8, 8, 8, 8}), 1, 0, Bytes(16, 1));
    EXPECT_FALSE(decode(file));
    // A refused file leaves no pixels behind, and the same image can then be used for a second
    // attempt once support is there.
    EXPECT_EQ(image->getData(), nullptr);
    useExtensions(kBgra);
    ASSERT_TRUE(decode(file));
    EXPECT_EQ(image->getRenderFormat(), PF::BGRA8888);
}

TEST_F(ImageContainersTest, PvrV3Rejections) {
    const uint64_t rgba = pvrV3Channels("rgba", {8, 8, 8, 8});
    // The short cases miss by one byte: the second RGBA level needs 2 x 2 x 4 = 16 and has 15, and
    // a 16 x 16 ETC level needs 128 and has 127. A 12 x 12 ETC level needs 3 x 3 blocks, 72 bytes,
    // and has 32.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"DXT1 data", pvrV3(4, 4, 7, 1, 0, Bytes(64))},
        {"unknown compressed number", pvrV3(4, 4, 4, 1, 0, Bytes(64))},
        {"17 levels", pvrV3(1, 1, rgba, 17, 0, Bytes(17 * 16))},
        {"no levels", pvrV3(4, 4, rgba, 0, 0, Bytes(64))},
        {"metadata past the file",
         [&] {
             Bytes f = pvrV3(4, 4, rgba, 1, 0, Bytes(64));
             // Byte 48 is the low byte of the header's metadata size, so the pixels would start
             // beyond the end of this small file.
             f[48] = 0xFF;
             return f;
         }()},
        {"level data short", pvrV3(4, 4, rgba, 2, 0, Bytes(64 + 15))},
        {"ETC level short", pvrV3(16, 16, 6, 1, 0, Bytes(127))},
        {"ETC blocks beyond the level size", pvrV3(12, 12, 6, 1, 0, Bytes(32))},
        {"short header", Bytes{'P', 'V', 'R', 3}},
    };
    for (const Case& c : cases) {
        Image* img = new Image();
        // Calls the PVR reader directly, so the four-byte header meets the reader's own length
        // check instead of being stopped by format detection.
        EXPECT_FALSE(img->initWithPVRData(c.file.data(), ssize_t(c.file.size()))) << c.name;
        img->release();
    }
}

TEST_F(ImageContainersTest, PkmDecodesClippedRgb) {
    // 6 x 6 pixels need 2 x 2 whole blocks, which cover 8 x 8. The two extra columns and rows are
    // dropped, leaving 108 bytes.
    ASSERT_TRUE(decode(pkm(6, 6, repeat(flatEtcBlock(4), 4))));
    EXPECT_EQ(image->getFileType(), Image::Format::ETC);
    EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
    ASSERT_EQ(image->getDataLen(), 6 * 6 * 3);
    EXPECT_EQ(image->getData()[6 * 6 * 3 - 1], 70);

    Image* shortFile = new Image();
    // Three blocks where 6 x 6 needs four.
    const Bytes truncated = pkm(6, 6, repeat(flatEtcBlock(4), 3));
    EXPECT_FALSE(shortFile->initWithImageData(truncated.data(), ssize_t(truncated.size())));
    const Bytes empty = pkm(0, 4, repeat(flatEtcBlock(4), 4));
    EXPECT_FALSE(shortFile->initWithETCData(empty.data(), ssize_t(empty.size())));
    shortFile->release();
}

TEST_F(ImageContainersTest, DdsLevelsDecodeToRgba) {
    // Colour block of white (index 0) preceded by an alpha block of 0x80 alphas.
    const Bytes whiteDxt5 = {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Four blocks for 8 x 8, then one each for 4 x 4, 2 x 2 and 1 x 1: the small levels still take
    // a whole block in the file.
    ASSERT_TRUE(decode(dds(8, 8, 4, "DXT5", repeat(whiteDxt5, 4 + 3))));
    EXPECT_EQ(image->getFileType(), Image::Format::S3TC);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(levelLengths(), (std::vector<int>{256, 64, 16, 4}));
    // All levels share one buffer here, and the length is their sum: 256 + 64 + 16 + 4.
    EXPECT_EQ(image->getDataLen(), 340);
    EXPECT_EQ(image->getMipmaps()[1].address, image->getData() + 256);
    const unsigned char* level1 = image->getMipmaps()[1].address;
    EXPECT_EQ(level1[63], 0x80);
    // The five bits of red are shifted up without filling the low bits: 31 x 8 = 248, so white
    // comes out as 0xF8 and not 0xFF.
    EXPECT_EQ(level1[0], 0xF8);
    // 2 x 2 and 1 x 1 levels hold no whole block: left zero.
    EXPECT_EQ(image->getMipmaps()[2].address[3], 0);

    Image* single = new Image();
    // A level count of 0 in the header is read as one level.
    const Bytes one = dds(4, 4, 0, "DXT1", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(single->initWithImageData(one.data(), ssize_t(one.size())));
    EXPECT_EQ(single->getNumberOfMipmaps(), 1);
    EXPECT_EQ(single->getData()[3], 0xFF);
    single->release();
}

TEST_F(ImageContainersTest, DdsRejections) {
    // The first payload needs 32 + 8 bytes and is one short. The 17-level case has far more data
    // than its chain needs, so it is the level count that is refused.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"payload shorter than the levels", dds(8, 8, 2, "DXT1", Bytes(32 + 7))},
        {"header only", Bytes{'D', 'D', 'S', ' '}},
        {"zero height", dds(8, 0, 1, "DXT1", Bytes(32))},
        {"17 levels", dds(65536 / 4, 4, 17, "DXT1", Bytes(1 << 20))},
    };
    for (const Case& c : cases) {
        Image* img = new Image();
        EXPECT_FALSE(img->initWithImageData(c.file.data(), ssize_t(c.file.size()))) << c.name;
        img->release();
    }
}

TEST_F(ImageContainersTest, KtxAtcDecodedOrKeptCompressed) {
    // 8 x 8 ATC RGB: four 8-byte blocks of white, then the 4 x 4 level.
    const Bytes white = {0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0, 0};
    // The same bytes are decoded twice below, first without ATC support and then with it, so the
    // extension list alone decides the result.
    const Bytes file = ktx(0x8C92, 8, 8, {repeat(white, 4), white}, 8);
    ASSERT_TRUE(decode(file));
    EXPECT_EQ(image->getFileType(), Image::Format::ATITC);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(levelLengths(), (std::vector<int>{256, 64}));
    EXPECT_EQ(image->getMipmaps()[1].address[63], 0xFF);

    useExtensions(kAtc);
    Image* compressed = new Image();
    ASSERT_TRUE(compressed->initWithImageData(file.data(), ssize_t(file.size())));
    EXPECT_EQ(compressed->getRenderFormat(), PF::ATC_RGB);
    EXPECT_EQ(compressed->getNumberOfMipmaps(), 2);
    EXPECT_EQ(compressed->getMipmaps()[0].len, 32);
    // KTX puts a 4-byte size before each level, and the kept data includes it: 32 bytes of blocks
    // + 4 = 36.
    EXPECT_EQ(compressed->getMipmaps()[1].address, compressed->getData() + 36);
    EXPECT_EQ(compressed->getMipmaps()[1].address[1], 0x7F);
    compressed->release();
}

TEST_F(ImageContainersTest, KtxRejections) {
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"level data short",
         [] {
             Bytes f = ktx(0x8C93, 4, 4, {Bytes(16)});
             // Leaves 15 bytes of a level whose stored size says 16.
             f.pop_back();
             return f;
         }()},
        {"key-value data past the file",
         [] {
             Bytes f = ktx(0x8C92, 4, 4, {Bytes(8)});
             // Byte 60 is the low byte of the header's key-value length, so the first level would
             // start past the end of the file.
             f[60] = 0xFF;
             return f;
         }()},
        {"zero width", ktx(0x8C92, 0, 4, {Bytes(8)})},
    };
    for (const Case& c : cases) {
        Image* img = new Image();
        EXPECT_FALSE(img->initWithImageData(c.file.data(), ssize_t(c.file.size()))) << c.name;
        img->release();
    }
}
