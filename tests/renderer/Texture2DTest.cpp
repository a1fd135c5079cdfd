/*
 * Checks that pixel data comes out of Texture2D as expected, first as plain bytes and then as
 * colours drawn by GL. The conversion and alignment tests call static functions without the GL
 * fixture, while those built on RendererFixture upload textures and then query or draw them. Two
 * tests give Configuration made-up driver strings to reach a refusal, and one changes the static
 * default alpha format. Both are shared by the whole process, so these tests put them back at
 * their end.
 */
#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "RendererFixture.h"
#include "ember/platform/Configuration.h"
#include "ember/platform/Image.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Texture2D.h"
#include "ember/platform/FontDefinition.h"

using namespace ember;
using PF = Texture2D::PixelFormat;
using Bytes = std::vector<uint8_t>;

namespace {

// Packs a 16-bit pixel in the machine's own byte order, which is also how GL reads packed formats
// such as RGB565. Expected values can then be written as one number.
Bytes u16(uint16_t value) {
    Bytes bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

Bytes convert(const Bytes& in, PF from, PF to, PF* produced = nullptr) {
    unsigned char* out = nullptr;
    ssize_t outLen = 0;
    const PF result =
        Texture2D::convertDataToFormat(in.data(), static_cast<ssize_t>(in.size()), from, to, &out, &outLen);
    if (produced) *produced = result;
    Bytes bytes(out, out + outLen);
    // When no conversion takes place, out points at the input itself, which the vector owns and
    // will free. Otherwise it is a new[] array that the caller must delete, after the copy above
    // has been made.
    if (out != in.data()) delete[] out;
    return bytes;
}

Image* rawImage(int width, int height, const Bytes& rgba) {
    auto* image = new Image();
    image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8);
    image->autorelease();
    return image;
}

} // namespace

struct ConversionCase {
    PF from;
    PF to;
    Bytes in;
    Bytes expected;
};

class PixelConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(PixelConversionTest, ConvertsKnownPixels) {
    const ConversionCase& c = GetParam();
    PF produced = PF::NONE;
    EXPECT_EQ(convert(c.in, c.from, c.to, &produced), c.expected);
    EXPECT_EQ(produced, c.to);
}

// Grey values follow the usual luma weights with rounding: pure red gives 0.299 * 255 = 76, green
// 149.7 becomes 150, blue 29. Packed formats keep the top bits of each channel: 128 is 8 in four
// bits, 16 in five and 32 in six, so {255, 128, 0, 255} packs to 0xF80F, 0xFC01 and 0xFC00. The
// one-bit alpha is the top bit, so 0x7F leaves it clear and gives 0xFFFE. RGB888 to A8 stores the
// grey value, as there is no alpha to copy.
INSTANTIATE_TEST_SUITE_P(Table, PixelConversionTest,
                         ::testing::Values(ConversionCase{PF::RGB888, PF::I8, {255, 255, 255, 255, 0, 0}, {255, 76}},
                                           ConversionCase{PF::RGBA8888, PF::RGBA4444, {255, 128, 0, 255}, u16(0xF80F)},
                                           ConversionCase{PF::RGBA8888, PF::RGB565, {255, 128, 0, 255}, u16(0xFC00)},
                                           ConversionCase{PF::RGBA8888, PF::RGB5A1, {255, 128, 0, 255}, u16(0xFC01)},
                                           ConversionCase{PF::RGBA8888, PF::RGB888, {1, 2, 3, 4}, {1, 2, 3}},
                                           ConversionCase{PF::RGBA8888, PF::A8, {1, 2, 3, 4}, {4}},
                                           ConversionCase{PF::RGBA8888, PF::AI88, {255, 0, 0, 7}, {76, 7}},
                                           ConversionCase{PF::RGB888, PF::RGBA8888, {1, 2, 3}, {1, 2, 3, 255}},
                                           ConversionCase{PF::RGB888, PF::A8, {0, 255, 0}, {150}},
                                           ConversionCase{PF::RGB888, PF::AI88, {0, 0, 255}, {29, 255}},
                                           ConversionCase{PF::RGB888, PF::RGBA4444, {255, 128, 0}, u16(0xF80F)},
                                           ConversionCase{PF::RGB888, PF::RGB5A1, {255, 128, 0}, u16(0xFC01)},
                                           ConversionCase{PF::I8, PF::RGBA8888, {9}, {9, 9, 9, 255}},
                                           ConversionCase{PF::I8, PF::AI88, {9}, {9, 255}},
                                           ConversionCase{PF::I8, PF::RGB565, {255}, u16(0xFFFF)},
                                           ConversionCase{PF::AI88, PF::RGBA8888, {9, 7}, {9, 9, 9, 7}},
                                           ConversionCase{PF::AI88, PF::A8, {9, 7}, {7}},
                                           ConversionCase{PF::AI88, PF::I8, {9, 7}, {9}},
                                           ConversionCase{PF::AI88, PF::RGBA4444, {255, 0x70}, u16(0xFFF7)},
                                           ConversionCase{PF::AI88, PF::RGB5A1, {255, 0x7F}, u16(0xFFFE)}));

