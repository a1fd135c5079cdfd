/*
 * Checks how OBJ texts and their material libraries become mesh, material and node records through
 * the static loadObj, which needs no bundle object. Each shape gives one mesh and one node, with a
 * part for each material used in it. Each test writes its files to a folder of its own, and a
 * failed load must also remove what an earlier load had put in the records.
 */
#include <gtest/gtest.h>

#include "ModelFiles.h"
#include "RecordDump.h"
#include "ember/models3d/Bundle3D.h"

using namespace ember;
using namespace models3dtest;

namespace {

const char* const kMaterials = "newmtl red\nKd 1 0 0\nmap_Kd red.png\n\nnewmtl plain\nKd 1 1 1\n";

// Two shapes: the first uses both materials, the second only the second; a third has no material.
const char* const kShapes =
    "mtllib shapes.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n"
    "vn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
    "o first\nusemtl red\nf 1/1/1 2/2/1 3/3/1\nusemtl plain\nf 1/1/1 3/3/1 4/1/1\n"
    "o second\nusemtl plain\nf 1/1/1 2/2/1 5/3/1\n"
    "o bare\nusemtl\nf 1 2 4\n";

} // namespace

TEST(Bundle3DObjTest, ShapesBecomeMeshesNodesAndPartsPerMaterial) {
    ModelFiles files("bundle_obj");
    files.write("shapes.mtl", kMaterials);
    const std::string path = files.write("shapes.obj", kShapes);
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    ASSERT_TRUE(Bundle3D::loadObj(meshes, materials, nodes, path));

    // Materials are numbered from 1 in file order, and their names are not kept. The 2 is the
    // diffuse usage, and 33071 is 0x812F, GL_CLAMP_TO_EDGE, in both directions.
    EXPECT_EQ(dumpMaterials(materials), "material 1: {," + files.dir() +
                                            "/red.png,2,33071,33071}\n"
                                            "material 2: {,,2,33071,33071}\n");
    ASSERT_EQ(meshes.meshDatas.size(), 3u);
    ASSERT_EQ(nodes.nodes.size(), 3u);
    EXPECT_EQ(nodes.nodes[0]->id, "first");
    EXPECT_EQ(meshes.meshDatas[0]->partIds, (std::vector<std::string>{"1", "2"}));
    // Part ids run on across meshes: the first mesh holds 1 and 2, so this one starts at 3.
    EXPECT_EQ(meshes.meshDatas[1]->partIds, (std::vector<std::string>{"3"}));
    EXPECT_EQ(nodes.nodes[1]->models.at(0)->materialId, "2");
    EXPECT_EQ(nodes.nodes[0]->models.at(0)->materialId, "1");
    EXPECT_EQ(nodes.nodes[2]->models.at(0)->materialId, "") << "triangles without material";
    // De-indexed: one vertex per distinct (position, normal, coordinate) triple.
    const MeshData* first = meshes.meshDatas[0];
    EXPECT_EQ(first->attributes.size(), 3u);
    // Three position, three normal and two coordinate floats make 8 floats, or 32 bytes.
    EXPECT_EQ(first->getPerVertexSize(), 32);
    // The two triangles have six corners, but 1/1/1 and 3/3/1 occur in both, which leaves four
    // vertices and gives the second triangle the indices 0, 2 and 3.
    EXPECT_EQ(first->vertices.size(), 4u * 8);
    EXPECT_EQ(first->partIndices[1], (MeshData::IndexArray{0, 2, 3}));
    EXPECT_EQ(first->partBoxes[0]._max, Vec3(1, 1, 0));
    const MeshData* bare = meshes.meshDatas[2];
    EXPECT_EQ(bare->attributes.size(), 1u) << "positions only";
    EXPECT_EQ(bare->getPerVertexSize(), 12);
    EXPECT_EQ(first->vertexFloatCount + first->partCount + first->attributeCount, 0);
}

TEST(Bundle3DObjTest, FailuresLeaveTheRecordsReset) {
    ModelFiles files("bundle_obj_fail");
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    const std::string good = files.write("good.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Fills the records first, so that finding them empty after the next load proves that the
    // failure cleared them.
    ASSERT_TRUE(Bundle3D::loadObj(meshes, materials, nodes, good));
    EXPECT_FALSE(Bundle3D::loadObj(meshes, materials, nodes, files.dir() + "/missing.obj"));
    EXPECT_TRUE(meshes.meshDatas.empty() && nodes.nodes.empty() && materials.materials.empty());

    // A caller's material base path is used as given; textures still come from the OBJ's folder.
    files.write("lib.mtl", kMaterials);
    const std::string elsewhere =
        files.write("elsewhere.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
    const std::string base = files.dir() + "/";
    ASSERT_TRUE(Bundle3D::loadObj(meshes, materials, nodes, elsewhere, base.c_str()));
    EXPECT_EQ(materials.materials.at(0).textures.at(0).filename, base + "red.png");
    // The material library is not found under this base path, and that alone fails the load.
    EXPECT_FALSE(Bundle3D::loadObj(meshes, materials, nodes, elsewhere, "/nowhere/"));
}

TEST(Bundle3DObjTest, MoreThan65536VerticesAreRefused) {
    ModelFiles files("bundle_obj_big");
    std::string text;
    // 21845 + 2 = 21847 triangles make 65541 vertices, slightly more than 16-bit indices can
    // address. The x values all differ, so de-indexing cannot merge any.
    const int triangles = 65536 / 3 + 2;
    for (int i = 0; i < triangles * 3; ++i) text += "v " + std::to_string(i) + " 0 0\n";
    for (int t = 0; t < triangles; ++t)
        text +=
            "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    EXPECT_FALSE(Bundle3D::loadObj(meshes, materials, nodes, files.write("big.obj", text)));
    EXPECT_TRUE(meshes.meshDatas.empty());
}
