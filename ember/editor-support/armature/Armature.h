/*
 * Ties a tree of bones to the scene graph as a single node. Bones can be reached by name through
 * one map and from the roots through the top-bone list, so a change to the tree concerns both
 * containers. The default constructor is protected, which leaves the create overloads as the
 * public way to get an instance. Several setters do no more than store their value, while the
 * virtual ones without a body here do further work.
 */
#pragma once

#include <string>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Map.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/scene/Node.h"

namespace studio {

class ArmatureAnimation;
class ArmatureData;

// A scene-graph node showing one armature: a bone tree built by name from the loaded
// data, moved by its animation and drawn bone by bone in z-order in armature space.
class Armature : public ember::Node, public ember::BlendProtocol {
public:
    static Armature* create();
    static Armature* create(const std::string& name);
    static Armature* create(const std::string& name, Bone* parentBone);
    ~Armature() override;

    bool init() override;
    virtual bool init(const std::string& name);
    virtual bool init(const std::string& name, Bone* parentBone);

    virtual void addBone(Bone* bone, const std::string& parentName);
    virtual Bone* getBone(const std::string& name) const;
    virtual void setBoneParent(Bone* bone, const std::string& parentName);
    virtual void removeBone(Bone* bone, bool recursive);
    // Hands out the live map, not a copy. ArmatureAnimation walks it to reach each bone's tween,
    // so bones must not be added or removed during such a walk.
    const ember::RefMap<Bone*>& getBones() const { return _boneDic; }
    const ember::RefVector<Bone*>& getTopBones() const { return _topBoneList; }

    void setAnchorPoint(const ember::Vec2& point) override;
    // Returns this class's own field, so a caller that holds only an ember::Node pointer still
    // gets the armature's value.
    const ember::Vec2& getAnchorPointInPoints() const override { return _realAnchorPointInPoints; }
    void onEnter() override;
    void onExit() override;
    void draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) override;
    void visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) override;
    ember::Rect getBoundingBox() const override;
    void update(float dt) override;
    const ember::Mat4& getNodeToParentTransform() const override;

    void setBlendFunc(const ember::BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const ember::BlendFunc& getBlendFunc() const override { return _blendFunc; }

    virtual void fitContentToBones();
    virtual const ember::Vec2& getBoundsOffset() const { return _offsetPoint; }
    virtual void setAnimation(ArmatureAnimation* animation);
    virtual ArmatureAnimation* getAnimation() const { return _animation; }
    virtual bool isArmatureTransformDirty() const { return _armatureTransformDirty; }
    virtual void drawContours();
    virtual void setArmatureData(ArmatureData* data);
    virtual ArmatureData* getArmatureData() const { return _armatureData; }
    virtual void setParentBone(Bone* parentBone);
    virtual Bone* getParentBone() const { return _parentBone; }
    virtual void setVersion(float version) { _version = version; }
    virtual float getVersion() const { return _version; }
    // Stores the bare pointer and takes no reference, so the caller has to keep the node alive for
    // as long as it is set here.
    virtual void setBatchNode(ember::Node* batchNode) { _batchNode = batchNode; }
    virtual ember::Node* getBatchNode() const { return _batchNode; }

protected:
    Armature() = default;
    Bone* createBone(const std::string& boneName);

private:
    ember::BlendFunc _blendFunc = ember::BlendFunc::ALPHA_PREMULTIPLIED;
    // Retained, so that unloading its file under a live armature leaves it whole.
    ArmatureData* _armatureData = nullptr;
    ember::Node* _batchNode = nullptr;
    Bone* _parentBone = nullptr;
    float _version = 0;
    // Mutable so that const members such as getNodeToParentTransform are able to change it. It
    // starts true, so a new armature counts as changed.
    mutable bool _armatureTransformDirty = true;
    ember::RefMap<Bone*> _boneDic;
    ember::RefVector<Bone*> _topBoneList;
    ember::Vec2 _offsetPoint;
    ember::Vec2 _realAnchorPointInPoints;
    ArmatureAnimation* _animation = nullptr;
};

} // namespace studio
