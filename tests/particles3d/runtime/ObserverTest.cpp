/*
 * Checks when particle observers report an event and what event handlers then do to particles,
 * techniques and the whole system. A counting handler is attached to an observer and the observer
 * to a technique; some tests then call the observer directly with particles from the stack, while
 * others run the technique frame by frame and let it ask. The handler tests leave the observer out
 * and call handle() themselves, also with a null particle, an unknown name or a technique outside
 * a system. The counters are not reset between steps, so expected totals build on the calls before
 * them.
 */
#include <gtest/gtest.h>

#include "TechniqueFixture.h"
#include "ember/particles3d/runtime/PSEventHandlers.h"
#include "ember/particles3d/runtime/PSMotionAffectors.h"
#include "ember/particles3d/runtime/PSObserverKinds.h"

using namespace ember;
using particles_test::fixed;
using particles_test::TechniqueFixture;

namespace {
// Counts the events it is handed, with or without a particle.
class CountingHandler : public PSEventHandler {
public:
    static CountingHandler* create() {
        auto* handler = new CountingHandler();
        handler->autorelease();
        return handler;
    }
    void handle(PSParticleSystem3D*, PSParticle3D* particle, float) override {
        ++events;
        if (!particle) ++withoutParticle;
    }
    int events = 0;
    int withoutParticle = 0;
};

// Registers the observer with the technique too, so a test can either run the technique or call
// the observer itself. The caller does not own the returned handler.
template <typename T>
CountingHandler* watch(PSParticleSystem3D* technique, T* observer) {
    CountingHandler* handler = CountingHandler::create();
    observer->addEventHandler(handler);
    technique->addObserver(observer);
    return handler;
}

void markEmitted(PSParticle3D& p) { p.eventFlags = PSParticle3D::PEF_EMITTED; }
} // namespace

TEST(ObserverBaseTest, IntervalAllowsEverySecondFrameAndUntilEventNeedsHandlers) {
    PSOnEmissionObserver* observer = PSOnEmissionObserver::create();
    observer->setObserverInterval(0.5f);
    // With an interval of 0.5 and frames of 0.25 the first frame is let through at once and then
    // every second one: frames 1, 3 and 5.
    std::vector<bool> allowed;
    for (int i = 0; i < 5; ++i) {
        observer->preUpdateObserver(0.25f);
        allowed.push_back(observer->isObserveAllowed());
    }
    EXPECT_EQ(allowed, (std::vector<bool>{true, false, true, false, true}));

    PSOnEmissionObserver* untilEvent = PSOnEmissionObserver::create();
    untilEvent->setObserveUntilEvent(true);
    PSParticle3D p;
    markEmitted(p);
    untilEvent->handleObserve(&p, 0.1f);
    EXPECT_FALSE(untilEvent->isEventHandlersExecuted());
}

TEST_F(TechniqueFixture, CountObserverCountsEmittedParticlesPerRun) {
    struct Case {
        PSComparisonOperator op;
        unsigned threshold;
        int expected;
    };
    // Each particle is counted before the comparison, so the count runs from 1 to 8: above 3 holds
    // for 4 to 8, which is five times, equal to 1 holds once and below 0 holds for none.
    for (const Case& c : {Case{CO_GREATER_THAN, 3, 5}, Case{CO_EQUALS, 1, 1}, Case{CO_LESS_THAN, 0, 0}}) {
        PSOnCountObserver* observer = PSOnCountObserver::create();
        observer->setCompare(c.op);
        observer->setThreshold(c.threshold);
        CountingHandler* handler = watch(technique, observer);
        // The second run shows that notifyStart() sets the count back. Counting on from 9 to 16
        // would give the first case 13 events instead of 10.
        for (int run = 0; run < 2; ++run) {
            observer->notifyStart();
            for (int i = 0; i < 8; ++i) {
                PSParticle3D p;
                markEmitted(p);
                observer->updateObserver(&p, 0.1f, i == 0);
            }
        }
        EXPECT_EQ(handler->events, 2 * c.expected) << c.op << " " << c.threshold;
    }
}

