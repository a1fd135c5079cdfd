/*
 * Lets a test draw a node into a small headless GL view and compare single pixels. The view is
 * made once per suite and shared by its tests, while each test starts with a bound context, a
 * fresh state cache, a one-to-one projection and a cleared picture. A test builds its node, passes
 * it to drawFrame and then reads pixels, clearing in between if it draws again. Textures and
 * pooled objects are dropped after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Node.h"
#include "support/HeadlessGL.h"

namespace draw_test {

using Rgba = std::array<uint8_t, 4>;

// A kSize x kSize headless view whose projection maps node points to pixels
// (origin bottom-left), with the director's renderer attached to it.
class DrawFixture : public ::testing::Test {
public:
    static constexpr int kSize = 32;

protected:
    static void SetUpTestSuite() {
        // Programs compiled in an earlier suite's context are gone with it.
        ember::GLProgramStateCache::destroyInstance();
        ember::GLProgramCache::destroyInstance();
        s_gl = new testing_support::HeadlessGL(kSize, kSize);
        // Stops before any GL work; SetUp then reports the missing context for each test.
        if (!s_gl->isReady()) return;
        // The GPU query, the render state and the renderer are set up only after the view exists,
        // as they need a current context.
        ember::Configuration::getInstance()->gatherGPUInfo();
        ember::RenderState::initialize();
        ember::Director::getInstance()->getRenderer()->initGLView();
    }
    static void TearDownTestSuite() {
        // Programs go first, while the context that owns them still exists.
        ember::GLProgramStateCache::destroyInstance();
        ember::GLProgramCache::destroyInstance();
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_gl && s_gl->isReady()) << "no headless GL context";
        s_gl->bind();
        // Forgets the remembered state, since a stale entry would make the cache skip a GL call
        // that is needed.
        ember::glStateInvalidateCache();
        auto* director = ember::Director::getInstance();
        ember::Mat4 ortho;
        // 32 points across 32 pixels, so one point is one pixel; z may run from -1024 to 1024.
        ember::Mat4::createOrthographicOffCenter(0, kSize, 0, kSize, -1024, 1024, &ortho);
        director->loadMatrix(ember::MatrixStackType::PROJECTION, ortho);
        director->loadIdentityMatrix(ember::MatrixStackType::MODELVIEW);
        glViewport(0, 0, kSize, kSize);
        clear();
    }
    void TearDown() override {
        if (auto* textures = ember::Director::getInstance()->getTextureCache()) textures->removeAllTextures();
        // Releases autoreleased nodes and textures now, so they neither carry over into the next
        // test nor outlive the view.
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static ember::Renderer* renderer() { return ember::Director::getInstance()->getRenderer(); }

    static void clear() {
        // Fully transparent black, so a pixel that nothing touched reads as 0, 0, 0, 0.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // One frame of the node alone; answers the draw calls it took.
    static int64_t drawFrame(ember::Node* node) {
        // Reset first, so that the returned count covers this frame alone.
        renderer()->clearDrawStats();
        // Visiting only queues the commands and render issues them, so the count is read after
        // both. The dirty flag makes the node work out its transform afresh.
        node->visit(renderer(), ember::Mat4::IDENTITY, ember::Node::FLAGS_TRANSFORM_DIRTY);
        renderer()->render();
        return renderer()->getDrawnBatches();
    }

    // The pixel whose lower-left corner is at (x, y) in points.
    static Rgba pixel(int x, int y) { return s_gl->pixel(x, kSize - 1 - y); }

    // An RGBA8888 texture, rows given bottom row last (as an image is read).
    static ember::Texture2D* texture(int width, int height, const std::vector<Rgba>& pixels) {
        std::vector<uint8_t> bytes;
        for (const Rgba& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
        auto* texture = new ember::Texture2D();
        texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()), ember::Texture2D::PixelFormat::RGBA8888,
                              width, height, ember::Size(static_cast<float>(width), static_cast<float>(height)));
        // Owned by the pool, so a test that clears the pool early must retain the texture first.
        texture->autorelease();
        return texture;
    }
    static ember::Texture2D* solid(int width, int height, Rgba color) {
        return texture(width, height, std::vector<Rgba>(static_cast<size_t>(width * height), color));
    }

private:
    // One pointer serves all derived suites, which works because suites run one after another. It
    // is null outside a suite.
    static inline testing_support::HeadlessGL* s_gl = nullptr;
};

inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 3) {
    for (int i = 0; i < 4; ++i) {
        // The bytes are widened to int before subtracting, so 0 - 255 gives -255 and not a wrapped
        // value. The tolerance applies to each channel separately and absorbs rounding.
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << ") expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ", " << int(expected[3]) << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace draw_test
