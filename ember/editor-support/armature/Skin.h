/*
 * Replaces the usual parent-based placement of a sprite with one driven by a bone. Both transform
 * getters are overridden so that generic node code sees the same position as the armature. The
 * bone and skin data are set from outside, and updateFromBone must run after either the bone or
 * its transform changes.
 */
#pragma once

#include <string>

#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/scene/Sprite.h"

namespace studio {

class Armature;
class Bone;

// The image display of a bone: a sprite placed in armature space by its bone and drawn
// by the armature, not visited as a child.
class Skin : public ember::Sprite {
public:
    static Skin* create();
    static Skin* createFromFrame(const std::string& frameName);

    void draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) override;
    void updateTransform() override;
    ember::Mat4 getNodeToWorldTransform() const override;
    // Returns the cached matrix, so changes made through the node's own setters do not show here.
    const ember::Mat4& getNodeToParentTransform() const override { return _armatureSpaceTransform; }
    bool initWithSpriteFrameName(const std::string& spriteFrameName) override;
    bool initWithFile(const std::string& filename) override;

    virtual void setSkinData(const BaseData& data);
    virtual const BaseData& getSkinData() const { return _skinData; }
    virtual void setBone(Bone* bone);
    virtual Bone* getBone() const { return _bone; }
    virtual const std::string& getDisplayName() const { return _displayName; }

    void updateFromBone();
    const ember::TexturedQuad& getArmatureQuad() const { return spriteState().quad; }

protected:
    Skin() = default;

private:
    BaseData _skinData;
    Bone* _bone = nullptr;
    Armature* _armature = nullptr;
    // Offset from the bone, computed in setSkinData.
    ember::Mat4 _ownTransform;
    // Bone transform times _ownTransform, as of the last updateFromBone.
    ember::Mat4 _armatureSpaceTransform;
    std::string _displayName;
    ember::QuadCommand _quadCommand;
};

} // namespace studio
