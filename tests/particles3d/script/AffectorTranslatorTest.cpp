/*
 * Feeds short affector scripts through the loader and checks the resulting runtime objects. A
 * table pairs each script body with a predicate; the fixture wraps the body in an affector block,
 * loads it as part of a technique and returns the one affector made. Probe structs reach the
 * attributes that have no public getter. Separate tests cover types that make nothing and a
 * refused time step.
 */
#include <functional>

#include "ScriptFixture.h"
#include "ember/particles3d/runtime/PSColliders.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSForceField.h"
#include "ember/particles3d/runtime/PSForceFieldAffector.h"
#include "ember/particles3d/runtime/PSLookAffectors.h"
#include "ember/particles3d/runtime/PSMotionAffectors.h"
#include "ember/particles3d/script/PSAffectorTranslator.h"

using namespace ember;
using script_test::ScriptFixture;

namespace {

// One table row: the type keyword, the lines inside the block, and a predicate run on the affector
// that the script produced.
struct AffectorCase {
    const char* type;
    std::string body;
    std::function<bool(PSAffector*)> holds;
};

// Gives null when the affector is of another class. The rows use the result without testing it, so
// T has to match the type keyword of the row, or be a base of its class.
template <typename T>
T* as(PSAffector* a) {
    return dynamic_cast<T*>(a);
}

using script_test::fixedValue;

// The protected attributes of a few affectors, through member pointers.
struct VortexProbe : PSVortexAffector {
    // Protected members may be named only through the derived class, hence &VortexProbe::. The
    // resulting pointer still applies to any PSVortexAffector, so no probe object is ever made and
    // no affector is cast to one.
    static PSDynamicAttribute* PSVortexAffector::*speed() { return &VortexProbe::_dynRotationSpeed; }
};
struct ScaleVelocityProbe : PSScaleVelocityAffector {
    static PSDynamicAttribute* PSScaleVelocityAffector::*scale() { return &ScaleVelocityProbe::_dynScaleVelocity; }
};
struct GeometryProbe : PSGeometryRotator {
    static PSDynamicAttribute* PSGeometryRotator::*speed() { return &GeometryProbe::_dynRotationSpeed; }
};
struct ScaleProbe : PSScaleAffector {
    static PSDynamicAttribute* PSScaleAffector::*x() { return &ScaleProbe::_dynScaleX; }
    static PSDynamicAttribute* PSScaleAffector::*xyz() { return &ScaleProbe::_dynScaleXYZ; }
};
struct TextureRotatorProbe : PSTextureRotator {
    static PSDynamicAttribute* PSTextureRotator::*rotation() { return &TextureRotatorProbe::_dynRotation; }
};

} // namespace

class AffectorTranslatorTest : public ScriptFixture {
protected:
    // A script that gives no technique and a technique without affectors both come back as an
    // empty list.
    std::vector<Particle3DAffector*> affectors(const std::string& text) {
        PSParticleSystem3D* t = loadTechnique(text);
        return t ? t->getAffectors() : std::vector<Particle3DAffector*>();
    }
    // The block is always named a, which the table test checks later. Returns null unless the
    // script made exactly one affector, so a keyword that added a second one would show up as a
    // failure too.
    PSAffector* affector(const std::string& type, const std::string& body) {
        auto list = affectors("affector " + type + " a {\n" + body + "\n}");
        return list.size() == 1 ? static_cast<PSAffector*>(list.front()) : nullptr;
    }
};

