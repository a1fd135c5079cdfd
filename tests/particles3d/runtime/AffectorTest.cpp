#include <gtest/gtest.h>

#include <cmath>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSLookAffectors.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSMotionAffectors.h"

using namespace ember;
using particles_test::fixed;
using particles_test::TechniqueFixture;

namespace {
// A technique that holds one affector and some hand-made particles.
class AffectorFixture : public TechniqueFixture {
protected:
    template <typename T>
    T* attach(T* affector) {
        technique->addAffector(affector);
        return affector;
    }
    PSParticle3D* particle(const Vec3& position = Vec3(), const Vec3& direction = Vec3()) {
        auto* p = new PSParticle3D();
        p->position = position;
        p->direction = direction;
        _particles.emplace_back(p);
        return p;
    }
    // Puts one live particle in the technique's pool so that "particles are alive".
    void makeAlive() {
        technique->setParticleQuota(1);
        pointEmitter(10.0f, 0.0f);
        start();
        step(0.2f);
    }
    std::vector<std::unique_ptr<PSParticle3D>> _particles;
};
} // namespace

TEST_F(AffectorFixture, RandomiserStepsOnlyWhileParticlesLive) {
    auto* randomiser = attach(PSRandomiser::create());
    randomiser->setMaxDeviationX(1.0f);
    PSParticle3D* p = particle();
    // Nothing alive: no time gathered, yet the first frame after construction randomises.
    randomiser->preUpdateAffector(0.1f);
    randomiser->updatePSAffector(p, 0.1f);
    EXPECT_NE(p->direction.x, 0.0f);
    randomiser->postUpdateAffector(0.1f);
    Vec3 before = p->direction;
    randomiser->preUpdateAffector(0.1f);
    randomiser->updatePSAffector(p, 0.1f);
    EXPECT_EQ(p->direction, before);
    makeAlive();
    randomiser->postUpdateAffector(0.1f);
    randomiser->preUpdateAffector(0.1f);
    randomiser->updatePSAffector(p, 0.1f);
    EXPECT_NE(p->direction, before);
}

TEST_F(AffectorFixture, JetForcesAndGravityFollowTheirRules) {
    auto* jet = attach(PSJetAffector::create());
    PSParticle3D* still = particle();
    still->initialDirection = Vec3(0, 2, 0);
    jet->updatePSAffector(still, 0.5f);
    EXPECT_EQ(still->direction, Vec3(0, 1, 0));
    PSParticle3D* rest = particle();
    jet->updatePSAffector(rest, 0.5f);
    EXPECT_EQ(rest->direction, Vec3());

    auto* average = attach(PSLinearForceAffector::create());
    average->setForceVector(Vec3(4, 0, 0));
    average->setForceApplication(PSBaseForceAffector::FA_AVERAGE);
    for (float dt : {0.01f, 1.0f}) {
        PSParticle3D* p = particle(Vec3(), Vec3(2, 0, 0));
        average->preUpdateAffector(dt);
        average->updatePSAffector(p, dt);
        EXPECT_EQ(p->direction, Vec3(3, 0, 0));
    }

    auto* sine = attach(PSSineForceAffector::create());
    sine->setFrequencyMax(2.0f);
    EXPECT_FLOAT_EQ(sine->getFrequency(), 2.0f);
    sine->setFrequencyMin(2.0f);
    for (int i = 0; i < 20; ++i) sine->preUpdateAffector(1.0f);
    EXPECT_FLOAT_EQ(sine->getFrequency(), 2.0f);

    auto* gravity = attach(PSGravityAffector::create());
    gravity->preUpdateAffector(0.1f);
    PSParticle3D* centre = particle(Vec3(), Vec3(1, 1, 1));
    gravity->updatePSAffector(centre, 0.1f);
    EXPECT_EQ(centre->direction, Vec3(1, 1, 1));
    PSParticle3D* away = particle(Vec3(2, 0, 0));
    gravity->updatePSAffector(away, 1.0f);
    EXPECT_FLOAT_EQ(away->direction.x, -0.5f); // d = -2, f = 1/4
}

