/*
 * Compares the gradient noise with known values, then uses it as the reference for the force field
 * affector built on top of it. The affector maps a particle's position into a box, takes noise
 * differences there and adds the result to the particle's direction. The tests call prepare before
 * applying it, and also cover the swinging of the box and settings of zero.
 */
#include <gtest/gtest.h>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSForceFieldAffector.h"
#include "ember/particles3d/runtime/PSNoise3D.h"

using namespace ember;
using particles_test::TechniqueFixture;

TEST(Noise3DTest, MatchesTheReferenceImprovedNoise) {
    PSNoise3D noise;
    noise.initialise(1);
    // The reference implementation's well-known sample, and zero on lattice points.
    EXPECT_NEAR(noise.noise(3.14, 42, 7), 0.13691995878400012, 1e-12);
    EXPECT_DOUBLE_EQ(noise.noise(1, 2, 3), 0.0);
    // Octaves: frequency doubles and amplitude follows the persistence.
    PSNoise3D octaves;
    octaves.initialise(2, 0.5, 2.0, 3.0);
    // The first octave uses frequency 0.5 and amplitude 2. The second uses frequency 1 and
    // amplitude 2 x 3 = 6.
    double expected = 2.0 * noise.noise(0.5 * 0.3, 0.5 * 0.7, 0.5 * 1.9) + 6.0 * noise.noise(0.3, 0.7, 1.9);
    EXPECT_NEAR(octaves.noise3D(0.3, 0.7, 1.9), expected, 1e-12);
    PSNoise3D silent;
    // With no octaves there is nothing to sum, so the result is exactly 0.
    silent.initialise(0);
    EXPECT_DOUBLE_EQ(silent.noise3D(0.3, 0.7, 1.9), 0.0);
}

TEST_F(TechniqueFixture, ForceFieldPushesInsideItsBoxOnly) {
    auto* field = PSForceFieldAffector::create();
    technique->addAffector(field);
    field->setDelta(0.3f);
    field->prepare();
    EXPECT_EQ(field->getForceField().getForceFieldPositionBase(), Vec3(-250, -250, -250));
    PSNoise3D reference;
    // These settings have to match the noise the affector uses by default, since the expected
    // forces are computed from this copy.
    reference.initialise(2, 1.0, 1.0, 3.0);
    struct Case {
        Vec3 position;
        bool pushed;
    };
    // Both corners of the box count as inside, while x = 251 is one unit beyond it and gets no
    // push.
    for (const Case& c : {Case{Vec3(-250, -250, -250), true}, Case{Vec3(250, 250, 250), true},
                          Case{Vec3(37, -80, 120), true}, Case{Vec3(251, 0, 0), false}}) {
        PSParticle3D p;
        p.position = c.position;
        field->updatePSAffector(&p, 0.5f);
        if (!c.pushed) {
            EXPECT_EQ(p.direction, Vec3());
            continue;
        }
        // Maps the box onto 0 to 1 on each axis. For x = 37 this gives (37 + 250) / 500 = 0.574.
        Vec3 m = (c.position + Vec3(250, 250, 250)) * (1.0f / 500.0f);
        // The force along x is the difference between the noise at delta 0.3 on either side of the
        // point.
        float fx =
            static_cast<float>(reference.noise3D(m.x + 0.3f, m.y, m.z) - reference.noise3D(m.x - 0.3f, m.y, m.z));
        EXPECT_NEAR(p.direction.x, fx * 200.0f, 1e-3) << c.position.x;
        EXPECT_NE(p.direction, Vec3());
    }
    field->setIgnoreNegativeX(true);
    PSParticle3D p;
    // The same point as the third case above, whose push along x is now dropped.
    p.position = Vec3(37, -80, 120);
    field->updatePSAffector(&p, 0.5f);
    EXPECT_EQ(p.direction.x, 0.0f);

    field->setOctaves(0);
    PSParticle3D quiet;
    quiet.position = Vec3(37, -80, 120);
    field->updatePSAffector(&quiet, 0.5f);
    EXPECT_EQ(quiet.direction, Vec3());
}

TEST_F(TechniqueFixture, ForceFieldBoxSwingsAndKeepsItsSizeOnZero) {
    auto* field = PSForceFieldAffector::create();
    technique->addAffector(field);
    field->setMovement(Vec3(100, 0, 0));
    // Despite its name, the value acts as the length of a cycle in seconds.
    field->setMovementFrequency(4.0f);
    field->prepare();
    field->preUpdateAffector(1.0f); // a quarter of the cycle
    // A quarter of the cycle is the peak of a sine, so the box has moved by the full 100, from
    // -250 to -150.
    EXPECT_NEAR(field->getForceField().getForceFieldPositionBase().x, -150.0f, 1e-3);
    field->setMovementFrequency(0.5f);
    Vec3 base = field->getForceField().getForceFieldPositionBase();
    field->preUpdateAffector(1.0f); // a frame longer than the cycle leaves the box
    EXPECT_EQ(field->getForceField().getForceFieldPositionBase(), base);
    field->setMovementFrequency(0.0f);
    field->preUpdateAffector(0.01f);
    EXPECT_EQ(field->getForceField().getForceFieldPositionBase(), base);

    PSForceFieldCalculationFactory* calculation = field->getForceField().getForceFieldCalculationFactory();
    ASSERT_NE(calculation, nullptr);
    // A size of zero is ignored and the old 500 stays, because positions are scaled by the inverse
    // of the size.
    calculation->setWorldSize(Vec3());
    EXPECT_EQ(calculation->getWorldSize(), Vec3(500, 500, 500));
    field->setForceFieldType(PSForceField::FF_MATRIX_CALC);
    // Choosing this type leaves the existing calculation object in place, so the pointer fetched
    // above is still the current one.
    EXPECT_EQ(field->getForceField().getForceFieldCalculationFactory(), calculation);
}
