/*
 * Feeds short scripts through the shared fixture and checks the runtime objects that come out of
 * them. Most tests are tables: a snippet of script is paired with a predicate, the loop wraps the
 * snippet in the blocks it needs, such as a technique with an emitter or observer in it, and the
 * predicate reads the finished object. The tables mix accepted input with refused input, and a
 * refused value shows by the property keeping another value than the script gave. Failure messages
 * mostly carry the snippet, since all rows of a table share the same assertions.
 */
#include <functional>

#include "ScriptFixture.h"
#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSEmitter.h"
#include "ember/particles3d/runtime/PSEventHandlers.h"
#include "ember/particles3d/runtime/PSObserverKinds.h"
#include "ember/particles3d/script/PSDynamicAttributeTranslator.h"

using namespace ember;
using script_test::ScriptFixture;

class FrameTranslatorTest : public ScriptFixture {};

namespace {

// Reads the position observer's protected thresholds through member pointers.
struct PositionProbe : PSOnPositionObserver {
    // Naming the protected member through the derived struct satisfies the access check, yet the
    // pointer has the type of a member of PSOnPositionObserver, where the field is declared. It
    // can therefore be applied with ->* to an ordinary observer, and no PositionProbe object is
    // needed.
    static bool PSOnPositionObserver::*xSet() { return &PositionProbe::_positionXThresholdSet; }
    static bool PSOnPositionObserver::*ySet() { return &PositionProbe::_positionYThresholdSet; }
    static bool PSOnPositionObserver::*zSet() { return &PositionProbe::_positionZThresholdSet; }
    static float PSOnPositionObserver::*y() { return &PositionProbe::_positionYThreshold; }
};

} // namespace

TEST_F(FrameTranslatorTest, SystemProperties) {
    load("system demo {\nscale 1 2 3\nscale_velocity 4\nkeep_local true\n}");
    EXPECT_EQ(system->getName(), "demo");
    EXPECT_EQ(system->getScaleY(), 2.0f);
    EXPECT_EQ(system->getScaleZ(), 3.0f);
    EXPECT_EQ(system->getParticleSystemScaleVelocity(), 4.0f);
    EXPECT_TRUE(system->isKeepLocal());

    // With two numbers in place of three, scale applies nothing: X reads 1 and not the 5 that was
    // given.
    load("system other {\nscale 5 6\n}");
    EXPECT_EQ(system->getScaleX(), 1.0f);

    // Without a name nothing is made.
    load("system {\ntechnique t {\n}\n}");
    // The technique sits inside the nameless system, so an empty child list shows that the whole
    // block was skipped, not just the system's own properties.
    EXPECT_TRUE(system->getChildren().empty());
}

TEST_F(FrameTranslatorTest, TechniqueProperties) {
    // One row: the lines of a technique body and a predicate on the result. Every lambda has a
    // type of its own, so std::function is what lets them share a vector.
    struct Case {
        std::string body;
        std::function<bool(PSParticleSystem3D*)> holds;
    };
    // Two rows check that a value does not arrive. emitted_affector_quota 5 must leave the emitted
    // system quota alone, which emitted_technique_quota does set to 5. In visual_particle_quota
    // lots the value is not a number, and the quota then reads 500.
    const std::vector<Case> cases = {
        {"enabled false", [](PSParticleSystem3D* t) { return !t->isEnabled(); }},
        {"position 1 2 3", [](PSParticleSystem3D* t) { return t->getPosition3D().z == 3; }},
        {"keep_local true", [](PSParticleSystem3D* t) { return t->isKeepLocal(); }},
        {"visual_particle_quota 77", [](PSParticleSystem3D* t) { return t->getParticleQuota() == 77; }},
        {"emitted_emitter_quota 8", [](PSParticleSystem3D* t) { return t->getEmittedEmitterQuota() == 8; }},
        {"emitted_technique_quota 5", [](PSParticleSystem3D* t) { return t->getEmittedSystemQuota() == 5; }},
        {"emitted_affector_quota 5", [](PSParticleSystem3D* t) { return t->getEmittedSystemQuota() != 5; }},
        {"material not_loaded",
         [](PSParticleSystem3D* t) {
             // A material that is not loaded still leaves its name on the technique but brings no
             // blend. The blend is compared with that of a newly created system, so the default
             // need not be written down here.
             return t->getMaterialName() == "not_loaded" &&
                    t->getBlendFunc() == PSParticleSystem3D::create()->getBlendFunc();
         }},
        {"default_particle_width 2", [](PSParticleSystem3D* t) { return t->getDefaultWidth() == 2; }},
        {"default_particle_height 3", [](PSParticleSystem3D* t) { return t->getDefaultHeight() == 3; }},
        {"default_particle_depth 4", [](PSParticleSystem3D* t) { return t->getDefaultDepth() == 4; }},
        {"max_velocity 6", [](PSParticleSystem3D* t) { return t->getMaxVelocity() == 6; }},
        {"visual_particle_quota lots", [](PSParticleSystem3D* t) { return t->getParticleQuota() == 500; }},
    };
    for (const Case& c : cases) {
        PSParticleSystem3D* t = loadTechnique(c.body);
        // The predicates use the pointer unchecked, so a null has to end the test before they run.
        ASSERT_NE(t, nullptr) << c.body;
        EXPECT_TRUE(c.holds(t)) << c.body;
    }
}

