#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/core/Value.h"

namespace ember {

// What the GPU offers and how the engine was built. No configuration file is
// read: keys the engine does not store answer with the caller's default.
class Configuration : public Ref {
public:
    static Configuration* getInstance();
    static void destroyInstance();

    virtual ~Configuration();

    bool init();

    // Reads the GL strings and limits of the current context.
    void gatherGPUInfo();
    // The same from given facts; extensions must outlive the configuration.
    void gatherGPUInfo(const char* vendor, const char* renderer, const char* version, const char* extensions,
                       int maxTextureSize, int maxTextureUnits, int maxSamplesAllowed);

    std::string getInfo() const;
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // ETC1 and S3TC textures are never uploaded compressed on this platform.
    bool supportsETC() const { return false; }
    bool supportsS3TC() const { return false; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsVertexArrayObject() const { return _supportsShareableVAO; }
    bool supportsMapBuffer() const { return true; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    int getMaxDirectionalLightsInShader() const { return _maxDirLightInShader; }
    int getMaxPointLightsInShader() const { return _maxPointLightInShader; }
    int getMaxSpotLightsInShader() const { return _maxSpotLightInShader; }
    int getAnimate3DQuality() const { return _animate3DQuality; }

protected:
    Configuration();

private:
    bool checkForGLExtension(const char* name) const;
    void setBool(const char* key, bool& field, bool value);

    int _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    const char* _glExtensions = nullptr;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    int _animate3DQuality = 1;
    ValueMap _valueDict;
};

} // namespace ember
