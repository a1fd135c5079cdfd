/*
 * Builds a tree of bones from a model's node records and gives access by index, name or root. All
 * bones sit in one flat list, while the roots are kept apart so that updateBoneMatrix can start
 * there and work downwards.
 */
#include "ember/models3d/Skeleton3D.h"

#include <new>

#include "ember/models3d/Bundle3DData.h"

namespace ember {

Skeleton3D* Skeleton3D::create(const std::vector<NodeData*>& skeletonData) {
    auto* skeleton = new (std::nothrow) Skeleton3D();
    if (!skeleton) return nullptr;
    for (const NodeData* record : skeletonData) {
        if (!record) continue;
        Bone3D* bone = skeleton->createBoneFromNodeData(record);
        // Runs once the whole tree below this root is linked and has its original poses.
        bone->resetPose();
        skeleton->_rootBones.pushBack(bone);
    }
    skeleton->autorelease();
    return skeleton;
}

Skeleton3D::~Skeleton3D() { removeAllBones(); }

Bone3D* Skeleton3D::createBoneFromNodeData(const NodeData* nodeData) {
    Bone3D* bone = Bone3D::create(nodeData->id);
    for (const NodeData* childData : nodeData->children) {
        Bone3D* child = createBoneFromNodeData(childData);
        bone->addChildBone(child);
        child->setParentBone(bone);
    }
    // Appended after its children, so a root with children a and b gives the indices a 0, b 1,
    // root 2.
    _bones.pushBack(bone);
    bone->setOriPose(nodeData->transform);
    return bone;
}

Bone3D* Skeleton3D::getBoneByName(const std::string& name) const {
    for (Bone3D* bone : _bones) {
        if (bone->getName() == name) return bone;
    }
    return nullptr;
}

int Skeleton3D::getBoneIndex(Bone3D* bone) const {
    for (size_t i = 0; i < _bones.size(); ++i) {
        if (_bones.at(i) == bone) return static_cast<int>(i);
    }
    // Also the result for null or for a bone of another skeleton.
    return -1;
}

void Skeleton3D::updateBoneMatrix() {
    for (Bone3D* root : _rootBones) {
        // Marked on each call, so a root is recomputed even if nothing else flagged it.
        root->setWorldMatDirty(true);
        root->updateWorldMat();
    }
}

void Skeleton3D::removeAllBones() {
    // Children hold their bones too; unlinking them first frees every bone of a tree.
    for (Bone3D* bone : _bones) bone->removeAllChildBone();
    _bones.clear();
    _rootBones.clear();
}

} // namespace ember
