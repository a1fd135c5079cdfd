/*
 * Writes meshes, nodes, materials, skins and animations as plain text, so two loads can be
 * compared with one string comparison and a difference shows up readably in the test output. Each
 * dump function fills its own string stream and returns it, while dumpMatrix and dumpNode append
 * to a stream given by the caller. Floats use the stream's default of six significant digits, so
 * differences beyond that do not appear: 0.33333334 is written as 0.333333.
 */
#pragma once

// Canonical text of the reader's records, so that loads from different formats compare as one.

#include <sstream>
#include <string>

#include "ember/models3d/Bundle3DData.h"

namespace models3dtest {

// Writes the elements in storage order. The functions here are inline because several test sources
// may include this header, and ordinary definitions would then clash at link time.
inline void dumpMatrix(std::ostringstream& out, const ember::Mat4& m) {
    out << "[";
    for (float v : m.m) out << v << " ";
    out << "]";
}

inline std::string dumpMeshes(const ember::MeshDatas& meshes) {
    std::ostringstream out;
    for (const ember::MeshData* mesh : meshes.meshDatas) {
        out << "mesh attributes:";
        for (const auto& a : mesh->attributes)
            out << " {" << a.componentCount << "," << a.glType << "," << a.attribute << "," << a.byteSize << "}";
        out << "\n vertices:";
        for (float v : mesh->vertices) out << " " << v;
        out << "\n";
        for (size_t p = 0; p < mesh->partIndices.size(); ++p) {
            // A part without an id is written with an empty one, so a missing name still shows up
            // as a difference instead of reading past the list.
            out << " part " << (p < mesh->partIds.size() ? mesh->partIds[p] : "") << ":";
            for (unsigned short i : mesh->partIndices[p]) out << " " << i;
            // Unlike the id, the box is required: at() throws if there are fewer boxes than parts,
            // which fails the test at once.
            const ember::AABB& box = mesh->partBoxes.at(p);
            out << " box " << box._min.x << "," << box._min.y << "," << box._min.z << " " << box._max.x << ","
                << box._max.y << "," << box._max.z << "\n";
        }
    }
    return out.str();
}

// Writes a node, then its parts, then its children one level deeper. The indent carries the tree
// shape: a child at depth 1 starts with one space and its parts with two. Sibling order is kept,
// so reordered children count as a difference.
inline void dumpNode(std::ostringstream& out, const ember::NodeData* node, int depth) {
    out << std::string(depth, ' ') << "node " << node->id << " ";
    dumpMatrix(out, node->transform);
    out << "\n";
    for (const ember::ModelData* model : node->models) {
        out << std::string(depth + 1, ' ') << "part " << model->meshPartId << "/" << model->materialId << " bones";
        for (size_t b = 0; b < model->bones.size(); ++b) {
            out << " " << model->bones[b];
            // Each bone name needs an inverse bind pose at the same index; at() throws when the
            // two lists do not match.
            dumpMatrix(out, model->inverseBindPoses.at(b));
        }
        out << "\n";
    }
    for (const ember::NodeData* child : node->children) dumpNode(out, child, depth + 1);
}

inline std::string dumpNodes(const ember::NodeDatas& nodes) {
    std::ostringstream out;
    for (const ember::NodeData* node : nodes.skeleton) {
        // The prefix keeps skeleton roots apart from ordinary nodes, so a node that lands in the
        // wrong list changes the text.
        out << "skeleton ";
        dumpNode(out, node, 0);
    }
    for (const ember::NodeData* node : nodes.nodes) dumpNode(out, node, 0);
    return out.str();
}

inline std::string dumpMaterials(const ember::MaterialDatas& materials) {
    std::ostringstream out;
    for (const ember::MaterialData& material : materials.materials) {
        out << "material " << material.id << ":";
        for (const auto& t : material.textures)
            out << " {" << t.id << "," << t.filename << "," << static_cast<int>(t.usage) << "," << t.wrapS << ","
                << t.wrapT << "}";
        out << "\n";
    }
    return out.str();
}

inline std::string dumpSkin(const ember::SkinData& skin) {
    std::ostringstream out;
    out << "skin root " << skin.rootBoneIndex << "\n";
    // Names, inverse bind poses and bone transforms are parallel lists, and the names set the
    // length. A shorter matrix list makes at() throw, while surplus matrices at the end are not
    // written.
    for (size_t i = 0; i < skin.skinBoneNames.size(); ++i) {
        out << " bone " << skin.skinBoneNames[i] << " ";
        dumpMatrix(out, skin.inverseBindPoses.at(i));
        dumpMatrix(out, skin.skinBoneTransforms.at(i));
        out << "\n";
    }
    for (size_t i = 0; i < skin.nodeBoneNames.size(); ++i) out << " node bone " << skin.nodeBoneNames[i] << "\n";
    for (const auto& entry : skin.boneChildren) {
        out << " children of " << entry.first << ":";
        for (int c : entry.second) out << " " << c;
        out << "\n";
    }
    return out.str();
}

// Keys are grouped by channel, then by the entry they belong to, with T, R and S marking
// translation, rotation and scale. A channel without entries writes no line at all.
inline std::string dumpAnimation(const ember::Animation3DData& animation) {
    std::ostringstream out;
    out << "length " << animation.totalTime << "\n";
    for (const auto& entry : animation.translationKeys) {
        out << " T " << entry.first << ":";
        for (const auto& k : entry.second)
            out << " " << k.time << "(" << k.value.x << "," << k.value.y << "," << k.value.z << ")";
        out << "\n";
    }
    for (const auto& entry : animation.rotationKeys) {
        out << " R " << entry.first << ":";
        for (const auto& k : entry.second)
            out << " " << k.time << "(" << k.value.x << "," << k.value.y << "," << k.value.z << "," << k.value.w << ")";
        out << "\n";
    }
    for (const auto& entry : animation.scaleKeys) {
        out << " S " << entry.first << ":";
        for (const auto& k : entry.second)
            out << " " << k.time << "(" << k.value.x << "," << k.value.y << "," << k.value.z << ")";
        out << "\n";
    }
    return out.str();
}

} // namespace models3dtest
