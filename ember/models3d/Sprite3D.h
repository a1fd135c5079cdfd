#pragma once

#include <string>
#include <unordered_map>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Vector.h"
#include "ember/core/math/AABB.h"
#include "ember/models3d/Mesh.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/MeshVertexData.h"
#include "ember/scene/Node.h"

namespace ember {

class AttachNode;
class Skeleton3D;
class Texture2D;

// A node that shows a 3D model (.e3b, .e3t or .obj): its meshes with built-in materials,
// its skeleton, and attach nodes that follow its bones.
class Sprite3D : public Node, public BlendProtocol {
public:
    static Sprite3D* create();
    // Null when the model cannot be loaded.
    static Sprite3D* create(const std::string& modelPath);

    bool initWithFile(const std::string& path);
    bool init() override;

    void setTexture(const std::string& texFile);
    void setTexture(Texture2D* texture);
    AttachNode* getAttachNode(const std::string& boneName);
    void removeAttachNode(const std::string& boneName);
    void removeAllAttachNode();
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blend; }
    void setCullFace(uint32_t side);
    void setCullFaceEnabled(bool enabled);
    void setLightMask(unsigned int mask) { _lightMask = mask; }
    unsigned int getLightMask() const { return _lightMask; }
    Skeleton3D* getSkeleton() const { return _skeleton; }
    const AABB& getAABB() const;
    Rect getBoundingBox() const override;
    Action* runAction(Action* action) override;
    void setForceDepthWrite(bool value) { _forceDepthWrite = value; }
    bool isForceDepthWrite() const { return _forceDepthWrite; }

    size_t getMeshCount() const { return _meshes.size(); }
    Mesh* getMeshByIndex(size_t index) const { return _meshes.at(index); }
    Mesh* getMeshByName(const std::string& name) const;
    const Vector<Mesh*>& getMeshes() const { return _meshes; }
    const Vector<MeshVertexData*>& getMeshVertexDatas() const { return _meshVertexDatas; }

    void setGLProgramState(GLProgramState* glProgramState) override;
    void setGLProgram(GLProgram* glProgram) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    Sprite3D();
    ~Sprite3D() override;

protected:
    bool loadFromCache(const std::string& path);
    bool loadFromFile(const std::string& path, NodeDatas* nodeDatas, MeshDatas* meshDatas,
                      MaterialDatas* materialDatas);
    bool initFrom(const NodeDatas& nodeDatas, const MeshDatas& meshDatas, const MaterialDatas& materialDatas);
    void createNode(NodeData* nodeData, Node* root, const MaterialDatas& materialDatas, bool singleSprite);
    Sprite3D* createSprite3DNode(NodeData* nodeData, ModelData* modelData, const MaterialDatas& materialDatas);
    void createAttachSprite3DNode(NodeData* nodeData, const MaterialDatas& materialDatas);
    // The mesh of one model part, with its skin and textures; null when it cannot be drawn.
    Mesh* makeMesh(const std::string& name, ModelData* modelData, const MaterialDatas& materialDatas);
    MeshIndexData* findIndexData(const std::string& meshPartId) const;
    void applyTransform(Node* node, const Mat4& transform);
    void genMaterial(bool useLight = false);

    Skeleton3D* _skeleton = nullptr;
    Vector<MeshVertexData*> _meshVertexDatas;
    std::unordered_map<std::string, AttachNode*> _attachments;
    BlendFunc _blend;
    Vector<Mesh*> _meshes;
    mutable AABB _aabb;
    mutable Mat4 _nodeToWorldCache;
    mutable bool _aabbDirty = true;
    unsigned int _lightMask = 0xFFFFFFFFu;
    bool _shaderUsingLight = false;
    bool _forceDepthWrite = false;
};

// The records and buffers of every model loaded from a file, by the path given to initWithFile.
class Sprite3DCache {
public:
    struct Sprite3DData {
        Vector<MeshVertexData*> meshVertexDatas;
        Vector<GLProgramState*> glProgramStates;
        NodeDatas* nodeDatas = nullptr;
        MaterialDatas* materialDatas = nullptr;
        Sprite3DData() = default;
        Sprite3DData(const Sprite3DData&) = delete;
        Sprite3DData& operator=(const Sprite3DData&) = delete;
        ~Sprite3DData();
    };

    static Sprite3DCache* getInstance();

    Sprite3DData* getSpriteData(const std::string& key) const;
    // False, storing nothing, when the key is taken; the cache owns the record otherwise.
    bool addSprite3DData(const std::string& key, Sprite3DData* data);
    // Its GL buffers die with the context: the director's reset empties the cache (and drops
    // the built-in materials and the scene sky box, whose GL objects die too).
    void removeAllSprite3DData();

private:
    Sprite3DCache() = default;
    void listenForReset();

    std::unordered_map<std::string, Sprite3DData*> _spriteDatas;
    bool _listening = false;
};

} // namespace ember
