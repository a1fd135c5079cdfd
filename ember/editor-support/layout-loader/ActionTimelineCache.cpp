/*
 * Loads animation actions from binary or JSON layouts and keeps one per file name. A load asks the
 * cache first; otherwise it builds the action, its timelines and their frames and stores the
 * result, and the create methods return a clone of it. Both formats share one map, so a name
 * loaded from one is also found by the other. Binary timelines choose a frame loader from the
 * property name in a fixed chain, while JSON timelines look theirs up by frame type.
 */
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"

#include <map>

#include <rapidjson/document.h>

#include "ember/core/Data.h"
#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/Frame.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"
#include "ember/platform/FileUtils.h"

namespace studio {
namespace timeline {

namespace {

// As deep as the layout loader allows: node trees nest tables.
constexpr flatbuffers::uoffset_t kMaxTableDepth = 256;

// Every typed frame table starts with the frame index and the tween flag.
template <class Table>
Frame* withCommon(Frame* frame, const Table* table) {
    // A template because the generated tables offer the same accessors but are distinct types.
    frame->setFrameIndex(static_cast<unsigned int>(table->frameIndex()));
    frame->setTween(table->tween());
    return frame;
}

} // namespace

ActionTimelineCache* ActionTimelineCache::getInstance() {
    // Created on the first call and not deleted, so no destructor touches cached actions while the
    // program shuts down.
    static ActionTimelineCache* instance = new ActionTimelineCache();
    return instance;
}

ActionTimelineCache::ActionTimelineCache() {
    _frameLoaders.max_load_factor(1.0f);
    _animationActions.max_load_factor(1.0f);
}

void ActionTimelineCache::storeAction(const std::string& fileName, ActionTimeline* action) {
    if (!action) return;
    // Retaining before the release below matters when the same action is stored again under its
    // name: a count of 1 goes to 2 and back to 1, while the other order would free it and leave a
    // dead pointer in the map.
    action->retain();
    auto it = _animationActions.find(fileName);
    if (it != _animationActions.end()) {
        it->second->release();
        _animationActions.erase(it);
    }
    _animationActions.emplace(fileName, action);
}

ActionTimeline* ActionTimelineCache::createActionFromBinary(const ember::Data& data, const std::string& fileName) {
    ActionTimeline* action = loadActionFromBinary(data, fileName);
    // The cached action stays a pattern; a clone has its own time, frame and target, so two users
    // of one file can play independently.
    return action ? action->clone() : nullptr;
}

// Returns the cache's own action, so changing its duration, speed or timelines would show in later
// clones. A known name is answered before the data is looked at. Failed loads are not stored, so
// the next call tries again.
ActionTimeline* ActionTimelineCache::loadActionFromBinary(const ember::Data& data, const std::string& fileName) {
    auto it = _animationActions.find(fileName);
    if (it != _animationActions.end()) return it->second;

    if (data.isNull()) {
        ember::log("ActionTimelineCache: %s has no data", fileName.c_str());
        return nullptr;
    }
    ActionTimeline* action = buildActionFromBinary(data.getBytes(), static_cast<size_t>(data.getSize()));
    if (!action) {
        ember::log("ActionTimelineCache: %s is not a valid binary layout (truncated or corrupt)", fileName.c_str());
        return nullptr;
    }
    storeAction(fileName, action);
    return action;
}

// The action comes back autoreleased and has to be retained, as storeAction does, to outlive the
// current pool. Names are copied out as strings, so the bytes need to live only for the length of
// the call.
ActionTimeline* ActionTimelineCache::buildActionFromBinary(const unsigned char* bytes, size_t size) {
    if (!bytes || size == 0) return nullptr;
    // Read in place: every offset followed below must be checked first.
    flatbuffers::Verifier verifier(bytes, size, kMaxTableDepth);
    // The null argument means that no file identifier is compared, only the structure is checked.
    // GetRoot does no checking of its own, so it must come after this test.
    if (!verifier.VerifyBuffer<LybParseBinary>(nullptr)) return nullptr;
    const LybParseBinary* root = flatbuffers::GetRoot<LybParseBinary>(bytes);

    ActionTimeline* action = ActionTimeline::create();
    if (!action) return nullptr;
    // Without an action table every field reads as its default.
    const LybNodeAction* nodeAction = root->action();
    // Without a table the duration is 0, and ActionTimeline::step returns at once for that, so
    // such an action does not move.
    action->setDuration(nodeAction ? nodeAction->duration() : 0);
    action->setTimeSpeed(nodeAction ? nodeAction->speed() : 0.0f);

    if (auto* infos = root->animationList()) {
        for (const LybAnimationInfo* info : *infos) {
            // A range without a name could not be played by name, and reading the missing string
            // would follow a null pointer.
            if (!info || !info->name()) continue;
            action->addAnimationInfo(AnimationInfo(info->name()->str(), info->startIndex(), info->endIndex()));
        }
    }

    if (auto* timelines = nodeAction ? nodeAction->timelines() : nullptr) {
        // Grouped by property name; equal names keep their file order.
        std::multimap<std::string, Timeline*> byProperty;
        // This grouping, not the file, sets the order of playback: Scale, Alpha, Position, Alpha
        // is added as both Alpha timelines, then Position, then Scale. A clone sorts by action tag
        // first and keeps this order within a tag.
        for (const LybTimeline* table : *timelines) {
            if (!table) continue;
            // A non-null timeline also proves that the property string is present, so it is read
            // again without a test.
            if (Timeline* timeline = loadTimelineFromBinary(table))
                byProperty.emplace(table->property()->str(), timeline);
        }
        for (const auto& entry : byProperty) action->addTimeline(entry.second);
    }
    return action;
}

// A missing or empty property gives null and the caller drops the timeline. An unknown property
// still gives a timeline, but one without frames, whereas the JSON path refuses an unknown frame
// type. The table itself must not be null.
Timeline* ActionTimelineCache::loadTimelineFromBinary(const LybTimeline* table) {
    if (!table->property() || table->property()->size() == 0) return nullptr;
    const std::string property = table->property()->str();

    Timeline* timeline = Timeline::create();
    if (!timeline) return nullptr;
    timeline->setActionTag(table->actionTag());

    auto* frames = table->frames();
    if (!frames) return timeline;
    for (const LybFrame* entry : *frames) {
        if (!entry) continue;
        Frame* frame = nullptr;
        // The property decides both the frame class and the field to read. Some fields serve
        // several properties: scaleFrame is used for Scale, RotationSkew and AnchorPoint, and
        // intFrame for Alpha and ZOrder. If the expected field is absent, frame stays null and
        // just this entry is skipped.
        if (property == "VisibleForFrame") {
            if (entry->boolFrame()) frame = loadVisibleFrame(entry->boolFrame());
        } else if (property == "Position") {
            if (entry->pointFrame()) frame = loadPositionFrame(entry->pointFrame());
        } else if (property == "Scale") {
            if (entry->scaleFrame()) frame = loadScaleFrame(entry->scaleFrame());
        } else if (property == "RotationSkew") {
            if (entry->scaleFrame()) frame = loadRotationSkewFrame(entry->scaleFrame());
        } else if (property == "CColor") {
            if (entry->colorFrame()) frame = loadColorFrame(entry->colorFrame());
        } else if (property == "FrameEvent") {
            if (entry->eventFrame()) frame = loadEventFrame(entry->eventFrame());
        } else if (property == "FileData") {
            if (entry->textureFrame()) frame = loadTextureFrame(entry->textureFrame());
        } else if (property == "Alpha") {
            if (entry->intFrame()) frame = loadAlphaFrame(entry->intFrame());
        } else if (property == "AnchorPoint") {
            if (entry->scaleFrame()) frame = loadAnchorPointFrame(entry->scaleFrame());
        } else if (property == "ZOrder") {
            if (entry->intFrame()) frame = loadZOrderFrame(entry->intFrame());
        } else if (property == "ActionValue") {
            if (entry->innerActionFrame()) frame = loadInnerActionFrame(entry->innerActionFrame());
        } else if (property == "BlendFunc") {
            if (entry->blendFrame()) frame = loadBlendFrame(entry->blendFrame());
        }
        if (frame) timeline->addFrame(frame);
    }
    return timeline;
}

// Without a table the frame keeps its own easing defaults, and without points only the type is
// set. Points are flattened into pairs: (0.2, 0.1) and (0.8, 0.9) become 0.2, 0.1, 0.8, 0.9, so
// the list has an even length.
void ActionTimelineCache::loadEasingData(Frame* frame, const LybEasingData* table) {
    if (!frame || !table) return;
    frame->setTweenType(table->type());
    if (auto* points = table->points()) {
        std::vector<float> params;
        params.reserve(points->size() * 2);
        for (const LybVec2* point : *points) {
            params.push_back(point->x());
            params.push_back(point->y());
        }
        frame->setEasingParams(params);
    }
}

Frame* ActionTimelineCache::loadVisibleFrame(const LybBoolFrame* table) {
    VisibleFrame* frame = VisibleFrame::create();
    if (!frame) return nullptr;
    frame->setVisible(table->value());
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadPositionFrame(const LybPointFrame* table) {
    const LybVec2* position = table->position();
    // Creating the frame only when there is a position lets one null test cover both a missing
    // value and a failed create. The scale, skew, color, anchor and texture loaders use the same
    // form.
    PositionFrame* frame = position ? PositionFrame::create() : nullptr;
    if (!frame) return nullptr;
    frame->setPosition(ember::Vec2(position->x(), position->y()));
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadScaleFrame(const LybScaleFrame* table) {
    const LybVec2* scale = table->scale();
    ScaleFrame* frame = scale ? ScaleFrame::create() : nullptr;
    if (!frame) return nullptr;
    frame->setScaleX(scale->x());
    frame->setScaleY(scale->y());
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

// Skew travels in the scale field of the table type that Scale uses, so x and y are skews here,
// not sizes.
Frame* ActionTimelineCache::loadRotationSkewFrame(const LybScaleFrame* table) {
    const LybVec2* skew = table->scale();
    RotationSkewFrame* frame = skew ? RotationSkewFrame::create() : nullptr;
    if (!frame) return nullptr;
    frame->setSkewX(skew->x());
    frame->setSkewY(skew->y());
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadColorFrame(const LybColorFrame* table) {
    const LybColor* color = table->color();
    ColorFrame* frame = color ? ColorFrame::create() : nullptr;
    if (!frame) return nullptr;
    frame->setColor(ember::Color3B{color->r(), color->g(), color->b()});
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadEventFrame(const LybEventFrame* table) {
    if (!table->value()) return nullptr;
    EventFrame* frame = EventFrame::create();
    if (!frame) return nullptr;
    // An empty event name still yields a frame, with its event left unset, while a missing string
    // yields none.
    if (table->value()->size() > 0) frame->setEvent(table->value()->str());
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

// A resource that cannot be found does not drop the frame, which stays at its index with an empty
// texture name. Type 0 is a file, resolved to a full path at load time; type 1 is accepted only if
// its plist exists. Other types leave the name empty too.
Frame* ActionTimelineCache::loadTextureFrame(const LybTextureFrame* table) {
    const LybResourceData* resource = table->textureFile();
    TextureFrame* frame = resource ? TextureFrame::create() : nullptr;
    if (!frame) return nullptr;

    ember::FileUtils* files = ember::FileUtils::getInstance();
    const std::string path = resource->path() ? resource->path()->str() : std::string();
    std::string textureName;
    if (resource->resourceType() == 0) {
        if (!path.empty() && files->isFileExist(path)) textureName = files->fullPathForFilename(path);
    } else if (resource->resourceType() == 1) {
        // A sprite frame: the name stays as written; the sheet is loaded elsewhere.
        const std::string plist = resource->plistFile() ? resource->plistFile()->str() : std::string();
        if (!plist.empty() && files->isFileExist(plist)) textureName = path;
    }
    frame->setTextureName(textureName);
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadAlphaFrame(const LybIntFrame* table) {
    AlphaFrame* frame = AlphaFrame::create();
    if (!frame) return nullptr;
    // The mask keeps the low eight bits, so values wrap and are not clamped: 255 stays 255, 256
    // becomes 0 and 300 becomes 44.
    frame->setAlpha(static_cast<uint8_t>(table->value() & 0xff));
    withCommon(frame, table);
    return frame;
}

Frame* ActionTimelineCache::loadAnchorPointFrame(const LybScaleFrame* table) {
    const LybVec2* anchor = table->scale();
    AnchorPointFrame* frame = anchor ? AnchorPointFrame::create() : nullptr;
    if (!frame) return nullptr;
    frame->setAnchorPoint(ember::Vec2(anchor->x(), anchor->y()));
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadZOrderFrame(const LybIntFrame* table) {
    ZOrderFrame* frame = ZOrderFrame::create();
    if (!frame) return nullptr;
    frame->setZOrder(table->value());
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadInnerActionFrame(const LybInnerActionFrame* table) {
    // The frame is set to enter by name below, so a table without a name is refused; a present but
    // empty name is accepted.
    if (!table->currentAnimationName()) return nullptr;
    InnerActionFrame* frame = InnerActionFrame::create();
    if (!frame) return nullptr;
    frame->setInnerActionType(table->innerActionType());
    frame->setSingleFrameIndex(table->singleFrameIndex());
    frame->setEnterWithName(true);
    frame->setAnimationName(table->currentAnimationName()->str());
    withCommon(frame, table);
    loadEasingData(frame, table->easingData());
    return frame;
}

Frame* ActionTimelineCache::loadBlendFrame(const LybBlendFrame* table) {
    BlendFuncFrame* frame = BlendFuncFrame::create();
    if (!frame) return nullptr;
    // This pair applies when the table carries no blend function; one that is present replaces
    // both factors together.
    ember::BlendFunc blend{1, 771};
    if (const LybBlendFunc* func = table->blendFunc())
        blend = ember::BlendFunc{static_cast<uint32_t>(func->src()), static_cast<uint32_t>(func->dst())};
    frame->setBlendFunc(blend);
    withCommon(frame, table);
    return frame;
}

ActionTimeline* ActionTimelineCache::createActionFromJson(const std::string& fileName, const std::string& content) {
    ActionTimeline* action = loadActionFromJson(fileName, content);
    return action ? action->clone() : nullptr;
}

// Content is ignored for a name already stored. Invalid JSON returns before anything is stored, so
// a later call with the same name parses again.
ActionTimeline* ActionTimelineCache::loadActionFromJson(const std::string& fileName, const std::string& content) {
    auto it = _animationActions.find(fileName);
    if (it != _animationActions.end()) return it->second;

    rapidjson::Document document;
    document.Parse<0>(content.c_str(), content.size());
    if (document.HasParseError()) {
        ember::log("ActionTimelineCache: %s is not valid JSON (error %d at offset %u)", fileName.c_str(),
                   static_cast<int>(document.GetParseError()), static_cast<unsigned>(document.GetErrorOffset()));
        return nullptr;
    }

    ActionTimeline* action = ActionTimeline::create();
    if (!action) return nullptr;
    const JsonDictionaryHelper* json = JsonDictionaryHelper::getInstance();
    const rapidjson::Value& actionJson = json->getSubDictionary(document, "action");
    action->setDuration(json->getIntValue(actionJson, "duration", 0));
    // The default speed is 1 here, while the binary path gives 0 when it has no action table.
    action->setTimeSpeed(json->getFloatValue(actionJson, "speed", 1.0f));

    // A missing list counts as 0 entries and gives an action without timelines, which is cached
    // all the same. Timelines are added in file order, without the grouping by property of the
    // binary path.
    const int count = json->getArrayCount(actionJson, "timelines", 0);
    for (int i = 0; i < count; ++i) {
        const rapidjson::Value& timelineJson = json->getSubDictionaryAt(actionJson, "timelines", i);
        if (Timeline* timeline = loadTimelineFromJson(timelineJson)) action->addTimeline(timeline);
    }
    storeAction(fileName, action);
    return action;
}

Timeline* ActionTimelineCache::loadTimelineFromJson(const rapidjson::Value& timelineJson) {
    const JsonDictionaryHelper* json = JsonDictionaryHelper::getInstance();
    const char* frameType = json->getStringValue(timelineJson, "frameType", nullptr);
    if (!frameType) return nullptr;
    // One loader serves the whole timeline, since the type is written on the timeline and not on
    // its frames. Looking it up first means that no timeline is created for an unknown type.
    auto loader = _frameLoaders.find(frameType);
    if (loader == _frameLoaders.end() || !loader->second) return nullptr;

    Timeline* timeline = Timeline::create();
    if (!timeline) return nullptr;
    timeline->setActionTag(json->getIntValue(timelineJson, "actionTag", 0));
    const int count = json->getArrayCount(timelineJson, "frames", 0);
    for (int i = 0; i < count; ++i) {
        const rapidjson::Value& frameJson = json->getSubDictionaryAt(timelineJson, "frames", i);
        Frame* frame = loader->second(frameJson);
        if (!frame) continue;
        // Index and tween are set after the loader has run, so these values replace any it has
        // set.
        frame->setFrameIndex(static_cast<unsigned int>(json->getIntValue(frameJson, "frameIndex", 0)));
        frame->setTween(json->getBooleanValue(frameJson, "tween", false));
        timeline->addFrame(frame);
    }
    return timeline;
}

} // namespace timeline
} // namespace studio
