/*
 * Covers the particle system from its parts up: the particle pool, the generic system, dynamic
 * attributes and splines first, then whole techniques stepped frame by frame. In a frame the
 * technique works through its live particles, retires those whose time is up and emits new ones
 * from its pools, up to the quotas. The technique tests therefore first step once to get particles
 * and look at movement, clamping or expiry in later frames. Emission amounts follow from rate
 * times frame time.
 */
#include <gtest/gtest.h>

#include <set>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSSimpleSpline.h"

using namespace ember;
using particles_test::fixed;
using particles_test::ProbeAffector;
using particles_test::TechniqueFixture;

TEST(ParticlePoolTest, RetiringTheVisitedParticleContinuesWithItsSuccessor) {
    ParticlePool pool;
    for (int i = 0; i < 4; ++i) pool.addData(new Particle3D());
    std::vector<Particle3D*> taken;
    for (int i = 0; i < 3; ++i) taken.push_back(pool.createData());
    EXPECT_EQ(pool.freeCount(), 1u);
    std::vector<Particle3D*> seen;
    for (Particle3D* p = pool.getFirst(); p; p = pool.getNext()) {
        seen.push_back(p);
        // Retires the particle just visited, while the loop is running. The first and the last are
        // chosen because removing either could make getNext() skip a particle or run past the end.
        if (p == taken[0] || p == taken[2]) pool.lockLatestData();
    }
    EXPECT_EQ(seen, taken);
    ASSERT_EQ(pool.activeCount(), 1u);
    EXPECT_EQ(pool.getActiveDataList().front(), taken[1]);
    // Retired particles are reused after the ones that were free before.
    EXPECT_NE(pool.createData(), taken[0]);
    EXPECT_EQ(pool.createData(), taken[0]);
    pool.lockAllDatas();
    EXPECT_EQ(pool.activeCount(), 0u);
    EXPECT_EQ(pool.getFirst(), nullptr);
}

namespace {
class PlainSystem : public ParticleSystem3D {
public:
    static PlainSystem* create() {
        auto* s = new PlainSystem();
        s->init();
        s->autorelease();
        return s;
    }
};
class PlainRender : public Particle3DRender {
public:
    void render(Renderer*, const Mat4&, ParticleSystem3D*) override { ++draws; }
    int draws = 0;
};
} // namespace

