// The e3b byte format. Every count is checked against the bytes left before anything is
// allocated for it, and a value cut by the end of the file is a failure.
#include <cstring>
#include <memory>

#include "ember/core/Log.h"
#include "ember/models3d/Bundle3D.h"
#include "ember/models3d/internal/BundleLimits.h"
#include "ember/platform/FileUtils.h"

namespace ember {

namespace {

// The smallest number of bytes each record takes, for the count checks.
constexpr int64_t kMinReference = 4 + 1 + 4 + 4;
// A name's 4-byte length, one character of it and a matrix of 16 floats make 69 bytes. With 690
// bytes left, a count of 11 is refused.
constexpr int64_t kMinSkinBone = 4 + 1 + 64;
constexpr int64_t kMinNode = 4 + 1 + 64 + 4 + 4 + 4 + 4;
constexpr int64_t kMinPart = 4 + 1 + 4 + 1 + 4;
// The 14 floats are dropped by the reader but still take up room: 4 + 56 + 4 makes 64 bytes.
constexpr int64_t kMinMaterial = 4 + 14 * 4 + 4;
// Id and path count one character each, as the reader refuses them empty; the usage and wrap names
// may be empty and count only their lengths. The sum is 38 bytes.
constexpr int64_t kMinTexture = 4 + 1 + 4 + 1 + 4 * 4 + 4 + 4 + 4;
constexpr int64_t kMinAttribute = 4 + 4 + 4;
constexpr int64_t kMinTrack = 4 + 1 + 4;
// Two name lengths and the child's matrix, 72 bytes.
constexpr int64_t kMinLink = 4 + 4 + 64;

// Maps the usage numbers of the oldest mesh layout to the attribute numbers parseVertexAttribute
// gives for names, so both layouts yield the same kind of attribute. Usage 3, for instance,
// becomes 6, the number of VERTEX_ATTRIB_NORMAL. Numbers not listed pass through unchanged.
int usageToKind(uint32_t usage) {
    switch (usage) {
        case 0:
            return 0;
        case 2:
            return 2;
        case 3:
            return 6;
        case 4:
            return 7;
        case 5:
            return 8;
        default:
            return static_cast<int>(usage);
    }
}

// Compares whole strings, so "0.10" does not count as "0.1". The callers list only older versions,
// which means an unlisted version is read by the newest layout.
bool isOneOf(const std::string& version, std::initializer_list<const char*> versions) {
    for (const char* v : versions) {
        if (version == v) return true;
    }
    return false;
}

} // namespace

// These reads all move the one position held by _byteReader, so the order of calls in the loaders
// is the file layout itself. A read added, dropped or swapped shifts everything after it.
bool Bundle3D::readU32(uint32_t* value) { return _byteReader.readValue(value); }

bool Bundle3D::readFloat(float* value) { return _byteReader.readValue(value); }

// A string is a 4-byte length followed by that many bytes. An empty one is a success, so callers
// that need a name test for that themselves.
bool Bundle3D::readString(std::string* text) {
    uint32_t length = 0;
    text->clear();
    if (!readU32(&length)) return false;
    if (length == 0) return true;
    // Checked before the resize, so a damaged length cannot ask for up to 4 GB of memory. The
    // length is widened so that its largest values do not turn negative.
    if (static_cast<int64_t>(length) > _byteReader.bytesLeft()) return false;
    text->resize(length);
    return _byteReader.readArray(&(*text)[0], 1, length);
}

bool Bundle3D::readMatrix(Mat4* matrix) { return _byteReader.readArray(matrix->m, 4, 16); }

// Reads only the head of the file: identifier, version and reference table. The sections
// themselves stay unread in _byteBuffer until a loader seeks to one, which is why the buffer
// outlives this call.
bool Bundle3D::loadBinary(const std::string& path) {
    clear();
    _byteBuffer = FileUtils::getInstance()->getDataFromFile(path);
    if (_byteBuffer.isNull()) {
        clear();
        return false;
    }
    _byteReader.init(reinterpret_cast<char*>(_byteBuffer.getBytes()), _byteBuffer.getSize());

    // The zero byte belongs to the identifier: all four bytes are compared, not a C string.
    static const char kIdentifier[] = {'E', '3', 'B', '\0'};
    char identifier[4];
    if (_byteReader.read(identifier, 1, 4) != 4 || std::memcmp(identifier, kIdentifier, 4) != 0) {
        clear();
        return false;
    }
    unsigned char version[2];
    if (_byteReader.read(version, 1, 2) != 2) return false;
    // One byte each for major and minor, so the bytes 0 and 7 give "0.7". The loaders choose their
    // layout by this text.
    _version = std::to_string(version[0]) + "." + std::to_string(version[1]);

    uint32_t count = 0;
    // A reference takes at least 4 + 1 + 4 + 4 = 13 bytes, so 130 bytes left allow 10 entries. The
    // test has to come before the table is sized by the count.
    if (!readU32(&count) || count > _byteReader.bytesLeft() / kMinReference) {
        clear();
        return false;
    }
    _referenceCount = count;
    _references.assign(count, Reference());
    for (Reference& reference : _references) {
        // The reads run left to right and stop at the first failure; an empty id fails the whole
        // file.
        if (!readString(&reference.id) || reference.id.empty() || !readU32(&reference.type) ||
            !readU32(&reference.offset)) {
            clear();
            return false;
        }
    }
    return true;
}

// Leaves the reader at the start of the first section of this type, so a loader calls it before
// any read. An empty id accepts any section of the type. Null stands both for a missing section
// and for an offset that cannot be reached. The result points into _references and is good only
// until the next load or clear.
const Bundle3D::Reference* Bundle3D::seekToSection(BundleSectionType type, const std::string& id) {
    for (const Reference& reference : _references) {
        if (reference.type != static_cast<uint32_t>(type)) continue;
        if (!id.empty() && reference.id != id) continue;
        if (!_byteReader.seek(reference.offset, 0)) return nullptr;
        return &reference;
    }
    return nullptr;
}

// Reads a single mesh: pairs of usage and component count, the vertex floats, then one index list
// that becomes its only part.
bool Bundle3D::loadMeshDatasBinaryV01(MeshDatas& meshDatas) {
    if (!seekToSection(BundleSectionType::MESH, "")) return false;
    auto meshData = std::make_unique<MeshData>();
    uint32_t attributeCount = 0;
    // Each attribute is two 4-byte numbers here, hence the 8.
    if (!readU32(&attributeCount) || attributeCount == 0 || attributeCount > _byteReader.bytesLeft() / 8 ||
        !acceptAttributeCount(attributeCount, _path))
        return false;
    for (uint32_t i = 0; i < attributeCount; ++i) {
        uint32_t usage = 0, size = 0;
        // The component count is limited to 4 before it is multiplied, so byteSize is at most 16.
        if (!readU32(&usage) || !readU32(&size) || !acceptComponentCount(size, _path)) return false;
        MeshVertexAttribute attribute;
        attribute.componentCount = static_cast<int32_t>(size);
        attribute.glType = kGLFloat;
        attribute.attribute = usageToKind(usage);
        attribute.byteSize = static_cast<int32_t>(size * 4);
        meshData->attributes.push_back(attribute);
    }
    uint32_t floatCount = 0;
    if (!readU32(&floatCount) || floatCount == 0 || floatCount > _byteReader.bytesLeft() / 4) return false;
    meshData->vertexFloatCount = static_cast<int32_t>(floatCount);
    meshData->vertices.resize(floatCount);
    if (!_byteReader.readArray(meshData->vertices.data(), 4, floatCount)) return false;
    uint32_t indexCount = 0;
    if (!readU32(&indexCount) || indexCount > _byteReader.bytesLeft() / 2) return false;
    MeshData::IndexArray indices(indexCount);
    if (!_byteReader.readArray(indices.data(), 2, indexCount)) return false;
    // The box needs the attributes and vertices already filled in, and has to be computed before
    // the indices are moved away on the next line.
    meshData->partBoxes.push_back(computePartBox(*meshData, meshData->getPerVertexSize(), indices));
    meshData->partIndices.push_back(std::move(indices));
    // Up to this point an early return frees the half-read mesh; from here on meshDatas holds it.
    meshDatas.meshDatas.push_back(meshData.release());
    return true;
}

// Reads a list of meshes, each with attributes named by strings, one vertex array and its parts.
// All parts of a mesh index the same vertices.
bool Bundle3D::loadMeshDatasBinary(MeshDatas& meshDatas) {
    if (!seekToSection(BundleSectionType::MESH, "")) return false;
    uint32_t meshCount = 0;
    if (!readU32(&meshCount)) return false;
    // Versions 0.3 to 0.5 store no part boxes, so they are computed. Later versions put six floats
    // after each index list, and a wrong answer here would shift every following read by 24 bytes
    // per part.
    const bool storedBoxes = !isOneOf(_version, {"0.3", "0.4", "0.5"});
    for (uint32_t m = 0; m < meshCount; ++m) {
        auto meshData = std::make_unique<MeshData>();
        uint32_t attributeCount = 0;
        if (!readU32(&attributeCount) || attributeCount == 0 ||
            attributeCount > _byteReader.bytesLeft() / kMinAttribute || !acceptAttributeCount(attributeCount, _path))
            return false;
        meshData->attributeCount = static_cast<int32_t>(attributeCount);
        for (uint32_t i = 0; i < attributeCount; ++i) {
            uint32_t size = 0;
            std::string type, name;
            if (!readU32(&size) || !acceptComponentCount(size, _path) || !readString(&type) || !readString(&name))
                return false;
            MeshVertexAttribute attribute;
            attribute.componentCount = static_cast<int32_t>(size);
            attribute.glType = parseGLType(type);
            attribute.attribute = parseVertexAttribute(name);
            attribute.byteSize = static_cast<int32_t>(size * 4);
            meshData->attributes.push_back(attribute);
        }
        uint32_t floatCount = 0;
        if (!readU32(&floatCount) || floatCount == 0 || floatCount > _byteReader.bytesLeft() / 4) return false;
        meshData->vertices.resize(floatCount);
        if (!_byteReader.readArray(meshData->vertices.data(), 4, floatCount)) return false;

        uint32_t partCount = 0;
        if (!readU32(&partCount) || partCount > _byteReader.bytesLeft() / kMinPart) return false;
        for (uint32_t p = 0; p < partCount; ++p) {
            std::string id;
            if (!readString(&id)) return false;
            meshData->partIds.push_back(id);
            uint32_t indexCount = 0;
            if (!readU32(&indexCount) || indexCount > _byteReader.bytesLeft() / 2) return false;
            MeshData::IndexArray indices(indexCount);
            if (!_byteReader.readArray(indices.data(), 2, indexCount)) return false;
            // The box comes after the indices in the file, as two corners of three floats each.
            if (storedBoxes) {
                float bounds[6];
                if (!_byteReader.readArray(bounds, 4, 6)) return false;
                meshData->partBoxes.emplace_back(Vec3(bounds[0], bounds[1], bounds[2]),
                                                 Vec3(bounds[3], bounds[4], bounds[5]));
            } else {
                meshData->partBoxes.push_back(computePartBox(*meshData, meshData->getPerVertexSize(), indices));
            }
            meshData->partIndices.push_back(std::move(indices));
            meshData->partCount = static_cast<int32_t>(meshData->partIndices.size());
        }
        // If a later mesh fails, those already added stay in the list, and loadMeshDatas empties
        // it.
        meshDatas.meshDatas.push_back(meshData.release());
    }
    return true;
}

// Reads the skin bones with their inverse bind poses first, and then the hierarchy: the root,
// followed by links that name a child, its parent and the child's transform. The skin bones must
// be known before the hierarchy, because placeBone decides by name whether a bone is one of them.
bool Bundle3D::loadSkinDataBinary(SkinData* skinData) {
    if (!seekToSection(BundleSectionType::MESHSKIN, "")) return false;
    std::string unusedName;
    Mat4 unusedMatrix;
    uint32_t boneCount = 0;
    // The leading name and matrix are read only to move past them. A skin without bones counts as
    // a failure.
    if (!readString(&unusedName) || !readMatrix(&unusedMatrix) || !readU32(&boneCount) || boneCount == 0 ||
        boneCount > _byteReader.bytesLeft() / kMinSkinBone)
        return false;
    for (uint32_t i = 0; i < boneCount; ++i) {
        std::string name;
        Mat4 pose;
        if (!readString(&name) || !readMatrix(&pose)) {
            skinData->resetData();
            return false;
        }
        skinData->skinBoneNames.push_back(name);
        skinData->inverseBindPoses.push_back(pose);
    }
    // Sized in advance because the hierarchy names the bones in its own order and placeBone writes
    // by skin number. A skin bone the hierarchy never names keeps the default matrix.
    skinData->skinBoneTransforms.assign(skinData->skinBoneNames.size(), Mat4());

    // A bone of the hierarchy: its skin number, or its node number with its transform appended.
    auto placeBone = [skinData](const std::string& name, const Mat4& transform) {
        const int skinIndex = skinData->getSkinBoneNameIndex(name);
        if (skinIndex >= 0) {
            skinData->skinBoneTransforms[skinIndex] = transform;
            return skinIndex;
        }
        skinData->addNodeBoneName(name);
        skinData->nodeBoneTransforms.push_back(transform);
        return skinData->getBoneNameIndex(name);
    };
    std::string rootName;
    Mat4 rootTransform;
    uint32_t linkCount = 0;
    if (!readString(&rootName) || !readMatrix(&rootTransform)) {
        skinData->resetData();
        return false;
    }
    skinData->rootBoneIndex = placeBone(rootName, rootTransform);
    if (!readU32(&linkCount) || linkCount > _byteReader.bytesLeft() / kMinLink) {
        skinData->resetData();
        return false;
    }
    for (uint32_t i = 0; i < linkCount; ++i) {
        std::string childName, parentName;
        Mat4 childTransform;
        if (!readString(&childName) || !readString(&parentName) || !readMatrix(&childTransform)) {
            skinData->resetData();
            return false;
        }
        const int child = placeBone(childName, childTransform);
        int parent = skinData->getSkinBoneNameIndex(parentName);
        if (parent < 0) {
            skinData->addNodeBoneName(parentName);
            parent = skinData->getBoneNameIndex(parentName);
        }
        // Links are kept as numbers: if the parent is bone 0 and the child bone 2, the list under
        // 0 gains a 2. loadNodesFromSkin follows these lists to build the tree.
        skinData->boneChildren[parent].push_back(child);
    }
    return true;
}

bool Bundle3D::loadNodesBinary(NodeDatas& nodeDatas) {
    // A model without nodes is still a model.
    if (!seekToSection(BundleSectionType::NODE, "")) return true;
    uint32_t nodeCount = 0;
    if (!readU32(&nodeCount) || nodeCount > _byteReader.bytesLeft() / kMinNode) return false;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        bool isSkeleton = false;
        // A file with just one top-level node is flagged to the parser, which treats transforms of
        // older versions differently in that case.
        NodeData* node = parseNodeBinary(isSkeleton, nodeCount == 1, 0);
        // A failed record ends the load: the next one's start is unknown.
        if (!node) return false;
        (isSkeleton ? nodeDatas.skeleton : nodeDatas.nodes).push_back(node);
    }
    return true;
}

