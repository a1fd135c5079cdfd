// OBJ text from anywhere must give meshes whose indices stay inside their vertices, or a failure.
#include "ModelFuzzInput.h"
#include "ember/models3d/Bundle3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = writeModelFuzzInput(data, size, ".obj");
    ember::MeshDatas meshes;
    ember::MaterialDatas materials;
    ember::NodeDatas nodes;
    if (ember::Bundle3D::loadObj(meshes, materials, nodes, path, "/nonexistent-obj-fuzz/")) {
        for (const ember::MeshData* mesh : meshes.meshDatas) {
            const size_t stride = static_cast<size_t>(mesh->getPerVertexSize() / 4);
            for (const auto& part : mesh->partIndices)
                for (unsigned short index : part)
                    if (stride == 0 || index >= mesh->vertices.size() / stride) __builtin_trap();
        }
    }
    return 0;
}
