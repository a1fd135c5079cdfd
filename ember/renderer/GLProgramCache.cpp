/*
 * Builds the engine's built-in shader programs and lends them out by string key. The first
 * getInstance call creates the singleton, and its init compiles each kind through
 * buildBuiltInProgram and stores it with addGLProgram, so that call needs a current GL context.
 * One table ties a kind number to its key, its two sources and an optional block of defines; the
 * first load and the later reload both read it. When the custom event config_file_loaded arrives,
 * the programs whose text depends on the light limits are rebuilt in place.
 */
#include "ember/renderer/GLProgramCache.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <new>

#include "ember/platform/Configuration.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/shaders/BuiltInShaders.h"

namespace ember {

// These strings are the map keys and are compared by content. The pointers are
// constant-initialized, so the table below can copy them whenever it is first used.
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV = "ShaderPositionTextureColorAlphaTest_NoMV";
const char* GLProgramCache::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* GLProgramCache::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE = "ShaderPositionColorTexAsPointsize";
const char* GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
const char* GLProgramCache::SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
const char* GLProgramCache::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
const char* GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
const char* GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
const char* GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
const char* GLProgramCache::SHADER_NAME_POSITION_GRAYSCALE = "ShaderUIGrayScale";
const char* GLProgramCache::SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
const char* GLProgramCache::SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
const char* GLProgramCache::SHADER_3D_POSITION = "Shader3DPosition";
const char* GLProgramCache::SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";
const char* GLProgramCache::SHADER_3D_SKINPOSITION_TEXTURE = "Shader3DSkinPositionTexture";
const char* GLProgramCache::SHADER_3D_POSITION_NORMAL = "Shader3DPositionNormal";
const char* GLProgramCache::SHADER_3D_POSITION_NORMAL_TEXTURE = "Shader3DPositionNormalTexture";
const char* GLProgramCache::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE = "Shader3DSkinPositionNormalTexture";
const char* GLProgramCache::SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE = "Shader3DPositionBumpedNormalTexture";
const char* GLProgramCache::SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE = "Shader3DSkinPositionBumpedNormalTexture";
const char* GLProgramCache::SHADER_3D_PARTICLE_TEXTURE = "Shader3DParticleTexture";
const char* GLProgramCache::SHADER_3D_PARTICLE_COLOR = "Shader3DParticleColor";
const char* GLProgramCache::SHADER_3D_SKYBOX = "Shader3DSkybox";
const char* GLProgramCache::SHADER_3D_TERRAIN = "Shader3DTerrain";
const char* GLProgramCache::SHADER_CAMERA_CLEAR = "ShaderCameraClear";
// The leading # is part of the key, so a lookup without it finds nothing. GLProgramState swaps
// these keys in for textures that have a separate alpha texture.
const char* GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR = "#ShaderETC1ASPositionTextureColor";
const char* GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP =
    "#ShaderETC1ASPositionTextureColor_noMVP";
const char* GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY = "#ShaderETC1ASPositionTextureGray";
const char* GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP = "#ShaderETC1ASPositionTextureGray_noMVP";
const char* GLProgramCache::SHADER_LAYER_RADIAL_GRADIENT = "ShaderLayerRadialGradient";

GLProgramCache* GLProgramCache::s_sharedCache = nullptr;

namespace {

// The newlines at both ends matter: a preprocessor directive needs a line of its own, and shader
// source follows straight after it.
const char* const kNormalMappingDefine = "\n#define USE_NORMAL_MAPPING 1 \n";

enum class Prefix { NONE, LIGHTS, LIGHTS_AND_NORMAL_MAP };

struct BuiltInSources {
    const char* key;
    const char* vertex;
    const char* fragment;
    Prefix prefix;
};

// Indexes the table without a range check, so callers must pass 0 to kShaderType_MAX - 1.
// getBuiltInProgramKey and buildBuiltInProgram test this first, and the loops only produce kinds
// inside the range.
const BuiltInSources& builtInSources(int kind) {
    using namespace shaders;
    // Row order must equal the order of BuiltInProgram, since the kind is the index: kind 10,
    // kShaderType_Position_uColor, has to find the eleventh row. Swapped rows would still compile
    // and store programs under the wrong keys. One row too few also compiles, but leaves a zeroed
    // last row whose null key cannot become a std::string in loadBuiltInPrograms.
    static const BuiltInSources table[GLProgramCache::kShaderType_MAX] = {
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR, positionTextureColor_vert, positionTextureColor_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, positionTextureColor_noMVP_vert,
         positionTextureColor_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, positionTextureColor_vert,
         positionTextureColorAlphaTest_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV, positionTextureColor_noMVP_vert,
         positionTextureColorAlphaTest_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_COLOR, positionColor_vert, positionColor_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, positionColorTextureAsPointsize_vert,
         positionColor_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP, positionTextureColor_noMVP_vert, positionColor_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE, positionTexture_vert, positionTexture_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE_U_COLOR, positionTexture_vert, positionTexture_uColor_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, positionTextureColor_vert, positionTextureA8Color_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_U_COLOR, position_uColor_vert, positionColor_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, positionColorLengthTexture_vert,
         positionColorLengthTexture_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, positionTextureColor_vert,
         labelDistanceFieldNormal_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, positionTextureColor_vert, labelDistanceFieldGlow_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_POSITION_GRAYSCALE, positionTextureColor_noMVP_vert, uiGrayScale_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_LABEL_NORMAL, positionTextureColor_vert, labelNormal_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_LABEL_OUTLINE, positionTextureColor_vert, labelOutline_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_POSITION, position3D_vert, color3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_POSITION_TEXTURE, position3D_vert, colorTexture3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_SKINPOSITION_TEXTURE, skinPositionTexture3D_vert, colorTexture3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_POSITION_NORMAL, positionNormalTexture3D_vert, colorNormal3D_frag, Prefix::LIGHTS},
        {GLProgramCache::SHADER_3D_POSITION_NORMAL_TEXTURE, positionNormalTexture3D_vert, colorNormalTexture3D_frag,
         Prefix::LIGHTS},
        {GLProgramCache::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE, skinPositionNormalTexture3D_vert,
         colorNormalTexture3D_frag, Prefix::LIGHTS},
        {GLProgramCache::SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE, positionNormalTexture3D_vert,
         colorNormalTexture3D_frag, Prefix::LIGHTS_AND_NORMAL_MAP},
        {GLProgramCache::SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE, skinPositionNormalTexture3D_vert,
         colorNormalTexture3D_frag, Prefix::LIGHTS_AND_NORMAL_MAP},
        {GLProgramCache::SHADER_3D_PARTICLE_TEXTURE, particle3D_vert, particleTexture3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_PARTICLE_COLOR, particle3D_vert, particleColor3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_SKYBOX, skybox3D_vert, skybox3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_3D_TERRAIN, terrain3D_vert, terrain3D_frag, Prefix::NONE},
        {GLProgramCache::SHADER_CAMERA_CLEAR, cameraClear_vert, cameraClear_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR, positionTextureColor_vert,
         etc1AlphaTextureColor_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP, positionTextureColor_noMVP_vert,
         etc1AlphaTextureColor_frag, Prefix::NONE},
        {GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY, positionTextureColor_vert, etc1AlphaTextureGray_frag,
         Prefix::NONE},
        {GLProgramCache::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP, positionTextureColor_noMVP_vert,
         etc1AlphaTextureGray_frag, Prefix::NONE},
        {GLProgramCache::SHADER_LAYER_RADIAL_GRADIENT, layerRadialGradient_vert, layerRadialGradient_frag,
         Prefix::NONE},
    };
    return table[kind];
}

} // namespace