TEST_F(AffectorFixture, VortexTurnsAboutTheAxisAndLeavesFrozenParticles) {
    auto* vortex = attach(PSVortexAffector::create());
    vortex->setRotationVector(Vec3(0, 1, 0));
    vortex->setDynRotationSpeed(fixed(static_cast<float>(M_PI)));
    vortex->preUpdateAffector(0.5f);
    PSParticle3D* p = particle(Vec3(1, 0, 0), Vec3(1, 0, 0));
    vortex->updatePSAffector(p, 0.5f);
    EXPECT_NEAR(p->position.x, 0.0f, 1e-5);
    EXPECT_NEAR(p->position.z, -1.0f, 1e-5);
    PSParticle3D* frozen = particle(Vec3(1, 0, 0), Vec3(1, 0, 0));
    frozen->freezed = true;
    vortex->updatePSAffector(frozen, 0.5f);
    EXPECT_EQ(frozen->position, Vec3(1, 0, 0));
    EXPECT_EQ(frozen->direction, Vec3(1, 0, 0));
}

TEST_F(AffectorFixture, LineAffectorSparesTheFirstParticleAndCopesWithANonPositiveStep) {
    makeAlive();
    auto* line = attach(PSLineAffector::create());
    line->setEnd(Vec3(0, 0, 10));
    line->setDrift(1.0f);
    for (float timeStep : {0.1f, 0.0f, -1.0f}) {
        line->setTimeStep(timeStep);
        int moved = 0;
        for (int frame = 0; frame < 20; ++frame) {
            line->preUpdateAffector(0.2f);
            PSParticle3D* first = particle();
            line->process(first, 0.2f, true);
            EXPECT_EQ(first->position, Vec3());
            for (int i = 0; i < 10; ++i) {
                PSParticle3D* other = particle();
                line->process(other, 0.2f, false);
                moved += other->position != Vec3();
            }
            line->postUpdateAffector(0.2f);
        }
        // Each frame deviates, about half of the other particles move.
        EXPECT_GT(moved, 50) << timeStep;
        EXPECT_LT(moved, 150) << timeStep;
    }
}

TEST_F(AffectorFixture, ScaleVelocityKeepsHeadingSkipsRestAndStopsAtFlip) {
    auto* scale = attach(PSScaleVelocityAffector::create());
    scale->setDynScaleVelocity(fixed(10.0f));
    PSParticle3D* moving = particle(Vec3(), Vec3(3, 4, 0));
    scale->updatePSAffector(moving, 0.5f);
    EXPECT_NEAR(moving->direction.x, 6.0f, 1e-5);
    EXPECT_NEAR(moving->direction.y, 8.0f, 1e-5);
    PSParticle3D* rest = particle();
    scale->updatePSAffector(rest, 0.5f);
    EXPECT_EQ(rest->direction, Vec3());
    scale->setStopAtFlip(true);
    scale->setDynScaleVelocity(fixed(-20.0f));
    PSParticle3D* slow = particle(Vec3(), Vec3(3, 4, 0));
    scale->updatePSAffector(slow, 0.5f);
    EXPECT_EQ(slow->direction, Vec3(3, 4, 0));
}

