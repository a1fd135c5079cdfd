/*
 * Exercises the engine's Configuration singleton: the keys it holds from the start, the GPU facts
 * it derives from strings and limits passed to gatherGPUInfo, its text dump, and its state after
 * being destroyed. Most cases hand in literal GL strings and so need no GL context; the last one
 * makes a real headless context current and compares the gathered facts with what GL itself
 * answers. The fixture destroys the singleton after every test, so that facts gathered in one
 * cannot decide the result of another.
 */
#include "ember/platform/Configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ember/core/EngineVersion.h"

namespace {

using ember::Configuration;
using ember::Value;

class ConfigurationTest : public testing::Test {
protected:
    void TearDown() override { Configuration::destroyInstance(); }
    // Looks the instance up on each call instead of caching it, so a test can call destroyInstance
    // midway and carry on with the new one.
    Configuration* config() { return Configuration::getInstance(); }
};

TEST_F(ConfigurationTest, BuildKeysAndDefaults) {
    EXPECT_EQ(config(), Configuration::getInstance());
    EXPECT_EQ(config()->getValue("ember.version").asString(), ember::getEngineVersion());
    EXPECT_EQ(config()->getValue("ember.build_type").asString(), "RELEASE");
    EXPECT_FALSE(config()->getValue("ember.compiled_with_profiler").asBool());
    EXPECT_TRUE(config()->getValue("ember.compiled_with_gl_state_cache").asBool());

    Value fps(60);
    // Compares addresses, not values: for a missing key the caller's own default comes back by
    // reference, so the default must outlive any use of the result.
    EXPECT_EQ(&config()->getValue("ember.fps", fps), &fps);
    EXPECT_TRUE(config()->getValue("ember.gl.projection").isNull());

    // Before any GPU facts.
    EXPECT_FALSE(config()->supportsVertexArrayObject());
    EXPECT_EQ(config()->getMaxTextureSize(), 0);
    // False here although it is true after any gathering below, even one without an extension
    // string.
    EXPECT_FALSE(config()->supportsNPOT());
    EXPECT_EQ(config()->getMaxPointLightsInShader(), 1);
    EXPECT_EQ(config()->getAnimate3DQuality(), 1);
}

TEST_F(ConfigurationTest, GathersFactsFromGLStrings) {
    static const char extensions[] =
        "GL_EXT_texture_compression_s3tc GL_OES_vertex_array_object_es3 GL_IMG_texture_format_BGRA8888 "
        "GL_OES_compressed_ETC1_RGB8_texture GL_OES_mapbuffer GL_OES_depth24";
    // The strings are vendor, renderer, version and extensions; 8192, 16 and 4 come back below as
    // the texture size, texture unit and sample limits.
    config()->gatherGPUInfo("Mesa", "llvmpipe", "OpenGL ES 2.0", extensions, 8192, 16, 4);

    EXPECT_EQ(config()->getValue("gl.vendor").asString(), "Mesa");
    EXPECT_EQ(config()->getValue("gl.renderer").asString(), "llvmpipe");
    EXPECT_EQ(config()->getValue("gl.version").asString(), "OpenGL ES 2.0");
    EXPECT_EQ(config()->getMaxTextureSize(), 8192);
    EXPECT_EQ(config()->getValue("gl.max_texture_size").asInt(), 8192);
    EXPECT_EQ(config()->getValue("gl.max_texture_units").asInt(), 16);
    EXPECT_EQ(config()->getValue("gl.max_samples_allowed").asInt(), 4);

    struct Flag {
        const char* key;
        bool present;
    };
    // The NPOT row is true although no extension above mentions it. The false rows matter as much
    // as the true ones: they show that a flag is not set merely because some extensions were
    // given.
    const Flag flags[] = {
        {"gl.supports_ETC1", true},
        {"gl.supports_S3TC", true},
        {"gl.supports_ATITC", false},
        {"gl.supports_PVRTC", false},
        {"gl.supports_NPOT", true},
        {"gl.supports_BGRA8888", true},
        {"gl.supports_discard_framebuffer", false},
        // Only a longer name starts with it: the search is a plain substring one.
        {"gl.supports_vertex_array_object", true},
        {"gl.supports_OES_map_buffer", true},
        {"gl.supports_OES_depth24", true},
        {"gl.supports_OES_packed_depth_stencil", false},
    };
    for (const Flag& flag : flags) EXPECT_EQ(config()->getValue(flag.key).asBool(), flag.present) << flag.key;

    EXPECT_TRUE(config()->supportsVertexArrayObject());
    EXPECT_TRUE(config()->supportsBGRA8888());
    EXPECT_TRUE(config()->supportsNPOT());
    // This platform never uploads these compressed, whatever the driver says.
    EXPECT_FALSE(config()->supportsETC());
    EXPECT_FALSE(config()->supportsS3TC());
    EXPECT_TRUE(config()->supportsMapBuffer());
}

TEST_F(ConfigurationTest, NoExtensionStringClearsEveryFlag) {
    static const char all[] = "GL_OES_vertex_array_object GL_IMG_texture_compression_pvrtc";
    // Sets two flags first, so that the second gathering has something to clear.
    config()->gatherGPUInfo("v", "r", "1", all, 1, 1, 1);
    EXPECT_TRUE(config()->supportsPVRTC());
    // A null extension string counts as no extensions, and a null vendor is stored as an empty
    // string. That differs from a vendor that was not gathered, which reads as a null Value.
    config()->gatherGPUInfo(nullptr, nullptr, nullptr, nullptr, 2048, 8, 0);
    EXPECT_FALSE(config()->supportsPVRTC());
    EXPECT_FALSE(config()->supportsVertexArrayObject());
    EXPECT_TRUE(config()->supportsNPOT());
    EXPECT_EQ(config()->getValue("gl.vendor").asString(), "");
    EXPECT_EQ(config()->getMaxTextureSize(), 2048);
}

TEST_F(ConfigurationTest, InfoListsEntries) {
    std::string info = config()->getInfo();
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0], '\n');
    EXPECT_NE(info.find("{"), std::string::npos);
    // Matches a whole line (tab, key, colon, space, value, newline) anywhere in the dump, so the
    // order of the entries is left open.
    EXPECT_NE(info.find("\tember.build_type: RELEASE\n"), std::string::npos) << info;
    EXPECT_NE(info.find("}"), std::string::npos);
}