const char* GLProgramCache::getBuiltInProgramKey(int kind) {
    if (kind < 0 || kind >= kShaderType_MAX) return nullptr;
    return builtInSources(kind).key;
}

// The pointer is set before init runs, so a nested getInstance call during loading gets the same
// object instead of starting a second one. Null comes back only when allocation fails, and the
// next call then tries again.
GLProgramCache* GLProgramCache::getInstance() {
    if (!s_sharedCache) {
        s_sharedCache = new (std::nothrow) GLProgramCache();
        if (s_sharedCache) s_sharedCache->init();
    }
    return s_sharedCache;
}

void GLProgramCache::destroyInstance() { safeRelease(s_sharedCache); }

GLProgramCache::~GLProgramCache() {
    // The reference taken in init keeps the listener object alive, so isRegistered can be asked
    // even after the dispatcher dropped it. It is asked before _dispatcher is used because that
    // pointer is not retained. A registered listener must be removed, since its callback captures
    // this.
    if (_reloadListener) {
        // A dispatcher that went first has already unregistered its listeners.
        if (_reloadListener->isRegistered() && _dispatcher) _dispatcher->removeEventListener(_reloadListener);
        _reloadListener->release();
    }
    for (auto& entry : _programs) entry.second->release();
    _programs.clear();
}

// Loads the programs before listening, so a reload event finds them in the map. With no current
// dispatcher the cache still works but does not react to configuration changes.
bool GLProgramCache::init() {
    loadBuiltInPrograms();
    _dispatcher = EventDispatcher::getCurrent();
    if (_dispatcher) {
        _reloadListener =
            EventListenerCustom::create("config_file_loaded", [this](EventCustom*) { reloadLightingPrograms(); });
        if (_reloadListener) {
            _reloadListener->retain();
            _dispatcher->addEventListenerWithFixedPriority(_reloadListener, -1);
        }
    }
    return true;
}

