// The e3t text format. Every member is type-checked: a member of the wrong type, or a
// required one that is missing, fails the operation.
#include <rapidjson/error/en.h>

#include <algorithm>

#include "ember/core/Log.h"
#include "ember/models3d/Bundle3D.h"
#include "ember/models3d/Bundle3DJson.h"
#include "ember/models3d/internal/BundleLimits.h"
#include "ember/platform/FileUtils.h"

namespace ember {

namespace {

using JsonValue = rapidjson::Value;

// Null stands both for a missing member and for a parent that is not an object, so callers can
// probe a value before checking its type.
const JsonValue* member(const JsonValue& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A missing member reads as the empty string unless it is required.
bool getString(const JsonValue& object, const char* name, std::string* out, bool required = false) {
    const JsonValue* value = member(object, name);
    // Emptied before the checks, so a failed read leaves no old text behind.
    out->clear();
    if (!value) return !required;
    if (!value->IsString()) return false;
    out->assign(value->GetString(), value->GetStringLength());
    return true;
}

// A missing member gives 0 and succeeds. A number written as 2.0, or one outside the int range, is
// not an int to RapidJSON and fails.
bool getInt(const JsonValue& object, const char* name, int* out) {
    const JsonValue* value = member(object, name);
    *out = 0;
    if (!value) return true;
    if (!value->IsInt()) return false;
    *out = value->GetInt();
    return true;
}

// Takes integers as well as fractions; a missing member gives 0 and succeeds.
bool getFloat(const JsonValue& object, const char* name, float* out) {
    const JsonValue* value = member(object, name);
    *out = 0;
    if (!value) return true;
    if (!value->IsNumber()) return false;
    *out = static_cast<float>(value->GetDouble());
    return true;
}

const JsonValue kEmptyArray(rapidjson::kArrayType);

// A missing member reads as the empty array; null for another type.
const JsonValue* getArray(const JsonValue& object, const char* name) {
    // A missing member looks like an empty array to the caller, so a loader that requires the
    // member has to test member() as well.
    const JsonValue* value = member(object, name);
    if (!value) return &kEmptyArray;
    return value->IsArray() ? value : nullptr;
}

// Up to 16 numbers over the identity.
bool getMatrix(const JsonValue& object, const char* name, Mat4* out) {
    // Elements that are not listed keep the identity's value: 12 numbers replace m[0] to m[11] and
    // leave m[12] to m[15]. Entries after the sixteenth are ignored without a type check.
    out->setIdentity();
    const JsonValue* array = getArray(object, name);
    if (!array) return false;
    for (rapidjson::SizeType i = 0; i < array->Size() && i < 16; ++i) {
        if (!(*array)[i].IsNumber()) return false;
        out->m[i] = static_cast<float>((*array)[i].GetDouble());
    }
    return true;
}

// Stricter than getMatrix: the member must exist and hold exactly count numbers. On failure, out
// may already hold the leading ones.
bool getFloats(const JsonValue& object, const char* name, float* out, rapidjson::SizeType count) {
    const JsonValue* array = member(object, name);
    if (!array || !array->IsArray() || array->Size() != count) return false;
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!(*array)[i].IsNumber()) return false;
        out[i] = static_cast<float>((*array)[i].GetDouble());
    }
    return true;
}

// Appends the vertex layout in file order. On failure the mesh may hold some of the attributes;
// both callers then drop it through their unique_ptr.
bool readAttributes(const JsonValue& mesh, MeshData* meshData, const std::string& path) {
    const JsonValue* attributes = getArray(mesh, "attributes");
    if (!attributes || !Bundle3D::acceptAttributeCount(attributes->Size(), path)) return false;
    meshData->attributeCount = static_cast<int32_t>(attributes->Size());
    for (const JsonValue& entry : attributes->GetArray()) {
        int size = 0;
        std::string type, attribute;
        if (!entry.IsObject() || !getInt(entry, "size", &size) || !getString(entry, "type", &type) ||
            !getString(entry, "attribute", &attribute) || !Bundle3D::acceptComponentCount(size, path))
            return false;
        MeshVertexAttribute vertexAttribute;
        vertexAttribute.componentCount = size;
        vertexAttribute.glType = Bundle3D::parseGLType(type);
        vertexAttribute.attribute = Bundle3D::parseVertexAttribute(attribute);
        // Four bytes per component whatever the type name says, so size 3 gives 12.
        vertexAttribute.byteSize = size * 4;
        meshData->attributes.push_back(vertexAttribute);
    }
    return true;
}

// Stops after limit entries, and what follows is not type-checked. The reservation uses the
// smaller of limit and the array's size, so a large announced count does not by itself allocate
// memory here.
bool readIndices(const JsonValue& array, MeshData::IndexArray* indices, size_t limit) {
    indices->reserve(std::min<size_t>(limit, array.Size()));
    for (const JsonValue& entry : array.GetArray()) {
        if (indices->size() >= limit) break;
        if (!entry.IsInt()) return false;
        indices->push_back(static_cast<unsigned short>(entry.GetInt()));
    }
    return true;
}

// Works like readIndices but also takes fractions. With limit 4 and six numbers, the last two are
// ignored.
bool readFloats(const JsonValue& array, std::vector<float>* values, size_t limit) {
    values->reserve(std::min<size_t>(limit, array.Size()));
    for (const JsonValue& entry : array.GetArray()) {
        if (values->size() >= limit) break;
        if (!entry.IsNumber()) return false;
        values->push_back(static_cast<float>(entry.GetDouble()));
    }
    return true;
}

// Fails when the array is missing, empty or starts with something other than an object. Later
// elements are not looked at.
bool firstObject(const JsonValue& object, const char* name, const JsonValue** out) {
    const JsonValue* array = member(object, name);
    if (!array || !array->IsArray() || array->Empty() || !(*array)[0].IsObject()) return false;
    *out = &(*array)[0];
    return true;
}

} // namespace

