/*
 * Checks how TextureAtlas stores quads in memory and then what it sends to GL. The storage tests
 * tag each quad with its top-left x and read the tags back to see how slots move. The drawing
 * tests colour one quarter of the view per quad and run twice, with vertex array objects and with
 * plain buffers, the path being set through Configuration before an atlas is made. Sending depends
 * on a changed mark: drawing clears it, and taking the quads through getQuads sets it again.
 */
#include <GLES2/gl2.h>

#include <array>
#include <vector>

#include "RendererFixture.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"

using namespace ember;

namespace {

// A quad tagged by its top-left x, so moved slots can be told apart.
TexturedQuad tagged(float tag) {
    TexturedQuad quad;
    quad.topLeft.position.x = tag;
    return quad;
}

// Only slots below the total are read, not the whole capacity. getQuads also marks the atlas as
// changed, so a test about that mark cannot use this helper.
std::vector<float> tagsOf(TextureAtlas* atlas) {
    std::vector<float> tags;
    const TexturedQuad* quads = atlas->getQuads();
    for (int64_t i = 0; i < atlas->getTotalQuads(); ++i) tags.push_back(quads[i].topLeft.position.x);
    return tags;
}

// The temporary lives to the end of the call it is passed to.
const TexturedQuad* ptr(const TexturedQuad& quad) { return &quad; }

// One quadrant of clip space (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
TexturedQuad quadrant(int cell, Color4B color) {
    const float x0 = (cell % 2) ? 0.0f : -1.0f;
    const float y1 = (cell / 2) ? 0.0f : 1.0f;
    TexturedQuad quad;
    // Lists the corners in the order of xs and ys below. Cell 3, for example, has x0 = 0 and y1 =
    // 0, so it covers x from 0 to 1 and y from 0 down to -1.
    TexturedVertex* corners[] = {&quad.topLeft, &quad.bottomLeft, &quad.topRight, &quad.bottomRight};
    const float xs[] = {x0, x0, x0 + 1, x0 + 1};
    const float ys[] = {y1, y1 - 1, y1, y1 - 1};
    for (int i = 0; i < 4; ++i) {
        corners[i]->position = Vec3(xs[i], ys[i], 0);
        corners[i]->color = color;
        // All corners read the same spot, so with a plain white texture the vertex colour alone
        // decides the result.
        corners[i]->texCoord = TexCoord(0.5f, 0.5f);
    }
    return quad;
}

// Reaches the quad memory without marking the atlas changed.
class PeekAtlas : public TextureAtlas {
public:
    TexturedQuad* rawQuads() { return _quads; }
};

constexpr Color4B kTintRed{255, 0, 0, 255};
constexpr Color4B kTintGreen{0, 255, 0, 255};
constexpr Color4B kTintBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
const std::array<uint8_t, 4> kClear{0, 0, 0, 255};

} // namespace

class TextureAtlasTest : public RendererFixture {
protected:
    static TextureAtlas* make(int64_t capacity) {
        auto* atlas = new TextureAtlas();
        atlas->autorelease();
        return atlas->initWithTexture(solidTexture({255, 255, 255, 255}), capacity) ? atlas : nullptr;
    }
};

TEST_F(TextureAtlasTest, IndicesDrawEachSlotAsTwoTrianglesOverItsCorners) {
    TextureAtlas* atlas = make(3);
    ASSERT_NE(atlas, nullptr);
    // Slot i uses vertices 4i to 4i + 3 in the pattern 0, 1, 2 and 3, 2, 1: two triangles that
    // share the edge between corners 1 and 2.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9};
    EXPECT_EQ(std::vector<uint16_t>(atlas->getIndices(), atlas->getIndices() + 18), expected);
    EXPECT_EQ(atlas->getTotalQuads(), 0);
    EXPECT_EQ(atlas->getCapacity(), 3);
    EXPECT_TRUE(atlas->isDirty());
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 0>");
}

// 16-bit indices address 65536 vertices: a larger atlas would draw its tail over its head.
TEST_F(TextureAtlasTest, CapacityStopsWhereSixteenBitIndicesStop) {
    TextureAtlas* full = make(TextureAtlas::kMaxQuads);
    ASSERT_NE(full, nullptr);
    // The last slot starts at 65532 and ends at 65535, the largest 16-bit value, so kMaxQuads is
    // 65536 / 4 = 16384. One more slot would start at 65536, which wraps to 0.
    const uint16_t* last = full->getIndices() + (TextureAtlas::kMaxQuads - 1) * 6;
    EXPECT_EQ(last[3], 65535);
    EXPECT_EQ(last[0], 65532);

    EXPECT_EQ(make(TextureAtlas::kMaxQuads + 1), nullptr);

    TextureAtlas* atlas = make(4);
    ASSERT_NE(atlas, nullptr);
    atlas->updateQuad(ptr(tagged(1)), 0);
    EXPECT_FALSE(atlas->resizeCapacity(TextureAtlas::kMaxQuads + 1));
    EXPECT_EQ(atlas->getCapacity(), 4);
    EXPECT_EQ(atlas->getTotalQuads(), 1);
}

