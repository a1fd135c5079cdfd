/*
 * Computes where each bone stands in armature space and passes the result on to its display. On
 * update, a bone whose values changed combines its animated values, rest data, own node transform
 * and parent bone into _worldValues, and turns those into _armatureTransform. The dirty flag runs
 * down the bone tree, so parents have to be updated before their children, and update itself sees
 * to that by recursing. The rest keeps the bone tree, the nested armature and the displays
 * consistent.
 */
#include "ember/editor-support/armature/Bone.h"

#include <new>

#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/DecorativeDisplay.h"
#include "ember/editor-support/armature/DisplayBuilder.h"
#include "ember/editor-support/armature/DisplayManager.h"
#include "ember/editor-support/armature/TransformUtils.h"
#include "ember/editor-support/armature/Tween.h"
#include "ember/editor-support/armature/internal/ArmatureMath.h"

namespace studio {

Bone* Bone::create() { return create(""); }

Bone* Bone::create(const std::string& name) {
    auto* bone = new (std::nothrow) Bone();
    if (bone && bone->init(name)) {
        bone->autorelease();
        return bone;
    }
    delete bone;
    return nullptr;
}

Bone::~Bone() {
    _childBones.clear();
    ember::safeRelease(_tween);
    ember::safeRelease(_displayManager);
    ember::safeRelease(_animatedValues);
    ember::safeRelease(_worldValues);
    ember::safeRelease(_boneData);
    ember::safeRelease(_nestedArmature);
}

bool Bone::init() { return init(""); }

bool Bone::init(const std::string& name) {
    Node::init();
    setName(name);
    // Each owned object is released before it is replaced, so init can run again on the same bone.
    ember::safeRelease(_animatedValues);
    _animatedValues = new FrameData();
    ember::safeRelease(_tween);
    _tween = Tween::create(this);
    // Objects from create are retained here to keep them, while those made with new already belong
    // to the bone.
    _tween->retain();
    ember::safeRelease(_displayManager);
    _displayManager = DisplayManager::create(this);
    _displayManager->retain();
    ember::safeRelease(_worldValues);
    _worldValues = new BaseData();
    ember::safeRelease(_boneData);
    _boneData = new BoneData();
    return true;
}

void Bone::setBoneData(BoneData* boneData) {
    // Setting the same data again skips the reference change but still rebuilds the displays,
    // which picks up edits made to that data. From data version 0.3 on, update and updateDrawOrder
    // need bone data that is not null.
    if (boneData != _boneData) ember::assignRetained(_boneData, boneData);
    if (!_boneData) return;
    setName(_boneData->name);
    storeLocalZOrder(_boneData->zOrder);
    _displayManager->buildDisplays(_boneData);
}

void Bone::setArmature(Armature* armature) {
    _armature = armature;
    if (armature) {
        _tween->setAnimation(armature->getAnimation());
        // This is a snapshot: if the armature gets other data later, setArmature must be called
        // again for the bone to see the new version.
        if (ArmatureData* data = armature->getArmatureData()) _dataVersion = data->dataVersion;
        _armatureParentBone = armature->getParentBone();
    } else {
        _armatureParentBone = nullptr;
    }
}

void Bone::setNestedArmature(Armature* armature) {
    if (armature == _nestedArmature) return;
    // The back link is cut before the reference is dropped, since dropping it may destroy the
    // nested armature.
    if (!armature && _nestedArmature) _nestedArmature->setParentBone(nullptr);
    ember::assignRetained(_nestedArmature, armature);
}

// Links the two bones in the bone tree only; a bone that is already a child is left alone. The
// scene graph is not touched.
void Bone::addChildBone(Bone* child) {
    if (_childBones.contains(child)) return;
    if (_childBones.empty()) _childBones.reserve(4);
    _childBones.pushBack(child);
    child->setParentBone(this);
}

void Bone::removeChildBone(Bone* child, bool recursive) {
    if (!_childBones.contains(child)) return;
    if (recursive) {
        // Iterates over a copy, because each nested call erases an entry from the child's own
        // list. Without recursion, the child keeps its subtree.
        const ember::RefVector<Bone*> grandChildren = child->_childBones;
        for (Bone* grandChild : grandChildren) child->removeChildBone(grandChild, recursive);
    }
    child->setParentBone(nullptr);
    child->getDisplayManager()->setCurrentDisplay(nullptr);
    // Comes last because the list may hold the last reference to the child.
    _childBones.eraseObject(child);
}

void Bone::detachFromParentBone(bool recursive) {
    if (_parentBone) _parentBone->removeChildBone(this, recursive);
}

void Bone::showDisplay(int index, bool force) { _displayManager->showDisplay(index, force); }
ember::Node* Bone::getDisplayNode() const { return _displayManager->getDisplayNode(); }
DisplayType Bone::getDisplayNodeType() const { return _displayManager->getDisplayNodeType(); }

ColliderDetector* Bone::getColliderDetector() const {
    DecorativeDisplay* display = _displayManager->getCurrentDisplay();
    return display ? display->getColliderDetector() : nullptr;
}

void Bone::setBlendFunc(const ember::BlendFunc& blendFunc) {
    // An unchanged blend function does not raise the dirty flag.
    if (blendFunc == _blendFunc) return;
    _blendFunc = blendFunc;
    _blendDirty = true;
}

void Bone::setLocalZOrder(int zOrder) {
    if (zOrder != getLocalZOrder()) Node::setLocalZOrder(zOrder);
}

void Bone::updateDrawOrder() {
    int z = _animatedValues->zOrder;
    // From version 0.3 on, the key frame holds an offset: rest order 3 and key frame 1 give 4.
    // With older data the key frame's 1 is the order itself.
    if (_dataVersion >= kVersionCombined) z += _boneData->zOrder;
    setLocalZOrder(z);
}

void Bone::updateColor() {
    ember::Node* display = _displayManager->getDisplayNode();
    if (!display) return;
    const ember::Color3B& shown = getDisplayedColor();
    // Multiplies the two colours with 255 as full strength: 200 and 128 give 25600 / 255 = 100.
    // The product is computed as an int, so it does not overflow a byte.
    display->setColor(ember::Color3B(uint8_t(shown.r * _animatedValues->r / 255),
                                     uint8_t(shown.g * _animatedValues->g / 255),
                                     uint8_t(shown.b * _animatedValues->b / 255)));
    display->setOpacity(uint8_t(getDisplayedOpacity() * _animatedValues->a / 255));
}

void Bone::updateDisplayedColor(const ember::Color3B& parentColor) { Node::updateDisplayedColor(parentColor); }
void Bone::updateDisplayedOpacity(uint8_t parentOpacity) { Node::updateDisplayedOpacity(parentOpacity); }

void Bone::applyParentBone(Bone* parent) {
    const float* p = parent->_armatureTransform.m;
    const BaseData* w = parent->_worldValues;
    // Both coordinates are saved first, because the new x is stored before y is worked out from
    // the old one.
    const float x = _worldValues->x;
    const float y = _worldValues->y;
    // The parent's matrix turns and scales the offset, and its world position is then added. With
    // p[0] = 0, p[1] = 1, p[4] = -1, p[5] = 0 and a parent at (10, 20), a child at (5, 0) lands at
    // (10, 25).
    _worldValues->x = x * p[0] + y * p[4] + w->x;
    _worldValues->y = x * p[1] + y * p[5] + w->y;
    _worldValues->scaleX *= w->scaleX;
    _worldValues->scaleY *= w->scaleY;
    _worldValues->skewX += w->skewX;
    _worldValues->skewY += w->skewY;
}

void Bone::update(float dt) {
    // A moved parent forces a recomputation here even if this bone's own values did not change.
    if (_parentBone && !_valuesDirty) _valuesDirty = _parentBone->isTransformDirty();
    if (_armatureParentBone && !_valuesDirty) _valuesDirty = _armatureParentBone->isTransformDirty();

    if (_valuesDirty) {
        _worldValues->copy(_animatedValues);
        if (_dataVersion >= kVersionCombined) {
            TransformUtils::addSample(*_worldValues, *_boneData);
            // Neutral scale is 1 in both samples, so their sum is 1 too high: 1.2 on a rest scale
            // of 1 has to end as 1.2, not 2.2.
            _worldValues->scaleX -= 1;
            _worldValues->scaleY -= 1;
        }
        // The bone's own node transform comes on top of the animation, so game code can shift or
        // turn a bone while it plays. Rotations are in degrees there and in radians here, with the
        // sign of the y part reversed.
        _worldValues->x += getPositionX();
        _worldValues->y += getPositionY();
        _worldValues->scaleX *= getScaleX();
        _worldValues->scaleY *= getScaleY();
        _worldValues->skewX += nodeState().skewX + getRotationSkewX() * kDegreesToRadians;
        _worldValues->skewY += nodeState().skewY - getRotationSkewY() * kDegreesToRadians;
        if (_parentBone)
            applyParentBone(_parentBone);
        else if (_armatureParentBone)
            applyParentBone(_armatureParentBone);
        TransformUtils::sampleToMatrix(*_worldValues, _armatureTransform);
        // _armature cannot be null here, because setArmature sets and clears the two pointers
        // together.
        if (_armatureParentBone) _armatureTransform = _armatureTransform * _armature->getNodeToParentTransform();
    }

    const bool armatureMoved = _armature && _armature->isArmatureTransformDirty();
    // The display is also refreshed when only the armature moved and the bone itself did not.
    DisplayBuilder::updateDisplay(this, dt, _valuesDirty || armatureMoved);
    for (Bone* child : _childBones) child->update(dt);
    // Cleared only after the children have run, because they read this flag at the start of their
    // own update.
    _valuesDirty = false;
}

ember::Mat4 Bone::getNodeToWorldTransform() const {
    // _armatureTransform is relative to the armature, so the armature's own world transform goes
    // in front of it. Without an armature the bone's matrix stands alone.
    return _armature ? _armature->getNodeToWorldTransform() * _armatureTransform : _armatureTransform;
}

} // namespace studio