// A pair with no converter is not an error: the input bytes come back with the source format, so a
// caller has to go by the returned format and not by the one it asked for. This holds even for I8
// to A8, where both use one byte per pixel.
TEST(PixelConversion, UnhandledPairsLeaveTheDataAsItIs) {
    const Bytes gray = {9, 10};
    PF produced = PF::NONE;
    EXPECT_EQ(convert(gray, PF::I8, PF::A8, &produced), gray);
    EXPECT_EQ(produced, PF::I8);
    EXPECT_EQ(convert(gray, PF::RGB565, PF::RGBA8888, &produced), gray);
    EXPECT_EQ(produced, PF::RGB565);
    EXPECT_EQ(convert(gray, PF::AI88, PF::AUTO, &produced), gray);
    EXPECT_EQ(produced, PF::AI88);
}

// GL expects each row to start at a multiple of the unpack alignment, so the value must divide the
// row's byte count. Three RGB888 pixels make 9 bytes and allow only 1; two RGBA8888 pixels make 8
// and allow 8. A larger value would make GL skip padding that tightly packed data does not have.
TEST(TextureUploadAlignment, FollowsTheRowSize) {
    EXPECT_EQ(Texture2D::unpackAlignmentFor(PF::RGB888, 3, 1), 1);
    EXPECT_EQ(Texture2D::unpackAlignmentFor(PF::RGBA8888, 2, 1), 8);
    EXPECT_EQ(Texture2D::unpackAlignmentFor(PF::RGBA8888, 1, 1), 4);
    EXPECT_EQ(Texture2D::unpackAlignmentFor(PF::RGB565, 1, 1), 2);
    EXPECT_EQ(Texture2D::unpackAlignmentFor(PF::RGBA8888, 2, 3), 1) << "several levels";
    EXPECT_EQ(Texture2D::unpackAlignmentFor(PF::PVRTC4, 8, 1), 1) << "compressed";
}

class Texture2DTest : public RendererFixture {
protected:
    // Draws the texture over the view and returns the middle pixel.
    std::array<uint8_t, 4> sample(Texture2D* texture) {
        // Clearing to transparent black first means that a draw which produces nothing reads back
        // as zeros and not as an older colour.
        clear(0, 0, 0, 0);
        glStateBindTexture2D(texture->getName());
        drawQuad(GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture"));
        return centre();
    }
};

struct UploadCase {
    PF format;
    std::array<uint8_t, 4> source;
    std::array<uint8_t, 4> sampled;
};

class TextureFormatUploadTest : public Texture2DTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(TextureFormatUploadTest, AnImageUploadedInTheFormatSamplesAsConverted) {
    const UploadCase& c = GetParam();
    Bytes pixels;
    // Three pixels per row make RGB888 rows 9 bytes and A8 rows 3, neither a multiple of GL's
    // default alignment of 4, so a wrong unpack alignment would misread the rows. The size is not
    // a power of two either, which core ES 2.0 samples only with clamped wrapping and no mipmaps.
    for (int i = 0; i < 9; ++i) pixels.insert(pixels.end(), c.source.begin(), c.source.end());
    Image* image = rawImage(3, 3, pixels);
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithImage(image, c.format));
    EXPECT_EQ(texture->getPixelFormat(), c.format);
    EXPECT_EQ(texture->getPixelsWide(), 3);
    EXPECT_FLOAT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_NE(texture->getGLProgram(), nullptr);
    EXPECT_TRUE(pixelNear(sample(texture), c.sampled, 3));
    texture->release();
}