TEST(GenericParticleSystemTest, AddsOnceAndNeverDrawsWithoutLiveParticles) {
    Director::getInstance();
    PlainSystem* system = PlainSystem::create();
    auto* affector = new Particle3DAffector();
    system->addAffector(affector);
    system->addAffector(affector);
    EXPECT_EQ(system->getAffectors().size(), 1u);
    // One reference belongs to the test, which created the object with new, and one to the system.
    // The repeated add must not take a third.
    EXPECT_EQ(affector->getReferenceCount(), 2u);
    auto* render = new PlainRender();
    system->setRender(render);
    system->setRender(render);
    EXPECT_EQ(render->getReferenceCount(), 2u);
    // Pausing a system that is not running leaves it stopped; likewise, resuming one that already
    // runs changes nothing.
    system->pauseParticleSystem();
    EXPECT_EQ(system->getState(), ParticleSystem3D::State::STOP);
    system->startParticleSystem();
    system->resumeParticleSystem();
    EXPECT_EQ(system->getState(), ParticleSystem3D::State::RUNNING);
    // The null renderer does no harm, as without live particles the render must not be reached.
    system->draw(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(render->draws, 0);
    system->stopParticleSystem();
    affector->release();
    render->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(DynamicAttributeTest, KindsEvaluateAsSpecified) {
    PSDynamicAttributeCurved curve;
    curve.addControlPoint(0, 0);
    curve.addControlPoint(1, 10);
    EXPECT_FLOAT_EQ(curve.getValue(0.5f), 5.0f);
    // The two ends differ: past the last point the curve holds its value, but before the first it
    // extends the first segment, so a slope of 10 gives -10 at -1.
    EXPECT_FLOAT_EQ(curve.getValue(2.0f), 10.0f);
    EXPECT_FLOAT_EQ(curve.getValue(-1.0f), -10.0f);
    PSDynamicAttributeCurved single;
    single.addControlPoint(0.5f, 3);
    EXPECT_FLOAT_EQ(single.getValue(0.0f), 3.0f);
    EXPECT_FLOAT_EQ(single.getValue(9.0f), 3.0f);
    PSDynamicAttributeCurved empty;
    EXPECT_FLOAT_EQ(empty.getValue(1.0f), 0.0f);

    PSDynamicAttributeRandom random;
    random.setMinMax(2, 2);
    EXPECT_FLOAT_EQ(random.getValue(), 2.0f);
    // The limits are given in reverse order, and values still have to fall between 1 and 5.
    random.setMinMax(5, 1);
    for (int i = 0; i < 50; ++i) {
        float v = random.getValue();
        EXPECT_GT(v, 1.0f - 1e-6f);
        EXPECT_LE(v, 5.0f);
    }

    PSDynamicAttributeOscillate oscillate;
    oscillate.setAmplitude(2);
    EXPECT_NEAR(oscillate.getValue(0.25f), 2.0f, 1e-5);
    EXPECT_NEAR(oscillate.getValue(0.0f), 0.0f, 1e-6);
    oscillate.setOscillationType(PSDynamicAttributeOscillate::OSCT_SQUARE);
    // At time 0 the sine is zero, which the square form counts as the low half, so the result is
    // -2 and not 0.
    EXPECT_FLOAT_EQ(oscillate.getValue(0.0f), -2.0f);
    EXPECT_NEAR(oscillate.getValue(0.25f), 2.0f, 1e-5);

    PSDynamicAttributeFixed target(4);
    // Copying to an attribute of another kind leaves the target unchanged.
    random.copyAttributesTo(&target);
    EXPECT_FLOAT_EQ(target.getValue(), 4.0f);
    // The clone belongs to the caller and has to be deleted.
    PSDynamicAttribute* copy = curve.clone();
    EXPECT_FLOAT_EQ(copy->getValue(0.5f), 5.0f);
    delete copy;
}

TEST(SimpleSplineTest, InterpolatesThroughPointsAndClosesTangents) {
    PSSimpleSpline line;
    EXPECT_EQ(line.interpolate(0.5f), Vec3());
    for (float x : {0.0f, 1.0f, 2.0f}) line.addPoint(Vec3(x, 0, 0));
    Vec3 middle = line.interpolate(0.5f);
    EXPECT_NEAR(middle.x, 1.0f, 1e-6);
    EXPECT_EQ(line.interpolate(1.0f), Vec3(2, 0, 0));
    EXPECT_EQ(line.interpolate(7u, 0.5f), Vec3(2, 0, 0));
    // Hermite blend with the tangents 0.5 and 1 of the first two points.
    Vec3 quarter = line.interpolate(0u, 0.5f);
    // At 0.5 the end point adds 0.5 x 1, the first tangent 0.125 x 0.5 and the second -0.125 x 1:
    // 0.5 + 0.0625 - 0.125 = 0.4375.
    EXPECT_NEAR(quarter.x, 0.4375f, 1e-6);

    PSSimpleSpline loop;
    for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 0, 0)}) loop.addPoint(p);
    // As first and last point are equal, the spline counts as closed, and equal end tangents let
    // it pass the seam without a kink.
    EXPECT_EQ(loop.getTangents().front(), loop.getTangents().back());
}

TEST_F(TechniqueFixture, ParticlesOfOneFrameAreSpreadAlongTheirPaths) {
    pointEmitter(40.0f);
    start();
    step(0.1f);
    std::vector<PSParticle3D*> particles = live();
    ASSERT_EQ(particles.size(), 4u);
    // At speed 10 a particle covers 1 unit in 0.1 s. The 4 particles share that path in steps of a
    // quarter, as if emitted one after the other during the frame.
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(particles[i]->position.x, expected[i], 1e-5) << i;
    }
    // From the next frame on they move by their direction.
    step(0.1f);
    EXPECT_NEAR(particles[0]->position.x, 1.0f, 1e-5);
}

