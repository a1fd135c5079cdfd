#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include <rapidjson/fwd.h>

namespace ember {
class Data;
}

namespace studio {

struct LybTimeline;
struct LybPointFrame;
struct LybScaleFrame;
struct LybColorFrame;
struct LybTextureFrame;
struct LybEventFrame;
struct LybIntFrame;
struct LybBoolFrame;
struct LybInnerActionFrame;
struct LybBlendFrame;
struct LybEasingData;

namespace timeline {

class ActionTimeline;
class Frame;
class Timeline;

// Decodes the animation of a layout file once per file name and hands out
// clones, so every caller gets its own play state. The cached actions never run.
class ActionTimelineCache {
public:
    using FrameLoader = std::function<Frame*(const rapidjson::Value&)>;

    static ActionTimelineCache* getInstance();

    // data is the whole .lyb file. Null (logged) when the buffer is no valid layout.
    ActionTimeline* createActionFromBinary(const ember::Data& data, const std::string& fileName);
    // The cached action itself, not a clone.
    ActionTimeline* loadActionFromBinary(const ember::Data& data, const std::string& fileName);

    // content is the file's JSON text. Null (logged) when it does not parse.
    ActionTimeline* createActionFromJson(const std::string& fileName, const std::string& content);
    ActionTimeline* loadActionFromJson(const std::string& fileName, const std::string& content);

    void storeAction(const std::string& fileName, ActionTimeline* action);

    // Builds an uncached action; null when the buffer fails verification.
    ActionTimeline* buildActionFromBinary(const unsigned char* bytes, size_t size);
    Timeline* loadTimelineFromBinary(const LybTimeline* table);
    Timeline* loadTimelineFromJson(const rapidjson::Value& json);

    // A frame table lacking a value the editor always writes gives null: the frame is skipped.
    Frame* loadVisibleFrame(const LybBoolFrame* table);
    Frame* loadPositionFrame(const LybPointFrame* table);
    Frame* loadScaleFrame(const LybScaleFrame* table);
    Frame* loadRotationSkewFrame(const LybScaleFrame* table);
    Frame* loadColorFrame(const LybColorFrame* table);
    Frame* loadEventFrame(const LybEventFrame* table);
    Frame* loadTextureFrame(const LybTextureFrame* table);
    Frame* loadAlphaFrame(const LybIntFrame* table);
    Frame* loadAnchorPointFrame(const LybScaleFrame* table);
    Frame* loadZOrderFrame(const LybIntFrame* table);
    Frame* loadInnerActionFrame(const LybInnerActionFrame* table);
    Frame* loadBlendFrame(const LybBlendFrame* table);
    void loadEasingData(Frame* frame, const LybEasingData* table);

private:
    ActionTimelineCache();

    std::unordered_map<std::string, FrameLoader> _frameLoaders;
    std::unordered_map<std::string, ActionTimeline*> _animationActions;
};

} // namespace timeline
} // namespace studio