bool Bundle3D::loadJson(const std::string& path) {
    clear();
    // In-place parsing rewrites this buffer and leaves the document's strings pointing into it, so
    // the buffer must stay unchanged for as long as the document is read.
    _jsonBuffer = FileUtils::getInstance()->getStringFromFile(path);
    rapidjson::Document& document = _jsonReader->document;
    // Iterative parsing: nesting depth cannot exhaust the stack.
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(&_jsonBuffer[0]);
    // An empty text ends up here too, because RapidJSON reports an empty document as a parse
    // error.
    if (document.HasParseError()) {
        log("Bundle3D: %s: %s at %zu", path.c_str(), rapidjson::GetParseError_En(document.GetParseError()),
            document.GetErrorOffset());
        clear();
        return false;
    }
    const JsonValue* version = member(document, "version");
    if (!version || !(version->IsArray() || version->IsString())) {
        clear();
        return false;
    }
    // An array in place of the version string marks version 1.2. The loaders compare _version as
    // text to choose member names and the handling of transforms.
    _version = version->IsArray() ? "1.2" : std::string(version->GetString(), version->GetStringLength());
    return true;
}

// Reads the first body of the first mesh as a single part. The unique_ptr frees a half-built mesh
// on each failing return, and release() hands it to meshDatas once no check is left.
bool Bundle3D::loadMeshDataJsonV01(MeshDatas& meshDatas) {
    const rapidjson::Document& document = _jsonReader->document;
    const JsonValue* mesh = nullptr;
    const JsonValue* body = nullptr;
    if (!firstObject(document, "mesh", &mesh) || !firstObject(*mesh, "body", &body)) return false;
    auto meshData = std::make_unique<MeshData>();
    if (!readAttributes(*mesh, meshData.get(), _path)) return false;

    int vertexSize = 0, indexCount = 0;
    const JsonValue* vertices = getArray(*body, "vertices");
    const JsonValue* indices = getArray(*body, "indices");
    if (!getInt(*body, "vertexsize", &vertexSize) || !getInt(*body, "indexnum", &indexCount) || !vertices || !indices)
        return false;
    // Announced counts are zero-filled; one larger than the whole text cannot be real.
    if (vertexSize < 0 || indexCount < 0 || static_cast<size_t>(vertexSize) > _jsonBuffer.size() ||
        static_cast<size_t>(indexCount) > _jsonBuffer.size())
        return false;
    // The announced size counts floats, not vertices. Surplus numbers are dropped and a short list
    // is filled up: a size of 24 with 20 numbers listed ends in four zeros.
    meshData->vertexFloatCount = vertexSize;
    if (!readFloats(*vertices, &meshData->vertices, vertexSize)) return false;
    meshData->vertices.resize(vertexSize, 0.0f);
    MeshData::IndexArray part;
    if (!readIndices(*indices, &part, indexCount)) return false;
    part.resize(indexCount, 0);
    // The box is computed from part, so this has to come before the move below.
    meshData->partBoxes.push_back(computePartBox(*meshData, meshData->getPerVertexSize(), part));
    meshData->partIndices.push_back(std::move(part));
    meshDatas.meshDatas.push_back(meshData.release());
    return true;
}