TEST_F(TechniqueFixture, VelocityPositionAndFlagObserversCompare) {
    PSOnVelocityObserver* velocity = PSOnVelocityObserver::create();
    velocity->setCompare(CO_EQUALS);
    velocity->setThreshold(10.0f);
    CountingHandler* fast = watch(technique, velocity);
    // Equality has a tolerance: 10.05 still counts as 10, while 10.2 does not.
    for (float speed : {10.05f, 10.2f}) {
        PSParticle3D p;
        p.initialVelocity = speed;
        p.direction = Vec3(speed, 0, 0);
        p.initialScaledDirectionLength = speed;
        velocity->updateObserver(&p, 0.1f, false);
    }
    EXPECT_EQ(fast->events, 1);

    PSOnPositionObserver* position = PSOnPositionObserver::create();
    position->setPositionYThreshold(5.0f);
    position->setComparePositionY(CO_GREATER_THAN);
    CountingHandler* high = watch(technique, position);
    for (float y : {6.0f, 4.0f}) {
        PSParticle3D p;
        p.position = Vec3(-100, y, 100);
        position->updateObserver(&p, 0.1f, false);
    }
    EXPECT_EQ(high->events, 1);
    // The y scale of 2 turns the threshold of 5 into 10, so a height of 6, which fired before,
    // adds no event.
    position->notifyRescaled(Vec3(1, 2, 1));
    PSParticle3D six;
    six.position = Vec3(0, 6, 0);
    position->updateObserver(&six, 0.1f, false);
    EXPECT_EQ(high->events, 1);

    PSOnEventFlagObserver* flags = PSOnEventFlagObserver::create();
    // 6 holds the bits 2 and 4, and one shared bit is enough: 0 and 1 miss, while 2, 4 and 6
    // match.
    flags->setEventFlag(6);
    CountingHandler* flagged = watch(technique, flags);
    for (unsigned f : {0u, 1u, 2u, 4u, 6u}) {
        PSParticle3D p;
        p.eventFlags = f;
        flags->updateObserver(&p, 0.1f, false);
    }
    EXPECT_EQ(flagged->events, 3);
}

TEST_F(TechniqueFixture, TimeQuotaAndClearObserversRunInTheTechnique) {
    technique->setParticleQuota(4);
    technique->setEmittedEmitterQuota(0);
    technique->setEmittedSystemQuota(0);
    // 40 per second over 0.1 s gives 4 particles. The emission frame already takes 0.1 s off the
    // lifetime of 0.25 s, the second frame leaves 0.05 s, and the third finds less than its own
    // length and expires them.
    auto* emitter = pointEmitter(40.0f, 1.0f, 0.25f);
    PSOnTimeObserver* time = PSOnTimeObserver::create();
    time->setSinceStartSystem(true);
    time->setThreshold(0.15f);
    CountingHandler* late = watch(technique, time);
    PSOnQuotaObserver* quota = PSOnQuotaObserver::create();
    CountingHandler* full = watch(technique, quota);
    PSOnClearObserver* clear = PSOnClearObserver::create();
    CountingHandler* gone = watch(technique, clear);
    start();
    step(0.1f); // 4 alive: quota reached at the end of the frame
    EXPECT_EQ(full->events, 0);
    EXPECT_EQ(late->events, 0);
    emitter->setEnabled(false);
    step(0.1f);
    EXPECT_EQ(full->events, 4);
    EXPECT_EQ(late->events, 0);
    step(0.1f); // all expire in this frame
    EXPECT_EQ(technique->getAliveParticleCount(), 0);
    EXPECT_EQ(gone->events, 1);
    EXPECT_EQ(gone->withoutParticle, 1);
    // Particles that expire in this frame are still shown to the observer, hence 4 events although
    // none is left alive.
    EXPECT_EQ(late->events, 4);
    step(0.1f); // nothing alive: asked once from the pre-update
    EXPECT_EQ(late->events, 5);
    EXPECT_EQ(late->withoutParticle, 1);
    EXPECT_EQ(gone->events, 1);
}

TEST_F(TechniqueFixture, RandomObserverFiresWithoutAParticle) {
    PSOnRandomObserver* random = PSOnRandomObserver::create();
    CountingHandler* handler = watch(technique, random);
    for (int i = 0; i < 100; ++i) random->preUpdateObserver(0.1f);
    EXPECT_GT(handler->events, 25);
    EXPECT_LT(handler->events, 75);
    EXPECT_EQ(handler->withoutParticle, handler->events);
    // A random draw does not get above a threshold of 1, so the count has to stand still.
    random->setThreshold(1.0f);
    int before = handler->events;
    for (int i = 0; i < 100; ++i) random->preUpdateObserver(0.1f);
    EXPECT_EQ(handler->events, before);
}

TEST_F(TechniqueFixture, ParticleHandlersActOnTheParticle) {
    PSDoScaleEventHandler* scale = PSDoScaleEventHandler::create();
    PSParticle3D p;
    scale->handle(technique, &p, 0.5f);
    EXPECT_FLOAT_EQ(p.timeToLive, 9.0f);
    scale->setScaleType(PSDoScaleEventHandler::ST_VELOCITY);
    p.direction = Vec3(10, 0, 0);
    scale->handle(technique, &p, 0.5f);
    EXPECT_FLOAT_EQ(p.direction.x, 11.0f);
    // Observers can fire without a particle, so the handler has to accept null and do nothing.
    scale->handle(technique, nullptr, 0.5f);
    PSDoExpireEventHandler::create()->handle(technique, &p, 0.1f);
    EXPECT_EQ(p.timeToLive, 0.0f);
    PSDoFreezeEventHandler::create()->handle(technique, &p, 0.1f);
    EXPECT_TRUE(p.freezed);
}

