/*
 * Checks how attachment loaders turn a type, a name and an image path into attachments, first with
 * the plain atlas loader and then with the engine loader that wraps one. The fixture writes a page
 * image to disk and loads a small atlas over it, so region numbers and texture coordinates can be
 * compared with values worked out by hand. The atlas loader leaves an atlas region on the
 * attachment, while the engine loader puts an AttachmentVertices template there. Ownership sets
 * the order of cleanup: skeleton data goes before the engine loader that configured it, and the
 * atlas before the stage.
 */
#include "ember/editor-support/skeleton/AttachmentLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/editor-support/skeleton/AtlasAttachmentLoader.h"
#include "ember/editor-support/skeleton/AttachmentVertices.h"
#include "ember/editor-support/skeleton/EngineAttachmentLoader.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/SkeletonJson.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/renderer/Texture2D.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"
#include "editor-support/skeleton/Disposer.h"

using namespace skel;

namespace {

using AtlasDeleter = skeleton_test::Disposer<Atlas>;
using LoaderDeleter = skeleton_test::Disposer<AttachmentLoader>;
using AttachmentDeleter = skeleton_test::Disposer<Attachment>;
using AttachmentPtr = std::unique_ptr<Attachment, AttachmentDeleter>;

// One 64 x 32 page: a plain region, a rotated one and a trimmed mesh image.
const char* const kAtlas =
    "\n"
    "page.png\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "head\n"
    "  rotate: false\n"
    "  xy: 2, 4\n"
    "  size: 10, 6\n"
    "  orig: 12, 8\n"
    "  offset: 1, 2\n"
    "  index: -1\n"
    "arm\n"
    "  rotate: true\n"
    "  xy: 20, 0\n"
    "  size: 10, 6\n"
    "  orig: 10, 6\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "skin\n"
    "  rotate: false\n"
    "  xy: 32, 0\n"
    "  size: 32, 32\n"
    "  orig: 32, 32\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

// Builds on the offscreen stage because the atlas page is loaded as a texture, not just parsed as
// text.
class AttachmentLoaderTest : public testing_support::OffscreenStage {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that function, so the macro is
        // needed to stop this one as well.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        // The directory name includes the running test's name, so the tests of this fixture do not
        // write their page.png over one another.
        dir = testing_support::makeTempDir(std::string("skel_loader_") +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        image_fixtures::Bytes pixels;
        // One opaque colour in four bytes per pixel, 64 * 32 * 4 = 8192 bytes in all. The tests
        // compare coordinates, so the picture itself does not matter.
        for (int i = 0; i < 64 * 32; ++i) pixels.insert(pixels.end(), {10, 20, 30, 255});
        image_fixtures::Bytes bytes = image_fixtures::png(64, 32, 6, 8, pixels);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the atlas below opens the file.
        std::ofstream(dir + "/page.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::string text = kAtlas;
        // The directory is passed along because the atlas text names its page only as "page.png".
        atlas.reset(Atlas::create(text.data(), static_cast<int>(text.size()), dir.c_str(), nullptr));
        ASSERT_TRUE(atlas);
        // The page's texture must exist as soon as create returns; later tests cast this pointer
        // to Texture2D.
        ASSERT_NE(atlas->pages->rendererObject, nullptr);
    }
    void TearDown() override {
        // Must come before the stage is torn down. Left to the member's destructor, the atlas and
        // its texture would be disposed of only after the stage had gone.
        atlas.reset();
        OffscreenStage::TearDown();
    }

    std::string dir;
    std::unique_ptr<Atlas, AtlasDeleter> atlas;
};

TEST_F(AttachmentLoaderTest, AtlasLoaderMakesEachKindAndTakesRegionsFromTheAtlas) {
    // The loader borrows the atlas. It is destroyed at the end of the test body, while the fixture
    // still holds the atlas.
    std::unique_ptr<AttachmentLoader, LoaderDeleter> loader(AtlasAttachmentLoader::create(atlas.get()));
    AtlasRegion* head = Atlas::findRegion(atlas.get(), "head");
    AtlasRegion* arm = Atlas::findRegion(atlas.get(), "arm");

    // The last two arguments are kept apart on purpose: "h" becomes the attachment's name, "head"
    // is the path looked up in the atlas.
    AttachmentPtr region(
        AttachmentLoader::createAttachment(loader.get(), nullptr, AttachmentType::REGION, "h", "head"));
    ASSERT_TRUE(region);
    auto* r = static_cast<RegionAttachment*>(region.get());
    EXPECT_EQ(r->type, AttachmentType::REGION);
    EXPECT_STREQ(r->name, "h");
    // With this loader rendererObject is the atlas region itself. The engine loader stores a
    // different type in the same field, so a cast has to match the loader in use.
    EXPECT_EQ(r->rendererObject, head);
    // The trim values are copied from the atlas entry: 10 x 6 pixels kept from a 12 x 8 original,
    // at offset (1, 2).
    EXPECT_EQ(r->regionOffsetX, 1);
    EXPECT_EQ(r->regionOffsetY, 2);
    EXPECT_EQ(r->regionWidth, 10);
    EXPECT_EQ(r->regionHeight, 6);
    EXPECT_EQ(r->regionOrigWidth, 12);
    EXPECT_EQ(r->regionOrigHeight, 8);
    // Unrotated corner order: (u2, v2), (u, v2), (u, v), (u2, v).
    EXPECT_EQ(std::vector<float>(r->uvs, r->uvs + 8),
              (std::vector<float>{head->u2, head->v2, head->u, head->v2, head->u, head->v, head->u2, head->v}));
    EXPECT_EQ(r->attachmentLoader, nullptr); // the atlas loader configures nothing
    AttachmentLoader::configureAttachment(loader.get(), r);
    EXPECT_EQ(r->attachmentLoader, nullptr);

    // A linked mesh is asked for but the result has type MESH, so code that reads the type later
    // cannot tell the two apart.
    AttachmentPtr mesh(
        AttachmentLoader::createAttachment(loader.get(), nullptr, AttachmentType::LINKED_MESH, "m", "arm"));
    ASSERT_TRUE(mesh);
    auto* m = static_cast<MeshAttachment*>(mesh.get());
    EXPECT_EQ(m->type, AttachmentType::MESH);
    EXPECT_EQ(m->rendererObject, arm);
    EXPECT_EQ(m->regionU, arm->u);
    EXPECT_EQ(m->regionV2, arm->v2);
    // The rotation is kept as a flag and the sizes stay those of the upright image: width 10 and
    // original height 6, as written in the atlas.
    EXPECT_EQ(m->regionRotate, 1);
    EXPECT_EQ(m->regionWidth, 10);
    EXPECT_EQ(m->regionOrigHeight, 6);

    const AttachmentType plainKinds[] = {AttachmentType::BOUNDING_BOX, AttachmentType::PATH, AttachmentType::POINT,
                                         AttachmentType::CLIPPING};
    for (AttachmentType kind : plainKinds) {
        // No image needed: a path the atlas lacks is fine.
        AttachmentPtr attachment(AttachmentLoader::createAttachment(loader.get(), nullptr, kind, "x", "nowhere"));
        ASSERT_TRUE(attachment) << static_cast<int>(kind);
        EXPECT_EQ(attachment->type, kind);
        EXPECT_EQ(loader->error1, nullptr);
    }
}

TEST_F(AttachmentLoaderTest, AtlasLoaderFailuresSetBothTextsAndTheNextCreateClearsThem) {
    std::unique_ptr<AttachmentLoader, LoaderDeleter> loader(AtlasAttachmentLoader::create(atlas.get()));
    // Both kinds that need an image fail in the same way: a null result, a fixed message in error1
    // and the missing path in error2.
    for (AttachmentType kind : {AttachmentType::REGION, AttachmentType::MESH}) {
        EXPECT_EQ(AttachmentLoader::createAttachment(loader.get(), nullptr, kind, "a", "absent"), nullptr);
        EXPECT_STREQ(loader->error1, "Region not found: ");
        EXPECT_STREQ(loader->error2, "absent");
    }
    // The path "head" does exist, so only the type can cause this failure. The number 42 is
    // reported as decimal text.
    EXPECT_EQ(AttachmentLoader::createAttachment(loader.get(), nullptr, static_cast<AttachmentType>(42), "a", "head"),
              nullptr);
    EXPECT_STREQ(loader->error1, "Unknown attachment type: ");
    EXPECT_STREQ(loader->error2, "42");
    // A success after failures must leave both texts null, or a caller testing error1 would see
    // the earlier failure.
    AttachmentPtr ok(AttachmentLoader::createAttachment(loader.get(), nullptr, AttachmentType::REGION, "a", "head"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(loader->error1, nullptr);
    EXPECT_EQ(loader->error2, nullptr);
}

TEST_F(AttachmentLoaderTest, AttachmentVerticesStartZeroed) {
    auto* texture = static_cast<ember::Texture2D*>(atlas->pages->rendererObject);
    // The two counts are independent: 3 vertices and 6 indices are kept as given, with neither
    // derived from the other.
    auto* vertices = new AttachmentVertices(texture, 3, AttachmentVertices::quadIndices, 6);
    EXPECT_EQ(vertices->texture, texture);
    ASSERT_EQ(vertices->triangles->vertCount, 3);
    // Comparing pointers shows that the index array is borrowed, not copied, so it has to outlive
    // this object.
    EXPECT_EQ(vertices->triangles->indices, AttachmentVertices::quadIndices);
    EXPECT_EQ(vertices->triangles->indexCount, 6);
    // The vertices are heap memory, so without explicit zeroing these reads would return whatever
    // was there before.
    for (int i = 0; i < 3; ++i) {
        const ember::TexturedVertex& v = vertices->triangles->verts[i];
        EXPECT_EQ(v.position.x, 0);
        EXPECT_EQ(v.position.z, 0);
        EXPECT_EQ(v.color.a, 0);
        EXPECT_EQ(v.texCoord.u, 0);
        EXPECT_EQ(v.texCoord.v, 0);
    }
    vertices->release();
}

// Read through the engine loader as the skeleton node does: a region, a mesh of five
// vertices and its linked copy, a region the atlas lacks, and the vertex-only kinds.
const char* const kSkeleton = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root"}],
  "skins": {"default": {"s": {
    "head": {"width": 12, "height": 8},
    "arm": {},
    "absent": {},
    "mesh": {"type": "mesh", "path": "skin", "uvs": [0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.5],
             "triangles": [0, 1, 4, 1, 2, 4, 2, 3, 4], "vertices": [0, 0, 10, 0, 10, 10, 0, 10, 5, 5]},
    "copy": {"type": "linkedmesh", "parent": "mesh", "path": "head"},
    "box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]},
    "path": {"type": "path", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]},
    "point": {"type": "point"}
  }}}
})";

// Loads a whole skeleton through the engine loader, then compares each vertex template with the
// attachment it was made from.
TEST_F(AttachmentLoaderTest, EngineLoaderGivesRegionsAndMeshesAVertexTemplate) {
    EngineAttachmentLoader* engine = EngineAttachmentLoader::create(atlas.get());
    // This owner is declared before the skeleton data exists and acts at scope end, so the loader
    // outlives the explicit dispose calls at the bottom. The reader only borrows it.
    std::unique_ptr<AttachmentLoader, LoaderDeleter> loader(engine);
    SkeletonJson* reader = SkeletonJson::createWithLoader(engine);
    SkeletonData* data = SkeletonJson::readSkeletonData(reader, kSkeleton);
    ASSERT_NE(data, nullptr) << reader->error;
    auto* texture = static_cast<ember::Texture2D*>(atlas->pages->rendererObject);
    EXPECT_NE(texture->getName(), 0u);
    Skin* skin = data->defaultSkin;

    // A missing region is left out: the failure stays on the wrapped loader.
    EXPECT_EQ(Skin::getAttachment(skin, 0, "absent"), nullptr);
    // A missing image does not fail the load: the data is returned and the reader reports no
    // error.
    EXPECT_EQ(reader->error, nullptr);
    // Asking the loader directly shows where the reason goes. The engine loader's own error1 stays
    // null, so code that wants the message has to read atlasAttachmentLoader.
    EXPECT_EQ(AttachmentLoader::createAttachment(engine, skin, AttachmentType::REGION, "absent", "absent"), nullptr);
    EXPECT_EQ(engine->error1, nullptr);
    EXPECT_STREQ(engine->atlasAttachmentLoader->error1, "Region not found: ");
    EXPECT_STREQ(engine->atlasAttachmentLoader->error2, "absent");

    for (const char* name : {"head", "arm"}) {
        auto* region = static_cast<RegionAttachment*>(Skin::getAttachment(skin, 0, name));
        ASSERT_NE(region, nullptr) << name;
        // This back pointer is how disposing of the attachment reaches the loader that must free
        // its template.
        EXPECT_EQ(region->attachmentLoader, engine);
        auto* vertices = static_cast<AttachmentVertices*>(region->rendererObject);
        ASSERT_NE(vertices, nullptr);
        EXPECT_EQ(vertices->texture, texture);
        ASSERT_EQ(vertices->triangles->vertCount, 4);
        ASSERT_EQ(vertices->triangles->indexCount, 6);
        // Two triangles that share the diagonal from corner 0 to corner 2 make up the quad.
        EXPECT_EQ(std::vector<unsigned short>(vertices->triangles->indices, vertices->triangles->indices + 6),
                  (std::vector<unsigned short>{0, 1, 2, 2, 3, 0}));
        // The uvs array is flat, so corner k sits at 2k and 2k + 1; corner 3 reads entries 6 and
        // 7.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(vertices->triangles->verts[k].texCoord.u, region->uvs[2 * k]) << name << k;
            EXPECT_EQ(vertices->triangles->verts[k].texCoord.v, region->uvs[2 * k + 1]) << name << k;
        }
    }
    // The coordinates are the region's place on the 64 x 32 page: head spans x 2..12, y 4..10.
    auto* head = static_cast<AttachmentVertices*>(
        static_cast<RegionAttachment*>(Skin::getAttachment(skin, 0, "head"))->rendererObject);
    // Corner 0 is (u2, v2), the far corner: x = 2 + 10 = 12 and y = 4 + 6 = 10 in page pixels.
    EXPECT_FLOAT_EQ(head->triangles->verts[0].texCoord.u, 12.0f / 64);
    EXPECT_FLOAT_EQ(head->triangles->verts[0].texCoord.v, 10.0f / 32);
    // Corner 2 is (u, v), the region's own xy of 2, 4 divided by the page size.
    EXPECT_FLOAT_EQ(head->triangles->verts[2].texCoord.u, 2.0f / 64);
    EXPECT_FLOAT_EQ(head->triangles->verts[2].texCoord.v, 4.0f / 32);

