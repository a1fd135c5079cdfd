/*
 * Checks how a program state stores uniform and attribute values by name and hands them to GL when
 * it is applied. The tests set values on a state, apply it, then look at GL's own state, a drawn
 * pixel or the call counters, so they cover both the value that arrives and the calls that repeats
 * avoid. Some states are made for one test, while others come from the shared cache, which gives
 * one state per program. Uniform uploads act on the current program, so the tests that read a
 * value back after applyUniforms() call use() before that last apply.
 */
#include <GLES2/gl2.h>

#include "RendererFixture.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec4.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Texture2D.h"

using namespace ember;
using Calls = GLCallCounter;

namespace {

// EM_MVPMatrix needs no declaration here, because the built-in uniform block is placed ahead of
// the shader's own source.
const char* const kTwoSamplers = "attribute vec4 a_position; void main() { gl_Position = EM_MVPMatrix * a_position; }";
// Both samplers feed the output colour, so the linker keeps both as active uniforms; an unused one
// could be dropped and would then have no location.
const char* const kTwoSamplersFragment =
    "uniform sampler2D u_a; uniform sampler2D u_b;"
    "void main() { gl_FragColor = texture2D(u_a, vec2(0.5)) + texture2D(u_b, vec2(0.5)); }";

} // namespace

class GLProgramStateTest : public RendererFixture {};

TEST_F(GLProgramStateTest, SamplersGetUnitsFromFourUpAndKeepThem) {
    GLProgram* program = GLProgram::createWithByteArrays(kTwoSamplers, kTwoSamplersFragment);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    Texture2D* first = solidTexture({255, 0, 0, 255});
    Texture2D* second = solidTexture({0, 255, 0, 255});

    state->setUniformTexture("u_a", first);
    state->setUniformTexture("u_b", second);
    EXPECT_EQ(state->getUniformValue("u_a")->getTextureUnit(), 4u);
    EXPECT_EQ(state->getUniformValue("u_b")->getTextureUnit(), 5u);

    // The count is taken while the state already holds the texture under u_a. Setting it again
    // must leave the count alone, and replacing it must drop exactly one reference while the
    // sampler keeps unit 4.
    const unsigned int refs = first->getReferenceCount();
    state->setUniformTexture("u_a", first);
    EXPECT_EQ(first->getReferenceCount(), refs) << "the same texture is not retained twice";
    state->setUniformTexture("u_a", second);
    EXPECT_EQ(state->getUniformValue("u_a")->getTextureUnit(), 4u);
    EXPECT_EQ(first->getReferenceCount(), refs - 1);

    state->setUniformTexture("u_missing", first); // silently ignored
    GLProgramState* copy = state->clone();
    EXPECT_EQ(copy->getNodeBinding(), nullptr);
    EXPECT_EQ(copy->getUniformValue("u_b")->getTextureUnit(), 5u);
    EXPECT_EQ(copy->getUniformValue("u_a")->getTexture(), second);
    copy->setUniformTexture("u_new", first);

    // Applying sets each sampler to its unit and binds the texture there.
    state->apply(Mat4::IDENTITY);
    GLint unit = 0;
    glGetUniformiv(program->getProgram(), program->getUniformLocation("u_b"), &unit);
    EXPECT_EQ(unit, 5);
    // This raw call changes the active unit without the state cache knowing, which is why the
    // cache is invalidated at the end of the test.
    glActiveTexture(GL_TEXTURE5);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), second->getName());
    glStateInvalidateCache();
}

TEST_F(GLProgramStateTest, ApplyingDrawsWithTheStoredValuesAndRepeatsCostNoUploads) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPosition_uColor");
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    static const float positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    EXPECT_EQ(state->setVertexAttribPointer("a_missing", 2, GL_FLOAT, false, 0, nullptr), nullptr);
    ASSERT_NE(state->setVertexAttribPointer("a_position", 2, GL_FLOAT, false, 0, const_cast<float*>(positions)),
              nullptr);
    // The flags hold one bit per attribute index that has a pointer: a_position at index 0 gives
    // 1, and the unknown a_missing adds nothing.
    EXPECT_EQ(state->getVertexAttribsFlags(), 1u);
    state->setUniformVec4("u_color", Vec4(1, 0.5f, 0, 1));
    state->setUniformFloat("u_pointSize", 1);

    clear(0, 0, 0, 0);
    state->apply(Mat4::IDENTITY);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_TRUE(pixelNear(centre(), {255, 128, 0, 255}));

    // The first apply has made the program current, sent the uniforms and enabled the array.
    // Counting from here shows that an identical second apply finds all of that in place.
    Calls::reset();
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(Calls::get(Calls::UNIFORM), 0u);
    EXPECT_EQ(Calls::get(Calls::USE_PROGRAM), 0u);
    EXPECT_EQ(Calls::get(Calls::ENABLE_ATTRIB) + Calls::get(Calls::DISABLE_ATTRIB), 0u);
    // Turns the position array off again, so that no later draw runs with this test's pointer
    // enabled.
    glStateEnableVertexAttribs(0);
}

