/*
 * Keeps animations by name in one shared object and fills it from property lists.
 * addAnimationsWithFile reads the file, addAnimationsWithDictionary loads the sprite sheets it
 * lists and picks a parser by format number, and the parser builds the frames and registers the
 * result through addAnimation. The parsers find pictures by name in SpriteFrameCache, so the
 * sheets must be loaded first. Entries of the wrong type are skipped and the others still load.
 */
#include "ember/scene/AnimationCache.h"

#include <new>

#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Animation.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"

namespace ember {

AnimationCache* AnimationCache::s_sharedCache = nullptr;

// The object is built at the first call; the result is null when that allocation fails.
AnimationCache* AnimationCache::getInstance() {
    if (!s_sharedCache) {
        s_sharedCache = new (std::nothrow) AnimationCache();
        if (s_sharedCache) s_sharedCache->init();
    }
    return s_sharedCache;
}

void AnimationCache::destroyInstance() { safeRelease(s_sharedCache); }

AnimationCache::~AnimationCache() { _animations.clear(); }

bool AnimationCache::init() {
    // A starting capacity, not a limit on the number of animations.
    _animations.reserve(20);
    return true;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    // Ignoring null lets parseVersion1 pass on the result of Animation::create unchecked.
    if (!animation) return;
    _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name) { _animations.erase(name); }

Animation* AnimationCache::getAnimation(const std::string& name) const { return _animations.at(name); }

void AnimationCache::addAnimationsWithFile(const std::string& plist) {
    if (plist.empty()) {
        log("%s error:file name is empty!", "addAnimationsWithFile");
        return;
    }
    // A damaged file is named by the reader; a missing one here.
    if (!FileUtils::getInstance()->isFileExist(plist)) {
        logFileFault(plist, "AnimationCache::addAnimationsWithFile error:%s not exist!", plist.c_str());
        return;
    }
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(plist);
    // The file name goes along because the sheet paths inside the list are resolved against it.
    addAnimationsWithDictionary(dictionary, plist);
}

void AnimationCache::addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist) {
    const Value* animations = findValue(dictionary, "animations");
    // Without a dictionary of animations there is nothing to read.
    if (!animations || animations->getType() != Value::Type::MAP) return;

    // A list without a properties dictionary counts as format 1.
    int version = 1;
    const Value* properties = findValue(dictionary, "properties");
    if (properties && properties->getType() == Value::Type::MAP) {
        const ValueMap& props = properties->asValueMap();
        const Value* format = findValue(props, "format");
        // Properties without a format give 0, which matches neither parser: the sheets are still
        // loaded, but no animation is.
        version = format ? format->asInt() : 0;
        const Value* sheets = findValue(props, "spritesheets");
        if (sheets && sheets->getType() == Value::Type::VECTOR) {
            FileUtils* files = FileUtils::getInstance();
            for (const Value& sheet : sheets->asValueVector()) {
                // This has to happen before parsing, since a frame name that is not yet in the
                // cache makes the parser drop that frame.
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                    files->fullPathFromRelativeFile(sheet.asString(), plist));
            }
        }
    }

    if (version == 1)
        parseVersion1(animations->asValueMap());
    else if (version == 2)
        parseVersion2(animations->asValueMap());
}

// Format 1 gives a plain list of frame names and one delay for all of them. A missing delay counts
// as 0, which makes a pass of no length.
void AnimationCache::parseVersion1(const ValueMap& animations) {
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& entry : animations) {
        if (entry.second.getType() != Value::Type::MAP) continue;
        const ValueMap& animationDict = entry.second.asValueMap();
        const Value* names = findValue(animationDict, "frames");
        if (!names || names->getType() != Value::Type::VECTOR || names->asValueVector().empty()) continue;
        const Value* delayValue = findValue(animationDict, "delay");
        const float delay = delayValue ? delayValue->asFloat() : 0.0f;

        Vector<AnimationFrame*> frames(names->asValueVector().size());
        for (const Value& name : names->asValueVector()) {
            SpriteFrame* spriteFrame = frameCache->getSpriteFrameByName(name.asString());
            // An unknown name is left out and the later frames move up: 5 names at 0.2 seconds
            // last 1 second, but with one unknown they last 0.8.
            if (!spriteFrame) continue;
            // With one unit per frame, the entry's delay is directly the seconds per frame.
            if (AnimationFrame* frame = AnimationFrame::create(spriteFrame, 1.0f, ValueMap())) frames.pushBack(frame);
        }
        // When no name was found, nothing is registered, and an animation already stored under
        // that name stays.
        if (frames.empty()) continue;
        addAnimation(Animation::create(frames, delay, 1), entry.first);
    }
}

// Format 2 describes frames one by one with their own delay units and optional notification, and
// adds loops and the restore flag for the whole animation.
void AnimationCache::parseVersion2(const ValueMap& animations) {
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& entry : animations) {
        if (entry.second.getType() != Value::Type::MAP) continue;
        const ValueMap& animationDict = entry.second.asValueMap();
        const Value* loopsValue = findValue(animationDict, "loops");
        const Value* restoreValue = findValue(animationDict, "restoreOriginalFrame");
        const bool restore = restoreValue ? restoreValue->asBool() : false;
        const Value* entries = findValue(animationDict, "frames");
        if (!entries || entries->getType() != Value::Type::VECTOR || entries->asValueVector().empty()) continue;

        Vector<AnimationFrame*> frames(entries->asValueVector().size());
        for (const Value& item : entries->asValueVector()) {
            if (item.getType() != Value::Type::MAP) continue;
            const ValueMap& frameDict = item.asValueMap();
            const Value* nameValue = findValue(frameDict, "spriteframe");
            SpriteFrame* spriteFrame = frameCache->getSpriteFrameByName(nameValue ? nameValue->asString() : "");
            if (!spriteFrame) continue;
            const Value* unitsValue = findValue(frameDict, "delayUnits");
            // A frame of 0 units starts at the same split time as the one after it, so Animate
            // passes over both in the same update.
            const float units = unitsValue ? unitsValue->asFloat() : 0.0f;
            const Value* notification = findValue(frameDict, "notification");
            // The notification dictionary becomes the frame's user information, which makes
            // Animate send its event; an empty map keeps the frame silent.
            const ValueMap userInfo =
                notification && notification->getType() == Value::Type::MAP ? notification->asValueMap() : ValueMap();
            if (AnimationFrame* frame = AnimationFrame::create(spriteFrame, units, userInfo)) frames.pushBack(frame);
        }

        const Value* perUnitValue = findValue(animationDict, "delayPerUnit");
        const float delayPerUnit = perUnitValue ? perUnitValue->asFloat() : 0.0f;
        // A missing loop count means one pass. With units 1, 2 and 1, delayPerUnit 0.1 and loops
        // 3, a pass lasts 0.4 seconds and the action 1.2.
        const unsigned int loops = loopsValue ? static_cast<unsigned int>(loopsValue->asInt()) : 1u;
        Animation* animation = Animation::create(frames, delayPerUnit, loops);
        if (!animation) continue;
        animation->setRestoreOriginalFrame(restore);
        addAnimation(animation, entry.first);
    }
}

} // namespace ember
