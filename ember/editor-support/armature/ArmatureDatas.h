/*
 * Defines the records in which skeleton and animation data is kept. An ArmatureData holds its
 * bones by name, and each bone lists the displays it can show. An AnimationData holds movements,
 * and each movement holds a track of key frames per bone name. BoneData and FrameData both derive
 * from BaseData, so rest values, key frames and working values share one layout and can be copied
 * into or subtracted from each other. TextureData and its contours stand apart from both trees.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/core/Map.h"
#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Vec2.h"

namespace studio {

// Data versions from which key-frame values are offsets from the bone's rest values.
constexpr float kVersionCombined = 0.3f;
// Tween type of a key frame that holds its values until the next one.
constexpr int kTweenNone = 10000;

// The numbers are spelled out because DisplayData stores the kind as a plain int.
enum class DisplayType : int { Sprite = 0, Armature = 1, Particle = 2, None = 3 };

// A transform-and-colour sample: bone rest values, key frames and a bone's working values.
class BaseData : public ember::Ref {
public:
    static BaseData* create();
    ~BaseData() override = default;

    virtual void copy(const BaseData* node);
    virtual void subtract(BaseData* from, BaseData* to, bool limit);
    virtual void setColor(const ember::Color4B& color);
    virtual ember::Color4B getColor();

    float x = 0, y = 0;
    int zOrder = 0;
    // Angles in radians; BaseData::subtract wraps them at half a turn when asked to.
    float skewX = 0, skewY = 0;
    float scaleX = 1, scaleY = 1;
    float tweenRotation = 0;
    bool hasColor = false;
    // Ints rather than bytes, because subtract stores differences here too: a step from 255 to 100
    // gives -155.
    int a = 255, r = 255, g = 255, b = 255;
};

class DisplayData : public ember::Ref {
public:
    static DisplayData* create();
    ~DisplayData() override = default;
    virtual void copy(DisplayData* displayData);

    // Starts as None; the constructors of the derived types set their own kind. Compare it with
    // int(DisplayType::Sprite) and the like.
    int displayType = int(DisplayType::None);
    std::string displayName;
};

class SpriteDisplayData : public DisplayData {
public:
    static SpriteDisplayData* create();
    SpriteDisplayData() { displayType = int(DisplayType::Sprite); }
    void copy(DisplayData* displayData) override;

    // Held by value, so it lives exactly as long as this object and must not be released on its
    // own.
    BaseData skinData;
};

class ArmatureDisplayData : public DisplayData {
public:
    static ArmatureDisplayData* create();
    ArmatureDisplayData() { displayType = int(DisplayType::Armature); }
};

class ParticleDisplayData : public DisplayData {
public:
    static ParticleDisplayData* create();
    ParticleDisplayData() { displayType = int(DisplayType::Particle); }
};

class BoneData : public BaseData {
public:
    static BoneData* create();
    virtual bool init() { return true; }
    void addDisplayData(DisplayData* displayData);
    DisplayData* getDisplayData(int index);

    std::string name;
    std::string parentName;
    // The position in this list is the index that getDisplayData takes, so reordering it changes
    // what an index shows.
    ember::RefVector<DisplayData*> displays;
};

class ArmatureData : public ember::Ref {
public:
    static ArmatureData* create();
    virtual bool init() { return true; }
    void addBoneData(BoneData* boneData);
    BoneData* getBoneData(const std::string& boneName);

    std::string name;
    ember::RefMap<BoneData*> bones;
    // The default lies below kVersionCombined, so key-frame values count as complete values unless
    // a higher version is set. Bone takes its own copy of this number in setArmature.
    float dataVersion = 0.1f;
};

class FrameData : public BaseData {
public:
    static FrameData* create();
    FrameData() = default;
    ~FrameData() override;
    // The destructor frees easingParams, so a member-wise copy would lead to the same array being
    // freed twice. Use copy() instead, which duplicates the array.
    FrameData(const FrameData&) = delete;
    FrameData& operator=(const FrameData&) = delete;
    void copy(const BaseData* baseData) override;

    int startFrame = 0;
    int duration = 1;
    int easing = 0;
    int easingParamCount = 0;
    // Owned array of easingParamCount floats, or null. It has to come from new[], because it is
    // freed with delete[].
    float* easingParams = nullptr;
    bool tweened = true;
    int displayIndex = 0;
    ember::BlendFunc blendFunc = ember::BlendFunc::ALPHA_PREMULTIPLIED;
    std::string eventName;
    std::string movementName;
    std::string soundName;
    std::string soundEffectName;
};

class MovementBoneData : public ember::Ref {
public:
    static MovementBoneData* create();
    virtual bool init() { return true; }
    void addFrameData(FrameData* frameData);
    // Callers pass an index below the frame count.
    FrameData* getFrameData(int index) { return frames.at(size_t(index)); }

    float delay = 0;
    float scale = 1;
    float duration = 0;
    std::string name;
    ember::RefVector<FrameData*> frames;
};

class MovementData : public ember::Ref {
public:
    static MovementData* create();
    void addMovementBoneData(MovementBoneData* movBoneData);
    MovementBoneData* getMovementBoneData(const std::string& boneName);

    std::string name;
    int duration = 0;
    float scale = 1;
    int durationTo = 0;
    int durationTween = 0;
    bool loop = true;
    int easing = 0;
    // Keyed by the bone name that each track carries, so a track finds its bone by name and not by
    // position.
    ember::RefMap<MovementBoneData*> boneMovements;
};

class AnimationData : public ember::Ref {
public:
    static AnimationData* create();
    void addMovement(MovementData* movData);
    MovementData* getMovement(const std::string& movementName);

    std::string name;
    ember::RefMap<MovementData*> movements;
    std::vector<std::string> movementNames;
};

class ContourData : public ember::Ref {
public:
    static ContourData* create();
    virtual bool init() { return true; }
    virtual void addVertex(const ember::Vec2& vertex) { vertices.push_back(vertex); }

    std::vector<ember::Vec2> vertices;
};

class TextureData : public ember::Ref {
public:
    static TextureData* create();
    virtual bool init() { return true; }
    void addContourData(ContourData* contourData);
    // Unlike BoneData::getDisplayData, this does no range check of its own, so pass an index from
    // 0 up to one less than the contour count.
    ContourData* getContourData(int index) { return contours.at(size_t(index)); }

    float height = 0, width = 0;
    float pivotX = 0.5f, pivotY = 0.5f;
    std::string name;
    ember::RefVector<ContourData*> contours;
};

} // namespace studio