// The state keeps the pointer given to setUniformVec4v, not a copy of the values. The array must
// therefore outlive every apply, and a change made in place, here 0.25 to 0.75, is sent by the
// next one without another set call.
TEST_F(GLProgramStateTest, PointerValuesAreReadAtEachApply) {
    GLProgram* program = GLProgram::createWithByteArrays(
        kTwoSamplers, "uniform vec4 u_list[2]; void main() { gl_FragColor = u_list[0] + u_list[1]; }");
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    Vec4 values[2] = {Vec4(0.25f, 0, 0, 0), Vec4(0, 0, 0, 1)};
    state->setUniformVec4v("u_list", 2, values);
    state->applyUniforms();
    values[0].x = 0.75f;
    program->use();
    state->applyUniforms();
    GLfloat uploaded[4];
    // Reading at the location of an array uniform returns its first element only, so four floats
    // are enough room.
    glGetUniformfv(program->getProgram(), program->getUniformLocation("u_list"), uploaded);
    EXPECT_FLOAT_EQ(uploaded[0], 0.75f);
}

TEST_F(GLProgramStateTest, AProgramWithoutAttributesLeavesTheArraysAlone) {
    GLProgram* program =
        GLProgram::createWithByteArrays("void main() { gl_Position = vec4(0.0); }", kTwoSamplersFragment);
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    EXPECT_EQ(state->getVertexAttribCount(), 0);
    // Mask 5 is binary 101, so arrays 0 and 2 are on. A program with no attributes must not be
    // treated as asking for mask 0, which would switch both off.
    glStateEnableVertexAttribs(5);
    Calls::reset();
    state->applyAttributes(true);
    EXPECT_EQ(Calls::get(Calls::ENABLE_ATTRIB) + Calls::get(Calls::DISABLE_ATTRIB), 0u);
    GLint enabled = 0;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_TRUE(enabled);
    glStateEnableVertexAttribs(0);
}

// Asking for a state by program or by name leads to the same shared object. A texture with a
// separate alpha texture changes the lookup: names that have a variant for it get the state of
// that variant's program, and a name without one, such as ShaderPositionColor, keeps its own.
TEST_F(GLProgramStateTest, SharedStatesPerProgramAndSeparateAlphaSubstitutes) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
    ASSERT_NE(program, nullptr);
    GLProgramStateCache* cache = GLProgramStateCache::getInstance();
    GLProgramState* shared = cache->getGLProgramState(program);
    EXPECT_EQ(cache->getGLProgramState(program), shared);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(program), shared);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);

    auto* texture = new Texture2D();
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", texture), shared);
    texture->setAlphaTexture(solidTexture({255, 255, 255, 255}));
    struct {
        const char* asked;
        const char* given;
    } substitutes[] = {
        {"ShaderPositionTextureColor", "#ShaderETC1ASPositionTextureColor"},
        {"ShaderPositionTextureColor_noMVP", "#ShaderETC1ASPositionTextureColor_noMVP"},
        {"ShaderUIGrayScale", "#ShaderETC1ASPositionTextureGray_noMVP"},
        {"ShaderPositionColor", "ShaderPositionColor"},
    };
    for (const auto& s : substitutes) {
        SCOPED_TRACE(s.asked);
        GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(s.asked, texture);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->getGLProgram(), GLProgramCache::getInstance()->getGLProgram(s.given));
    }
    texture->release();

    cache->removeAllGLProgramStates();
    GLProgramState* fresh = cache->getGLProgramState(program);
    // One reference means that the cache is the only owner of a state it has just made.
    EXPECT_EQ(fresh->getReferenceCount(), 1u);
}

// The reload replaces the GL program inside the same GLProgram object. The state was made before
// it and must still reach u_color afterwards. Green is checked because the red value set before
// the reload would leave 0 in that component.
TEST_F(GLProgramStateTest, AStateSurvivesItsProgramBeingRebuiltInPlace) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("Shader3DPositionNormal");
    ASSERT_NE(program, nullptr);
    GLProgramState* state = GLProgramState::create(program);
    state->setUniformVec4("u_color", Vec4(1, 0, 0, 1));
    GLProgramCache::getInstance()->reloadLightingPrograms();
    state->setUniformVec4("u_color", Vec4(0, 1, 0, 1));
    program->use();
    state->applyUniforms();
    GLfloat uploaded[4];
    glGetUniformfv(program->getProgram(), program->getUniformLocation("u_color"), uploaded);
    EXPECT_FLOAT_EQ(uploaded[1], 1.0f);
}
