/*
 * Checks how GL programs are built from source, how their uniforms reach GL, and what the built-in
 * programs draw. The first tests build small programs from strings and look at the source pieces,
 * the recorded uniforms and attributes, and the number of uploads. The later ones fetch programs
 * by key from the shared cache, draw a quad over the view and compare its middle pixel with the
 * expected colour. Uniform uploads go to whichever program is current, so use() has to come before
 * the setters whose effect is read back or drawn.
 */
#include <GLES2/gl2.h>

#include <cmath>
#include <string>

#include "RendererFixture.h"
#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Texture2D.h"

using namespace ember;
using Calls = GLCallCounter;

namespace {

// EM_MVPMatrix is the single built-in this shader reads, which lets a test compare the program's
// flags for equality and expect one upload per new matrix.
const char* const kMvpOnlyVertex =
    "attribute vec4 a_position; void main() { gl_Position = EM_MVPMatrix * a_position; }";
const char* const kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }";

} // namespace

class GLProgramTest : public RendererFixture {};

// A shader is handed to GL as four strings in a fixed order, with the precision header or version
// line first, the built-in uniforms second and the caller's source last. Vertex shaders get highp
// and fragment shaders mediump.
TEST_F(GLProgramTest, ShadersGetThePrecisionHeaderAndTheBuiltInBlock) {
    const auto vertex = GLProgram::shaderSources(GL_VERTEX_SHADER, "void main() {}", "", "");
    ASSERT_EQ(vertex.size(), 4u);
    EXPECT_EQ(vertex[0], "precision highp float;\n precision highp int;\n");
    // rfind with position 0 only matches at the very start of the string, so this is a test for a
    // prefix.
    EXPECT_EQ(vertex[1].rfind("uniform mat4 EM_PMatrix;\n", 0), 0u);
    EXPECT_NE(vertex[1].find("uniform sampler2D EM_Texture3;\n//EM INCLUDES END\n\n"), std::string::npos);
    EXPECT_EQ(vertex[3], "void main() {}");

    const auto fragment = GLProgram::shaderSources(GL_FRAGMENT_SHADER, "x", "", "");
    EXPECT_EQ(fragment[0], "precision mediump float;\n precision mediump int;\n");
    // A version header given by the caller takes the place of the precision lines. It must be the
    // first piece, since GLSL allows nothing but comments and white space before #version.
    EXPECT_EQ(GLProgram::shaderSources(GL_FRAGMENT_SHADER, "x", "#version 100\n", "")[0], "#version 100\n");
}

// The list is split at semicolons and each non-empty part becomes one #define line, after a single
// leading newline. Empty parts, from a doubled or trailing semicolon, are dropped, and an empty
// list gives an empty string without even the newline.
TEST_F(GLProgramTest, DefinesBecomeDefineLinesWithOrWithoutTheTrailingSemicolon) {
    EXPECT_EQ(GLProgram::makeDefineLines("A;B 2"), "\n#define A\n#define B 2\n");
    EXPECT_EQ(GLProgram::makeDefineLines("A;B 2;"), "\n#define A\n#define B 2\n");
    EXPECT_EQ(GLProgram::makeDefineLines("A;;B"), "\n#define A\n#define B\n");
    EXPECT_EQ(GLProgram::makeDefineLines(""), "");

    // SCALE is used only in the vertex shader and COLOR only in the fragment shader, so a green
    // pixel shows that both received the defines. Without them neither would compile.
    GLProgram* program = GLProgram::createWithByteArrays(
        "attribute vec4 a_position; void main() { gl_Position = a_position * float(SCALE); }",
        "void main() { gl_FragColor = COLOR; }", "", "SCALE 1;COLOR vec4(0.0, 1.0, 0.0, 1.0)");
    ASSERT_NE(program, nullptr);
    clear(0, 0, 0, 255);
    drawQuad(program);
    EXPECT_TRUE(pixelNear(centre(), {0, 255, 0, 255}));
}