    auto* mesh = static_cast<MeshAttachment*>(Skin::getAttachment(skin, 0, "mesh"));
    ASSERT_NE(mesh, nullptr);
    auto* meshVertices = static_cast<AttachmentVertices*>(mesh->rendererObject);
    ASSERT_NE(meshVertices, nullptr);
    EXPECT_EQ(meshVertices->texture, texture);
    ASSERT_EQ(meshVertices->triangles->vertCount, 5);             // 10 world floats
    // Three triangles give 9 indices. The template points into the mesh's array, so it must not be
    // used once the mesh has freed it.
    EXPECT_EQ(meshVertices->triangles->indices, mesh->triangles); // borrowed
    EXPECT_EQ(meshVertices->triangles->indexCount, 9);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(meshVertices->triangles->verts[k].texCoord.u, mesh->uvs[2 * k]);
        EXPECT_EQ(meshVertices->triangles->verts[k].texCoord.v, mesh->uvs[2 * k + 1]);
    }
    // The mesh image spans the page's right half: its centre vertex samples u 0.75.
    EXPECT_FLOAT_EQ(meshVertices->triangles->verts[4].texCoord.u, 0.75f);
    EXPECT_FLOAT_EQ(meshVertices->triangles->verts[4].texCoord.v, 0.5f);

    auto* copy = static_cast<MeshAttachment*>(Skin::getAttachment(skin, 0, "copy"));
    ASSERT_NE(copy, nullptr);
    auto* copyVertices = static_cast<AttachmentVertices*>(copy->rendererObject);
    ASSERT_NE(copyVertices, nullptr);
    // The linked mesh keeps no index list of its own: mesh, copy and both templates point to one
    // array.
    EXPECT_EQ(copyVertices->triangles->indices, mesh->triangles); // the parent's indices
    ASSERT_EQ(copyVertices->triangles->vertCount, 5);
    // Its own region (head): the first vertex has region uv (0, 0).
    EXPECT_FLOAT_EQ(copyVertices->triangles->verts[0].texCoord.u, 2.0f / 64);
    EXPECT_FLOAT_EQ(copyVertices->triangles->verts[0].texCoord.v, 4.0f / 32);

    // Of these three kinds only the bounding box records the loader, so only it calls back into
    // the loader when disposed of.
    EXPECT_EQ(Skin::getAttachment(skin, 0, "box")->attachmentLoader, engine);
    EXPECT_EQ(Skin::getAttachment(skin, 0, "path")->attachmentLoader, nullptr);
    EXPECT_EQ(Skin::getAttachment(skin, 0, "point")->attachmentLoader, nullptr);

    // Data first: disposing it calls back into the loader, which frees the templates.
    SkeletonData::dispose(data);
    SkeletonJson::dispose(reader);
}

