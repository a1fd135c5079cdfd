/*
 * Declares a singleton that holds armature, animation and texture data in three separate maps and
 * keeps a record per data file beside them. The add calls take an id, an object and, if wanted,
 * the path of a data file. The layout reader of armature nodes hands a file's full path to
 * addArmatureFileInfo before it initialises its armature.
 */
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/Map.h"
#include "ember/core/Ref.h"
#include "ember/editor-support/armature/ArmatureDatas.h"

namespace studio {

// What one armature data file brought in, so that it can all be unloaded again.
struct ConfigFileRecord {
    // The lists hold names only, so a record does not keep the listed objects alive.
    std::vector<std::string> plistFiles;
    std::vector<std::string> armatures;
    std::vector<std::string> animations;
    std::vector<std::string> textures;
};

// The process-wide store of loaded skeletons, animations and texture records by name.
class ArmatureDataManager : public ember::Ref {
public:
    static ArmatureDataManager* getInstance();
    // Drops the store; for tests and shutdown.
    static void destroyInstance();

    ~ArmatureDataManager() override;
    virtual bool init();

    void addArmatureFileInfo(const std::string& configFilePath);
    virtual void removeArmatureFileInfo(const std::string& configFilePath);
    void registerConfigFile(const std::string& configFilePath);

    void addArmatureData(const std::string& id, ArmatureData* armatureData, const std::string& configFilePath = "");
    ArmatureData* getArmatureData(const std::string& id);
    void removeArmatureData(const std::string& id);

    void addAnimationData(const std::string& id, AnimationData* animationData, const std::string& configFilePath = "");
    AnimationData* getAnimationData(const std::string& id);
    void removeAnimationData(const std::string& id);

    void addTextureData(const std::string& id, TextureData* textureData, const std::string& configFilePath = "");
    TextureData* getTextureData(const std::string& id);
    void removeTextureData(const std::string& id);

    void addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                                const std::string& configFilePath = "");

    bool isAutoLoadSpriteFile() const { return _autoLoadSpriteFile; }

    // These three return the live maps by reference, so copy the ids out before a loop that adds
    // or removes entries.
    const ember::RefMap<ArmatureData*>& getArmatureDatas() const { return _armatures; }
    const ember::RefMap<AnimationData*>& getAnimationDatas() const { return _animations; }
    const ember::RefMap<TextureData*>& getTextureDatas() const { return _textures; }
    const ConfigFileRecord* getConfigRecord(const std::string& configFilePath) const;

private:
    static ArmatureDataManager* s_manager;
    // Private, so code outside the class has to go through getInstance and cannot make a second
    // manager.
    ArmatureDataManager() = default;

    // Separate maps let one id name an armature, an animation and a texture at once without a
    // clash.
    ember::RefMap<ArmatureData*> _armatures;
    ember::RefMap<AnimationData*> _animations;
    ember::RefMap<TextureData*> _textures;
    bool _autoLoadSpriteFile = false;
    // Keys are compared as plain text, so two spellings of the same path count as two files.
    std::unordered_map<std::string, ConfigFileRecord> _configRecords;
};

} // namespace studio