// Reads one node, its model parts and then its children by recursion. isSkeleton is shared by the
// whole tree and only ever turns from false to true. Null means that the reader stopped somewhere
// inside a record, so each level above gives up as well.
NodeData* Bundle3D::parseNodeBinary(bool& isSkeleton, bool single, int depth) {
    // The nesting comes from the file, and this limit bounds how deep the recursion can go.
    if (depth > kMaxDepth) return nullptr;
    auto node = std::make_unique<NodeData>();
    unsigned char skeletonFlag = 0;
    Mat4 transform;
    uint32_t partCount = 0;
    if (!readString(&node->id) || !_byteReader.readValue(&skeletonFlag) || !readMatrix(&transform) ||
        !readU32(&partCount) || partCount > _byteReader.bytesLeft() / kMinPart)
        return nullptr;
    if (skeletonFlag) isSkeleton = true;
    bool skinned = false;
    for (uint32_t p = 0; p < partCount; ++p) {
        auto model = std::make_unique<ModelData>();
        uint32_t boneCount = 0;
        // A part must name both its mesh part and its material; an empty name fails the node.
        if (!readString(&model->meshPartId) || !readString(&model->materialId) || model->meshPartId.empty() ||
            model->materialId.empty() || !readU32(&boneCount) || boneCount > _byteReader.bytesLeft() / kMinSkinBone)
            return nullptr;
        for (uint32_t b = 0; b < boneCount; ++b) {
            std::string name;
            Mat4 pose;
            if (!readString(&name) || !readMatrix(&pose)) return nullptr;
            model->bones.push_back(name);
            model->inverseBindPoses.push_back(pose);
            skinned = true;
        }
        uint32_t mappingCount = 0;
        if (!readU32(&mappingCount) || mappingCount > _byteReader.bytesLeft() / 4) return nullptr;
        for (uint32_t t = 0; t < mappingCount; ++t) {
            uint32_t numbers = 0;
            if (!readU32(&numbers) || numbers > _byteReader.bytesLeft() / 4) return nullptr;
            // The mapping numbers are not kept, but the reader has to step over them to reach the
            // next record: a count of 3 skips 12 bytes. The count is widened before the
            // multiplication so that the product cannot wrap.
            if (!_byteReader.seek(static_cast<int64_t>(numbers) * 4, 1)) return nullptr;
        }
        node->models.push_back(model.release());
    }
    // Up to version 0.6 the stored matrix is read but replaced by the default one, either when the
    // file has a single top-level node, which then covers all its descendants, or when a part of
    // this node has bones. Later versions keep the stored matrix.
    const bool identityTransform = isOneOf(_version, {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}) && (single || skinned);
    node->transform = identityTransform ? Mat4() : transform;
    uint32_t childCount = 0;
    if (!readU32(&childCount) || childCount > _byteReader.bytesLeft() / kMinNode) return nullptr;
    for (uint32_t c = 0; c < childCount; ++c) {
        NodeData* child = parseNodeBinary(isSkeleton, single, depth + 1);
        if (!child) return nullptr;
        node->children.push_back(child);
    }
    return node.release();
}

