/*
 * Creates the data objects that describe skeletons and animations, and implements their copying,
 * differencing and lookup. The create functions return autoreleased objects, so a caller that
 * wants to keep one must retain it. The maps are filled by add methods that take the key from the
 * object's own name, which therefore has to be set before the object is added. BaseData::subtract
 * gives the step between two samples, and FrameData::copy extends the base copy with timing,
 * easing and blending.
 */
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/internal/ArmatureMath.h"

#include <cstring>
#include <new>

namespace studio {

namespace {

template <class T>
T* createAutoreleased() {
    // The nothrow form gives null when memory runs out, so a caller of create can get null.
    T* object = new (std::nothrow) T();
    if (object) object->autorelease();
    return object;
}

} // namespace

BaseData* BaseData::create() { return createAutoreleased<BaseData>(); }

void BaseData::copy(const BaseData* node) {
    x = node->x;
    y = node->y;
    zOrder = node->zOrder;
    skewX = node->skewX;
    skewY = node->skewY;
    scaleX = node->scaleX;
    scaleY = node->scaleY;
    tweenRotation = node->tweenRotation;
    hasColor = node->hasColor;
    a = node->a;
    r = node->r;
    g = node->g;
    b = node->b;
}

// Sets this object to the step that leads from one sample to the other. zOrder and tweenRotation
// are not written and keep their old values.
void BaseData::subtract(BaseData* from, BaseData* to, bool limit) {
    x = to->x - from->x;
    y = to->y - from->y;
    scaleX = to->scaleX - from->scaleX;
    scaleY = to->scaleY - from->scaleY;
    skewX = to->skewX - from->skewX;
    skewY = to->skewY - from->skewY;

    // This object's own flag takes part in the test, so once a step has carried colour, later
    // calls on the same object go on computing it.
    if (hasColor || from->hasColor || to->hasColor) {
        a = to->a - from->a;
        r = to->r - from->r;
        g = to->g - from->g;
        b = to->b - from->b;
        hasColor = true;
    } else {
        a = r = g = b = 0;
        hasColor = false;
    }

    if (limit) {
        // Picks the short way round. From 3.0 to -3.0 radians the plain difference is -6.0, and
        // adding a full turn makes it about 0.28. One correction is enough as long as both angles
        // lie within half a turn of zero.
        if (double(skewX) > kPi) skewX -= kTwoPi;
        if (double(skewX) < -kPi) skewX += kTwoPi;
        if (double(skewY) > kPi) skewY -= kTwoPi;
        if (double(skewY) < -kPi) skewY += kTwoPi;
    }

    // Extra turns are added after the limiting, which would otherwise take a turn away again. A
    // tweenRotation of 1 adds a full turn to skewX and takes one from skewY, because a plain
    // rotation has opposite signs in the two.
    if (to->tweenRotation != 0) {
        skewX = float(double(skewX) + double(to->tweenRotation) * 2 * kPi);
        skewY = float(double(skewY) - double(to->tweenRotation) * 2 * kPi);
    }
}

void BaseData::setColor(const ember::Color4B& color) {
    r = color.r;
    g = color.g;
    b = color.b;
    a = color.a;
}

ember::Color4B BaseData::getColor() { return ember::Color4B(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)); }

DisplayData* DisplayData::create() { return createAutoreleased<DisplayData>(); }

void DisplayData::copy(DisplayData* displayData) {
    displayName = displayData->displayName;
    displayType = displayData->displayType;
}

SpriteDisplayData* SpriteDisplayData::create() { return createAutoreleased<SpriteDisplayData>(); }

// Name and type are taken from any display data, but the skin transform only if the source is a
// sprite as well.
void SpriteDisplayData::copy(DisplayData* displayData) {
    DisplayData::copy(displayData);
    if (auto* sprite = dynamic_cast<SpriteDisplayData*>(displayData)) skinData.copy(&sprite->skinData);
}

ArmatureDisplayData* ArmatureDisplayData::create() { return createAutoreleased<ArmatureDisplayData>(); }
ParticleDisplayData* ParticleDisplayData::create() { return createAutoreleased<ParticleDisplayData>(); }

BoneData* BoneData::create() { return createAutoreleased<BoneData>(); }

void BoneData::addDisplayData(DisplayData* displayData) { displays.pushBack(displayData); }

// An index outside the list gives null. The sign is tested before the cast, since size_t would
// turn -1 into a huge number.
DisplayData* BoneData::getDisplayData(int index) {
    return index >= 0 && size_t(index) < displays.size() ? displays.at(size_t(index)) : nullptr;
}

// The object is autoreleased only once init has succeeded, so the failure path can delete it
// directly. Deleting null does nothing.
ArmatureData* ArmatureData::create() {
    ArmatureData* data = new (std::nothrow) ArmatureData();
    if (data && data->init()) {
        data->autorelease();
        return data;
    }
    delete data;
    return nullptr;
}

// The key is the name at this moment; renaming the bone later does not move its entry.
void ArmatureData::addBoneData(BoneData* boneData) { bones.insert(boneData->name, boneData); }
BoneData* ArmatureData::getBoneData(const std::string& boneName) { return bones.at(boneName); }

FrameData* FrameData::create() { return createAutoreleased<FrameData>(); }

FrameData::~FrameData() { delete[] easingParams; }

// Any sample supplies the base fields, but the rest is taken only from another FrameData.
// startFrame and the event, movement and sound names are not copied.
void FrameData::copy(const BaseData* baseData) {
    BaseData::copy(baseData);
    const auto* frameData = dynamic_cast<const FrameData*>(baseData);
    if (!frameData) return;
    duration = frameData->duration;
    displayIndex = frameData->displayIndex;
    easing = frameData->easing;
    easingParamCount = frameData->easingParamCount;
    delete[] easingParams;
    // Cleared before the new allocation, so that the destructor does not free the old array a
    // second time if new throws.
    easingParams = nullptr;
    if (easingParamCount > 0 && frameData->easingParams) {
        easingParams = new float[size_t(easingParamCount)];
        std::memcpy(easingParams, frameData->easingParams, sizeof(float) * size_t(easingParamCount));
    } else {
        // Keeps count and pointer in step: after a copy, a count above zero comes with an array of
        // that length.
        easingParamCount = 0;
    }
    blendFunc = frameData->blendFunc;
    tweened = frameData->tweened;
}

MovementBoneData* MovementBoneData::create() { return createAutoreleased<MovementBoneData>(); }
void MovementBoneData::addFrameData(FrameData* frameData) { frames.pushBack(frameData); }

MovementData* MovementData::create() { return createAutoreleased<MovementData>(); }

void MovementData::addMovementBoneData(MovementBoneData* movBoneData) {
    boneMovements.insert(movBoneData->name, movBoneData);
}

MovementBoneData* MovementData::getMovementBoneData(const std::string& boneName) { return boneMovements.at(boneName); }

AnimationData* AnimationData::create() { return createAutoreleased<AnimationData>(); }

void AnimationData::addMovement(MovementData* movData) {
    movements.insert(movData->name, movData);
    // The list keeps the order of adding, which the map need not preserve.
    movementNames.push_back(movData->name);
}

MovementData* AnimationData::getMovement(const std::string& movementName) { return movements.at(movementName); }

ContourData* ContourData::create() { return createAutoreleased<ContourData>(); }

TextureData* TextureData::create() { return createAutoreleased<TextureData>(); }
void TextureData::addContourData(ContourData* contourData) { contours.pushBack(contourData); }

} // namespace studio
