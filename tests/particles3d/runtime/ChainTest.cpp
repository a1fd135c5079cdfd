/*
 * Draws billboard chains, ribbon trails and beams into a small off-screen target and checks single
 * pixels, alongside direct checks of the ring buffer that stores chain elements. The fixture owns
 * a holder node with one particle technique under it. Each drawing test configures a chain or a
 * renderer, advances time, passes a node to drawThroughCamera and then reads pixels, so one world
 * unit on the z = 0 plane equals one pixel. Renderers attached to the technique get their elements
 * from its particles, while bare chains are filled by hand and drawn through a small wrapper node.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSBeamRender.h"
#include "ember/particles3d/runtime/PSBillboardChain.h"
#include "ember/particles3d/runtime/PSRibbonTrail.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Node.h"
#include "ember/scene/Scene.h"
#include "scene/DrawFixture.h"

using namespace ember;
using draw_test::near;
using draw_test::Rgba;
using particles_test::fixed;

namespace {

using Element = PSBillboardChain::Element;
// Builds an element on the z = 0 plane, the plane drawThroughCamera maps onto pixels, so x and y
// can be read as pixel coordinates and width as a pixel thickness.
Element at(float x, float y, float width = 4.0f, Vec4 colour = Vec4(1, 0, 0, 1)) {
    return Element(Vec3(x, y, 0), width, 0.0f, colour, Quaternion());
}

class ChainDrawFixture : public draw_test::DrawFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function. The macro makes this
        // one stop too, so nothing below runs without a working GL context.
        ASSERT_NO_FATAL_FAILURE(DrawFixture::SetUp());
        glClear(GL_DEPTH_BUFFER_BIT);
        holder = Node::create();
        // create() hands back an autoreleased node. The fixture keeps its own reference, paired
        // with the release in TearDown, because the tests add the holder to short-lived scenes and
        // take it out again.
        holder->retain();
        technique = PSParticleSystem3D::create();
        holder->addChild(technique);
        technique->setParticleQuota(4);
    }
    void TearDown() override {
        holder->release();
        DrawFixture::TearDown();
    }
    // Draws the node through a camera above the view's centre whose z = 0 plane spans the
    // 32 x 32 pixels, so that strips face it.
    void drawThroughCamera(Node* node) {
        // The default viewport is static state shared with other tests, so it is saved here and
        // put back at the end.
        experimental::Viewport saved = Camera::getDefaultViewport();
        Camera::setDefaultViewport(experimental::Viewport(0, 0, kSize, kSize));
        Scene* scene = Scene::create();
        // Hides the scene's own camera so that the node is drawn through the perspective camera
        // alone.
        if (Camera* fallback = scene->getDefaultCamera()) fallback->setVisible(false);
        Camera* camera = Camera::createPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
        camera->setCameraFlag(1);
        // With a 60 degree field of view, half the visible height at distance d is d x tan(30).
        // For d = 16 x sqrt(3) that gives 16, so the view spans 0 to 32 around the centre (16,
        // 16).
        camera->setPosition3D(Vec3(16, 16, 16.0f * std::sqrt(3.0f)));
        camera->lookAt(Vec3(16, 16, 0));
        scene->addChild(camera);
        camera->setScene(scene);
        scene->addChild(node);
        scene->render(renderer(), Mat4::IDENTITY, nullptr);
        // The node must leave this scene because a node has one parent and the caller may draw it
        // again in a new scene on the next frame. Passing false detaches it without cleaning it
        // up.
        node->removeFromParentAndCleanup(false);
        camera->setScene(nullptr);
        Camera::setDefaultViewport(saved);
    }
    // Adds an emitter that sends green particles along +x. The fixed angle of 0 removes the random
    // spread, so a particle's path is known exactly. The returned pointer lets a test override
    // these settings before it starts the system.
    PSPointEmitter* emitter(const Vec3& position, float speed, float rate = 10.0f) {
        auto* e = PSPointEmitter::create();
        e->setEmitterPosition(position);
        e->setDynAngle(fixed(0.0f));
        e->setDynVelocity(fixed(speed));
        e->setDynEmissionRate(fixed(rate));
        e->setParticleDirection(Vec3(1, 0, 0));
        e->setParticleColor(Vec4(0, 1, 0, 1));
        technique->addEmitter(e);
        return e;
    }
    Node* holder = nullptr;
    PSParticleSystem3D* technique = nullptr;
};

} // namespace

TEST(BillboardChainTest, RingBufferKeepsTheNewestElements) {
    Director::getInstance();
    PSBillboardChain chain("chain", "", 3, 2);
    EXPECT_EQ(chain.getNumChainElements(0), 0u);
    // Four elements go into three slots. Index 0 is the newest element, so x = 3, 2, 1 remain and
    // x = 0 has been overwritten.
    for (int i = 0; i < 4; ++i) chain.addChainElement(0, at(static_cast<float>(i), 0));
    EXPECT_EQ(chain.getNumChainElements(0), 3u);
    EXPECT_FLOAT_EQ(chain.getChainElement(0, 0).position.x, 3.0f);
    EXPECT_FLOAT_EQ(chain.getChainElement(0, 2).position.x, 1.0f);
    chain.removeChainElement(0);
    EXPECT_EQ(chain.getNumChainElements(0), 2u);
    // Changing the number of chains empties them, including chain 0, which still held two
    // elements.
    chain.setNumberOfChains(3);
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(chain.getNumChainElements(c), 0u);
    // Fewer than two element slots are raised to two: no empty ring to index into.
    chain.setMaxChainElements(0);
    EXPECT_EQ(chain.getMaxChainElements(), 2u);
    chain.addChainElement(1, at(1, 1));
    // Index 5 lies past the two slots of chain 1. The write must not spill into the neighbouring
    // chain 2, whose first slot still reads 0.
    chain.updateChainElement(1, 5, at(2, 2));
    EXPECT_FLOAT_EQ(chain.getChainElement(2, 0).position.x, 0.0f);
    PSBillboardChain tiny("tiny", "", 1, 1);
    EXPECT_EQ(tiny.getMaxChainElements(), 2u);
}

TEST_F(ChainDrawFixture, ChainDrawsAStripThroughItsElementsAndNothingForOneElement) {
    PSBillboardChain chain("chain", "", 4, 2);
    chain.setUseTextureCoords(false);
    chain.setDepthTest(false);
    chain.addChainElement(0, at(4, 16, 6));
    chain.addChainElement(0, at(16, 16, 6));
    chain.addChainElement(0, at(28, 16, 6));
    // A single element spans no segment. It is blue and 30 wide, so if it were drawn it would be
    // plain to see at (16, 4).
    chain.addChainElement(1, at(16, 4, 30, Vec4(0, 0, 1, 1)));
    // The chain drawn as the technique's own renderer would be, inside a camera pass.
    struct ChainNode : Node {
        PSBillboardChain* chain;
        ParticleSystem3D* system;
        void draw(Renderer* r, const Mat4& t, uint32_t) override { chain->render(r, t, system); }
    };
    // An object made with new starts with one reference, owned by the test. The release after
    // drawing gives it up, while the chain itself lives on the stack and outlasts the node.
    auto* node = new ChainNode();
    node->init();
    node->chain = &chain;
    node->system = technique;
    drawThroughCamera(node);
    node->release();
    EXPECT_TRUE(near(pixel(8, 16), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(24, 17), {255, 0, 0, 255}));
    // The strip is 6 wide around y = 16 and so covers y from 13 to 19, which leaves y = 22 empty.
    EXPECT_TRUE(near(pixel(16, 22), {0, 0, 0, 0}));
    EXPECT_TRUE(near(pixel(16, 4), {0, 0, 0, 0}));
    // Each slot takes two vertices, so chain 0 with its 4 slots owns vertices 0 to 7 and chain 1
    // owns 8 to 15. The undrawn chain must leave its range zeroed.
    for (size_t v = 8; v < 16; ++v) {
        EXPECT_EQ(chain.getVertices()[v].position, Vec3()) << v;
        EXPECT_EQ(chain.getVertices()[v].uv.x, 0.0f);
    }
}

TEST_F(ChainDrawFixture, ChainsBeyondSixteenBitIndicesDrawInBatches) {
    // Each chain takes 1,000 x 2 = 2,000 vertices, and 16-bit indices reach 65,536 of them, so 32
    // whole chains fit in a batch and the other 8 need a second one. Chain 35 starts at vertex
    // 70,000, which a 16-bit index could only reach by wrapping.
    PSBillboardChain chain("chain", "", 1000, 40);
    chain.setUseTextureCoords(false);
    // Chain 35 lies in the second batch (32 chains of 1,000 slots fill the first).
    chain.addChainElement(35, at(4, 16, 6, Vec4(0, 1, 0, 1)));
    chain.addChainElement(35, at(28, 16, 6, Vec4(0, 1, 0, 1)));
    struct ChainNode : Node {
        PSBillboardChain* chain;
        ParticleSystem3D* system;
        void draw(Renderer* r, const Mat4& t, uint32_t) override { chain->render(r, t, system); }
    };
    auto* node = new ChainNode();
    node->init();
    node->chain = &chain;
    node->system = technique;
    drawThroughCamera(node);
    node->release();
    EXPECT_EQ(chain.getBatchCount(), 2u);
    EXPECT_TRUE(near(pixel(16, 16), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(16, 24), {0, 0, 0, 0}));
}

TEST_F(ChainDrawFixture, RibbonTrailKeepsItsLengthBehindTheNode) {
    PSRibbonTrail trail("trail", "", 5, 1);
    trail.setTrailLength(5.0f); // element length 1
    Node* node = Node::create();
    trail.addNode(node);
    trail.update(0.1f);
    EXPECT_EQ(trail.getNumChainElements(0), 2u);
    // The head moves 2.5 in one update, more than two element lengths. The trail has to leave
    // fixed points at 1 and 2 on the way and end with the head at 2.5, instead of stretching one
    // long segment.
    node->setPosition3D(Vec3(2.5f, 0, 0));
    trail.update(0.1f);
    ASSERT_EQ(trail.getNumChainElements(0), 4u);
    const float expected[] = {2.5f, 2.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(trail.getChainElement(0, i).position.x, expected[i], 1e-5) << i;
    // Full: the tail is pulled along as the head advances, keeping the visible length.
    for (float x : {3.5f, 3.8f}) {
        node->setPosition3D(Vec3(x, 0, 0));
        trail.update(0.1f);
        ASSERT_EQ(trail.getNumChainElements(0), 5u);
        // With the head at 3.5 and fixed points at 3, 2 and 1, a length of 3 puts the tail at 0.5.
        // At 3.8 the tail has moved to 0.8. The first and last gaps together make up one element
        // length.
        float length = trail.getChainElement(0, 0).position.x - trail.getChainElement(0, 4).position.x;
        EXPECT_NEAR(length, 3.0f, 1e-4) << x;
    }
    // A zero length leaves the head following the node instead of looping forever.
    trail.setTrailLength(0.0f);
    node->setPosition3D(Vec3(9.0f, 0, 0));
    trail.update(0.1f);
    EXPECT_FLOAT_EQ(trail.getChainElement(0, 0).position.x, 9.0f);
    // Removing a node must also empty the chain that followed it, or its last strip would stay on
    // screen.
    trail.removeNode(node);
    EXPECT_EQ(trail.getNumChainElements(0), 0u);
}

TEST_F(ChainDrawFixture, RibbonTrailRenderDrawsBehindMovingParticles) {
    auto* render = PSRibbonTrailRender::create();
    render->setRandomInitialColor(false);
    render->setInitialColor(Vec4(1, 1, 0, 1));
    // With no colour change over time, the trail keeps its full yellow along its length and the
    // pixel checks can compare exact colours.
    render->setColorChange(Vec4(0, 0, 0, 0));
    render->setTrailLength(16.0f);
    render->setTrailWidth(4.0f);
    render->setMaxChainElements(8);
    technique->setRender(render);
    // One particle means one trail, so the pixels below cannot come from a second strip.
    technique->setParticleQuota(1);
    emitter(Vec3(4, 16, 0), 40.0f, 30.0f);
    technique->startParticleSystem();
    for (int frame = 0; frame < 30; ++frame) {
        technique->update(1.0f / 60);
        // Clearing on each frame leaves just the last frame in the target. Without it, strips from
        // earlier frames would still cover x = 5 and the tail check would fail.
        clear();
        drawThroughCamera(holder);
    }
    ASSERT_NE(render->getTrail(), nullptr);
    EXPECT_EQ(render->getTrail()->getNodes().size(), 1u);
    // Half a second at speed 40 takes the particle from x = 4 to a little past 20, so 12 and 20
    // lie on the strip, while the tail has already left x = 5.
    EXPECT_TRUE(near(pixel(20, 16), {255, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(12, 16), {255, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(16, 24), {0, 0, 0, 0}));
    EXPECT_TRUE(near(pixel(5, 16), {0, 0, 0, 0}));
    // A restart unbinds the particles from the records it frees.
    technique->startParticleSystem();
    technique->update(1.0f / 60);
    drawThroughCamera(holder);
    technique->stopParticleSystem();
    technique->setRender(nullptr);
}

TEST_F(ChainDrawFixture, BeamRunsFromTheOriginToEachParticle) {
    auto* render = PSBeamRender::create();
    render->setDeviation(0.0f);
    render->setUseVertexColors(true);
    // The segment count is capped at 100. The drawing part then uses 2, which is enough for a
    // straight beam.
    render->setNumberOfSegments(500);
    EXPECT_EQ(render->getNumberOfSegments(), 100u);
    render->setNumberOfSegments(2);
    technique->setRender(render);
    technique->setDefaultWidth(4.0f);
    auto* e = emitter(Vec3(), 0.0f, 10.0f);
    e->setParticleColor(Vec4(0, 1, 1, 1));
    // Overrides the position given to the helper. With a speed of 0 the particles stay at (30,
    // 30), so the beam runs along the diagonal from the origin.
    e->setEmitterPosition(Vec3(30, 30, 0));
    technique->startParticleSystem();
    technique->update(0.1f);
    // At 10 particles per second each 0.1 s update asks for one, so these four updates fill the
    // quota of 4. The beams lie on top of each other.
    for (int i = 0; i < 3; ++i) technique->update(0.1f);
    drawThroughCamera(holder);
    EXPECT_TRUE(near(pixel(13, 13), {0, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(20, 20), {0, 255, 255, 255}));
    // This point is about 11 units from the diagonal, well outside half the beam width of 2.
    EXPECT_TRUE(near(pixel(24, 8), {0, 0, 0, 0}));
    technique->stopParticleSystem();
}

TEST_F(ChainDrawFixture, BeamsAndTrailsWithoutElementsDrawNothingAndDoNotFail) {
    auto* beam = PSBeamRender::create();
    beam->setMaxChainElements(0);
    technique->setRender(beam);
    emitter(Vec3(30, 30, 0), 0.0f, 10.0f);
    technique->startParticleSystem();
    technique->update(0.2f);
    drawThroughCamera(holder);
    EXPECT_EQ(beam->getChain()->getMaxChainElements(), 2u);
    // (15, 15) is halfway between the origin and the particle, where a beam would show.
    EXPECT_TRUE(near(pixel(15, 15), {0, 0, 0, 0}));

    auto* trail = PSRibbonTrailRender::create();
    trail->setMaxChainElements(1);
    // Replaces the beam while its emitter stays on the technique, so the trail renderer starts
    // with the same particle source.
    technique->setRender(trail);
    technique->startParticleSystem();
    technique->update(0.2f);
    drawThroughCamera(holder);
    technique->update(0.2f);
    ASSERT_NE(trail->getTrail(), nullptr);
    EXPECT_EQ(trail->getTrail()->getMaxChainElements(), 2u);
    EXPECT_GT(trail->getTrail()->getElementLength(), 0.0f);
    technique->stopParticleSystem();
}
