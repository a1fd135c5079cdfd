/*
 * Checks that the GL state cache sends a call only when the state would change, and that its
 * record stays true to what GL holds. The tests make state changes through the cache, count the GL
 * calls that result, and ask GL directly for the outcome. Where a test changes GL with raw calls,
 * it invalidates the cache or undoes the change, because the cache cannot see such calls. The
 * tests further down cover the default frame buffer and cube textures.
 */
#include <GLES2/gl2.h>

#include <string>

#include "RendererFixture.h"
#include "ember/platform/Configuration.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/FrameBuffer.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/TextureCube.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

#include <fstream>

using namespace ember;
using Calls = GLCallCounter;

namespace {

// Asks GL and not the cache, so it shows what is really bound on the active unit.
GLint boundTexture2D() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

} // namespace

class GLStateCacheTest : public RendererFixture {};

TEST_F(GLStateCacheTest, TextureBindsAreIssuedOnlyWhenTheUnitChangesWhatItHolds) {
    GLuint names[2];
    glGenTextures(2, names);

    glStateBindTexture2D(names[0]);
    glStateBindTexture2D(names[0]);
    EXPECT_EQ(Calls::get(Calls::BIND_TEXTURE), 1u);
    EXPECT_EQ(boundTexture2D(), static_cast<GLint>(names[0]));

    // The cache keeps one record per unit. The same texture on units 1 and 0 needs two binds, and
    // unit 0 still held names[0]. Going from unit 0 to 1 and back needs two switches.
    Calls::reset();
    glStateBindTexture2DN(1, names[1]);
    glStateBindTexture2DN(0, names[1]);
    EXPECT_EQ(Calls::get(Calls::ACTIVE_TEXTURE), 2u);
    EXPECT_EQ(Calls::get(Calls::BIND_TEXTURE), 2u);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);

    glStateDeleteTexture(names[1]);
    glStateDeleteTexture(names[0]);
}

// Deleting a texture makes GL drop it from the units it was bound to. If the cache kept the name
// for unit 0 and GL reused it, the next bind would look redundant and be skipped, leaving the unit
// empty.
TEST_F(GLStateCacheTest, DeletingATextureForgetsItOnEveryUnitThatHeldIt) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glStateBindTexture2DN(0, name);
    glStateBindTexture2DN(3, name);
    glStateDeleteTexture(name);

    GLuint fresh = 0;
    glGenTextures(1, &fresh); // GL may hand the same name out again
    Calls::reset();
    glStateBindTexture2DN(0, fresh);
    EXPECT_EQ(Calls::get(Calls::BIND_TEXTURE), 1u);
    EXPECT_EQ(boundTexture2D(), static_cast<GLint>(fresh));
    glStateDeleteTexture(fresh);
}

// Blending with GL_ONE and GL_ZERO replaces the destination with the source, which is the same as
// no blending, so the cache disables GL_BLEND. The default state block is updated by the same
// call, so that code reading it sees the state GL is in.
TEST_F(GLStateCacheTest, OneZeroBlendingDisablesBlendAndTheDefaultStateBlockFollows) {
    glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    ASSERT_NE(RenderState::StateBlock::defaultState, nullptr);
    EXPECT_TRUE(RenderState::StateBlock::defaultState->isBlend());
    EXPECT_EQ(RenderState::StateBlock::defaultState->getBlendSrc(), static_cast<uint32_t>(GL_SRC_ALPHA));

    glStateBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(RenderState::StateBlock::defaultState->isBlend());

    Calls::reset();
    // Blending is already off, so a repeat sends neither a disable nor a blend function.
    glStateBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(Calls::get(Calls::DISABLE_BLEND) + Calls::get(Calls::ENABLE_BLEND) + Calls::get(Calls::BLEND_FUNC), 0u);
}

TEST_F(GLStateCacheTest, AttributeArraysChangeOnlyWhereTheMaskDiffers) {
    glStateEnableVertexAttribs(5);
    Calls::reset();
    // The mask goes from 5, binary 101, to 3, binary 011. Bit 0 is in both and is not touched, bit
    // 1 is enabled and bit 2 disabled, which makes one call of each kind.
    glStateEnableVertexAttribs(3);
    EXPECT_EQ(Calls::get(Calls::ENABLE_ATTRIB), 1u);
    EXPECT_EQ(Calls::get(Calls::DISABLE_ATTRIB), 1u);
    GLint enabled[3] = {};
    for (int i = 0; i < 3; ++i) glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[i]);
    EXPECT_TRUE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_FALSE(enabled[2]);
    glStateEnableVertexAttribs(0);
}