// A mesh joins meshDatas once it is complete. When a later one fails, the earlier ones are already
// in the list.
bool Bundle3D::loadMeshDatasJson(MeshDatas& meshDatas) {
    const JsonValue* meshes = getArray(_jsonReader->document, "meshes");
    if (!meshes) return false;
    for (const JsonValue& mesh : meshes->GetArray()) {
        if (!mesh.IsObject()) return false;
        auto meshData = std::make_unique<MeshData>();
        const JsonValue* vertices = getArray(mesh, "vertices");
        const JsonValue* parts = getArray(mesh, "parts");
        if (!readAttributes(mesh, meshData.get(), _path) || !vertices || !parts) return false;
        // The attributes and vertices have to be in place before the parts are read, because a
        // part without a usable box is measured from the mesh.
        if (!readFloats(*vertices, &meshData->vertices, vertices->Size())) return false;
        meshData->vertexFloatCount = static_cast<int32_t>(vertices->Size());
        // The mesh's own box acts as a switch: its value is not read, but without it the boxes
        // given for the parts are ignored and computed instead.
        const bool meshHasBox = member(mesh, "aabb") != nullptr;
        for (const JsonValue& part : parts->GetArray()) {
            std::string id;
            const JsonValue* indices = getArray(part, "indices");
            if (!part.IsObject() || !getString(part, "id", &id) || !indices) return false;
            meshData->partIds.push_back(id);
            MeshData::IndexArray partIndices;
            if (!readIndices(*indices, &partIndices, indices->Size())) return false;
            const JsonValue* box = member(part, "aabb");
            float bounds[6];
            // A box of another type or length falls back to the computed one. A box with six
            // entries that are not all numbers fails the load.
            if (meshHasBox && box && box->IsArray() && box->Size() == 6) {
                if (!getFloats(part, "aabb", bounds, 6)) return false;
                meshData->partBoxes.emplace_back(Vec3(bounds[0], bounds[1], bounds[2]),
                                                 Vec3(bounds[3], bounds[4], bounds[5]));
            } else {
                meshData->partBoxes.push_back(computePartBox(*meshData, meshData->getPerVertexSize(), partIndices));
            }
            meshData->partIndices.push_back(std::move(partIndices));
            // One id, one box and one index list are added per part, so the same position in the
            // three lists describes the same part.
            meshData->partCount = static_cast<int32_t>(meshData->partIndices.size());
        }
        meshDatas.meshDatas.push_back(meshData.release());
    }
    return true;
}

namespace {

// An empty file name stays empty instead of turning into the bare model path.
MaterialTextureData diffuseTexture(const std::string& modelPath, const std::string& file) {
    MaterialTextureData texture;
    texture.filename = file.empty() ? std::string() : modelPath + file;
    texture.usage = TextureUsage::DIFFUSE;
    return texture;
}

} // namespace

bool Bundle3D::loadMaterialDataJsonV12(MaterialDatas& materialDatas) {
    const JsonValue* materials = getArray(_jsonReader->document, "material");
    // getArray alone would accept a document without this member, so its presence is tested
    // separately.
    if (!member(_jsonReader->document, "material") || !materials) return false;
    // An empty list, or a first entry without a base, counts as a model without materials and
    // succeeds. A base that is present but empty fails in firstObject.
    if (materials->Empty() || !member((*materials)[0], "base")) return true;
    const JsonValue* base = nullptr;
    std::string file;
    if (!firstObject((*materials)[0], "base", &base) || !getString(*base, "filename", &file)) return false;
    MaterialData material;
    material.textures.push_back(diffuseTexture(_modelPath, file));
    materialDatas.materials.push_back(material);
    return true;
}

