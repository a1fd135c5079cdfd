/*
 * Checks two ways of drawing shapes on a 64 x 48 offscreen stage. A DrawNode collects vertices in
 * three buffers (triangles, lines, points), so its tests compare counts, contents and capacities
 * without rendering, then put a node in a running scene, draw a frame and read pixels back. The
 * free functions tested last skip the scene: their fixture loads the matrices and blend state
 * itself, and pixels are read straight after the call.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/DrawPrimitives.h"
#include "ember/scene/Scene.h"
#include "support/OffscreenStage.h"
#include "support/Colours.h"

using namespace ember;
using testing_support::rgbaNear;

namespace {

using Rgba = std::array<uint8_t, 4>;

const Rgba kClear = {0, 0, 0, 255}; // the director's clear
using testing_support::kRed;
using testing_support::kGreen;
using testing_support::kBlue;

const Color4F kRedF(1, 0, 0, 1);
const Color4F kGreenF(0, 1, 0, 1);
const Color4F kBlueF(0, 0, 1, 1);

class DrawNodeTest : public testing_support::OffscreenStage {
protected:
    DrawNodeTest() : OffscreenStage(64, 48) {}

    // Runs a scene holding the node and draws one frame.
    void show(Node* node) {
        // Starts the director, so it serves for a test's first frame. Later changes to the node
        // need just another frame(), as the scene goes on holding it.
        Scene* scene = Scene::create();
        scene->addChild(node);
        director->runWithScene(scene);
        frame();
    }
    // The counts cover the latest frame and don't add up over frames.
    int64_t drawnBatches() const { return director->getRenderer()->getDrawnBatches(); }
    int64_t drawnVertices() const { return director->getRenderer()->getDrawnVertices(); }
};

// Both outlines run counter-clockwise. The border test relies on that, because the direction
// decides which side the extrusion points to.
const Vec2 kTriangle[] = {{0, 0}, {10, 0}, {0, 10}};
const Vec2 kSquare[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};

TEST_F(DrawNodeTest, EachShapeAddsItsVertices) {
    // A polygon of n corners is filled by n - 2 triangles, and a visible border adds six vertices
    // per edge: the bordered triangle has 3 + 3 * 6 = 21, the square 6 + 4 * 6 = 30. Outlines cost
    // two vertices per segment, so an open path of four points has 3 * 2 = 6. A closed path of one
    // point still makes a segment, from the point to itself.
    struct Case {
        const char* name;
        std::function<void(DrawNode*)> draw;
        int triangles;
        int lines;
        int points;
    };
    const Case cases[] = {
        {"polygon without border", [](DrawNode* n) { n->drawPolygon(kTriangle, 3, kRedF, 0, kBlueF); }, 3, 0, 0},
        {"polygon with border", [](DrawNode* n) { n->drawPolygon(kTriangle, 3, kRedF, 1, kBlueF); }, 21, 0, 0},
        {"transparent border", [](DrawNode* n) { n->drawPolygon(kTriangle, 3, kRedF, 8, Color4F(0, 0, 1, 0)); }, 3, 0,
         0},
        {"square with border", [](DrawNode* n) { n->drawPolygon(kSquare, 4, kRedF, 1, kBlueF); }, 30, 0, 0},
        {"two corners enclose nothing", [](DrawNode* n) { n->drawPolygon(kSquare, 2, kRedF, 1, kBlueF); }, 0, 0, 0},
        {"one corner", [](DrawNode* n) { n->drawPolygon(kSquare, 1, kRedF, 0, kBlueF); }, 0, 0, 0},
        {"solid rect", [](DrawNode* n) { n->drawSolidRect(Vec2(1, 1), Vec2(5, 5), kRedF); }, 6, 0, 0},
        {"rect outline", [](DrawNode* n) { n->drawRect(Vec2(1, 1), Vec2(5, 5), kRedF); }, 0, 8, 0},
        {"closed poly", [](DrawNode* n) { n->drawPoly(kSquare, 4, true, kRedF); }, 0, 8, 0},
        {"open poly", [](DrawNode* n) { n->drawPoly(kSquare, 4, false, kRedF); }, 0, 6, 0},
        {"closed poly of one point", [](DrawNode* n) { n->drawPoly(kSquare, 1, true, kRedF); }, 0, 2, 0},
        {"poly of no points", [](DrawNode* n) { n->drawPoly(kSquare, 0, true, kRedF); }, 0, 0, 0},
        {"line", [](DrawNode* n) { n->drawLine(Vec2(0, 0), Vec2(3, 3), kRedF); }, 0, 2, 0},
        {"point", [](DrawNode* n) { n->drawPoint(Vec2(2, 2), 4, kRedF); }, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // A new node per case, since counts add up over the shapes drawn into one node.
        DrawNode* node = DrawNode::create(2);
        c.draw(node);
        EXPECT_EQ(node->getBufferCount(), c.triangles) << c.name;
        EXPECT_EQ(node->getLineBufferCount(), c.lines) << c.name;
        EXPECT_EQ(node->getPointBufferCount(), c.points) << c.name;
    }
}

TEST_F(DrawNodeTest, VerticesCarryPositionsColoursAndTheirExtraCoordinate) {
    DrawNode* node = DrawNode::create(2);
    node->drawPoint(Vec2(3, 4), 6, Color4F(1, 0.5f, 0, 1));
    const TexturedVertex2D& point = node->getPointBuffer()[0];
    EXPECT_EQ(point.position, Vec2(3, 4));
    // Half of 255 is 127.5; the conversion to a byte drops the fraction.
    EXPECT_EQ(point.color, Color4B(255, 127, 0, 255));
    EXPECT_FLOAT_EQ(point.texCoord.u, 6); // the point size rides in u

    node->drawRect(Vec2(1, 2), Vec2(5, 7), kRedF);
    // The edges are separate pairs of endpoints, so a corner appears as the end of one and the
    // start of the next. They begin at index 0 because the point above went to its own buffer.
    const std::vector<Vec2> expected = {{1, 2}, {5, 2}, {5, 2}, {5, 7}, {5, 7}, {1, 7}, {1, 7}, {1, 2}};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(node->getLineBuffer()[i].position, expected[i]) << i;

    // The border of a unit-width square straddles its edges: corners move by (±1, ±1),
    // and the extrusion normals ride in the texture coordinates with opposite signs.
    DrawNode* bordered = DrawNode::create(2);
    bordered->drawPolygon(kSquare, 4, kRedF, 1, kBlueF);
    const TexturedVertex2D* border = bordered->getBuffer() + 6; // after the two fill triangles
    // Counter-clockwise, the extrusion offset points inwards, so "inner" lies outside.
    EXPECT_EQ(border[0].position, Vec2(-1, -1));
    // Entries 0 and 4 belong to the same corner (0, 0), moved by the border width in opposite
    // directions.
    EXPECT_EQ(border[4].position, Vec2(1, 1));
    EXPECT_EQ(border[0].color, Color4B(0, 0, 255, 255));
    EXPECT_FLOAT_EQ(border[0].texCoord.u, -border[4].texCoord.u);
    EXPECT_FLOAT_EQ(border[0].texCoord.v, -border[4].texCoord.v);
    EXPECT_FLOAT_EQ(bordered->getBuffer()[0].texCoord.u, 0); // fill vertices carry no normal
}

TEST_F(DrawNodeTest, BuffersGrowByDoublingAndClearKeepsThem) {
    DrawNode* node = DrawNode::create(2);
    EXPECT_EQ(node->getBufferCapacity(), 512);
    EXPECT_EQ(node->getPointBufferCapacity(), 64);
    EXPECT_EQ(node->getLineBufferCapacity(), 256);

    // 170 triangles fill 510 of 512 places, so the next one can't fit and forces the growth.
    for (int i = 0; i < 170; ++i) node->drawPolygon(kTriangle, 3, kRedF, 0, kBlueF);
    EXPECT_EQ(node->getBufferCount(), 510);
    EXPECT_EQ(node->getBufferCapacity(), 512);
    node->drawPolygon(kTriangle, 3, kRedF, 0, kBlueF); // vertex 513
    EXPECT_EQ(node->getBufferCapacity(), 1024);
    // Triangle 171 takes indices 510 to 512; its last corner is the first vertex beyond the old
    // capacity.
    EXPECT_EQ(node->getBuffer()[512].position, kTriangle[2]);

    // More than the capacity at once still fits.
    for (int i = 0; i < 65; ++i) node->drawPoint(Vec2(1, 1), 1, kRedF);
    EXPECT_EQ(node->getPointBufferCapacity(), 128);

    // A width other than the initial 2 shows that clear() resets it, though it leaves the grown
    // buffers allocated.
    node->setLineWidth(5);
    node->clear();
    EXPECT_EQ(node->getBufferCount(), 0);
    EXPECT_EQ(node->getPointBufferCount(), 0);
    EXPECT_EQ(node->getLineBufferCount(), 0);
    EXPECT_EQ(node->getBufferCapacity(), 1024);
    EXPECT_FLOAT_EQ(node->getLineWidth(), 2);
}

TEST_F(DrawNodeTest, QueuesOneDrawPerNonEmptyBuffer) {
    DrawNode* node = DrawNode::create(2);
    show(node);
    EXPECT_EQ(drawnBatches(), 0);

    node->drawSolidRect(Vec2(2, 2), Vec2(10, 10), kRedF);
    node->drawSolidRect(Vec2(12, 2), Vec2(20, 10), kRedF);
    node->drawLine(Vec2(30, 5), Vec2(40, 5), kGreenF);
    node->drawPoint(Vec2(50, 5), 3, kBlueF);
    frame();
    // The two rectangles share the triangle buffer and so one batch; the line and the point take
    // one each.
    EXPECT_EQ(drawnBatches(), 3);
    EXPECT_EQ(drawnVertices(), 12 + 2 + 1);

    node->clear();
    frame();
    EXPECT_EQ(drawnBatches(), 0);
    EXPECT_TRUE(rgbaNear(pixelAt(6, 6), kClear));
}

TEST_F(DrawNodeTest, DrawsFilledAndBorderedPolygons) {
    DrawNode* node = DrawNode::create(2);
    node->drawSolidRect(Vec2(4, 4), Vec2(20, 20), kRedF);
    const Vec2 box[] = {{30, 10}, {50, 10}, {50, 30}, {30, 30}};
    // A border of 2 reaches two units to either side of an edge: the left one at x = 30 is blue
    // from 28 to 32, and the top one at y = 30 ends at 32, which leaves (40, 34) clear.
    node->drawPolygon(box, 4, kGreenF, 2, kBlueF);
    show(node);

    struct Probe {
        int x, y;
        Rgba expected;
    };
    const Probe probes[] = {
        {12, 12, kRed},   {5, 5, kRed},     {19, 19, kRed},  {2, 12, kClear},
        {22, 12, kClear}, {40, 20, kGreen}, {30, 20, kBlue}, // on the edge
        {28, 20, kBlue},                                     // the outer half of the border
        {31, 20, kBlue},                                     // the inner half
        {40, 34, kClear},
    };
    for (const Probe& p : probes) EXPECT_TRUE(rgbaNear(pixelAt(p.x, p.y), p.expected)) << p.x << "," << p.y;
}

TEST_F(DrawNodeTest, DrawsLinesAndPointsOnTheNextFrame) {
    DrawNode* node = DrawNode::create(2);
    show(node);
    // Half coordinates run the lines through pixel centres, so the probed pixels don't hang on
    // rounding.
    const Vec2 path[] = {{10.5f, 10.5f}, {50.5f, 10.5f}, {50.5f, 40.5f}};
    node->drawPoly(path, 3, false, kGreenF);
    // Size 5 around (20.5, 30.5) covers x from 18 to 23, so pixel 21 is inside and 25 outside.
    node->drawPoint(Vec2(20.5f, 30.5f), 5, kRedF);
    frame();

    EXPECT_TRUE(rgbaNear(pixelAt(30, 10), kGreen, 8));
    EXPECT_TRUE(rgbaNear(pixelAt(50, 25), kGreen, 8));
    EXPECT_TRUE(rgbaNear(pixelAt(30, 25), kClear)); // open: no closing segment
    EXPECT_TRUE(rgbaNear(pixelAt(20, 30), kRed));
    EXPECT_TRUE(rgbaNear(pixelAt(21, 31), kRed));
    EXPECT_TRUE(rgbaNear(pixelAt(25, 30), kClear));

    node->clear();
    // At x = 30.5 the closing segment is at y = 10.5 + 20 * 30 / 40 = 25.5, the centre of the
    // probed pixel.
    node->drawPoly(path, 3, true, kGreenF);
    frame();
    EXPECT_TRUE(rgbaNear(pixelAt(30, 25), kGreen, 8)); // the closing diagonal (10,10)-(50,40)
    EXPECT_TRUE(rgbaNear(pixelAt(20, 30), kClear));
}

TEST_F(DrawNodeTest, OpacityScalesThePremultipliedColour) {
    DrawNode* node = DrawNode::create(2);
    node->drawSolidRect(Vec2(0, 0), Vec2(64, 48), kRedF);
    node->setOpacity(128);
    show(node);
    // Red is 255 * 128 / 255 = 128. Alpha comes back to 255, 128 from the source plus 127 left of
    // the background, because the source isn't multiplied by its alpha a second time.
    EXPECT_TRUE(rgbaNear(pixelAt(10, 10), {128, 0, 0, 255}));
}

// The immediate facility draws at once, outside any command.
class DrawPrimitivesTest : public testing_support::OffscreenStage {
protected:
    DrawPrimitivesTest() : OffscreenStage(64, 48) {}
    void SetUp() override {
        // The base has to prepare the director before the lines below use it; the macro leaves
        // SetUp at once if that failed.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        Mat4 ortho;
        // One unit is one pixel of the stage.
        Mat4::createOrthographicOffCenter(0, 64, 0, 48, -1, 1, &ortho);
        director->loadMatrix(MatrixStackType::PROJECTION, ortho);
        director->loadIdentityMatrix(MatrixStackType::MODELVIEW);
        glStateBlendFunc(GL_ONE, GL_ZERO);
    }
};

TEST_F(DrawPrimitivesTest, DrawsAStripOrALoopInTheCurrentColour) {
    const Vec2 path[] = {{10.5f, 10.5f}, {50.5f, 10.5f}, {50.5f, 40.5f}};
    for (bool closed : {false, true}) {
        // Cleared to zero alpha, unlike kClear, so the background expected below is {0, 0, 0, 0}.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Renderer* renderer = director->getRenderer();
        renderer->clearDrawStats();
        setDrawColor4F(0, 0, 1, 1);
        drawPoly(path, 3, closed);
        EXPECT_EQ(renderer->getDrawnBatches(), 1);
        // A strip or loop shares its corners: three vertices open or closed, where a DrawNode
        // would use 4 or 6.
        EXPECT_EQ(renderer->getDrawnVertices(), 3);
        EXPECT_TRUE(rgbaNear(pixelAt(30, 10), kBlue, 8)) << closed;
        EXPECT_TRUE(rgbaNear(pixelAt(50, 25), kBlue, 8)) << closed;
        EXPECT_TRUE(rgbaNear(pixelAt(30, 25), closed ? kBlue : Rgba{0, 0, 0, 0}, 8)) << closed;
    }
    // Freed, the program is fetched again on the next use.
    freeDrawPrimitives();
    glClear(GL_COLOR_BUFFER_BIT);
    // The colour isn't set again, so blue also has to survive the freeing.
    drawPoly(path, 2, false);
    EXPECT_TRUE(rgbaNear(pixelAt(30, 10), kBlue, 8));
    // The draw colour lives outside the fixture and would carry over to later tests.
    setDrawColor4F(1, 1, 1, 1);
}

} // namespace