TEST_F(GLProgramTest, AProgramUsingOnlyTheMVPMatrixUploadsItOnceForTheSameMatrices) {
    GLProgram* program = GLProgram::createWithByteArrays(kMvpOnlyVertex, kPlainFragment);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getBuiltInFlags(), GLProgram::FLAG_MVP_MATRIX);
    program->use();
    Calls::reset();
    // Two calls with the same matrix count as one upload: the first value sent is remembered and
    // the second call finds it unchanged.
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    EXPECT_EQ(Calls::get(Calls::UNIFORM), 1u);

    Mat4 moved;
    Mat4::createTranslation(1, 2, 3, &moved);
    program->setUniformsForBuiltins(moved);
    EXPECT_EQ(Calls::get(Calls::UNIFORM), 2u);
    GLfloat uploaded[16];
    glGetUniformfv(program->getProgram(), program->getBuiltInUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), uploaded);
    // GL matrices are stored by column, so the translation (1, 2, 3) sits in elements 12, 13 and
    // 14.
    EXPECT_FLOAT_EQ(uploaded[12], 1.0f);
    EXPECT_FLOAT_EQ(uploaded[14], 3.0f);
}

TEST_F(GLProgramTest, TheUniformValueCacheFiltersUploads) {
    GLProgram* program =
        GLProgram::createWithByteArrays(kMvpOnlyVertex, "uniform vec4 u_v; void main() { gl_FragColor = u_v; }");
    ASSERT_NE(program, nullptr);
    program->use();
    const int32_t location = program->getUniformLocation("u_v");

    program->setUniformLocationWith4f(-1, 1, 2, 3, 4);
    EXPECT_EQ(Calls::get(Calls::UNIFORM), 0u) << "location -1 is never sent";

    // cacheUniformValue compares bytes with what it last stored for the location, stores them if
    // they differ, and returns true when an upload is needed. It compares only as many bytes as it
    // is given, so "ab" matches a stored "abcd", while "abcd" after "abc" is longer than the copy
    // and counts as a change.
    EXPECT_TRUE(program->cacheUniformValue(location, "abc", 3));
    EXPECT_FALSE(program->cacheUniformValue(location, "abc", 3));
    EXPECT_TRUE(program->cacheUniformValue(location, "abcd", 4)) << "a longer value grows the cached copy";
    EXPECT_FALSE(program->cacheUniformValue(location, "abcd", 4));
    EXPECT_FALSE(program->cacheUniformValue(location, "ab", 2)) << "a prefix of the cached value is unchanged";

    // The calls above stored bytes for this location that were never sent to GL, so the upload
    // check below starts from a program with an empty cache.
    GLProgram* fresh =
        GLProgram::createWithByteArrays(kMvpOnlyVertex, "uniform vec4 u_v; void main() { gl_FragColor = u_v; }");
    ASSERT_NE(fresh, nullptr);
    fresh->use();
    const int32_t freshLocation = fresh->getUniformLocation("u_v");
    // The first three floats equal the ones sent by the 3-float call. Comparing only those 12
    // bytes would find no change and the fourth float would be lost.
    const float wider[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    Calls::reset();
    fresh->setUniformLocationWith3f(freshLocation, 0.1f, 0.2f, 0.3f);
    fresh->setUniformLocationWith4fv(freshLocation, wider, 1);
    fresh->setUniformLocationWith4fv(freshLocation, wider, 1);
    EXPECT_EQ(Calls::get(Calls::UNIFORM), 2u) << "the 4-float value grew the 3-float copy and was sent once";
    GLfloat uploaded[4];
    glGetUniformfv(fresh->getProgram(), freshLocation, uploaded);
    EXPECT_FLOAT_EQ(uploaded[3], 0.4f);
}

TEST_F(GLProgramTest, TimeUniformsFollowTheDirectorsFrameCount) {
    GLProgram* program = GLProgram::createWithByteArrays(
        kMvpOnlyVertex, "void main() { gl_FragColor = EM_Time + EM_SinTime + EM_CosTime; }");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->getBuiltInFlags() & GLProgram::FLAG_TIME);
    Director* director = Director::getInstance();
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    // Time is the frame interval times the number of frames, not a clock reading. With an interval
    // of 1/60 and 120 frames, t is 2 and the time vector is (0.2, 2, 4, 8). No frame runs between
    // the upload and this line, so both see the same count.
    const float t = director->getAnimationInterval() * director->getTotalFrames();
    GLfloat time[4];
    GLfloat sine[4];
    glGetUniformfv(program->getProgram(), program->getBuiltInUniformLocation(GLProgram::UNIFORM_TIME), time);
    glGetUniformfv(program->getProgram(), program->getBuiltInUniformLocation(GLProgram::UNIFORM_SIN_TIME), sine);
    EXPECT_FLOAT_EQ(time[0], t / 10);
    EXPECT_FLOAT_EQ(time[1], t);
    EXPECT_FLOAT_EQ(time[2], 2 * t);
    EXPECT_FLOAT_EQ(time[3], 4 * t);
    EXPECT_FLOAT_EQ(sine[3], std::sin(t));
}

