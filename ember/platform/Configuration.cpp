/*
 * Keeps one shared dictionary of build facts and GL capabilities and answers look-ups from it.
 * getInstance creates the object on first use and init stores the build entries; the GL entries
 * appear once gatherGPUInfo has run, and until then the limits read 0. The overload without
 * arguments queries GL and hands the results to the other one, which writes each limit and
 * extension flag to a field, for the inline getters, and to the dictionary, for getValue and
 * getInfo. The query needs a current GL context.
 */
#include "ember/platform/Configuration.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <new>

#include "ember/core/EngineVersion.h"

namespace ember {

namespace {

// Null until the first getInstance. The allocation there does not throw, so without memory this
// stays null and the next call tries again.
Configuration* s_sharedConfiguration = nullptr;

// Not in the ES 2.0 headers: the multisample extensions' limit.
constexpr GLenum kGLMaxSamples = 0x8D57;

// glGetString answers null when there is no current context; the empty string spares the caller
// that case.
const char* glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

Configuration::Configuration() { _valueDict.max_load_factor(1.0f); }

Configuration::~Configuration() = default;

Configuration* Configuration::getInstance() {
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new (std::nothrow) Configuration();
        if (s_sharedConfiguration) s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

void Configuration::destroyInstance() { safeRelease(s_sharedConfiguration); }

bool Configuration::init() {
    _valueDict["ember.version"] = Value(getEngineVersion());
    _valueDict["ember.compiled_with_profiler"] = Value(false);
    _valueDict["ember.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["ember.build_type"] = Value("RELEASE");
    return true;
}

void Configuration::gatherGPUInfo() {
    GLint maxTextureSize = 0;
    GLint maxTextureUnits = 0;
    GLint maxSamples = 0;
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxTextureUnits);
    // The multisample limit is outside core ES 2.0: where the driver rejects the enum, maxSamples
    // keeps its 0.
    glGetIntegerv(kGLMaxSamples, &maxSamples);
    // An unknown enum leaves an error behind; nobody else should see it.
    while (glGetError() != GL_NO_ERROR) {
    }
    gatherGPUInfo(glString(GL_VENDOR), glString(GL_RENDERER), glString(GL_VERSION),
                  reinterpret_cast<const char*>(extensions), maxTextureSize, maxTextureUnits, maxSamples);
}

void Configuration::gatherGPUInfo(const char* vendor, const char* renderer, const char* version, const char* extensions,
                                  int maxTextureSize, int maxTextureUnits, int maxSamplesAllowed) {
    _valueDict["gl.vendor"] = Value(vendor ? vendor : "");
    _valueDict["gl.renderer"] = Value(renderer ? renderer : "");
    _valueDict["gl.version"] = Value(version ? version : "");

    // Just the pointer is kept. It must be set before the setBool calls below, whose extension
    // checks search this string.
    _glExtensions = extensions;

    _maxTextureSize = maxTextureSize;
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    _maxTextureUnits = maxTextureUnits;
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    _maxSamplesAllowed = maxSamplesAllowed;
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    setBool("gl.supports_ETC1", _supportsETC1, checkForGLExtension("GL_OES_compressed_ETC1_RGB8_texture"));
    setBool("gl.supports_S3TC", _supportsS3TC, checkForGLExtension("GL_EXT_texture_compression_s3tc"));
    setBool("gl.supports_ATITC", _supportsATITC, checkForGLExtension("GL_AMD_compressed_ATC_texture"));
    setBool("gl.supports_PVRTC", _supportsPVRTC, checkForGLExtension("GL_IMG_texture_compression_pvrtc"));
    setBool("gl.supports_NPOT", _supportsNPOT, true);
    setBool("gl.supports_BGRA8888", _supportsBGRA8888, checkForGLExtension("GL_IMG_texture_format_BGRA8888"));
    setBool("gl.supports_discard_framebuffer", _supportsDiscardFramebuffer,
            checkForGLExtension("GL_EXT_discard_framebuffer"));
    setBool("gl.supports_vertex_array_object", _supportsShareableVAO,
            checkForGLExtension("GL_OES_vertex_array_object"));
    setBool("gl.supports_OES_map_buffer", _supportsOESMapBuffer, checkForGLExtension("GL_OES_mapbuffer"));
    setBool("gl.supports_OES_depth24", _supportsOESDepth24, checkForGLExtension("GL_OES_depth24"));
    setBool("gl.supports_OES_packed_depth_stencil", _supportsOESPackedDepthStencil,
            checkForGLExtension("GL_OES_packed_depth_stencil"));
}

// Writes the field and its dictionary entry together, so that the inline getters and getValue
// cannot drift apart.
void Configuration::setBool(const char* key, bool& field, bool value) {
    field = value;
    _valueDict[key] = Value(value);
}

// With a null extension string, as glGetString gives without a context, the answer is false.
bool Configuration::checkForGLExtension(const char* name) const {
    return _glExtensions && strstr(_glExtensions, name) != nullptr;
}

std::string Configuration::getInfo() const { return Value(_valueDict).getDescription(); }

// For a missing key the result refers to defaultValue itself. A temporary passed as the default
// ends with the calling expression, so copy the Value to keep it longer.
const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto found = _valueDict.find(key);
    return found == _valueDict.end() ? defaultValue : found->second;
}

} // namespace ember