TEST_F(FrameTranslatorTest, DispatchFollowsTheParentClass) {
    // A handler inside a technique gets no translator; inside an observer it does.
    PSParticleSystem3D* t = loadTechnique("handler DoFreeze {\n}\nobserver OnTime {\nhandler DoFreeze f {\n}\n}");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getObservers().size(), 1u);
    // Two handlers stand in the script and just the nested one counts: 1, not 2. The observer
    // follows the refused handler, so this also shows that translation carries on past it.
    EXPECT_EQ(t->getObservers().front()->getNumEventHandlers(), 1u);

    // An alias, and a top-level observer, are filled like a system: a handler inside either must not
    // take the system for an observer.
    load(
        "alias a {\ntechnique t {\n}\nhandler DoFreeze {\n}\nemitter Point {\n}\n}\n"
        "observer o {\nhandler DoFreeze {\n}\n}");
    // In the alias the handler stands between the technique and the emitter. Finding both shows
    // that it was skipped without ending the block. The emitter lands on the system itself because
    // no technique encloses it.
    EXPECT_NE(technique("t"), nullptr);
    EXPECT_EQ(system->getEmitters().size(), 1u);
}

TEST_F(FrameTranslatorTest, Behaviours) {
    // The arbitrary property in the body of Slave must not stop it from being built, while Master
    // adds no template, so the count below is 1.
    PSParticleSystem3D* t = loadTechnique("behaviour Slave {\nanything 1\n}\nbehaviour Master {\n}");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getBehaviourTemplates().size(), 1u);
    EXPECT_EQ(t->getBehaviourTemplates().front()->getBehaviourType(), "Slave");
}

TEST_F(FrameTranslatorTest, DynamicAttributes) {
    // The text starts at the attribute's type, because the loop puts the emitter block and the
    // word velocity in front of it.
    struct Case {
        std::string text;
        std::function<bool(PSDynamicAttribute*)> holds;
    };
    const std::vector<Case> cases = {
        {"dyn_random {\nmin 1\nmax 2\ncontrol_point 0 1\n}",
         [](PSDynamicAttribute* a) {
             // The cast gives null for another class, so a wrong type fails the row and does not
             // crash it. control_point is used by the curved type in the next row; here it must
             // not disturb min and max.
             auto* r = dynamic_cast<PSDynamicAttributeRandom*>(a);
             return r && r->getMin() == 1 && r->getMax() == 2;
         }},
        {"dyn_curved_spline {\ncontrol_point 0 0\ncontrol_point 1 10\n}",
         [](PSDynamicAttribute* a) {
             auto* c = dynamic_cast<PSDynamicAttributeCurved*>(a);
             // The points are (0, 0) and (1, 10), so 0.5 lies halfway between them and must give
             // 5.
             return c && c->getNumControlPoints() == 2 && c->getValue(0.5f) == 5.0f;
         }},
        {"dyn_oscillate {\noscillate_frequency 2\noscillate_phase 3\noscillate_base 4\noscillate_amplitude 5\n"
         "oscillate_type square\nmin 9\n}",
         [](PSDynamicAttribute* a) {
             auto* o = dynamic_cast<PSDynamicAttributeOscillate*>(a);
             // The block also holds min 9, a keyword of dyn_random, which must not upset the
             // oscillation values.
             return o && o->getFrequency() == 2 && o->getPhase() == 3 && o->getBase() == 4 && o->getAmplitude() == 5 &&
                    o->getOscillationType() == PSDynamicAttributeOscillate::OSCT_SQUARE;
         }},
        {"dyn_oscillate {\noscillate_type Sine\n}",
         [](PSDynamicAttribute* a) {
             auto* o = dynamic_cast<PSDynamicAttributeOscillate*>(a);
             return o && o->getOscillationType() == PSDynamicAttributeOscillate::OSCT_SINE;
         }},
        {"dyn_whatever {\nmin 3\n}",
         [](PSDynamicAttribute* a) { return a->getType() == PSDynamicAttribute::DAT_FIXED && a->getValue() == 0; }},
    };
    for (const Case& c : cases) {
        PSParticleSystem3D* t = loadTechnique("emitter Point {\nvelocity " + c.text + "\n}");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->getEmitters().size(), 1u);
        PSDynamicAttribute* attribute = t->getEmitters().front()->_dynVelocity;
        // This holds for an unknown type too: dyn_whatever still produces an attribute, a fixed
        // one with the value 0, and its min 3 is ignored.
        ASSERT_NE(attribute, nullptr) << c.text;
        EXPECT_TRUE(c.holds(attribute)) << c.text;
    }
}