TEST_F(TechniqueFixture, ComponentHandlersSearchTheWholeSystem) {
    auto* sibling = PSParticleSystem3D::create();
    sibling->setName("sibling");
    auto* jet = PSJetAffector::create();
    jet->setName("jet");
    // The affector sits in a sibling, while the handler is given the fixture's technique, so
    // finding it means that the search goes through the parent system and not just the technique
    // at hand.
    sibling->addAffector(jet);
    system->addChild(sibling);
    pointEmitter(10.0f);
    start();

    PSDoAffectorEventHandler* runAffector = PSDoAffectorEventHandler::create();
    runAffector->setAffectorName("jet");
    PSParticle3D p;
    p.initialDirection = Vec3(1, 0, 0);
    runAffector->handle(technique, &p, 1.0f);
    EXPECT_EQ(p.direction, Vec3(1, 0, 0));
    runAffector->setAffectorName("none");
    runAffector->handle(technique, &p, 1.0f);
    EXPECT_EQ(p.direction, Vec3(1, 0, 0));

    PSDoEnableComponentEventHandler* enable = PSDoEnableComponentEventHandler::create();
    enable->setComponentType(PSDoEnableComponentEventHandler::CT_TECHNIQUE);
    enable->setEnabled(false);
    enable->setComponentName("nobody");
    enable->handle(technique, &p, 0.1f);
    EXPECT_TRUE(sibling->isEnabled());
    enable->setComponentName("sibling");
    enable->handle(technique, &p, 0.1f);
    EXPECT_FALSE(sibling->isEnabled());
    enable->setComponentType(PSDoEnableComponentEventHandler::CT_AFFECTOR);
    enable->setComponentName("jet");
    enable->handle(technique, &p, 0.1f);
    EXPECT_FALSE(jet->isEnabled());

    PSDoStopSystemEventHandler* stop = PSDoStopSystemEventHandler::create();
    // This technique has no parent system, so the handler finds nothing to stop and must simply
    // return.
    auto* orphan = PSParticleSystem3D::create();
    stop->handle(orphan, &p, 0.1f);
    stop->handle(technique, &p, 0.1f);
    EXPECT_EQ(system->getState(), ParticleSystem3D::State::STOP);
}

TEST_F(TechniqueFixture, PlacementEmitsAtTheTriggerAndWithdrawsWhenItGoes) {
    auto* forced = PSPointEmitter::create();
    forced->setName("burst");
    // Rate 0 leaves forced emission as the source of particles, and velocity 0 keeps them where
    // they are placed.
    forced->setDynEmissionRate(fixed(0.0f));
    forced->setDynVelocity(fixed(0.0f));
    auto* target = PSParticleSystem3D::create();
    target->setName("target");
    target->addEmitter(forced);
    system->addChild(target);
    start();
    target->update(0.1f);

    PSDoPlacementParticleEventHandler* placement = PSDoPlacementParticleEventHandler::create();
    // This reference outlasts the clearing of the pool below, so the release() after it is the
    // last one and destroys the handler at a known point.
    placement->retain();
    placement->setNumberOfParticles(2);
    placement->setForceEmitterName("missing");
    PSParticle3D trigger;
    trigger.position = Vec3(7, 8, 9);
    trigger.color = Vec4(1, 0, 0, 1);
    placement->handle(technique, &trigger, 0.1f);
    EXPECT_EQ(placement->getForceEmitter(), nullptr);
    placement->setForceEmitterName("burst");
    placement->handle(technique, &trigger, 0.1f);
    EXPECT_EQ(placement->getForceEmitter(), forced);
    ASSERT_EQ(target->getAliveParticleCount(), 2);
    for (Particle3D* base : target->getParticlePool().getActiveDataList()) {
        auto* p = static_cast<PSParticle3D*>(base);
        EXPECT_EQ(p->position, Vec3(7, 8, 9));
        // The position comes from the trigger but its red colour does not: the particles stay
        // white.
        EXPECT_EQ(p->color, Vec4(1, 1, 1, 1));
    }
    // Emissions outside the forced one are left alone.
    target->forceEmission(forced, 1);
    EXPECT_EQ(static_cast<PSParticle3D*>(target->getParticlePool().getActiveDataList().back())->position, Vec3());
    // To move the new particles the handler listens on the target, and it stays registered after
    // handle() returns.
    EXPECT_EQ(target->getListeners().size(), 1u);
    PoolManager::getInstance()->getCurrentPool()->clear();
    placement->release();
    EXPECT_TRUE(target->getListeners().empty());
    // Emitting once more after the handler is destroyed shows that the target no longer calls into
    // it.
    target->forceEmission(forced, 1);
}
