/*
 * Draws techniques into a 32 x 32 view and compares single pixels, draw counts and buffer sizes
 * for the quad, box, sphere and model renders. Each drawing test sets a render, places still
 * particles at known points, updates once to emit them and then draws. World points equal pixels,
 * so the edges of a shape follow directly from a particle's position and size.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSParticle3DBoxRender.h"
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"
#include "ember/particles3d/runtime/PSParticle3DModelRender.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "scene/DrawFixture.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

#include <fstream>

using namespace ember;
using draw_test::near;
using draw_test::Rgba;
using particles_test::fixed;

namespace {

const Rgba kClear{0, 0, 0, 0};

// A technique drawn on its own into the 32 x 32 view; world points are pixels.
class ParticleDrawFixture : public draw_test::DrawFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawFixture::SetUp());
        // Depth values left by an earlier test could hide what this one draws.
        glClear(GL_DEPTH_BUFFER_BIT);
        technique = PSParticleSystem3D::create();
        technique->retain();
        technique->setParticleQuota(8);
    }
    void TearDown() override {
        // Gives back the reference taken in SetUp() before the base class takes down the drawing
        // environment.
        technique->release();
        DrawFixture::TearDown();
    }
    // Still particles of the given size and colour at the listed points.
    PSPositionEmitter* placeParticles(const std::vector<Vec3>& points, float size, const Vec4& color) {
        auto* emitter = PSPositionEmitter::create();
        emitter->setRandomized(false);
        for (const Vec3& p : points) emitter->addPosition(p);
        // The rate asks for 100 particles in the single 0.1 s update of run(), more than the short
        // lists need; each point gets one particle and emission ends with the list. Longer lists
        // need a higher rate and quota.
        emitter->setDynEmissionRate(fixed(1000.0f));
        emitter->setDynVelocity(fixed(0.0f));
        emitter->setDynParticleAllDimensions(fixed(size));
        emitter->setParticleColor(color);
        technique->addEmitter(emitter);
        return emitter;
    }
    void run() {
        technique->startParticleSystem();
        technique->update(0.1f);
    }
    PSParticleSystem3D* technique = nullptr;
};

} // namespace

TEST_F(ParticleDrawFixture, BillboardsDrawOneQuadPerParticle) {
    auto* render = PSParticle3DQuadRender::create();
    technique->setRender(render);
    // Nothing alive: no command, no buffers.
    EXPECT_EQ(drawFrame(technique), 0);
    EXPECT_TRUE(render->getVertexBuffers().empty());
    placeParticles({Vec3(8, 8, 0), Vec3(24, 24, 0)}, 6.0f, Vec4(1, 0, 0, 1));
    run();
    EXPECT_EQ(drawFrame(technique), 1);
    EXPECT_TRUE(near(pixel(8, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(24, 24), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(16, 16), kClear));
    // A size of 6 around 8 covers 5 to 11, so 12 is just outside.
    EXPECT_TRUE(near(pixel(12, 8), kClear));
    ASSERT_EQ(render->getVertexBuffers().size(), 1u);
    // The buffer is sized for the quota of 8 particles with 4 corners each, not for the 2 alive.
    EXPECT_EQ(render->getVertexBuffers()[0]->getVertexNumber(), 8 * 4);
}

TEST_F(ParticleDrawFixture, BillboardOriginBottomLeftAnchorsTheCorner) {
    auto* render = PSParticle3DQuadRender::create();
    render->setOrigin(PSParticle3DQuadRender::BOTTOM_LEFT);
    technique->setRender(render);
    placeParticles({Vec3(10, 10, 0)}, 8.0f, Vec4(0, 1, 0, 1));
    run();
    drawFrame(technique);
    // With its corner at 10 the quad spans 10 to 18, where a centred one would span 6 to 14 and
    // cover pixel 8.
    EXPECT_TRUE(near(pixel(11, 11), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(17, 17), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(8, 8), kClear));
    EXPECT_TRUE(near(pixel(19, 12), kClear));
}

TEST_F(ParticleDrawFixture, BillboardSamplesItsAtlasCell) {
    // Two cells side by side: blue, then yellow.
    std::string path = testing_support::makeTempDir("particles3d-atlas") + "/atlas.png";
    image_fixtures::Bytes png = image_fixtures::png(2, 1, 6, 8, {0, 0, 255, 255, 255, 255, 0, 255});
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the render loads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    auto* render = PSParticle3DQuadRender::create(path);
    ASSERT_NE(render->getTexture(), nullptr);
    technique->setRender(render);
    render->setTextureCoordsColumns(2);
    auto* emitter = placeParticles({Vec3(16, 16, 0)}, 12.0f, Vec4(1, 1, 1, 1));
    emitter->setParticleTextureCoords(1);
    run();
    drawFrame(technique);
    EXPECT_TRUE(near(pixel(16, 16), {255, 255, 0, 255}));
    PSParticle3D* particle = static_cast<PSParticle3D*>(technique->getParticlePool().getActiveDataList().front());
    EXPECT_FLOAT_EQ(particle->lb_uv.x, 0.5f);
    EXPECT_FLOAT_EQ(particle->rt_uv.x, 1.0f);
    auto* grid = PSParticle3DQuadRender::create();
    grid->setTextureCoordsRows(4);
    grid->setTextureCoordsColumns(4);
    // Cell 5 of a 4 x 4 grid is column 1, row 1, counted from 0. Columns give u from 0.25 to 0.5;
    // rows count from the top while v grows upwards, so v runs from 0.5 to 0.75.
    particle->textureCoordsCurrent = 5;
    grid->updateTextureCoords(particle);
    EXPECT_FLOAT_EQ(particle->lb_uv.x, 0.25f);
    EXPECT_FLOAT_EQ(particle->rt_uv.x, 0.5f);
    EXPECT_FLOAT_EQ(particle->lb_uv.y, 0.5f);
    EXPECT_FLOAT_EQ(particle->rt_uv.y, 0.75f);
}

TEST_F(ParticleDrawFixture, BoxRenderDrawsAxisAlignedBoxes) {
    auto* render = PSParticle3DBoxRender::create();
    technique->setRender(render);
    placeParticles({Vec3(16, 16, 0)}, 10.0f, Vec4(0, 0, 1, 1));
    run();
    // A quarter turn maps the square outline from 11 to 21 onto itself, so the same pixels have to
    // be covered.
    static_cast<PSParticle3D*>(technique->getParticlePool().getActiveDataList().front())->zRotation = 1.5707964f;
    EXPECT_EQ(drawFrame(technique), 1);
    EXPECT_TRUE(near(pixel(12, 12), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(20, 20), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(23, 16), kClear));
    PSParticle3DBoxRender* copy = render->clone();
    EXPECT_EQ(copy->getTextureFile(), render->getTextureFile());
}

TEST_F(ParticleDrawFixture, SphereRenderWithTheDefaultQuotaDrawsPastTheSixteenBitRange) {
    technique->setParticleQuota(500);
    auto* render = PSSphereRender::create();
    technique->setRender(render);
    // 299 spheres out of view, then one in the middle: it lies in the second batch.
    std::vector<Vec3> points(299, Vec3(-100, -100, 0));
    points.push_back(Vec3(16, 16, 0));
    auto* emitter = placeParticles(points, 12.0f, Vec4(1, 0, 1, 1));
    // 4000 per second over 0.1 s is enough for all 300 points; the default of 1000 would stop at
    // 100.
    emitter->setDynEmissionRate(fixed(4000.0f));
    run();
    ASSERT_EQ(technique->getAliveParticleCount(), 300);
    EXPECT_EQ(drawFrame(technique), 2);
    // Buffers are made for the quota and draws for the live particles: 500 spheres take three
    // batches, 300 take two. A batch thus holds between 167 and 249 spheres.
    EXPECT_EQ(render->getVertexBuffers().size(), 3u);
    EXPECT_TRUE(near(pixel(16, 16), {255, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(20, 16), {255, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(16, 23), kClear));
    // This pixel is 5 off in both directions, about 7 from the centre, so a sphere of radius 6
    // leaves it clear where a box would cover it.
    EXPECT_TRUE(near(pixel(21, 21), kClear));
}

TEST_F(ParticleDrawFixture, ModelRenderScalesOneModelPerParticleAndKeepsFlatAxes) {
    // A flat unit square as a model file.
    std::string path = testing_support::makeTempDir("particles3d-model") + "/square.obj";
    std::ofstream(path) << "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nf 1 2 3\nf 1 3 4\n";
    auto* missing = PSParticle3DModelRender::create("absent.e3b");
    technique->setRender(missing);
    placeParticles({Vec3(10, 10, 0), Vec3(24, 24, 0)}, 1.0f, Vec4(1, 1, 1, 1));
    run();
    // Width and height are set apart so that stretching shows: around 10, 10 the square has to
    // cover 6 to 14 across and 8 to 12 upwards.
    for (Particle3D* p : technique->getParticlePool().getActiveDataList()) {
        p->width = 8.0f;
        p->height = 4.0f;
    }
    drawFrame(technique);
    EXPECT_FALSE(missing->isVisible());

    auto* render = PSParticle3DModelRender::create(path);
    technique->setRender(render);
    drawFrame(technique);
    // One sprite is kept for each of the 8 particles the quota allows, although 2 are alive.
    EXPECT_EQ(render->getSprites().size(), 8u);
    // The model has no depth. Scaling a particle's size by the model's size must therefore not
    // divide by this zero.
    EXPECT_EQ(render->getSpriteSize(), Vec3(1, 1, 0));
    EXPECT_TRUE(near(pixel(7, 10), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(13, 11), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(10, 13), kClear));
    EXPECT_TRUE(near(pixel(24, 24), {255, 255, 255, 255}));
    EXPECT_TRUE(near(pixel(17, 17), kClear));
    render->reset();
    EXPECT_TRUE(render->getSprites().empty());
}

TEST_F(ParticleDrawFixture, ClonedBillboardsKeepTheirSettingsAndOwnTheirBuffers) {
    auto* render = PSParticle3DQuadRender::create();
    render->setRenderType("Billboard");
    render->setType(PSParticle3DQuadRender::PERPENDICULAR_SELF);
    render->setOrigin(PSParticle3DQuadRender::TOP_RIGHT);
    render->setTextureCoordsRows(2);
    render->setVisible(false);
    render->setDepthWrite(true);
    PSParticle3DQuadRender* copy = render->clone();
    EXPECT_EQ(copy->getRenderType(), "Billboard");
    EXPECT_EQ(copy->getType(), PSParticle3DQuadRender::PERPENDICULAR_SELF);
    EXPECT_EQ(copy->getOrigin(), PSParticle3DQuadRender::TOP_RIGHT);
    EXPECT_EQ(copy->getTextureCoordsRows(), 2);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_TRUE(copy->_depthWrite);
    EXPECT_FALSE(copy->isSkipRotationOffset());
    // A shared state block would let a change of type or culling on one render alter the other.
    EXPECT_NE(copy->getOwnStateBlock(), render->getOwnStateBlock());
    EXPECT_FALSE(copy->getOwnStateBlock()->isCullFace());
    // Perpendicular quads are seen from both sides; the others cull their backs.
    EXPECT_FALSE(render->getOwnStateBlock()->isCullFace());
    render->setType(PSParticle3DQuadRender::POINT);
    EXPECT_TRUE(render->getOwnStateBlock()->isCullFace());
}
