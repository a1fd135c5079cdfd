/*
 * Holds an extra reference on each frame a sprite sheet names, so the frames survive a purge of
 * the shared cache. Adding a sheet loads it into the cache and then retains its frames; removing
 * it undoes both.
 */
#include "ember/editor-support/armature/SpriteSheetRegistry.h"

#include "ember/core/Value.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"

namespace studio {

SpriteSheetRegistry* SpriteSheetRegistry::getInstance() {
    static SpriteSheetRegistry* registry = new SpriteSheetRegistry();
    return registry;
}

void SpriteSheetRegistry::addSpriteFramesFromFile(const std::string& plistPath, const std::string& imagePath) {
    // The cache has to be filled first, because retainFrames looks the frames up there by name.
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plistPath, imagePath);
    retainFrames(plistPath);
}

void SpriteSheetRegistry::removeSpriteFramesFromFile(const std::string& plistPath) {
    ember::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plistPath);
    releaseFrames(plistPath);
}

void SpriteSheetRegistry::retainFrames(const std::string& plistPath) {
    // A sheet is retained once however often it is added, so a single release drops it.
    if (_sheets.count(plistPath)) return;
    auto* files = ember::FileUtils::getInstance();
    const ember::ValueMap sheet = files->getValueMapFromFile(files->fullPathForFilename(plistPath));
    std::vector<ember::SpriteFrame*> frames;
    // A sheet without a frame list keeps nothing.
    auto it = sheet.find("frames");
    if (it != sheet.end() && it->second.getType() == ember::Value::Type::MAP) {
        auto* cache = ember::SpriteFrameCache::getInstance();
        for (const auto& entry : it->second.asValueMap()) {
            ember::SpriteFrame* frame = cache->getSpriteFrameByName(entry.first);
            // A name the cache does not know is stored as null, which releaseFrames skips.
            if (frame) frame->retain();
            frames.push_back(frame);
        }
    }
    // Stored even when empty, so isRegistered answers true and the file is not read again.
    _sheets.emplace(plistPath, std::move(frames));
}

void SpriteSheetRegistry::releaseFrames(const std::string& plistPath) {
    auto it = _sheets.find(plistPath);
    if (it == _sheets.end()) return;
    for (ember::SpriteFrame* frame : it->second)
        if (frame) frame->release();
    _sheets.erase(it);
}

} // namespace studio
