#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/renderer/MeshData.h"

namespace ember {

// How a material uses a texture.
enum class TextureUsage : int32_t {
    OTHER = 0,
    NONE = 1,
    DIFFUSE = 2,
    EMISSIVE = 3,
    AMBIENT = 4,
    SPECULAR = 5,
    SHININESS = 6,
    NORMAL = 7,
    BUMP = 8,
    TRANSPARENCY = 9,
    REFLECTION = 10,
};

struct MaterialTextureData {
    std::string id;
    std::string filename;
    TextureUsage usage = TextureUsage::OTHER;
    uint32_t wrapS = 0;
    uint32_t wrapT = 0;
};

struct MaterialData {
    std::vector<MaterialTextureData> textures;
    std::string id;

    // The first texture of that usage, or null.
    const MaterialTextureData* getTextureData(TextureUsage usage) const;
};

struct MaterialDatas {
    std::vector<MaterialData> materials;

    // The first material with that id, or null.
    const MaterialData* getMaterialData(const std::string& id) const;
    // From the last material to the first, as the readers empty a list.
    void resetData();
};

// One drawable part of a node.
class ModelData {
public:
    ModelData() = default;
    ModelData(const ModelData&) = delete;
    ModelData& operator=(const ModelData&) = delete;
    virtual ~ModelData() { resetData(); }
    // Keeps both ids.
    virtual void resetData();

    std::string meshPartId;
    std::string materialId;
    std::vector<std::string> bones;
    std::vector<Mat4> inverseBindPoses;
};

// One node of a model's tree; owns its parts and children.
class NodeData {
public:
    NodeData() = default;
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;
    virtual ~NodeData() { resetData(); }
    virtual void resetData();

    std::string id;
    Mat4 transform;
    std::vector<ModelData*> models;
    std::vector<NodeData*> children;
};

// Roots of the bone trees, then the model's nodes; owns both.
class NodeDatas {
public:
    NodeDatas() = default;
    NodeDatas(const NodeDatas&) = delete;
    NodeDatas& operator=(const NodeDatas&) = delete;
    virtual ~NodeDatas() { resetData(); }
    void resetData();

    std::vector<NodeData*> skeleton;
    std::vector<NodeData*> nodes;
};

// A model's skin as the readers deliver it. Skin bones are numbered first, node bones after them.
struct SkinData {
    std::vector<std::string> skinBoneNames;
    std::vector<std::string> nodeBoneNames;
    std::vector<Mat4> inverseBindPoses;
    std::vector<Mat4> skinBoneTransforms;
    std::vector<Mat4> nodeBoneTransforms;
    std::map<int, std::vector<int>> boneChildren;
    int rootBoneIndex = -1;

    void resetData();
    int getSkinBoneNameIndex(const std::string& name) const;
    int getBoneNameIndex(const std::string& name) const;
    void addSkinBoneName(const std::string& name);
    void addNodeBoneName(const std::string& name);
};

// The key frames of one animation; key times are fractions of its length.
struct Animation3DData {
    struct Vec3Key {
        float time = 0;
        Vec3 value;
    };
    struct QuatKey {
        float time = 0;
        Quaternion value;
    };

    std::map<std::string, std::vector<Vec3Key>> translationKeys;
    std::map<std::string, std::vector<QuatKey>> rotationKeys;
    std::map<std::string, std::vector<Vec3Key>> scaleKeys;
    float totalTime = 0;

    void resetData();
};

} // namespace ember