// The values differ from call to call, so only their range can be checked: 0 is allowed and 1 is
// not. Twenty rounds of four components give 80 samples.
TEST_F(GLProgramTest, RandomUniformsStayInTheUnitInterval) {
    GLProgram* program = GLProgram::createWithByteArrays(kMvpOnlyVertex, "void main() { gl_FragColor = EM_Random01; }");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->getBuiltInFlags() & GLProgram::FLAG_RANDOM);
    program->use();
    for (int i = 0; i < 20; ++i) {
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        GLfloat values[4];
        glGetUniformfv(program->getProgram(), program->getBuiltInUniformLocation(GLProgram::UNIFORM_RANDOM01), values);
        for (float v : values) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
    }
}

// The two failures look different to a caller. A compile error gives a null program, while a link
// error gives an object whose GL name is 0, with no built-in flags and every location asked for at
// -1. Checking for null alone is therefore not enough to know that a program can draw.
TEST_F(GLProgramTest, CompileAndLinkFailures) {
    EXPECT_EQ(GLProgram::createWithByteArrays("this is not glsl", kPlainFragment), nullptr);

    // Both compile, but the fragment shader reads a varying the vertex shader never writes.
    GLProgram* unlinked = GLProgram::createWithByteArrays(
        kMvpOnlyVertex, "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }");
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(unlinked->getProgram(), 0u);
    EXPECT_EQ(unlinked->getBuiltInFlags(), 0);
    EXPECT_EQ(unlinked->getBuiltInUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), -1);
    Calls::reset();
    // With no flags set there is nothing to send, so calling this on an unlinked program does no
    // GL uniform work.
    unlinked->setUniformsForBuiltins(Mat4::IDENTITY);
    EXPECT_EQ(Calls::get(Calls::UNIFORM), 0u);
}

// The shaders use every attribute and uniform they declare, because the linker reports active ones
// only. Indexing u_list[2] keeps all three elements active, hence the size of 3.
TEST_F(GLProgramTest, ActiveUniformsAndAttributesAreRecordedWithoutTheEnginePrefix) {
    GLProgram* program = GLProgram::createWithByteArrays(
        "attribute vec4 a_position; attribute vec4 a_color; attribute vec3 a_extra; uniform vec4 u_list[3];"
        "varying vec4 v; void main() { v = a_color + u_list[2] + vec4(a_extra, 0.0); gl_Position = EM_MVPMatrix * "
        "a_position; }",
        "varying vec4 v; void main() { gl_FragColor = v; }");
    ASSERT_NE(program, nullptr);
    // GL reports an array under the name of its first element, "u_list[0]", but it is looked up
    // here by the plain name.
    ASSERT_NE(program->findUniform("u_list"), nullptr);
    EXPECT_EQ(program->findUniform("u_list")->size, 3);
    EXPECT_EQ(program->findUniform("EM_MVPMatrix"), nullptr);
    ASSERT_NE(program->findVertexAttrib("a_color"), nullptr);
    EXPECT_EQ(program->findVertexAttrib("a_color")->index, static_cast<uint32_t>(GLProgram::VERTEX_ATTRIB_COLOR));
    EXPECT_EQ(program->findVertexAttrib("a_position")->index, 0u);
    // Unlike a_color and a_position, a_extra is checked only for being recorded and not for its
    // index.
    EXPECT_NE(program->findVertexAttrib("a_extra"), nullptr);
    EXPECT_EQ(program->getDescription().rfind("<GLProgram = ", 0), 0u);
}

