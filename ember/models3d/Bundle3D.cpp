/*
 * Opens one model file by its extension and sends each later request to the reader that suits its
 * format and version. A successful load has to come first: it sets _isBinary and the directory for
 * texture names, while the format's reader fills the buffers the other loaders draw on. Each
 * loader empties its output before reading, and meshes of both formats must also pass checkMesh
 * before the caller gets them. The oldest layouts have no node reader of their own, so
 * loadNodesFromSkin builds their tree out of the skin.
 */
#include "ember/models3d/Bundle3D.h"

#include <new>

#include "ember/core/Log.h"
#include "ember/models3d/Bundle3DJson.h"
#include "ember/models3d/internal/BundleLimits.h"
#include "ember/platform/FileUtils.h"

namespace ember {

namespace {

struct NamedValue {
    const char* name;
    int value;
};

const NamedValue kVertexAttributes[] = {
    {"VERTEX_ATTRIB_POSITION", 0},   {"VERTEX_ATTRIB_COLOR", 1},        {"VERTEX_ATTRIB_TEX_COORD", 2},
    {"VERTEX_ATTRIB_TEX_COORD1", 3}, {"VERTEX_ATTRIB_TEX_COORD2", 4},   {"VERTEX_ATTRIB_TEX_COORD3", 5},
    {"VERTEX_ATTRIB_NORMAL", 6},     {"VERTEX_ATTRIB_BLEND_WEIGHT", 7}, {"VERTEX_ATTRIB_BLEND_INDEX", 8},
    {"VERTEX_ATTRIB_TANGENT", 9},    {"VERTEX_ATTRIB_BINORMAL", 10},
};

// Component types and texture wrap modes share this table because parseGLType translates both.
const NamedValue kGLTypes[] = {
    {"GL_BYTE", 0x1400},           {"GL_UNSIGNED_BYTE", 0x1401}, {"GL_SHORT", 0x1402},
    {"GL_UNSIGNED_SHORT", 0x1403}, {"GL_INT", 0x1404},           {"GL_UNSIGNED_INT", 0x1405},
    {"GL_FLOAT", 0x1406},          {"REPEAT", 0x2901},           {"CLAMP", 0x812F},
};

const NamedValue kTextureUsages[] = {
    {"NONE", 1},      {"DIFFUSE", 2}, {"EMISSIVE", 3}, {"AMBIENT", 4},      {"SPECULAR", 5},
    {"SHININESS", 6}, {"NORMAL", 7},  {"BUMP", 8},     {"TRANSPARENCY", 9}, {"REFLECTION", 10},
};

// Matches the whole text, case included. The fallback is chosen by each caller to lie outside its
// table's values, so a miss can be told from a hit.
template <size_t N>
int lookUp(const NamedValue (&table)[N], const std::string& text, int otherwise) {
    for (const NamedValue& entry : table) {
        if (text == entry.name) return entry.value;
    }
    return otherwise;
}

} // namespace

Bundle3D* Bundle3D::createBundle() { return new (std::nothrow) Bundle3D(); }

void Bundle3D::destroyBundle(Bundle3D* bundle) { delete bundle; }

// JsonDocument is only declared in the class header, so the constructor and destructor have to be
// defined where its full type is visible.
Bundle3D::Bundle3D() : _jsonReader(new JsonDocument()) {}

// During destruction the virtual call resolves to this class's own clear, even when the object is
// of a derived class.
Bundle3D::~Bundle3D() { clear(); }

void Bundle3D::clear() {
    if (_isBinary) {
        _byteBuffer.clear();
        _references.clear();
    } else {
        _jsonBuffer.clear();
    }
    // The document's strings point into the text: it goes with it.
    _jsonReader->document.SetObject();
}

// The path is recorded only after its reader succeeds: asking for the same file again returns at
// once, while a failed path is read afresh on the next try.
bool Bundle3D::load(const std::string& path) {
    if (path.empty()) return false;
    if (path == _path) return true;
    const size_t slash = path.rfind('/');
    // The trailing slash is kept because texture names are appended directly: "models/hero.e3b"
    // gives "models/", and a bare "hero.e3b" gives an empty prefix.
    _modelPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

    const std::string extension = FileUtils::getInstance()->getFileExtension(path);
    bool loaded = false;
    if (extension == ".e3t") {
        _isBinary = false;
        loaded = loadJson(path);
    } else if (extension == ".e3b") {
        // Has to be set before the reader runs, since loadBinary starts with clear, which picks
        // the buffers to empty by this flag.
        _isBinary = true;
        loaded = loadBinary(path);
    } else {
        _path.clear();
        return false;
    }
    if (!loaded) {
        log("Bundle3D: cannot read the model file %s", path.c_str());
        _path.clear();
        return false;
    }
    _path = path;
    return true;
}

bool Bundle3D::loadMeshDatas(MeshDatas& meshDatas) {
    meshDatas.resetData();
    bool loaded = false;
    if (_isBinary) {
        // Binary 0.1 and 0.2 hold a single mesh with numbered attributes; later versions hold a
        // counted list with named ones.
        loaded = (_version == "0.1" || _version == "0.2") ? loadMeshDatasBinaryV01(meshDatas)
                                                          : loadMeshDatasBinary(meshDatas);
    } else {
        loaded =
            (_version == "1.2" || _version == "0.2") ? loadMeshDataJsonV01(meshDatas) : loadMeshDatasJson(meshDatas);
    }
    // One malformed mesh rejects the whole set, so a caller never receives part of a model's
    // meshes.
    if (loaded) {
        for (const MeshData* mesh : meshDatas.meshDatas) {
            if (!checkMesh(*mesh)) {
                loaded = false;
                break;
            }
        }
    }
    if (!loaded) {
        log("Bundle3D: the meshes of %s are malformed", _path.c_str());
        meshDatas.resetData();
    }
    return loaded;
}

bool Bundle3D::loadMaterials(MaterialDatas& materialDatas) {
    materialDatas.resetData();
    if (_isBinary) {
        if (_version == "0.1") return loadMaterialsBinaryV01(materialDatas);
        if (_version == "0.2") return loadMaterialsBinaryV02(materialDatas);
        return loadMaterialsBinary(materialDatas);
    }
    if (_version == "1.2") return loadMaterialDataJsonV12(materialDatas);
    if (_version == "0.2") return loadMaterialDataJsonV02(materialDatas);
    return loadMaterialsJson(materialDatas);
}

bool Bundle3D::loadNodes(NodeDatas& nodeDatas) {
    nodeDatas.resetData();
    if (_version == "0.1" || _version == "1.2" || _version == "0.2") return loadNodesFromSkin(nodeDatas);
    const bool loaded = _isBinary ? loadNodesBinary(nodeDatas) : loadNodesJson(nodeDatas);
    if (!loaded) {
        log("Bundle3D: the nodes of %s are malformed", _path.c_str());
        nodeDatas.resetData();
    }
    return loaded;
}

bool Bundle3D::loadSkinData(const std::string& id, SkinData* skinData) {
    skinData->resetData();
    const bool loaded = _isBinary ? loadSkinDataBinary(skinData) : loadSkinDataJson(skinData);
    // A skin read only in part is of no use to anyone.
    if (!loaded) skinData->resetData();
    return loaded;
}

bool Bundle3D::loadAnimationData(const std::string& id, Animation3DData* animationData) {
    animationData->resetData();
    return _isBinary ? loadAnimationDataBinary(id, animationData) : loadAnimationDataJson(id, animationData);
}

// Numbers the bones with all skin bones first and the node bones after them, the numbering by
// which rootBoneIndex and boneChildren are read here. With 3 skin bones, index 4 is the second
// node bone.
bool Bundle3D::loadNodesFromSkin(NodeDatas& nodeDatas) {
    SkinData skin;
    if (!loadSkinData("", &skin)) {
        // A model without a readable skin still succeeds, with one node holding one default model.
        auto* node = new NodeData();
        node->models.push_back(new ModelData());
        nodeDatas.nodes.push_back(node);
        return true;
    }
    std::vector<NodeData*> bones;
    for (size_t i = 0; i < skin.skinBoneNames.size(); ++i) {
        auto* bone = new NodeData();
        bone->id = skin.skinBoneNames[i];
        bone->transform = skin.skinBoneTransforms[i];
        bones.push_back(bone);
    }
    for (size_t i = 0; i < skin.nodeBoneNames.size(); ++i) {
        auto* bone = new NodeData();
        bone->id = skin.nodeBoneNames[i];
        if (i < skin.nodeBoneTransforms.size()) bone->transform = skin.nodeBoneTransforms[i];
        bones.push_back(bone);
    }
    // Each bone gets at most one parent and the root none, so what hangs under the root is a
    // tree; bones outside it (cycles included) are freed here.
    const int count = static_cast<int>(bones.size());
    const bool hasRoot = skin.rootBoneIndex >= 0 && skin.rootBoneIndex < count;
    std::vector<bool> placed(bones.size(), false);
    if (hasRoot) placed[skin.rootBoneIndex] = true;
    for (const auto& entry : skin.boneChildren) {
        if (entry.first < 0 || entry.first >= count) continue;
        for (int child : entry.second) {
            if (child < 0 || child >= count || placed[child]) continue;
            placed[child] = true;
            bones[entry.first]->children.push_back(bones[child]);
        }
    }
    // Only bones reachable from the root are kept. With root 0 and the links 0 to 1, 2 to 3 and 3
    // to 2, bones 0 and 1 are kept, while 2 and 3 hold each other and are never reached.
    std::vector<bool> inTree(bones.size(), false);
    if (hasRoot) {
        std::vector<int> stack{skin.rootBoneIndex};
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            inTree[at] = true;
            for (NodeData* child : bones[at]->children) {
                // Children are stored as pointers, so their number is found again by searching the
                // bone list.
                for (int i = 0; i < count; ++i) {
                    if (bones[i] == child) stack.push_back(i);
                }
            }
        }
        nodeDatas.skeleton.push_back(bones[skin.rootBoneIndex]);
    }
    for (int i = 0; i < count; ++i) {
        if (inTree[i]) continue;
        // The children of a bone outside the tree are outside it too and get their own turn in
        // this loop, so the list is emptied to keep each delete to one bone.
        bones[i]->children.clear();
        delete bones[i];
    }

