/*
 * Builds a drawable 3D model node from a file and keeps a shared cache of parsed models. A load
 * asks the cache first; on a miss the file is parsed into node, mesh and material records, which
 * are checked and turned into vertex buffers, a skeleton, meshes, child sprites and attach nodes.
 * A cache hit repeats the node building with shared buffers but a new skeleton. On each visit,
 * children are ordered around draw, which refreshes the bones, chooses lit or unlit materials and
 * draws the meshes. The director's reset event empties the cache.
 */
#include "ember/models3d/Sprite3D.h"

#include <cstring>
#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/models3d/AttachNode.h"
#include "ember/models3d/Bundle3D.h"
#include "ember/models3d/GameNode3DReader.h"
#include "ember/models3d/MeshSkin.h"
#include "ember/models3d/Skeleton3D.h"
#include "ember/models3d/Sprite3DMaterial.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/RenderCommand.h"
#include "ember/renderer/Technique.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Light.h"
#include "ember/scene/Scene.h"

namespace ember {

namespace {

// GL_LINEAR, used for both the minifying and the magnifying filter.
constexpr uint32_t kGLLinear = 0x2601;
constexpr int kBlendIndexKind = 8;
constexpr int kBlendWeightKind = 7;

// The largest bone number any vertex of the part names, or -1 for a mesh without blend indices.
int maxBlendIndex(const MeshData* meshData) {
    if (!meshData) return -1;
    int offset = 0, blendOffset = -1, blendCount = 0;
    for (const MeshVertexAttribute& attribute : meshData->attributes) {
        if (attribute.attribute == kBlendIndexKind) {
            // Byte offsets become float positions, as the vertices are one float array. With 12
            // bytes of position before 16 bytes of indices, blendOffset is 3, the stride is 7, and
            // the values read are 3 to 6, then 10 to 13.
            blendOffset = offset / 4;
            blendCount = attribute.componentCount;
        }
        offset += attribute.byteSize;
    }
    // The second test keeps the stride above 0; with 0 the loop below would not end.
    if (blendOffset < 0 || offset < 4) return -1;
    const size_t stride = static_cast<size_t>(offset / 4);
    float largest = -1;
    // The bound drops a cut-off last vertex instead of reading past the array.
    for (size_t at = blendOffset; at + blendCount <= meshData->vertices.size(); at += stride) {
        for (int k = 0; k < blendCount; ++k) largest = std::max(largest, meshData->vertices[at + k]);
    }
    return static_cast<int>(largest);
}

} // namespace

Sprite3D* Sprite3D::create() {
    auto* sprite = new (std::nothrow) Sprite3D();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite3D* Sprite3D::create(const std::string& modelPath) {
    auto* sprite = new (std::nothrow) Sprite3D();
    if (!sprite) return nullptr;
    if (!sprite->initWithFile(modelPath)) {
        delete sprite;
        return nullptr;
    }
    // A cache hit leaves initWithFile before it sets the size, so it is set here for both ways of
    // loading.
    sprite->nodeState().contentSize = sprite->getBoundingBox().size;
    sprite->autorelease();
    return sprite;
}

Sprite3D::Sprite3D() : _blend{0x0302 /* GL_SRC_ALPHA */, 0x0303 /* GL_ONE_MINUS_SRC_ALPHA */} {}

Sprite3D::~Sprite3D() {
    // Meshes are dropped before the vertex data and the skeleton that they were built on.
    _meshes.clear();
    _meshVertexDatas.clear();
    if (_skeleton) _skeleton->release();
    removeAllAttachNode();
}

bool Sprite3D::init() { return Node::init(); }

bool Sprite3D::initWithFile(const std::string& path) {
    _aabbDirty = true;
    _meshes.clear();
    _meshVertexDatas.clear();
    if (_skeleton) _skeleton->release();
    // Cleared at once, because a load that fails below would otherwise leave a released pointer
    // for the destructor to release again.
    _skeleton = nullptr;
    removeAllAttachNode();

    // A hit skips the parsing and the checks, which the model passed when it was first loaded.
    if (loadFromCache(path)) return true;

    auto* meshDatas = new (std::nothrow) MeshDatas();
    auto* materialDatas = new (std::nothrow) MaterialDatas();
    auto* nodeDatas = new (std::nothrow) NodeDatas();
    // The tests run from left to right and stop at the first failure, and all three record sets
    // are then freed here. Deleting a null one does nothing.
    if (!meshDatas || !materialDatas || !nodeDatas || !loadFromFile(path, nodeDatas, meshDatas, materialDatas) ||
        !initFrom(*nodeDatas, *meshDatas, *materialDatas)) {
        delete meshDatas;
        delete materialDatas;
        delete nodeDatas;
        return false;
    }
    auto* data = new Sprite3DCache::Sprite3DData();
    // The entry takes over the node and material records, since a later cache hit builds its nodes
    // from them. The mesh records are no longer needed once the buffers exist.
    data->nodeDatas = nodeDatas;
    data->materialDatas = materialDatas;
    data->meshVertexDatas = _meshVertexDatas;
    for (Mesh* mesh : _meshes) {
        if (GLProgramState* state = mesh->getGLProgramState()) data->glProgramStates.pushBack(state);
    }
    // A path that is already cached is refused, and the entry is then still owned here, along with
    // the records it holds.
    if (!Sprite3DCache::getInstance()->addSprite3DData(path, data)) delete data;
    delete meshDatas;
    nodeState().contentSize = getBoundingBox().size;
    return true;
}

bool Sprite3D::loadFromFile(const std::string& path, NodeDatas* nodeDatas, MeshDatas* meshDatas,
                            MaterialDatas* materialDatas) {
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    // The extension includes its dot and picks the loader; one that is not listed makes the load
    // fail.
    const std::string extension = files->getFileExtension(path);
    if (extension == ".obj") return Bundle3D::loadObj(*meshDatas, *materialDatas, *nodeDatas, fullPath);
    if (extension != ".e3b" && extension != ".e3t") return false;
    Bundle3D* bundle = Bundle3D::createBundle();
    if (!bundle) return false;
    const bool loaded = bundle->load(fullPath) && bundle->loadMeshDatas(*meshDatas) &&
                        bundle->loadMaterials(*materialDatas) && bundle->loadNodes(*nodeDatas);
    // Reached whether or not a stage failed, so the bundle is destroyed on both outcomes.
    Bundle3D::destroyBundle(bundle);
    return loaded;
}

bool Sprite3D::initFrom(const NodeDatas& nodeDatas, const MeshDatas& meshDatas, const MaterialDatas& materialDatas) {
    for (const MeshData* meshData : meshDatas.meshDatas) {
        MeshVertexData* vertexData = MeshVertexData::create(*meshData);
        if (!vertexData) {
            log("Sprite3D: a mesh of the model cannot be put in GL buffers");
            return false;
        }
        // Each mesh record adds exactly one entry or ends the load, so index i names the same mesh
        // in both lists. The check of blend indices below relies on that.
        _meshVertexDatas.pushBack(vertexData);
    }
    // Has to come before the nodes are built, because makeMesh binds skins to this skeleton.
    _skeleton = Skeleton3D::create(nodeDatas.skeleton);
    if (_skeleton) _skeleton->retain();

    // A skinned part whose vertices name bones past its skin's palette is malformed.
    for (const NodeData* node : nodeDatas.nodes) {
        // Walks the node tree with its own stack instead of recursion.
        std::vector<const NodeData*> stack{node};
        while (!stack.empty()) {
            const NodeData* at = stack.back();
            stack.pop_back();
            if (!at) continue;
            for (const ModelData* model : at->models) {
                if (!model || model->bones.empty()) continue;
                // Each bone of the skin needs its own inverse bind pose.
                if (model->inverseBindPoses.size() < model->bones.size()) {
                    log("Sprite3D: part %s has fewer inverse bind poses than bones", model->meshPartId.c_str());
                    return false;
                }
                for (size_t i = 0; i < _meshVertexDatas.size(); ++i) {
                    if (!_meshVertexDatas.at(i)->getMeshIndexDataById(model->meshPartId)) continue;
                    // The palette holds the bones the skeleton has: names it lacks are skipped.
                    size_t paletteBones = model->bones.size();
                    if (_skeleton) {
                        paletteBones = 0;
                        for (const std::string& name : model->bones)
                            paletteBones += _skeleton->getBoneByName(name) ? 1 : 0;
                    }
                    const int largest = maxBlendIndex(meshDatas.meshDatas[i]);
                    // If a part lists 4 bones and the skeleton has 3 of them, the palette size is
                    // 3: index 2 passes and index 3 ends the load. A mesh without blend indices
                    // gives -1 and passes.
                    if (largest >= static_cast<int>(paletteBones)) {
                        log("Sprite3D: part %s names bone %d of %zu", model->meshPartId.c_str(), largest, paletteBones);
                        return false;
                    }
                    // The first vertex data with this part is also the one findIndexData returns,
                    // so later ones need no look.
                    break;
                }
            }
            for (const NodeData* child : at->children) stack.push_back(child);
        }
    }

    // With a single top node, a part without bones becomes a mesh of this sprite instead of a
    // child sprite.
    const bool single = nodeDatas.nodes.size() == 1;
    for (NodeData* node : nodeDatas.nodes) {
        if (node) createNode(node, this, materialDatas, single);
    }
    // Nodes of the skeleton can carry models of their own; these hang on attach nodes and follow
    // the bones.
    for (NodeData* node : nodeDatas.skeleton) {
        if (node) createAttachSprite3DNode(node, materialDatas);
    }
    // Comes after the nodes, as materials are handed to the meshes collected by then. The start is
    // unlit, and draw switches when a light reaches the sprite.
    genMaterial(false);
    return true;
}

bool Sprite3D::loadFromCache(const std::string& path) {
    Sprite3DCache::Sprite3DData* data = Sprite3DCache::getInstance()->getSpriteData(path);
    if (!data) return false;
    _meshVertexDatas = data->meshVertexDatas;
    // The vertex buffers are shared with other sprites of this model, but the skeleton is not, so
    // each sprite can hold its own pose.
    _skeleton = Skeleton3D::create(data->nodeDatas->skeleton);
    if (_skeleton) _skeleton->retain();
    const bool single = data->nodeDatas->nodes.size() == 1;
    for (NodeData* node : data->nodeDatas->nodes) {
        if (node) createNode(node, this, *data->materialDatas, single);
    }
    for (NodeData* node : data->nodeDatas->skeleton) {
        if (node) createAttachSprite3DNode(node, *data->materialDatas);
    }
    for (size_t i = 0; i < _meshes.size() && i < data->glProgramStates.size(); ++i) {
        // States are paired with meshes by index. Cloning keeps uniform changes on this sprite
        // from reaching others made from the same entry.
        _meshes.at(i)->setGLProgramState(data->glProgramStates.at(i)->clone());
    }
    return true;
}

MeshIndexData* Sprite3D::findIndexData(const std::string& meshPartId) const {
    for (MeshVertexData* vertexData : _meshVertexDatas) {
        if (MeshIndexData* indexData = vertexData->getMeshIndexDataById(meshPartId)) return indexData;
    }
    return nullptr;
}

// Returns null when no vertex data has the part. A part with an unknown material still gives a
// mesh, just without a texture.
Mesh* Sprite3D::makeMesh(const std::string& name, ModelData* modelData, const MaterialDatas& materialDatas) {
    MeshIndexData* indexData = findIndexData(modelData->meshPartId);
    if (!indexData) return nullptr;
    Mesh* mesh = Mesh::create(name, indexData);
    if (!mesh) return nullptr;
    if (_skeleton && !modelData->bones.empty())
        mesh->setSkin(MeshSkin::create(_skeleton, modelData->bones, modelData->inverseBindPoses));

    // A part with no material id, in a model that has materials, takes the last branch: it gets
    // the first material's diffuse file, but no wrap modes and no transparency setting.
    if (!modelData->materialId.empty() || materialDatas.materials.empty()) {
        const MaterialData* material = materialDatas.getMaterialData(modelData->materialId);
        if (!material) return mesh;
        auto applyParameters = [](Texture2D* texture, const MaterialTextureData& record) {
            Texture2D::TexParams parameters = {kGLLinear, kGLLinear, record.wrapS, record.wrapT};
            texture->setTexParameters(parameters);
        };
        if (const MaterialTextureData* diffuse = material->getTextureData(TextureUsage::DIFFUSE)) {
            mesh->setTexture(diffuse->filename);
            if (Texture2D* texture = mesh->getTexture()) {
                applyParameters(texture, *diffuse);
                // Transparency depends on whether the material has a transparency record, not on
                // the pixels of the diffuse texture.
                mesh->setTransparent(material->getTextureData(TextureUsage::TRANSPARENCY) != nullptr);
            }
        }
        if (const MaterialTextureData* normal = material->getTextureData(TextureUsage::NORMAL)) {
            Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(normal->filename);
            if (texture) applyParameters(texture, *normal);
            mesh->setTexture(texture, TextureUsage::NORMAL, true);
        }
    } else if (const MaterialTextureData* diffuse =
                   materialDatas.materials.front().getTextureData(TextureUsage::DIFFUSE)) {
        mesh->setTexture(diffuse->filename);
    }
    return mesh;
}

// Nodes keep position, rotation and scale apart, so the matrix is split into these three; a shear
// in it is not carried over.
void Sprite3D::applyTransform(Node* node, const Mat4& transform) {
    Vec3 scale, translation;
    Quaternion rotation;
    transform.decompose(&scale, &rotation, &translation);
    node->setPosition3D(translation);
    node->setRotationQuat(rotation);
    node->setScaleX(scale.x);
    node->setScaleY(scale.y);
    node->setScaleZ(scale.z);
}

// Handles one record and then its children. A model without bones becomes a child sprite unless
// singleSprite is set, other models become meshes of this sprite, and a record without models
// becomes a plain node that keeps its place in the tree.
void Sprite3D::createNode(NodeData* nodeData, Node* root, const MaterialDatas& materialDatas, bool singleSprite) {
    Node* node = nullptr;
    for (ModelData* modelData : nodeData->models) {
        if (!modelData) continue;
        if (modelData->bones.empty() && !singleSprite) {
            Sprite3D* child = createSprite3DNode(nodeData, modelData, materialDatas);
            if (child && root) root->addChild(child);
            // The last node made is the parent for the record's children. It stays null if no
            // model gave a result, which is why root is tested before use.
            node = child;
            continue;
        }
        if (singleSprite && root) root->setName(nodeData->id);
        Mesh* mesh = makeMesh(nodeData->id, modelData, materialDatas);
        if (!mesh) continue;
        _meshes.pushBack(mesh);
        // The mesh belongs to this sprite rather than to root, so the record's transform is set on
        // the sprite itself, also from deeper levels of the recursion.
        applyTransform(this, nodeData->transform);
        node = this;
    }
    if (nodeData->models.empty()) {
        node = Node::create();
        if (node) {
            node->setName(nodeData->id);
            applyTransform(node, nodeData->transform);
            if (root) root->addChild(node);
        }
    }
    for (NodeData* child : nodeData->children) {
        // The flag is worked out anew at each level: an only child's boneless model becomes a mesh
        // of this sprite, while two or more siblings get child sprites.
        if (child) createNode(child, node, materialDatas, nodeData->children.size() == 1);
    }
}

Sprite3D* Sprite3D::createSprite3DNode(NodeData* nodeData, ModelData* modelData, const MaterialDatas& materialDatas) {
    MeshIndexData* indexData = findIndexData(modelData->meshPartId);
    if (!indexData) return nullptr;
    auto* sprite = new (std::nothrow) Sprite3D();
    if (!sprite) return nullptr;
    // Done before the mesh is made, so that the early return below does not leak the sprite.
    sprite->autorelease();
    sprite->setName(nodeData->id);
    // The sub-sprite shares this sprite's skeleton for its skin.
    Mesh* mesh = makeMesh(nodeData->id, modelData, materialDatas);
    if (!mesh) return nullptr;
    applyTransform(sprite, nodeData->transform);
    // Holds just the vertex data its part lives in, which is what genMaterial goes through to make
    // materials.
    sprite->_meshVertexDatas.pushBack(indexData->getMeshVertexData());
    sprite->_meshes.pushBack(mesh);
    sprite->genMaterial(false);
    return sprite;
}

// The record's id has to be a bone name, since getAttachNode looks it up in the skeleton. A model
// whose bone is not found is left out, but the children are still walked.
void Sprite3D::createAttachSprite3DNode(NodeData* nodeData, const MaterialDatas& materialDatas) {
    for (ModelData* modelData : nodeData->models) {
        if (!modelData) continue;
        if (AttachNode* attach = getAttachNode(nodeData->id)) {
            if (Sprite3D* sprite = createSprite3DNode(nodeData, modelData, materialDatas)) attach->addChild(sprite);
        }
    }
    for (NodeData* child : nodeData->children) {
        if (child) createAttachSprite3DNode(child, materialDatas);
    }
}

// Works in two passes: one built-in material for each vertex data, then one material for each mesh
// according to the data it draws from. Call it again whenever the lit state changes.
void Sprite3D::genMaterial(bool useLight) {
    _shaderUsingLight = useLight;
    std::unordered_map<const MeshVertexData*, Sprite3DMaterial*> materials;
    using Type = Sprite3DMaterial::MaterialType;
    for (MeshVertexData* vertexData : _meshVertexDatas) {
        // Vertex data without attribute 6 stays unlit even when a light reaches the sprite.
        const bool lit = useLight && vertexData->hasVertexAttrib(6);
        const bool skinned =
            vertexData->hasVertexAttrib(kBlendIndexKind) && vertexData->hasVertexAttrib(kBlendWeightKind);
        Type type;
        // Without attribute 2 a type without texture is taken. Attributes 9 and 10 matter only
        // together and only when lit, as the unlit type is the same either way.
        if (!vertexData->hasVertexAttrib(2))
            type = lit ? Type::DIFFUSE_NO_TEXTURE : Type::UNLIT_NO_TEXTURE;
        else if (vertexData->hasVertexAttrib(9) && vertexData->hasVertexAttrib(10))
            type = lit ? Type::BUMPED_DIFFUSE : Type::UNLIT;
        else
            type = lit ? Type::DIFFUSE : Type::UNLIT;
        materials[vertexData] = Sprite3DMaterial::createBuiltInMaterial(type, skinned);
    }
    for (Mesh* mesh : _meshes) {
        MeshIndexData* indexData = mesh->getMeshIndexData();
        auto it = materials.find(indexData ? indexData->getMeshVertexData() : nullptr);
        if (it == materials.end() || !it->second) continue;
        Material* material = it->second;
        // Keeping the old state block lets settings such as the cull face survive a switch between
        // lit and unlit.
        if (Material* old = mesh->getMaterial()) material->setStateBlock(old->getStateBlock());
        // A material already given to another mesh is cloned: each mesh needs its own.
        if (material->getReferenceCount() != 1) material = static_cast<Sprite3DMaterial*>(material)->clone();
        mesh->setMaterial(material);
    }
}

const AABB& Sprite3D::getAABB() const {
    const Mat4 transform = getNodeToWorldTransform();
    // The box is cached for one world matrix and rebuilt when the matrix differs in any byte or
    // the dirty flag is set.
    if (std::memcmp(transform.m, _nodeToWorldCache.m, sizeof(transform.m)) != 0 || _aabbDirty) {
        _aabb.reset();
        // Without meshes the box stays reset and the cache is not marked valid, so the next call
        // tries again.
        if (!_meshes.empty()) {
            for (Mesh* mesh : _meshes) _aabb.merge(mesh->getAABB());
            // The mesh boxes are merged in the sprite's own space, and the result is moved to
            // world space once.
            _aabb.transform(transform);
            _nodeToWorldCache = transform;
            _aabbDirty = false;
        }
    }
    return _aabb;
}

Rect Sprite3D::getBoundingBox() const {
    const AABB& box = getAABB();
    // The world box seen along z: corners (-1, 0) and (3, 2) give origin (-1, 0) and size 4 by 2.
    return Rect(box._min.x, box._min.y, box._max.x - box._min.x, box._max.y - box._min.y);
}

Action* Sprite3D::runAction(Action* action) {
    // Set from the first action on and passed to each mesh draw; stopping the action does not
    // clear it here.
    _forceDepthWrite = true;
    return Node::runAction(action);
}

Mesh* Sprite3D::getMeshByName(const std::string& name) const {
    for (Mesh* mesh : _meshes) {
        if (mesh->getName() == name) return mesh;
    }
    return nullptr;
}

void Sprite3D::setTexture(const std::string& texFile) {
    setTexture(Director::getInstance()->getTextureCache()->addImage(texFile));
}

void Sprite3D::setTexture(Texture2D* texture) {
    for (Mesh* mesh : _meshes) mesh->setTexture(texture);
}

// Makes the attach node on first request and returns the same one afterwards. Null means there is
// no skeleton or no bone with that name.
AttachNode* Sprite3D::getAttachNode(const std::string& boneName) {
    auto it = _attachments.find(boneName);
    if (it != _attachments.end()) return it->second;
    if (!_skeleton) return nullptr;
    Bone3D* bone = _skeleton->getBoneByName(boneName);
    if (!bone) return nullptr;
    AttachNode* attach = AttachNode::create(bone);
    if (!attach) return nullptr;
    addChild(attach);
    _attachments[boneName] = attach;
    return attach;
}

void Sprite3D::removeAttachNode(const std::string& boneName) {
    auto it = _attachments.find(boneName);
    if (it == _attachments.end()) return;
    // Detached first, because the map entry still supplies the pointer; the entry is erased after
    // that.
    removeChild(it->second);
    _attachments.erase(it);
}

void Sprite3D::removeAllAttachNode() {
    // The map is left unchanged during the loop and emptied in one go afterwards.
    for (auto& entry : _attachments) removeChild(entry.second);
    _attachments.clear();
}

void Sprite3D::setBlendFunc(const BlendFunc& blendFunc) {
    if (_blend == blendFunc) return;
    _blend = blendFunc;
    for (Mesh* mesh : _meshes) mesh->setBlendFunc(blendFunc);
}

void Sprite3D::setCullFace(uint32_t side) {
    // Written to the material's state block, so a mesh needs a material by now.
    for (Mesh* mesh : _meshes) mesh->getMaterial()->getStateBlock()->setCullFaceSide(side);
}

void Sprite3D::setCullFaceEnabled(bool enabled) {
    for (Mesh* mesh : _meshes) mesh->getMaterial()->getStateBlock()->setCullFace(enabled);
}

void Sprite3D::setGLProgramState(GLProgramState* glProgramState) {
    Node::setGLProgramState(glProgramState);
    // The node and its meshes share this one state, so a uniform set on it affects them all.
    for (Mesh* mesh : _meshes) mesh->setGLProgramState(glProgramState);
}

void Sprite3D::setGLProgram(GLProgram* glProgram) { setGLProgramState(GLProgramState::create(glProgram)); }

void Sprite3D::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;
    // The 3D flag is part of the flags handed on, so the children receive it too.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags) | RenderCommand::FLAGS_RENDER_AS_3D;
    Director* director = Director::getInstance();
    director->pushMatrix(MatrixStackType::MODELVIEW);
    director->loadMatrix(MatrixStackType::MODELVIEW, modelViewTransform());
    // The camera test decides only whether this sprite draws; its children are visited in either
    // case and make their own decision.
    const bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty()) {
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            // Sorted children with a negative order go before the sprite: orders -2, 0 and 5 give
            // -2, the sprite, 0, 5.
            if (child->getLocalZOrder() >= 0) break;
            child->visit(renderer, modelViewTransform(), flags);
        }
        if (visibleByCamera) draw(renderer, modelViewTransform(), flags);
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform(), flags);
    } else if (visibleByCamera) {
        draw(renderer, modelViewTransform(), flags);
    }
    // Pairs with the push above; a return added between the two would leave the stack unbalanced.
    director->popMatrix(MatrixStackType::MODELVIEW);
}

