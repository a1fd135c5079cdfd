/*
 * Sets up a shared offscreen GL context for font tests and gives them two helpers: one reads a
 * texture back as the GPU holds it, the other writes input files. The context and a small copy
 * program are made once per suite. Each test then binds the context, and afterwards the font and
 * texture caches are emptied. The readback draws the texture over the whole view through the copy
 * program, so it needs a ready context and a texture the size of the view.
 */
#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "support/FuzzSeeds.h"
#include "support/HeadlessGL.h"
#include "support/TestPaths.h"

namespace font_test {

inline const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

using Texel = std::array<uint8_t, 4>;

// A 512 x 512 headless view, the size of a glyph page, so a page can be drawn 1:1 and read
// back texel by texel. Caches and the autorelease pool are emptied after every test.
class FontFixture : public ::testing::Test {
public:
    static constexpr int kPage = 512;

protected:
    // The context must exist before anything else here, since the GPU query, the render state and
    // the copy program all issue GL calls. If it is not ready the suite stops here with s_program
    // still 0, and SetUp then fails each test with a message.
    static void SetUpTestSuite() {
        s_gl = new testing_support::HeadlessGL(kPage, kPage);
        if (!s_gl->isReady()) return;
        ember::Configuration::getInstance()->gatherGPUInfo();
        ember::RenderState::initialize();
        s_program = makeCopyProgram();
    }
    // GL objects go first and the context last, because deleting the program and the cached
    // programs needs a live context. Pointer and handle are reset so a later suite in the same
    // process starts from nothing.
    static void TearDownTestSuite() {
        if (s_program) glDeleteProgram(s_program);
        s_program = 0;
        ember::GLProgramStateCache::destroyInstance();
        ember::GLProgramCache::destroyInstance();
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_gl && s_gl->isReady()) << "no headless GL context";
        s_gl->bind();
        // The engine remembers GL state to skip redundant calls. What it remembers may not match
        // this context, so it is told to forget it before the test draws.
        ember::glStateInvalidateCache();
        ember::Director::getInstance();
    }
    // Font atlases and parsed bitmap fonts are dropped before the textures, and the pool is
    // cleared last, so objects a test left to autorelease live until this point.
    void TearDown() override {
        ember::FontAtlasCache::purgeCachedData();
        ember::FontFNT::purgeCachedData();
        if (auto* textures = ember::Director::getInstance()->getTextureCache()) textures->removeAllTextures();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The texture's texels as the GPU holds them, row 0 first: an A8 page reads (0, 0, 0, a),
    // a two-channel page (first, first, first, second). The texture must be 512 x 512.
    static std::vector<Texel> readTexture(ember::Texture2D* texture) {
        glViewport(0, 0, kPage, kPage);
        // Without blending the fragment replaces the cleared pixel, so alpha and colour arrive
        // exactly as sampled.
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(s_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture->getName());
        // Nearest sampling at 512 texels to 512 pixels puts each pixel on exactly one texel, so no
        // neighbours are mixed in. The filter setting stays on the texture after the call.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glUniform1i(glGetUniformLocation(s_program, "u_texture"), 0);
        // Clip-space corners with texture rows counted from the top of the view.
        const float vertices[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
        // With no buffer bound, the pointers below are read as client memory. Each vertex is four
        // floats, hence the stride of 16 bytes, and the texture coordinates start two floats in.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, vertices);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        // The raw GL calls above went round the engine's state cache. It has to be invalidated, or
        // the engine could skip binding a program or texture it believes is still current.
        ember::glStateInvalidateCache();
        std::vector<uint8_t> bytes = s_gl->readPixels();
        std::vector<Texel> texels(static_cast<size_t>(kPage * kPage));
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return texels;
    }

    // Writes the bytes unchanged, also records them as a fuzz seed under the target chosen from
    // the file name, and returns the full path. The stream closes on return, so the caller can
    // open the file at once.
    static std::string writeFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        testing_support::recordFuzzSeed(testing_support::fuzzTargetForFile(name), bytes);
        return path;
    }
    static std::string writeFile(const std::string& dir, const std::string& name, const std::string& text) {
        return writeFile(dir, name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    static GLuint makeCopyProgram() {
        const char* vertex =
            "attribute vec2 a_position; attribute vec2 a_texCoord; varying vec2 v_texCoord;\n"
            "void main() { v_texCoord = a_texCoord; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
        const char* fragment =
            "precision mediump float; uniform sampler2D u_texture; varying vec2 v_texCoord;\n"
            "void main() { gl_FragColor = texture2D(u_texture, v_texCoord); }\n";
        GLuint program = glCreateProgram();
        for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                    std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // A shader that is still attached is only marked for deletion; GL frees it together
            // with the program, so no shader handles need keeping.
            glDeleteShader(shader);
        }
        // Attribute locations take effect at link time, so they are bound before it. They must
        // stay 0 and 1, the indices readTexture feeds.
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_texCoord");
        glLinkProgram(program);
        return program;
    }

    static inline testing_support::HeadlessGL* s_gl = nullptr;
    static inline GLuint s_program = 0;
};

} // namespace font_test