    auto* model = new ModelData();
    model->bones = skin.skinBoneNames;
    model->inverseBindPoses = skin.inverseBindPoses;
    auto* node = new NodeData();
    node->models.push_back(model);
    nodeDatas.nodes.push_back(node);
    return true;
}

bool Bundle3D::acceptAttributeCount(uint64_t attributeCount, const std::string& path) {
    // With 4 components of 4 bytes, an attribute takes at most 16 bytes: 2147483647 / 16 allows
    // 134217727 attributes, whose stride of 2147483632 still fits an int.
    if (attributeCount <= static_cast<uint64_t>(INT32_MAX / (4 * sizeof(float)))) return true;
    log("Bundle3D: %s: a mesh of %llu vertex attributes", path.c_str(),
        static_cast<unsigned long long>(attributeCount));
    return false;
}

bool Bundle3D::acceptComponentCount(int64_t componentCount, const std::string& path) {
    if (componentCount >= 1 && componentCount <= 4) return true;
    log("Bundle3D: %s: a vertex attribute of %lld components, not 1 to 4", path.c_str(),
        static_cast<long long>(componentCount));
    return false;
}

// Attributes of 3, 3 and 2 floats give a stride of 32 bytes, or 8 floats per vertex; 800 floats
// then make 100 vertices, and an index of 100 is refused.
bool Bundle3D::checkMesh(const MeshData& mesh) {
    int stride = 0;
    for (const MeshVertexAttribute& attribute : mesh.attributes) {
        if (attribute.componentCount < 1 || attribute.componentCount > 4) return false;
        stride += attribute.byteSize;
    }
    // Demands at least three floats per vertex, which also keeps the divisor below from being
    // zero.
    if (stride < 12) return false;
    const size_t vertexCount = mesh.vertices.size() / (stride / 4);
    if (vertexCount > kMaxVertices) return false;
    for (const MeshData::IndexArray& indices : mesh.partIndices) {
        // Indices are taken as whole triangles, three to each.
        if (indices.size() % 3 != 0) return false;
        for (unsigned short index : indices) {
            if (index >= vertexCount) return false;
        }
    }
    return true;
}

// A miss gives -1, because 0 is already the position attribute.
int Bundle3D::parseVertexAttribute(const std::string& text) { return lookUp(kVertexAttributes, text, -1); }

unsigned int Bundle3D::parseGLType(const std::string& text) {
    return static_cast<unsigned int>(lookUp(kGLTypes, text, 0));
}

TextureUsage Bundle3D::parseTextureUsage(const std::string& text) {
    return static_cast<TextureUsage>(lookUp(kTextureUsages, text, 0));
}

AABB Bundle3D::computePartBox(const MeshData& meshData, int vertexByteSize, const MeshData::IndexArray& indices) {
    return computeMeshPartBox(meshData, vertexByteSize, indices);
}

} // namespace ember