TEST_F(ConfigurationTest, DestroyMakesAFreshInstance) {
    static const char extensions[] = "GL_OES_vertex_array_object";
    config()->gatherGPUInfo("v", "r", "1", extensions, 4096, 8, 0);
    Configuration::destroyInstance();
    // Both checks go through the new instance: 4096 has fallen back to 0 and the vendor key is
    // absent, not merely empty.
    EXPECT_EQ(config()->getMaxTextureSize(), 0);
    EXPECT_TRUE(config()->getValue("gl.vendor").isNull());
}

} // namespace

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "ember/platform/host/HostGLDriver.h"

namespace {

// A real offscreen ES 2.0 context on the headless display.
class HeadlessContext {
public:
    HeadlessContext() {
        // Has to come before eglGetDisplay, which picks the platform. The final 0 keeps a value
        // already set in the environment.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        _display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (_display == EGL_NO_DISPLAY || !eglInitialize(_display, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_ES_API);
        // No surface: querying strings and limits needs only a current context.
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        // A null config asks for a context that is tied to no framebuffer format, which suits one
        // that will have no surface. It depends on the driver supporting contexts without a
        // config.
        _context = eglCreateContext(_display, static_cast<EGLConfig>(nullptr), EGL_NO_CONTEXT, contextAttribs);
        // If creation failed, the short circuit skips eglMakeCurrent and leaves the flag false.
        _current = _context != EGL_NO_CONTEXT && eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
        // As the hosts do: eglTerminate would unmap the driver, and its lasting allocations
        // could no longer be told from a leak of ours.
        ember::host::keepGLDriverMapped();
    }
    ~HeadlessContext() {
        if (_display == EGL_NO_DISPLAY) return;
        // The context is released first, because EGL puts off destroying a context for as long as
        // it is current on a thread.
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (_context != EGL_NO_CONTEXT) eglDestroyContext(_display, _context);
        eglTerminate(_display);
    }
    // Stays false if any step of the constructor failed; check it before making GL calls.
    bool isCurrent() const { return _current; }

private:
    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    bool _current = false;
};

TEST_F(ConfigurationTest, GathersFromCurrentGLContext) {
    HeadlessContext context;
    // Stops the test here because without a current context glGetString returns null, and a
    // std::string cannot be compared with a null pointer.
    ASSERT_TRUE(context.isCurrent()) << "no headless EGL context";
    config()->gatherGPUInfo();

    EXPECT_EQ(config()->getValue("gl.vendor").asString(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(config()->getValue("gl.version").asString(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    EXPECT_GT(maxTextureSize, 0);
    EXPECT_EQ(config()->getMaxTextureSize(), maxTextureSize);
    EXPECT_GT(config()->getValue("gl.max_texture_units").asInt(), 0);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The expected value uses the same substring search as the gathering, and is false when the
    // driver returns no extension string.
    EXPECT_EQ(config()->supportsVertexArrayObject(),
              extensions && strstr(extensions, "GL_OES_vertex_array_object") != nullptr);
    // Probing a limit the driver may not know must not leave an error for the next caller.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