// GL expands the stored bits back to the full range, so some values shift. Green 128 is 32 of 63
// in RGB565, read as 130; 8 of 15 in RGBA4444, read as 136; and 16 of 31 in RGB5A1, read as 132.
// Alpha 200 is 12 of 15 in RGBA4444, read as 204. A8 samples as black with alpha, I8 as opaque
// grey.
INSTANTIATE_TEST_SUITE_P(Formats, TextureFormatUploadTest,
                         ::testing::Values(UploadCase{PF::RGBA8888, {255, 128, 0, 200}, {255, 128, 0, 200}},
                                           UploadCase{PF::RGB888, {255, 128, 0, 200}, {255, 128, 0, 255}},
                                           UploadCase{PF::RGB565, {255, 128, 0, 200}, {255, 130, 0, 255}},
                                           UploadCase{PF::RGBA4444, {255, 128, 0, 200}, {255, 136, 0, 204}},
                                           UploadCase{PF::RGB5A1, {255, 128, 0, 200}, {255, 132, 0, 255}},
                                           UploadCase{PF::A8, {255, 128, 0, 200}, {0, 0, 0, 200}},
                                           UploadCase{PF::I8, {255, 0, 0, 200}, {76, 76, 76, 255}},
                                           UploadCase{PF::AI88, {255, 0, 0, 200}, {76, 76, 76, 200}}));

TEST_F(Texture2DTest, AutoKeepsTheImagesOwnFormatAndPremultipliedFlag) {
    Bytes pixels = {10, 20, 30, 40};
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 4, 1, 1, 8, true));
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithImage(image, PF::AUTO));
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA8888);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(texture->getBitsPerPixelForFormat(), 32u);
    EXPECT_EQ(texture->getDescription(), "<Texture2D | Name = " + std::to_string(texture->getName()) +
                                             " | Dimensions = 1 x 1 | Coordinates = (1.00, 1.00)>");
    texture->release();
    image->release();
}

TEST_F(Texture2DTest, AnImageBeyondTheMaximumSizeMakesNoTexture) {
    // A small device limit, so that the image itself is not refused first.
    Configuration* conf = Configuration::getInstance();
    conf->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "", 64, 8, 0);
    const int maxSize = conf->getMaxTextureSize();
    ASSERT_EQ(maxSize, 64);
    Bytes pixels(static_cast<size_t>(maxSize + 1) * 4, 255);
    Image* image = rawImage(maxSize + 1, 1, pixels);
    auto* texture = new Texture2D();
    // One pixel over the limit in a single dimension is enough for a refusal. The object stays
    // usable: the 64-wide image below loads into the same texture.
    EXPECT_FALSE(texture->initWithImage(image));
    EXPECT_EQ(texture->getName(), 0u);
    Image* fits = rawImage(maxSize, 1, Bytes(static_cast<size_t>(maxSize) * 4, 255));
    EXPECT_TRUE(texture->initWithImage(fits));
    texture->release();
    // Configuration is a singleton, so the limit of 64 would otherwise apply to later tests as
    // well.
    conf->gatherGPUInfo();
}

TEST_F(Texture2DTest, AFailedUploadIsNotReportedAsLoaded) {
    // A device that claims PVRTC: the compressed level goes to GL, which refuses it.
    Configuration* conf = Configuration::getInstance();
    conf->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "GL_IMG_texture_compression_pvrtc", 4096, 8, 0);
    ASSERT_TRUE(conf->supportsPVRTC());
    // An 8 x 8 level at 4 bits per pixel is 32 bytes, so the size is right and the refusal comes
    // from GL itself.
    Bytes blocks(32, 0);
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->initWithData(blocks.data(), 32, PF::PVRTC4, 8, 8, Size(8, 8)));
    EXPECT_EQ(texture->getPixelsWide(), 0) << "sizes stay as they were";
    texture->release();
    conf->gatherGPUInfo();
}

TEST_F(Texture2DTest, FormatsWithoutARowAndEmptyLevelListsAreRefused) {
    Bytes pixels(16, 0);
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->initWithData(pixels.data(), 16, PF::ETC, 4, 4, Size(4, 4)));
    EXPECT_FALSE(texture->initWithMipmaps(nullptr, 0, PF::RGBA8888, 4, 4));
    EXPECT_EQ(texture->getName(), 0u);
    texture->release();
}