// This layout has no count and no material id: the section is one texture path, which becomes one
// material with a diffuse texture.
bool Bundle3D::loadMaterialsBinaryV01(MaterialDatas& materialDatas) {
    if (!seekToSection(BundleSectionType::MATERIAL, "")) return false;
    std::string path;
    if (!readString(&path) || path.empty()) return false;
    MaterialTextureData texture;
    texture.filename = _modelPath + path;
    texture.usage = TextureUsage::DIFFUSE;
    MaterialData material;
    material.textures.push_back(texture);
    materialDatas.materials.push_back(material);
    return true;
}

// Each path becomes a material of its own with one diffuse texture, so the materials keep the
// order of the paths.
bool Bundle3D::loadMaterialsBinaryV02(MaterialDatas& materialDatas) {
    if (!seekToSection(BundleSectionType::MATERIAL, "")) return false;
    uint32_t count = 0;
    if (!readU32(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string path;
        if (!readString(&path)) return false;
        // An empty path ends the list.
        if (path.empty()) break;
        MaterialTextureData texture;
        texture.filename = _modelPath + path;
        texture.usage = TextureUsage::DIFFUSE;
        MaterialData material;
        material.textures.push_back(texture);
        materialDatas.materials.push_back(material);
    }
    return true;
}

bool Bundle3D::loadMaterialsBinary(MaterialDatas& materialDatas) {
    if (!seekToSection(BundleSectionType::MATERIAL, "")) return false;
    uint32_t count = 0;
    if (!readU32(&count) || count > _byteReader.bytesLeft() / kMinMaterial) return false;
    for (uint32_t i = 0; i < count; ++i) {
        MaterialData material;
        // Serves twice as a place for floats that are read and dropped: all 14 for the material,
        // and the first 4 again for each texture.
        float unused[14];
        uint32_t textureCount = 0;
        if (!readString(&material.id) || !_byteReader.readArray(unused, 4, 14) || !readU32(&textureCount) ||
            textureCount > _byteReader.bytesLeft() / kMinTexture)
            return false;
        for (uint32_t t = 0; t < textureCount; ++t) {
            MaterialTextureData texture;
            std::string path, usage, wrapS, wrapT;
            if (!readString(&texture.id) || texture.id.empty() || !readString(&path) || path.empty() ||
                !_byteReader.readArray(unused, 4, 4) || !readString(&usage) || !readString(&wrapS) ||
                !readString(&wrapT))
                return false;
            texture.filename = _modelPath + path;
            // An unknown usage or wrap name becomes 0 and does not reject the texture.
            texture.usage = parseTextureUsage(usage);
            texture.wrapS = parseGLType(wrapS);
            texture.wrapT = parseGLType(wrapT);
            material.textures.push_back(texture);
        }
        materialDatas.materials.push_back(material);
    }
    return true;
}

// Finds an animation in one of two ways. Up to version 0.4 the section is found by type alone, and
// the name is compared in the loop below; later versions also look for a section named after the
// id, so "run" is sought as "runanimation".
bool Bundle3D::loadAnimationDataBinary(const std::string& id, Animation3DData* animationData) {
    const bool early = isOneOf(_version, {"0.1", "0.2", "0.3", "0.4"});
    const std::string sectionId = (early || id.empty()) ? std::string() : id + "animation";
    if (!seekToSection(BundleSectionType::ANIMATIONS, sectionId)) return false;
    // Only 0.3 and 0.4 begin the section with a number of animations. The others hold one, and the
    // default count of 1 sends them through the same loop.
    const bool counted = isOneOf(_version, {"0.3", "0.4"});
    const bool allChannels = isOneOf(_version, {"0.1", "0.2", "0.3"});
    uint32_t animationCount = 1;
    if (counted) {
        if (!readU32(&animationCount)) return false;
        if (animationCount == 0) {
            animationData->resetData();
            return false;
        }
    }
    // A key with all channels is a time plus 4 + 3 + 3 floats, 44 bytes; otherwise it may be just
    // a time and a flag byte, 5 bytes. With 100 bytes left that allows 2 keys in one case and 20
    // in the other.
    const int64_t minKey = allChannels ? 4 + 40 : 4 + 1;
    for (uint32_t a = 0; a < animationCount; ++a) {
        // Animations have no stored size, so one that does not match must still be read in full to
        // find the next. Its keys are dropped here before the next is read.
        animationData->resetData();
        std::string name;
        uint32_t trackCount = 0;
        if (!readString(&name) || !readFloat(&animationData->totalTime) || !readU32(&trackCount) ||
            trackCount > _byteReader.bytesLeft() / kMinTrack)
            return false;
        for (uint32_t b = 0; b < trackCount; ++b) {
            std::string bone;
            uint32_t keyCount = 0;
            if (!readString(&bone) || !readU32(&keyCount) || keyCount > _byteReader.bytesLeft() / minKey) return false;
            // Looking the bone up creates its entry in all three maps, so a channel without keys
            // shows as an empty list. If a bone name comes twice, its keys are appended.
            auto& rotations = animationData->rotationKeys[bone];
            auto& scales = animationData->scaleKeys[bone];
            auto& translations = animationData->translationKeys[bone];
            rotations.reserve(keyCount);
            scales.reserve(keyCount);
            translations.reserve(keyCount);
            for (uint32_t k = 0; k < keyCount; ++k) {
                float time = 0;
                // All three channel bits are set by default, which lets layouts without a flag
                // byte pass through the same tests below.
                unsigned char flags = 0x7;
                if (!readFloat(&time)) return false;
                if (!allChannels && !_byteReader.readValue(&flags)) return false;
                float values[4];
                // Channels follow in the fixed order rotation, scale, translation, and an absent
                // one takes no bytes. Flags of 5 mean rotation and translation, 16 + 12 = 28 bytes
                // after the flag.
                if (flags & 1) {
                    if (!_byteReader.readArray(values, 4, 4)) return false;
                    rotations.push_back({time, Quaternion(values[0], values[1], values[2], values[3])});
                }
                if (flags & 2) {
                    if (!_byteReader.readArray(values, 4, 3)) return false;
                    scales.push_back({time, Vec3(values[0], values[1], values[2])});
                }
                if (flags & 4) {
                    if (!_byteReader.readArray(values, 4, 3)) return false;
                    translations.push_back({time, Vec3(values[0], values[1], values[2])});
                }
            }
        }
        // The name inside the section must equal the id even when the section was found by that
        // id. An empty id takes the first animation read.
        if (id.empty() || name == id) return true;
    }
    // No name matched, so the keys of the last animation read are dropped as well.
    animationData->resetData();
    return false;
}

} // namespace ember
