// Model bytes from anywhere must give records that can be drawn, or a failure; never a crash.
#include "ModelFuzzInput.h"
#include "ember/models3d/Bundle3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = writeModelFuzzInput(data, size, ".e3t");
    ember::Bundle3D* bundle = ember::Bundle3D::createBundle();
    if (bundle->load(path)) {
        ember::MeshDatas meshes;
        ember::MaterialDatas materials;
        ember::NodeDatas nodes;
        ember::SkinData skin;
        ember::Animation3DData animation;
        if (bundle->loadMeshDatas(meshes)) {
            for (const ember::MeshData* mesh : meshes.meshDatas) {
                const size_t stride = static_cast<size_t>(mesh->getPerVertexSize() / 4);
                if (stride < 3) __builtin_trap();
                for (const auto& part : mesh->partIndices)
                    for (unsigned short index : part)
                        if (index >= mesh->vertices.size() / stride) __builtin_trap();
            }
        }
        bundle->loadMaterials(materials);
        if (bundle->loadNodes(nodes)) {
            for (const ember::NodeData* node : nodes.nodes)
                if (!node) __builtin_trap();
        }
        if (bundle->loadSkinData("", &skin)) {
            if (skin.skinBoneTransforms.size() != skin.skinBoneNames.size()) __builtin_trap();
        } else if (!skin.skinBoneNames.empty()) {
            __builtin_trap();
        }
        bundle->loadAnimationData("", &animation);
        bundle->loadAnimationData("walk", &animation);
    }
    ember::Bundle3D::destroyBundle(bundle);
    return 0;
}