TEST_F(TextureAtlasTest, QuadsMoveAsTheyAreInsertedUpdatedAndRemoved) {
    TextureAtlas* atlas = make(10);
    ASSERT_NE(atlas, nullptr);
    // Writing slot 5 of an empty atlas raises the total to 6, because the total has to reach past
    // the highest slot written. The later write to slot 2 must not lower it.
    atlas->updateQuad(ptr(tagged(5)), 5);
    EXPECT_EQ(atlas->getTotalQuads(), 6);
    atlas->updateQuad(ptr(tagged(2)), 2);
    EXPECT_EQ(atlas->getTotalQuads(), 6);

    atlas->removeAllQuads();
    EXPECT_EQ(atlas->getTotalQuads(), 0);
    atlas->insertQuad(ptr(tagged(1)), 0); // A
    atlas->insertQuad(ptr(tagged(2)), 1); // B
    atlas->insertQuad(ptr(tagged(9)), 0);
    EXPECT_EQ(tagsOf(atlas), (std::vector<float>{9, 1, 2}));
    atlas->insertQuad(ptr(tagged(7)), 2);
    EXPECT_EQ(tagsOf(atlas), (std::vector<float>{9, 1, 7, 2}));

    atlas->removeQuadAtIndex(0);
    EXPECT_EQ(tagsOf(atlas), (std::vector<float>{1, 7, 2}));
    atlas->removeQuadAtIndex(2);
    EXPECT_EQ(tagsOf(atlas), (std::vector<float>{1, 7}));

    atlas->increaseTotalQuadsWith(3);
    EXPECT_EQ(atlas->getTotalQuads(), 5);
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 5>");
}

TEST_F(TextureAtlasTest, ResizingKeepsQuadsThatFitAndZeroesAGrownTail) {
    TextureAtlas* atlas = make(10);
    ASSERT_NE(atlas, nullptr);
    for (int i = 0; i < 7; ++i) atlas->updateQuad(ptr(tagged(float(i + 1))), i);

    EXPECT_TRUE(atlas->resizeCapacity(4));
    EXPECT_EQ(atlas->getCapacity(), 4);
    EXPECT_EQ(tagsOf(atlas), (std::vector<float>{1, 2, 3, 4}));

    EXPECT_TRUE(atlas->resizeCapacity(6));
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    const TexturedQuad* quads = atlas->getQuads();
    // Slot 5 held tag 6 before the shrink, so a zero here shows that the grown memory was cleared
    // and not left with old data. The indices must cover the new slots too: slot 5 starts at
    // vertex 5 * 4 = 20.
    EXPECT_EQ(quads[5].topLeft.position.x, 0.0f);
    const uint16_t* tail = atlas->getIndices() + 5 * 6;
    EXPECT_EQ(std::vector<uint16_t>(tail, tail + 6), (std::vector<uint16_t>{20, 21, 22, 23, 22, 21}));

    EXPECT_TRUE(atlas->resizeCapacity(6));
    EXPECT_EQ(atlas->getCapacity(), 6);
}

// Both upload paths: vertex array objects with a mapped buffer, and plain buffers.
class TextureAtlasDrawTest : public TextureAtlasTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TextureAtlasTest::SetUp());
        if (!GetParam()) {
            // This extension list has no vertex array objects, which puts the atlas on plain
            // buffers. It has to be set before the test body creates its atlas.
            Configuration::getInstance()->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "GL_OES_mapbuffer", 2048, 8,
                                                        0);
        }
        if (GetParam() && !Configuration::getInstance()->supportsVertexArrayObject())
            GTEST_SKIP() << "the driver has no vertex array objects";
        ASSERT_EQ(Configuration::getInstance()->supportsVertexArrayObject(), GetParam());
        program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
        ASSERT_NE(program, nullptr);
        program->use();
        // In ES 2.0 uniforms are written to the program in use, hence use() first. The identity
        // matrix lets quad positions be given directly in clip space.
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        clear(0, 0, 0, 255);
    }
    void TearDown() override {
        Configuration::getInstance()->gatherGPUInfo();
        TextureAtlasTest::TearDown();
    }
    // Reads the middle of a quarter, away from its edges. Rows count from the top here, so cells 2
    // and 3 lie at three quarters of the height.
    static std::array<uint8_t, 4> cell(int index) {
        const int x = (index % 2) ? kSize * 3 / 4 : kSize / 4;
        const int y = (index / 2) ? kSize * 3 / 4 : kSize / 4;
        return s_gl->pixel(x, y);
    }
    static std::array<uint8_t, 4> rgba(Color4B c) { return {c.r, c.g, c.b, c.a}; }

    GLProgram* program = nullptr;
};

