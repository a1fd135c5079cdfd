#include <gtest/gtest.h>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"
#include "ember/scene/Scene.h"
#include "support/OffscreenStage.h"

using namespace ember;
using particles_test::fixed;

namespace {
class ParticleSceneTest : public testing_support::OffscreenStage {};
} // namespace

// The whole path: the director's frames run the technique's scheduled update and the scene's
// camera pass draws it.
TEST_F(ParticleSceneTest, ARunningSystemUpdatesAndDrawsThroughTheDirector) {
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    auto* system = PSParticleSystem3D::create();
    auto* technique = PSParticleSystem3D::create();
    system->addChild(technique);
    scene->addChild(system);
    technique->setParticleQuota(1);
    auto* emitter = PSPointEmitter::create();
    emitter->setEmitterPosition(Vec3(32, 24, 0));
    emitter->setDynVelocity(fixed(0.0f));
    emitter->setDynEmissionRate(fixed(100.0f));
    emitter->setDynParticleAllDimensions(fixed(12.0f));
    emitter->setParticleColor(Vec4(1, 0, 0, 1));
    technique->addEmitter(emitter);
    technique->setRender(PSParticle3DQuadRender::create());
    system->startParticleSystem();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(technique->getAliveParticleCount(), 1);
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(32, 24), {255, 0, 0, 255}));
    EXPECT_FALSE(testing_support::rgbaNear(pixelAt(50, 24), {255, 0, 0, 255}));
    // Stopped, the technique lets its particle live out and then takes its update off.
    system->stopParticleSystem();
    EXPECT_EQ(technique->getAliveParticleCount(), 1);
}
