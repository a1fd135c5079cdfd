/*
 * Blends the poses queued for a bone into its local matrix and derives its world matrix through
 * the parent chain. In each round setAnimationValue queues one state per tag, setWorldMatDirty
 * marks the bones, and updateWorldMat or getWorldMat then consumes the states. Queuing alone does
 * not mark a bone dirty, so without the second step the old matrix is returned and the states stay
 * queued.
 */
#include "ember/models3d/Bone3D.h"

#include <algorithm>
#include <new>

namespace ember {

Bone3D* Bone3D::create(const std::string& name) {
    auto* bone = new (std::nothrow) Bone3D(name);
    if (bone) bone->autorelease();
    return bone;
}

Bone3D::Bone3D(const std::string& name) : _name(name) {}

Bone3D::~Bone3D() { removeAllChildBone(); }

void Bone3D::setAnimationValue(const float* translation, const float* rotation, const float* scale, void* tag,
                               float weight) {
    auto apply = [&](BoneBlendState& state) {
        if (translation) state.localTranslate = Vec3(translation[0], translation[1], translation[2]);
        if (rotation) state.localRot = Quaternion(rotation[0], rotation[1], rotation[2], rotation[3]);
        if (scale) state.localScale = Vec3(scale[0], scale[1], scale[2]);
        state.weight = weight;
    };
    // A second call with the same tag updates the state in place, so no source counts twice in the
    // blend. Parts passed as null keep what the state held.
    for (BoneBlendState& state : _blendStates) {
        if (state.tag == tag) {
            apply(state);
            return;
        }
    }
    BoneBlendState state;
    state.tag = tag;
    apply(state);
    _blendStates.push_back(state);
}

// Restores the local matrices of the whole subtree but leaves the dirty flags alone; world
// matrices follow only once they are marked dirty.
void Bone3D::resetPose() {
    _local = _oriPose;
    for (Bone3D* child : _children) child->resetPose();
}

void Bone3D::setWorldMatDirty(bool dirty) {
    _worldDirty = dirty;
    // The flag has to reach the whole subtree, because getWorldMat looks only at a bone's own flag
    // and would not notice a changed ancestor.
    for (Bone3D* child : _children) child->setWorldMatDirty(dirty);
}

void Bone3D::updateWorldMat() {
    getWorldMat();
    for (Bone3D* child : _children) child->updateWorldMat();
}

const Mat4& Bone3D::getWorldMat() {
    if (_worldDirty) {
        updateLocalMat();
        // Asking the parent through getWorldMat brings dirty ancestors up to date first, so bones
        // can be queried in any order.
        _world = _parent ? _parent->getWorldMat() * _local : _local;
        _worldDirty = false;
    }
    return _world;
}

void Bone3D::addChildBone(Bone3D* bone) {
    // A bone already in the list is not added or retained again, which matches the single release
    // in removeAllChildBone. The bone's _parent is not touched here.
    if (std::find(_children.begin(), _children.end(), bone) != _children.end()) return;
    bone->retain();
    _children.push_back(bone);
}

void Bone3D::removeAllChildBone() {
    for (Bone3D* child : _children) {
        // A child retained elsewhere survives the release and must not keep a pointer to this
        // bone. One that has since been given another parent keeps it.
        if (child->_parent == this) child->_parent = nullptr;
        child->release();
    }
    _children.clear();
}

void Bone3D::updateLocalMat() {
    // With nothing queued the bone holds its last local pose.
    if (_blendStates.empty()) return;
    Vec3 translate(0, 0, 0), scale(0, 0, 0);
    Quaternion quat(0, 0, 0, 0);
    float total = 0;
    for (const BoneBlendState& state : _blendStates) total += state.weight;
    if (total != 0.0f) {
        // A lone state is used in full whatever its weight, just as dividing 0.4 by a total of 0.4
        // would give 1.
        if (_blendStates.size() == 1) {
            const BoneBlendState& only = _blendStates[0];
            translate = only.localTranslate;
            scale = only.localScale;
            quat = only.localRot;
        } else {
            const Quaternion& first = _blendStates[0].localRot;
            for (const BoneBlendState& state : _blendStates) {
                // Weights are taken relative to their sum, so they need not add up to 1: weights 1
                // and 0.25 count as 0.8 and 0.2.
                float w = state.weight / total;
                translate += state.localTranslate * w;
                scale += state.localScale * w;
                const bool zero = quat.x == 0 && quat.y == 0 && quat.z == 0 && quat.w == 0;
                if (!zero) {
                    const float dot = first.x * quat.x + first.y * quat.y + first.z * quat.z + first.w * quat.w;
                    if (dot < 0) w = -w;
                }
                quat = Quaternion(quat.x + w * state.localRot.x, quat.y + w * state.localRot.y,
                                  quat.z + w * state.localRot.z, quat.w + w * state.localRot.w);
            }
            // A weighted sum of unit quaternions is generally shorter than one, so it is brought
            // back to unit length before the rotation matrix is made.
            quat.normalize();
        }
    }
    Mat4 translation, rotation;
    Mat4::createTranslation(translate, &translation);
    Mat4::createRotation(quat, &rotation);
    _local = translation * rotation;
    _local.scale(scale);
    // States last for one update; left in place, those of finished actions would keep pulling on
    // the pose.
    _blendStates.clear();
}

} // namespace ember