TEST_F(TechniqueFixture, QuotaLimitsEmissionWithoutCarryOver) {
    technique->setParticleQuota(3);
    pointEmitter(40.0f);
    start();
    // The rate asks for 40 x 0.1 = 4 particles, and the quota grants 3 of them.
    step(0.1f);
    EXPECT_EQ(technique->getAliveParticleCount(), 3);
    step(0.001f);
    EXPECT_EQ(technique->getAliveParticleCount(), 3);
}

TEST_F(TechniqueFixture, PoolsAreFilledOnceAndReused) {
    technique->setParticleQuota(5);
    // 100 per second gives 2 particles per 0.02 s frame, so the 50 frames below ask for 100. With
    // a short life of 0.05 s the 5 pooled objects have to be used again and again.
    pointEmitter(100.0f, 10.0f, 0.05f);
    start();
    step(0.02f);
    std::set<Particle3D*> first;
    for (Particle3D* p : technique->getParticlePool().getActiveDataList()) first.insert(p);
    for (Particle3D* p : technique->getParticlePool().getUnActiveDataList()) first.insert(p);
    ASSERT_EQ(first.size(), 5u);
    for (int i = 0; i < 50; ++i) step(0.02f);
    for (Particle3D* p : technique->getParticlePool().getActiveDataList()) EXPECT_TRUE(first.count(p));
    for (Particle3D* p : technique->getParticlePool().getUnActiveDataList()) EXPECT_TRUE(first.count(p));
    // A restart keeps the same particle objects.
    start();
    step(0.02f);
    EXPECT_EQ(technique->getParticlePool().activeCount() + technique->getParticlePool().freeCount(), 5u);
}

TEST_F(TechniqueFixture, ExpiryHappensOnTheFrameAfterTheLifeRunsOut) {
    auto* emitter = pointEmitter(10.0f, 10.0f, 0.5f);
    auto* probe = ProbeAffector::create();
    technique->addAffector(probe);
    start();
    step(0.1f); // one particle with 0.5 s
    ASSERT_EQ(technique->getAliveParticleCount(), 1);
    emitter->setEnabled(false);
    step(0.1f, 4); // 0.4 s left, then 0.0 ... timeToLive equal to the delta is processed once more
    EXPECT_EQ(technique->getAliveParticleCount(), 1);
    // Now 0.0 s is less than the frame time, so the particle is retired instead of being
    // processed.
    step(0.1f);
    EXPECT_EQ(technique->getAliveParticleCount(), 0);
}

TEST_F(TechniqueFixture, ExpiryOfTheFirstParticleStillProcessesTheNext) {
    auto* emitter = pointEmitter(10.0f, 10.0f, 0.25f);
    auto* probe = ProbeAffector::create();
    technique->addAffector(probe);
    start();
    step(0.1f);
    step(0.1f);
    // The older particle has 0.05 s left and the younger 0.15 s. The next frame of 0.1 s expires
    // the first and must go on to the second, which the probe would miss if removal broke the
    // iteration.
    ASSERT_EQ(technique->getAliveParticleCount(), 2);
    PSParticle3D* second = live()[1];
    emitter->setEnabled(false);
    probe->visited.clear();
    step(0.1f);
    EXPECT_EQ(technique->getAliveParticleCount(), 1);
    ASSERT_EQ(probe->visited.size(), 1u);
    EXPECT_EQ(probe->visited[0], second);
}