// The returned pointer is borrowed; a caller that keeps it past a replacement or the cache's end
// must retain it. A miss builds nothing.
GLProgram* GLProgramCache::getGLProgram(const std::string& key) {
    auto it = _programs.find(key);
    return it == _programs.end() ? nullptr : it->second;
}

// Replaces what was stored under the key; a null program just removes it. The map owns one
// reference per entry, so the caller still releases its own.
void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) {
    // Retaining before the release below lets the same program be added again under its key: a
    // count of 1 goes to 2 and back to 1, where the other order would destroy it at 0.
    if (program) program->retain();
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        it->second->release();
        _programs.erase(it);
    }
    if (program) _programs.emplace(key, program);
}

void GLProgramCache::loadBuiltInPrograms() {
    // The particle colour program comes before the particle texture program.
    for (int i = 0; i < kShaderType_MAX; ++i) {
        int kind = i;
        // Swaps just these two steps: i = 25 builds kind 26 and i = 26 builds kind 25, so each
        // kind is still built once per run.
        if (i == kShaderType_3DParticleTex)
            kind = kShaderType_3DParticleColor;
        else if (i == kShaderType_3DParticleColor)
            kind = kShaderType_3DParticleTex;
        auto* program = new (std::nothrow) GLProgram();
        // A failed allocation leaves this key out and goes on, so getGLProgram returns null for
        // it.
        if (!program) continue;
        buildBuiltInProgram(program, kind);
        addGLProgram(program, builtInSources(kind).key);
        // The map now holds its own reference, so the one from new is given up.
        program->release();
    }
}

void GLProgramCache::buildBuiltInProgram(GLProgram* program, int kind) {
    if (!program || kind < 0 || kind >= kShaderType_MAX) return;
    const BuiltInSources& sources = builtInSources(kind);
    if (sources.prefix == Prefix::NONE) {
        program->initWithByteArrays(sources.vertex, sources.fragment);
    } else {
        // Both stages get the same defines, placed ahead of the source so that the macros exist
        // before the shader text uses them. The limits are fixed at compile time, which is why a
        // changed limit needs a rebuild.
        std::string prefix = lightDefines();
        if (sources.prefix == Prefix::LIGHTS_AND_NORMAL_MAP) prefix += kNormalMappingDefine;
        // Named strings keep the joined text alive while initWithByteArrays reads the raw
        // pointers.
        const std::string vertex = prefix + sources.vertex;
        const std::string fragment = prefix + sources.fragment;
        program->initWithByteArrays(vertex.c_str(), fragment.c_str());
    }
    // GL applies attribute bindings only at link time, so this must come before link.
    if (kind == kShaderType_Position_uColor) program->bindAttribLocation("aVertex", GLProgram::VERTEX_ATTRIB_POSITION);
    program->link();
    program->lookUpBuiltInUniforms();
}

// The GLProgram objects and their map entries stay, so pointers held elsewhere remain valid while
// the GL handle behind them changes.
void GLProgramCache::reloadLightingPrograms() {
    // These are kinds 20 to 24, the five table rows with a prefix other than NONE. A new row with
    // light defines must be listed here too, or a changed limit would not reach it.
    static const int kinds[] = {kShaderType_3DPositionNormal, kShaderType_3DPositionNormalTex,
                                kShaderType_3DSkinPositionNormalTex, kShaderType_3DPositionBumpedNormalTex,
                                kShaderType_3DSkinPositionBumpedNormalTex};
    for (int kind : kinds) {
        GLProgram* program = getGLProgram(builtInSources(kind).key);
        if (!program) continue;
        // The context is alive here, so the old GL program must go before the rebuild.
        if (program->getProgram() != 0) glStateDeleteProgram(program->getProgram());
        program->reset();
        buildBuiltInProgram(program, kind);
    }
}

// Limits of 1, 2 and 3 give MAX_DIRECTIONAL_LIGHT_NUM 1, MAX_POINT_LIGHT_NUM 2 and
// MAX_SPOT_LIGHT_NUM 3, each in a #define line of its own.
std::string GLProgramCache::lightDefines() const {
    const Configuration* conf = Configuration::getInstance();
    // The fixed text takes 98 characters and a 32-bit int at most 11, so 98 + 33 + 1 for the
    // terminator is 132, which fits.
    char defines[255];
    std::snprintf(defines, sizeof(defines),
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n#define "
                  "MAX_SPOT_LIGHT_NUM %d \n",
                  conf->getMaxDirectionalLightsInShader(), conf->getMaxPointLightsInShader(),
                  conf->getMaxSpotLightsInShader());
    return defines;
}

} // namespace ember
