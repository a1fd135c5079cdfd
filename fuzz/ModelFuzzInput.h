/*
 * Turns one fuzz input into a model load and checks what comes back. A target first writes its
 * bytes with the writer, then passes the returned path to the reader, which opens the file in a
 * fresh bundle and asks for each section in turn. Broken promises trap, so the fuzzer records them
 * as crashes.
 */
#pragma once

// The model readers take file paths: each input is written to one private file first.

#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "ember/models3d/Bundle3D.h"

inline std::string writeModelFuzzInput(const uint8_t* data, size_t size, const char* extension) {
    const std::string path = fuzz_support::scratchPath(extension);
    fuzz_support::writeScratch(path, data, size);
    return path;
}

// Loads the file as a model and reads every section, trapping on records that could not be drawn.
inline void readModelFuzzInput(const std::string& path) {
    ember::Bundle3D* bundle = ember::Bundle3D::createBundle();
    if (bundle->load(path)) {
        ember::MeshDatas meshes;
        ember::MaterialDatas materials;
        ember::NodeDatas nodes;
        ember::SkinData skin;
        ember::Animation3DData animation;
        if (bundle->loadMeshDatas(meshes)) {
            for (const ember::MeshData* mesh : meshes.meshDatas) {
                // Size in bytes becomes a count of four-byte values: 24 bytes per vertex gives
                // stride 6, so 60 stored values make 10 vertices and index 10 traps. The check for
                // at least 3 also keeps the division below from dividing by zero.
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
        // A failed skin load must leave the bone names empty, or the branch below traps.
        if (bundle->loadSkinData("", &skin)) {
            if (skin.skinBoneTransforms.size() != skin.skinBoneNames.size()) __builtin_trap();
        } else if (!skin.skinBoneNames.empty()) {
            __builtin_trap();
        }
        bundle->loadAnimationData("", &animation);
        bundle->loadAnimationData("walk", &animation);
    }
    // Reached after a failed load too, so the bundle is destroyed on both paths.
    ember::Bundle3D::destroyBundle(bundle);
}