void Sprite3D::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Only a childless sprite is culled, as the box covers its own meshes and not its children. A
    // sprite with attach nodes has children, so its bones are refreshed even when it is off
    // screen.
    if (_children.empty()) {
        if (const Camera* camera = Camera::getVisitingCamera()) {
            const AABB& box = getAABB();
            if (!camera->isVisibleInFrustum(box._min, box._max)) return;
        }
    }
    // Has to precede the mesh draws, which use the skin built on these bones.
    if (_skeleton) _skeleton->updateBoneMatrix();
    const Color3B& displayed = getDisplayedColor();
    const Vec4 color(displayed.r / 255.0f, displayed.g / 255.0f, displayed.b / 255.0f, getDisplayedOpacity() / 255.0f);
    if (Scene* scene = Director::getInstance()->getRunningScene()) {
        bool usingLight = false;
        for (const BaseLight* light : scene->getLights()) {
            // A light counts when it is enabled and shares a bit with the mask: flag 4 matches
            // mask 6, flag 1 does not.
            if (light->isEnabled() && (light->getLightFlag() & _lightMask)) {
                usingLight = true;
                break;
            }
        }
        // Materials are rebuilt only when the lit state flips, not on each frame. Without a
        // running scene the current ones stay.
        if (usingLight != _shaderUsingLight) genMaterial(usingLight);
    }
    for (Mesh* mesh : _meshes)
        mesh->draw(renderer, getGlobalZOrder(), transform, flags, _lightMask, color, _forceDepthWrite);
}

