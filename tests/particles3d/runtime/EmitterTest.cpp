/*
 * Checks how many particles emitters request over time and where, in which direction and with what
 * size and colour they place them. The first tests call calculateRequestedParticles directly,
 * since the count depends on state kept between calls. The others run a technique through start
 * and step and inspect its live particles. Slave emitters join two techniques: the slave registers
 * as a listener on its master and emits when the master does, so the order of updates and of
 * destruction matters there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

using namespace ember;
using particles_test::fixed;
using particles_test::TechniqueFixture;

namespace {
// Collects the count for each frame. Every call advances the emitter's timers and carried
// fraction, so the same emitter gives different results when it is asked again.
std::vector<unsigned> requests(PSEmitter* emitter, float dt, int frames) {
    std::vector<unsigned> counts;
    for (int i = 0; i < frames; ++i) counts.push_back(emitter->calculateRequestedParticles(dt));
    return counts;
}
} // namespace

TEST(EmitterBaseTest, RateCarriesFractionsAndForceEmissionFiresOncePerStart) {
    PSPointEmitter* emitter = PSPointEmitter::create();
    std::vector<unsigned> counts = requests(emitter, 1.0f / 60, 60);
    // The default rate of 10 gives 1/6 of a particle per frame. The fractions add up to the first
    // whole particle on the sixth frame and to 10 after a full second.
    EXPECT_EQ(std::vector<unsigned>(counts.begin(), counts.begin() + 6), (std::vector<unsigned>{0, 0, 0, 0, 0, 1}));
    unsigned total = 0;
    for (unsigned c : counts) total += c;
    EXPECT_EQ(total, 10u);

    emitter->setDynEmissionRate(fixed(2.5f));
    emitter->setForceEmission(true);
    emitter->notifyStart();
    // Forced emission asks for the whole rate at once, cut from 2.5 to 2, whatever the time step.
    // It then stays quiet until notifyStart arms it again.
    EXPECT_EQ(requests(emitter, 0.1f, 3), (std::vector<unsigned>{2, 0, 0}));
    emitter->notifyStart();
    EXPECT_EQ(emitter->calculateRequestedParticles(0.1f), 2u);

    // An emitter without a rate requests nothing, even over a long step of 10 seconds.
    emitter->setDynEmissionRate(nullptr);
    EXPECT_EQ(emitter->calculateRequestedParticles(10.0f), 0u);
    // A negative rate requests nothing rather than a wrapped count.
    emitter->setDynEmissionRate(fixed(-5.0f));
    emitter->setForceEmission(false);
    EXPECT_EQ(emitter->calculateRequestedParticles(1.0f), 0u);
}

TEST(EmitterBaseTest, DurationAndRepeatDelayAlternate) {
    PSPointEmitter* emitter = PSPointEmitter::create();
    emitter->setDynEmissionRate(fixed(10.0f));
    emitter->setDynDuration(fixed(1.0f));
    emitter->setDynRepeatDelay(fixed(2.0f));
    emitter->notifyStart();
    std::vector<bool> enabled;
    for (int i = 0; i < 8; ++i) {
        emitter->calculateRequestedParticles(0.5f);
        // The state is read after each 0.5 s call, so a switch shows in the call that completes
        // the interval. The second call ends the 1 s duration, the sixth ends the 2 s delay and
        // the eighth ends the second duration.
        enabled.push_back(emitter->isEnabled());
    }
    // 1 s on, 2 s off, 1 s on.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, false, true, true, false}));

    // Without a repeat delay the emitter does not come back. After its duration it is disabled and
    // also reports that it is done.
    PSPointEmitter* once = PSPointEmitter::create();
    once->setDynDuration(fixed(1.0f));
    once->notifyStart();
    requests(once, 0.5f, 6);
    EXPECT_FALSE(once->isEnabled());
    EXPECT_TRUE(once->isEmitterDone());
}

TEST_F(TechniqueFixture, AngleZeroLeavesAlongTheDirectionAndAFixedAngleStaysInsideTheCone) {
    auto* straight = pointEmitter(100.0f, 1.0f);
    start();
    step(0.1f);
    for (PSParticle3D* p : live()) EXPECT_EQ(p->direction, Vec3(1, 0, 0));
    straight->setDynAngle(fixed(90.0f));
    straight->setParticleDirection(Vec3(0, 0, 1));
    start();
    step(0.1f);
    // 100 per second for 0.1 s makes ten, so none of the first run's particles survived the
    // restart.
    ASSERT_EQ(live().size(), 10u);
    bool deviated = false;
    for (PSParticle3D* p : live()) {
        float cosine = p->direction.dot(Vec3(0, 0, 1)) / ps::length(p->direction);
        // A 90 degree limit allows directions up to perpendicular to z, where the cosine is 0. The
        // small margin absorbs rounding.
        EXPECT_GE(cosine, -1e-5f);
        // At least one particle must leave the axis by more than about 2.6 degrees. Otherwise an
        // emitter that ignored its angle would pass as well.
        deviated = deviated || cosine < 0.999f;
    }
    EXPECT_TRUE(deviated);
}

TEST_F(TechniqueFixture, OnlyWidthSetKeepsTheOtherDimensionsOfTheReusedParticle) {
    // With a quota of one, the pool has to hand out the same particle again, so the pointer taken
    // below still refers to the re-emitted one.
    technique->setParticleQuota(1);
    auto* emitter = pointEmitter(20.0f, 1.0f, 0.15f);
    start();
    step(0.1f);
    PSParticle3D* particle = live()[0];
    EXPECT_FLOAT_EQ(particle->height, 50.0f);
    // Marks the height with a value that no setting produces. If it is still 7 after the second
    // emission, setting just the width left the other dimensions alone.
    particle->height = 7.0f;
    emitter->setDynParticleWidth(fixed(5.0f));
    step(0.1f); // expires
    step(0.1f); // emitted again
    ASSERT_EQ(live().size(), 1u);
    EXPECT_FLOAT_EQ(particle->width, 5.0f);
    EXPECT_FLOAT_EQ(particle->height, 7.0f);
    EXPECT_TRUE(particle->ownDimensions);
}

TEST_F(TechniqueFixture, BoxAndSphereSurfacePlaceParticlesInTheirShapes) {
    auto* box = EMPSBoxEmitter::create();
    box->setDynEmissionRate(fixed(1000.0f));
    technique->addEmitter(box);
    technique->setScaleX(2.0f);
    start();
    step(0.1f);
    float maxX = 0;
    for (PSParticle3D* p : live()) {
        EXPECT_LE(std::fabs(p->initialPosition.x), 100.0f);
        EXPECT_LE(std::fabs(p->initialPosition.y), 50.0f);
        maxX = std::max(maxX, std::fabs(p->initialPosition.x));
    }
    // Without the scale, x would stay within 50. A value above 60 shows that the factor of 2
    // reached the positions, while y keeps its limit of 50.
    EXPECT_GT(maxX, 60.0f);

    technique->removeAllEmitter();
    // Undoes the stretch along x, which would otherwise distort the distance of 10 expected on the
    // sphere.
    technique->setScaleX(1.0f);
    auto* sphere = PSSphereSurfaceEmitter::create();
    sphere->setDynEmissionRate(fixed(200.0f));
    technique->addEmitter(sphere);
    start();
    step(0.1f);
    ASSERT_FALSE(live().empty());
    for (PSParticle3D* p : live()) EXPECT_NEAR(ps::length(p->initialPosition), 10.0f, 1e-4);
}

TEST_F(TechniqueFixture, CircleStepsAndWrapsItsAngle) {
    auto* circle = PSCircleEmitter::create();
    circle->setRandom(false);
    circle->setDynEmissionRate(fixed(10.0f));
    circle->setAutoDirection(true);
    circle->setDynAngle(fixed(0.0f));
    technique->addEmitter(circle);
    start();
    step(0.1f);
    // One particle is emitted, and it advances the angle by one step of 0.1 before it is placed.
    // Its position is therefore at 0.1 rather than 0, on a circle of radius 100 in the xz plane.
    EXPECT_FLOAT_EQ(circle->getCircleAngle(), 0.1f);
    PSParticle3D* p = live()[0];
    EXPECT_NEAR(p->initialPosition.x, 100.0f * std::cos(0.1f), 1e-3);
    EXPECT_NEAR(p->initialPosition.z, 100.0f * std::sin(0.1f), 1e-3);
    EXPECT_NEAR(p->initialDirection.x, std::cos(0.1f), 1e-5);
    // A restart keeps the angle that was set. The next step gives 6.4, past a full turn, and a
    // whole turn is subtracted instead of starting again at 0, which leaves about 0.117.
    circle->setCircleAngle(6.3f);
    start();
    step(0.1f);
    EXPECT_NEAR(circle->getCircleAngle(), 6.4f - 6.2831853f, 1e-5);
}

TEST_F(TechniqueFixture, LineStepsUntilItsEndAndDeviatesBesideIt) {
    auto* line = PSLineEmitter::create();
    line->setEnd(Vec3(10, 0, 0));
    line->setMinIncrement(1.0f);
    line->setMaxIncrement(3.0f);
    line->setDynEmissionRate(fixed(10.0f));
    technique->addEmitter(line);
    start();
    std::vector<float> xs;
    // The 20 steps ask for 20 particles, more than the line can take. Even with the shortest
    // advance of 1.73 the end at 10 is reached by the seventh particle.
    step(0.1f, 20);
    for (PSParticle3D* p : live()) xs.push_back(p->initialPosition.x);
    // The longest advance is 3 x sqrt(3) = 5.2, so it takes at least two advances after the start
    // to pass 10, which makes three particles.
    ASSERT_GE(xs.size(), 3u);
    EXPECT_FLOAT_EQ(xs[0], 0.0f);
    for (size_t i = 1; i < xs.size(); ++i) {
        float stepLength = xs[i] - xs[i - 1];
        EXPECT_GE(stepLength, std::sqrt(3.0f) - 1e-4f);
        EXPECT_LE(stepLength, 3.0f * std::sqrt(3.0f) + 1e-4f);
    }
    // The last particle may overshoot the end, since the end is checked against the distance
    // already covered. After that the line emits nothing more.
    EXPECT_GE(xs.back(), 10.0f);
    size_t count = live().size();
    step(0.1f, 5);
    EXPECT_EQ(live().size(), count);

    technique->removeAllEmitter();
    auto* bent = PSLineEmitter::create();
    bent->setEnd(Vec3(10, 0, 0));
    bent->setMaxDeviation(2.0f);
    // With no velocity, any gap between position and initialPosition comes from the deviation
    // alone.
    bent->setDynVelocity(fixed(0.0f));
    bent->setDynEmissionRate(fixed(100.0f));
    technique->addEmitter(bent);
    start();
    step(0.1f);
    std::vector<PSParticle3D*> particles = live();
    EXPECT_EQ(particles[0]->position, Vec3());
    bool pushed = false;
    for (size_t i = 1; i < particles.size(); ++i) {
        // initialPosition stays on the line itself, and the deviation shows up in position only.
        // The first particle is left exactly on the start point.
        EXPECT_FLOAT_EQ(particles[i]->initialPosition.y, 0.0f);
        Vec3 off = particles[i]->position - particles[i]->initialPosition;
        EXPECT_LE(ps::length(off), 2.0f * std::sqrt(3.0f) + 1e-4f);
        pushed = pushed || ps::length(off) > 0.0f;
    }
    EXPECT_TRUE(pushed);
}

TEST_F(TechniqueFixture, OrderedPositionsEmitOncePerRun) {
    auto* positions = PSPositionEmitter::create();
    positions->setRandomized(false);
    for (float x : {1.0f, 2.0f, 3.0f}) positions->addPosition(Vec3(x, 0, 0));
    positions->setDynEmissionRate(fixed(10.0f));
    technique->addEmitter(positions);
    start();
    // Five particles are requested, but an ordered list gives each of its three positions once per
    // run. Further steps add none.
    step(0.5f);
    ASSERT_EQ(live().size(), 3u);
    EXPECT_EQ(live()[2]->initialPosition, Vec3(3, 0, 0));
    step(0.5f, 3);
    EXPECT_EQ(live().size(), 3u);

    PSPositionEmitter* empty = PSPositionEmitter::create();
    EXPECT_EQ(empty->calculateRequestedParticles(1.0f), 0u);
}

namespace {
// A master technique and a slave technique side by side under one system.
struct SlavePair {
    PSParticleSystem3D* master;
    PSParticleSystem3D* slaveTechnique;
    PSSlaveEmitter* slave;
};
// Builds a second technique whose emitter finds its master by name, which is why both techniques
// are placed under the same system. The behaviour template gives each slave particle the link to
// its master particle that the tests read back.
SlavePair addSlave(PSParticleSystem3D* system, PSParticleSystem3D* master) {
    auto* slaveTechnique = PSParticleSystem3D::create();
    auto* slave = PSSlaveEmitter::create();
    slave->setMasterTechniqueName(master->getName());
    slave->setDynVelocity(fixed(1.0f));
    slaveTechnique->addEmitter(slave);
    slaveTechnique->addBehaviourTemplate(PSSlaveBehaviour::create());
    system->addChild(slaveTechnique);
    return {master, slaveTechnique, slave};
}
} // namespace

TEST_F(TechniqueFixture, SlaveEmitsOnceForEveryMasterParticle) {
    // Only this emitter is named as the master. The second one emits into the same technique to
    // show that its particles are not copied.
    pointEmitter(30.0f);
    auto* other = PSPointEmitter::create();
    other->setName("other");
    other->setDynEmissionRate(fixed(10.0f));
    technique->addEmitter(other);
    SlavePair pair = addSlave(system, technique);
    pair.slave->setMasterEmitterName("point");
    start();
    pair.slaveTechnique->update(0.1f); // registers with the master
    for (int i = 0; i < 5; ++i) {
        // The master steps before the slave, so the slave has handled the same number of emissions
        // when the counts are compared.
        step(0.1f);
        pair.slaveTechnique->update(0.1f);
    }
    int pointCount = 0;
    for (PSParticle3D* p : live()) pointCount += p->parentEmitter->getName() == "point";
    EXPECT_EQ(pair.slaveTechnique->getAliveParticleCount(), pointCount);
    for (Particle3D* base : pair.slaveTechnique->getParticlePool().getActiveDataList()) {
        auto* p = static_cast<PSParticle3D*>(base);
        // The cast relies on the slave behaviour being the one template added in addSlave, which
        // puts it at index 0.
        auto* follower = static_cast<PSSlaveBehaviour*>(p->behaviours[0]);
        ASSERT_NE(follower->masterParticle, nullptr);
        EXPECT_EQ(p->initialPosition, follower->masterParticle->initialPosition);
    }
}

TEST_F(TechniqueFixture, SlaveGoingFirstOrLastLeavesNoDanglingListener) {
    pointEmitter(30.0f);
    SlavePair pair = addSlave(system, technique);
    start();
    step(0.1f);
    pair.slaveTechnique->update(0.1f);
    ASSERT_EQ(technique->getListeners().size(), 1u);
    // Drops the references still held by the autorelease pool. Without this, removing the
    // technique from the system would not destroy it here, and its clean-up would not be
    // exercised.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The slave's technique goes while the master keeps emitting.
    system->removeChild(pair.slaveTechnique);
    EXPECT_TRUE(technique->getListeners().empty());
    // The master emits again after the slave is gone. A listener left in its list would now be
    // called through a dead pointer.
    step(0.1f);

    // The master goes first: the slave forgets it and is destroyed safely later.
    SlavePair second = addSlave(system, technique);
    // Keeps the slave technique alive past its master, and is balanced by the release at the end
    // of the test.
    second.slaveTechnique->retain();
    start();
    step(0.1f);
    second.slaveTechnique->update(0.1f);
    PoolManager::getInstance()->getCurrentPool()->clear();
    system->removeChild(technique);
    // The system has let go of the master, so the fixture must not keep using this pointer.
    technique = nullptr;
    second.slaveTechnique->release();
}

TEST_F(TechniqueFixture, SeededDrawsGiveTheSpecifiedPositions) {
    auto* box = EMPSBoxEmitter::create();
    box->setWidth(20.0f);
    box->setHeight(40.0f);
    box->setDepth(60.0f);
    technique->addEmitter(box);
    auto* sphere = PSSphereSurfaceEmitter::create();
    technique->addEmitter(sphere);
    // Turns one std::rand call into a value from about -1 to 1. The emitters must draw in the same
    // number and order for the seeded comparisons to match.
    auto signedDraw = [] { return 2.0f * (static_cast<float>(std::rand()) * 4.656612873077393e-10f) - 1.0f; };

    std::srand(42);
    // Declarators are evaluated from left to right, so x, y and z take the first, second and third
    // draw. As arguments of a single Vec3 call their order would be unspecified. The factors are
    // half of the box's 20 x 40 x 60.
    float x = signedDraw() * 10.0f, y = signedDraw() * 20.0f, z = signedDraw() * 30.0f;
    // Seeding again makes the emitter see the sequence that was just consumed. Any other call to
    // std::rand between here and initParticlePosition would shift it.
    std::srand(42);
    PSParticle3D p;
    box->initParticlePosition(&p);
    EXPECT_EQ(p.position, Vec3(x, y, z));
    EXPECT_EQ(p.initialPosition, p.position);

    std::srand(9);
    float ux = signedDraw(), uy = signedDraw(), uz = signedDraw();
    Vec3 unit(ux, uy, uz);
    // The sphere takes three draws as a direction, normalises it and scales it by the radius of
    // 10, so the point always lands on the surface.
    unit.normalize();
    std::srand(9);
    sphere->initParticlePosition(&p);
    EXPECT_EQ(p.position, unit * 10.0f);

    // The colour range draws one engine value per component, in order.
    auto* tinted = PSPointEmitter::create();
    tinted->setParticleColorRangeStart(Vec4(0, 0, 0, 0));
    tinted->setParticleColorRangeEnd(Vec4(1, 0.5f, 0.25f, 1));
    technique->addEmitter(tinted);
    // Colours come from the engine's own generator rather than std::rand, so this one needs its
    // own seed.
    utils::getRandomEngine().seed(5);
    std::vector<float> u;
    for (int i = 0; i < 4; ++i) u.push_back(static_cast<float>(utils::getRandomEngine()()) * 2.3283064365386963e-10f);
    utils::getRandomEngine().seed(5);
    tinted->initParticleColor(&p);
    EXPECT_FLOAT_EQ(p.color.x, u[0]);
    // The range starts at 0, so each component is its draw times the end value, here 0.5 for
    // green.
    EXPECT_FLOAT_EQ(p.color.y, 0.5f * u[1]);
    EXPECT_FLOAT_EQ(p.color.z, 0.25f * u[2]);
    EXPECT_FLOAT_EQ(p.color.w, u[3]);
    EXPECT_EQ(p.initialColor, p.color);
}

TEST_F(TechniqueFixture, MeshSurfaceEmitsOnItsTrianglesOnceItHasSome) {
    auto* mesh = PSMeshSurfaceEmitter::create();
    mesh->setDynEmissionRate(fixed(100.0f));
    // Before a mesh has been named there is no surface to emit from, so nothing is requested.
    EXPECT_EQ(mesh->calculateRequestedParticles(1.0f), 0u);
    mesh->setMeshName("rock", false);
    technique->addEmitter(mesh);
    start();
    step(0.1f); // prepare builds an empty mesh info: particles keep their old place
    ASSERT_NE(mesh->getMeshInfo(), nullptr);
    for (PSParticle3D* p : live()) EXPECT_EQ(p->initialPosition, Vec3());
    PSTriangle triangle;
    triangle.v1 = Vec3(0, 0, 0);
    triangle.v2 = Vec3(10, 0, 0);
    triangle.v3 = Vec3(0, 10, 0);
    triangle.surfaceNormal = Vec3(0, 0, 1);
    mesh->getMeshInfo()->triangles.push_back(triangle);
    mesh->setAutoDirection(true);
    mesh->setDynAngle(fixed(0.0f));
    // Returns the particles emitted before the triangle existed to the pool. They would otherwise
    // still be live and fail the direction check below.
    technique->getParticlePool().lockAllDatas();
    step(0.1f);
    ASSERT_FALSE(live().empty());
    for (PSParticle3D* p : live()) {
        const Vec3& q = p->initialPosition;
        EXPECT_GE(q.x, -1e-4f);
        EXPECT_GE(q.y, -1e-4f);
        // The triangle's slanted edge runs from (10, 0) to (0, 10), so a point inside it has x and
        // y of at least 0 and a sum of at most 10.
        EXPECT_LE(q.x + q.y, 10.0f + 1e-4f);
        EXPECT_EQ(p->initialDirection, Vec3(0, 0, 1));
    }
}
