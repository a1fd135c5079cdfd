// Wavefront OBJ through tinyobjloader: the text and its material libraries come through
// the file utilities, and each shape is de-indexed into one vertex per distinct
// (position, normal, texture) triple.
#include <map>
#include <sstream>
#include <tiny_obj_loader.h>
#include <tuple>

#include "ember/core/Log.h"
#include "ember/models3d/Bundle3D.h"
#include "ember/models3d/internal/BundleLimits.h"
#include "ember/platform/FileUtils.h"

namespace ember {

namespace {

constexpr uint32_t kGLClampToEdge = 0x812F;

// Material libraries at the base path, read through the file utilities so search paths apply.
class MaterialLibraryReader : public tinyobj::MaterialReader {
public:
    // The base path is joined to the library name as it stands, so it has to end in a separator
    // unless it is empty.
    explicit MaterialLibraryReader(std::string basePath) : _basePath(std::move(basePath)) {}

    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* names, std::string* warn, std::string* err) override {
        const std::string path = _basePath + name;
        const std::string text = FileUtils::getInstance()->getStringFromFile(path);
        // An empty library counts as unreadable. The message matters as much as the return value,
        // because loadObj rejects a model whose error text is not empty.
        if (text.empty()) {
            if (err) *err += "cannot read the material library " + path + "\n";
            return false;
        }
        std::istringstream stream(text);
        // Fills the list of materials and the map from name to list position, which the OBJ reader
        // uses to number the faces' materials.
        tinyobj::LoadMtl(names, materials, &stream, warn, err);
        return true;
    }

private:
    std::string _basePath;
};

MeshVertexAttribute floatAttribute(int components, int kind) {
    MeshVertexAttribute attribute;
    attribute.componentCount = components;
    attribute.glType = kGLFloat;
    attribute.attribute = kind;
    // Four bytes per float: 3 components give 12.
    attribute.byteSize = components * 4;
    return attribute;
}

} // namespace