class GLProgramCacheTest : public RendererFixture {};

// Walks every kind below kShaderType_MAX, so a new built-in program is covered once it has a key.
// The fixed attribute indices matter because vertex pointers are set by index: a program linked
// with another index for a_color would read the wrong array.
TEST_F(GLProgramCacheTest, EveryBuiltInProgramLinksUnderItsKeyWithTheFixedLocations) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    ASSERT_NE(cache, nullptr);
    for (int kind = 0; kind < GLProgramCache::kShaderType_MAX; ++kind) {
        const char* key = GLProgramCache::getBuiltInProgramKey(kind);
        ASSERT_NE(key, nullptr);
        SCOPED_TRACE(key);
        GLProgram* program = cache->getGLProgram(key);
        ASSERT_NE(program, nullptr);
        EXPECT_NE(program->getProgram(), 0u) << "did not link";
        // A program that does not use an attribute has no record of it, so each index is checked
        // only where the attribute is active.
        if (auto* position = program->findVertexAttrib("a_position")) {
            EXPECT_EQ(position->index, static_cast<uint32_t>(GLProgram::VERTEX_ATTRIB_POSITION));
        }
        if (auto* color = program->findVertexAttrib("a_color")) {
            EXPECT_EQ(color->index, static_cast<uint32_t>(GLProgram::VERTEX_ATTRIB_COLOR));
        }
        if (auto* texCoord = program->findVertexAttrib("a_texCoord")) {
            EXPECT_EQ(texCoord->index, static_cast<uint32_t>(GLProgram::VERTEX_ATTRIB_TEX_COORD));
        }
        if (auto* normal = program->findVertexAttrib("a_normal")) {
            EXPECT_EQ(normal->index, static_cast<uint32_t>(GLProgram::VERTEX_ATTRIB_NORMAL));
        }
    }
    EXPECT_EQ(cache->getGLProgram("NoSuchProgram"), nullptr);
    // kShaderType_MAX is one past the last kind, and asking for its key gives null, not a read
    // beyond the table.
    EXPECT_EQ(GLProgramCache::getBuiltInProgramKey(GLProgramCache::kShaderType_MAX), nullptr);
}

// The _noMVP program applies the projection alone, so its vertices must arrive with the model and
// view transforms already applied. The lit program needs the normal matrix as well.
TEST_F(GLProgramCacheTest, BatchedProgramsUseTheProjectionOnly) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->getBuiltInFlags() & GLProgram::FLAG_P_MATRIX);
    EXPECT_FALSE(program->getBuiltInFlags() & GLProgram::FLAG_MVP_MATRIX);
    GLProgram* lit = GLProgramCache::getInstance()->getGLProgram("Shader3DPositionNormal");
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->getBuiltInFlags() & GLProgram::FLAG_NORMAL_MATRIX);
    EXPECT_NE(lit->findUniform("u_PointLightSourceColor"), nullptr);
}

