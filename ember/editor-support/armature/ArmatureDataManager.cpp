/*
 * Keeps armature, animation and texture data by id and remembers which config file brought in each
 * entry. The add methods take the config path with the data and note the id in that file's record;
 * removeArmatureFileInfo walks the record to take the same entries out again. Reading files is
 * left to DataReaderHelper and sprite frames to SpriteSheetRegistry. Callers share one instance,
 * made on first use.
 */
#include "ember/editor-support/armature/ArmatureDataManager.h"

#include <new>

#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/DataReaderHelper.h"
#include "ember/editor-support/armature/SpriteSheetRegistry.h"

namespace studio {

ArmatureDataManager* ArmatureDataManager::s_manager = nullptr;

// Returns null if the allocation or init fails. The pointer stays null in that case, so the next
// call tries again.
ArmatureDataManager* ArmatureDataManager::getInstance() {
    if (!s_manager) {
        s_manager = new (std::nothrow) ArmatureDataManager();
        if (s_manager && !s_manager->init()) {
            delete s_manager;
            s_manager = nullptr;
        }
    }
    return s_manager;
}

void ArmatureDataManager::destroyInstance() {
    // Releases instead of deleting, so an instance that someone else has retained lives on, while
    // the next getInstance call makes a new one.
    if (s_manager) s_manager->release();
    s_manager = nullptr;
}

ArmatureDataManager::~ArmatureDataManager() {
    // The test matters when an old instance outlives destroyInstance: its late destruction must
    // not clear the pointer to a newer one.
    if (s_manager == this) s_manager = nullptr;
}

bool ArmatureDataManager::init() {
    _armatures.clear();
    _animations.clear();
    _textures.clear();
    return true;
}

void ArmatureDataManager::registerConfigFile(const std::string& configFilePath) {
    // emplace leaves an existing record alone, so registering a path again does not lose the ids
    // already noted under it.
    _configRecords.emplace(configFilePath, ConfigFileRecord());
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& configFilePath) {
    registerConfigFile(configFilePath);
    _autoLoadSpriteFile = true;
    DataReaderHelper::getInstance()->addDataFromFile(configFilePath);
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& configFilePath) {
    // Works on a copy of the record. For an unknown path the lookup creates an empty record, the
    // loops do nothing and the erase below takes it out again.
    ConfigFileRecord record = _configRecords[configFilePath];
    for (const std::string& name : record.armatures) removeArmatureData(name);
    for (const std::string& name : record.animations) removeAnimationData(name);
    for (const std::string& name : record.textures) removeTextureData(name);
    for (const std::string& sheet : record.plistFiles)
        SpriteSheetRegistry::getInstance()->removeSpriteFramesFromFile(sheet);
    _configRecords.erase(configFilePath);
    // The reader is told as well, since it keeps its own note of config files apart from the
    // records here.
    DataReaderHelper::getInstance()->removeConfigFile(configFilePath);
}

const ConfigFileRecord* ArmatureDataManager::getConfigRecord(const std::string& configFilePath) const {
    auto it = _configRecords.find(configFilePath);
    // Points at the stored record itself, so it must not be kept past removeArmatureFileInfo for
    // the same path.
    return it == _configRecords.end() ? nullptr : &it->second;
}

void ArmatureDataManager::addArmatureData(const std::string& id, ArmatureData* armatureData,
                                          const std::string& configFilePath) {
    // The lookup creates the record if the path was not registered, so data added directly can
    // still be removed by its file.
    _configRecords[configFilePath].armatures.push_back(id);
    _armatures.insert(id, armatureData);
}

ArmatureData* ArmatureDataManager::getArmatureData(const std::string& id) { return _armatures.at(id); }
void ArmatureDataManager::removeArmatureData(const std::string& id) { _armatures.erase(id); }

void ArmatureDataManager::addAnimationData(const std::string& id, AnimationData* animationData,
                                           const std::string& configFilePath) {
    _configRecords[configFilePath].animations.push_back(id);
    _animations.insert(id, animationData);
}

AnimationData* ArmatureDataManager::getAnimationData(const std::string& id) { return _animations.at(id); }
void ArmatureDataManager::removeAnimationData(const std::string& id) { _animations.erase(id); }

void ArmatureDataManager::addTextureData(const std::string& id, TextureData* textureData,
                                         const std::string& configFilePath) {
    _configRecords[configFilePath].textures.push_back(id);
    _textures.insert(id, textureData);
}

TextureData* ArmatureDataManager::getTextureData(const std::string& id) { return _textures.at(id); }
void ArmatureDataManager::removeTextureData(const std::string& id) { _textures.erase(id); }

void ArmatureDataManager::addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                                                 const std::string& configFilePath) {
    // The sheet is noted by its plist path, the same key removeArmatureFileInfo passes to the
    // registry; the image path is not kept here.
    _configRecords[configFilePath].plistFiles.push_back(plistPath);
    SpriteSheetRegistry::getInstance()->addSpriteFramesFromFile(plistPath, imagePath);
}

} // namespace studio