bool Bundle3D::loadObj(MeshDatas& meshDatas, MaterialDatas& materialDatas, NodeDatas& nodeDatas,
                       const std::string& fullPath, const char* mtlBasePath) {
    // The outputs are emptied before anything can fail, and the vertex limit below empties them
    // again, so a false return leaves them empty.
    meshDatas.resetData();
    nodeDatas.resetData();
    materialDatas.resetData();

    std::string basePath;
    if (mtlBasePath) {
        basePath = mtlBasePath;
    } else {
        // Without a given base path, libraries are looked up beside the model: "models/car.obj"
        // gives "models/". A path without a separator gives an empty base.
        const size_t slash = fullPath.find_last_of("/\\");
        if (slash != std::string::npos) basePath = fullPath.substr(0, slash + 1);
    }
    const std::string text = FileUtils::getInstance()->getStringFromFile(fullPath);
    if (text.empty()) return false;

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    std::istringstream stream(text);
    MaterialLibraryReader materialReader(basePath);
    // The first flag asks for triangulation. The grouping by material below relies on it, as it
    // takes three indices per face.
    const bool parsed =
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, &materialReader, true, false);
    if (!parsed || !err.empty()) {
        if (err.empty()) err = "the OBJ reader failed";
        log("Bundle3D: %s: %s", fullPath.c_str(), err.c_str());
        return false;
    }

    const size_t slash = fullPath.rfind('/');
    // Textures are resolved against the model's own directory, even when mtlBasePath sends the
    // libraries elsewhere.
    const std::string textureDir = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
    for (size_t i = 0; i < materials.size(); ++i) {
        MaterialTextureData texture;
        const std::string& diffuse = materials[i].diffuse_texname;
        texture.filename = diffuse.empty() ? std::string() : textureDir + diffuse;
        texture.usage = TextureUsage::DIFFUSE;
        texture.wrapS = kGLClampToEdge;
        texture.wrapT = kGLClampToEdge;
        MaterialData material;
        material.textures.push_back(texture);
        // Ids are positions counted from 1, so the first material is "1". They replace the
        // library's names, and the parts below pick them up through name.
        material.id = std::to_string(i + 1);
        materials[i].name = material.id;
        materialDatas.materials.push_back(material);
    }

    int partCounter = 0;
    for (const tinyobj::shape_t& shape : shapes) {
        const std::vector<tinyobj::index_t>& indices = shape.mesh.indices;
        bool hasNormals = false, hasTexCoords = false;
        for (const tinyobj::index_t& index : indices) {
            // One index with a normal or a coordinate is enough to give the whole shape that
            // attribute, since its vertices share one layout.
            hasNormals = hasNormals || index.normal_index >= 0;
            hasTexCoords = hasTexCoords || index.texcoord_index >= 0;
        }
        auto meshData = std::make_unique<MeshData>();
        // The attribute order must match the order in which the floats are appended below:
        // position, normal, texture coordinate. With all three, a vertex takes 3 + 3 + 2 = 8
        // floats.
        meshData->attributes.push_back(floatAttribute(3, 0));
        if (hasNormals) meshData->attributes.push_back(floatAttribute(3, 6));
        if (hasTexCoords) meshData->attributes.push_back(floatAttribute(2, 2));

        // One vertex per distinct triple; a missing normal or coordinate reads as 0.
        std::map<std::tuple<int, int, int>, unsigned short> vertexOf;
        std::vector<unsigned short> triangleVertices;
        triangleVertices.reserve(indices.size());
        for (const tinyobj::index_t& index : indices) {
            const auto key = std::make_tuple(index.vertex_index, index.normal_index, index.texcoord_index);
            auto found = vertexOf.find(key);
            if (found == vertexOf.end()) {
                // Tested before the insertion, so the number about to be given out is still below
                // kMaxVertices when it is narrowed to unsigned short.
                if (vertexOf.size() >= kMaxVertices) {
                    log("Bundle3D: %s: shape %s has more than %zu vertices", fullPath.c_str(), shape.name.c_str(),
                        kMaxVertices);
                    meshDatas.resetData();
                    nodeDatas.resetData();
                    materialDatas.resetData();
                    return false;
                }
                // The map's size before the insertion equals the count of vertices written so far,
                // which makes the number the new vertex's position in the mesh.
                const unsigned short vertex = static_cast<unsigned short>(vertexOf.size());
                found = vertexOf.emplace(key, vertex).first;
                auto component = [](const std::vector<tinyobj::real_t>& values, int at, int size, int k) {
                    // Element 2 of a three-part list, component 1, is value 2 * 3 + 1 = 7. A
                    // negative index, or one beyond the list, yields 0.
                    const size_t i = static_cast<size_t>(at) * size + k;
                    return at >= 0 && i < values.size() ? static_cast<float>(values[i]) : 0.0f;
                };
                for (int k = 0; k < 3; ++k)
                    meshData->vertices.push_back(component(attrib.vertices, index.vertex_index, 3, k));
                if (hasNormals)
                    for (int k = 0; k < 3; ++k)
                        meshData->vertices.push_back(component(attrib.normals, index.normal_index, 3, k));
                if (hasTexCoords)
                    for (int k = 0; k < 2; ++k)
                        meshData->vertices.push_back(component(attrib.texcoords, index.texcoord_index, 2, k));
            }
            triangleVertices.push_back(found->second);
        }

        // Faces that share a material become one part. The map is ordered, so faces without a
        // material, keyed -1, form the first part.
        std::map<int, MeshData::IndexArray> partsByMaterial;
        const size_t triangles = triangleVertices.size() / 3;
        for (size_t t = 0; t < triangles; ++t) {
            int material = t < shape.mesh.material_ids.size() ? shape.mesh.material_ids[t] : -1;
            // An index outside the list becomes -1, which keeps the lookup in materials below
            // within bounds.
            if (material < -1 || material >= static_cast<int>(materials.size())) material = -1;
            MeshData::IndexArray& part = partsByMaterial[material];
            // Triangle t covers positions 3t to 3t + 2, so t = 2 copies 6, 7 and 8.
            part.insert(part.end(), triangleVertices.begin() + 3 * t, triangleVertices.begin() + 3 * t + 3);
        }

        auto node = std::make_unique<NodeData>();
        node->id = shape.name;
        const int stride = meshData->getPerVertexSize();
        for (auto& entry : partsByMaterial) {
            // The box has to be computed before the next line moves the indices away.
            meshData->partBoxes.push_back(computePartBox(*meshData, stride, entry.second));
            meshData->partIndices.push_back(std::move(entry.second));
            // The counter runs on across shapes, which keeps part ids distinct in the whole model:
            // after a shape with parts 1 and 2, the next shape starts at 3.
            meshData->partIds.push_back(std::to_string(++partCounter));
            auto* model = new ModelData();
            model->meshPartId = meshData->partIds.back();
            // A part without a material gets an empty material id.
            model->materialId = entry.first < 0 ? std::string() : materials[entry.first].name;
            node->models.push_back(model);
        }
        // Each shape adds one node and one mesh at the same position in their lists, even when it
        // has no triangles and therefore no parts.
        nodeDatas.nodes.push_back(node.release());
        meshDatas.meshDatas.push_back(meshData.release());
    }
    return true;
}

} // namespace ember
