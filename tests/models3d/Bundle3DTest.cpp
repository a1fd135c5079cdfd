/*
 * Checks the model bundle reader on binary .e3b and text .e3t files of many format versions, from
 * name tables and record helpers to damaged input. Most tests build their files from one sample
 * model, the skinned strip, and load them by path; once a file is open, each kind of record is
 * read by its own call and can fail on its own. Versions are compared through text dumps of the
 * records, so a field that differs shows up in the failure message. Damaged files come from
 * replacing a section, patching a count or cutting the bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "ModelFiles.h"
#include "RecordDump.h"
#include "ember/models3d/Bundle3D.h"

using namespace ember;
using namespace models3dtest;
namespace mf = modelfixtures;

namespace {

// Lets a unique_ptr return the bundle through destroyBundle, the partner of createBundle, on every
// way out of a test.
struct BundleDeleter {
    void operator()(Bundle3D* bundle) const { Bundle3D::destroyBundle(bundle); }
};
using BundlePtr = std::unique_ptr<Bundle3D, BundleDeleter>;

// Opens a file that is expected to open. ASSERT cannot be used in a function that returns a value,
// so after a failure the bundle is still handed back and the caller's checks go on.
BundlePtr loaded(const std::string& path) {
    BundlePtr bundle(Bundle3D::createBundle());
    EXPECT_TRUE(bundle->load(path)) << path;
    return bundle;
}

// Every record of one load, as text.
struct Loaded {
    // The results are kept beside the dumps because the text of an empty record alone would not
    // tell a failed call from one that found nothing.
    bool meshes = false, materials = false, nodes = false, skin = false, walk = false, idle = false;
    std::string meshText, materialText, nodeText, skinText, walkText, idleText;
};

// Makes all six record calls even if one fails, and returns only flags and text, so nothing in the
// result depends on the bundle, which is destroyed on return.
Loaded loadAll(const std::string& path) {
    Loaded out;
    BundlePtr bundle = loaded(path);
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    SkinData skin;
    Animation3DData walk, idle;
    out.meshes = bundle->loadMeshDatas(meshes);
    out.materials = bundle->loadMaterials(materials);
    out.nodes = bundle->loadNodes(nodes);
    out.skin = bundle->loadSkinData("", &skin);
    out.walk = bundle->loadAnimationData("walk", &walk);
    out.idle = bundle->loadAnimationData("idle", &idle);
    out.meshText = dumpMeshes(meshes);
    out.materialText = dumpMaterials(materials);
    out.nodeText = dumpNodes(nodes);
    out.skinText = dumpSkin(skin);
    out.walkText = dumpAnimation(walk);
    out.idleText = dumpAnimation(idle);
    return out;
}

} // namespace

TEST(Bundle3DTest, NameTablesMatchWholeTextExactly) {
    struct Case {
        const char* text;
        // Each text goes through all three tables, so a row also shows that a name from one table
        // is unknown to the others. Unknown names give -1 here, because 0 is the position
        // attribute, but 0 for the type and the usage.
        int attribute;
        unsigned glType;
        int usage;
    } cases[] = {
        {"VERTEX_ATTRIB_POSITION", 0, 0, 0},
        {"VERTEX_ATTRIB_BINORMAL", 10, 0, 0},
        {"vertex_attrib_position", -1, 0, 0},
        {"GL_FLOAT", -1, 0x1406, 0},
        {"GL_FLOAT ", -1, 0, 0},
        {"CLAMP", -1, 0x812F, 0},
        {"REPEAT", -1, 0x2901, 0},
        {"GL_REPEAT", -1, 0, 0},
        {"DIFFUSE", -1, 0, 2},
        {"REFLECTION", -1, 0, 10},
        {"diffuse", -1, 0, 0},
        {"", -1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bundle3D::parseVertexAttribute(c.text), c.attribute) << c.text;
        EXPECT_EQ(Bundle3D::parseGLType(c.text), c.glType) << c.text;
        EXPECT_EQ(static_cast<int>(Bundle3D::parseTextureUsage(c.text)), c.usage) << c.text;
    }
}

TEST(Bundle3DTest, RecordsResetAndLookUp) {
    MeshData mesh;
    // Two vertices, (0, 0, 0) and (2, -1, 5), at a stride of 12 bytes.
    mesh.vertices = {0, 0, 0, 2, -1, 5};
    mesh.partIds = {"a"};
    // Without indices the box keeps its starting minimum of 99999, so an empty part can be told
    // from one that lies at the origin.
    EXPECT_EQ(Bundle3D::computePartBox(mesh, 12, {})._min, Vec3(99999, 99999, 99999));
    const AABB box = Bundle3D::computePartBox(mesh, 12, {1, 0});
    EXPECT_EQ(box._min, Vec3(0, -1, 0));
    EXPECT_EQ(box._max, Vec3(2, 0, 5));
    mesh.resetData();
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_EQ(mesh.partIds.size(), 1u) << "part ids survive a reset";

    SkinData skin;
    // The second a is not added, so the skin bones take indexes 0 to 4 and x, y and z follow as 5
    // to 7. That is why z is 7, and why the search limited to skin bones does not find x.
    for (const char* name : {"a", "b", "c", "d", "e", "a"}) skin.addSkinBoneName(name);
    for (const char* name : {"x", "y", "z"}) skin.addNodeBoneName(name);
    EXPECT_EQ(skin.skinBoneNames.size(), 5u);
    EXPECT_EQ(skin.getBoneNameIndex("z"), 7);
    EXPECT_EQ(skin.getBoneNameIndex("c"), 2);
    EXPECT_EQ(skin.getBoneNameIndex("w"), -1);
    EXPECT_EQ(skin.getSkinBoneNameIndex("x"), -1);

    ModelData model;
    model.meshPartId = "p";
    model.materialId = "m";
    model.bones = {"a"};
    // As with the part ids of a mesh, the two ids survive the reset and only the bones go.
    model.resetData();
    EXPECT_EQ(model.meshPartId, "p");
    EXPECT_EQ(model.materialId, "m");
    EXPECT_TRUE(model.bones.empty());
}

// Every later version of both formats delivers the same records.
TEST(Bundle3DTest, EveryLaterLayoutLoadsTheSameModel) {
    ModelFiles files("bundle_layouts");
    const mf::Model model = mf::skinnedStrip();
    // Binary version 0.7 is the reference. Its dumps are first checked against literal text,
    // because comparing versions only with each other would miss a mistake they share.
    const Loaded reference = loadAll(files.write("strip7.e3b", mf::e3b(model, 7)));
    ASSERT_TRUE(reference.meshes && reference.materials && reference.nodes && reference.skin && reference.walk &&
                reference.idle);
    EXPECT_NE(reference.meshText.find("part strip: 0 1 2 0 2 3 box -1,0,0 1,2,0"), std::string::npos)
        << reference.meshText;
    // 10497 is 0x2901, GL_REPEAT, and 33071 is 0x812F, GL_CLAMP_TO_EDGE.
    EXPECT_NE(reference.materialText.find("{diffuse," + files.dir() + "/strip.png,2,10497,33071}"), std::string::npos)
        << reference.materialText;
    EXPECT_NE(reference.nodeText.find("skeleton node root"), std::string::npos) << reference.nodeText;

    std::vector<std::pair<std::string, std::string>> others;
    // Minor version 10 is later than 7. Read as a decimal fraction, 0.10 would equal 0.1 and
    // select one of the oldest layouts.
    for (int minor : {3, 4, 5, 6, 10})
        others.push_back({"e3b 0." + std::to_string(minor),
                          files.write("strip" + std::to_string(minor) + ".e3b", mf::e3b(model, minor))});
    for (const char* version : {"0.3", "0.7", "1.0"})
        others.push_back({std::string("e3t ") + version,
                          files.write(std::string("strip") + version + ".e3t", mf::e3t(model, version))});
    for (const auto& other : others) {
        SCOPED_TRACE(other.first);
        const Loaded loadedModel = loadAll(other.second);
        EXPECT_TRUE(loadedModel.meshes && loadedModel.materials && loadedModel.nodes && loadedModel.skin &&
                    loadedModel.walk && loadedModel.idle);
        EXPECT_EQ(loadedModel.meshText, reference.meshText);
        EXPECT_EQ(loadedModel.nodeText, reference.nodeText);
        EXPECT_EQ(loadedModel.skinText, reference.skinText);
        EXPECT_EQ(loadedModel.walkText, reference.walkText);
        EXPECT_EQ(loadedModel.idleText, reference.idleText);
        // Material text is compared for the binary files only; rfind from position 0 tests whether
        // the label starts with e3b.
        if (other.first.rfind("e3b", 0) == 0) EXPECT_EQ(loadedModel.materialText, reference.materialText);
    }
}

// The oldest layouts carry one mesh part, texture paths only, and build their nodes from the skin.
TEST(Bundle3DTest, OldestLayoutsBuildNodesFromTheSkin) {
    ModelFiles files("bundle_oldest");
    const mf::Model model = mf::skinnedStrip();
    const Loaded later = loadAll(files.write("strip7.e3b", mf::e3b(model, 7)));
    // Text version 1.2 belongs to the oldest layouts despite its larger number, while text version
    // 1.0 is among the later ones above. Code that orders versions by number alone would mix up
    // the two.
    const std::vector<std::string> paths = {
        files.write("strip1.e3b", mf::e3b(model, 1)), files.write("strip2.e3b", mf::e3b(model, 2)),
        files.write("strip12.e3t", mf::e3t(model, "1.2")), files.write("strip02.e3t", mf::e3t(model, "0.2"))};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Loaded old = loadAll(path);
        EXPECT_TRUE(old.meshes && old.materials && old.nodes && old.skin && old.walk);
        EXPECT_EQ(old.skinText, later.skinText);
        EXPECT_EQ(old.walkText, later.walkText) << "the first animation, named walk";
        EXPECT_NE(old.meshText.find(" part : 0 1 2 0 2 3 box -1,0,0 1,2,0"), std::string::npos) << old.meshText;
        // These layouts carry no material id and no wrap modes, so the id stays empty and both
        // modes are 0, while the texture still gets the diffuse usage 2.
        EXPECT_EQ(old.materialText, "material : {," + files.dir() + "/strip.png,2,0,0}\n");
        EXPECT_NE(old.nodeText.find("skeleton node root"), std::string::npos) << old.nodeText;
        EXPECT_NE(old.nodeText.find("\n node tip"), std::string::npos) << old.nodeText;
        EXPECT_NE(old.nodeText.find("part / bones root[1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ] tip"), std::string::npos)
            << old.nodeText;
    }
}

TEST(Bundle3DTest, LoadChoosesTheFormatByLowerCasedExtension) {
    ModelFiles files("bundle_extension");
    // The same valid bytes are stored under every name, so only the name can decide whether a load
    // succeeds.
    const std::string bytes = mf::e3b(mf::skinnedStrip(), 7);
    const std::string upper = files.write("STRIP.E3B", bytes);
    const std::string longer = files.write("strip.e3bx", bytes);
    const std::string none = files.write("strip", bytes);
    BundlePtr bundle(Bundle3D::createBundle());
    EXPECT_FALSE(bundle->load(""));
    EXPECT_TRUE(bundle->load(upper));
    EXPECT_EQ(bundle->getVersion(), "0.7");
    EXPECT_FALSE(bundle->load(longer));
    // The refused path also drops the one loaded before it, so the bundle no longer names the
    // upper-case file.
    EXPECT_EQ(bundle->getPath(), "");
    EXPECT_FALSE(bundle->load(none));

    // The last path loaded is not read again.
    const std::string once = files.write("once.e3b", bytes);
    EXPECT_TRUE(bundle->load(once));
    // With the file gone, the next load of this path can succeed only from what the bundle already
    // holds. The failed load after it drops that, and then the same path fails too.
    std::remove(once.c_str());
    EXPECT_TRUE(bundle->load(once));
    EXPECT_FALSE(bundle->load(upper + ".missing.e3b"));
    EXPECT_FALSE(bundle->load(once)) << "after a failed load the path is read again";

    const std::string ten = files.write("ten.e3b", mf::e3b(mf::skinnedStrip(), 10));
    EXPECT_TRUE(bundle->load(ten));
    EXPECT_EQ(bundle->getVersion(), "0.10");
}

TEST(Bundle3DTest, ReferenceTableEdges) {
    ModelFiles files("bundle_references");
    {
        BundlePtr bundle = loaded(files.write("empty.e3b", mf::e3bFile({}, 0, 7)));
        MeshDatas meshes;
        MaterialDatas materials;
        NodeDatas nodes;
        SkinData skin;
        Animation3DData animation;
        EXPECT_FALSE(bundle->loadMeshDatas(meshes));
        EXPECT_FALSE(bundle->loadMaterials(materials));
        EXPECT_FALSE(bundle->loadSkinData("", &skin));
        EXPECT_FALSE(bundle->loadAnimationData("", &animation));
        // Nodes are the exception: without any section they still load, as an empty set, while the
        // other four kinds fail.
        EXPECT_TRUE(bundle->loadNodes(nodes));
        EXPECT_TRUE(nodes.nodes.empty() && nodes.skeleton.empty());
    }
    std::vector<mf::Section> sections = mf::e3bSections(mf::skinnedStrip(), 7);
    {
        std::vector<mf::Section> unnamed = sections;
        // A single reference without an id makes the bundle refuse the whole file on opening,
        // before any record is asked for.
        unnamed[1].id.clear();
        BundlePtr bundle(Bundle3D::createBundle());
        EXPECT_FALSE(bundle->load(files.write("unnamed.e3b", mf::e3bFile(unnamed, 0, 7))));
    }
    {
        // A second mesh section of another model: only the first in table order is read.
        std::vector<mf::Section> twice = sections;
        mf::Model other = mf::skinnedStrip();
        // The changed part id shows which section was read: strip comes from the first and second
        // from the added one.
        other.meshes[0].parts[0].id = "second";
        twice.push_back(mf::e3bSections(other, 7)[0]);
        BundlePtr bundle = loaded(files.write("twice.e3b", mf::e3bFile(twice, 0, 7)));
        MeshDatas meshes;
        ASSERT_TRUE(bundle->loadMeshDatas(meshes));
        ASSERT_EQ(meshes.meshDatas.size(), 1u);
        EXPECT_EQ(meshes.meshDatas[0]->partIds[0], "strip");
    }
    {
        // A huge reference count with a few bytes behind it.
        std::string bytes = mf::e3bFile({}, 0, 7);
        const uint32_t huge = 0xFFFFFFF0u;
        // Bytes 6 to 9 hold the reference count. Only 40 bytes follow, far too few for that many
        // entries, so the load has to fail on the missing data instead of trusting the count.
        bytes.replace(6, 4, reinterpret_cast<const char*>(&huge), 4);
        BundlePtr bundle(Bundle3D::createBundle());
        EXPECT_FALSE(bundle->load(files.write("huge.e3b", bytes + std::string(40, 'x'))));
    }
}

namespace {

// A file whose mesh section is replaced by the given bytes.
std::string withMeshSection(const std::string& mesh, int minor = 7) {
    std::vector<mf::Section> sections = mf::e3bSections(mf::skinnedStrip(), minor);
    // Section 0 is the mesh; the others stay as they were, so a failed mesh load can only come
    // from the bytes given here.
    sections[0].bytes = mesh;
    return mf::e3bFile(sections, 0, minor);
}

// Writes the start of a mesh section: the mesh count, the attribute count, then the component
// count, type and name of each attribute. The caller appends the float count, the floats and the
// parts. Mesh and component counts are written unchecked, so that a test can announce more than it
// delivers.
mf::Bytes meshHeader(uint32_t meshCount, std::vector<std::pair<uint32_t, std::string>> attributes) {
    mf::Bytes b;
    b.u32(meshCount);
    b.u32(static_cast<uint32_t>(attributes.size()));
    for (const auto& a : attributes) {
        b.u32(a.first);
        b.str("GL_FLOAT");
        b.str(a.second);
    }
    return b;
}

} // namespace

TEST(Bundle3DTest, MalformedMeshesAreRejected) {
    ModelFiles files("bundle_malformed");
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Cut in the middle of the eighth vertex float.
    {
        mf::Bytes b = meshHeader(1, {{3, "VERTEX_ATTRIB_POSITION"}});
        b.u32(9);
        b.floats({0, 0, 0, 1, 0, 0, 0});
        b.raw("\x01\x02", 2);
        // Nine floats need 36 bytes and only 30 are there. The mesh is the file's only section, so
        // no later section can supply bytes in place of the missing ones.
        cases.push_back({"truncated mid-float", mf::e3bFile({{"mesh", 34, b.data}}, 0, 7)});
    }
    {
        mf::Bytes b = meshHeader(1, {{3, "VERTEX_ATTRIB_POSITION"}});
        // Four times this count is 2^32, which wraps to 0 in 32 bits, so a size check done in
        // 32-bit arithmetic would let it through.
        b.u32(0x40000000u);
        b.floats({0, 0, 0});
        cases.push_back({"huge float count", withMeshSection(b.data)});
    }
    {
        mf::Bytes b = meshHeader(1, {{3, "VERTEX_ATTRIB_POSITION"}});
        b.u32(9);
        b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
        b.u32(1);
        b.str("p");
        // The largest signed 32-bit value; at two bytes per index the size in bytes no longer fits
        // a signed 32-bit int.
        b.u32(0x7FFFFFFFu);
        cases.push_back({"huge index count", withMeshSection(b.data)});
    }
    {
        mf::Bytes b = meshHeader(1, {{3, "VERTEX_ATTRIB_POSITION"}});
        b.u32(9);
        b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
        b.u32(1);
        b.str("p");
        b.u32(3);
        b.u16(0);
        b.u16(1);
        // Nine floats at three per vertex give the vertices 0 to 2, so 3 is the first index out of
        // range.
        b.u16(3);
        b.floats({0, 0, 0, 1, 1, 0});
        cases.push_back({"index past the vertices", withMeshSection(b.data)});
    }
    {
        // Two floats make a stride of 8 bytes, less than the x, y and z that a part box needs from
        // each vertex.
        mf::Bytes b = meshHeader(1, {{2, "VERTEX_ATTRIB_POSITION"}});
        b.u32(6);
        b.floats({0, 0, 1, 0, 0, 1});
        b.u32(1);
        b.str("p");
        b.u32(3);
        b.u16(0);
        b.u16(1);
        b.u16(2);
        b.floats({0, 0, 0, 1, 1, 0});
        cases.push_back({"stride below 12 bytes", withMeshSection(b.data)});
    }
    {
        // 0x40000001 components of four bytes are 0x100000004 bytes, which wraps to a
        // harmless-looking stride of 4 in 32 bits.
        mf::Bytes b = meshHeader(1, {{0x40000001u, "VERTEX_ATTRIB_POSITION"}});
        b.u32(3);
        b.floats({0, 0, 0});
        b.u32(0);
        cases.push_back({"attribute size overflowing the stride", withMeshSection(b.data)});
    }
    {
        mf::Bytes b;
        // The section ends straight after this count, so not one of the announced meshes exists.
        b.u32(0xFFFFFFFFu);
        cases.push_back({"huge mesh count", withMeshSection(b.data)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All of these files open, because their reference tables are intact; the damage shows
        // only when the mesh records are read.
        BundlePtr bundle = loaded(files.write("bad.e3b", c.bytes));
        MeshDatas meshes;
        EXPECT_FALSE(bundle->loadMeshDatas(meshes));
        EXPECT_TRUE(meshes.meshDatas.empty());
        // Clears the bundle right after the failed read and before its deleter runs, so that both
        // are tried on a bundle in that state.
        bundle->clear();
    }
}

// A vertex attribute has 1 to 4 components. Larger counts used to overflow the stride the
// readers size each part box from, before the mesh was checked whole.
TEST(Bundle3DTest, AttributeComponentCountsOutsideOneToFourAreRefused) {
    ModelFiles files("bundle_components");
    const struct {
        const char* name;
        std::vector<uint32_t> counts;
        // Part of the message expected on stderr. In the third row 536870912 is 0x20000000, and
        // four bytes for each component already make 2^31, one more than INT_MAX.
        const char* logged;
    } cases[] = {
        {"no components", {0}, "a vertex attribute of 0 components, not 1 to 4"},
        {"five components", {3, 5}, "a vertex attribute of 5 components, not 1 to 4"},
        {"a stride past INT_MAX", {0x20000000u, 0x20000000u}, "a vertex attribute of 536870912 components"},
        {"the largest count", {0xFFFFFFFFu}, "a vertex attribute of 4294967295 components"},
    };
    for (const auto& c : cases) {
        mf::Model model = mf::skinnedStrip();
        // Each attribute becomes a copy of the first one with only its component count changed, so
        // nothing else about the attribute can cause the refusal.
        const mf::Attribute first = model.meshes[0].attributes[0];
        model.meshes[0].attributes.clear();
        for (uint32_t count : c.counts) {
            mf::Attribute attribute = first;
            attribute.count = count;
            model.meshes[0].attributes.push_back(attribute);
        }
        // The oldest binary reader, the current one, and the text reader where the count is
        // a JSON int at all.
        std::vector<std::pair<std::string, std::string>> written = {
            {"e3b 0.1", files.write("bad1.e3b", mf::e3b(model, 1))},
            {"e3b 0.7", files.write("bad7.e3b", mf::e3b(model, 7))}};
        // Testing the last count is enough: only 4294967295 exceeds INT32_MAX, and it stands alone
        // in its row.
        if (c.counts.back() <= INT32_MAX) written.push_back({"e3t 1.0", files.write("bad.e3t", mf::e3t(model, "1.0"))});
        for (const auto& file : written) {
            SCOPED_TRACE(std::string(c.name) + ", " + file.first);
            BundlePtr bundle = loaded(file.second);
            MeshDatas meshes;
            // Captures stderr around this one call. The logged message proves that the component
            // check refused the mesh, and not some later check that would also return false.
            testing::internal::CaptureStderr();
            EXPECT_FALSE(bundle->loadMeshDatas(meshes));
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_TRUE(meshes.meshDatas.empty());
        }
    }
}

TEST(Bundle3DTest, TruncatedFilesNeverLoadWhole) {
    ModelFiles files("bundle_truncated");
    const std::string full = mf::e3b(mf::skinnedStrip(), 7);
    // Every cut of the file either fails to open or fails some record load.
    for (size_t cut = 0; cut < full.size(); cut += 7) {
        const std::string path = files.write("cut" + std::to_string(cut) + ".e3b", full.substr(0, cut));
        BundlePtr bundle(Bundle3D::createBundle());
        // A file may already be refused on opening, which counts as a pass; if it opens, one of
        // the six calls below has to run into the missing bytes.
        if (!bundle->load(path)) continue;
        MeshDatas meshes;
        MaterialDatas materials;
        NodeDatas nodes;
        SkinData skin;
        Animation3DData walk, idle;
        const bool all = bundle->loadMeshDatas(meshes) && bundle->loadMaterials(materials) &&
                         bundle->loadNodes(nodes) && bundle->loadSkinData("", &skin) &&
                         bundle->loadAnimationData("walk", &walk) && bundle->loadAnimationData("idle", &idle);
        EXPECT_FALSE(all) << "cut at " << cut << " of " << full.size();
        std::remove(path.c_str());
    }
}

TEST(Bundle3DTest, NodeRecordsAndTheirTransforms) {
    ModelFiles files("bundle_nodes");
    mf::Model model = mf::skinnedStrip();
    model.nodes = {mf::Node{"only", false, mf::translation(1, 2, 3), {{"strip", "skin", {}}}, {}}};
    for (int minor : {6, 7}) {
        BundlePtr bundle = loaded(files.write("single" + std::to_string(minor) + ".e3b", mf::e3b(model, minor)));
        NodeDatas nodes;
        ASSERT_TRUE(bundle->loadNodes(nodes));
        ASSERT_EQ(nodes.nodes.size(), 1u);
        // m[12] is the x translation. In binary version 0.6 the transform stored for a single node
        // does not reach the record, which reads 0; in 0.7 the stored 1 does.
        EXPECT_EQ(nodes.nodes[0]->transform.m[12], minor == 6 ? 0.0f : 1.0f) << "version 0." << minor;
    }
    // A failing record ends the node load: the reader cannot know where the next one starts.
    mf::Model broken = mf::skinnedStrip();
    // Only the second node loses its material id. The first is intact and comes before it, so the
    // empty result below shows that nodes already read are dropped as well.
    broken.nodes[1].parts[0].materialId.clear();
    for (const std::string& path :
         {files.write("broken.e3b", mf::e3b(broken, 7)), files.write("broken.e3t", mf::e3t(broken, "0.7"))}) {
        BundlePtr bundle = loaded(path);
        NodeDatas nodes;
        EXPECT_FALSE(bundle->loadNodes(nodes)) << path;
        EXPECT_TRUE(nodes.nodes.empty() && nodes.skeleton.empty());
    }
}

TEST(Bundle3DTest, AnimationSectionsByVersion) {
    ModelFiles files("bundle_animations");
    mf::Model model = mf::skinnedStrip();
    // A key with no channels is five bytes in version 0.4.
    model.animations[0].tracks[0].keys.push_back({0.5f, false, false, false, {}, {}, {}});
    {
        BundlePtr bundle = loaded(files.write("flags.e3b", mf::e3b(model, 4)));
        Animation3DData walk, idle;
        ASSERT_TRUE(bundle->loadAnimationData("walk", &walk));
        // The key without channels adds no translation key, and loading idle afterwards shows that
        // the reader stepped over exactly the bytes of that key.
        EXPECT_EQ(walk.translationKeys["tip"].size(), 2u);
        ASSERT_TRUE(bundle->loadAnimationData("idle", &idle)) << "several animations behind a count";
        EXPECT_FLOAT_EQ(idle.totalTime, 1.0f);
        Animation3DData none;
        EXPECT_FALSE(bundle->loadAnimationData("run", &none));
        EXPECT_TRUE(none.rotationKeys.empty());
    }
    {
        // From 0.5 the section is found by its reference id, and the animation inside must match.
        std::vector<mf::Section> sections = mf::e3bSections(mf::skinnedStrip(), 5);
        // Only the reference id changes; the animation stored in the section is still called idle.
        // Asking for run therefore finds the section but not the animation, while asking for idle
        // finds no section named idleanimation.
        for (mf::Section& s : sections)
            if (s.id == "idleanimation") s.id = "runanimation";
        BundlePtr bundle = loaded(files.write("named.e3b", mf::e3bFile(sections, 0, 5)));
        Animation3DData data;
        EXPECT_TRUE(bundle->loadAnimationData("walk", &data));
        EXPECT_FALSE(bundle->loadAnimationData("run", &data)) << "the animation in runanimation is idle";
        EXPECT_FALSE(bundle->loadAnimationData("idle", &data));
        EXPECT_TRUE(bundle->loadAnimationData("", &data));
        EXPECT_FLOAT_EQ(data.totalTime, 2.0f);
    }
}
