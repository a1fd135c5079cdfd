/*
 * Declares the cache of shader programs that other code reaches through getInstance. A program is
 * stored under a string key; each built-in one also has a number in BuiltInProgram, which picks
 * its key and sources. getGLProgram lends a program, addGLProgram stores or replaces one, and the
 * map keeps one reference for each entry. The protected constructor steers callers to getInstance,
 * which also runs init and so the loading.
 */
#pragma once

#include <string>
#include <unordered_map>

#include "ember/core/Ref.h"

namespace ember {

class EventDispatcher;
class EventListenerCustom;
class GLProgram;

// The process-wide registry of shader programs by key, with the engine's built-in programs.
// Main thread only.
class GLProgramCache : public Ref {
public:
    // Values run from 0 without gaps and index the source table in GLProgramCache.cpp, so a new
    // kind needs a row at the same position there.
    enum BuiltInProgram : int {
        kShaderType_PositionTextureColor,
        kShaderType_PositionTextureColor_noMVP,
        kShaderType_PositionTextureColorAlphaTest,
        kShaderType_PositionTextureColorAlphaTestNoMV,
        kShaderType_PositionColor,
        kShaderType_PositionColorTextureAsPointsize,
        kShaderType_PositionColor_noMVP,
        kShaderType_PositionTexture,
        kShaderType_PositionTexture_uColor,
        kShaderType_PositionTextureA8Color,
        kShaderType_Position_uColor,
        kShaderType_PositionLengthTexureColor,
        kShaderType_LabelDistanceFieldNormal,
        kShaderType_LabelDistanceFieldGlow,
        kShaderType_UIGrayScale,
        kShaderType_LabelNormal,
        kShaderType_LabelOutline,
        kShaderType_3DPosition,
        kShaderType_3DPositionTex,
        kShaderType_3DSkinPositionTex,
        kShaderType_3DPositionNormal,
        kShaderType_3DPositionNormalTex,
        kShaderType_3DSkinPositionNormalTex,
        kShaderType_3DPositionBumpedNormalTex,
        kShaderType_3DSkinPositionBumpedNormalTex,
        kShaderType_3DParticleTex,
        kShaderType_3DParticleColor,
        kShaderType_3DSkyBox,
        kShaderType_3DTerrain,
        kShaderType_CameraClear,
        kShaderType_ETC1AS_PositionTextureColor,
        kShaderType_ETC1AS_PositionTextureColor_noMVP,
        kShaderType_ETC1AS_PositionTextureGray,
        kShaderType_ETC1AS_PositionTextureGray_noMVP,
        kShaderType_LayerRadialGradient,
        // The number of kinds, 35, and not a kind itself; it must stay last because it sizes the
        // table and bounds the loading loop.
        kShaderType_MAX,
    };

    // Keys for getGLProgram. The text can differ from the constant's name:
    // SHADER_NAME_POSITION_GRAYSCALE is ShaderUIGrayScale.
    static const char* SHADER_NAME_POSITION_TEXTURE_COLOR;
    static const char* SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST;
    static const char* SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV;
    static const char* SHADER_NAME_POSITION_COLOR;
    static const char* SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE;
    static const char* SHADER_NAME_POSITION_COLOR_NO_MVP;
    static const char* SHADER_NAME_POSITION_TEXTURE;
    static const char* SHADER_NAME_POSITION_TEXTURE_U_COLOR;
    static const char* SHADER_NAME_POSITION_TEXTURE_A8_COLOR;
    static const char* SHADER_NAME_POSITION_U_COLOR;
    static const char* SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR;
    static const char* SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
    static const char* SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
    static const char* SHADER_NAME_POSITION_GRAYSCALE;
    static const char* SHADER_NAME_LABEL_NORMAL;
    static const char* SHADER_NAME_LABEL_OUTLINE;
    static const char* SHADER_3D_POSITION;
    static const char* SHADER_3D_POSITION_TEXTURE;
    static const char* SHADER_3D_SKINPOSITION_TEXTURE;
    static const char* SHADER_3D_POSITION_NORMAL;
    static const char* SHADER_3D_POSITION_NORMAL_TEXTURE;
    static const char* SHADER_3D_SKINPOSITION_NORMAL_TEXTURE;
    static const char* SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE;
    static const char* SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE;
    static const char* SHADER_3D_PARTICLE_TEXTURE;
    static const char* SHADER_3D_PARTICLE_COLOR;
    static const char* SHADER_3D_SKYBOX;
    static const char* SHADER_3D_TERRAIN;
    static const char* SHADER_CAMERA_CLEAR;
    static const char* SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR;
    static const char* SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY;
    static const char* SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP;
    static const char* SHADER_LAYER_RADIAL_GRADIENT;

    // The key each built-in kind is stored under; null outside the kinds.
    static const char* getBuiltInProgramKey(int kind);

    static GLProgramCache* getInstance();
    static void destroyInstance();

    ~GLProgramCache() override;

    bool init();
    // Null means that nothing is stored under the key.
    GLProgram* getGLProgram(const std::string& key);
    void addGLProgram(GLProgram* program, const std::string& key);
    void loadBuiltInPrograms();
    // Needs the GL context that owns the old programs to be current, since it deletes their
    // handles and compiles new ones.
    void reloadLightingPrograms();
    std::string lightDefines() const;

protected:
    GLProgramCache() = default;

    // Expects a newly made or reset program; a null program or a kind out of range is ignored.
    void buildBuiltInProgram(GLProgram* program, int kind);

    // Each pointer carries one reference, released on replacement, removal or destruction.
    std::unordered_map<std::string, GLProgram*> _programs;
    // Retained from init to the destructor; null when init found no dispatcher.
    EventListenerCustom* _reloadListener = nullptr;
    // Not retained, so the destructor uses it only while the listener still reports itself
    // registered.
    EventDispatcher* _dispatcher = nullptr;

    // Null until the first getInstance call.
    static GLProgramCache* s_sharedCache;
};

} // namespace ember