TEST_F(Texture2DTest, MipmapLevelsHalveAndFilteringFollowsTheAntialiasFlag) {
    // 64 x 16 and its three smaller levels; a level of the wrong size would be refused by GL.
    std::vector<Bytes> levels;
    std::vector<Texture2D::MipmapInfo> infos;
    int w = 64, h = 16;
    for (int i = 0; i < 4; ++i) {
        // Sizes run 64 x 16, 32 x 8, 16 x 4 and 8 x 2, so the byte counts are 4096, 1024, 256 and
        // 64.
        levels.emplace_back(static_cast<size_t>(w) * h * 4, static_cast<uint8_t>(60 * i));
        w /= 2;
        h /= 2;
    }
    // Each entry only points into levels, which must therefore stay alive and unchanged until the
    // upload is done.
    for (auto& level : levels) infos.push_back({level.data(), static_cast<int>(level.size())});
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithMipmaps(infos.data(), 4, PF::RGBA8888, 64, 16));
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint filter = 0;
    glStateBindTexture2D(texture->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    texture->setAliasTexParameters();
    texture->setAliasTexParameters();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_FALSE(texture->isAntialiased());
    texture->setAntiAliasTexParameters();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    texture->release();
}

TEST_F(Texture2DTest, UpdateWithDataReplacesARectangle) {
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->updateWithData("", 0, 0, 1, 1)) << "nothing to update before an upload";
    Bytes pixels(4 * 4, 0);
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size(2, 2)));
    // Four opaque green pixels cover the whole 2 x 2 texture. The first upload was all zeros, so
    // green in the sample can only come from the update.
    Bytes green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    EXPECT_TRUE(texture->updateWithData(green.data(), 0, 0, 2, 2));
    EXPECT_TRUE(pixelNear(sample(texture), {0, 255, 0, 255}));
    texture->release();
}

TEST_F(Texture2DTest, NinePatchInsetsPerFrameFallBackToTheWholeTexture) {
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->hasNinePatchInfo());
    // A null frame stores the inset for the whole texture, which is also the answer for a frame
    // that has none of its own.
    texture->addSpriteFrameCapInset(nullptr, Rect(1, 2, 3, 4));
    auto* frame = reinterpret_cast<SpriteFrame*>(texture); // frames are told apart by identity only
    texture->addSpriteFrameCapInset(frame, Rect(5, 6, 7, 8));
    EXPECT_TRUE(texture->hasNinePatchInfo());
    EXPECT_FLOAT_EQ(texture->getSpriteFrameCapInset(frame).origin.x, 5);
    EXPECT_FLOAT_EQ(texture->getSpriteFrameCapInset(nullptr).origin.x, 1);
    // This address was never registered as a frame, so the lookup falls back to Rect(1, 2, 3, 4)
    // and its height of 4.
    EXPECT_FLOAT_EQ(texture->getSpriteFrameCapInset(reinterpret_cast<SpriteFrame*>(this)).size.height, 4);
    texture->release();
}

TEST_F(Texture2DTest, TextBecomesAPremultipliedTexture) {
    FontDefinition font;
    font._fontName = "DejaVu Sans";
    font._fontSize = 12;
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithString("Hi", font));
    EXPECT_GT(texture->getPixelsWide(), 0);
    EXPECT_GT(texture->getPixelsHigh(), 0);
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA8888);
    EXPECT_NE(texture->getName(), 0u);

    EXPECT_FALSE(texture->initWithString("", font));
    EXPECT_FALSE(texture->initWithString(nullptr, font));
    // Text and font are the ones that worked above, so the alignment value alone causes the
    // refusal.
    font._vertAlignment = 3;
    EXPECT_FALSE(texture->initWithString("Hi", font));
    texture->release();
}

TEST_F(Texture2DTest, TextFollowsTheDefaultAlphaFormat) {
    FontDefinition font;
    font._fontName = "DejaVu Sans";
    font._fontSize = 12;
    // The default format is static and would affect later text textures too, so it is saved and
    // put back. The check on initWithString is an EXPECT because a failing ASSERT would leave the
    // function before the restore.
    const PF saved = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(PF::RGBA4444);
    auto* texture = new Texture2D();
    EXPECT_TRUE(texture->initWithString("Hi", font));
    EXPECT_EQ(texture->getPixelFormat(), PF::RGBA4444);
    Texture2D::setDefaultAlphaPixelFormat(saved);
    texture->release();
}

TEST_F(Texture2DTest, AnAlphaTextureMakesTheTexturePremultiplied) {
    auto* texture = new Texture2D();
    texture->setAlphaTexture(nullptr);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    Texture2D* alpha = solidTexture({255, 0, 0, 255});
    texture->setAlphaTexture(alpha);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(texture->getAlphaTextureName(), alpha->getName());
    texture->release();
}