// The entry owns its node and material records, so whoever deletes it must be done with both.
Sprite3DCache::Sprite3DData::~Sprite3DData() {
    delete nodeDatas;
    delete materialDatas;
}

Sprite3DCache* Sprite3DCache::getInstance() {
    // Never destroyed; the director's reset empties it.
    static Sprite3DCache* cache = new Sprite3DCache();
    // Tried on each access, since the director or its dispatcher may not exist on the first one
    // and the listener has to be added again after a reset.
    cache->listenForReset();
    return cache;
}

void Sprite3DCache::listenForReset() {
    if (_listening) return;
    Director* director = Director::getInstance();
    if (!director || !director->getEventDispatcher()) return;
    // Set before the listener is added, so a further access does not register a second one.
    _listening = true;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_RESET, [this](EventCustom*) {
        // The reset drops every listener after this one ran.
        _listening = false;
        removeAllSprite3DData();
        // The built-in materials and the scene's sky box are static state as well, so they are
        // dropped along with the cached models.
        Sprite3DMaterial::releaseBuiltInMaterial();
        studio::GameNode3DReader::setSceneSkyBox(nullptr);
    });
}

Sprite3DCache::Sprite3DData* Sprite3DCache::getSpriteData(const std::string& key) const {
    auto it = _spriteDatas.find(key);
    // The entry remains the cache's property and is gone after removeAllSprite3DData, so callers
    // should not keep the pointer.
    return it == _spriteDatas.end() ? nullptr : it->second;
}

bool Sprite3DCache::addSprite3DData(const std::string& key, Sprite3DData* data) {
    // A false result leaves the data with the caller, and the existing entry is not replaced.
    if (_spriteDatas.count(key)) return false;
    _spriteDatas[key] = data;
    return true;
}

void Sprite3DCache::removeAllSprite3DData() {
    // The map holds plain pointers, so each entry is deleted before the map is cleared.
    for (auto& entry : _spriteDatas) delete entry.second;
    _spriteDatas.clear();
}

} // namespace ember