bool Bundle3D::loadMaterialDataJsonV02(MaterialDatas& materialDatas) {
    const JsonValue* materials = getArray(_jsonReader->document, "material");
    if (!member(_jsonReader->document, "material") || !materials) return false;
    // The entries become textures of one shared material, which is added even when the list is
    // empty.
    MaterialData material;
    for (const JsonValue& entry : materials->GetArray()) {
        std::string file;
        if (!entry.IsObject() || !getString(entry, "textures", &file)) return false;
        material.textures.push_back(diffuseTexture(_modelPath, file));
    }
    materialDatas.materials.push_back(material);
    return true;
}

bool Bundle3D::loadMaterialsJson(MaterialDatas& materialDatas) {
    const JsonValue* materials = getArray(_jsonReader->document, "materials");
    if (!member(_jsonReader->document, "materials") || !materials) return false;
    for (const JsonValue& entry : materials->GetArray()) {
        MaterialData material;
        const JsonValue* textures = getArray(entry, "textures");
        // getArray copes with an entry that is not an object, so the type test can follow it. The
        // id must be present but may be empty.
        if (!entry.IsObject() || !getString(entry, "id", &material.id, true) || !textures) return false;
        for (const JsonValue& textureEntry : textures->GetArray()) {
            std::string file, type, wrapU, wrapV;
            if (!textureEntry.IsObject() || !getString(textureEntry, "filename", &file) ||
                !getString(textureEntry, "type", &type) || !getString(textureEntry, "wrapModeU", &wrapU) ||
                !getString(textureEntry, "wrapModeV", &wrapV))
                return false;
            MaterialTextureData texture;
            texture.filename = file.empty() ? std::string() : _modelPath + file;
            // A missing type or wrap mode is no failure: the parsers receive an empty string.
            texture.usage = parseTextureUsage(type);
            texture.wrapS = parseGLType(wrapU);
            texture.wrapT = parseGLType(wrapV);
            material.textures.push_back(texture);
        }
        materialDatas.materials.push_back(material);
    }
    return true;
}

namespace {

// Null for an object that yields no node.
NodeData* parseNodeJson(const JsonValue& object, bool single, bool keepTransforms, int depth) {
    // The JSON parser is iterative, so deep nesting gets as far as this recursion, and kMaxDepth
    // bounds the stack it uses. A top node has depth 0, and kMaxDepth itself is still accepted.
    if (!object.IsObject() || depth > kMaxDepth) return nullptr;
    // The early returns below free the partial tree, since the node's destructor deletes the parts
    // and children attached so far.
    auto node = std::make_unique<NodeData>();
    const JsonValue* parts = getArray(object, "parts");
    const JsonValue* children = getArray(object, "children");
    if (!getString(object, "id", &node->id, true) || !getMatrix(object, "transform", &node->transform) || !parts ||
        !children)
        return nullptr;
    bool skinned = false;
    for (const JsonValue& part : parts->GetArray()) {
        auto model = std::make_unique<ModelData>();
        const JsonValue* bones = getArray(part, "bones");
        // Both ids must be present and non-empty; getString alone would let an empty one pass.
        if (!part.IsObject() || !getString(part, "meshpartid", &model->meshPartId, true) ||
            !getString(part, "materialid", &model->materialId, true) || model->meshPartId.empty() ||
            model->materialId.empty() || !bones)
            return nullptr;
        for (const JsonValue& bone : bones->GetArray()) {
            std::string name;
            Mat4 pose;
            if (!bone.IsObject() || !getString(bone, "node", &name, true) || !getMatrix(bone, "transform", &pose))
                return nullptr;
            // Names and poses are added in pairs, so position i in both lists describes the same
            // bone. One bone in any part marks the node as skinned.
            model->bones.push_back(name);
            model->inverseBindPoses.push_back(pose);
            skinned = true;
        }
        node->models.push_back(model.release());
    }
    // Applies to versions 0.1 to 0.6: a skinned node loses its transform, and so does each node of
    // a file with a single top node, because single is passed down unchanged. Other versions, such
    // as 0.7, keep the transform that was read.
    if (!keepTransforms && (single || skinned)) node->transform.setIdentity();
    for (const JsonValue& child : children->GetArray()) {
        NodeData* childNode = parseNodeJson(child, single, keepTransforms, depth + 1);
        // One bad child rejects the whole tree up to its top node.
        if (!childNode) return nullptr;
        node->children.push_back(childNode);
    }
    return node.release();
}

} // namespace

