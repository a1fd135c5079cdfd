/*
 * Checks the geometry of each attachment kind with small shapes whose results can be worked out by
 * hand. Region tests follow a quad from size and trim to local corners, then through a bone to
 * world positions. Mesh tests cover texture coordinates and the sharing of arrays between a linked
 * mesh and its parent. The last fixture poses two bones and runs plain and weighted vertices
 * through them, with and without a deform buffer. Derived values such as offset and uvs are filled
 * by explicit update calls, so inputs are set first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SkeletonFixtures.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PointAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"

namespace {

using Floats = std::vector<float>;

// Checks only as many values as are expected, so a caller may test the start of a longer buffer;
// actual must hold at least that many. The tolerance absorbs the rounding of sines and cosines at
// 90 degrees.
void expectFloats(const float* actual, const Floats& expected) {
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "index " << i;
}

// Corners run lower left, upper left, upper right, lower right. Scale comes before the shift: with
// scale 2 and x 4, -16 becomes -16 * 2 + 4 = -28 and 16 becomes 36. In the trimmed case 32 units
// stand for 64 original pixels, a factor of 0.5, so the left edge is -16 + 16 * 0.5 = -8 and the
// right edge -8 + 32 * 0.5 = 8.
TEST(SkelRegionAttachment, CornersFromSizeScaleRotationAndTrim) {
    struct Case {
        const char* name;
        float x, rotation, scaleX;
        int offsetX, offsetY, regionWidth, regionHeight, origWidth, origHeight;
        Floats corners; // pairs 0 to 3
    } cases[] = {
        {"untrimmed", 0, 0, 1, 0, 0, 32, 32, 32, 32, {-16, -16, -16, 16, 16, 16, 16, -16}},
        {"shifted and doubled in x", 4, 0, 2, 0, 0, 32, 32, 32, 32, {-28, -16, -28, 16, 36, 16, 36, -16}},
        {"trimmed in a larger original", 0, 0, 1, 16, 8, 32, 16, 64, 64, {-8, -12, -8, -4, 8, -4, 8, -12}},
        {"rotated a quarter turn", 0, 90, 1, 0, 0, 32, 32, 32, 32, {16, -16, -16, -16, -16, 16, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        skel::RegionAttachment* region = skel::RegionAttachment::create("r");
        EXPECT_EQ(region->type, skel::AttachmentType::REGION);
        // The cases never set scaleY, so the expected y values rely on this default of 1.
        EXPECT_EQ(region->scaleY, 1);
        EXPECT_EQ(region->color.a, 1);
        region->width = 32;
        region->height = 32;
        region->x = c.x;
        region->rotation = c.rotation;
        region->scaleX = c.scaleX;
        region->regionOffsetX = c.offsetX;
        region->regionOffsetY = c.offsetY;
        region->regionWidth = c.regionWidth;
        region->regionHeight = c.regionHeight;
        region->regionOrigWidth = c.origWidth;
        region->regionOrigHeight = c.origHeight;
        // Offset is computed here from the fields above, so changing one of them later needs
        // another call.
        skel::RegionAttachment::updateOffset(region);
        expectFloats(region->offset, c.corners);
        skel::Attachment::dispose(region);
    }
}

// Scaling by width over original width would be 10 / 0, which is infinite, and infinity times the
// region size of 0 is not a number. The finite check rejects both.
TEST(SkelRegionAttachment, UnboundRegionKeepsFiniteCorners) {
    skel::RegionAttachment* region = skel::RegionAttachment::create("r");
    region->width = 10;
    region->height = 10;
    skel::RegionAttachment::updateOffset(region); // no atlas region: orig size 0
    for (float v : region->offset) EXPECT_TRUE(std::isfinite(v));
    skel::Attachment::dispose(region);
}

TEST(SkelRegionAttachment, TextureCoordinatesPlainAndRotated) {
    skel::RegionAttachment* region = skel::RegionAttachment::create("r");
    skel::RegionAttachment::setUVs(region, 0.1f, 0.2f, 0.3f, 0.4f, 0);
    expectFloats(region->uvs, {0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f});
    // Rotation moves each pair on by one corner: the plain first pair (0.3, 0.4) becomes the
    // second, and the plain last pair (0.3, 0.2) comes first.
    skel::RegionAttachment::setUVs(region, 0.1f, 0.2f, 0.3f, 0.4f, 1);
    expectFloats(region->uvs, {0.3f, 0.2f, 0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f});
    skel::Attachment::dispose(region);
}

// World corners are written starting at the lower right, not in the order of offset, so that
// position k belongs to uv pair k.
TEST(SkelRegionAttachment, WorldVerticesThroughBoneInUvOrderWithStride) {
    skel::BoneData* data = skel::BoneData::create(0, "b", nullptr);
    skel::Bone* bone = skel::Bone::create(data, nullptr, nullptr);
    skel::Bone::updateWorldTransformWith(bone, 100, 50, 90, 1, 1, 0, 0); // (x, y) -> (100 - y, 50 + x)
    skel::RegionAttachment* region = skel::RegionAttachment::create("r");
    region->width = region->height = 32;
    region->regionWidth = region->regionHeight = region->regionOrigWidth = region->regionOrigHeight = 32;
    region->x = 4;
    skel::RegionAttachment::updateOffset(region); // corners (-12,-16) (-12,16) (20,16) (20,-16)

    float packed[8];
    skel::RegionAttachment::computeWorldVertices(region, bone, packed, 0, 2);
    // Local corner (20, -16) comes out first, as (100 + 16, 50 + 20) = (116, 70). Next is (-12,
    // -16), as (116, 38).
    expectFloats(packed, {116, 70, 116, 38, 84, 38, 84, 70});

    // One leading float, then four corners of five floats each. Corner k starts at 1 + 5k, so the
    // last one is at index 16.
    float interleaved[1 + 4 * 5] = {};
    skel::RegionAttachment::computeWorldVertices(region, bone, interleaved, 1, 5);
    expectFloats(interleaved + 1, {116, 70});
    expectFloats(interleaved + 16, {84, 70});
    EXPECT_EQ(interleaved[3], 0); // between strides nothing is written
    skel::Attachment::dispose(region);
    skel::Bone::dispose(bone);
    skel::BoneData::dispose(data);
}

// The region covers u 0.5 to 1 and v 0.25 to 0.75. Plain coordinates scale straight into it. When
// rotated, the mesh's v runs along u and its u runs backwards along v: (0, 0) gives (0.5, 0.75)
// and (1, 0) gives (0.5, 0.25).
TEST(SkelMeshAttachment, TextureCoordinatesPlainAndRotated) {
    for (int rotate : {0, 1}) {
        skel::MeshAttachment* mesh = skel::MeshAttachment::create("m");
        EXPECT_EQ(mesh->type, skel::AttachmentType::MESH);
        mesh->regionU = 0.5f;
        mesh->regionV = 0.25f;
        mesh->regionU2 = 1;
        mesh->regionV2 = 0.75f;
        mesh->regionRotate = rotate;
        mesh->regionUVs = skeltest::copyFloats({0, 0, 1, 0, 1, 1});
        // Counts floats, not vertices: three uv pairs make 6.
        mesh->worldVerticesLength = 6;
        skel::MeshAttachment::updateUVs(mesh);
        skel::MeshAttachment::updateUVs(mesh); // rerunning replaces the buffer
        if (rotate)
            expectFloats(mesh->uvs, {0.5f, 0.75f, 0.5f, 0.25f, 1, 0.25f});
        else
            expectFloats(mesh->uvs, {0.5f, 0.25f, 1, 0.25f, 1, 0.75f});
        skel::Attachment::dispose(mesh);
    }
}

// A linked mesh points at its parent's arrays and copies the plain numbers, but builds its own uvs
// because its image may lie elsewhere in the atlas.
TEST(SkelMeshAttachment, LinkedMeshSharesGeometryAndLeavesItToTheParent) {
    skel::MeshAttachment* parent = skel::MeshAttachment::create("parent");
    parent->vertices = skeltest::copyFloats({0, 0, 10, 0, 10, 10});
    parent->verticesCount = 6;
    parent->worldVerticesLength = 6;
    parent->regionUVs = skeltest::copyFloats({0, 0, 1, 0, 1, 1});
    parent->triangles = static_cast<uint16_t*>(skel::skelMalloc(3 * sizeof(uint16_t), "test", 1));
    parent->triangles[0] = 0;
    parent->triangles[1] = 1;
    parent->triangles[2] = 2;
    parent->trianglesCount = 3;
    parent->edges = skeltest::copyInts({0, 2});
    parent->edgesCount = 2;
    parent->hullLength = 6;
    parent->width = 10;

    skel::MeshAttachment* linked = skel::MeshAttachment::create("linked");
    // A heap copy, not a literal, because the mesh takes the string over and releases it when
    // disposed of.
    linked->path = skel::skelStrdup("other", "test", 1);
    linked->regionU2 = linked->regionV2 = 1;
    // The parent has to be set before updateUVs, which reads the regionUVs and the length taken
    // over from it.
    skel::MeshAttachment::setParentMesh(linked, parent);
    skel::MeshAttachment::updateUVs(linked);
    EXPECT_EQ(linked->triangles, parent->triangles);
    EXPECT_EQ(linked->vertices, parent->vertices);
    EXPECT_EQ(linked->regionUVs, parent->regionUVs);
    EXPECT_EQ(linked->edges, parent->edges);
    EXPECT_EQ(linked->worldVerticesLength, 6);
    EXPECT_EQ(linked->hullLength, 6);
    EXPECT_EQ(linked->width, 10);
    EXPECT_NE(linked->uvs, parent->uvs);
    expectFloats(linked->uvs, {0, 0, 1, 0, 1, 1});

    // The linked mesh goes first, and the parent's arrays must survive it. Freeing them here would
    // break the reads below and free them a second time with the parent.
    skel::Attachment::dispose(linked);
    EXPECT_EQ(parent->triangles[2], 2); // still owned and readable
    EXPECT_EQ(parent->vertices[2], 10);
    skel::Attachment::dispose(parent);
}

TEST(SkelVertexAttachment, KindsTakeDistinctIdsAndDefaults) {
    // A braced list is evaluated from left to right, so the creation order, and with it the id
    // order, is fixed.
    skel::Attachment* kinds[] = {skel::BoundingBoxAttachment::create("box"), skel::PathAttachment::create("path"),
                                 skel::PointAttachment::create("point"), skel::ClippingAttachment::create("clip"),
                                 skel::MeshAttachment::create("mesh")};
    const skel::AttachmentType types[] = {skel::AttachmentType::BOUNDING_BOX, skel::AttachmentType::PATH,
                                          skel::AttachmentType::POINT, skel::AttachmentType::CLIPPING,
                                          skel::AttachmentType::MESH};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kinds[i]->type, types[i]);
        if (i > 0) {
            // Compares differences, not absolute ids, because attachments made earlier in the
            // process have already used some. The counter is shared by all five kinds and moves by
            // 2048 each time.
            EXPECT_EQ(static_cast<skel::VertexAttachment*>(kinds[i])->id -
                          static_cast<skel::VertexAttachment*>(kinds[i - 1])->id,
                      2048);
        }
    }
    EXPECT_STREQ(kinds[1]->name, "path");
    EXPECT_EQ(static_cast<skel::ClippingAttachment*>(kinds[3])->endSlot, nullptr);
    // Gives the path an array to own, so that dispose has to release it too.
    static_cast<skel::PathAttachment*>(kinds[1])->lengths = skeltest::copyFloats({1, 2});
    for (skel::Attachment* attachment : kinds) skel::Attachment::dispose(attachment);
}

// A root at the origin and "arm" at (10, 0) turned 90 degrees: (x, y) -> (10 - y, x).
class SkelVertexWorld : public ::testing::Test {
protected:
    void SetUp() override {
        build.bone("root", nullptr);
        build.bone("arm", "root", 10, 0, 90);
        build.slot("slot", "arm");
        skeleton = skel::Skeleton::create(build.data);
        // Vertices are placed with the bones' world transforms, so these must be computed before a
        // test asks for world positions.
        skel::Skeleton::updateWorldTransform(skeleton);
        slot = skeleton->slots[0];
        attachment = skel::BoundingBoxAttachment::create("box");
    }
    void TearDown() override {
        // The attachment was never put in a skin, so it is disposed of on its own. The skeleton
        // goes before the data it was built from.
        skel::Attachment::dispose(attachment);
        skel::Skeleton::dispose(skeleton);
        skel::SkeletonData::dispose(build.data);
    }
    // Replaces the slot's deform buffer. The slot owns the new copy, so the old one is freed
    // first, and count and capacity are both set to the number of values.
    void setDeform(std::initializer_list<float> values) {
        skel::skelFree(slot->attachmentVertices);
        slot->attachmentVertices = skeltest::copyFloats(values);
        slot->attachmentVerticesCapacity = slot->attachmentVerticesCount = static_cast<int>(values.size());
    }

    skeltest::DataBuilder build;
    skel::Skeleton* skeleton = nullptr;
    skel::Slot* slot = nullptr;
    skel::BoundingBoxAttachment* attachment = nullptr;
};

TEST_F(SkelVertexWorld, PlainVerticesUseTheDeformBufferOnlyWhenItHasValues) {
    attachment->vertices = skeltest::copyFloats({1, 0, 0, 1});
    attachment->verticesCount = 4;
    attachment->worldVerticesLength = 4;
    float out[4];
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 0, 4, out, 0, 2);
    // (1, 0) goes to (10 - 0, 1) and (0, 1) to (10 - 1, 0).
    expectFloats(out, {10, 1, 9, 0});

    setDeform({2, 0, 0, 0});
    // The buffer stays allocated and filled, which shows that the count decides, not the pointer.
    slot->attachmentVerticesCount = 0; // an empty deform buffer is ignored
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 0, 4, out, 0, 2);
    expectFloats(out, {10, 1, 9, 0});

    slot->attachmentVerticesCount = 4;
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 0, 4, out, 0, 2);
    // For plain vertices the deform values replace the originals instead of being added: (2, 0)
    // gives (10, 2), and (0, 0) gives (10, 0).
    expectFloats(out, {10, 2, 10, 0});

    float strided[8] = {};
    // Start is an index into the floats, so 2 means the second vertex. Its deformed position (0,
    // 0) lands at (10, 0).
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 2, 4, strided, 0, 4); // one vertex
    expectFloats(strided, {10, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(SkelVertexWorld, WeightedVerticesSkipBonesBeforeStartAndAddDeformOffsets) {
    // Vertex 0: root only, (1, 2) weight 1. Vertex 1: root and arm, (1, 0) weight 0.5 each.
    attachment->bones = skeltest::copyInts({1, 0, 2, 0, 1});
    attachment->bonesCount = 5;
    attachment->vertices = skeltest::copyFloats({1, 2, 1, 1, 0, 0.5f, 1, 0, 0.5f});
    attachment->verticesCount = 9;
    attachment->worldVerticesLength = 4;
    float out[4];
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 0, 4, out, 0, 2);
    expectFloats(out, {1, 2, 5.5f, 0.5f}); // (0.5, 0) + (10, 1) * 0.5

    float second[2];
    // Starting at vertex 1 means walking past vertex 0's bones first: two entries in bones and one
    // x, y, weight triple. Without that skip, vertex 1 would read vertex 0's data.
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 2, 2, second, 0, 2);
    expectFloats(second, {5.5f, 0.5f});

    // Weighted deform holds one x, y pair per influence, without a weight, and is added before
    // weighting. The root's share becomes (1 + 2) * 0.5 = 1.5, so x is 1.5 + 5 = 6.5.
    setDeform({0, 0, 2, 0, 0, 0}); // moves the root's share of vertex 1 by (2, 0)
    skel::VertexAttachment::computeWorldVertices(attachment, slot, 2, 2, second, 0, 2);
    expectFloats(second, {6.5f, 0.5f});
}

} // namespace
