/*
 * Frees and empties the records that hold a loaded model, and searches them by id, usage or name.
 * Node trees are freed through destructors: NodeDatas deletes its roots, and each NodeData then
 * deletes its own children and parts. Bones share one numbering over two lists, so a node bone's
 * number depends on how many skin bones there are.
 */
#include "ember/models3d/Bundle3DData.h"

#include <algorithm>

namespace ember {

// The pointer refers into textures, so adding or removing textures may invalidate it.
const MaterialTextureData* MaterialData::getTextureData(TextureUsage usage) const {
    for (const MaterialTextureData& texture : textures) {
        if (texture.usage == usage) return &texture;
    }
    return nullptr;
}

const MaterialData* MaterialDatas::getMaterialData(const std::string& id) const {
    for (const MaterialData& material : materials) {
        if (material.id == id) return &material;
    }
    return nullptr;
}

void MaterialDatas::resetData() {
    while (!materials.empty()) materials.pop_back();
}

void ModelData::resetData() {
    bones.clear();
    inverseBindPoses.clear();
}

void NodeData::resetData() {
    id.clear();
    transform.setIdentity();
    // Each child's destructor frees its own subtree, so a node must come from new and have one
    // parent.
    for (NodeData* child : children) delete child;
    children.clear();
    for (ModelData* model : models) delete model;
    models.clear();
}

void NodeDatas::resetData() {
    for (NodeData* node : skeleton) delete node;
    skeleton.clear();
    for (NodeData* node : nodes) delete node;
    nodes.clear();
}

void SkinData::resetData() {
    skinBoneNames.clear();
    nodeBoneNames.clear();
    inverseBindPoses.clear();
    skinBoneTransforms.clear();
    nodeBoneTransforms.clear();
    boneChildren.clear();
    // A negative value means no root yet; the hierarchy reader takes the first bone it meets while
    // this holds.
    rootBoneIndex = -1;
}

int SkinData::getSkinBoneNameIndex(const std::string& name) const {
    auto it = std::find(skinBoneNames.begin(), skinBoneNames.end(), name);
    return it == skinBoneNames.end() ? -1 : static_cast<int>(it - skinBoneNames.begin());
}

int SkinData::getBoneNameIndex(const std::string& name) const {
    const int skin = getSkinBoneNameIndex(name);
    if (skin >= 0) return skin;
    auto it = std::find(nodeBoneNames.begin(), nodeBoneNames.end(), name);
    if (it == nodeBoneNames.end()) return -1;
    // With 3 skin bones, the second node bone gets 3 + 1 = 4. Adding a skin bone later shifts the
    // node bone numbers.
    return static_cast<int>(skinBoneNames.size() + (it - nodeBoneNames.begin()));
}

void SkinData::addSkinBoneName(const std::string& name) {
    if (std::find(skinBoneNames.begin(), skinBoneNames.end(), name) == skinBoneNames.end())
        skinBoneNames.push_back(name);
}

void SkinData::addNodeBoneName(const std::string& name) {
    if (std::find(nodeBoneNames.begin(), nodeBoneNames.end(), name) == nodeBoneNames.end())
        nodeBoneNames.push_back(name);
}

void Animation3DData::resetData() {
    totalTime = 0;
    translationKeys.clear();
    rotationKeys.clear();
    scaleKeys.clear();
}

} // namespace ember
