/*
 * Draws small scenes with a real renderer into a 16 x 16 view and judges them by draw counts,
 * callback order and pixels. A test queues commands, calls renderFrame, which zeroes the counters
 * before rendering, and then reads the results. Commands are queued by pointer, so they and their
 * geometry have to live until the frame is rendered. Two renderers are involved: the one made for
 * each test, and the director's, which hands out group queue ids and counts the draws of
 * primitive, batch and mesh commands.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/Geometry.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec4.h"
#include "ember/renderer/BatchCommand.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/MeshCommand.h"
#include "ember/renderer/Primitive.h"
#include "ember/renderer/PrimitiveCommand.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/renderer/VertexIndexData.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/GroupCommand.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TrianglesCommand.h"

using namespace ember;

namespace {

constexpr Color4B kWhite(255, 255, 255, 255);

// A quad over the clip-space rectangle, corners in the order the quad indices expect.
TexturedQuad quadAt(float left, float bottom, float right, float top, Color4B color = kWhite) {
    // The texture's v coordinate is 0 at the top edge and 1 at the bottom. Equal edges are allowed
    // and give a quad without area, which a later test uses as filler.
    TexturedQuad q;
    q.topLeft = {Vec3(left, top, 0), color, TexCoord(0, 0)};
    q.bottomLeft = {Vec3(left, bottom, 0), color, TexCoord(0, 1)};
    q.topRight = {Vec3(right, top, 0), color, TexCoord(1, 0)};
    q.bottomRight = {Vec3(right, bottom, 0), color, TexCoord(1, 1)};
    return q;
}

// Records the order in which custom commands are reached.
struct JournalCommand : CustomCommand {
    // Sets the depth by which transparent 3D commands are sorted, so that a test can choose it
    // without a camera.
    void setDepth(float depth) { _depth = depth; }
};

} // namespace

// Runs on both upload paths: vertex array objects with a mapped buffer, and plain buffers.
class RendererTest : public RendererFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RendererFixture::SetUp());
        // For the plain path the GPU information is replaced by an extension list without vertex
        // array objects. This has to happen before the renderer is created and set up, because
        // that is when it should find them missing.
        if (!GetParam()) {
            Configuration::getInstance()->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "GL_OES_mapbuffer", 2048, 8,
                                                        0);
        }
        // Skipping here ends SetUp and keeps the test body from running. TearDown still runs, with
        // a renderer pointer that is null and can be reset all the same.
        if (GetParam() && !Configuration::getInstance()->supportsVertexArrayObject())
            GTEST_SKIP() << "the driver has no vertex array objects";
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        // This program applies no matrix, so positions in these tests are clip-space coordinates
        // once the renderer has applied a command's own model-view matrix.
        state = GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
        ASSERT_NE(state, nullptr);
        red = solidTexture({255, 0, 0, 255});
        green = solidTexture({0, 255, 0, 255});
        blue = solidTexture({0, 0, 255, 255});
        clear(0, 0, 0, 255);
    }
    // The renderer goes first, while the context it used is still current. Asking the driver again
    // then replaces the made-up GPU information of the plain path, which would otherwise reach
    // later suites.
    void TearDown() override {
        renderer.reset();
        Configuration::getInstance()->gatherGPUInfo();
        RendererFixture::TearDown();
    }

    // Clearing the counters first makes them describe this frame alone, and the error check
    // catches a bad GL call even where the pixels happen to look right.
    void renderFrame() {
        renderer->clearDrawStats();
        renderer->render();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The fixture owns the command, so it outlives the frame, and the caller may still adjust it
    // before queueing. The callback holds its own copy of the name, since a reference would dangle
    // by the time the frame is rendered.
    JournalCommand* journalCommand(const std::string& name, float order, uint32_t flags = 0) {
        auto* command = new JournalCommand();
        owned.emplace_back(command);
        command->init(order, Mat4::IDENTITY, flags);
        command->func = [this, name] { journal.push_back(name); };
        return command;
    }
    // Queue ids come from the director's renderer; the test renderer needs as many queues.
    void coverQueue(int id) {
        while (static_cast<int>(renderer->getRenderQueueCount()) <= id) renderer->createRenderQueue();
    }
    // Turns clip-space coordinates into a pixel, with y flipped because rows count from the top.
    // For example (-0.6, 0.8) gives column 3 (3.2 cut down) and row 1 (1.6 cut down). An x of 1
    // would give column 16, just outside the view.
    static std::array<uint8_t, 4> at(float x, float y) {
        return s_gl->pixel(static_cast<int>((x + 1) / 2 * kSize), static_cast<int>((1 - y) / 2 * kSize));
    }

    std::unique_ptr<Renderer> renderer;
    GLProgramState* state = nullptr;
    Texture2D* red = nullptr;
    Texture2D* green = nullptr;
    Texture2D* blue = nullptr;
    std::vector<std::unique_ptr<RenderCommand>> owned;
    std::vector<std::string> journal;
};

TEST_P(RendererTest, QueuesDrawInGroupOrderThenGlobalOrder) {
    struct Entry {
        const char* name;
        float order;
        bool as3D;
        bool transparent;
        float depth;
    };
    // The names are mixed on purpose so that the order of adding cannot pass for sorting. The 3D
    // flag matters just at order 0: "neg3-3d" is 3D and transparent but belongs to the negative
    // list because of its order.
    const Entry entries[] = {
        {"pos5", 5, false, false, 0},       {"neg1", -1, false, false, 0},    {"zeroA", 0, false, false, 0},
        {"pos3", 3, false, false, 0},       {"trans-near", 0, true, true, 1}, {"opaqueA", 0, true, false, 0},
        {"trans-far", 0, true, true, 9},    {"zeroB", 0, false, false, 0},    {"neg3-3d", -3, true, true, 0},
        {"pos3-again", 3, false, false, 0}, {"opaqueB", 0, true, false, 0},
    };
    for (const Entry& e : entries) {
        JournalCommand* command = journalCommand(e.name, e.order, e.as3D ? RenderCommand::FLAGS_RENDER_AS_3D : 0);
        command->setTransparent(e.transparent);
        // Depth matters here for the two transparent 3D entries; the far one, at 9, has to be
        // drawn before the near one, at 1.
        command->setDepth(e.depth);
        renderer->addCommand(command);
    }
    const RenderQueue& queue = renderer->getRenderQueue(0);
    // The eleven commands split into 2 negative, 2 opaque 3D, 2 transparent 3D, 2 plain zero and 3
    // positive ones, and the lists are drawn in that sequence.
    EXPECT_EQ(queue.getSubQueueSize(RenderQueue::GlobalZNegative), 2u);
    EXPECT_EQ(queue.getSubQueueSize(RenderQueue::Opaque3D), 2u);
    EXPECT_EQ(queue.getSubQueueSize(RenderQueue::Transparent3D), 2u);
    EXPECT_EQ(queue.getSubQueueSize(RenderQueue::GlobalZZero), 2u);
    EXPECT_EQ(queue.getSubQueueSize(RenderQueue::GlobalZPositive), 3u);

    renderFrame();
    // Commands of equal order keep the order in which they were added, as "pos3" and "pos3-again"
    // show, so the sort has to be stable.
    const std::vector<std::string> expected = {"neg3-3d", "neg1",  "opaqueA", "opaqueB",    "trans-far", "trans-near",
                                               "zeroA",   "zeroB", "pos3",    "pos3-again", "pos5"};
    EXPECT_EQ(journal, expected);
    // Rendering empties the queue; without that, the next frame would draw these commands again.
    EXPECT_EQ(renderer->getRenderQueue(0).size(), 0u);
}

TEST_P(RendererTest, GroupQueueIsDrawnWhereTheGroupCommandStands) {
    GroupCommand group;
    GroupCommand inner;
    coverQueue(std::max(group.getRenderQueueID(), inner.getRenderQueueID()));
    // Order -1 places the whole group between "main-2" and "main-0.5" of the outer queue. Orders
    // inside the group are compared with each other and not with the outer ones, so "group5" still
    // runs before "main0".
    group.init(-1);
    inner.init(0);

    renderer->addCommand(journalCommand("main0", 0));
    renderer->addCommand(journalCommand("main-2", -2));
    renderer->addCommand(&group);
    // From here on, added commands go to the group's queue until the matching popGroup. The calls
    // nest, so the two pops below lead back to the main queue, which then receives "main-0.5".
    renderer->pushGroup(group.getRenderQueueID());
    renderer->addCommand(journalCommand("group5", 5));
    renderer->addCommand(journalCommand("group-3", -3));
    renderer->addCommand(&inner);
    renderer->pushGroup(inner.getRenderQueueID());
    renderer->addCommand(journalCommand("inner", 0));
    renderer->popGroup();
    renderer->popGroup();
    renderer->addCommand(journalCommand("main-0.5", -0.5f));

    renderFrame();
    const std::vector<std::string> expected = {"main-2", "group-3", "inner", "group5", "main-0.5", "main0"};
    EXPECT_EQ(journal, expected);
    // The group queues must be emptied too, not just the main one, since their ids are reused.
    for (size_t q = 0; q < renderer->getRenderQueueCount(); ++q) EXPECT_EQ(renderer->getRenderQueue(int(q)).size(), 0u);
}

TEST_P(RendererTest, NothingIsDrawnBeforeTheGLViewAndQueuesAreEmptied) {
    Renderer early;
    QuadCommand quad;
    TexturedQuad geometry = quadAt(-1, -1, 1, 1);
    quad.init(0, red, state, BlendFunc::DISABLE, &geometry, 1, Mat4::IDENTITY, 0);
    early.addCommand(journalCommand("early", 0));
    early.addCommand(&quad);
    // This renderer has no GL view yet, so the frame is dropped: no callback runs, nothing is
    // counted, and the view keeps the black it was cleared to.
    early.render();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(early.getDrawnBatches(), 0);
    EXPECT_EQ(early.getRenderQueue(0).size(), 0u);
    EXPECT_TRUE(pixelNear(centre(), {0, 0, 0, 255}));

    early.initGLView();
    early.render();
    EXPECT_TRUE(journal.empty()) << "commands of a discarded frame come back";
}

// Textures per quad: letters name the texture, '*' before one marks it skip-batching.
TEST_P(RendererTest, ConsecutiveQuadsOfOneMaterialShareADrawCall) {
    // A skip-batching quad shares its draw with neither neighbour. So "*RRR" takes one draw for
    // the first quad and one for the other two, while "R*RR" takes three because the marked quad
    // stands between the others.
    const struct {
        const char* sequence;
        int64_t draws;
    } cases[] = {
        {"RRR", 1}, {"RGR", 3}, {"RRG", 2}, {"*RRR", 2}, {"R*RR", 3}, {"GG*G", 2}, {"RGBRGB", 6},
    };
    for (const auto& c : cases) {
        std::vector<TexturedQuad> quads;
        std::vector<std::unique_ptr<QuadCommand>> commands;
        const std::string sequence = c.sequence;
        // The vector is filled before any address is taken, because growing it later would move
        // the quads that commands already point to. A '*' adds a spare quad that goes unused.
        for (size_t i = 0; i < sequence.size(); ++i) quads.push_back(quadAt(-1, -1, 1, 1));
        size_t quadIndex = 0;
        bool skip = false;
        for (char letter : sequence) {
            if (letter == '*') {
                skip = true;
                continue;
            }
            Texture2D* texture = letter == 'R' ? red : letter == 'G' ? green : blue;
            auto command = std::make_unique<QuadCommand>();
            command->setSkipBatching(skip);
            command->init(0, texture, state, BlendFunc::DISABLE, &quads[quadIndex++], 1, Mat4::IDENTITY, 0);
            renderer->addCommand(command.get());
            commands.push_back(std::move(command));
            skip = false;
        }
        renderFrame();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.sequence;
        // The vertex counter counts indices, six for each quad, and not the four stored corners.
        EXPECT_EQ(renderer->getDrawnVertices(), static_cast<int64_t>(commands.size() * 6)) << c.sequence;
        // The quads all cover the whole view, so the centre shows the texture of the last one
        // drawn. This catches batches that come out in the wrong order even when their number is
        // right.
        const char last = sequence.back();
        const std::array<uint8_t, 4> expected = {uint8_t(last == 'R' ? 255 : 0), uint8_t(last == 'G' ? 255 : 0),
                                                 uint8_t(last == 'B' ? 255 : 0), 255};
        EXPECT_TRUE(pixelNear(centre(), expected)) << c.sequence;
    }
}

TEST_P(RendererTest, HigherGlobalOrderIsDrawnOverTheLower) {
    // Both quads are the same unit square, moved apart by their model-view matrices.
    TexturedQuad redQuad = quadAt(-0.5f, -0.5f, 0.5f, 0.5f);
    TexturedQuad blueQuad = quadAt(-0.5f, -0.5f, 0.5f, 0.5f);
    Mat4 left, right;
    Mat4::createTranslation(-0.25f, 0, 0, &left);
    Mat4::createTranslation(0.25f, 0, 0, &right);

    // Blue is added after red in each case, so red showing in the overlap for orders 2 and 1 comes
    // from sorting and not from the order of adding.
    const struct {
        float redOrder;
        float blueOrder;
        std::array<uint8_t, 4> overlap;
    } cases[] = {{2, 1, {255, 0, 0, 255}}, {-1, 3, {0, 0, 255, 255}}, {0, -4, {255, 0, 0, 255}}};
    for (const auto& c : cases) {
        clear(0, 0, 0, 255);
        QuadCommand redCommand, blueCommand;
        redCommand.init(c.redOrder, red, state, BlendFunc::DISABLE, &redQuad, 1, left, 0);
        blueCommand.init(c.blueOrder, blue, state, BlendFunc::DISABLE, &blueQuad, 1, right, 0);
        renderer->addCommand(&redCommand);
        renderer->addCommand(&blueCommand);
        renderFrame();
        EXPECT_TRUE(pixelNear(at(0, 0), c.overlap)) << "overlap, red order " << c.redOrder;
        // After the shift red spans -0.75 to 0.25 and blue -0.25 to 0.75. They overlap in the
        // middle, -0.6 and 0.6 each lie in one of them, and -0.9 lies in neither.
        EXPECT_TRUE(pixelNear(at(-0.6f, 0), {255, 0, 0, 255})) << "red alone";
        EXPECT_TRUE(pixelNear(at(0.6f, 0), {0, 0, 255, 255})) << "blue alone";
        EXPECT_TRUE(pixelNear(at(0, 0.8f), {0, 0, 0, 255})) << "outside both";
        EXPECT_TRUE(pixelNear(at(-0.9f, 0), {0, 0, 0, 255})) << "the matrix moved the quad";
        EXPECT_EQ(renderer->getDrawnBatches(), 2);
    }
}

TEST_P(RendererTest, CustomCommandSeesTheTrianglesQueuedBeforeIt) {
    TexturedQuad geometry[2] = {quadAt(-1, -1, 1, 1), quadAt(-1, -1, 1, 1)};
    QuadCommand before, after;
    before.init(0, green, state, BlendFunc::DISABLE, &geometry[0], 1, Mat4::IDENTITY, 0);
    after.init(0, green, state, BlendFunc::DISABLE, &geometry[1], 1, Mat4::IDENTITY, 0);
    CustomCommand custom;
    custom.init(0);
    std::array<uint8_t, 4> seen = {};
    // The callback reads the frame buffer in the middle of the frame. It sees green only if the
    // waiting triangles were drawn before it was called, so the renderer has to flush first.
    custom.func = [&seen] { seen = centre(); };
    renderer->addCommand(&before);
    renderer->addCommand(&custom);
    renderer->addCommand(&after);
    renderFrame();
    EXPECT_TRUE(pixelNear(seen, {0, 255, 0, 255}));
    // Both quads have the same material and would share a draw, but the custom command between
    // them forces two.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
}

TEST_P(RendererTest, FullArraysAreDrawnBeforeTheNextCommand) {
    // The arrays take 65,536 vertices and 98,304 indices. Two commands of 32,768 vertices or of
    // 49,152 indices fill them exactly and still share a draw, while 70,000 vertices or 120,000
    // indices need a second one. Each row goes near one limit and stays far from the other.
    const struct {
        int32_t firstVertices, firstIndices, secondVertices, secondIndices;
        int64_t draws;
    } cases[] = {
        {30000, 3, 40000, 3, 2}, // vertices overflow
        {32768, 3, 32768, 3, 1}, // exactly full
        {4, 60000, 4, 60000, 2}, // indices overflow
        {4, 49152, 4, 49152, 1}, // exactly full
    };
    for (const auto& c : cases) {
        clear(0, 0, 0, 255);
        std::vector<TexturedVertex> first(c.firstVertices), second(c.secondVertices);
        // The last three vertices of each command form a triangle over the whole view.
        auto fill = [](std::vector<TexturedVertex>& verts, std::vector<unsigned short>& indices, int32_t count) {
            const int32_t n = static_cast<int32_t>(verts.size());
            const Vec3 corners[] = {Vec3(-1, -1, 0), Vec3(3, -1, 0), Vec3(-1, 3, 0)};
            // The corners reach out to 3, so this single triangle covers the whole view and the
            // centre gets painted by it.
            for (int i = 0; i < 3; ++i) verts[n - 3 + i] = {corners[i], kWhite, TexCoord(0.5f, 0.5f)};
            indices.resize(count);
            // The indices cycle through the last three vertices. With 4 vertices they run 1, 2, 3,
            // 1 and so on, so any count that is a multiple of three makes whole triangles.
            for (int32_t i = 0; i < count; ++i) indices[i] = static_cast<unsigned short>(n - 3 + i % 3);
        };
        std::vector<unsigned short> firstIndices, secondIndices;
        fill(first, firstIndices, c.firstIndices);
        fill(second, secondIndices, c.secondIndices);
        TrianglesCommand a, b;
        a.init(0, red, state, BlendFunc::DISABLE, {first.data(), firstIndices.data(), c.firstVertices, c.firstIndices},
               Mat4::IDENTITY, 0);
        b.init(0, red, state, BlendFunc::DISABLE,
               {second.data(), secondIndices.data(), c.secondVertices, c.secondIndices}, Mat4::IDENTITY, 0);
        renderer->addCommand(&a);
        renderer->addCommand(&b);
        renderFrame();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.firstVertices << "+" << c.secondVertices;
        EXPECT_EQ(renderer->getDrawnVertices(), c.firstIndices + c.secondIndices);
        EXPECT_TRUE(pixelNear(centre(), {255, 0, 0, 255}));
    }
}

// 16-bit indices reach 16,384 quads: anything beyond must start a new draw, not wrap back
// onto the first quads' vertices.
TEST_P(RendererTest, QuadsBeyondTheIndexRangeAreDrawnInAFurtherCall) {
    constexpr int32_t kQuads = 20000;
    // The filler quads have no area and lie outside the view, so they use up vertices and indices
    // without touching a pixel.
    std::vector<TexturedQuad> quads(kQuads, quadAt(2, 2, 2, 2)); // off screen
    // The one visible quad sits at the very end. If its indices wrapped round to the first quads,
    // the left half would stay black.
    quads[kQuads - 1] = quadAt(-1, -1, 0, 1);                    // left half, only the last quad

    // As one command and as one command per quad.
    for (bool single : {true, false}) {
        clear(0, 0, 0, 255);
        std::vector<std::unique_ptr<QuadCommand>> commands;
        if (single) {
            commands.push_back(std::make_unique<QuadCommand>());
            commands.back()->init(0, green, state, BlendFunc::DISABLE, quads.data(), kQuads, Mat4::IDENTITY, 0);
        } else {
            // The second pass spreads the same quads over 20,000 commands, so the limit is met
            // while commands are gathered and not inside a single one.
            for (int32_t q = 0; q < kQuads; ++q) {
                commands.push_back(std::make_unique<QuadCommand>());
                commands.back()->init(0, green, state, BlendFunc::DISABLE, &quads[q], 1, Mat4::IDENTITY, 0);
            }
        }
        for (auto& command : commands) renderer->addCommand(command.get());
        renderFrame();
        // 16,384 quads are the most that one draw can hold, which leaves at least 3,616 for the
        // second.
        EXPECT_EQ(renderer->getDrawnBatches(), 2) << (single ? "one command" : "many commands");
        EXPECT_EQ(renderer->getDrawnVertices(), int64_t(kQuads) * 6);
        EXPECT_TRUE(pixelNear(at(-0.5f, 0), {0, 255, 0, 255})) << (single ? "one command" : "many commands");
        EXPECT_TRUE(pixelNear(at(0.5f, 0), {0, 0, 0, 255}));
    }
}

TEST_P(RendererTest, TrianglesLargerThanTheArraysAreSplitNotOverrun) {
    // 99,000 indices are over the 98,304 of one draw, so they take two, and 200,001 take three.
    // With 70,000 vertices and 6 indices one draw is enough, because 16-bit indices cannot name a
    // vertex past 65,535 anyway.
    const struct {
        int32_t vertices;
        int32_t indices;
        int64_t draws;
    } cases[] = {{3, 99000, 2}, {70000, 6, 1}, {70000, 200001, 3}};
    for (const auto& c : cases) {
        clear(0, 0, 0, 255);
        // The vertices all start at one point outside the view, so any index that misses the three
        // placed below draws nothing visible.
        std::vector<TexturedVertex> verts(c.vertices, {Vec3(2, 2, 0), kWhite, TexCoord()});
        // The highest vertex 16-bit indices reach, and two more, make a full-view triangle.
        const unsigned short top = static_cast<unsigned short>(std::min(c.vertices, 65536) - 1);
        verts[top] = {Vec3(-1, -1, 0), kWhite, TexCoord()};
        verts[top - 1] = {Vec3(3, -1, 0), kWhite, TexCoord()};
        verts[top - 2] = {Vec3(-1, 3, 0), kWhite, TexCoord()};
        std::vector<unsigned short> indices(c.indices);
        // Walks down from the top vertex in threes: with 3 vertices the indices run 2, 1, 0, 2 and
        // so on, and with 70,000 they start at 65,535. Triangles in each part of a split command
        // therefore cover the view.
        for (int32_t i = 0; i < c.indices; ++i) indices[i] = static_cast<unsigned short>(top - i % 3);
        TrianglesCommand command;
        command.init(0, blue, state, BlendFunc::DISABLE, {verts.data(), indices.data(), c.vertices, c.indices},
                     Mat4::IDENTITY, 0);
        renderer->addCommand(&command);
        renderFrame();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws) << c.vertices << " vertices, " << c.indices << " indices";
        EXPECT_EQ(renderer->getDrawnVertices(), c.indices / 3 * 3);
        EXPECT_TRUE(pixelNear(centre(), {0, 0, 255, 255}));
    }
}

TEST_P(RendererTest, EachQueueLeavesDepthCullAndDepthWriteAsItFoundThem) {
    RenderState::StateBlock* defaults = RenderState::StateBlock::defaultState;
    ASSERT_NE(defaults, nullptr);
    const struct {
        bool depthTest, cull, depthWrite, depthTestFor2D;
    } cases[] = {{false, false, false, false}, {true, true, true, false}, {true, false, true, true}};
    for (const auto& c : cases) {
        glStateEnableDepthTest(c.depthTest);
        c.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glStateDepthMask(c.depthWrite);
        renderer->setDepthTest(c.depthTestFor2D);
        // Set a second time so that the wanted value holds whichever way setDepthTest leaves GL.
        glStateEnableDepthTest(c.depthTest);

        struct Seen {
            bool depthTest, cull, blend;
        };
        Seen in2D{}, in3D{};
        // The state has to be read inside the callbacks, while the queue is being drawn, because
        // by the end of the frame the renderer has put the earlier state back.
        auto sample = [](Seen& seen) {
            seen = {glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, glIsEnabled(GL_CULL_FACE) == GL_TRUE,
                    glIsEnabled(GL_BLEND) == GL_TRUE};
        };
        CustomCommand flat, solid;
        // Order 1 puts this command in the positive list, which is drawn as 2D. The other one, at
        // order 0 with the 3D flag and not transparent, goes to the opaque 3D list.
        flat.init(1);
        flat.func = [&] { sample(in2D); };
        solid.init(0, Mat4::IDENTITY, RenderCommand::FLAGS_RENDER_AS_3D);
        solid.setTransparent(false);
        solid.func = [&] { sample(in3D); };
        renderer->addCommand(&flat);
        renderer->addCommand(&solid);
        renderFrame();

        // In 2D the depth test follows setDepthTest, with culling off and blending on. For opaque
        // 3D it is the reverse for culling and blending, and the depth test is on whatever was
        // asked for 2D.
        EXPECT_EQ(in2D.depthTest, c.depthTestFor2D);
        EXPECT_FALSE(in2D.cull);
        EXPECT_TRUE(in2D.blend);
        EXPECT_TRUE(in3D.depthTest);
        EXPECT_TRUE(in3D.cull);
        EXPECT_FALSE(in3D.blend);

        GLboolean depthWrite = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTest);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cull);
        EXPECT_EQ(depthWrite == GL_TRUE, c.depthWrite);
        // The default block has to agree with GL after the frame. State blocks compare against it,
        // so a difference would make a later bind leave out a call it needs.
        EXPECT_EQ(defaults->isDepthTest(), c.depthTest);
        EXPECT_EQ(defaults->isCullFace(), c.cull);
        EXPECT_EQ(defaults->isDepthWrite(), c.depthWrite);
    }
    // Puts back what the cases changed, because GL state outlives the test within the suite's
    // shared context.
    renderer->setDepthTest(false);
    glDisable(GL_CULL_FACE);
    glStateDepthMask(false);
}

TEST_P(RendererTest, EverythingIsVisibleWithoutARunningScene) {
    // With no running scene there is no camera to test against, so even an object a million units
    // away or one of zero size counts as visible.
    ASSERT_EQ(Director::getInstance()->getRunningScene(), nullptr);
    Mat4 far;
    Mat4::createTranslation(1e6f, -1e6f, 0, &far);
    EXPECT_TRUE(renderer->checkVisibility(far, Size(1, 1)));
    EXPECT_TRUE(renderer->checkVisibility(Mat4::IDENTITY, Size(0, 0)));
}

TEST_P(RendererTest, GenericAndUnknownCommandsAreNotDrawn) {
    // Adds nothing to the base class, so it has no kind of its own that the renderer could draw.
    struct Plain : RenderCommand {};
    Plain plain;
    plain.init(0, Mat4::IDENTITY, 0);
    renderer->addCommand(&plain);
    renderer->addCommand(journalCommand("after", 0));
    renderFrame();
    // The command after it still runs, so a command that cannot be drawn is passed over and does
    // not end the frame.
    EXPECT_EQ(journal, std::vector<std::string>{"after"});
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
}

TEST_P(RendererTest, PrimitiveAndBatchCommandsDrawBetweenBatchedTriangles) {
    // A primitive over the left half, from its own buffers.
    TexturedQuad left = quadAt(-1, -1, 0, 1);
    VertexBuffer* vertices = VertexBuffer::create(sizeof(TexturedVertex), 4);
    ASSERT_NE(vertices, nullptr);
    // Uploads the quad as four consecutive vertices, so its corners have to lie one after another
    // without gaps.
    vertices->updateVertices(&left, 4, 0);
    VertexData* data = VertexData::create();
    // The offsets follow the vertex layout: the position takes 12 bytes, the colour the next 4,
    // and the texture coordinates start at 16.
    data->setStream(vertices, {0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3});
    data->setStream(vertices, {12, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4, true});
    data->setStream(vertices, {16, GLProgram::VERTEX_ATTRIB_TEX_COORD, GL_FLOAT, 2});
    IndexBuffer* indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
    const unsigned short pattern[] = {0, 1, 2, 3, 2, 1};
    indices->updateIndices(pattern, 6, 0);
    Primitive* primitive = Primitive::create(data, indices, GL_TRIANGLES);
    primitive->setCount(6);
    PrimitiveCommand primitiveCommand;
    primitiveCommand.init(0, green->getName(), state, BlendFunc::DISABLE, primitive, Mat4::IDENTITY, 0);

    // An atlas quad over the top-right quadrant, drawn by a batch command.
    auto* atlas = new TextureAtlas();
    atlas->autorelease();
    ASSERT_TRUE(atlas->initWithTexture(blue, 1));
    TexturedQuad topRight = quadAt(0, 0, 1, 1);
    atlas->updateQuad(&topRight, 0);
    BatchCommand batchCommand;
    // This program, unlike the one behind the state used elsewhere, expects a matrix. The command
    // passes identity and the fixture loaded identity matrices, so the atlas quad also lands where
    // its coordinates say.
    batchCommand.init(0,
                      GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR),
                      BlendFunc::DISABLE, atlas, Mat4::IDENTITY, 0);
    EXPECT_EQ(batchCommand.getTextureID(), blue->getName());

    // Full-view red quads before and after: the first is covered, the last covers everything.
    TexturedQuad full[2] = {quadAt(-1, -1, 1, 1), quadAt(0, -1, 1, 0)};
    QuadCommand before, after;
    before.init(0, red, state, BlendFunc::DISABLE, &full[0], 1, Mat4::IDENTITY, 0);
    after.init(0, red, state, BlendFunc::DISABLE, &full[1], 1, Mat4::IDENTITY, 0);
    renderer->addCommand(&before);
    renderer->addCommand(&primitiveCommand);
    renderer->addCommand(&batchCommand);
    renderer->addCommand(&after);
    // The director's counters are not touched by renderFrame, which clears those of the test's
    // renderer, so they need their own reset.
    Director::getInstance()->getRenderer()->clearDrawStats();
    renderFrame();

    // One sample for each quadrant: the primitive holds the left half, the atlas quad the top
    // right, and the last red quad the bottom right. Red from the first quad must not show
    // anywhere.
    EXPECT_TRUE(pixelNear(at(-0.5f, 0.5f), {0, 255, 0, 255})) << "primitive";
    EXPECT_TRUE(pixelNear(at(-0.5f, -0.5f), {0, 255, 0, 255})) << "primitive";
    EXPECT_TRUE(pixelNear(at(0.5f, 0.5f), {0, 0, 255, 255})) << "atlas";
    EXPECT_TRUE(pixelNear(at(0.5f, -0.5f), {255, 0, 0, 255})) << "last quad";
    EXPECT_EQ(renderer->getDrawnBatches(), 2) << "the two quads, split by the others";
    // The primitive and the atlas count on the director's renderer, as drawing code does.
    EXPECT_EQ(Director::getInstance()->getRenderer()->getDrawnBatches(), 2);
    EXPECT_EQ(Director::getInstance()->getRenderer()->getDrawnVertices(), 12);
}

// Meshes sharing buffers and material draw inside one batch; each keeps its own matrix.
TEST_P(RendererTest, MeshCommandsDrawBatchedAndAlone) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(program, nullptr);
    // Uniforms and attributes are set on this state, so it is created for the test and not taken
    // from the shared ones by name.
    GLProgramState* meshState = GLProgramState::create(program);
    meshState->setUniformVec4("u_color", Vec4(1, 1, 0, 1));
    meshState->setUniformFloat("u_pointSize", 1);
    // The null pointer is an offset of zero into whichever vertex buffer is bound when the mesh is
    // drawn; 12 is the stride of three floats.
    meshState->setVertexAttribPointer("a_position", 3, GL_FLOAT, false, 12, nullptr);
    RenderState::StateBlock* block = RenderState::StateBlock::create();
    // With depth test and culling switched off in the block, neither mesh can be lost to the 3D
    // state that opaque meshes are drawn under.
    block->setDepthTest(false);
    block->setCullFace(false);

    // A counter-clockwise square of half the view's width, left of the centre.
    const float square[] = {-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0};
    const unsigned short order[] = {0, 1, 2, 3, 2, 1};
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof order, order, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    Mat4 moved;
    // The square spans x from -1 to 0, so moving it by 1 fills the right half. The two sample
    // points tell whether each mesh was drawn with its own matrix.
    Mat4::createTranslation(1, 0, 0, &moved);
    for (bool skip : {false, true}) {
        clear(0, 0, 0, 255);
        glClear(GL_DEPTH_BUFFER_BIT);
        MeshCommand first, second;
        for (MeshCommand* mesh : {&first, &second}) {
            mesh->init(0, 0u, meshState, block, buffers[0], buffers[1], GL_TRIANGLES, GL_UNSIGNED_SHORT, 6,
                       mesh == &first ? Mat4::IDENTITY : moved, 0);
            mesh->computeMaterialId(0u, meshState, buffers[0], buffers[1], BlendFunc::DISABLE);
            mesh->setTransparent(false);
            mesh->setSkipBatching(skip);
            renderer->addCommand(mesh);
        }
        // The matrix is not part of the id, so the two meshes count as one material and can be
        // batched although they stand in different places.
        EXPECT_EQ(first.getMaterialID(), second.getMaterialID());
        Director::getInstance()->getRenderer()->clearDrawStats();
        renderFrame();
        EXPECT_TRUE(pixelNear(at(-0.5f, 0), {255, 255, 0, 255})) << (skip ? "alone" : "batched");
        EXPECT_TRUE(pixelNear(at(0.5f, 0), {255, 255, 0, 255})) << (skip ? "alone" : "batched");
        // Batching saves state changes between meshes and not draw calls: it is one draw of six
        // indices for each mesh in both modes.
        EXPECT_EQ(Director::getInstance()->getRenderer()->getDrawnBatches(), 2);
        EXPECT_EQ(Director::getInstance()->getRenderer()->getDrawnVertices(), 12);
    }
    glDeleteBuffers(2, buffers);
    // The buffers were bound and deleted by direct GL calls that the state cache did not see, so
    // what it remembers is dropped.
    glStateInvalidateCache();
}

// Each upload of a frame gets a buffer no earlier draw of that frame reads: the ring grows to
// the frame's uploads, up to its most, and keeps that size in the frames after.
TEST_P(RendererTest, AFrameWithMoreUploadsThanTheRingDrawsEveryUpload) {
    // Under the no-op driver nothing reaches the pixels; the frames must still run.
    const bool drawn = std::getenv("GALLIUM_NOOP") == nullptr;
    // The ring starts with 4 buffers. Six uploads make it grow to 6, while 20 stop at its most,
    // 16, so in that case buffers are used again within the frame and the picture must still be
    // right.
    const struct {
        int uploads;
        size_t buffers;
    } cases[] = {{6, 6}, {20, 16}};
    Texture2D* colours[] = {red, green, blue};
    for (const auto& c : cases) {
        // A grown ring keeps its size, so each case needs a new renderer to start from 4 buffers
        // again.
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        ASSERT_EQ(renderer->getStreamBufferCount(), 4u);
        // One cell of a 5 x 4 grid an upload, so that each is a few pixels wide.
        auto cellLeft = [](int i) { return -1.f + 0.4f * static_cast<float>(i % 5); };
        // Cells run from left to right and then upwards: upload 7 is in column 2 of row 1, with
        // its left edge at -0.2 and its bottom edge at -0.5.
        auto cellBottom = [](int i) { return -1.f + 0.5f * static_cast<float>(i / 5); };
        // Copies of each quad, so that an upload is more than the few bytes a driver queues
        // with the draw instead of writing them into the buffer.
        constexpr int kCopies = 16;
        std::vector<TexturedQuad> quads;
        for (int i = 0; i < c.uploads; ++i) {
            for (int copy = 0; copy < kCopies; ++copy)
                quads.push_back(quadAt(cellLeft(i), cellBottom(i), cellLeft(i) + 0.4f, cellBottom(i) + 0.5f));
        }
        for (int frame = 0; frame < 3; ++frame) {
            renderer->clear();
            // Sized before the loop, since the renderer keeps pointers to the elements until the
            // frame is rendered and a growing vector would move them.
            std::vector<QuadCommand> commands(c.uploads);
            // A custom command between two quads makes the renderer upload what it has so far.
            std::vector<CustomCommand> breaks(c.uploads);
            for (int i = 0; i < c.uploads; ++i) {
                commands[i].init(0, colours[i % 3], state, BlendFunc::DISABLE, &quads[i * kCopies], kCopies,
                                 Mat4::IDENTITY, 0);
                breaks[i].init(0);
                breaks[i].func = [] {};
                renderer->addCommand(&commands[i]);
                renderer->addCommand(&breaks[i]);
            }
            renderFrame();
            EXPECT_EQ(renderer->getDrawnBatches(), c.uploads);
            // Checked in each of the three frames: the ring has to reach its size in the first and
            // must not grow again in the next two.
            EXPECT_EQ(renderer->getStreamBufferCount(), c.buffers) << c.uploads << " uploads, frame " << frame;
            // Each cell is read after the whole frame. Had a later upload overwritten data that an
            // earlier draw still needed, that earlier cell would lack its colour.
            for (int i = 0; drawn && i < c.uploads; ++i) {
                const std::array<uint8_t, 4> expected = {static_cast<uint8_t>(i % 3 == 0 ? 255 : 0),
                                                         static_cast<uint8_t>(i % 3 == 1 ? 255 : 0),
                                                         static_cast<uint8_t>(i % 3 == 2 ? 255 : 0), 255};
                EXPECT_TRUE(pixelNear(at(cellLeft(i) + 0.2f, cellBottom(i) + 0.25f), expected))
                    << c.uploads << " uploads, cell " << i;
            }
        }
    }
}

// Quads handed over one by one (as plain sprites draw) join one command while nothing comes
// between them and their material stays; they batch with the triangles commands around them
// exactly as those commands batch with each other, and every one lands where it was placed,
// a mesh's own indices among them included.
TEST_P(RendererTest, QuadsGivenOneByOneBatchAsCommandsOfTheirOwnWould) {
    // R, G: a quad of that texture; M: a red mesh with indices of its own; |: a custom command.
    const struct {
        const char* sequence;
        int64_t draws;
        size_t commands; // in the 2D list, custom commands included
    } cases[] = {
        {"RRRR", 1, 1}, {"RRGG", 2, 2}, {"RR|RR", 2, 3}, {"RMR", 1, 3}, {"MRR", 1, 2}, {"RGRG", 4, 4}, {"R|G|R", 3, 5},
    };
    // A mesh over its column: two triangles whose indices are not the quad pattern.
    const unsigned short meshIndices[6] = {0, 3, 1, 0, 2, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        const std::string sequence = c.sequence;
        const int columns = static_cast<int>(sequence.size());
        std::vector<TexturedQuad> corners;
        // The meshes point into this vector until the frame is drawn, so it must not reallocate
        // while the columns are added.
        corners.reserve(sequence.size());
        std::vector<std::unique_ptr<TrianglesCommand>> meshes;
        for (int i = 0; i < columns; ++i) {
            // Splits the view into equal columns, one for each letter. With three letters each is
            // 2/3 wide; the column of a '|' gets corners too, but nothing is drawn there.
            const float left = -1.f + 2.f * i / columns, right = -1.f + 2.f * (i + 1) / columns;
            corners.push_back(quadAt(left, -1, right, 1));
            const char letter = sequence[static_cast<size_t>(i)];
            if (letter == '|') {
                renderer->addCommand(journalCommand("custom", 0));
            } else if (letter == 'M') {
                TrianglesCommand::Triangles triangles;
                triangles.verts = reinterpret_cast<TexturedVertex*>(&corners.back());
                triangles.indices = const_cast<unsigned short*>(meshIndices);
                triangles.vertCount = 4;
                triangles.indexCount = 6;
                meshes.push_back(std::make_unique<TrianglesCommand>());
                meshes.back()->init(0, red, state, BlendFunc::DISABLE, triangles, Mat4::IDENTITY, 0);
                meshes.back()->setTransformWhenAdded(true);
                renderer->addCommand(meshes.back().get());
            } else {
                ASSERT_TRUE(renderer->addQuad(reinterpret_cast<const TexturedVertex*>(&corners.back()), Mat4::IDENTITY,
                                              letter == 'R' ? red : green, state, BlendFunc::DISABLE, 0));
            }
        }
        // Has to be read before renderFrame, which empties the queue.
        EXPECT_EQ(renderer->getRenderQueue(0).getSubQueueSize(RenderQueue::GlobalZZero), c.commands);
        clear(0, 0, 0, 255);
        renderFrame();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws);
        for (int i = 0; i < columns; ++i) {
            const char letter = sequence[static_cast<size_t>(i)];
            if (letter == '|') continue;
            const std::array<uint8_t, 4> expected = {uint8_t(letter == 'G' ? 0 : 255), uint8_t(letter == 'G' ? 255 : 0),
                                                     0, 255};
            // Samples the middle of the column; for the M of "RMR" that is x = 0. A mesh drawn
            // with the quad pattern in place of its own indices, or a quad that lost its place in
            // the batch, would be noticed here.
            EXPECT_TRUE(pixelNear(at(-1.f + (2.f * i + 1.f) / columns, 0.f), expected)) << "column " << i;
        }
    }
}

// In 3D, or before the renderer has a view, a quad is not taken: the caller queues its own command.
TEST_P(RendererTest, QuadsAreRefusedIn3DAndWithoutAView) {
    TexturedQuad quad = quadAt(-1, -1, 1, 1);
    const auto* corners = reinterpret_cast<const TexturedVertex*>(&quad);
    EXPECT_FALSE(
        renderer->addQuad(corners, Mat4::IDENTITY, red, state, BlendFunc::DISABLE, RenderCommand::FLAGS_RENDER_AS_3D));
    Renderer withoutView;
    EXPECT_FALSE(withoutView.addQuad(corners, Mat4::IDENTITY, red, state, BlendFunc::DISABLE, 0));
    // A refused quad must leave nothing behind, or it would be drawn a second time once the caller
    // queues its own command.
    EXPECT_EQ(renderer->getRenderQueue(0).size(), 0u);
    EXPECT_EQ(withoutView.getRenderQueue(0).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(UploadPaths, RendererTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // These names appear in the test output in place of a bare index, so
                             // a failure tells which upload path it happened on.
                             return info.param ? "VertexArrays" : "PlainBuffers";
                         });