// Uses a hand-made loader with just the dispose and create operations, leaving configure and
// disposeAttachment null.
TEST_F(AttachmentLoaderTest, OptionalOperationsMayBeMissing) {
    auto* loader = static_cast<AttachmentLoader*>(skelCalloc(1, sizeof(AttachmentLoader), "test", __LINE__));
    // The lambdas capture nothing, which is what lets them convert to the plain function pointers
    // init takes.
    AttachmentLoader::init(
        loader, [](AttachmentLoader* self) { AttachmentLoader::deinit(self); },
        [](AttachmentLoader*, Skin*, AttachmentType, const char* name, const char*) -> Attachment* {
            return RegionAttachment::create(name);
        },
        nullptr, nullptr);
    AttachmentPtr attachment(AttachmentLoader::createAttachment(loader, nullptr, AttachmentType::REGION, "r", "r"));
    ASSERT_TRUE(attachment);
    AttachmentLoader::configureAttachment(loader, attachment.get());
    // With no operation set this leaves the attachment alone. The unique_ptr still owns it and
    // disposes of it at the end of the test.
    AttachmentLoader::disposeAttachment(loader, attachment.get());
    // Leaves two texts on the loader so that the dispose below has something to free.
    AttachmentLoader::setError(loader, "a", "b");
    AttachmentLoader::dispose(loader); // frees the error texts too
}

} // namespace