TEST_F(FrameTranslatorTest, ObserverKeywords) {
    struct Case {
        std::string observer;
        std::function<bool(PSObserver*)> holds;
    };
    // The count, position, velocity and time thresholds take a comparison word and then a number.
    // velocity_threshold 5 lacks the word and is refused, so the threshold reads 0. With between,
    // which is no known comparison, the 5 is kept and the comparison reads CO_LESS_THAN. With
    // equals x the comparison is kept although x is not a number. random_threshold takes a bare
    // number.
    const std::vector<Case> cases = {
        {"OnCount {\ncount_threshold greater_than 3\n}",
         [](PSObserver* o) {
             auto* c = dynamic_cast<PSOnCountObserver*>(o);
             return c && c->getThreshold() == 3 && c->getCompare() == CO_GREATER_THAN;
         }},
        {"OnPosition {\nposition_y less_than -2\n}",
         [](PSObserver* o) {
             auto* p = dynamic_cast<PSOnPositionObserver*>(o);
             // Only Y may be marked as set. The inner parentheses are needed because ! binds
             // tighter than ->* and would otherwise be applied to the pointer p.
             return p && p->*PositionProbe::ySet() && p->*PositionProbe::y() == -2 && !(p->*PositionProbe::xSet()) &&
                    !(p->*PositionProbe::zSet());
         }},
        {"OnVelocity {\nvelocity_threshold 5\n}",
         [](PSObserver* o) { return dynamic_cast<PSOnVelocityObserver*>(o)->getThreshold() == 0; }},
        {"OnVelocity {\nvelocity_threshold between 5\n}",
         [](PSObserver* o) {
             auto* v = dynamic_cast<PSOnVelocityObserver*>(o);
             return v->getThreshold() == 5 && v->getCompare() == CO_LESS_THAN;
         }},
        {"OnVelocity {\nvelocity_threshold equals x\n}",
         [](PSObserver* o) { return dynamic_cast<PSOnVelocityObserver*>(o)->getCompare() == CO_EQUALS; }},
        {"OnTime {\non_time less_than 2\nsince_start_system true\n}",
         [](PSObserver* o) {
             auto* t = dynamic_cast<PSOnTimeObserver*>(o);
             return t->getThreshold() == 2 && t->getCompare() == CO_LESS_THAN && t->isSinceStartSystem();
         }},
        {"OnRandom {\nrandom_threshold 0.25\n}",
         [](PSObserver* o) { return dynamic_cast<PSOnRandomObserver*>(o)->getThreshold() == 0.25f; }},
        {"OnEventFlag {\nevent_flag 4\n}",
         [](PSObserver* o) { return dynamic_cast<PSOnEventFlagObserver*>(o)->getEventFlag() == 4; }},
        {"OnExpire {\nobserve_particle_type emitter_particle\nobserve_interval 0.5\nobserve_until_event true\n}",
         [](PSObserver* o) {
             // emitter_particle arrives as the number 2, and the flag saying that a type was set
             // has to go up with it.
             return o->getParticleTypeToObserve() == 2 && o->isParticleTypeToObserveSet() &&
                    o->getObserverInterval() == 0.5f && o->getObserveUntilEvent();
         }},
        {"OnClear {\nenabled yes\n}", [](PSObserver* o) { return !o->isEnabled(); }},
    };
    // The last row expects a disabled observer: yes is not read as true, so enabled yes switches
    // it off.
    for (const Case& c : cases) {
        PSParticleSystem3D* t = loadTechnique("observer " + c.observer);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->getObservers().size(), 1u) << c.observer;
        EXPECT_TRUE(c.holds(t->getObservers().front())) << c.observer;
    }
    // An unknown type makes no observer, and the handler in its body then has nothing to attach
    // to. The list must stay empty.
    PSParticleSystem3D* t = loadTechnique("observer OnSomething {\nhandler DoFreeze {\n}\n}");
    EXPECT_TRUE(t->getObservers().empty());
}