// The event makes the cache build the lit programs again inside the same GLProgram objects, so a
// pointer held from before stays valid while the GL name behind it may change.
TEST_F(GLProgramCacheTest, TheConfigLoadedEventRebuildsLitProgramsInPlace) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* before = cache->getGLProgram("Shader3DPositionNormalTexture");
    ASSERT_NE(before, nullptr);
    const uint32_t oldName = before->getProgram();
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("config_file_loaded");
    GLProgram* after = cache->getGLProgram("Shader3DPositionNormalTexture");
    EXPECT_EQ(after, before);
    EXPECT_NE(after->getProgram(), 0u);
    // GL may give the deleted name to the rebuilt program, so a live oldName is wrong only when it
    // differs from the new name.
    EXPECT_FALSE(glIsProgram(oldName) && oldName != after->getProgram()) << "the old GL program is deleted";
    EXPECT_NE(after->getBuiltInUniformLocation(GLProgram::UNIFORM_MV_MATRIX), -1);
    // The trailing space ends the number, so a value such as 10 would not match.
    EXPECT_NE(cache->lightDefines().find("#define MAX_POINT_LIGHT_NUM 1 "), std::string::npos);
}

// Each 2D program drawn over the view: the vertex colour, the texture and the uniforms it
// is given, and the pixel expected in the middle.
struct DrawCase {
    // The cache key of the program, also used to build the test's name.
    const char* key;
    // Red, green, blue and alpha from 0 to 255. A case whose program ignores the vertex colour
    // passes zeros, so a program that multiplied by it would draw nothing visible.
    std::array<uint8_t, 4> vertexColor;
    std::array<uint8_t, 4> texel; // alpha 0 and all zero: no texture bound
    // Called once the program is current, since the setters write to the current program.
    void (*uniforms)(GLProgram*);
    std::array<uint8_t, 4> expected;
};

// Gives cases without uniforms something to call, so the test needs no null check.
void noUniforms(GLProgram*) {}
void uColorBlue(GLProgram* p) { p->setUniformLocationWith4f(p->getUniformLocation("u_color"), 0, 0, 1, 1); }
void uColorHalfRed(GLProgram* p) { p->setUniformLocationWith4f(p->getUniformLocation("u_color"), 0.5f, 0, 0, 1); }
// The texel's alpha is 128 / 255, about 0.5. That is below 0.75, so the fragment is discarded and
// the cleared pixel stays.
void alphaTestAbove(GLProgram* p) { p->setUniformLocationWith1f(p->getUniformLocation("EM_alpha_value"), 0.75f); }
// The same texel alpha of about 0.5 is above 0.25, so the fragment is drawn with its own colour
// and alpha.
void alphaTestBelow(GLProgram* p) { p->setUniformLocationWith1f(p->getUniformLocation("EM_alpha_value"), 0.25f); }
void textColorGreen(GLProgram* p) { p->setUniformLocationWith4f(p->getUniformLocation("u_textColor"), 0, 1, 0, 1); }
// The text colour is green and the effect colour red, so the pixel shows which one was used. The
// case expects opaque red for a texel with full red and half alpha.
void outlineType(GLProgram* p) {
    p->setUniformLocationWith4f(p->getUniformLocation("u_textColor"), 0, 1, 0, 1);
    p->setUniformLocationWith4f(p->getUniformLocation("u_effectColor"), 1, 0, 0, 1);
    p->setUniformLocationWith1i(p->getUniformLocation("u_effectType"), 2);
}
// The gradient's centre (0, 0) is where the pixel is read, so the distance is near zero and the
// red start colour is expected. A blue pixel would mean that the two ends were swapped.
void radialCentre(GLProgram* p) {
    p->setUniformLocationWith4f(p->getUniformLocation("u_startColor"), 1, 0, 0, 1);
    p->setUniformLocationWith4f(p->getUniformLocation("u_endColor"), 0, 0, 1, 1);
    p->setUniformLocationWith2f(p->getUniformLocation("u_center"), 0, 0);
    p->setUniformLocationWith1f(p->getUniformLocation("u_radius"), 0.5f);
    p->setUniformLocationWith1f(p->getUniformLocation("u_expand"), 0.5f);
}
// Halves a full channel: 255 x 0.5 rounds to 128, the value the disc test expects.
void pointAlpha(GLProgram* p) { p->setUniformLocationWith1f(p->getUniformLocation("u_alpha"), 0.5f); }

