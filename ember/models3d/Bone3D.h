#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"

namespace ember {

// One bone of a 3D skeleton: its rest pose, its current local and world matrices, and the
// blend states that running animations queue on it each frame.
class Bone3D : public Ref {
public:
    struct BoneBlendState {
        Vec3 localTranslate;
        Quaternion localRot;
        Vec3 localScale = Vec3(1, 1, 1);
        float weight = 1.0f;
        void* tag = nullptr;
    };

    static Bone3D* create(const std::string& name);

    explicit Bone3D(const std::string& name);
    ~Bone3D() override;

    const Mat4& getWorldMat();
    const std::string& getName() const { return _name; }
    // Null values keep what is queued under the tag (or the defaults).
    void setAnimationValue(const float* translation, const float* rotation, const float* scale, void* tag = nullptr,
                           float weight = 1.0f);
    void clearBoneBlendState() { _blendStates.clear(); }
    void setOriPose(const Mat4& pose) { _oriPose = pose; }
    const Mat4& getOriPose() const { return _oriPose; }
    // The origin pose for this bone and all below it.
    void resetPose();
    void setWorldMatDirty(bool dirty = true);
    void updateWorldMat();

    void setParentBone(Bone3D* parent) { _parent = parent; }
    Bone3D* getParentBone() const { return _parent; }
    size_t getChildBoneCount() const { return _children.size(); }
    Bone3D* getChildBoneByIndex(size_t index) const { return _children.at(index); }
    void addChildBone(Bone3D* bone);
    void removeAllChildBone();
    const Mat4& getLocalMat() const { return _local; }
    const std::vector<BoneBlendState>& getBlendStates() const { return _blendStates; }

private:
    void updateLocalMat();

    std::string _name;
    Mat4 _oriPose;
    Bone3D* _parent = nullptr;
    std::vector<Bone3D*> _children;
    bool _worldDirty = true;
    Mat4 _world;
    Mat4 _local;
    std::vector<BoneBlendState> _blendStates;
};

} // namespace ember
