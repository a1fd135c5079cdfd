/*
 * Pairs skeleton bones with their inverse bind poses in two parallel lists and turns them into a
 * palette of matrix rows. Index i must name the same bone in both lists, so they are filled and
 * cleared together. Lookups scan the bone list, and getMatrixPalette() reads the bones' world
 * matrices at the time of the call.
 */
#include "ember/models3d/MeshSkin.h"

#include <new>

#include "ember/core/Log.h"
#include "ember/models3d/Bone3D.h"
#include "ember/models3d/Skeleton3D.h"

namespace ember {

MeshSkin* MeshSkin::create(Skeleton3D* skeleton, const std::vector<std::string>& boneNames,
                           const std::vector<Mat4>& invBindPose) {
    if (!skeleton) return nullptr;
    // Surplus poses are ignored, but four names with three poses would make the loop read past the
    // end at index 3.
    if (invBindPose.size() < boneNames.size()) {
        log("MeshSkin: %zu bones but %zu inverse bind poses", boneNames.size(), invBindPose.size());
        return nullptr;
    }
    auto* skin = new (std::nothrow) MeshSkin();
    if (!skin) return nullptr;
    skin->_skeleton = skeleton;
    // Keeps the skeleton alive as long as the skin; the destructor releases it.
    skeleton->retain();
    for (size_t i = 0; i < boneNames.size(); ++i) {
        Bone3D* bone = skeleton->getBoneByName(boneNames[i]);
        // Pose i belongs to name i: a missing bone drops its own pose, not a later one.
        if (!bone) continue;
        skin->_skinBones.pushBack(bone);
        skin->_invBindPoses.push_back(invBindPose[i]);
    }
    skin->autorelease();
    return skin;
}

MeshSkin::~MeshSkin() {
    removeAllBones();
    if (_skeleton) _skeleton->release();
}

int MeshSkin::getBoneIndex(Bone3D* bone) const {
    for (size_t i = 0; i < _skinBones.size(); ++i) {
        if (_skinBones.at(i) == bone) return static_cast<int>(i);
    }
    return -1;
}

const Mat4& MeshSkin::getInvBindPose(const Bone3D* bone) const {
    for (size_t i = 0; i < _skinBones.size(); ++i) {
        if (_skinBones.at(i) == bone) return _invBindPoses.at(i);
    }
    return Mat4::IDENTITY;
}

const Vec4* MeshSkin::getMatrixPalette() {
    // Sized only while empty, which is why removeAllBones() clears it too.
    if (_matrixPalette.empty()) _matrixPalette.assign(_skinBones.size() * 3, Vec4(0, 0, 0, 0));
    for (size_t i = 0; i < _skinBones.size(); ++i) {
        const Mat4 m = _skinBones.at(i)->getWorldMat() * _invBindPoses[i];
        // The matrix is column-major, so a row takes every fourth element. The last row of an
        // affine matrix is 0, 0, 0, 1 and is dropped. Bone 2 fills entries 6 to 8.
        _matrixPalette[3 * i] = Vec4(m.m[0], m.m[4], m.m[8], m.m[12]);
        _matrixPalette[3 * i + 1] = Vec4(m.m[1], m.m[5], m.m[9], m.m[13]);
        _matrixPalette[3 * i + 2] = Vec4(m.m[2], m.m[6], m.m[10], m.m[14]);
    }
    return _matrixPalette.data();
}

void MeshSkin::removeAllBones() {
    _skinBones.clear();
    _invBindPoses.clear();
    _matrixPalette.clear();
}

} // namespace ember