class BuiltInProgramDrawTest : public RendererFixture, public ::testing::WithParamInterface<DrawCase> {
protected:
    // Googletest calls this pair once for the suite and not once per case, so all the draw cases
    // share what the fixture sets up here.
    static void SetUpTestSuite() { RendererFixture::SetUpTestSuite(); }
    static void TearDownTestSuite() { RendererFixture::TearDownTestSuite(); }
};

TEST_P(BuiltInProgramDrawTest, DrawsTheExpectedPixel) {
    const DrawCase& c = GetParam();
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(c.key);
    ASSERT_NE(program, nullptr);
    // Clearing to all zero lets a case that expects a discarded fragment tell it from a drawn one.
    clear(0, 0, 0, 0);
    Texture2D* texture = nullptr;
    // All zeros in the table mean that the program samples no texture, so none is made or bound.
    if (c.texel != std::array<uint8_t, 4>{0, 0, 0, 0}) {
        texture = solidTexture(c.texel);
        glStateBindTexture2DN(0, texture->getName());
    }
    program->use();
    c.uniforms(program);
    drawQuad(program, c.vertexColor);
    EXPECT_TRUE(pixelNear(centre(), c.expected, 3));
}

// The expected values follow from the inputs. Texture times vertex colour gives 255 x 128 / 255 =
// 128 for green in the first case. The A8 program takes its colour from the vertex and only alpha,
// 64, from the texel. The gray program weighs full red at about 0.21, which gives 54. The label
// program keeps the text colour and takes alpha 128 from the texel without multiplying the colour
// by it.
INSTANTIATE_TEST_SUITE_P(
    TwoD, BuiltInProgramDrawTest,
    ::testing::Values(
        DrawCase{
            "ShaderPositionTextureColor", {255, 128, 255, 255}, {255, 255, 0, 255}, noUniforms, {255, 128, 0, 255}},
        DrawCase{
            "ShaderPositionTextureColor_noMVP", {255, 255, 255, 255}, {0, 0, 255, 255}, noUniforms, {0, 0, 255, 255}},
        DrawCase{"ShaderPositionTextureColorAlphaTest",
                 {255, 255, 255, 255},
                 {255, 0, 0, 128},
                 alphaTestAbove,
                 {0, 0, 0, 0}},
        DrawCase{"ShaderPositionTextureColorAlphaTest_NoMV",
                 {255, 255, 255, 255},
                 {255, 0, 0, 128},
                 alphaTestBelow,
                 {255, 0, 0, 128}},
        DrawCase{"ShaderPositionColor", {0, 255, 0, 255}, {0, 0, 0, 0}, noUniforms, {0, 255, 0, 255}},
        DrawCase{"ShaderPositionColor_noMVP", {10, 20, 30, 255}, {0, 0, 0, 0}, noUniforms, {10, 20, 30, 255}},
        DrawCase{"ShaderPositionTexture", {0, 0, 0, 0}, {40, 80, 120, 255}, noUniforms, {40, 80, 120, 255}},
        DrawCase{"ShaderPositionTexture_uColor", {0, 0, 0, 0}, {255, 255, 255, 255}, uColorHalfRed, {128, 0, 0, 255}},
        DrawCase{"ShaderPositionTextureA8Color", {0, 0, 255, 255}, {255, 0, 0, 64}, noUniforms, {0, 0, 255, 64}},
        DrawCase{"ShaderPosition_uColor", {255, 255, 255, 255}, {0, 0, 0, 0}, uColorBlue, {0, 0, 255, 255}},
        DrawCase{"ShaderUIGrayScale", {255, 255, 255, 255}, {255, 0, 0, 255}, noUniforms, {54, 54, 54, 255}},
        DrawCase{"ShaderLabelNormal", {255, 255, 255, 255}, {0, 0, 0, 128}, textColorGreen, {0, 255, 0, 128}},
        DrawCase{"ShaderLabelOutline", {255, 255, 255, 255}, {255, 0, 0, 128}, outlineType, {255, 0, 0, 255}},
        DrawCase{"ShaderLayerRadialGradient", {0, 0, 0, 0}, {0, 0, 0, 0}, radialCentre, {255, 0, 0, 255}},
        DrawCase{"ShaderCameraClear", {9, 99, 199, 255}, {0, 0, 0, 0}, noUniforms, {9, 99, 199, 255}}),
    [](const ::testing::TestParamInfo<DrawCase>& info) {
        // Googletest accepts only letters, digits and underscores in these names and needs each to
        // be unique. Other characters become underscores, and the index keeps two cases with the
        // same key apart, as in ShaderUIGrayScale_10.
        std::string name = info.param.key;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name + "_" + std::to_string(info.index);
    });

