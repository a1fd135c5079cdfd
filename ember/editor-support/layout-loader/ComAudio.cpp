/*
 * A component that plays one sound through the engine's shared audio player. serialize reads
 * legacy data, either JSON or positional nodes, into a LegacyFields, and the class name found
 * there decides between background music, which starts at once, and an effect, which is only
 * preloaded. start plays the stored file as an effect and keeps its id for stop.
 */
#include "ember/editor-support/layout-loader/ComAudio.h"

#include <cstdlib>
#include <new>

#include <rapidjson/document.h>

#include "ember/audio/SimpleAudioEngine.h"
#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/LegacySceneData.h"
#include "ember/platform/FileUtils.h"

namespace studio {

using ember::simpleaudio::SimpleAudioEngine;

const char* const ComAudio::COMPONENT_NAME = "EMComAudio";

namespace {

const char* const kBackgroundAudio = "EMBackgroundAudio";

// The value of child `index` of a legacy component, nullptr when the component has no such child.
const char* childValue(const LegacySceneData& data, int index) {
    // Optional trailing children may be absent, so a short list gives nullptr instead of a read
    // past its end.
    if (index >= data.nodeCount) return nullptr;
    return data.nodes[index].getValue(data.loader);
}

} // namespace

ComAudio* ComAudio::create() {
    auto* component = new (std::nothrow) ComAudio();
    if (!component) return nullptr;
    if (!component->init()) {
        // The component is not yet in the autorelease pool here, so it has to be deleted by hand.
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

ember::Ref* ComAudio::createInstance() { return create(); }

// A starting name only; serialize replaces it once the legacy fields have been read.
ComAudio::ComAudio() { _name = COMPONENT_NAME; }

// The engine has one shared set of sounds: leaving stops all of them, not only ours.
void ComAudio::onExit() {
    SimpleAudioEngine::getInstance()->stopBackgroundMusic(true);
    SimpleAudioEngine::getInstance()->stopAllEffects();
}

void ComAudio::onRemove() {
    SimpleAudioEngine::getInstance()->stopBackgroundMusic(true);
    SimpleAudioEngine::getInstance()->stopAllEffects();
}

// The returned text is put into the log line "legacy scene data with %s", so it must read as a
// noun phrase. On failure the fields may be partly filled, and serialize does not use them.
const char* ComAudio::readLegacyJson(const rapidjson::Value& json, LegacyFields& fields) {
    JsonDictionaryHelper* helper = JsonDictionaryHelper::getInstance();
    const char* className = helper->getStringValue(json, "classname");
    if (!className) return "no \"classname\"";
    fields.className = className;
    if (const char* name = helper->getStringValue(json, "name")) fields.name = name;
    const rapidjson::Value& fileData = helper->getSubDictionary(json, "fileData");
    if (!helper->isNonNull(fileData)) return "no \"fileData\"";
    const char* path = helper->getStringValue(fileData, "path");
    if (!path) return "no \"path\" in \"fileData\"";
    // The fallback of -1 means a missing type is refused, not taken for 0.
    if (helper->getIntValue(fileData, "resourceType", -1) != 0) return "a \"resourceType\" other than 0";
    fields.path = path;
    fields.loop = helper->getIntValue(json, "loop") != 0;
    return nullptr;
}

// Children by position: 1 class name, 2 name, 4 file data (0 path, 2 resource type), 5 loop.
const char* ComAudio::readLegacyNodes(const LegacySceneData& data, LegacyFields& fields) {
    const char* className = childValue(data, 1);
    if (!className || !*className) return "no class name";
    fields.className = className;
    if (const char* name = childValue(data, 2)) fields.name = name;
    if (data.nodeCount <= 4) return "no file data";
    BinaryLayoutNode& fileNode = data.nodes[4];
    // Wrapping the file node's children in a LegacySceneData lets childValue do the same bounds
    // check on them.
    const LegacySceneData file{nullptr, fileNode.getChildren(data.loader), fileNode.getChildCount(data.loader),
                               data.loader};
    const char* path = childValue(file, 0);
    if (!path) return "no path in the file data";
    const char* resourceType = childValue(file, 2);
    if (!resourceType || std::atoi(resourceType) != 0) return "a resource type other than 0";
    fields.path = path;
    // Loop is optional: with exactly five children, index 5 is absent and the sound does not loop.
    const char* loop = childValue(data, 5);
    fields.loop = loop && std::atoi(loop) != 0;
    return nullptr;
}

bool ComAudio::serialize(void* data) {
    const auto* scene = static_cast<const LegacySceneData*>(data);
    LegacyFields fields;
    const char* fault = "no scene data";
    // JSON wins when both forms are present; nodes also need their loader, as their values are
    // read through it.
    if (scene && scene->json)
        fault = readLegacyJson(*scene->json, fields);
    else if (scene && scene->nodes && scene->loader)
        fault = readLegacyNodes(*scene, fields);
    if (fault) {
        ember::log("ComAudio: legacy scene data with %s; no sound", fault);
        return false;
    }

    // The name is set before the path and class are checked, so it changes even when the call then
    // returns false.
    setName(fields.name.empty() ? fields.className : fields.name);
    if (fields.path.empty()) return false;
    const std::string fullPath = ember::FileUtils::getInstance()->fullPathForFilename(fields.path);
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    if (fields.className == kBackgroundAudio) {
        audio->preloadBackgroundMusic(fullPath.c_str());
        _filePath = fullPath;
        _loop = fields.loop;
        // Background music plays as soon as it is read, without waiting for start.
        audio->playBackgroundMusic(fullPath.c_str(), _loop);
        return true;
    }
    if (fields.className == COMPONENT_NAME) {
        audio->preloadEffect(fullPath.c_str());
        _filePath = fullPath;
        // An effect never loops after legacy loading, whatever the data says; setLoop can change
        // that later.
        _loop = false;
        return true;
    }
    ember::log("ComAudio: legacy scene class %s is no sound", fields.className.c_str());
    return false;
}

// Only sounds begun here have their id kept, so stop does not reach one begun by calling
// playEffect directly.
void ComAudio::start() { _startedSoundId = playEffect(); }

void ComAudio::stop() { SimpleAudioEngine::getInstance()->stopEffect(_startedSoundId); }

unsigned int ComAudio::playEffect() {
    return SimpleAudioEngine::getInstance()->playEffect(_filePath.c_str(), _loop, 1.0f, 0.0f, 1.0f);
}

} // namespace studio