TEST_F(TechniqueFixture, StopEndsEmissionAndFinishesWhenTheLastParticleGoes) {
    pointEmitter(10.0f, 10.0f, 0.25f);
    auto* probe = ProbeAffector::create();
    technique->addAffector(probe);
    start();
    // Starting stops the affectors first, so a restart begins from a clean state.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"stop", "start"}));
    step(0.1f, 2);
    int alive = technique->getAliveParticleCount();
    ASSERT_GT(alive, 0);
    system->stopParticleSystem();
    step(0.1f);
    EXPECT_LE(technique->getAliveParticleCount(), alive);
    for (int i = 0; i < 10 && technique->getAliveParticleCount() > 0; ++i) step(0.1f);
    EXPECT_EQ(technique->getAliveParticleCount(), 0);
    probe->calls.clear();
    step(0.1f);
    // The technique finishes in the frame after the last particle has gone, and tells its
    // affectors then.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"stop"}));
}

TEST_F(TechniqueFixture, MaxVelocityClampsOnceAndDisabledTechniqueStandsStill) {
    pointEmitter(10.0f, 20.0f);
    technique->setMaxVelocity(5.0f);
    start();
    step(0.1f);
    PSParticle3D* particle = live()[0];
    // The particle leaves the emitter at speed 20; the cap of 5 takes hold in the first frame that
    // processes it.
    step(0.1f);
    EXPECT_NEAR(ps::length(particle->direction), 5.0f, 1e-4);
    Vec3 before = particle->position;
    technique->setEnabled(false);
    step(0.1f);
    EXPECT_EQ(particle->position, before);
    // Disabling skips the update without touching the state, so the technique can go on when
    // enabled again.
    EXPECT_EQ(technique->getState(), ParticleSystem3D::State::RUNNING);
}

TEST_F(TechniqueFixture, EmittedEmittersEmitVisualParticlesWhereTheyAre) {
    auto* spawner = pointEmitter(10.0f, 10.0f);
    spawner->setEmitsType(PSEmitter::EMITS_EMITTER);
    spawner->setEmitsName("child");
    auto* child = PSPointEmitter::create();
    child->setName("child");
    child->setDynEmissionRate(fixed(100.0f));
    child->setDynVelocity(fixed(0.0f));
    technique->addEmitter(child);
    // Five frames at 10 per second ask for five emitters, but the pool holds 3 copies of the
    // child, and all of them end up in use.
    technique->setEmittedEmitterQuota(3);
    start();
    step(0.1f, 5);
    EXPECT_TRUE(child->isMarkedForEmission());
    ParticlePool& pool = technique->getEmittedEmitterParticlePool().at("child");
    EXPECT_EQ(pool.activeCount() + pool.freeCount(), 3u);
    EXPECT_EQ(pool.activeCount(), 3u);
    int visual = static_cast<int>(technique->getParticlePool().activeCount());
    EXPECT_GT(visual, 0);
    EXPECT_EQ(technique->getAliveParticleCount(), visual + 3);
    // The template itself does not emit: every visual particle comes from a carried copy.
    for (PSParticle3D* p : live()) EXPECT_NE(p->parentEmitter, child);
}

TEST_F(TechniqueFixture, EmittedTechniquesRunInsideTheirCarrier) {
    auto* carrier = pointEmitter(10.0f, 10.0f);
    carrier->setEmitsType(PSEmitter::EMITS_TECHNIQUE);
    carrier->setEmitsName("spark");
    auto* spark = PSParticleSystem3D::create();
    spark->setName("spark");
    auto* sparkEmitter = PSPointEmitter::create();
    sparkEmitter->setDynEmissionRate(fixed(50.0f));
    spark->addEmitter(sparkEmitter);
    system->addChild(spark);
    start();
    step(0.1f, 4);
    // The technique that serves as template is updated by hand to show that, once marked for
    // emission, it emits nothing itself; the particles live in its pooled copies.
    spark->update(0.1f);
    EXPECT_TRUE(spark->isMarkedForEmission());
    EXPECT_EQ(spark->getAliveParticleCount(), 0);
    ParticlePool& pool = technique->getEmittedSystemParticlePool().at("spark");
    EXPECT_EQ(pool.activeCount() + pool.freeCount(), 10u);
    ASSERT_GT(pool.activeCount(), 0u);
    int carried = 0;
    for (Particle3D* p : pool.getActiveDataList())
        carried +=
            static_cast<PSParticleSystem3D*>(static_cast<PSParticle3D*>(p)->particleEntity)->getAliveParticleCount();
    EXPECT_GT(carried, 0);
    // The count of the carrying technique includes both the carrier particles and the particles
    // inside the techniques they carry.
    EXPECT_EQ(technique->getAliveParticleCount(), static_cast<int>(pool.activeCount()) + carried);
}

