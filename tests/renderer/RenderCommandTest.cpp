/*
 * Checks what render commands work out when they are initialised, without drawing anything: index
 * counts, material ids, the 3D flag, the shared quad indices and the queue ids of groups. Expected
 * material ids are rebuilt by hashing a hand-packed byte key, so these tests pin the exact layout
 * of the hashed data. The shared index array and the director's render queues outlive a single
 * test, so the tests that use them first look at the state they find and do not assume a fresh
 * process.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <xxhash.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GroupCommand.h"
#include "ember/renderer/MeshCommand.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/TrianglesCommand.h"

using namespace ember;

namespace {

// Makes a pointer that must not be dereferenced. The tests need it just for its address, which
// goes into the material id, and none of these commands is drawn.
GLProgramState* fakeState(uintptr_t address) { return reinterpret_cast<GLProgramState*>(address); }

// The arrays are static so that the pointers stay valid after the return. Counts are passed on
// unchecked, which lets a test hand in a negative one; real geometry is limited to 8 vertices and
// 12 indices.
TrianglesCommand::Triangles triangles(int32_t vertCount, int32_t indexCount) {
    static TexturedVertex verts[8];
    static unsigned short indices[12] = {};
    TrianglesCommand::Triangles t;
    t.verts = verts;
    t.indices = indices;
    t.vertCount = vertCount;
    t.indexCount = indexCount;
    return t;
}

} // namespace

TEST(TrianglesCommandTest, IndexCountIsLoweredToWholeTriangles) {
    const struct {
        int32_t given;
        // Rounding down to a multiple of three turns 7 into 6 and 11 into 9. For -4 it would give
        // -3, so a negative count has to be raised to zero separately.
        int32_t kept;
    } cases[] = {{7, 6}, {6, 6}, {2, 0}, {11, 9}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        TrianglesCommand command;
        command.init(0, 1u, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, triangles(4, c.given), Mat4::IDENTITY, 0);
        EXPECT_EQ(command.getIndexCount(), c.kept) << "given " << c.given;
    }
}

TEST(TrianglesCommandTest, MaterialIdHashesProgramStateTextureAndBlend) {
    TrianglesCommand fresh;
    // These arguments equal what the constructor sets, so init sees no change of material and
    // leaves the id uncomputed at 0.
    fresh.init(0, 0u, nullptr, BlendFunc::DISABLE, triangles(4, 6), Mat4::IDENTITY, 0);
    EXPECT_EQ(fresh.getMaterialID(), 0u) << "constructor values keep id 0";
    EXPECT_EQ(fresh.getType(), RenderCommand::Type::Triangles);

    TrianglesCommand base;
    base.init(0, 7u, fakeState(0x1000), BlendFunc::ALPHA_PREMULTIPLIED, triangles(4, 6), Mat4::IDENTITY, 0);
    // The fields fill 20 bytes: 8 for the state's address, then 4 each for texture, blend source
    // and blend destination. The last 4 bytes are hashed too, so they have to be zero.
    unsigned char key[24] = {};
    const uint64_t state = 0x1000;
    const uint32_t fields[3] = {7u, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    std::memcpy(key, &state, 8);
    std::memcpy(key + 8, fields, 12);
    EXPECT_EQ(base.getMaterialID(), XXH32(key, sizeof key, 0));

    // Other triangles, order and matrix: same material.
    Mat4 moved;
    Mat4::createTranslation(3, 4, 0, &moved);
    const uint32_t before = base.getMaterialID();
    base.init(5, 7u, fakeState(0x1000), BlendFunc::ALPHA_PREMULTIPLIED, triangles(8, 12), moved, 0);
    EXPECT_EQ(base.getMaterialID(), before);
    EXPECT_EQ(base.getVertexCount(), 8);

    const struct {
        const char* what;
        uint32_t texture;
        uintptr_t state;
        BlendFunc blend;
    } changes[] = {
        {"texture", 8u, 0x1000, BlendFunc::ALPHA_PREMULTIPLIED},
        {"program state", 7u, 0x2000, BlendFunc::ALPHA_PREMULTIPLIED},
        {"blend source", 7u, 0x1000, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
        {"blend destination", 7u, 0x1000, {GL_ONE, GL_ONE}},
    };
    for (const auto& c : changes) {
        TrianglesCommand other;
        // Each row differs from the base in one field, so a field missing from the hash would show
        // up as an equal id.
        other.init(0, c.texture, fakeState(c.state), c.blend, triangles(4, 6), Mat4::IDENTITY, 0);
        EXPECT_NE(other.getMaterialID(), before) << c.what;
        base.init(0, c.texture, fakeState(c.state), c.blend, triangles(4, 6), Mat4::IDENTITY, 0);
        EXPECT_EQ(base.getMaterialID(), other.getMaterialID()) << "re-init recomputes after " << c.what;
        // Returns the base to its first material, so that the next row again changes a single
        // field of a used command.
        base.init(0, 7u, fakeState(0x1000), BlendFunc::ALPHA_PREMULTIPLIED, triangles(4, 6), Mat4::IDENTITY, 0);
    }
}

TEST(RenderCommandTest, RenderAs3DFlagMarksCommandsAs3D) {
    CustomCommand command;
    EXPECT_EQ(command.getType(), RenderCommand::Type::Custom);
    EXPECT_TRUE(command.isTransparent());
    command.init(2, Mat4::IDENTITY, RenderCommand::FLAGS_RENDER_AS_3D);
    EXPECT_TRUE(command.is3D());
    EXPECT_FLOAT_EQ(command.getGlobalOrder(), 2);
    // The same command was 3D a moment ago. A flags value without the 3D flag has to clear that,
    // or a reused command would stay in the 3D lists.
    command.init(0, Mat4::IDENTITY, 1);
    EXPECT_FALSE(command.is3D());
    EXPECT_FLOAT_EQ(command.getDepth(), 0);

    // A mesh is 3D whatever its flags say.
    MeshCommand mesh;
    mesh.init(0, 1u, nullptr, nullptr, 1, 2, GL_TRIANGLES, GL_UNSIGNED_SHORT, 6, Mat4::IDENTITY, 0);
    EXPECT_TRUE(mesh.is3D());
}

TEST(RenderCommandTest, CustomCommandWithoutCallbackDoesNothing) {
    CustomCommand command;
    // Calling an empty std::function throws, so invoke has to check for a callback first.
    command.invoke();
    int calls = 0;
    command.func = [&calls] { ++calls; };
    command.invoke();
    EXPECT_EQ(calls, 1);
}

TEST(MeshCommandTest, MaterialIdHashesTextureStateBuffersAndBlend) {
    MeshCommand mesh;
    mesh.computeMaterialId(3u, fakeState(0x40), 5u, 6u, BlendFunc::ADDITIVE);
    // This key has no padding: texture in bytes 0 to 3, state address in 4 to 11, the two buffers
    // in 12 to 19 and the blend factors in 20 to 27. The address sits at an offset that is not a
    // multiple of 8, hence the copying by memcpy.
    unsigned char key[28];
    const uint64_t state = 0x40;
    const uint32_t head = 3u;
    const uint32_t tail[4] = {5u, 6u, BlendFunc::ADDITIVE.src, BlendFunc::ADDITIVE.dst};
    std::memcpy(key, &head, 4);
    std::memcpy(key + 4, &state, 8);
    std::memcpy(key + 12, tail, 16);
    EXPECT_EQ(mesh.getMaterialID(), XXH32(key, sizeof key, 0));
}

// The shared array is process-wide, so its growth is checked from whatever state it has.
TEST(QuadCommandTest, SharedIndicesGrowByAQuarterUpToTheCap) {
    std::vector<TexturedQuad> quads(12000);
    auto first = std::make_unique<QuadCommand>();
    // A capacity of -1 means that nothing was allocated yet. Ten quads need just 60 indices, yet
    // the array starts at 2560, so small requests share a minimum size.
    if (QuadCommand::getSharedIndicesCapacity() == -1) {
        first->init(0, 1u, nullptr, BlendFunc::DISABLE, quads.data(), 10, Mat4::IDENTITY, 0);
        EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), 2560);
    }
    const int32_t start = QuadCommand::getSharedIndicesCapacity();
    ASSERT_GT(start, 0);
    // 500 quads need 3000 indices, and a quarter more makes 3750. If the array already holds 3000
    // or more it does not grow, so the step is skipped.
    if (start < 3000) {
        QuadCommand grows;
        grows.init(0, 1u, nullptr, BlendFunc::DISABLE, quads.data(), 500, Mat4::IDENTITY, 0);
        EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), 3750);
    }

    const unsigned short* shared = QuadCommand::getSharedIndices();
    // Each quad repeats the pattern 0, 1, 2, 3, 2, 1 shifted by four vertices, so the second quad
    // begins at index 6 of the array with vertex 4.
    const unsigned short quad1[] = {4, 5, 6, 7, 6, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shared[6 + i], quad1[i]);

    // Holders of the old array keep valid indices while the command that replaced it lives.
    QuadCommand holder;
    holder.init(0, 1u, nullptr, BlendFunc::DISABLE, quads.data(), 2, Mat4::IDENTITY, 0);
    const unsigned short* held = holder.getIndices();
    QuadCommand big;
    big.init(0, 1u, nullptr, BlendFunc::DISABLE, quads.data(), 10000, Mat4::IDENTITY, 0);
    EXPECT_EQ(QuadCommand::getSharedIndicesCapacity(), QuadCommand::kMaxSharedIndices);
    // Entry 9 is the fourth index of the second quad, 3 + 4 = 7, read through the pointer taken
    // before the array was replaced.
    EXPECT_EQ(held[6 + 3], 7);
    // Looks at the last whole quad below the cap: its first index is its number times four, which
    // shows that the values did not wrap in 16 bits.
    const unsigned short* last = QuadCommand::getSharedIndices() + (QuadCommand::kMaxSharedIndices / 6 - 1) * 6;
    EXPECT_EQ(last[0], (QuadCommand::kMaxSharedIndices / 6 - 1) * 4);

    // Past the cap, re-initialising every frame must not replace (and keep) a new array each time.
    const unsigned short* capped = QuadCommand::getSharedIndices();
    for (int frame = 0; frame < 3; ++frame) {
        big.init(0, 1u, nullptr, BlendFunc::DISABLE, quads.data(), 12000, Mat4::IDENTITY, 0);
        EXPECT_EQ(QuadCommand::getSharedIndices(), capped);
    }
    // The cap limits the shared array and not the command, which still reports the full number of
    // quads.
    EXPECT_EQ(big.getQuadCount(), 12000);
}

TEST(GroupCommandTest, QueueIdsAreReusedLastInFirstOut) {
    Renderer* renderer = Director::getInstance()->getRenderer();
    ASSERT_NE(renderer, nullptr);
    // Take every id other tests left free, so that the next ones come from new queues.
    std::vector<std::unique_ptr<GroupCommand>> drained;
    const size_t existing = renderer->getRenderQueueCount();
    // A new group takes a free id if there is one, and the queue count rises only when there is
    // none. The groups are kept in the vector, since destroying them would hand their ids back.
    do {
        drained.push_back(std::make_unique<GroupCommand>());
    } while (renderer->getRenderQueueCount() == existing);

    auto a = std::make_unique<GroupCommand>();
    auto b = std::make_unique<GroupCommand>();
    EXPECT_EQ(a->getType(), RenderCommand::Type::Group);
    EXPECT_GT(a->getRenderQueueID(), 0);
    EXPECT_NE(a->getRenderQueueID(), b->getRenderQueueID());

    const int32_t idA = a->getRenderQueueID();
    const int32_t idB = b->getRenderQueueID();
    // Releasing a and then b leaves b's id on top, so the next group gets that one and the group
    // after it gets a's.
    a.reset();
    b.reset();
    GroupCommand c;
    EXPECT_EQ(c.getRenderQueueID(), idB) << "last released comes back first";
    GroupCommand d;
    EXPECT_EQ(d.getRenderQueueID(), idA);

    const size_t queues = renderer->getRenderQueueCount();
    // Both released ids are in use again, so this group needs a new queue, whose id is the queue
    // count from before it was added.
    GroupCommand e;
    EXPECT_EQ(e.getRenderQueueID(), static_cast<int32_t>(queues));
    EXPECT_EQ(renderer->getRenderQueueCount(), queues + 1) << "a new queue when none is free";

    e.init(3);
    EXPECT_EQ(e.getRenderQueueID(), static_cast<int32_t>(queues)) << "re-init takes its own id straight back";
    EXPECT_FLOAT_EQ(e.getGlobalOrder(), 3);
}