TEST_P(TextureAtlasDrawTest, AllQuadsGoOutInOneCall) {
    auto* atlas = new PeekAtlas();
    atlas->autorelease();
    ASSERT_TRUE(atlas->initWithTexture(solidTexture({255, 255, 255, 255}), 4));
    const Color4B colors[] = {kTintRed, kTintGreen, kTintBlue, kWhite};
    for (int i = 0; i < 4; ++i) atlas->updateQuad(ptr(quadrant(i, colors[i])), i);

    Renderer* renderer = Director::getInstance()->getRenderer();
    ASSERT_NE(renderer, nullptr);
    renderer->clearDrawStats();
    atlas->drawQuads();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // Vertices are counted per index: 4 quads * 6 = 24, not the 16 stored corners.
    EXPECT_EQ(renderer->getDrawnVertices(), 24);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(pixelNear(cell(i), rgba(colors[i]))) << "cell " << i;
    EXPECT_FALSE(atlas->isDirty());

    // Unchanged quads are not sent again: memory edited behind the atlas's back stays unseen.
    atlas->rawQuads()[0] = quadrant(0, kTintBlue);
    clear(0, 0, 0, 255);
    atlas->drawQuads();
    EXPECT_TRUE(pixelNear(cell(0), rgba(kTintRed)));

    // Once marked changed, the edit reaches GL.
    atlas->getQuads();
    clear(0, 0, 0, 255);
    atlas->drawQuads();
    EXPECT_TRUE(pixelNear(cell(0), rgba(kTintBlue)));
}

TEST_P(TextureAtlasDrawTest, ARangeDrawsOnlyItsQuads) {
    TextureAtlas* atlas = make(4);
    ASSERT_NE(atlas, nullptr);
    const Color4B colors[] = {kTintRed, kTintGreen, kTintBlue, kWhite};
    for (int i = 0; i < 4; ++i) atlas->updateQuad(ptr(quadrant(i, colors[i])), i);

    // The count comes first and the start second, so this draws slots 1 and 2.
    atlas->drawNumberOfQuads(2, 1);
    EXPECT_TRUE(pixelNear(cell(0), kClear));
    EXPECT_TRUE(pixelNear(cell(1), rgba(kTintGreen)));
    EXPECT_TRUE(pixelNear(cell(2), rgba(kTintBlue)));
    EXPECT_TRUE(pixelNear(cell(3), kClear));

    Renderer* renderer = Director::getInstance()->getRenderer();
    renderer->clearDrawStats();
    atlas->drawNumberOfQuads(0, 0);
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

TEST_P(TextureAtlasDrawTest, AGrownAtlasDrawsItsNewSlots) {
    TextureAtlas* atlas = make(1);
    ASSERT_NE(atlas, nullptr);
    atlas->updateQuad(ptr(quadrant(0, kTintRed)), 0);
    // Drawing once sends the single slot to GL, so the resize has to cope with buffers already in
    // use.
    atlas->drawQuads();

    ASSERT_TRUE(atlas->resizeCapacity(4));
    // Inserting at 0 pushes the red quad to slot 1, and writing slot 3 raises the total to 4. Slot
    // 2 is never written: growth left it zeroed, and with all its corners at one point it draws
    // nothing, so cell 1 stays clear.
    atlas->insertQuad(ptr(quadrant(3, kTintGreen)), 0);
    atlas->updateQuad(ptr(quadrant(2, kTintBlue)), 3);
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    clear(0, 0, 0, 255);
    atlas->drawQuads();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pixelNear(cell(0), rgba(kTintRed)));
    EXPECT_TRUE(pixelNear(cell(3), rgba(kTintGreen)));
    EXPECT_TRUE(pixelNear(cell(2), rgba(kTintBlue)));
    EXPECT_TRUE(pixelNear(cell(1), kClear));
}

INSTANTIATE_TEST_SUITE_P(UploadPaths, TextureAtlasDrawTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "VertexArrays" : "PlainBuffers";
                         });