TEST_F(AffectorFixture, FlockFollowerAndPathMoveAsSpecified) {
    auto* flock = attach(PSFlockCenteringAffector::create());
    flock->setLocalPosition(Vec3(10, 0, 0));
    flock->preUpdateAffector(1.0f);
    PSParticle3D* bird = particle();
    flock->updatePSAffector(bird, 1.0f);
    EXPECT_EQ(bird->direction, Vec3(10, 0, 0));

    auto* follower = attach(PSParticleFollower::create());
    PSParticle3D* lead = particle(Vec3(0, 0, 0));
    PSParticle3D* near = particle(Vec3(5, 0, 0));
    PSParticle3D* far = particle(Vec3(5 + 30, 0, 0));
    follower->process(lead, 0.1f, true);
    follower->process(near, 0.1f, false);
    EXPECT_EQ(near->position, Vec3(5, 0, 0)); // closer than 10 x 0.9999
    follower->process(far, 0.1f, false);
    EXPECT_NEAR(far->position.x, 5 + 10 * 0.9999f, 1e-3);

    auto* path = attach(PSPathFollower::create());
    PSParticle3D* walker = particle();
    path->updatePSAffector(walker, 1.0f);
    EXPECT_EQ(walker->position, Vec3());
    path->addPoint(Vec3(0, 0, 0));
    path->addPoint(Vec3(10, 0, 0));
    walker->totalTimeToLive = 2.0f;
    walker->timeToLive = 0.5f;
    path->updatePSAffector(walker, 1.0f); // from 0.75 of the path to its end
    EXPECT_NEAR(walker->position.x, 10.0f - path->getSpline().interpolate(0.75f).x, 1e-4);
}

TEST_F(AffectorFixture, ExclusionAndCopyRules) {
    auto* jet = attach(PSJetAffector::create());
    jet->addEmitterToExclude("A");
    jet->addEmitterToExclude("A");
    EXPECT_EQ(jet->getExcludedEmitters().size(), 1u);
    PSPointEmitter* a = PSPointEmitter::create();
    a->setName("A");
    PSPointEmitter* b = PSPointEmitter::create();
    b->setName("B");
    for (auto [emitter, moves] : {std::pair<PSEmitter*, bool>{a, false}, {b, true}, {nullptr, true}}) {
        PSParticle3D* p = particle(Vec3(), Vec3(1, 0, 0));
        p->parentEmitter = emitter;
        jet->process(p, 1.0f, false);
        EXPECT_EQ(p->direction != Vec3(1, 0, 0), moves);
    }
    jet->setMass(5.0f);
    PSJetAffector* copy = PSJetAffector::create();
    jet->copyAttributesTo(copy);
    EXPECT_FLOAT_EQ(copy->getMass(), 1.0f);
    EXPECT_EQ(copy->getExcludedEmitters(), jet->getExcludedEmitters());
}

TEST_F(AffectorFixture, ColourMapInterpolatesExtrapolatesAndMultiplies) {
    auto* colour = attach(PSColorAffector::create());
    colour->addColor(0.5f, Vec4(0, 0, 0, 1));
    colour->addColor(1.0f, Vec4(1, 1, 1, 1));
    colour->addColor(1.0f, Vec4(1, 0, 1, 1));
    struct Case {
        float age;
        Vec4 expected;
    };
    for (const Case& c :
         {Case{2.5f, Vec4(-0.5f, 0, -0.5f, 1)}, Case{7.5f, Vec4(0.5f, 0, 0.5f, 1)}, Case{10.0f, Vec4(1, 0, 1, 1)}}) {
        PSParticle3D* p = particle();
        p->timeToLive = 10.0f - c.age;
        colour->updatePSAffector(p, 0.1f);
        EXPECT_NEAR(p->color.x, c.expected.x, 1e-5) << c.age;
        EXPECT_NEAR(p->color.y, c.expected.y, 1e-5) << c.age;
        EXPECT_NEAR(p->color.z, c.expected.z, 1e-5) << c.age;
    }
    auto* white = attach(PSColorAffector::create());
    white->addColor(0.0f, Vec4(1, 1, 1, 1));
    white->setColorOperation(PSColorAffector::CAO_MULTIPLY);
    PSParticle3D* tinted = particle();
    tinted->initialColor = Vec4(0.2f, 0.4f, 0.6f, 1);
    white->updatePSAffector(tinted, 0.1f);
    EXPECT_EQ(tinted->color, tinted->initialColor);
}

