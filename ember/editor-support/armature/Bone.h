/*
 * Declares a scene node that joins key-frame animation with a parent-child tree of bones. Animated
 * values come in through getAnimatedValues, update turns them into world values and a matrix, and
 * the display manager shows the result. The matrix is recomputed only while the bone or the bone
 * above it is marked dirty, so code that writes animated values must also call
 * setTransformDirty(true).
 */
#pragma once

#include <string>

#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Mat4.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/scene/Node.h"

namespace studio {

class Armature;
class ColliderDetector;
class DisplayManager;
class Tween;

// One bone of an armature: its rest data, its animated values, its place in armature
// space and the display it shows. Every bone is a scene-graph child of its armature;
// the bone tree is kept beside the scene graph.
class Bone : public ember::Node {
public:
    static Bone* create();
    static Bone* create(const std::string& name);
    ~Bone() override;

    bool init() override;
    // Virtual, and it creates the tween, display manager and value objects that other methods use
    // unchecked, so an override has to call it first.
    virtual bool init(const std::string& name);

    void setLocalZOrder(int zOrder) override;
    void update(float dt) override;
    ember::Mat4 getNodeToWorldTransform() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const ember::Color3B& parentColor) override;
    void updateColor() override;

    // Marks the bone for recomputation in its next update, which also carries the change down to
    // its child bones.
    virtual void setTransformDirty(bool dirty) { _valuesDirty = dirty; }
    virtual bool isTransformDirty() const { return _valuesDirty; }
    // Holds the result of the last recomputation; changes made since then show only after update.
    virtual ember::Mat4 getArmatureSpaceTransform() const { return _armatureTransform; }
    virtual ColliderDetector* getColliderDetector() const;
    virtual void setBoneData(BoneData* boneData);
    virtual BoneData* getBoneData() const { return _boneData; }
    virtual void setArmature(Armature* armature);
    virtual Armature* getArmature() const { return _armature; }
    virtual void setNestedArmature(Armature* armature);
    virtual Armature* getNestedArmature() const { return _nestedArmature; }
    virtual DisplayManager* getDisplayManager() const { return _displayManager; }
    // Only stored here; Bone itself does not act on it.
    virtual void setIgnoreMissingTrack(bool ignore) { _ignoreMissingTrack = ignore; }
    virtual bool isIgnoreMissingTrack() const { return _ignoreMissingTrack; }
    virtual bool getIgnoreMissingTrack() const { return _ignoreMissingTrack; }
    virtual void setBlendFunc(const ember::BlendFunc& blendFunc);
    virtual ember::BlendFunc getBlendFunc() const { return _blendFunc; }
    // setBlendFunc raises this flag, and Bone does not lower it, so whoever applies the blend
    // function has to reset it.
    virtual void setBlendDirty(bool dirty) { _blendDirty = dirty; }
    virtual bool isBlendDirty() const { return _blendDirty; }
    // Returns the bone's own object and not a copy, so writes through it change the bone directly.
    virtual FrameData* getAnimatedValues() const { return _animatedValues; }
    virtual BaseData* getWorldValues() const { return _worldValues; }

    void addChildBone(Bone* child);
    void removeChildBone(Bone* child, bool recursive);
    void detachFromParentBone(bool recursive);
    Bone* getParentBone() const { return _parentBone; }
    // Sets only the link upwards. Use addChildBone and removeChildBone, which keep it in step with
    // the parent's list.
    void setParentBone(Bone* parent) { _parentBone = parent; }
    const ember::RefVector<Bone*>& getChildBones() const { return _childBones; }

    void showDisplay(int index, bool force);
    ember::Node* getDisplayNode() const;
    DisplayType getDisplayNodeType() const;
    void updateDrawOrder();
    Tween* getTween() const { return _tween; }

private:
    void applyParentBone(Bone* parent);

    BoneData* _boneData = nullptr;
    // Not retained, so the armature has to outlive this link or clear it with
    // setArmature(nullptr).
    Armature* _armature = nullptr;
    // Retained, unlike _armature: the bone keeps the armature it displays alive.
    Armature* _nestedArmature = nullptr;
    DisplayManager* _displayManager = nullptr;
    bool _ignoreMissingTrack = false;
    ember::BlendFunc _blendFunc = ember::BlendFunc::ALPHA_PREMULTIPLIED;
    bool _blendDirty = false;
    Tween* _tween = nullptr;
    FrameData* _animatedValues = nullptr;
    // Not retained; removeChildBone on the parent resets it.
    Bone* _parentBone = nullptr;
    // The bone's values moved since its last update (the node keeps its own transform flag).
    bool _valuesDirty = true;
    ember::Mat4 _armatureTransform;
    // The combined values behind _armatureTransform. Child bones read their position, scale and
    // skew in applyParentBone.
    BaseData* _worldValues = nullptr;
    // The bone that displays this bone's whole armature, if there is one. It stands in as parent
    // only for bones that have no _parentBone.
    Bone* _armatureParentBone = nullptr;
    // Stays 0 until an armature with data is set, and until then animated values are used without
    // the rest values.
    float _dataVersion = 0;
    ember::RefVector<Bone*> _childBones;
};

} // namespace studio
