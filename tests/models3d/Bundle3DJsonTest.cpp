/*
 * Feeds small JSON model texts to the bundle reader and checks the records it fills, along with
 * its answer to missing, repeated and wrongly typed members. A Loader writes each text to an .e3t
 * file, because the bundle loads by path, and the test then asks for one kind of record at a time.
 * Opening and reading are separate steps, so a text may open and still fail in a later call.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ModelFiles.h"
#include "RecordDump.h"
#include "ember/models3d/Bundle3D.h"

using namespace ember;
using namespace models3dtest;

namespace {

// Owns one bundle together with the folder its files are written to, and gives the bundle back
// through destroyBundle even when an ASSERT leaves the test early.
struct Loader {
    ModelFiles files{"bundle_json"};
    Bundle3D* bundle = Bundle3D::createBundle();
    int count = 0;
    ~Loader() { Bundle3D::destroyBundle(bundle); }

    // Gives each text a new file name, m0.e3t, m1.e3t and so on. The bundle does not read the last
    // path it loaded again, so under a reused name a second text would go unseen.
    bool load(const std::string& text) {
        return bundle->load(files.write("m" + std::to_string(count++) + ".e3t", text));
    }
};

// One position of three floats, 12 bytes per vertex. There is no comma at the end, so whatever is
// joined on after it has to begin with one.
const char* const kAttributes = R"("attributes":[{"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"}])";

} // namespace

TEST(Bundle3DJsonTest, VersionArrayMeansTheOldestLayout) {
    Loader loader;
    // The text announces six floats but gives three. The index 65536 is 0x10000, whose low 16 bits
    // are 0, hence the 0 expected as third index.
    ASSERT_TRUE(loader.load(std::string(R"({"version":[0,1],"mesh":[{)") + kAttributes +
                            R"(,"body":[{"vertexsize":6,"vertices":[1,2,3],"indexnum":3,"indices":[0,1,65536]}]}]})"));
    EXPECT_EQ(loader.bundle->getVersion(), "1.2");
    MeshDatas meshes;
    ASSERT_TRUE(loader.bundle->loadMeshDatas(meshes));
    const MeshData* mesh = meshes.meshDatas.at(0);
    EXPECT_EQ(mesh->vertices, (std::vector<float>{1, 2, 3, 0, 0, 0})) << "announced floats are zero-filled";
    EXPECT_EQ(mesh->vertexFloatCount, 6);
    EXPECT_EQ(mesh->partIndices[0], (MeshData::IndexArray{0, 1, 0})) << "indices are cut to 16 bits";
    EXPECT_TRUE(mesh->partIds.empty());
    EXPECT_EQ(mesh->partCount, 0);
}

TEST(Bundle3DJsonTest, PartBoxesAreStoredOnlyWithTheMeshLevelMember) {
    struct Case {
        const char* meshBox;
        const char* partBox;
        // Shows which box was taken: the triangle's own box begins at x = 0 and the one in the
        // text at -5. The mesh-level member counts by being there, since its value is 0 and not a
        // box.
        float minX;
    } cases[] = {
        {"", R"(,"aabb":[-5,-5,-5,5,5,5])", 0},              // no mesh-level member: computed
        {R"("aabb":0,)", R"(,"aabb":[-5,-5,-5,5,5,5])", -5}, // stored
        {R"("aabb":0,)", R"(,"aabb":[-5,-5,-5,5,5])", 0},    // five values: computed
    };
    for (const Case& c : cases) {
        Loader loader;
        ASSERT_TRUE(loader.load(std::string(R"({"version":"0.7","meshes":[{)") + c.meshBox + kAttributes +
                                R"(,"vertices":[0,0,0,1,0,0,0,1,0],"parts":[{"id":"p","indices":[0,1,2])" + c.partBox +
                                "}]}]}"));
        MeshDatas meshes;
        ASSERT_TRUE(loader.bundle->loadMeshDatas(meshes));
        EXPECT_EQ(meshes.meshDatas[0]->partBoxes[0]._min.x, c.minX) << c.meshBox << c.partBox;
        EXPECT_EQ(meshes.meshDatas[0]->partCount, 1);
    }
}

TEST(Bundle3DJsonTest, SkinAnimationsAndNodesFollowTheirRules) {
    Loader loader;
    // The first skin element lists the bones with their bind shapes and the second holds the bone
    // tree. The reader looks for the key as it is spelled here, tansform; correcting the spelling
    // in the text would lose the 5 checked below.
    ASSERT_TRUE(loader.load(R"({"version":"0.7",
        "skin":[{"bones":[{"node":"a","bindshape":[2]},{"node":"a","bindshape":[3]}]},
                {"id":"a","tansform":[5],"children":[{"id":"n","tansform":[7]}]}],
        "animations":[{"id":"x","length":1,"bones":[]},{"id":"x","length":2,"bones":[{"boneId":"a",
            "keyframes":[{"keytime":0.5,"rotation":[0,0,0,1]}]}]}],
        "nodes":[{"id":"s","skeleton":1}]})"));
    SkinData skin;
    ASSERT_TRUE(loader.bundle->loadSkinData("", &skin));
    EXPECT_EQ(skin.skinBoneNames.size(), 1u);
    EXPECT_EQ(skin.inverseBindPoses.size(), 2u) << "a repeated bone keeps both poses";
    EXPECT_EQ(skin.skinBoneTransforms[0].m[0], 5.0f);
    EXPECT_EQ(skin.nodeBoneNames, std::vector<std::string>{"n"});
    EXPECT_EQ(skin.rootBoneIndex, 0);
    // Skin bones are numbered before node bones, so with one distinct skin bone a is 0 and n is 1.
    EXPECT_EQ(skin.boneChildren[0], std::vector<int>{1});

    Animation3DData animation;
    ASSERT_TRUE(loader.bundle->loadAnimationData("x", &animation));
    EXPECT_EQ(animation.totalTime, 2.0f) << "the later of two equal ids";
    EXPECT_EQ(animation.rotationKeys["a"].size(), 1u);
    EXPECT_TRUE(animation.translationKeys["a"].empty());

    NodeDatas nodes;
    ASSERT_TRUE(loader.bundle->loadNodes(nodes));
    // The node therefore lands among the plain nodes and not in the skeleton list.
    EXPECT_EQ(nodes.nodes.size(), 1u) << "skeleton given as 1 is not true";
    MaterialDatas materials;
    EXPECT_FALSE(loader.bundle->loadMaterials(materials)) << "no materials member";
    MeshDatas meshes;
    EXPECT_TRUE(loader.bundle->loadMeshDatas(meshes)) << "no meshes member: no meshes";
}

TEST(Bundle3DJsonTest, MembersOfTheWrongTypeFail) {
    struct Case {
        const char* text;
        // Names the step that must fail: load for texts that do not open at all, otherwise the one
        // record call to make after the text has opened.
        const char* operation;
    } cases[] = {
        {R"({"version":7})", "load"},
        {R"({"version":"0.7",)", "load"},
        {R"([1,2])", "load"},
        {R"({"version":"0.7","meshes":{}})", "meshes"},
        {R"({"version":"0.7","meshes":[{"attributes":[{"size":"3","type":"GL_FLOAT","attribute":"x"}]}]})", "meshes"},
        {R"({"version":"0.7","meshes":[{"attributes":[{"size":3,"type":"GL_FLOAT","attribute":"VERTEX_ATTRIB_POSITION"}],"vertices":[0,"a",0],"parts":[]}]})",
         "meshes"},
        {R"({"version":"1.2","mesh":[]})", "meshes"},
        {R"({"version":"1.2","mesh":[{"body":[{"vertexsize":999999999}]}]})", "meshes"},
        {R"({"version":"0.7","materials":[{"textures":[]}]})", "materials"},
        {R"({"version":"0.7","materials":[{"id":"m","textures":[{"filename":3}]}]})", "materials"},
        {R"({"version":"0.7","nodes":[{"id":"n","parts":[{"meshpartid":"p","materialid":""}]}]})", "nodes"},
        {R"({"version":"0.7","nodes":[{"id":"n","transform":{}}]})", "nodes"},
        {R"({"version":"0.7","nodes":[{"id":5}]})", "nodes"},
        {R"({"version":"0.7","skin":[{"bones":[]}]})", "skin"},
        {R"({"version":"0.7","skin":[{"bones":[{"bindshape":[]}]},{"id":"a"}]})", "skin"},
        {R"({"version":"0.7","skin":[{"bones":[{"node":"a"},{"bindshape":[]}]},{"id":"a"}]})", "skin"},
        {R"({"version":"0.7","animations":[{"id":"a","bones":[{"boneId":"b","keyframes":[{"keytime":0,"translation":[1,2]}]}]}]})",
         "animation"},
        {R"({"version":"0.7","animations":[]})", "animation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new Loader for each case keeps the state left by one failed text out of the next.
        Loader loader;
        const bool opened = loader.load(c.text);
        if (std::string(c.operation) == "load") {
            EXPECT_FALSE(opened);
            continue;
        }
        ASSERT_TRUE(opened);
        MeshDatas meshes;
        MaterialDatas materials;
        NodeDatas nodes;
        SkinData skin;
        Animation3DData animation;
        const std::string operation = c.operation;
        if (operation == "meshes") EXPECT_FALSE(loader.bundle->loadMeshDatas(meshes));
        if (operation == "materials") EXPECT_FALSE(loader.bundle->loadMaterials(materials));
        if (operation == "nodes") EXPECT_FALSE(loader.bundle->loadNodes(nodes));
        if (operation == "skin") {
            EXPECT_FALSE(loader.bundle->loadSkinData("", &skin));
            // In the last skin case bone a is read before the bone without a node fails, so the
            // list is empty only if the reader clears what it had already stored.
            EXPECT_TRUE(skin.skinBoneNames.empty()) << "a skin read in part is reset";
        }
        if (operation == "animation") EXPECT_FALSE(loader.bundle->loadAnimationData("", &animation));
    }
}
