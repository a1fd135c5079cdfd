/*
 * Tests the quad-drawing particle system from its vertex data up to the pixels it leaves.
 * ProbeQuads writes one particle straight into the arrays, so geometry and colour can be checked
 * without running the simulation. Other tests let the system emit, or load it from property lists
 * written to a temporary folder with textures built in memory. Drawing tests go through show(),
 * which runs a scene holding the system, and then step frames. The last test compares a seeded run
 * with a committed picture, or rewrites that picture when the environment asks for it.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/Value.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"
#include "support/BuildPaths.h"
#include "support/FuzzSeeds.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {

using Bytes = image_fixtures::Bytes;

// Particle data written directly, to check the quads built from it.
class ProbeQuads : public ParticleSystemQuad {
public:
    // Follows the library's create() convention: the result is in the autorelease pool, so the
    // caller does not release it. The total must be at least 1 for place(), which writes slot 0.
    static ProbeQuads* create(int total) {
        auto* system = new ProbeQuads();
        system->initWithTotalParticles(total);
        system->autorelease();
        return system;
    }
    // One live particle of that centre, size, rotation and colour.
    void place(const Vec2& centre, float size, float rotation, const Color4F& color) {
        // The arrays hold the live particles first, so a count of 1 makes slot 0 the one particle
        // turned into a quad.
        _particleCount = 1;
        _particleData.posX[0] = centre.x;
        _particleData.posY[0] = centre.y;
        // A start position of zero leaves no emitter offset from the particle's birth to account
        // for.
        _particleData.startPosX[0] = _particleData.startPosY[0] = 0;
        _particleData.size[0] = size;
        _particleData.rotation[0] = rotation;
        _particleData.colorR[0] = color.r;
        _particleData.colorG[0] = color.g;
        _particleData.colorB[0] = color.b;
        _particleData.colorA[0] = color.a;
    }
    ParticleArrays& data() { return _particleData; }
};

// Packs three bytes into 24 bits and writes them as four characters of 6 bits each. Bytes missing
// at the end count as zero bits and show as '='. The single byte 0x4D gives the values 19 and 16,
// so the result is "TQ==". Empty input gives an empty string.
std::string base64(const Bytes& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t chunk = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
        out += alphabet[(chunk >> 18) & 63];
        out += alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

Bytes zlibCompress(const Bytes& content) {
    // compressBound() gives the largest size the result can have. compress2() then writes the real
    // length back through the same variable, and the buffer is cut to it, so no unused bytes
    // follow the stream.
    uLongf length = compressBound(uLong(content.size()));
    Bytes out(length);
    compress2(out.data(), &length, content.data(), uLong(content.size()), Z_BEST_COMPRESSION);
    out.resize(length);
    return out;
}

// An RGBA PNG of width x height filled with one colour.
Bytes solidPng(int width, int height, std::array<uint8_t, 4> rgba) {
    Bytes pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    // 6 is the PNG colour type for RGB with alpha, and 8 the bits per channel, which matches the
    // four bytes pushed for each pixel.
    return image_fixtures::png(width, height, 6, 8, pixels);
}

// The pixels are opaque white, whose bytes are the same with and without premultiplying. The flag
// is therefore the one thing that differs between textures made for the blend tests.
Texture2D* rawTexture(int width, int height, bool premultiplied) {
    std::vector<unsigned char> pixels(size_t(width * height * 4), 255);
    auto* image = new Image();
    image->initWithRawData(pixels.data(), ssize_t(pixels.size()), width, height, 8, premultiplied);
    auto* texture = new Texture2D();
    texture->initWithImage(image);
    // The image is needed only while the texture is built, so its one reference is dropped here.
    // The texture goes to the autorelease pool instead, and the caller must not release it.
    image->release();
    texture->autorelease();
    return texture;
}

class ParticleSystemQuadTest : public testing_support::OffscreenStage {
protected:
    ParticleSystemQuadTest() : OffscreenStage(64, 48) {}

    // Gives the node a running scene, without which the frames would neither update nor draw it.
    // Frames are stepped by the caller.
    void show(Node* node) {
        Scene* scene = Scene::create();
        scene->addChild(node);
        director->runWithScene(scene);
    }
    // Writes the dictionary as a property list and loads it.
    ParticleSystemQuad* load(const std::string& dir, const std::string& name, const ValueMap& dictionary) {
        const std::string path = dir + "/" + name;
        // A failed write is reported here, because loading a list that does not exist still yields
        // a system, only an empty one.
        EXPECT_TRUE(FileUtils::getInstance()->writeToFile(dictionary, path));
        // The list just written is also recorded as a seed file for ParticleFuzz, so each
        // dictionary loaded by these tests ends up there.
        testing_support::recordFuzzSeedFile("ParticleFuzz", path);
        return ParticleSystemQuad::create(path);
    }
    void writeFile(const std::string& path, const Bytes& bytes) {
        EXPECT_TRUE(FileUtils::getInstance()->writeStringToFile(std::string(bytes.begin(), bytes.end()), path));
    }
};

TEST_F(ParticleSystemQuadTest, BuildsARotatedSquarePerParticle) {
    struct Case {
        float rotation;
        std::array<Vec2, 4> corners; // top-left, bottom-left, top-right, bottom-right
    };
    // The particle is 10 wide around (100, 50), so its corners lie 5 away on each axis. At 90
    // degrees the top-left offset (-5, 5) turns clockwise into (5, 5), which is (105, 55).
    const Case cases[] = {
        {0, {Vec2(95, 55), Vec2(95, 45), Vec2(105, 55), Vec2(105, 45)}},
        // Clockwise: the top-left corner moves to the upper right.
        {90, {Vec2(105, 55), Vec2(95, 55), Vec2(105, 45), Vec2(95, 45)}},
        {180, {Vec2(105, 45), Vec2(105, 55), Vec2(95, 45), Vec2(95, 55)}},
    };
    for (const Case& c : cases) {
        ProbeQuads* system = ProbeQuads::create(2);
        // Grouped particles take no correction for where the emitter was at birth, so the corners
        // come straight from the centre given to place().
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        system->place(Vec2(100, 50), 10, c.rotation, Color4F(1, 1, 1, 1));
        system->updateParticleQuads();
        const TexturedQuad& quad = system->getQuads()[0];
        const TexturedVertex* vertices[] = {&quad.topLeft, &quad.bottomLeft, &quad.topRight, &quad.bottomRight};
        for (int v = 0; v < 4; ++v) {
            EXPECT_NEAR(vertices[v]->position.x, c.corners[size_t(v)].x, 1e-4) << c.rotation << " vertex " << v;
            EXPECT_NEAR(vertices[v]->position.y, c.corners[size_t(v)].y, 1e-4) << c.rotation << " vertex " << v;
            EXPECT_EQ(vertices[v]->position.z, 0);
        }
    }
}

TEST_F(ParticleSystemQuadTest, ColoursAreTruncatedAndPremultipliedOnRequest) {
    struct Case {
        Color4F color;
        bool opacityModifyRGB;
        Color4B expected;
    };
    // Channels are cut, not rounded: 0.5 x 255 = 127.5 becomes 127. With premultiplying, green is
    // 0.5 x 0.5 x 255 = 63.75 and becomes 63. The red of 1.02 would be 260, which wraps to 4 in a
    // byte, so it has to be held at 255.
    const Case cases[] = {
        {Color4F(1, 0.5f, 0, 0.5f), false, Color4B(255, 127, 0, 127)},
        {Color4F(1, 0.5f, 0, 0.5f), true, Color4B(127, 63, 0, 127)},
        // Out of range (a colour drifting past its end) saturates instead of wrapping.
        {Color4F(1.02f, -0.01f, 0.2f, 1), false, Color4B(255, 0, 51, 255)},
    };
    for (const Case& c : cases) {
        ProbeQuads* system = ProbeQuads::create(1);
        system->setOpacityModifyRGB(c.opacityModifyRGB);
        system->place(Vec2(0, 0), 4, 0, c.color);
        system->updateParticleQuads();
        const TexturedQuad& quad = system->getQuads()[0];
        // All four corners carry the particle's colour, so no gradient runs across the quad.
        for (const TexturedVertex* v : {&quad.topLeft, &quad.bottomLeft, &quad.topRight, &quad.bottomRight}) {
            EXPECT_EQ(v->color, c.expected) << c.opacityModifyRGB;
        }
    }
}

TEST_F(ParticleSystemQuadTest, RelativeParticlesStayPutWhenTheNodeMoves) {
    Node* parent = Node::create();
    ProbeQuads* system = ProbeQuads::create(1);
    parent->addChild(system);
    system->setPosition(20, 20);
    system->setPositionType(ParticleSystem::PositionType::RELATIVE);
    // A life of 10 keeps the particle alive through the whole test, which steps no frames and
    // moves the nodes by hand.
    system->setLife(10);
    system->setStartSize(2);
    system->addParticles(1);
    system->updateParticleQuads();
    // Quad positions are in the system's own space. They are compared before and after a move, so
    // the random part of the birth does not matter.
    const float bornX = system->getQuads()[0].topLeft.position.x;

    system->setPosition(30, 20);
    system->updateParticleQuads();
    // The node went 10 to the right, so the vertex has to go 10 to the left in the node's space to
    // stay in the same place in its parent.
    EXPECT_FLOAT_EQ(system->getQuads()[0].topLeft.position.x, bornX - 10);

    // Free particles stay put in the world even when an ancestor moves.
    system->setPositionType(ParticleSystem::PositionType::FREE);
    // The particle alive now was born under the relative rule. The system has room for one, so it
    // has to go before another can be born under the free rule.
    system->addParticles(-1);
    system->addParticles(1);
    system->updateParticleQuads();
    const float freeX = system->getQuads()[0].topLeft.position.x;
    parent->setPosition(5, 0);
    system->updateParticleQuads();
    // The parent moved by 5 and the system's own position did not change, so the shift of -5 can
    // come only from following the world position.
    EXPECT_FLOAT_EQ(system->getQuads()[0].topLeft.position.x, freeX - 5);
}

TEST_F(ParticleSystemQuadTest, IndicesAndCapacityFollowTheTotal) {
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(3);
    // Each quad takes six indices, so the second starts at index 6. Its vertices are 4 to 7, drawn
    // as two triangles that share the edge between 5 and 6.
    const std::vector<uint16_t> second(system->getIndices() + 6, system->getIndices() + 12);
    EXPECT_EQ(second, (std::vector<uint16_t>{4, 5, 6, 7, 6, 5}));
    EXPECT_NE(system->getVertexBuffer(), 0u);
    EXPECT_NE(system->getIndexBuffer(), 0u);
    EXPECT_EQ(system->getDescription(), "<ParticleSystemQuad | Tag = -1, Total Particles = 3>");

    system->setLife(1);
    system->addParticles(3);
    system->setTotalParticles(2); // lowering keeps the storage and restarts
    EXPECT_EQ(system->getTotalParticles(), 2);
    EXPECT_EQ(system->getAllocatedParticles(), 3);
    // The rate is worked out again from the new total and the life: 2 particles over 1 second.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 2);
    // The restart ends the particles added before it by setting their remaining life to 0.
    EXPECT_FLOAT_EQ(system->getParticleData().timeToLive[0], 0);

    Texture2D* texture = rawTexture(4, 4, true);
    // Set before growing, so the check on the tenth quad shows that the new storage was given the
    // texture's coordinates too.
    system->setTexture(texture);
    system->setTotalParticles(10); // growing reallocates everything
    EXPECT_EQ(system->getAllocatedParticles(), 10);
    EXPECT_EQ(system->getParticleCount(), 0);
    // Index 57 opens the second triangle of the tenth quad. That quad's vertices start at 9 x 4 =
    // 36, and 36 + 3 = 39.
    EXPECT_EQ(system->getIndices()[9 * 6 + 3], 39);
    EXPECT_FLOAT_EQ(system->getQuads()[9].bottomRight.texCoord.u, 1);
    // Filling the system to its new total shows that the particle arrays grew along with the
    // quads.
    system->addParticles(10);
    EXPECT_EQ(system->getParticleCount(), 10);
}

TEST_F(ParticleSystemQuadTest, TextureRectangleGivesEveryQuadItsCoordinates) {
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(2);
    // The rectangle is in texels of a 32 x 16 texture: u runs from 8 / 32 = 0.25 to 24 / 32 =
    // 0.75, and v from 4 / 16 = 0.25 to 12 / 16 = 0.75. The top of the quad takes the smaller v.
    system->setTextureWithRect(rawTexture(32, 16, true), Rect(8, 4, 16, 8));
    for (int i = 0; i < 2; ++i) {
        const TexturedQuad& quad = system->getQuads()[i];
        EXPECT_FLOAT_EQ(quad.topLeft.texCoord.u, 0.25f);
        EXPECT_FLOAT_EQ(quad.topLeft.texCoord.v, 0.25f);
        EXPECT_FLOAT_EQ(quad.bottomLeft.texCoord.v, 0.75f);
        EXPECT_FLOAT_EQ(quad.topRight.texCoord.u, 0.75f);
        EXPECT_FLOAT_EQ(quad.bottomRight.texCoord.u, 0.75f);
        EXPECT_FLOAT_EQ(quad.bottomRight.texCoord.v, 0.75f);
    }
}

TEST_F(ParticleSystemQuadTest, BlendFunctionFollowsTheTexture) {
    struct Case {
        const char* name;
        bool premultiplied;
        BlendFunc before;
        BlendFunc expected;
        bool opacityModifyRGB;
    };
    // Giving the system a texture moves it between the two alpha functions to suit that texture,
    // but leaves a function such as ADDITIVE as it was. Colours are premultiplied only when the
    // texture is.
    const Case cases[] = {
        {"premultiplied", true, BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_PREMULTIPLIED, true},
        {"straight alpha", false, BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED, false},
        {"additive kept", false, BlendFunc::ADDITIVE, BlendFunc::ADDITIVE, false},
    };
    for (const Case& c : cases) {
        ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(1);
        system->setBlendFunc(c.before);
        system->setTexture(rawTexture(2, 2, c.premultiplied));
        EXPECT_EQ(system->getBlendFunc(), c.expected) << c.name;
        EXPECT_EQ(system->isOpacityModifyRGB(), c.opacityModifyRGB) << c.name;

        system->setBlendAdditive(true);
        EXPECT_TRUE(system->isBlendAdditive()) << c.name;
        // Switching additive off does not bring back the function in force before. It chooses by
        // the texture, so even the system that began as additive ends with the straight-alpha
        // function.
        system->setBlendAdditive(false);
        EXPECT_EQ(system->getBlendFunc(),
                  c.premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED)
            << c.name;
    }
}

TEST_F(ParticleSystemQuadTest, LoadsTexturesByNameOrFromEmbeddedData) {
    const std::string dir = testing_support::makeTempDir("particle-textures");
    const Bytes png = solidPng(8, 4, {255, 255, 255, 255});
    writeFile(dir + "/spark.png", png);

    struct Case {
        const char* name;
        ValueMap extra;
        // False where embedded data is present but cannot be turned into an image: create() then
        // answers null. Having no texture at all is accepted.
        bool created;
        // The file is 8 wide, the gzip image 4 and the zlib image 2, so the width tells which
        // source the texture came from.
        int textureWidth; // 0: no texture
    };
    // The truncated case keeps 40 characters, ten whole groups of four. That is still valid
    // base64, so the failure comes from the compressed stream being cut short. The uncompressed
    // PNG likewise decodes from base64 and fails at the next step.
    const Case cases[] = {
        {"file beside the list", {{"textureFileName", Value("spark.png")}}, true, 8},
        {"foreign folder replaced by the list's", {{"textureFileName", Value("/elsewhere/spark.png")}}, true, 8},
        {"gzip data",
         {{"textureImageData", Value(base64(image_fixtures::gzip(solidPng(4, 2, {9, 9, 9, 255}))))}},
         true,
         4},
        {"zlib data under a missing name",
         {{"textureFileName", Value("nothere.png")},
          {"textureImageData", Value(base64(zlibCompress(solidPng(2, 2, {9, 9, 9, 255}))))}},
         true,
         2},
        {"no texture at all", {}, true, 0},
        {"truncated data",
         {{"textureImageData", Value(base64(image_fixtures::gzip(solidPng(4, 2, {9, 9, 9, 255}))).substr(0, 40))}},
         false,
         0},
        {"data that is no image", {{"textureImageData", Value(base64(zlibCompress(Bytes(64, 'x'))))}}, false, 0},
        {"data that is not compressed", {{"textureImageData", Value(base64(png))}}, false, 0},
        {"data that is not base64", {{"textureImageData", Value("!!!!")}}, false, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        ValueMap dictionary{{"maxParticles", Value(5)}, {"particleLifespan", Value(1.0f)}};
        for (const auto& entry : c.extra) dictionary[entry.first] = entry.second;
        // A new file name for each case, so that no list overwrites an earlier one.
        ParticleSystemQuad* system = load(dir, "effect" + std::to_string(index++) + ".plist", dictionary);
        ASSERT_EQ(system != nullptr, c.created) << c.name;
        if (!system) continue;
        // Checked with an ASSERT because the next line reads the width through the texture
        // pointer.
        ASSERT_EQ(system->getTexture() != nullptr, c.textureWidth != 0) << c.name;
        if (c.textureWidth) EXPECT_EQ(system->getTexture()->getPixelsWide(), c.textureWidth) << c.name;
    }

    // A missing file reads as an empty list: an empty system.
    ParticleSystemQuad* empty = ParticleSystemQuad::create(dir + "/missing.plist");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTotalParticles(), 0);
    // A system of zero particles must also survive being run and drawn, and it submits nothing.
    show(empty);
    frame();
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
}

TEST_F(ParticleSystemQuadTest, SubmitsOneCommandOnlyWhileParticlesLive) {
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(20);
    system->setTexture(rawTexture(2, 2, true));
    system->setPosition(32, 24);
    system->setLife(0.5f);
    // Start and end are equal in size and colour, so the sampled pixel does not depend on how old
    // the particles are.
    system->setStartSize(6);
    system->setEndSize(6);
    system->setStartColor(Color4F(1, 0, 0, 1));
    system->setEndColor(Color4F(1, 0, 0, 1));
    // Emission stops after 0.2 seconds and a particle lives 0.5, so the system runs dry after
    // about 0.7 seconds.
    system->setDuration(0.2f);
    system->setEmissionRate(20);
    show(system);
    frame(0.1f); // the scene starts running
    frame(0.1f);
    ASSERT_GT(system->getParticleCount(), 0);
    frame(0.1f);
    // Several particles may be alive, but their quads go out together in one batch.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(32, 24), {255, 0, 0, 255}));

    // Ten more frames add a full second, longer than the remaining emission and life together. The
    // centre then shows the black background again.
    for (int i = 0; i < 10; ++i) frame(0.1f);
    EXPECT_EQ(system->getParticleCount(), 0);
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 0);
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(32, 24), {0, 0, 0, 255}));
}

// ---------------------------------------------------------------------------
// Golden image

bool readPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is chosen once the header has been read and before the size is computed, since
    // PNG_IMAGE_SIZE depends on the format as well as on the dimensions. libpng converts whatever
    // the file holds to four bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps. When this fails the vector has already
    // been resized, but width and height keep the caller's values.
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

// The vector must hold width x height x 4 bytes, top row first. Its size is not checked, and a
// stride of 0 makes libpng take the rows as packed.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// A soft white disc, so the golden image shows size, rotation-free blending and colour.
Texture2D* discTexture() {
    constexpr int kSide = 8;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float dx = x + 0.5f - kSide / 2.0f;
            const float dy = y + 0.5f - kSide / 2.0f;
            // Falls in a straight line from 1 at the centre to 0 at a distance of 4. Pixel (3, 3)
            // is 0.707 away, giving 0.823 and a byte of 209. The corner pixel is 4.95 away, which
            // would be negative, so the maximum holds it at 0.
            const float alpha = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / (kSide / 2.0f));
            const auto a = static_cast<unsigned char>(alpha * 255);
            // White premultiplied by its alpha has that alpha in every channel, which is what the
            // flag passed to initWithRawData() below declares.
            pixels.insert(pixels.end(), {a, a, a, a});
        }
    }
    auto* image = new Image();
    image->initWithRawData(pixels.data(), ssize_t(pixels.size()), kSide, kSide, 8, true);
    auto* texture = new Texture2D();
    texture->initWithImage(image);
    image->release();
    texture->autorelease();
    return texture;
}

TEST_F(ParticleSystemQuadTest, FountainAfterFortyFiveFramesMatchesTheGoldenImage) {
    const ValueMap dictionary{
        {"maxParticles", Value(60)},
        {"duration", Value(-1.0f)},
        {"angle", Value(90.0f)},
        {"angleVariance", Value(35.0f)},
        {"speed", Value(32.0f)},
        {"speedVariance", Value(8.0f)},
        {"gravityx", Value(0.0f)},
        {"gravityy", Value(-24.0f)},
        {"particleLifespan", Value(1.5f)},
        {"particleLifespanVariance", Value(0.5f)},
        {"startParticleSize", Value(7.0f)},
        {"startParticleSizeVariance", Value(2.0f)},
        {"finishParticleSize", Value(2.0f)},
        {"sourcePositionx", Value(32.0f)},
        {"sourcePositiony", Value(8.0f)},
        {"sourcePositionVariancex", Value(4.0f)},
        {"startColorRed", Value(1.0f)},
        {"startColorGreen", Value(0.6f)},
        {"startColorBlue", Value(0.1f)},
        {"startColorAlpha", Value(1.0f)},
        {"startColorVarianceGreen", Value(0.2f)},
        {"finishColorRed", Value(0.2f)},
        {"finishColorGreen", Value(0.3f)},
        {"finishColorBlue", Value(1.0f)},
        {"finishColorAlpha", Value(0.2f)},
        {"blendFuncSource", Value(1)},
        {"blendFuncDestination", Value(771)},
        {"emitterType", Value(0)},
    };
    auto* system = new ProbeQuads();
    // Set up from the dictionary in memory with an empty folder name. The dictionary names no
    // texture, so no file is read, and the disc is attached afterwards.
    ASSERT_TRUE(system->initWithDictionary(dictionary, ""));
    system->autorelease();
    system->setTexture(discTexture());
    show(system);

    // Fixes the sequence std::rand gives before the first frame is stepped. Another seed, or an
    // extra draw from it ahead of the frames, could change the variances and with them the
    // picture.
    std::srand(2026);
    // 45 steps of 1/30 make 1.5 seconds, the mean particle life, so by then particles of many ages
    // are on screen.
    for (int i = 0; i < 45; ++i) frame(1.0f / 30);
    // Guards both paths below: a nearly empty frame can neither be saved as the golden image nor
    // be compared with it.
    ASSERT_GT(system->getParticleCount(), 20);
    const std::vector<uint8_t> actual = gl->readPixels();

    const std::string golden =
        std::string(EMBER_SOURCE_DIR) + "/tests/text-tilemap-particles/golden/particle-fountain.png";
    const char* update = std::getenv("EMBER_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the picture. The test then ends without comparing, so such a
    // run says nothing about whether the output changed.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(writePng(golden, width(), height(), actual));
        return;
    }

    int goldenWidth = 0;
    int goldenHeight = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readPng(golden, &goldenWidth, &goldenHeight, &expected))
        << golden << " is missing: run with EMBER_UPDATE_GOLDEN=1";
    // Both sizes must match before the loop, which walks the actual pixels and reads the expected
    // ones at the same index. A smaller picture would be read past its end.
    ASSERT_EQ(goldenWidth, width());
    ASSERT_EQ(goldenHeight, height());

    constexpr int kTolerance = 4;
    int differing = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Counts channels, not pixels, so one wrong pixel can add up to four. The bytes are
        // widened to int because their difference can be negative. A difference of 4 passes and 5
        // counts.
        if (std::abs(int(actual[i]) - int(expected[i])) > kTolerance) ++differing;
    }
    // One channel beyond the tolerance is enough to fail. The actual frame is written to a
    // temporary folder, leaving the golden image untouched, so that the two can be compared by
    // eye.
    if (differing) {
        const std::string written = testing_support::makeTempDir("golden") + "/particle-fountain.actual.png";
        writePng(written, width(), height(), actual);
        ADD_FAILURE() << differing << " channels differ by more than " << kTolerance << "; actual image in " << written;
    }
}

} // namespace