bool Bundle3D::loadNodesJson(NodeDatas& nodeDatas) {
    const JsonValue* nodes = member(_jsonReader->document, "nodes");
    // A model without nodes is still a model.
    if (!nodes) return true;
    if (!nodes->IsArray()) return false;
    const bool single = nodes->Size() == 1;
    const bool keepTransforms = !(_version == "0.1" || _version == "0.2" || _version == "0.3" || _version == "0.4" ||
                                  _version == "0.5" || _version == "0.6");
    for (const JsonValue& entry : nodes->GetArray()) {
        NodeData* node = parseNodeJson(entry, single, keepTransforms, 0);
        if (!node) return false;
        const JsonValue* skeleton = member(entry, "skeleton");
        // Nothing but a literal true sends the tree to the skeleton list. A missing or non-boolean
        // value leaves it among the nodes and does not fail the load.
        if (skeleton && skeleton->IsBool() && skeleton->GetBool())
            nodeDatas.skeleton.push_back(node);
        else
            nodeDatas.nodes.push_back(node);
    }
    return true;
}

namespace {

// The number of a bone of the hierarchy, adding an unknown name to the node bones.
int boneNumber(SkinData* skin, const std::string& name) {
    // Skin bones come first, so a name known to the skin does not enter the node list from here.
    // With two skin bones, the first unknown name gets 2 + 0 = 2, and asking for it again gives 2.
    const int skinIndex = skin->getSkinBoneNameIndex(name);
    if (skinIndex >= 0) return skinIndex;
    skin->addNodeBoneName(name);
    return skin->getBoneNameIndex(name);
}

bool readBoneHierarchyJson(const JsonValue& object, SkinData* skin, int depth) {
    // The depth limit bounds this recursion as it does for nodes.
    if (!object.IsObject() || depth > kMaxDepth) return false;
    std::string id;
    Mat4 transform;
    const JsonValue* children = getArray(object, "children");
    if (!getMatrix(object, "tansform", &transform) || !getString(object, "id", &id, true) || !children) return false;
    const int skinIndex = skin->getSkinBoneNameIndex(id);
    int number;
    if (skinIndex >= 0) {
        number = skinIndex;
        // Skin transforms are stored by number, so the hierarchy may list those bones in another
        // order than the skin does.
        if (skinIndex < static_cast<int>(skin->skinBoneTransforms.size()))
            skin->skinBoneTransforms[skinIndex] = transform;
    } else {
        skin->addNodeBoneName(id);
        // With distinct ids this append stays in step with nodeBoneNames, because boneNumber adds
        // a child's name just before the recursion appends that child's transform.
        skin->nodeBoneTransforms.push_back(transform);
        number = skin->getBoneNameIndex(id);
    }
    // A bone is handled before its children, so the first one to arrive is the top of the
    // hierarchy.
    if (skin->rootBoneIndex < 0) skin->rootBoneIndex = number;
    for (const JsonValue& child : children->GetArray()) {
        std::string childId;
        if (!child.IsObject() || !getString(child, "id", &childId, true)) return false;
        // The child is numbered before the descent, which keeps the list in file order. If the
        // parent is number 2 and its child is skin bone 0, boneChildren[2] receives 0.
        skin->boneChildren[number].push_back(boneNumber(skin, childId));
        if (!readBoneHierarchyJson(child, skin, depth + 1)) return false;
    }
    return true;
}

} // namespace