TEST_F(TechniqueFixture, CloneCopiesSettingsComponentsAndChildren) {
    pointEmitter(10.0f);
    technique->setDefaultWidth(7.0f);
    technique->setMaxVelocity(3.0f);
    technique->setMaterialName("mat");
    auto* nested = PSParticleSystem3D::create();
    nested->setName("nested");
    technique->addChild(nested);
    PSParticleSystem3D* copy = technique->clone();
    EXPECT_EQ(copy->getName(), "tech");
    EXPECT_FLOAT_EQ(copy->getDefaultWidth(), 7.0f);
    EXPECT_FLOAT_EQ(copy->getMaxVelocity(), 3.0f);
    EXPECT_EQ(copy->getMaterialName(), "mat");
    ASSERT_EQ(copy->getEmitters().size(), 1u);
    // Components are cloned too: sharing an emitter would let changes to the copy reach the
    // original.
    EXPECT_NE(copy->getEmitters()[0], technique->getEmitters()[0]);
    EXPECT_EQ(copy->getEmitters()[0]->getName(), "point");
    ASSERT_EQ(copy->getChildrenCount(), 1u);
    EXPECT_EQ(copy->getChildren().at(0)->getName(), "nested");
}

TEST_F(TechniqueFixture, PauseStopsTimeAndResumeGoesOn) {
    pointEmitter(10.0f);
    start();
    step(0.1f);
    system->pauseParticleSystem();
    EXPECT_EQ(technique->getState(), ParticleSystem3D::State::PAUSE);
    float before = technique->getTimeElapsedSinceStart();
    step(0.1f);
    EXPECT_FLOAT_EQ(technique->getTimeElapsedSinceStart(), before);
    system->resumeParticleSystem();
    step(0.1f);
    EXPECT_GT(technique->getTimeElapsedSinceStart(), before);
}

TEST_F(TechniqueFixture, LocalParticlesFollowTheirSystem) {
    technique->setKeepLocal(true);
    pointEmitter(10.0f, 0.0f);
    start();
    step(0.1f);
    PSParticle3D* particle = live()[0];
    // The particle has no speed of its own, so its move to 10 comes from the technique alone.
    technique->setPosition3D(Vec3(10, 0, 0));
    step(0.1f);
    EXPECT_NEAR(particle->position.x, 10.0f, 1e-5);
}

TEST(SlaveBehaviourTest, FollowsALiveMasterOnly) {
    PSSlaveBehaviour* behaviour = PSSlaveBehaviour::create();
    PSParticle3D master;
    master.position = Vec3(1, 2, 3);
    master.direction = Vec3(0, 1, 0);
    PSParticle3D follower;
    behaviour->masterParticle = &master;
    behaviour->updateBehaviour(&follower, 0.1f);
    EXPECT_EQ(follower.position, Vec3(1, 2, 3));
    master.position = Vec3(9, 9, 9);
    master.addEventFlags(PSParticle3D::PEF_EXPIRED);
    // An expired master is no longer followed: the follower stays at the last position it took and
    // ignores the move to 9, 9, 9.
    behaviour->updateBehaviour(&follower, 0.1f);
    EXPECT_EQ(follower.position, Vec3(1, 2, 3));
    PSBehaviour* copy = behaviour->clone();
    EXPECT_EQ(copy->getBehaviourType(), "Slave");
    // The master pointer is not owned and belongs to one particular pairing, so a clone starts
    // without it.
    EXPECT_EQ(static_cast<PSSlaveBehaviour*>(copy)->masterParticle, nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
}