TEST_F(AffectorTranslatorTest, EveryKeywordSetsItsProperty) {
    // Many keywords have a prefixed and a short form, and the rows mix them on purpose. Some rows
    // end with a malformed line that must change nothing: force_vector 1 1 lacks a number, so y
    // stays 2 from the line before, and a path point with two numbers leaves the spline at two
    // points. Repeated names collapse, so exclude_emitter A B A gives two entries.
    const std::vector<AffectorCase> cases = {
        {"Gravity", "enabled false", [](PSAffector* a) { return !a->isEnabled(); }},
        {"Gravity", "position 1 2 3", [](PSAffector* a) { return a->getLocalPosition().y == 2; }},
        {"Gravity", "mass_affector 3", [](PSAffector* a) { return a->getMass() == 3; }},
        {"Gravity", "affect_specialisation special_ttl_decrease",
         [](PSAffector* a) { return a->getAffectSpecialisation() == PSAffector::AFSP_TTL_DECREASE; }},
        {"Gravity", "exclude_emitter A B A", [](PSAffector* a) { return a->getExcludedEmitters().size() == 2; }},
        {"Gravity", "gravity 2.5", [](PSAffector* a) { return as<PSGravityAffector>(a)->getGravity() == 2.5f; }},
        {"Randomiser",
         "max_deviation_x 1\nrand_aff_max_deviation_y 2\nmax_deviation_z 3\nrand_aff_time_step 0.5\nuse_direction true",
         [](PSAffector* a) {
             // Looks only at the step and the direction flag; the deviations have a row of their
             // own further down.
             auto* r = as<PSRandomiser>(a);
             return r->getTimeStep() == 0.5f && r->isRandomDirection();
         }},
        {"Jet", "acceleration 5",
         [](PSAffector* a) { return fixedValue(as<PSJetAffector>(a)->getDynAcceleration()) == 5; }},
        {"Jet", "jet_aff_accel 5\nacceleration dyn_random {\nmin 1\nmax 2\n}",
         [](PSAffector* a) {
             // Both names write the same attribute and the later line wins, so the fixed 5 is
             // replaced by the random block.
             return as<PSJetAffector>(a)->getDynAcceleration()->getType() == PSDynamicAttribute::DAT_RANDOM;
         }},
        {"LinearForce", "force_vector 0 1 0\nforce_application add",
         [](PSAffector* a) {
             return as<PSBaseForceAffector>(a)->getForceApplication() == PSBaseForceAffector::FA_ADD;
         }},
        {"LinearForce", "force_aff_vector 0 2 0\nforce_vector 1 1",
         [](PSAffector* a) { return as<PSBaseForceAffector>(a)->getForceVector().y == 2; }},
        {"Randomiser", "rand_aff_max_deviation_x 1\nmax_deviation_y 2\nrand_aff_max_deviation_z 3",
         [](PSAffector* a) {
             // Each axis is a separate keyword, so setting one must leave the other two as they
             // were.
             const Vec3& d = as<PSRandomiser>(a)->getMaxDeviation();
             return d.x == 1 && d.y == 2 && d.z == 3;
         }},
        {"Vortex", "rotation_axis 0 0 1",
         [](PSAffector* a) { return as<PSVortexAffector>(a)->getRotationVector().z == 1; }},
        {"Line", "line_aff_end 1 2 3", [](PSAffector* a) { return as<PSLineAffector>(a)->getEnd().z == 3; }},
        {"GeometryRotator", "geom_rot_axis 1 0 0\ngeom_rot_use_own_rotation true",
         [](PSAffector* a) { return as<PSGeometryRotator>(a)->getRotationAxis().x == 1; }},
        {"ForceField", "worldsize 2 3 4\nmovement 1 0 0\nignore_negative_x true\nforcefield_type sideways",
         [](PSAffector* a) {
             // The unknown word sideways must end as FF_REALTIME_CALC and must not stop the other
             // lines from being applied.
             auto* f = as<PSForceFieldAffector>(a);
             return f->getWorldSize().z == 4 && f->getMovement().x == 1 &&
                    f->getForceFieldType() == PSForceField::FF_REALTIME_CALC;
         }},
        {"PlaneCollider", "normal 0 0 1", [](PSAffector* a) { return as<PSPlaneCollider>(a)->getNormal().z > 0.99f; }},
        {"SineForce", "force_aff_application average\nmin_frequency 2\nsinef_aff_frequency_max 4",
         [](PSAffector* a) {
             // The prefixed form also turns the words round: min_frequency is short, while
             // sinef_aff_frequency_max is prefixed. The force keywords shared with LinearForce
             // have to work here too.
             auto* s = as<PSSineForceAffector>(a);
             return s->getForceApplication() == PSBaseForceAffector::FA_AVERAGE && s->getFrequencyMin() == 2 &&
                    s->getFrequencyMax() == 4;
         }},
        {"Vortex", "vortex_aff_speed 3",
         [](PSAffector* a) { return fixedValue(as<PSVortexAffector>(a)->*VortexProbe::speed()) == 3; }},
        {"Vortex", "rotation_speed dyn_oscillate {\n}",
         [](PSAffector* a) {
             // An empty block is enough to choose the kind of attribute; its parameters are
             // optional.
             return (as<PSVortexAffector>(a)->*VortexProbe::speed())->getType() == PSDynamicAttribute::DAT_OSCILLATE;
         }},
        {"Line", "line_aff_max_deviation 2\ntime_step 0.25\ndrift 0.5",
         [](PSAffector* a) {
             // 0.25 and 0.5 are exact in binary, so comparing with == is sound here.
             auto* l = as<PSLineAffector>(a);
             return l->getMaxDeviation() == 2 && l->getTimeStep() == 0.25f && l->getDrift() == 0.5f;
         }},
        {"ScaleVelocity", "velocity_scale 2\nsince_start_system true\nstop_at_flip true",
         [](PSAffector* a) {
             auto* s = as<PSScaleVelocityAffector>(a);
             return fixedValue(s->*ScaleVelocityProbe::scale()) == 2 && s->isSinceStartSystem() && s->isStopAtFlip();
         }},
        {"VelocityMatching", "velocity_matching_radius 7",
         [](PSAffector* a) { return as<PSVelocityMatchingAffector>(a)->getRadius() == 7; }},
        {"CollisionAvoidance", "avoidance_radius 6",
         [](PSAffector* a) { return as<PSCollisionAvoidanceAffector>(a)->getRadius() == 6; }},
        {"ParticleFollower", "min_distance 1\nfollower_max_distance 9",
         [](PSAffector* a) {
             auto* f = as<PSParticleFollower>(a);
             return f->getMinDistance() == 1 && f->getMaxDistance() == 9;
         }},
        {"PathFollower", "path_follower_point 0 0 0\npath_follower_point 1 1 1\npath_follower_point 1 1",
         [](PSAffector* a) { return as<PSPathFollower>(a)->getSpline().getNumPoints() == 2; }},
        {"Align", "align_aff_resize true", [](PSAffector* a) { return as<PSAlignAffector>(a)->isResize(); }},
        {"GeometryRotator", "geom_rot_rotation_speed 4",
         [](PSAffector* a) { return fixedValue(as<PSGeometryRotator>(a)->*GeometryProbe::speed()) == 4; }},
        {"Colour", "time_colour 0.5 1 0 0\ncolour_aff_time_colour 1 1 0 0 1\ntime_colour 0.2 1 1\ncolour_operation set",
         [](PSAffector* a) {
             auto* c = as<PSColorAffector>(a);
             // Keyed by the time as a float; 0.5 and 1 are exact, so the lookup by value finds
             // them.
             const auto& map = c->getTimeAndColor();
             return map.size() == 2 && map.at(0.5f).w == 0 && map.at(1.0f).w == 1 &&
                    c->getColorOperation() == PSColorAffector::CAO_SET;
         }},
        {"Scale", "x_scale 2\nxyz_scale dyn_random {\n}\nsince_start_system true",
         [](PSAffector* a) {
             // The x scale and the uniform scale are separate attributes, so setting xyz_scale
             // later must not clear the fixed 2.
             auto* s = as<PSScaleAffector>(a);
             return fixedValue(s->*ScaleProbe::x()) == 2 &&
                    (s->*ScaleProbe::xyz())->getType() == PSDynamicAttribute::DAT_RANDOM && s->isSinceStartSystem();
         }},
        {"TextureAnimator",
         "time_step_animation 0.1\ntexture_coords_start 2\nend_texture_coords_range 65541\ntexture_animation_type "
         "up_down\n"
         "texture_start_random true",
         [](PSAffector* a) {
             // Texture coordinates keep only the low 16 bits: 65541 is 65536 + 5, so the end reads
             // 5. The step is compared with 0.1f because 0.1 has no exact float, and the double
             // 0.1 would not be equal to it.
             auto* t = as<PSTextureAnimator>(a);
             return t->getAnimationTimeStep() == 0.1f && t->getTextureCoordsStart() == 2 &&
                    t->getTextureCoordsEnd() == 5 && t->getTextureAnimationType() == PSTextureAnimator::TAT_UP_DOWN &&
                    t->isStartRandom();
         }},
        {"TextureRotator", "tex_rot_rotation 3",
         [](PSAffector* a) { return fixedValue(as<PSTextureRotator>(a)->*TextureRotatorProbe::rotation()) == 3; }},
        {"ForceField",
         "forcefield_type matrix\ndelta 0.5\nforce 2\noctaves 65538\nfrequency 3\namplitude 4\npersistence 5\n"
         "forcefield_size 16\nmovement_frequency 2",
         [](PSAffector* a) {
             // The octave count wraps at 16 bits as well: 65538 - 65536 gives 2. The keyword force
             // is read back as the scale force.
             auto* f = as<PSForceFieldAffector>(a);
             return f->getForceFieldType() == PSForceField::FF_MATRIX_CALC && f->getDelta() == 0.5f &&
                    f->getScaleForce() == 2 && f->getOctaves() == 2 && f->getFrequency() == 3 &&
                    f->getAmplitude() == 4 && f->getPersistence() == 5 && f->getForceFieldSize() == 16 &&
                    f->getMovementFrequency() == 2;
         }},
        {"BoxCollider", "box_collider_width 50\nbox_height 2\nbox_collider_depth 3\ninner_collision true\nfriction 0.3",
         [](PSAffector* a) {
             // The sizes belong to the box, while inner_collision and friction are set in the same
             // block. The row after this one expects an unknown collision_type to give CT_BOUNCE.
             auto* b = as<PSBoxCollider>(a);
             return b->getWidth() == 50 && b->getHeight() == 2 && b->getDepth() == 3 && b->isInnerCollision() &&
                    b->getFriction() == 0.3f;
         }},
        {"BoxCollider", "collision_type none",
         [](PSAffector* a) { return as<PSBaseCollider>(a)->getCollisionType() == PSBaseCollider::CT_BOUNCE; }},
        {"SphereCollider", "sphere_collider_radius 4\ncollision_bouncyness 0.5\nintersection box\ncollision_type flow",
         [](PSAffector* a) {
             // Words are matched with their case: box gives IT_BOX here, while Box in the next row
             // ends as IT_POINT.
             auto* s = as<PSSphereCollider>(a);
             return s->getRadius() == 4 && s->getBouncyness() == 0.5f &&
                    s->getIntersectionType() == PSBaseCollider::IT_BOX &&
                    s->getCollisionType() == PSBaseCollider::CT_FLOW;
         }},
        {"SphereCollider", "intersection Box",
         [](PSAffector* a) { return as<PSBaseCollider>(a)->getIntersectionType() == PSBaseCollider::IT_POINT; }},
        {"PlaneCollider", "plane_collider_normal 1 0\ncollision_friction 0.2",
         [](PSAffector* a) { return as<PSBaseCollider>(a)->getFriction() == 0.2f; }},
        {"InterParticleCollider", "ip_adjustment 2\ncollision_response angle_based_velocity\nfriction 0.7",
         [](PSAffector* a) {
             // This type must not take the plain friction keyword, although BoxCollider does:
             // after friction 0.7 the value has to be something else.
             auto* c = as<PSParticle3DInterParticleCollider>(a);
             return c->getAdjustment() == 2 &&
                    c->getInterParticleCollisionResponse() ==
                        PSParticle3DInterParticleCollider::IPCR_ANGLE_BASED_VELOCITY &&
                    c->getFriction() != 0.7f;
         }},
    };
    for (const AffectorCase& c : cases) {
        PSAffector* a = affector(c.type, c.body);
        // Stops the whole test at the first row without an affector, since the checks below would
        // dereference null. The message names the row, which the line number alone would not.
        ASSERT_NE(a, nullptr) << c.type << ": " << c.body;
        EXPECT_EQ(a->getAffectorType(), c.type);
        EXPECT_EQ(a->getName(), "a");
        EXPECT_TRUE(c.holds(a)) << c.type << ": " << c.body;
    }
}