// The cache must forget a program when it is deleted. GL may give its name to a new program, which
// would then be taken for the current one and never be made current.
TEST_F(GLStateCacheTest, UsingTheCurrentProgramAgainIssuesNothing) {
    GLuint program = glCreateProgram();
    glStateUseProgram(program);
    glStateUseProgram(program);
    EXPECT_EQ(Calls::get(Calls::USE_PROGRAM), 1u);
    glStateDeleteProgram(program);
    Calls::reset();
    glStateUseProgram(0);
    EXPECT_EQ(Calls::get(Calls::USE_PROGRAM), 1u); // deleting forgot the current program
}

TEST_F(GLStateCacheTest, DepthStateIsSentOnlyWhenItChangesAndReadBackOnlyAfterAnInvalidation) {
    // What GL holds before the cache knows it is read once, then mirrored.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    // The three raw calls above went past the cache, so its record has to be dropped before it can
    // be asked.
    glStateInvalidateCache();
    Calls::reset();
    GLDepthState depth = glStateGetDepth();
    EXPECT_TRUE(depth.test);
    EXPECT_EQ(depth.func, static_cast<uint32_t>(GL_GREATER));
    EXPECT_FALSE(depth.write);
    // One read each for the test flag, the function and the write mask. The second request is
    // answered from the record and adds none.
    EXPECT_EQ(Calls::get(Calls::GET_STATE), 3u);
    glStateGetDepth();
    EXPECT_EQ(Calls::get(Calls::GET_STATE), 3u);

    Calls::reset();
    // Equal to what was read back, so nothing is sent.
    glStateSetDepth(GLDepthState{true, GL_GREATER, false});
    EXPECT_EQ(Calls::get(Calls::DEPTH_STATE), 0u);
    glStateSetDepth(GLDepthState{false, GL_LEQUAL, true});
    glStateSetDepth(GLDepthState{false, GL_LEQUAL, true});
    // All three fields differ from the record, so the first call sends three changes and the
    // repeat sends none.
    EXPECT_EQ(Calls::get(Calls::DEPTH_STATE), 3u);
    EXPECT_EQ(Calls::get(Calls::GET_STATE), 0u);

    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    GLboolean write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(write, GL_TRUE);
    depth = glStateGetDepth();
    EXPECT_FALSE(depth.test);
    EXPECT_EQ(depth.func, static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_TRUE(depth.write);
    glStateSetDepth(GLDepthState{false, GL_LESS, false});
}

// Replaces the gathered GPU information with made-up values for a device without vertex array
// objects. Neither binding one nor changing the attribute mask may then issue a bind.
TEST_F(GLStateCacheTest, VertexArrayObjectsAreLeftAloneWithoutSupport) {
    Configuration* conf = Configuration::getInstance();
    conf->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "", 2048, 8, 0);
    glStateBindVAO(7);
    glStateEnableVertexAttribs(1);
    EXPECT_EQ(Calls::get(Calls::BIND_VAO), 0u);
    // Configuration is a single shared object, so the information is gathered again before the
    // test ends and the made-up values do not reach later tests.
    conf->gatherGPUInfo();
    glStateEnableVertexAttribs(0);
}

class FrameBufferTest : public RendererFixture {};

// Asking without a view gives null until a default frame buffer exists. Once one has been made
// from a view, the same call returns that object, which is why the null check comes first.
TEST_F(FrameBufferTest, WithoutAViewNoDefaultFrameBufferIsMadeOrRemembered) {
    EXPECT_EQ(experimental::FrameBuffer::getOrCreateDefaultFBO(nullptr), nullptr);
    // Any view will do: the frame buffer only records what is bound.
    auto* view = reinterpret_cast<GLView*>(s_gl);
    experimental::FrameBuffer* fbo = experimental::FrameBuffer::getOrCreateDefaultFBO(view);
    ASSERT_NE(fbo, nullptr);
    // The test's own reference, paired with the release at the end, keeps the object alive while
    // it is being checked.
    fbo->retain();
    EXPECT_TRUE(fbo->isDefaultFBO());
    EXPECT_EQ(fbo->getFBO(), s_gl->framebuffer());
    EXPECT_EQ(experimental::FrameBuffer::getOrCreateDefaultFBO(nullptr), fbo);
    fbo->release();
}

