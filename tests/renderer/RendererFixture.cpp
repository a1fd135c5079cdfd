/*
 * Gives renderer tests an off-screen GL context and a known GL state. The context lives for a
 * whole suite, while SetUp resets matrices, bindings and counters for each test and TearDown
 * drains the autorelease pool. The helpers clear, draw a quad from client memory and read pixels
 * back, and they need the context that SetUp made current.
 */
#include "RendererFixture.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Texture2D.h"

using namespace ember;

testing_support::HeadlessGL* RendererFixture::s_gl = nullptr;

void RendererFixture::SetUpTestSuite() {
    s_gl = new testing_support::HeadlessGL(kSize, kSize);
    // Without a usable context there is no driver to query. The suite still goes on, and SetUp
    // then fails each test with a message.
    if (s_gl->isReady()) {
        Configuration::getInstance()->gatherGPUInfo();
    }
    RenderState::initialize();
}

// The cached programs are GL objects, so both caches are emptied while the context still exists.
void RendererFixture::TearDownTestSuite() {
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    delete s_gl;
    s_gl = nullptr;
}

void RendererFixture::SetUp() {
    ASSERT_TRUE(s_gl && s_gl->isReady()) << "no headless GL context";
    s_gl->bind();
    // The cached state may come from another suite's context or from direct GL calls, so it is
    // dropped before the glState call below relies on it.
    glStateInvalidateCache();
    Director* director = Director::getInstance();
    director->loadIdentityMatrix(MatrixStackType::MODELVIEW);
    director->loadIdentityMatrix(MatrixStackType::PROJECTION);
    // With no array buffer bound, drawQuad's attribute pointers are read as client memory and not
    // as buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    glStateBlendFunc(GL_ONE, GL_ZERO);
    // Comes last so that the calls made by this setup are not counted in the test.
    GLCallCounter::reset();
}

void RendererFixture::TearDown() { PoolManager::getInstance()->getCurrentPool()->clear(); }

void RendererFixture::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void RendererFixture::drawQuad(GLProgram* program, std::array<uint8_t, 4> color, const std::vector<float>& texCoords) {
    static const float positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const float defaultTexCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    uint8_t colors[16];
    for (int v = 0; v < 4; ++v) {
        for (int c = 0; c < 4; ++c) colors[v * 4 + c] = color[c];
    }
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
    // Normalising maps 255 to 1.0. The local array is enough, because glDrawArrays reads client
    // memory before it returns.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
    // Coordinates passed by the caller must hold at least eight floats, two for each corner of the
    // strip; the length is not checked here.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0,
                          texCoords.empty() ? defaultTexCoords : texCoords.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

std::array<uint8_t, 4> RendererFixture::centre() { return s_gl->pixel(kSize / 2, kSize / 2); }

Texture2D* RendererFixture::solidTexture(std::array<uint8_t, 4> rgba) {
    auto* texture = new Texture2D();
    texture->initWithData(rgba.data(), 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1));
    // The pool now holds the reference, so the texture lasts until TearDown unless a test retains
    // it.
    texture->autorelease();
    return texture;
}

::testing::AssertionResult pixelNear(const std::array<uint8_t, 4>& actual, const std::array<uint8_t, 4>& expected,
                                     int tolerance) {
    for (int i = 0; i < 4; ++i) {
        // The bytes are promoted to int before subtracting, so 3 - 5 is -2 and not a wrapped 254.
        // A difference equal to the tolerance still passes.
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << ") expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ", " << int(expected[3]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}