TEST_F(AffectorTranslatorTest, TypesWithoutAnAffectorAddNothing) {
    // Color is not a spelling of Colour here: the table gets an affector from Colour, while this
    // block must add none.
    EXPECT_TRUE(affectors("affector Color {\n}\naffector Dummy01 {\n}\naffector Dummy02 {\n}").empty());
    auto list = affectors("affector Gravity {\n}");
    ASSERT_EQ(list.size(), 1u);
    // The name in the block header is optional; without it the affector is still made and its name
    // stays empty.
    EXPECT_TRUE(static_cast<PSAffector*>(list.front())->getName().empty());
}

// A step of zero would leave the line affector updating without end: it is refused.
TEST_F(AffectorTranslatorTest, LineAffectorRefusesAZeroTimeStep) {
    testing::internal::CaptureStderr();
    // The valid 0.5 comes first, so the refused 0 and -1, one under each name, can be seen to
    // leave it alone.
    auto* line = dynamic_cast<PSLineAffector*>(affector("Line", "time_step 0.5\nline_aff_time_step 0\ntime_step -1"));
    // Fetched before the assertion, which returns from the test on failure and would otherwise
    // leave stderr captured.
    const std::string output = testing::internal::GetCapturedStderr();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getTimeStep(), 0.5f);
    EXPECT_NE(output.find("line_aff_time_step must be above 0"), std::string::npos);
}