TEST_F(FrameBufferTest, ClearingAllFrameBuffersClearsTheViewWithItsClearValues) {
    auto* view = reinterpret_cast<GLView*>(s_gl);
    experimental::FrameBuffer* fbo = experimental::FrameBuffer::getOrCreateDefaultFBO(view);
    ASSERT_NE(fbo, nullptr);
    fbo->retain();

    // A colour unlike the default clear values, so the black, opaque pixel below can only come
    // from clearAllFBOs().
    clear(200, 100, 50, 10);
    experimental::FrameBuffer::clearAllFBOs();
    EXPECT_TRUE(pixelNear(centre(), {0, 0, 0, 255}, 0));

    fbo->setClearColor(Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    // Unbinds the view's frame buffer, so clearFBO() has to bind its own, clear it, and then put
    // back 0, the binding it found.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fbo->clearFBO();
    // Starts at -1 so that a query which wrote nothing could not pass for binding 0.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the previous binding is restored";
    EXPECT_TRUE(pixelNear(centre(), {0, 255, 0, 255}, 0));

    fbo->release();
    // The view's own frame buffer outlives the object that stood for it.
    EXPECT_TRUE(glIsFramebuffer(s_gl->framebuffer()));
}

class TextureCubeTest : public RendererFixture {};

TEST_F(TextureCubeTest, SixImagesMakeALinearClampedCubeWhoseFacesSample) {
    const std::string dir = testing_support::makeTempDir("texture_cube");
    const std::array<uint8_t, 4> colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                               {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    std::string paths[6];
    for (int i = 0; i < 6; ++i) {
        image_fixtures::Bytes pixels;
        // Four pixels of four bytes fill a 2 x 2 face with one colour, so any sample inside the
        // face gives that colour.
        for (int p = 0; p < 4; ++p) pixels.insert(pixels.end(), colours[i].begin(), colours[i].end());
        paths[i] = dir + "/face" + std::to_string(i) + ".png";
        const image_fixtures::Bytes file = image_fixtures::png(2, 2, 6, 8, pixels);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the cube is made from it.
        std::ofstream(paths[i], std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    }
    TextureCube* cube = TextureCube::create(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->getName(), 0u);

    // A raw bind, needed only to query the parameters. It is undone below, so it leaves no binding
    // that the state cache does not know about.
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->getName());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    // The sky-box program looks along (x, y, 1): the positive Z face.
    const char* vertex =
        "attribute vec4 a_position; varying vec3 v_dir;"
        "void main() { v_dir = vec3(a_position.xy * 0.1, 1.0); gl_Position = a_position; }";
    const char* fragment =
        "varying vec3 v_dir; uniform samplerCube u_Env;"
        "void main() { gl_FragColor = textureCube(u_Env, v_dir); }";
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    program->use();
    glStateBindTextureN(0, cube->getName(), GL_TEXTURE_CUBE_MAP);
    program->setUniformLocationWith1i(program->getUniformLocation("u_Env"), 0);
    drawQuad(program);
    // The fifth path is the positive Z face, which is cyan. Even in a corner of the quad the
    // direction is (0.1, 0.1, 1), where z is the largest part, so the whole quad samples this
    // face.
    EXPECT_TRUE(pixelNear(centre(), colours[4]));
}

// Faces that cannot be loaded do not make create() fail: the cube has a GL name and keeps all six
// paths. A caller cannot tell from the returned pointer that images were missing.
TEST_F(TextureCubeTest, AMissingFaceStillGivesACube) {
    TextureCube* cube = TextureCube::create("no1.png", "no2.png", "no3.png", "no4.png", "no5.png", "no6.png");
    ASSERT_NE(cube, nullptr);
    EXPECT_NE(cube->getName(), 0u);
    EXPECT_EQ(cube->getImagePaths().size(), 6u);
}
