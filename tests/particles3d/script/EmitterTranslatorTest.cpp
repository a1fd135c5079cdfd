/*
 * Checks that emitter blocks in a script end up as emitters with the right class and properties.
 * Each table row is wrapped in a block, loaded as part of a technique and tested by its predicate
 * on the single emitter that comes out. Further tests cover unknown kinds, an emitter placed
 * outside a technique, and repeated positions.
 */
#include <functional>

#include "ScriptFixture.h"
#include "ember/particles3d/runtime/EMPSBoxEmitter.h"
#include "ember/particles3d/runtime/PSCircleEmitter.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSLineEmitter.h"
#include "ember/particles3d/runtime/PSMeshSurfaceEmitter.h"
#include "ember/particles3d/runtime/PSPositionEmitter.h"
#include "ember/particles3d/runtime/PSSlaveEmitter.h"
#include "ember/particles3d/runtime/PSSphereSurfaceEmitter.h"
#include "ember/particles3d/script/PSEmitterTranslator.h"

using namespace ember;
using script_test::ScriptFixture;

namespace {

// One table row: the emitter keyword, the lines inside the block, and a predicate run on the
// emitter that the script produced.
struct EmitterCase {
    const char* type;
    std::string body;
    std::function<bool(PSEmitter*)> holds;
};

using script_test::fixedValue;

// Exact comparison is enough because the expected values are small whole numbers that a float
// holds without rounding.
bool same(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Null for an emitter of another class, and also for a null argument. The rows dereference the
// result at once, so T must fit the keyword of the row.
template <typename T>
T* as(PSEmitter* e) {
    return dynamic_cast<T*>(e);
}

} // namespace

class EmitterTranslatorTest : public ScriptFixture {
protected:
    // The technique pointer is tested before its emitters are counted, so a failed load gives null
    // and not a crash. The emitter stays in the technique's list and the caller must not release
    // it.
    PSEmitter* emitter(const std::string& type, const std::string& body) {
        PSParticleSystem3D* t = loadTechnique("emitter " + type + " em {\n" + body + "\n}");
        if (!t || t->getEmitters().size() != 1) return nullptr;
        return t->getEmitters().front();
    }
};

TEST_F(EmitterTranslatorTest, EveryKeywordSetsItsProperty) {
    // Some rows pin down conversions. Quaternions are written w first, so orientation 0 1 0 0
    // gives w 0 and x 1. Texture coordinates wrap at 16 bits: 70000 - 65536 is 4464. A colour
    // needs all four numbers, unlike the colour affector's time_colour; with three the emitter
    // stays at 1 1 1 1. For emits, an unknown kind gives type 0 but keeps the name, and a third
    // word leaves the type at 0.
    const std::vector<EmitterCase> cases = {
        {"Point", "enabled false", [](PSEmitter* e) { return !e->isEnabled(); }},
        {"Point", "position 1 2 3", [](PSEmitter* e) { return same(e->getEmitterPosition(), Vec3(1, 2, 3)); }},
        {"Point", "direction 0 0 1", [](PSEmitter* e) { return same(e->getParticleDirection(), Vec3(0, 0, 1)); }},
        {"Point", "orientation 0 1 0 0",
         [](PSEmitter* e) { return e->_particleOrientation.w == 0 && e->_particleOrientation.x == 1; }},
        {"Point", "start_orientation_range 1 0 0 0", [](PSEmitter* e) { return e->_particleOrientationRangeSet; }},
        {"Point", "range_end_orientation 0 0 1 0", [](PSEmitter* e) { return e->_particleOrientationRangeEnd.y == 1; }},
        {"Point", "time_to_live 7", [](PSEmitter* e) { return fixedValue(e->_dynTotalTimeToLive) == 7; }},
        {"Point", "mass 2", [](PSEmitter* e) { return fixedValue(e->_dynParticleMass) == 2; }},
        {"Point", "emission_rate 25", [](PSEmitter* e) { return fixedValue(e->_dynEmissionRate) == 25; }},
        {"Point", "start_texture_coords 3", [](PSEmitter* e) { return e->_particleTextureCoordsRangeStart == 3; }},
        {"Point", "end_texture_coords_range 5", [](PSEmitter* e) { return e->_particleTextureCoordsRangeEnd == 5; }},
        {"Point", "texture_coords 70000", [](PSEmitter* e) { return e->_particleTextureCoords == 4464; }},
        {"Point", "start_colour_range 0 0 1 1",
         [](PSEmitter* e) { return same(e->_particleColorRangeStart, Vec4(0, 0, 1, 1)); }},
        {"Point", "end_colour_range 0 1 0 1",
         [](PSEmitter* e) { return same(e->_particleColorRangeEnd, Vec4(0, 1, 0, 1)); }},
        {"Point", "colour 1 0 0 1", [](PSEmitter* e) { return same(e->_particleColor, Vec4(1, 0, 0, 1)); }},
        {"Point", "colour 1 0 0", [](PSEmitter* e) { return same(e->_particleColor, Vec4(1, 1, 1, 1)); }},
        {"Point", "velocity 9", [](PSEmitter* e) { return fixedValue(e->_dynVelocity) == 9; }},
        {"Point", "duration 4", [](PSEmitter* e) { return fixedValue(e->_dynDuration) == 4; }},
        {"Point", "repeat_delay 6", [](PSEmitter* e) { return fixedValue(e->_dynRepeatDelay) == 6; }},
        {"Point", "angle 30", [](PSEmitter* e) { return fixedValue(e->_dynAngle) == 30; }},
        {"Point", "all_particle_dimensions 2",
         [](PSEmitter* e) { return fixedValue(e->_dynParticleAllDimensions) == 2; }},
        {"Point", "particle_width 3", [](PSEmitter* e) { return fixedValue(e->_dynParticleWidth) == 3; }},
        {"Point", "particle_height 4", [](PSEmitter* e) { return fixedValue(e->_dynParticleHeight) == 4; }},
        {"Point", "particle_depth 5", [](PSEmitter* e) { return fixedValue(e->_dynParticleDepth) == 5; }},
        {"Point", "auto_direction true", [](PSEmitter* e) { return e->isAutoDirection(); }},
        {"Point", "keep_local true", [](PSEmitter* e) { return e->isKeepLocal(); }},
        {"Point", "force_emission true", [](PSEmitter* e) { return e->isForceEmission(); }},
        {"Point", "emits emitter_particle other",
         [](PSEmitter* e) { return e->getEmitsType() == 2 && e->getEmitsName() == "other"; }},
        {"Point", "emits technique_particle",
         [](PSEmitter* e) { return e->getEmitsType() == 1 && e->getEmitsName().empty(); }},
        {"Point", "emits nonsense other",
         [](PSEmitter* e) { return e->getEmitsType() == 0 && e->getEmitsName() == "other"; }},
        {"Point", "emits emitter_particle a b", [](PSEmitter* e) { return e->getEmitsType() == 0; }},
        {"Point", "emission_rate dyn_random {\nmin 10\nmax 20\n}",
         [](PSEmitter* e) {
             // A nested block replaces the plain number with a random attribute. The cast is
             // tested first, so a fixed attribute fails the row and is not dereferenced.
             auto* r = dynamic_cast<PSDynamicAttributeRandom*>(e->_dynEmissionRate);
             return r && r->getMin() == 10 && r->getMax() == 20;
         }},
        {"Box", "box_width 4", [](PSEmitter* e) { return as<EMPSBoxEmitter>(e)->getWidth() == 4; }},
        {"Box", "box_em_height 5", [](PSEmitter* e) { return as<EMPSBoxEmitter>(e)->getHeight() == 5; }},
        {"Box", "box_depth 6", [](PSEmitter* e) { return as<EMPSBoxEmitter>(e)->getDepth() == 6; }},
        {"Circle", "circle_em_radius 3", [](PSEmitter* e) { return as<PSCircleEmitter>(e)->getRadius() == 3; }},
        {"Circle", "step 0.5", [](PSEmitter* e) { return as<PSCircleEmitter>(e)->getStep() == 0.5f; }},
        {"Circle", "circle_em_angle 1.5",
         [](PSEmitter* e) { return as<PSCircleEmitter>(e)->getCircleAngle() == 1.5f; }},
        {"Circle", "angle 1.5",
         [](PSEmitter* e) {
             // On a circle the short word angle still means the emission angle shared by all
             // emitters. The circle's own angle can be set only with the prefixed circle_em_angle,
             // so here it has to stay 0.
             return as<PSCircleEmitter>(e)->getCircleAngle() == 0 && fixedValue(e->_dynAngle) == 1.5f;
         }},
        {"Circle", "emit_random false", [](PSEmitter* e) { return !as<PSCircleEmitter>(e)->isRandom(); }},
        {"Circle", "circle_em_normal 0 0 1",
         [](PSEmitter* e) { return as<PSCircleEmitter>(e)->getNormal().z > 0.99f; }},
        {"Circle", "normal 1 0",
         [](PSEmitter* e) {
             // Two numbers do not make a normal, so the line is ignored. Comparing with a freshly
             // created emitter avoids writing the default normal into the test.
             return same(as<PSCircleEmitter>(e)->getNormal(), PSCircleEmitter::create()->getNormal());
         }},
        {"Line", "line_em_end 0 5 0", [](PSEmitter* e) { return same(as<PSLineEmitter>(e)->getEnd(), Vec3(0, 5, 0)); }},
        {"Line", "end 1 2", [](PSEmitter* e) { return same(as<PSLineEmitter>(e)->getEnd(), Vec3(0, 0, 0)); }},
        {"MeshSurface", "mesh_surface_scale 2 2 2",
         [](PSEmitter* e) { return same(as<PSMeshSurfaceEmitter>(e)->getScale(), Vec3(2, 2, 2)); }},
        {"MeshSurface", "mesh_name absent.obj",
         [](PSEmitter* e) { return as<PSMeshSurfaceEmitter>(e)->getMeshName() == "absent.obj"; }},
        {"Line", "line_em_max_increment 2", [](PSEmitter* e) { return as<PSLineEmitter>(e)->getMaxIncrement() == 2; }},
        {"Line", "min_increment 1", [](PSEmitter* e) { return as<PSLineEmitter>(e)->getMinIncrement() == 1; }},
        {"Line", "max_deviation 3", [](PSEmitter* e) { return as<PSLineEmitter>(e)->getMaxDeviation() == 3; }},
        {"MeshSurface", "mesh_surface_distribution edge",
         [](PSEmitter* e) { return as<PSMeshSurfaceEmitter>(e)->getDistribution() == 4; }},
        {"MeshSurface", "mesh_surface_distribution heterogeneous_2",
         [](PSEmitter* e) { return as<PSMeshSurfaceEmitter>(e)->getDistribution() == MSD_HETEROGENEOUS_2; }},
        {"MeshSurface", "mesh_surface_distribution vertex",
         [](PSEmitter* e) { return as<PSMeshSurfaceEmitter>(e)->getDistribution() == MSD_HOMOGENEOUS; }},
        {"Position", "random_position false", [](PSEmitter* e) { return !as<PSPositionEmitter>(e)->isRandomized(); }},
        {"Slave", "master_technique_name m",
         [](PSEmitter* e) { return as<PSSlaveEmitter>(e)->getMasterTechniqueName() == "m"; }},
        {"Slave", "master_emitter_name n",
         [](PSEmitter* e) { return as<PSSlaveEmitter>(e)->getMasterEmitterName() == "n"; }},
        {"SphereSurface", "sphere_surface_em_radius 8",
         [](PSEmitter* e) { return as<PSSphereSurfaceEmitter>(e)->getRadius() == 8; }},
        {"SphereSurface", "radius 9", [](PSEmitter* e) { return as<PSSphereSurfaceEmitter>(e)->getRadius() == 9; }},
    };
    // Every row loads its own script, so no setting carries over from the row before. The
    // distribution rows above mix enum names with the bare number 4 for edge, and expect the
    // unknown word vertex to give MSD_HOMOGENEOUS.
    for (const EmitterCase& c : cases) {
        PSEmitter* e = emitter(c.type, c.body);
        // Ends the test here, because the lines below and the predicates use the pointer
        // unchecked.
        ASSERT_NE(e, nullptr) << c.type << ": " << c.body;
        EXPECT_EQ(e->getEmitterType(), c.type);
        // The name comes from the header that emitter() writes, not from the row.
        EXPECT_EQ(e->getName(), "em");
        EXPECT_TRUE(c.holds(e)) << c.type << ": " << c.body;
    }
}

TEST_F(EmitterTranslatorTest, UnknownKindsMakeNothing) {
    // Kinds are matched with their case, so point is as unknown as Bogus even though Point exists.
    for (const char* type : {"Vertex", "point", "Bogus"}) {
        PSParticleSystem3D* t = loadTechnique(std::string("emitter ") + type + " {\nemission_rate 5\n}");
        // An unknown emitter must not make the load fail: the technique is still there, only
        // without emitters.
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->getEmitters().empty()) << type;
    }
    // Asks the manager directly as well, so the empty list above is not the only evidence: it has
    // neither an object nor a translator for Vertex.
    EXPECT_EQ(PSEmitterManager::getInstance()->createEmitter("Vertex"), nullptr);
    EXPECT_EQ(PSEmitterManager::getInstance()->getTranslator("Vertex"), nullptr);
    // Outside a technique an emitter has no translator.
    load("system s {\nemitter Point {\n}\n}");
    // The block sits directly in the system, so the system's own list is the one to look at.
    EXPECT_TRUE(system->getEmitters().empty());
}

TEST_F(EmitterTranslatorTest, PositionsAccumulateInScriptOrder) {
    // The last line has a single number and must be dropped, leaving two positions. A failed load
    // and a wrong class both show up as null in the check below.
    auto* e = as<PSPositionEmitter>(emitter("Position", "add_position 1 0 0\nadd_position 0 2 0\nadd_position 1"));
    ASSERT_NE(e, nullptr);
    // Must stop the test on a mismatch, since the next line reads index 1.
    ASSERT_EQ(e->getPositions().size(), 2u);
    // The second entry is 0 2 0, so a y of 2 shows that script order was kept.
    EXPECT_EQ(e->getPositions()[1].y, 2.0f);
}