TEST_F(FrameTranslatorTest, EventHandlerKeywords) {
    struct Case {
        std::string handler;
        std::function<bool(PSEventHandler*)> holds;
    };
    // A surplus value is enough to refuse a property: pre_post true true leaves the flag false,
    // while pre_post true in the row before it sets it.
    const std::vector<Case> cases = {
        {"DoFreeze cold {\n}",
         [](PSEventHandler* h) { return h->getName() == "cold" && dynamic_cast<PSDoFreezeEventHandler*>(h); }},
        {"DoAffector {\nforce_affector grav\npre_post true\n}",
         [](PSEventHandler* h) {
             auto* a = dynamic_cast<PSDoAffectorEventHandler*>(h);
             return a->getAffectorName() == "grav" && a->getPrePost();
         }},
        {"DoAffector {\npre_post true true\n}",
         [](PSEventHandler* h) { return !dynamic_cast<PSDoAffectorEventHandler*>(h)->getPrePost(); }},
        {"DoEnableComponent {\nenable_component affector_component grav false\n}",
         [](PSEventHandler* h) {
             // enable_component reads its values by position: the kind of component, its name,
             // then the flag.
             auto* e = dynamic_cast<PSDoEnableComponentEventHandler*>(h);
             return e->getComponentType() == PSDoEnableComponentEventHandler::CT_AFFECTOR &&
                    e->getComponentName() == "grav" && !e->isEnabled();
         }},
        {"DoEnableComponent {\nenable_component grav false\n}",
         [](PSEventHandler* h) {
             // With the kind left out, the words move up one place. grav is taken for the kind
             // and, being unknown, gives CT_EMITTER; false is taken for the name; nothing is left
             // for the flag, so the handler stays enabled.
             auto* e = dynamic_cast<PSDoEnableComponentEventHandler*>(h);
             return e->getComponentType() == PSDoEnableComponentEventHandler::CT_EMITTER &&
                    e->getComponentName() == "false" && e->isEnabled();
         }},
        {"DoPlacementParticle {\nforce_emitter e\nnumber_of_particles 3\ninherit_colour true\ninherit_position false\n"
         "inherit_depth true\n}",
         [](PSEventHandler* h) {
             auto* p = dynamic_cast<PSDoPlacementParticleEventHandler*>(h);
             // inherit_position false stands between flags that are true, which shows that the
             // value is read and not just the presence of the keyword.
             return p->getForceEmitterName() == "e" && p->getNumberOfParticles() == 3 && p->inheritColour &&
                    !p->inheritPosition && p->inheritParticleDepth;
         }},
        {"DoScale {\nscale_fraction 0.5\nscale_type st_velocity\n}",
         [](PSEventHandler* h) {
             auto* s = dynamic_cast<PSDoScaleEventHandler*>(h);
             return s->getScaleFraction() == 0.5f && s->getScaleType() == PSDoScaleEventHandler::ST_VELOCITY;
         }},
        {"DoScale {\nscale_type speed\n}",
         [](PSEventHandler* h) {
             // speed is no known scale type, and the handler then reads ST_TIME_TO_LIVE.
             return dynamic_cast<PSDoScaleEventHandler*>(h)->getScaleType() == PSDoScaleEventHandler::ST_TIME_TO_LIVE;
         }},
    };
    for (const Case& c : cases) {
        PSParticleSystem3D* t = loadTechnique("observer OnTime {\nhandler " + c.handler + "\n}");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->getObservers().size(), 1u);
        PSObserver* observer = t->getObservers().front();
        ASSERT_EQ(observer->getNumEventHandlers(), 1u) << c.handler;
        // No keyword in the rows asks for this link: adding the handler to its observer must also
        // point it back at that observer.
        EXPECT_EQ(observer->getEventHandler(0)->getObserver(), observer);
        EXPECT_TRUE(c.holds(observer->getEventHandler(0))) << c.handler;
    }
    // The case of a type name matters: doFreeze with a small d makes no handler, though the
    // observer around it is still built.
    PSParticleSystem3D* t = loadTechnique("observer OnTime {\nhandler doFreeze {\n}\n}");
    EXPECT_TRUE(t->getObservers().front()->getNumEventHandlers() == 0);
}
