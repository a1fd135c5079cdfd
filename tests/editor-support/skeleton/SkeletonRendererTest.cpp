/*
 * Tests skeleton nodes end to end: JSON and atlas text are written to disk, loaded into a node
 * under the scene, drawn by a frame and judged by the pixels read back. Other checks look at the
 * two batches directly, since these pool the vertices, indices and commands that skeletons queue
 * while the scene is visited. The batches are singletons shared by the tests, so a test that
 * allocates from them without a closing frame must reset them. What a frame queued has to be read
 * from an after-visit listener, because the pools are empty again once the frame returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/AnimationState.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/editor-support/skeleton/SkeletonBatch.h"
#include "ember/editor-support/skeleton/SkeletonTwoColorBatch.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "widgets/WidgetFixture.h"

namespace {

using skel::SkeletonAnimation;
using skel::SkeletonBatch;

// One 8 x 8 opaque white page holding one region.
const char* const kAtlas =
    "\n"
    "page.png\n"
    "format: RGBA8888\n"
    "filter: Nearest,Nearest\n"
    "repeat: none\n"
    "white\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 8, 8\n"
    "  orig: 8, 8\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

// Bone "b" at (20, 30) carries a 16 x 16 quad on slot "under" and one on slot "over";
// the caller fills in the slots' colours and blend modes.
std::string skeletonJson(const std::string& underSlot, const std::string& overSlot) {
    // The root comes before its child, and "under" before "over", which makes "over" draw on top.
    // The "move" offsets add to the bone's own position, so "b" goes from x 20 to x 40 in one
    // second. The quads are centred on the bone and at rest span x 12 to 28 and y 22 to 38, which
    // many expected pixels below rely on.
    return R"({
  "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 20, "y": 30}],
  "slots": [)" +
           underSlot + "," + overSlot + R"(],
  "skins": {"default": {
    "under": {"white": {"width": 16, "height": 16}},
    "over": {"white": {"width": 16, "height": 16}}
  }},
  "animations": {
    "move": {"bones": {"b": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 20, "y": 0}]}}},
    "idle": {}
  }
})";
}

// The colour is eight hex digits, red first and alpha last. The attachment is "white" for
// whichever slot is named, and the skin looks it up under that slot, so the name must be "under"
// or "over".
std::string slot(const char* name, const char* color, const char* blend) {
    return std::string(R"({"name": ")") + name + R"(", "bone": "b", "attachment": "white", "color": ")" + color +
           R"(", "blend": ")" + blend + R"("})";
}

// Gives each test its own page image and atlas on disk and a way to turn skeleton JSON into a node
// in the scene.
class SkeletonNodeTest : public widget_test::WidgetSceneFixture {
protected:
    // The macro leaves this method at once if the base set-up failed, because the writes below
    // need the directory it prepares. The atlas names "page.png", so the image must be stored
    // under that name.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        writePng("page.png", 8, 8, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
        std::ofstream(dir + "/sk.atlas") << kAtlas;
    }

    // Every call overwrites the same sk.json, which is harmless to nodes loaded earlier because
    // the file is read during creation. The stream is a temporary that closes at the end of its
    // statement, so the text is fully on disk before the loader opens it. The scene then holds the
    // node, and the returned pointer is for use while it stays there.
    SkeletonAnimation* load(const std::string& json) {
        std::ofstream(dir + "/sk.json") << json;
        SkeletonAnimation* node =
            SkeletonAnimation::createWithJsonFile((dir + "/sk.json").c_str(), (dir + "/sk.atlas").c_str(), 1);
        scene->addChild(node);
        return node;
    }

    std::array<uint8_t, 4> background() { return pixelAt(60, 60); }
};

::testing::AssertionResult near(std::array<uint8_t, 4> actual, std::array<int, 3> expected) {
    // Compares red, green and blue and ignores alpha. A difference of 2 passes, which leaves room
    // for rounding in blending: for an expected 128, anything from 126 to 130 is accepted.
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 2)
            return ::testing::AssertionFailure()
                   << "pixel " << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2]) << " expected "
                   << expected[0] << "," << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

// Runs one colour at a time against black, so the pixel equals the slot's own contribution. For
// "ff000080" the alpha is 0x80, or 128 of 255, and full red scaled by it gives 128.
TEST_F(SkeletonNodeTest, RegionAppearsAtItsBoneTintedBySlotColour) {
    struct Case {
        const char* colour;
        std::array<int, 3> expected; // over a black clear colour
    } cases[] = {
        {"ffffffff", {255, 255, 255}},
        {"00ff00ff", {0, 255, 0}},
        {"ff000080", {128, 0, 0}}, // premultiplied: rgb scale with alpha
    };
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // "over" covers the same square, so it is given zero alpha to keep it from hiding the
        // colour under test.
        SkeletonAnimation* node =
            load(skeletonJson(slot("under", c.colour, "normal"), slot("over", "00000000", "normal")));
        ASSERT_NE(node->getSkeleton(), nullptr);
        frame();
        EXPECT_TRUE(near(pixelAt(20, 30), c.expected));
        // Close to the lower-left corner at (12, 22), so a quad that is too small or shifted right
        // or up fails here even when its centre is right.
        EXPECT_TRUE(near(pixelAt(13, 23), c.expected));
        EXPECT_TRUE(near(pixelAt(10, 30), {0, 0, 0})); // left of the quad (12 .. 28)
        EXPECT_TRUE(near(pixelAt(20, 40), {0, 0, 0})); // above it (22 .. 38)
        // The next case loads a new node at the same place, and this one would otherwise still be
        // drawn with it.
        node->removeFromParent();
    }
}

TEST_F(SkeletonNodeTest, MeshDrawsItsTrianglesInWorldSpace) {
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    // Both slots have the same skin text, and the search finds the first, which belongs to
    // "under". The length 38 is exactly that of the searched text, so a change to the wording or
    // spacing in skeletonJson must be repeated here and in meshSkeleton.
    std::string json = skeletonJson(slot("under", "0000ffff", "normal"), slot("over", "00000000", "normal"));
    // One triangle covering the lower-left half of the bone's 16 x 16 square.
    json.replace(json.find(R"({"white": {"width": 16, "height": 16}})"), 38,
                 R"({"white": {"type": "mesh", "uvs": [0, 1, 1, 1, 0, 0], "triangles": [0, 1, 2],
                             "vertices": [-8, -8, 8, -8, -8, 8], "hull": 3}})");
    SkeletonAnimation* node = load(json);
    ASSERT_NE(node->getSkeleton(), nullptr);
    frame();
    // The slanted edge runs from (8, -8) to (-8, 8) around the bone, so points whose offsets sum
    // to less than zero are inside. Pixel (14, 24) is at offset (-6, -6) and is covered, while
    // (26, 36) is at (6, 6) and stays black.
    EXPECT_TRUE(near(pixelAt(14, 24), {0, 0, 255}));
    EXPECT_TRUE(near(pixelAt(26, 36), {0, 0, 0}));
    // The mesh reaches 8 to either side of the bone at (20, 30), so the box starts at 20 - 8 = 12
    // and is 16 high. The quad on "over" has the same extent and does not change these numbers.
    ember::Rect box = node->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 12);
    EXPECT_FLOAT_EQ(box.size.height, 16);
}

// Opaque green over opaque red separates the modes: normal replaces the red and leaves green,
// while additive sums the channels to yellow.
TEST_F(SkeletonNodeTest, BlendModeOfTheSlotChoosesHowItCombines) {
    struct Case {
        const char* blend;
        std::array<int, 3> expected;
    } cases[] = {
        {"normal", {0, 255, 0}},
        {"additive", {255, 255, 0}},
    };
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        SkeletonAnimation* node =
            load(skeletonJson(slot("under", "ff0000ff", "normal"), slot("over", "00ff00ff", c.blend)));
        frame();
        EXPECT_TRUE(near(pixelAt(20, 30), c.expected));
        node->removeFromParent();
    }
}

// One visible quad must account for exactly 4 vertices and 1 command, so anything queued for the
// transparent slot would raise the counts.
TEST_F(SkeletonNodeTest, ZeroAlphaSlotQueuesNothingAndPoolsEmptyAfterTheFrame) {
    load(skeletonJson(slot("under", "ffffffff", "normal"), slot("over", "ffffff00", "normal")));
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    // Starting at -1 makes the checks fail if the event never fires, which a start at 0 could hide
    // in a test that expects nothing queued.
    int verticesInFrame = -1, commandsInFrame = -1;
    auto* listener =
        director->getEventDispatcher()->addCustomEventListener("director_after_visit", [&](ember::EventCustom*) {
            verticesInFrame = batch->getNumVertices();
            commandsInFrame = batch->getNextFreeCommand();
        });
    frame();
    EXPECT_EQ(verticesInFrame, 4);
    EXPECT_EQ(commandsInFrame, 1);
    EXPECT_EQ(batch->getNumVertices(), 0);
    EXPECT_EQ(batch->getNextFreeCommand(), 0);
    EXPECT_EQ(batch->getNumIndices(), 0);
    // The listener writes to local variables by reference, so it has to be gone before they go out
    // of scope.
    director->getEventDispatcher()->removeEventListener(listener);
}

// Queues three commands that differ in what they borrow from the pools: both arrays, vertices
// alone, or neither. A large request then makes the pools grow, and pointers into them must follow
// the data while pointers to outside arrays must not change.
TEST_F(SkeletonNodeTest, GrowingPoolsMoveTheCommandsOfTheFrame) {
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    ember::Texture2D* texture = director->getTextureCache()->addImage(dir + "/page.png");
    ASSERT_NE(texture, nullptr);
    auto* state = ember::GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    // These arrays lie outside the pools, so comparing addresses later shows whether a command was
    // wrongly redirected.
    static unsigned short ownIndices[3] = {0, 1, 2};
    static ember::TexturedVertex ownVertices[3];

    ember::TrianglesCommand::Triangles pooled;
    pooled.verts = batch->allocateVertices(3);
    // A marker value, read back through the command after the growth to show that the contents
    // moved along with the pointer. The third index serves the same purpose.
    pooled.verts[1].position.x = 7;
    pooled.indices = batch->allocateIndices(3);
    pooled.indices[2] = 2;
    pooled.vertCount = pooled.indexCount = 3;
    // Shares the pooled vertices but brings its own indices, so a growth must treat the two
    // pointers of one command separately.
    ember::TrianglesCommand::Triangles own = pooled;
    own.indices = ownIndices;
    auto* pooledCommand = batch->addCommand(director->getRenderer(), 0, texture, state, ember::BlendFunc{1, 0x0303},
                                            pooled, ember::Mat4::IDENTITY, 0);
    auto* ownCommand = batch->addCommand(director->getRenderer(), 0, texture, state, ember::BlendFunc{1, 0x0303}, own,
                                         ember::Mat4::IDENTITY, 0);
    ember::TrianglesCommand::Triangles unpooled = own;
    unpooled.verts = ownVertices;
    auto* unpooledCommand = batch->addCommand(director->getRenderer(), 0, texture, state, ember::BlendFunc{1, 0x0303},
                                              unpooled, ember::Mat4::IDENTITY, 0);

    // The addresses are compared after both requests because either pool may have moved to a new
    // allocation. Pointers kept in the local structs, such as pooled.verts, must not be used from
    // here on.
    ember::TexturedVertex* more = batch->allocateVertices(100000);
    unsigned short* moreIndices = batch->allocateIndices(100000);
    ASSERT_NE(more, nullptr);
    ASSERT_NE(moreIndices, nullptr);
    EXPECT_EQ(pooledCommand->getVertices()[1].position.x, 7);
    EXPECT_EQ(pooledCommand->getIndices()[2], 2);
    EXPECT_EQ(more, pooledCommand->getVertices() + 3); // contiguous after the moved ones
    EXPECT_EQ(moreIndices, pooledCommand->getIndices() + 3);
    EXPECT_EQ(ownCommand->getIndices(), ownIndices); // an attachment's own indices stay
    EXPECT_EQ(ownCommand->getVertices(), pooledCommand->getVertices());
    EXPECT_EQ(unpooledCommand->getVertices(), ownVertices); // and a command's own vertices

    frame(); // draws the queued commands, then empties the pools
    EXPECT_EQ(batch->getNumVertices(), 0);
    // The pooled command received the first vertices handed out in this test, so its address still
    // marks the start of the pool.
    EXPECT_EQ(batch->allocateVertices(1), pooledCommand->getVertices()); // starts over at the beginning
    // No frame follows to empty the pool, so the vertex just taken is given back here for the next
    // test.
    batch->reset();
}

// "under" as a mesh of n x n vertices over the bone's 16 x 16 square.
std::string meshSkeleton(const char* colour, int n) {
    // Builds the three JSON number lists as text, row by row from the bottom left. A side of at
    // least 2 is needed, because the steps divide by n - 1.
    std::string uvs, vertices, triangles;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(n - 1);
            const float v = static_cast<float>(y) / static_cast<float>(n - 1);
            // Empty for the very first vertex alone, and used for both lists since they grow
            // together.
            const char* comma = uvs.empty() ? "" : ", ";
            // The texture's v axis runs opposite to the vertices' y axis, so the bottom row gets 1
            // and the top row 0, as in the hand-written mesh above.
            uvs += comma + std::to_string(u) + ", " + std::to_string(1 - v);
            vertices += comma + std::to_string(-8 + 16 * u) + ", " + std::to_string(-8 + 16 * v);
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int i = y * n + x;
            // Splits a grid cell into two triangles with the same winding that share the diagonal.
            // With n = 200 the first cell gives 0, 1, 200 and 1, 201, 200.
            for (int corner : {i, i + 1, i + n, i + 1, i + n + 1, i + n})
                triangles += (triangles.empty() ? "" : ", ") + std::to_string(corner);
        }
    std::string json = skeletonJson(slot("under", colour, "normal"), slot("over", "00000000", "normal"));
    json.replace(json.find(R"({"white": {"width": 16, "height": 16}})"), 38,
                 R"({"white": {"type": "mesh", "uvs": [)" + uvs + R"(], "triangles": [)" + triangles +
                     R"(], "vertices": [)" + vertices + "]}}");
    return json;
}

// Skeletons of one frame that together outgrow both batches' vertex pools: the commands queued
// before a growth follow their vertices to the new allocation, and every skeleton is drawn.
TEST_F(SkeletonNodeTest, SkeletonsThatOutgrowThePoolsInOneFrameAreAllDrawn) {
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    SkeletonBatch* plain = SkeletonBatch::getInstance();
    skel::SkeletonTwoColorBatch* twoColor = skel::SkeletonTwoColorBatch::getInstance();
    // Other tests may already have grown these shared pools, so growth is measured against the
    // capacity found now and not against a fixed size.
    const size_t plainBefore = plain->getVertexCapacity(), twoColorBefore = twoColor->getVertexCapacity();
    // Eight meshes a batch, of 40,000 vertices plain and 10,000 in two colours, whose commands
    // hold at most 64,000 indices.
    constexpr int kPlainSide = 200, kTwoColorSide = 100;
    // The eight plain meshes need 8 x 200 x 200 = 320,000 vertices and the two-colour ones 80,000.
    // If a pool could already hold that, the test would pass without a growth, so it stops here
    // instead. The sides have limits too: 40,000 vertices still fit 16-bit indices, and a side of
    // 100 gives 99 x 99 x 6 = 58,806 indices, below the two-colour limit.
    ASSERT_LT(plainBefore, size_t{8 * kPlainSide * kPlainSide}) << "the plain pool would not grow";
    ASSERT_LT(twoColorBefore, size_t{8 * kTwoColorSide * kTwoColorSide}) << "the two-colour pool would not grow";
    const struct {
        const char* colour;
        std::array<int, 3> shown;
    } colours[] = {
        {"ff0000ff", {255, 0, 0}}, {"00ff00ff", {0, 255, 0}}, {"0000ffff", {0, 0, 255}}, {"ffff00ff", {255, 255, 0}}};
    // The mesh texts are long, so they are built once per colour and reused by the skeletons of
    // that column.
    std::vector<std::string> plainMeshes, twoColorMeshes;
    for (const auto& c : colours) {
        plainMeshes.push_back(meshSkeleton(c.colour, kPlainSide));
        twoColorMeshes.push_back(meshSkeleton(c.colour, kTwoColorSide));
    }
    // A 4 x 4 grid of 16-pixel cells, plain and two-colour skeletons by turns.
    for (int i = 0; i < 16; ++i) {
        // Rows 0 and 2 are plain and rows 1 and 3 two-colour, eight skeletons of each kind. The
        // switch between rows makes the batches take turns within the frame.
        const bool tinted = i / 4 % 2 == 1;
        SkeletonAnimation* node = load((tinted ? twoColorMeshes : plainMeshes)[static_cast<size_t>(i % 4)]);
        ASSERT_NE(node->getSkeleton(), nullptr);
        // Moves the square's corner from (12, 22) to the corner of its cell. For i = 5 the
        // position is (4, -6), so the square covers 16 to 32 both ways and its centre is the pixel
        // (24, 24) read below.
        node->setPosition(
            ember::Vec2(-12.0f + 16.0f * static_cast<float>(i % 4), -22.0f + 16.0f * static_cast<float>(i / 4)));
        if (tinted) node->setGLProgramState(twoColor->getTwoColorTintProgramState());
    }
    frame();
    EXPECT_GT(plain->getVertexCapacity(), plainBefore);
    EXPECT_GT(twoColor->getVertexCapacity(), twoColorBefore);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(near(pixelAt(8 + 16 * (i % 4), 8 + 16 * (i / 4)), colours[i % 4].shown)) << "skeleton " << i;
}

// A clip slot before "under" ("over" adds onto it) keeps the left half of the quads up to its end slot.
TEST_F(SkeletonNodeTest, ClippingCutsTheSlotsUpToItsEndSlot) {
    // The clip is given around the bone at (20, 30), so x -8 to 0 keeps world x 12 to 20. Pixel 16
    // is then inside and pixel 24 outside. Ending at "under" cuts the red alone, so green is left
    // on the right; ending at "over" cuts both and leaves black. The last clip starts at world
    // (60, 70), clear of the quads, and no command may be queued.
    struct Case {
        const char* end;
        const char* clipVertices;
        int commands;
        std::array<int, 3> left, right;
    } cases[] = {
        {"under", "-8, -8, 0, -8, 0, 8, -8, 8", 2, {255, 255, 0}, {0, 255, 0}}, // "over" draws whole
        {"over", "-8, -8, 0, -8, 0, 8, -8, 8", 2, {255, 255, 0}, {0, 0, 0}},
        {"over", "40, 40, 50, 40, 50, 50, 40, 50", 0, {0, 0, 0}, {0, 0, 0}}, // nothing inside the clip
    };
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    int commandsInFrame = -1;
    auto* listener = director->getEventDispatcher()->addCustomEventListener(
        "director_after_visit", [&](ember::EventCustom*) { commandsInFrame = batch->getNextFreeCommand(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.end) + " " + c.clipVertices);
        // The clip slot is passed in front of "under" in the same argument, with its own comma,
        // because clipping affects the slots that come after it.
        std::string json = skeletonJson(
            R"({"name": "clip", "bone": "b", "attachment": "clip"},)" + slot("under", "ff0000ff", "normal"),
            slot("over", "00ff00ff", "additive"));
        // A length of 0 inserts the clip attachment without removing anything. The search text
        // includes the colon and brace, so it matches the skin entry and not the slot's name.
        json.replace(json.find(R"("under": {)"), 0,
                     std::string(R"("clip": {"clip": {"type": "clipping", "end": ")") + c.end +
                         R"(", "vertexCount": 4, "vertices": [)" + c.clipVertices + "]}},\n    ");
        SkeletonAnimation* node = load(json);
        ASSERT_NE(node->getSkeleton(), nullptr);
        frame();
        EXPECT_EQ(commandsInFrame, c.commands);
        EXPECT_TRUE(near(pixelAt(16, 30), c.left));
        EXPECT_TRUE(near(pixelAt(24, 30), c.right));
        node->removeFromParent();
    }
    director->getEventDispatcher()->removeEventListener(listener);
}

// The box follows the node's scale and position: x is 5 + 2 x 12 = 29, y is 6 + 2 x 22 = 50, and
// the 16-unit sides become 32.
TEST_F(SkeletonNodeTest, BoundingBoxSkinAndUnreadableFiles) {
    SkeletonAnimation* node =
        load(skeletonJson(slot("under", "ffffffff", "normal"), slot("over", "ffffffff", "normal")));
    frame();
    node->setPosition(5, 6);
    node->setScale(2);
    ember::Rect box = node->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 5 + 24);
    EXPECT_FLOAT_EQ(box.origin.y, 6 + 44);
    EXPECT_FLOAT_EQ(box.size.width, 32);
    EXPECT_FLOAT_EQ(box.size.height, 32);
    EXPECT_FALSE(node->setSkin("absent"));
    EXPECT_TRUE(node->setSkin("default"));

    // Missing files give a node that draws nothing and boxes nothing.
    SkeletonAnimation* broken =
        SkeletonAnimation::createWithJsonFile((dir + "/none.json").c_str(), (dir + "/sk.atlas").c_str(), 1);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->getSkeleton(), nullptr);
    EXPECT_EQ(broken->setAnimation(0, "move", false), nullptr);
    broken->setPosition(3, 4);
    EXPECT_EQ(broken->getBoundingBox().size.width, 0);
    // The empty box still sits at the node's position, so callers get a usable origin even without
    // a skeleton.
    EXPECT_EQ(broken->getBoundingBox().origin.x, 3);
    scene->addChild(broken);
    // Cut-off JSON together with an absent atlas. The frame below must get through with both
    // skeletonless nodes in the scene.
    std::ofstream(dir + "/bad.json") << "{\"bones\": [";
    scene->addChild(
        SkeletonAnimation::createWithJsonFile((dir + "/bad.json").c_str(), (dir + "/nope.atlas").c_str(), 1));
    frame();
}

TEST_F(SkeletonNodeTest, PlaysAnimationByNameAndReportsTrackEvents) {
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    SkeletonAnimation* node =
        load(skeletonJson(slot("under", "ffffffff", "normal"), slot("over", "00000000", "normal")));
    std::vector<std::string> journal;
    // The returned callback copies the label, which is a parameter that ends with this call, but
    // refers to the journal, which must outlive the updates that fire events.
    auto record = [&](const char* what) {
        return [&journal, what](skel::TrackEntry* entry) {
            journal.push_back(std::string(what) + " " + entry->animation->name);
        };
    };
    node->setStartListener(record("start"));
    node->setInterruptListener(record("interrupt"));
    node->setEndListener(record("end"));
    node->setCompleteListener(record("complete"));

    // An unknown name returns null and must not reach the track, which the journal confirms below
    // by holding nothing but "start move".
    EXPECT_EQ(node->setAnimation(0, "absent", false), nullptr);
    ASSERT_NE(node->setAnimation(0, "move", false), nullptr);
    node->update(0.5f);
    EXPECT_THAT(journal, ::testing::ElementsAre("start move"));
    // Half of the one-second move adds half of 20 to the bone's x: 20 + 10 = 30.
    EXPECT_FLOAT_EQ(node->getSkeleton()->bones[1]->worldX, 30);
    // Brings the time to 1.1 seconds, past the end. The animation does not loop, so it completes
    // once but stays on the track, and no end event is expected yet.
    node->update(0.6f);
    EXPECT_THAT(journal, ::testing::ElementsAre("start move", "complete move"));

    frame(); // the frame's own update keeps the pose at the end
    // The quad is now centred on x 40 and spans 32 to 48, so its old centre at x 20 must be black.
    EXPECT_TRUE(near(pixelAt(40, 30), {255, 255, 255}));
    EXPECT_TRUE(near(pixelAt(20, 30), {0, 0, 0}));

    EXPECT_EQ(node->setAnimation(0, "absent", true), nullptr); // the track keeps "move"
    EXPECT_STREQ(node->getState()->tracks[0]->animation->name, "move");
    ASSERT_NE(node->setAnimation(0, "idle", true), nullptr);
    node->update(0.1f);
    node->update(0.1f);
    // Order and extra entries are ignored here, since the journal also holds the earlier events of
    // "move".
    EXPECT_THAT(journal, ::testing::IsSupersetOf({"interrupt move", "end move", "start idle"}));
}

// The quad spans x 12 .. 28, y 22 .. 38 of its node; the scene is 64 x 64.
TEST_F(SkeletonNodeTest, SkeletonWhollyOffScreenQueuesNothingButDrawsWhenPartlyOn) {
    // The shift is parentX + parentScale x (nodeX + 12 .. 28). A node at 53 starts at 65, just
    // beyond 64, while one at 44 spans 56 to 72 and is half visible. Under a parent scaled by 2, a
    // node at 21 starts at 66, though by its own position it would be on screen. The scrolled
    // parent gives -90 + 100 + 12 = 22, which brings back a node that alone would be outside.
    // Culling must therefore use the full transform.
    struct Case {
        const char* name;
        float parentX, parentScale, nodeX;
        // Both slots are opaque, so a visible skeleton queues 2 commands and a culled one 0.
        int commands;
        std::array<int, 2> lit; // a pixel the quad covers, or -1 when none should
    } cases[] = {
        {"on screen", 0, 1, 0, 2, {20, 30}},
        {"just past the right edge", 0, 1, 53, 0, {-1, -1}},
        {"straddling the right edge", 0, 1, 44, 2, {60, 30}},
        {"pushed off by a scaled parent", 0, 2, 21, 0, {-1, -1}},
        {"brought on by a scrolled parent", -90, 1, 100, 2, {30, 30}},
        {"scrolled off by its parent", -60, 1, 0, 0, {-1, -1}},
    };
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    int commandsInFrame = -1;
    auto* listener = director->getEventDispatcher()->addCustomEventListener(
        "director_after_visit", [&](ember::EventCustom*) { commandsInFrame = batch->getNextFreeCommand(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkeletonAnimation* node =
            load(skeletonJson(slot("under", "ffffffff", "normal"), slot("over", "ffffffff", "normal")));
        ember::Node* parent = ember::Node::create();
        // Removing the node from the scene drops the scene's reference, so an extra one keeps it
        // alive until the new parent has taken its own.
        node->retain();
        node->removeFromParent();
        parent->addChild(node);
        node->release();
        scene->addChild(parent);
        parent->setPosition(c.parentX, 0);
        parent->setScale(c.parentScale);
        node->setPosition(c.nodeX, 0);
        frame();
        EXPECT_EQ(commandsInFrame, c.commands);
        EXPECT_EQ(director->getRenderer()->getDrawnBatches() > 0, c.commands > 0);
        if (c.lit[0] >= 0) {
            EXPECT_TRUE(near(pixelAt(c.lit[0], c.lit[1]), {255, 255, 255}));
        } else {
            // Sampling every fourth pixel is enough, as a quad at least 16 wide could not slip
            // between the samples unless it showed a mere sliver.
            for (int x = 0; x < kSize; x += 4)
                for (int y = 0; y < kSize; y += 4) ASSERT_TRUE(near(pixelAt(x, y), {0, 0, 0})) << x << "," << y;
        }
        // Takes the skeleton out along with its parent, so the next case starts with an empty
        // view.
        parent->removeFromParent();
    }
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(SkeletonNodeTest, OffScreenSkeletonKeepsAnimatingAndShowsItsPoseWhenBack) {
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    SkeletonAnimation* node =
        load(skeletonJson(slot("under", "ffffffff", "normal"), slot("over", "00000000", "normal")));
    ASSERT_NE(node->setAnimation(0, "move", false), nullptr);
    // Raises the quad to y 122 to 138, well above the 64-pixel scene, while leaving x alone.
    node->setPosition(0, 100);
    for (int i = 0; i < 75; ++i) frame(); // past the end of the one-second move
    // The bone has arrived at 20 + 20 = 40 although nothing was drawn, so skipping the drawing
    // must not skip the update.
    EXPECT_FLOAT_EQ(node->getSkeleton()->bones[1]->worldX, 40);
    node->setPosition(0, 0);
    frame();
    EXPECT_TRUE(near(pixelAt(40, 30), {255, 255, 255}));
    EXPECT_TRUE(near(pixelAt(20, 30), {0, 0, 0}));
}

} // namespace

// The tint shader: texture t, light l, dark d give (1 - t) * d * alpha + t * l. On a grey
// page a red dark colour shows through where plain drawing stays grey.
TEST_F(SkeletonNodeTest, TwoColorModeLetsTheDarkColourShowThroughTheTexture) {
    // Replaces the white page from SetUp, and has to come before the load that reads it. White
    // would hide the effect, because the dark colour is weighted by 1 - t.
    writePng("page.png", 8, 8, [](int, int) { return std::array<uint8_t, 4>{128, 128, 128, 255}; });
    director->getRenderer()->setClearColor(ember::Color4F(0, 0, 0, 1));
    // Written by hand because slot() has no place for a dark colour.
    const std::string tinted = R"({"name": "under", "bone": "b", "attachment": "white", "dark": "ff0000"})";
    const std::string json = skeletonJson(tinted, slot("over", "00000000", "normal"));

    SkeletonAnimation* plain = load(json);
    frame();
    EXPECT_TRUE(near(pixelAt(20, 30), {128, 128, 128}));

    // Two two-colour skeletons in a row: the first hands its run to the second, which ends it.
    plain->setGLProgramState(skel::SkeletonTwoColorBatch::getInstance()->getTwoColorTintProgramState());
    SkeletonAnimation* second = load(json);
    second->setPosition(ember::Vec2(30, 0));
    second->setGLProgramState(skel::SkeletonTwoColorBatch::getInstance()->getTwoColorTintProgramState());
    frame();
    // With t about 0.5, light white and dark red, red is 0.5 x 1 + 0.5 x 1 = 1, or 255, while
    // green and blue get 0.5 from the light part alone, or 128.
    EXPECT_TRUE(near(pixelAt(20, 30), {255, 128, 128}));
    EXPECT_TRUE(near(pixelAt(50, 30), {255, 128, 128}));
    EXPECT_EQ(skel::SkeletonTwoColorBatch::getInstance()->getNumVertices(), 0); // emptied after the frame
}

// Drives the two-colour batch by hand, without a scene, to count its draw calls. Three commands
// share one set of triangles, and the third differs in its blend function alone, which must be
// enough to give it another material.
TEST_F(SkeletonNodeTest, TwoColorCommandsOfOneMaterialShareADrawCall) {
    skel::SkeletonTwoColorBatch* batch = skel::SkeletonTwoColorBatch::getInstance();
    ember::Texture2D* texture = director->getTextureCache()->addImage(dir + "/page.png");
    ASSERT_NE(texture, nullptr);
    ember::GLProgramState* tint = batch->getTwoColorTintProgramState();
    ASSERT_NE(tint, nullptr);
    static unsigned short indices[4] = {0, 1, 2, 0};

    skel::TwoColorTriangles triangles;
    triangles.verts = batch->allocateVertices(3);
    triangles.indices = indices;
    triangles.vertCount = 3;
    triangles.indexCount = 4; // not a whole triangle more: cut to 3
    skel::TwoColorTrianglesCommand first, same, other;
    first.init(0, texture->getName(), tint, ember::BlendFunc{1, 0x0303}, triangles, ember::Mat4::IDENTITY, 0);
    same.init(0, texture->getName(), tint, ember::BlendFunc{1, 0x0303}, triangles, ember::Mat4::IDENTITY, 0);
    other.init(0, texture->getName(), tint, ember::BlendFunc{1, 1}, triangles, ember::Mat4::IDENTITY, 0);
    EXPECT_EQ(first.getTriangles().indexCount, 3);
    EXPECT_EQ(first.getMaterialID(), same.getMaterialID());
    EXPECT_NE(first.getMaterialID(), other.getMaterialID());

    // The counter may hold draws from earlier use, so the checks below are relative to it.
    const int before = batch->getNumBatches();
    // Commands of one material are collected without drawing, so the count stays the same after
    // the second.
    batch->batch(&first);
    batch->batch(&same);
    EXPECT_EQ(batch->getNumBatches(), before);
    batch->batch(&other); // a new material draws what was buffered
    EXPECT_EQ(batch->getNumBatches(), before + 1);
    // The third command was itself still buffered after forcing out the first two, and this draws
    // it as the second call.
    batch->flush(&other);
    EXPECT_EQ(batch->getNumBatches(), before + 2);
    // Hands back the three vertices taken above, as no frame runs here to empty the pool.
    batch->reset();
}
