/*
 * Runs plane, box and sphere colliders directly on hand-made particles, without emitting anything.
 * A collider is attached to the technique, set up, given preUpdateAffector for the time step and
 * then applied to one particle. The checks read that particle's position, direction, rotation
 * speed and collision flag.
 */
#include <gtest/gtest.h>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSColliders.h"

using namespace ember;
using particles_test::TechniqueFixture;

namespace {
class ColliderFixture : public TechniqueFixture {
protected:
    // Adds the collider to the technique before it is used and returns it with its own type, so
    // that the caller can reach the shape's setters.
    template <typename T>
    T* attach(T* collider) {
        technique->addAffector(collider);
        return collider;
    }
    // Replaces the one particle the fixture holds, which destroys the previous one. A reference
    // from an earlier call is invalid after the next call, so each test finishes its checks on one
    // particle before asking for another.
    PSParticle3D& particle(const Vec3& position, const Vec3& direction) {
        _particle = std::make_unique<PSParticle3D>();
        _particle->position = position;
        _particle->direction = direction;
        return *_particle;
    }
    std::unique_ptr<PSParticle3D> _particle;
};
} // namespace

TEST_F(ColliderFixture, PlaneBouncesBeforeCrossingAndStepsBackWhenBelow) {
    auto* plane = attach(PSPlaneCollider::create());
    plane->setNormal(Vec3(0, 1, 0));
    plane->preUpdateAffector(1.0f / 60);
    // One step covers 10 / 60 = 0.167, more than the height of 0.1, so the particle would cross
    // the plane. It is turned round before that happens and its position is left alone.
    PSParticle3D& above = particle(Vec3(0, 0.1f, 0), Vec3(0, -10, 0));
    plane->updatePSAffector(&above, 1.0f / 60);
    EXPECT_NEAR(above.direction.y, 10.0f, 1e-5);
    EXPECT_FLOAT_EQ(above.position.y, 0.1f);
    EXPECT_TRUE(above.hasEventFlags(PSParticle3D::PEF_COLLIDED));

    // Already below the plane. One step is 6 / 60 = 0.1, and undoing it lifts the particle from
    // -0.1 to 0 before its direction is reversed.
    PSParticle3D& below = particle(Vec3(0, -0.1f, 0), Vec3(0, -6, 0));
    plane->updatePSAffector(&below, 1.0f / 60);
    EXPECT_NEAR(below.position.y, 0.0f, 1e-6);
    EXPECT_NEAR(below.direction.y, 6.0f, 1e-5);

    PSParticle3D& clear = particle(Vec3(0, 5, 0), Vec3(0, 1, 0));
    plane->updatePSAffector(&clear, 1.0f / 60);
    EXPECT_FALSE(clear.hasEventFlags(PSParticle3D::PEF_COLLIDED));
}

TEST_F(ColliderFixture, BoxKeepsParticlesOutAndFlowStopsThem) {
    auto* box = attach(PSBoxCollider::create());
    box->preUpdateAffector(0.1f);
    PSParticle3D& away = particle(Vec3(200, 0, 0), Vec3(10, 0, 0));
    box->updatePSAffector(&away, 0.1f);
    EXPECT_EQ(away.direction, Vec3(10, 0, 0));
    EXPECT_FALSE(away.hasEventFlags(PSParticle3D::PEF_COLLIDED));

    // The step is 10 x 0.1 = 1, so stepping back moves x from 49 to 48. The velocity is then
    // mirrored, which sends the particle back the way it came.
    PSParticle3D& inside = particle(Vec3(49, 0, 0), Vec3(10, 0, 0));
    box->updatePSAffector(&inside, 0.1f);
    EXPECT_FLOAT_EQ(inside.position.x, 48.0f);
    EXPECT_EQ(inside.direction, Vec3(-10, 0, 0));
    EXPECT_TRUE(inside.hasEventFlags(PSParticle3D::PEF_COLLIDED));

    box->setCollisionType(PSBaseCollider::CT_FLOW);
    PSParticle3D& flowing = particle(Vec3(49, 0, 0), Vec3(10, 3, 0));
    box->updatePSAffector(&flowing, 0.1f);
    // Flow removes the motion along the face (y = 3) as well as the motion in x. The product gives
    // components of negative zero, which compare equal to zero as floats.
    EXPECT_EQ(flowing.direction, Vec3(0, 0, 0) * -0.0f);
}

TEST_F(ColliderFixture, SphereWithInnerCollisionKeepsParticlesInside) {
    auto* sphere = attach(PSSphereCollider::create());
    sphere->setRadius(10.0f);
    sphere->setInnerCollision(true);
    sphere->preUpdateAffector(0.1f);
    // Unscaled R is 10 x 3 x 0.3333.
    PSParticle3D& leaving = particle(Vec3(9, 0, 0), Vec3(20, 0, 0));
    sphere->updatePSAffector(&leaving, 0.1f);
    EXPECT_NEAR(leaving.direction.x, -20.0f, 1e-4);
    EXPECT_TRUE(leaving.hasEventFlags(PSParticle3D::PEF_COLLIDED));
    PSParticle3D& calm = particle(Vec3(1, 0, 0), Vec3(1, 0, 0));
    sphere->updatePSAffector(&calm, 0.1f);
    EXPECT_FALSE(calm.hasEventFlags(PSParticle3D::PEF_COLLIDED));
}

TEST_F(ColliderFixture, RotationDampingSparesNonVisualParticles) {
    auto* plane = attach(PSPlaneCollider::create());
    plane->setFriction(0.25f);
    plane->preUpdateAffector(0.1f);
    PSParticle3D& visual = particle(Vec3(), Vec3(0, 1, 0));
    visual.rotationSpeed = 4.0f;
    plane->updatePSAffector(&visual, 0.1f); // a zero normal: every particle collides
    // Friction of 0.25 leaves 4 x 0.75 = 3. Both signs are accepted because a collision may also
    // reverse the spin.
    EXPECT_TRUE(visual.rotationSpeed == 3.0f || visual.rotationSpeed == -3.0f);
    PSParticle3D& carrier = particle(Vec3(), Vec3(0, 1, 0));
    // A particle that carries an emitter keeps its rotation speed of 4 but still gets the
    // collision flag, so event handling does not depend on the particle type.
    carrier.particleType = PSParticle3D::PT_EMITTER;
    carrier.rotationSpeed = 4.0f;
    plane->updatePSAffector(&carrier, 0.1f);
    EXPECT_FLOAT_EQ(carrier.rotationSpeed, 4.0f);
    EXPECT_TRUE(carrier.hasEventFlags(PSParticle3D::PEF_COLLIDED));
}