TEST_F(GLProgramCacheTest, SeparateAlphaProgramsTakeAlphaFromTheSecondUnit) {
    for (const char* key : {"#ShaderETC1ASPositionTextureColor", "#ShaderETC1ASPositionTextureGray"}) {
        SCOPED_TRACE(key);
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram(key);
        ASSERT_NE(program, nullptr);
        Texture2D* colour = solidTexture({255, 0, 0, 255});
        // The mask is in the red channel, 128, while this texture's own alpha is 255. A program
        // that read the wrong channel would give an opaque pixel.
        Texture2D* alpha = solidTexture({128, 0, 0, 255});
        clear(0, 0, 0, 0);
        glStateBindTexture2DN(0, colour->getName());
        glStateBindTexture2DN(1, alpha->getName());
        drawQuad(program);
        // Premultiplied: red 255 x alpha 0.5.
        const uint8_t grayOrRed = std::string(key).find("Gray") != std::string::npos ? 27 : 128;
        // Full red weighs about 54 as gray, and alpha 0.5 halves it to 27. The colour program
        // keeps red and only halves it, to 128.
        const std::array<uint8_t, 4> expected = std::string(key).find("Gray") != std::string::npos
                                                    ? std::array<uint8_t, 4>{grayOrRed, grayOrRed, grayOrRed, 128}
                                                    : std::array<uint8_t, 4>{grayOrRed, 0, 0, 128};
        EXPECT_TRUE(pixelNear(centre(), expected, 3));
    }
}

// The texture coordinates run from -1 to 1 and the fragment's distance from (0, 0) decides what is
// drawn. The middle has length 0 and is filled, while a corner has length 1.41, beyond the radius
// of 1, and keeps the cleared zeros.
TEST_F(GLProgramCacheTest, TheLengthProgramDrawsADiscOfRadiusOne) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionLengthTextureColor");
    ASSERT_NE(program, nullptr);
    // This attribute is spelled a_texcoord, not a_texCoord as in the fixed-index check, so its
    // location is asked for and not assumed.
    const GLint texcoord = program->getAttribLocation("a_texcoord");
    // Has to hold before the shift below, as shifting by -1 is undefined.
    ASSERT_GE(texcoord, 0);
    clear(0, 0, 0, 0);
    program->use();
    pointAlpha(program);
    // The identity matrix leaves the positions as clip coordinates, so the strip covers the whole
    // view.
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    static const float positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const float coords[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const uint8_t colors[] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    glStateEnableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                               (1u << texcoord));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
    glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Turns the three arrays off, including the one at the looked-up location, so that later draws
    // do not read them.
    glStateEnableVertexAttribs(0);
    EXPECT_TRUE(pixelNear(centre(), {128, 0, 0, 128}, 3));
    EXPECT_TRUE(pixelNear(s_gl->pixel(0, 0), {0, 0, 0, 0}, 0));
}