TEST_F(AffectorFixture, TextureAnimatorRunsLoopAndUpDown) {
    struct Case {
        PSTextureAnimator::TextureAnimationType type;
        std::vector<unsigned short> cells;
    };
    for (const Case& c : {Case{PSTextureAnimator::TAT_LOOP, {2, 3, 4, 5, 2, 3}},
                          Case{PSTextureAnimator::TAT_UP_DOWN, {2, 3, 4, 5, 4, 3, 2, 3}}}) {
        auto* animator = attach(PSTextureAnimator::create());
        animator->setTextureCoordsStart(2);
        animator->setTextureCoordsEnd(5);
        animator->setStartRandom(false);
        animator->setTextureAnimationType(c.type);
        animator->setAnimationTimeStep(1.0f);
        PSParticle3D* p = particle();
        animator->initParticleForEmission(p);
        std::vector<unsigned short> seen{p->textureCoordsCurrent};
        while (seen.size() < c.cells.size()) {
            animator->preUpdateAffector(1.1f);
            animator->updatePSAffector(p, 1.1f);
            seen.push_back(p->textureCoordsCurrent);
        }
        EXPECT_EQ(seen, c.cells);
    }
    auto* own = attach(PSTextureAnimator::create());
    own->setTextureCoordsEnd(3);
    own->setStartRandom(false);
    PSParticle3D* p = particle();
    own->initParticleForEmission(p);
    EXPECT_FLOAT_EQ(p->textureAnimationTimeStep, 2.5f);
}

TEST_F(AffectorFixture, ScaleStopsAtTheLastPositiveSizeAndOnlyUniformUsesSpecialisation) {
    auto* shrink = attach(PSScaleAffector::create());
    shrink->setDynScaleX(fixed(-30.0f));
    PSParticle3D* p = particle();
    p->width = 50.0f;
    p->height = 50.0f;
    shrink->updatePSAffector(p, 1.0f);
    EXPECT_FLOAT_EQ(p->width, 20.0f);
    shrink->updatePSAffector(p, 1.0f);
    EXPECT_FLOAT_EQ(p->width, 20.0f);
    EXPECT_FLOAT_EQ(p->height, 50.0f);

    auto* grow = attach(PSScaleAffector::create());
    grow->setDynScaleXYZ(fixed(10.0f));
    grow->setAffectSpecialisation(PSAffector::AFSP_TTL_INCREASE);
    PSParticle3D* q = particle();
    q->timeFraction = 0.5f;
    grow->updatePSAffector(q, 1.0f);
    EXPECT_FLOAT_EQ(q->width, 6.0f);
}

TEST_F(AffectorFixture, RotatorsTurnTextureAndGeometry) {
    auto* texture = attach(PSTextureRotator::create());
    texture->setDynRotationSpeed(fixed(-1.0f));
    PSParticle3D* p = particle();
    texture->updatePSAffector(p, 1.0f);
    EXPECT_FLOAT_EQ(p->zRotation, -1.0f);
    texture->setDynRotationSpeed(fixed(7.0f));
    texture->updatePSAffector(p, 1.0f);
    EXPECT_FLOAT_EQ(p->zRotation, 6.0f);
    texture->updatePSAffector(p, 1.0f);
    EXPECT_NEAR(p->zRotation, 13.0f - 6.2831855f, 1e-5);

    auto* geometry = attach(PSGeometryRotator::create());
    geometry->setRotationAxis(Vec3(0, 0, 1));
    geometry->setDynRotationSpeed(fixed(static_cast<float>(M_PI)));
    PSParticle3D* q = particle();
    geometry->initParticleForEmission(q);
    EXPECT_EQ(q->orientation.w, 1.0f);
    geometry->updatePSAffector(q, 0.5f);
    Vec3 turned = ps::turn(q->orientation, Vec3(1, 0, 0));
    EXPECT_NEAR(turned.y, 1.0f, 1e-5);
}
