#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ember/core/Data.h"
#include "ember/models3d/Bundle3DData.h"
#include "ember/models3d/BundleReader.h"

namespace ember {

class NodeData;

// Section types of the e3b reference table.
enum class BundleSectionType : uint32_t {
    NODE = 2,
    ANIMATIONS = 3,
    MATERIAL = 16,
    MESH = 34,
    MESHSKIN = 36,
};

// Reads one model file (e3t text or e3b bytes) and hands its contents out on request;
// OBJ files are read by the static loadObj. Failures show as false results.
class Bundle3D {
public:
    struct Reference {
        std::string id;
        uint32_t type = 0;
        uint32_t offset = 0;
    };

    // Null only when memory runs out.
    static Bundle3D* createBundle();
    static void destroyBundle(Bundle3D* bundle);

    virtual void clear();
    // The full path of an .e3t or .e3b file; a path loaded last is not read again.
    virtual bool load(const std::string& path);
    virtual bool loadSkinData(const std::string& id, SkinData* skinData);
    // An empty id names the first animation.
    virtual bool loadAnimationData(const std::string& id, Animation3DData* animationData);
    virtual bool loadMeshDatas(MeshDatas& meshDatas);
    virtual bool loadNodes(NodeDatas& nodeDatas);
    virtual bool loadMaterials(MaterialDatas& materialDatas);
    virtual ~Bundle3D();

    // Null mtlBasePath: the OBJ file's own directory.
    static bool loadObj(MeshDatas& meshDatas, MaterialDatas& materialDatas, NodeDatas& nodeDatas,
                        const std::string& fullPath, const char* mtlBasePath = nullptr);

    static int parseVertexAttribute(const std::string& text);
    static unsigned int parseGLType(const std::string& text);
    static TextureUsage parseTextureUsage(const std::string& text);
    static AABB computePartBox(const MeshData& meshData, int vertexByteSize, const MeshData::IndexArray& indices);
    // A vertex attribute has 1 to 4 components, and a mesh few enough attributes that its
    // stride fits an int: the readers size part boxes from the stride before the mesh is
    // checked whole. A refusal is logged with the file.
    static bool acceptAttributeCount(uint64_t attributeCount, const std::string& path);
    static bool acceptComponentCount(int64_t componentCount, const std::string& path);

    const std::string& getVersion() const { return _version; }
    const std::string& getPath() const { return _path; }

protected:
    Bundle3D();

    bool loadJson(const std::string& path);
    bool loadMeshDataJsonV01(MeshDatas& meshDatas);
    bool loadMeshDatasJson(MeshDatas& meshDatas);
    bool loadMaterialDataJsonV12(MaterialDatas& materialDatas);
    bool loadMaterialDataJsonV02(MaterialDatas& materialDatas);
    bool loadMaterialsJson(MaterialDatas& materialDatas);
    bool loadNodesJson(NodeDatas& nodeDatas);
    bool loadSkinDataJson(SkinData* skinData);
    bool loadAnimationDataJson(const std::string& id, Animation3DData* animationData);

    bool loadBinary(const std::string& path);
    bool loadMeshDatasBinaryV01(MeshDatas& meshDatas);
    bool loadMeshDatasBinary(MeshDatas& meshDatas);
    bool loadMaterialsBinaryV01(MaterialDatas& materialDatas);
    bool loadMaterialsBinaryV02(MaterialDatas& materialDatas);
    bool loadMaterialsBinary(MaterialDatas& materialDatas);
    bool loadNodesBinary(NodeDatas& nodeDatas);
    NodeData* parseNodeBinary(bool& isSkeleton, bool single, int depth);
    bool loadSkinDataBinary(SkinData* skinData);
    bool loadAnimationDataBinary(const std::string& id, Animation3DData* animationData);
    const Reference* seekToSection(BundleSectionType type, const std::string& id);

    // Rejects a mesh whose stride, attributes or indices cannot be drawn from its vertices.
    static bool checkMesh(const MeshData& mesh);

    // The node tree of the oldest layouts, built from the skin.
    bool loadNodesFromSkin(NodeDatas& nodeDatas);

    // Whole-value reads: a value cut by the end of the file is a failure.
    bool readU32(uint32_t* value);
    bool readFloat(float* value);
    bool readString(std::string* text);
    bool readMatrix(Mat4* matrix);

    struct JsonDocument;

    std::string _modelPath;
    std::string _path;
    std::string _version;
    std::string _jsonBuffer;
    std::unique_ptr<JsonDocument> _jsonReader;
    Data _byteBuffer;
    BundleReader _byteReader;
    uint32_t _referenceCount = 0;
    std::vector<Reference> _references;
    bool _isBinary = false;
};

} // namespace ember