// Element 0 of the array lists the skin's bones and element 1 is the top of the hierarchy. The
// skin names must be complete before the hierarchy is read: node bone numbers start at
// skinBoneNames.size() and are stored in boneChildren, so a later skin bone would make them wrong.
bool Bundle3D::loadSkinDataJson(SkinData* skinData) {
    const JsonValue* skin = member(_jsonReader->document, "skin");
    if (!skin || !skin->IsArray() || skin->Size() < 2 || !skin->GetArray()[0].IsObject()) return false;
    const JsonValue& bonesHolder = (*skin)[0];
    const JsonValue* bones = member(bonesHolder, "bones");
    if (!bones || !bones->IsArray()) return false;
    for (const JsonValue& bone : bones->GetArray()) {
        std::string name;
        Mat4 pose;
        if (!bone.IsObject() || !getString(bone, "node", &name, true) || !getMatrix(bone, "bindshape", &pose))
            return false;
        skinData->addSkinBoneName(name);
        skinData->inverseBindPoses.push_back(pose);
    }
    // Sized beforehand because readBoneHierarchyJson writes by index and skips numbers beyond the
    // end. Skin bones that the hierarchy does not mention keep this default.
    skinData->skinBoneTransforms.assign(skinData->skinBoneNames.size(), Mat4());
    if (!readBoneHierarchyJson((*skin)[1], skinData, 0)) {
        // Names, numbers and transforms depend on one another, so a half-read hierarchy discards
        // the whole skin.
        skinData->resetData();
        return false;
    }
    return true;
}

bool Bundle3D::loadAnimationDataJson(const std::string& id, Animation3DData* animationData) {
    // Versions 1.2 and 0.2 use the singular member name, the others the plural.
    const char* key = (_version == "1.2" || _version == "0.2") ? "animation" : "animations";
    const JsonValue* animations = member(_jsonReader->document, key);
    if (!animations || !animations->IsArray() || animations->Empty()) return false;
    const JsonValue* chosen = nullptr;
    // An empty id selects the first animation, without looking at its name.
    if (id.empty()) {
        chosen = &(*animations)[0];
    } else {
        for (const JsonValue& entry : animations->GetArray()) {
            std::string name;
            // The search goes on after a match, so the last entry with the id wins, and an entry
            // without a string id fails the load even when a match came before it.
            if (!getString(entry, "id", &name, true)) return false;
            if (name == id) chosen = &entry;
        }
    }
    if (!chosen || !chosen->IsObject()) return false;
    const JsonValue* tracks = getArray(*chosen, "bones");
    if (!getFloat(*chosen, "length", &animationData->totalTime) || !tracks) return false;
    for (const JsonValue& track : tracks->GetArray()) {
        std::string bone;
        if (!track.IsObject() || !getString(track, "boneId", &bone, true)) return false;
        const JsonValue* keys = member(track, "keyframes");
        // A track without keyframes adds nothing to the maps. One with an empty list still gets an
        // entry in the three maps, since operator[] creates it before the loop.
        if (!keys) continue;
        if (!keys->IsArray()) return false;
        animationData->translationKeys[bone].reserve(keys->Size());
        animationData->rotationKeys[bone].reserve(keys->Size());
        animationData->scaleKeys[bone].reserve(keys->Size());
        for (const JsonValue& frame : keys->GetArray()) {
            float time = 0;
            float values[4];
            if (!frame.IsObject() || !getFloat(frame, "keytime", &time)) return false;
            // The channels are independent, so the three key lists of a bone can differ in length:
            // a frame with keytime 0.5 and a rotation alone adds one rotation key and nothing
            // else. A channel that is present must have its exact count of numbers.
            if (member(frame, "translation")) {
                if (!getFloats(frame, "translation", values, 3)) return false;
                animationData->translationKeys[bone].push_back({time, Vec3(values[0], values[1], values[2])});
            }
            if (member(frame, "rotation")) {
                if (!getFloats(frame, "rotation", values, 4)) return false;
                animationData->rotationKeys[bone].push_back(
                    {time, Quaternion(values[0], values[1], values[2], values[3])});
            }
            if (member(frame, "scale")) {
                if (!getFloats(frame, "scale", values, 3)) return false;
                animationData->scaleKeys[bone].push_back({time, Vec3(values[0], values[1], values[2])});
            }
        }
    }
    return true;
}

} // namespace ember
