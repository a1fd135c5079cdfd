/*
 * Checks particle simulation through a probe subclass that exposes the protected arrays, with no
 * rendering. Each test builds a system from a particle total or from a dictionary, sets its
 * properties, drives it by hand with addParticles and update, then compares counts, arrays and
 * getters with values worked out in the test. Time moves only through the steps passed to update,
 * so results depend on those steps and, where variances are set, on the random seed. Systems come
 * back autoreleased, and the fixture's teardown clears the pool that holds them, so a pointer is
 * good for one test only.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/platform/host/PropertyList.h"
#include "support/FuzzSeeds.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/Value.h"
#include "ember/text-tilemap-particles/ParticleSystem.h"

using namespace ember;

namespace {

// The simulation alone: no drawing, no GL.
class ProbeSystem : public ParticleSystem {
public:
    static ProbeSystem* create(int total) {
        auto* system = new ProbeSystem();
        system->initWithTotalParticles(total);
        system->autorelease();
        return system;
    }
    // Builds a system the way a particle file would and, on the way, saves the dictionary as a
    // seed for the particle fuzzer. A dictionary that can't be serialized is simply not recorded;
    // the test still runs. The system is returned even when initialization fails, so a caller that
    // may pass bad input has to look at ok before trusting the getters.
    static ProbeSystem* fromDictionary(const ValueMap& dictionary, bool* ok = nullptr) {
        std::string text;
        if (ember::host::serializePropertyList(Value(dictionary), text))
            testing_support::recordFuzzSeed("ParticleFuzz", text);
        auto* system = new ProbeSystem();
        const bool result = system->initWithDictionary(dictionary, "");
        if (ok) *ok = result;
        system->autorelease();
        return system;
    }
    // Returns a mutable reference, so a test can overwrite single particles between updates as
    // well as read them.
    ParticleArrays& data() { return _particleData; }
    float emitCounter() const { return _emitCounter; }
};

// Asks for the Director before each test and empties the current autorelease pool after it.
// Without the clearing, systems and nodes from one test would live on into the next.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// The sequence every addParticles call draws from its 16-bit seed, written out
// independently: the low 15 bits of the state scale [-1, 1) in steps of 1/16384.
std::vector<float> expectedDraws(uint16_t seed, int count) {
    // The state is stepped before it is read, so the seed itself is not a draw: the first value
    // already comes from seed * 33797 + 1.
    std::vector<float> draws;
    for (int i = 0; i < count; ++i) {
        // The unsigned factor matters: 65535 * 33797 is about 2.21 billion, which fits 32 unsigned
        // bits but would overflow a signed int. The cast then keeps the low 16 bits as the next
        // state.
        seed = static_cast<uint16_t>(seed * 33797u + 1u);
        // The mask drops the top bit of the state, leaving 0 to 32767. So 0 maps to -1, 16384 to 0
        // and 32767 to just under 1.
        draws.push_back(static_cast<float>(seed & 0x7FFF) / 16384.0f - 1.0f);
    }
    return draws;
}

TEST_F(ParticleSystemTest, ExpectedDrawsStartFromTheSeed) {
    // Seed 0 steps to 1, 33798 and 44063 (33798 * 33797 + 1 mod 65536).
    const std::vector<float> draws = expectedDraws(0, 3);
    EXPECT_FLOAT_EQ(draws[0], 1.0f / 16384 - 1);
    // 33798 has its top bit set; masking takes away 32768 and leaves 1030.
    EXPECT_FLOAT_EQ(draws[1], 1030.0f / 16384 - 1);
    EXPECT_FLOAT_EQ(draws[2], (44063 - 32768) / 16384.0f - 1);
}

// Pins the order in which random draws are handed out. Most variances are 1 over a base of 0, so a
// stored value equals its draw and a shifted index shows up at once.
TEST_F(ParticleSystemTest, NewParticlesDrawQuantityByQuantityFromOneSeed) {
    ProbeSystem* system = ProbeSystem::create(4);
    system->setLife(1);
    system->setLifeVar(1);
    system->setPosVar(Vec2(1, 1));
    // A base of 0.5 with variance 0.5 keeps every channel in [0, 1), so clamping can't hide which
    // draw was used.
    system->setStartColor(Color4F(0.5f, 0.5f, 0.5f, 0.5f));
    system->setStartColorVar(Color4F(0.5f, 0.5f, 0.5f, 0.5f));
    system->setEndColor(Color4F(0.5f, 0.5f, 0.5f, 0.5f));
    system->setStartSize(10);
    system->setStartSizeVar(1);
    system->setStartSpinVar(1);
    system->setRadialAccelVar(1);
    system->setTangentialAccelVar(1);
    system->setAngleVar(180);
    system->setSpeedVar(1);
    system->setPositionType(ParticleSystem::PositionType::GROUPED);

    // Seeding twice with the same number lets the test read the value addParticles is about to get
    // from std::rand, then rewinds the generator. Another std::rand call between the second srand
    // and addParticles would shift the seed and fail all the comparisons below.
    std::srand(1234);
    const auto seed = static_cast<uint16_t>(std::rand());
    std::srand(1234);
    system->addParticles(2);
    // Has to be an ASSERT: the lines below index particles 0 and 1.
    ASSERT_EQ(system->getParticleCount(), 2);

    // Two particles: each quantity takes one draw per particle before the next quantity.
    const std::vector<float> R = expectedDraws(seed, 38);
    // Counts draws from 1, so with two particles the nth quantity owns draws 2n - 1 and 2n: life 1
    // and 2, x 3 and 4, y 5 and 6.
    auto r = [&](int n) { return R[static_cast<size_t>(n - 1)]; };
    const ParticleArrays& p = system->data();
    // Life is floored at zero; a draw of -1 gives 1 - 1 = 0, the lowest value possible here.
    EXPECT_FLOAT_EQ(p.timeToLive[0], std::max(0.0f, 1 + r(1)));
    EXPECT_FLOAT_EQ(p.timeToLive[1], std::max(0.0f, 1 + r(2)));
    EXPECT_FLOAT_EQ(p.posX[0], r(3));
    EXPECT_FLOAT_EQ(p.posX[1], r(4));
    EXPECT_FLOAT_EQ(p.posY[0], r(5));
    EXPECT_FLOAT_EQ(p.colorR[0], 0.5f + 0.5f * r(7));
    EXPECT_FLOAT_EQ(p.colorA[1], 0.5f + 0.5f * r(14));
    // Size starts at draw 23 because the eight draws after start alpha, 15 to 22, are used up
    // first: four values for two particles, matching the end color channels. They are consumed
    // even though no end color variance is set. Draws 25, 26, 29 and 30 are skipped in the same
    // way.
    EXPECT_FLOAT_EQ(p.size[0], 10 + r(23));
    EXPECT_FLOAT_EQ(p.size[1], 10 + r(24));
    EXPECT_FLOAT_EQ(p.rotation[0], r(27));
    EXPECT_FLOAT_EQ(p.radialAccel[1], r(32));
    EXPECT_FLOAT_EQ(p.tangentialAccel[0], r(33));
    const float pi = 3.14159265358979323846f;
    // Direction breaks the pattern: angle and speed are drawn together per particle, 35 and 36 for
    // the first, 37 and 38 for the second. An angle variance of 180 degrees turns draw r into r *
    // pi radians. The comparison is loose because sine and cosine may round differently.
    EXPECT_NEAR(p.dirX[0], std::cos(r(35) * pi) * r(36), 1e-5);
    EXPECT_NEAR(p.dirY[1], std::sin(r(37) * pi) * r(38), 1e-5);
}

// A system read from a dictionary emits total / life particles per second, here 100 / 2 = 50, so
// 0.1 s yields 5. In the split case the frames are worth 1.5, 1.5 and 2 particles; cutting each
// one down on its own would give 4, so the fraction has to carry over to reach 5. In the capped
// case 50 are due per frame, but only 10 fit.
TEST_F(ParticleSystemTest, EmitsAtTotalOverLife) {
    struct Case {
        const char* name;
        int total;
        float life;
        std::vector<float> frames;
        bool paused;
        int expected;
        float rate; // 0: total / life
    };
    const Case cases[] = {
        {"one frame", 100, 2, {0.1f}, false, 5, 0},
        {"owed fractions add up", 100, 2, {0.03f, 0.03f, 0.04f}, false, 5, 0},
        {"never past the total", 10, 2, {0.5f, 0.5f}, false, 10, 100},
        {"paused emits nothing", 100, 2, {0.1f, 0.1f}, true, 0, 0},
    };
    for (const Case& c : cases) {
        ValueMap dictionary{
            {"maxParticles", Value(c.total)}, {"particleLifespan", Value(c.life)}, {"duration", Value(-1)}};
        ProbeSystem* system = ProbeSystem::fromDictionary(dictionary);
        EXPECT_FLOAT_EQ(system->getEmissionRate(), c.total / c.life) << c.name;
        // The override has to follow initialization, which derives the rate from total and life,
        // as the check above shows.
        if (c.rate) system->setEmissionRate(c.rate);
        if (c.paused) system->pauseEmissions();
        for (float dt : c.frames) system->update(dt);
        EXPECT_EQ(system->getParticleCount(), c.expected) << c.name;
    }
}

// Five frames of 0.1 s add up to the 0.5 s duration and the system is still active; the sixth goes
// past it and stops emission. Elapsed then reads 0.5, not 0.6, because stopping sets it to the
// duration. A duration of -1 has no end, yet elapsed keeps counting.
TEST_F(ParticleSystemTest, StopsEmittingOnceTheDurationHasPassed) {
    struct Case {
        float duration;
        int frames;
        bool active;
        float elapsed;
    };
    const Case cases[] = {{-1, 100, true, 10.0f}, {0.5f, 5, true, 0.5f}, {0.5f, 6, false, 0.5f}};
    for (const Case& c : cases) {
        ProbeSystem* system = ProbeSystem::create(10);
        system->setLife(1);
        system->setEmissionRate(1);
        system->setDuration(c.duration);
        for (int i = 0; i < c.frames; ++i) system->update(0.1f);
        EXPECT_EQ(system->isActive(), c.active) << c.duration << " " << c.frames;
        EXPECT_NEAR(system->getElapsed(), c.elapsed, 1e-4) << c.duration << " " << c.frames;
    }

    ProbeSystem* stopped = ProbeSystem::create(10);
    stopped->setDuration(3);
    // Stopping by hand moves elapsed straight to the duration, though no time has passed; starting
    // again rewinds it to zero.
    stopped->stop();
    EXPECT_FALSE(stopped->isActive());
    EXPECT_FLOAT_EQ(stopped->getElapsed(), 3);
    stopped->start();
    EXPECT_TRUE(stopped->isActive());
    EXPECT_FLOAT_EQ(stopped->getElapsed(), 0);
}

TEST_F(ParticleSystemTest, EndValuesOfMinusOneKeepTheStartValues) {
    ProbeSystem* sized = ProbeSystem::create(1);
    sized->setLife(10);
    sized->setStartSize(8);
    sized->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    // This variance would show up in the size if the end value were computed instead of being
    // replaced by the start size.
    sized->setEndSizeVar(5);
    sized->setStartColor(Color4F(1.2f, -0.5f, 0.5f, 1));
    sized->addParticles(1);
    EXPECT_FLOAT_EQ(sized->data().colorR[0], 1.0f); // clamped
    EXPECT_FLOAT_EQ(sized->data().colorG[0], 0.0f);
    // Runs 2.5 s of a 10 s life, long enough for a wrong size change per second to be visible.
    for (int i = 0; i < 5; ++i) sized->update(0.5f);
    EXPECT_FLOAT_EQ(sized->data().size[0], 8);

    ProbeSystem* orbit = ProbeSystem::create(1);
    orbit->setEmitterMode(ParticleSystem::Mode::RADIUS);
    orbit->setLife(10);
    orbit->setStartRadius(20);
    orbit->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
    orbit->setRotatePerSecond(90);
    orbit->setPositionType(ParticleSystem::PositionType::GROUPED);
    orbit->addParticles(1);
    // Four steps of 0.25 s at 90 degrees per second make the quarter turn.
    for (int i = 0; i < 4; ++i) orbit->update(0.25f);
    const ParticleArrays& p = orbit->data();
    EXPECT_FLOAT_EQ(p.radius[0], 20);
    // A quarter turn from angle 0: (-cos, -sin) x radius.
    EXPECT_NEAR(p.posX[0], 0, 1e-4);
    EXPECT_NEAR(p.posY[0], -20, 1e-4);
}

// Velocity is updated before position: after one second the y velocity is -10 and the particle has
// already moved by -10, where the old velocity would have left it at 0. The flip scales the
// movement on both axes, not just y, and leaves the stored velocity alone.
TEST_F(ParticleSystemTest, GravityAcceleratesAndTheFlipScalesMovement) {
    for (int flipped : {1, -1}) {
        ProbeSystem* system = ProbeSystem::create(1);
        system->setLife(10);
        system->setGravity(Vec2(0, -10));
        system->setSpeed(5); // angle 0: along +x
        system->setYCoordFlipped(flipped);
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        system->addParticles(1);
        system->update(1);
        const ParticleArrays& p = system->data();
        EXPECT_FLOAT_EQ(p.dirX[0], 5);
        EXPECT_FLOAT_EQ(p.dirY[0], -10);
        EXPECT_FLOAT_EQ(p.posX[0], 5.0f * flipped);
        EXPECT_FLOAT_EQ(p.posY[0], -10.0f * flipped);
    }
}

// A dead particle's slot is filled with the last live one, so storage order changes. With {-1, 1,
// -1, 1, -1}, the dead 4 is dropped from the end, 3 moves into slot 0, 1 stays, and the dead 2 is
// cut off, leaving {3, 1}.
TEST_F(ParticleSystemTest, DeadParticlesLeaveTheLiveSetContiguous) {
    struct Case {
        std::vector<float> timeToLive;
        std::vector<float> survivors; // by their posX marker, in storage order
    };
    const Case cases[] = {
        {{1, 1, 1}, {0, 1, 2}},
        {{-1, 1, 1}, {2, 1}},
        {{1, 1, -1, -1}, {0, 1}}, // the dead tail must not take a live particle with it
        {{-1, 1, -1, 1, -1}, {3, 1}},
        {{1, -1, -1, -1}, {0}},
        {{-1, -1}, {}},
    };
    for (const Case& c : cases) {
        const int count = static_cast<int>(c.timeToLive.size());
        ProbeSystem* system = ProbeSystem::create(count);
        system->setLife(10);
        system->addParticles(count);
        for (int i = 0; i < count; ++i) {
            system->data().timeToLive[i] = c.timeToLive[static_cast<size_t>(i)];
            // The index stored in posX identifies the particle after slots are swapped. Velocity
            // and acceleration are zeroed below so that nothing alters this marker.
            system->data().posX[i] = static_cast<float>(i);
            system->data().posY[i] = 0;
            system->data().dirX[i] = system->data().dirY[i] = 0;
            system->data().radialAccel[i] = system->data().tangentialAccel[i] = 0;
        }
        // A zero step takes away no life, so only the lifetimes written above decide who dies.
        system->update(0);
        std::vector<float> survivors;
        for (int i = 0; i < system->getParticleCount(); ++i) survivors.push_back(system->data().posX[i]);
        EXPECT_EQ(survivors, c.survivors) << "case with " << count << " particles";
    }
}

// Resetting leaves the count at 6 at first; the particles are removed by the next update, even one
// of zero length. The system stays active and can emit again.
TEST_F(ParticleSystemTest, ResetKillsLiveParticlesAtTheNextUpdate) {
    ProbeSystem* system = ProbeSystem::create(20);
    system->setLife(5);
    system->addParticles(6);
    system->resetSystem();
    EXPECT_EQ(system->getParticleCount(), 6);
    system->update(0);
    EXPECT_EQ(system->getParticleCount(), 0);
    EXPECT_TRUE(system->isActive());
}

// The count stays between zero and the storage size: 3 + 10 is held to 5, a negative amount
// removes particles (5 - 2 = 3), and 3 - 10 stops at 0.
TEST_F(ParticleSystemTest, AddingNeverWritesPastTheStorage) {
    ProbeSystem* system = ProbeSystem::create(5);
    system->setLife(1);
    system->addParticles(3);
    system->addParticles(10);
    EXPECT_EQ(system->getParticleCount(), 5);
    system->addParticles(-2);
    EXPECT_EQ(system->getParticleCount(), 3);
    system->addParticles(-10);
    EXPECT_EQ(system->getParticleCount(), 0);

    // A total raised past the storage without reallocating emits only what fits.
    system->setTotalParticles(50);
    // 1000 per second for 0.5 s asks for 500 particles. The total now allows 50, so only the
    // storage size of 5 can stop the writes.
    system->setEmissionRate(1000);
    system->update(0.5f);
    EXPECT_EQ(system->getParticleCount(), 5);
}

TEST_F(ParticleSystemTest, RemovesItselfWhenTheLastParticleDies) {
    Node* parent = Node::create();
    ProbeSystem* system = ProbeSystem::create(10);
    parent->addChild(system);
    system->setAutoRemoveOnFinish(true);
    system->setLife(0.3f);
    system->setEmissionRate(10);
    system->setDuration(0.1f);

    // At 10 per second, 0.15 s is worth one and a half particles. The new one ages in the same
    // update that emits it, leaving 0.15 of its 0.3 s.
    system->update(0.15f); // one particle, then the duration is over
    EXPECT_EQ(system->getParticleCount(), 1);
    EXPECT_FALSE(system->isActive());
    // 0.05 s of life is left, so the stopped system must stay attached until its last particle is
    // gone.
    system->update(0.1f);
    EXPECT_EQ(system->getParent(), parent);
    system->update(0.1f); // the last one dies
    // Reading the system after its removal works because the autorelease pool still holds it until
    // teardown.
    EXPECT_EQ(system->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);

    // Still emitting: an empty moment is not the end.
    ProbeSystem* endless = ProbeSystem::create(10);
    parent->addChild(endless);
    endless->setAutoRemoveOnFinish(true);
    // This life is shorter than either frame below, so a particle emitted in an update is also
    // dead by its end. The system is then empty but active, and must keep its parent.
    endless->setLife(0.05f);
    endless->setEmissionRate(1);
    endless->setDuration(ParticleSystem::DURATION_INFINITY);
    endless->update(1.0f);
    endless->update(0.1f);
    EXPECT_EQ(endless->getParticleCount(), 0);
    EXPECT_EQ(endless->getParent(), parent);
}

// The start position is captured at birth: FREE takes the world position, 100 + 10 and 200 + 5;
// RELATIVE takes the system's position in its parent, (10, 5); GROUPED takes no offset at all. The
// nodes must therefore be placed before addParticles.
TEST_F(ParticleSystemTest, BirthPlaceFollowsThePositionType) {
    struct Case {
        ParticleSystem::PositionType type;
        Vec2 expected;
    };
    const Case cases[] = {
        {ParticleSystem::PositionType::FREE, Vec2(110, 205)},
        {ParticleSystem::PositionType::RELATIVE, Vec2(10, 5)},
        {ParticleSystem::PositionType::GROUPED, Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        Node* parent = Node::create();
        parent->setPosition(100, 200);
        ProbeSystem* system = ProbeSystem::create(1);
        parent->addChild(system);
        system->setPosition(10, 5);
        system->setLife(1);
        system->setPositionType(c.type);
        system->addParticles(1);
        EXPECT_FLOAT_EQ(system->data().startPosX[0], c.expected.x) << static_cast<int>(c.type);
        EXPECT_FLOAT_EQ(system->data().startPosY[0], c.expected.y) << static_cast<int>(c.type);
    }
}

TEST_F(ParticleSystemTest, JoinsTheRunningListWhileEntered) {
    ProbeSystem* system = ProbeSystem::create(1);
    // Enter and exit are called directly, so no running scene is needed to test the list.
    system->onEnter();
    EXPECT_TRUE(ParticleSystem::getAllParticleSystems().contains(system));
    system->onExit();
    EXPECT_FALSE(ParticleSystem::getAllParticleSystems().contains(system));
}

ValueMap gravityDictionary() {
    // Most values differ from one another, so a key read into the wrong property is noticed. Many
    // keys are left out on purpose, and the test below expects their properties to read as zero.
    return ValueMap{
        {"maxParticles", Value(40)},
        {"angle", Value(90.0f)},
        {"angleVariance", Value(10.0f)},
        {"duration", Value(2.5f)},
        {"blendFuncSource", Value(770)},
        {"blendFuncDestination", Value(1)},
        {"startColorRed", Value(0.25f)},
        {"startColorVarianceAlpha", Value(0.5f)},
        {"finishColorGreen", Value(0.75f)},
        {"finishColorVarianceBlue", Value(0.125f)},
        {"startParticleSize", Value(32.0f)},
        {"startParticleSizeVariance", Value(4.0f)},
        {"finishParticleSize", Value(-1.0f)},
        {"sourcePositionx", Value(160.0f)},
        {"sourcePositiony", Value(240.0f)},
        {"sourcePositionVariancex", Value(7.0f)},
        {"rotationStart", Value(15.0f)},
        {"rotationEndVariance", Value(30.0f)},
        {"emitterType", Value(0)},
        {"gravityx", Value(1.5f)},
        {"gravityy", Value(-98.0f)},
        {"speed", Value(60.0f)},
        {"speedVariance", Value(20.0f)},
        {"radialAcceleration", Value(-3.0f)},
        {"tangentialAccelVariance", Value(2.0f)},
        {"rotationIsDir", Value(true)},
        {"maxRadius", Value(99.0f)}, // radius-mode keys are ignored in gravity mode
        {"particleLifespan", Value(0.8f)},
        {"particleLifespanVariance", Value(0.2f)},
    };
}

TEST_F(ParticleSystemTest, ReadsAGravityModeDictionary) {
    bool ok = false;
    ProbeSystem* system = ProbeSystem::fromDictionary(gravityDictionary(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(system->getTotalParticles(), 40);
    // Initialization allocates storage for exactly the total that was read.
    EXPECT_EQ(system->getAllocatedParticles(), 40);
    EXPECT_FLOAT_EQ(system->getAngle(), 90);
    EXPECT_FLOAT_EQ(system->getAngleVar(), 10);
    EXPECT_FLOAT_EQ(system->getDuration(), 2.5f);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_EQ(system->getStartColor(), Color4F(0.25f, 0, 0, 0));
    EXPECT_EQ(system->getStartColorVar(), Color4F(0, 0, 0, 0.5f));
    EXPECT_EQ(system->getEndColor(), Color4F(0, 0.75f, 0, 0));
    EXPECT_EQ(system->getEndColorVar(), Color4F(0, 0, 0.125f, 0));
    EXPECT_FLOAT_EQ(system->getStartSize(), 32);
    EXPECT_FLOAT_EQ(system->getStartSizeVar(), 4);
    // The -1 marker is stored as it is, not replaced by the start size of 32.
    EXPECT_FLOAT_EQ(system->getEndSize(), -1);
    EXPECT_EQ(system->getPosition(), Vec2(160, 240)); // moves the node, not the source
    EXPECT_EQ(system->getSourcePosition(), Vec2(0, 0));
    EXPECT_EQ(system->getPosVar(), Vec2(7, 0));
    EXPECT_FLOAT_EQ(system->getStartSpin(), 15);
    EXPECT_FLOAT_EQ(system->getEndSpinVar(), 30);
    EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
    EXPECT_EQ(system->getGravity(), Vec2(1.5f, -98));
    EXPECT_FLOAT_EQ(system->getSpeed(), 60);
    EXPECT_FLOAT_EQ(system->getSpeedVar(), 20);
    EXPECT_FLOAT_EQ(system->getRadialAccel(), -3);
    EXPECT_FLOAT_EQ(system->getTangentialAccelVar(), 2);
    EXPECT_TRUE(system->getRotationIsDir());
    // The dictionary holds a maxRadius of 99; zero shows that gravity mode skipped it.
    EXPECT_FLOAT_EQ(system->getStartRadius(), 0);
    EXPECT_FLOAT_EQ(system->getLife(), 0.8f);
    EXPECT_FLOAT_EQ(system->getLifeVar(), 0.2f);
    // 40 particles / 0.8 s of life = 50 per second; the life variance plays no part.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 50);
    // Without a yCoordFlipped key the factor is 1, so movement keeps its sign.
    EXPECT_EQ(system->getYCoordFlipped(), 1);
    EXPECT_EQ(system->getTexture(), nullptr);
}

TEST_F(ParticleSystemTest, ReadsARadiusModeDictionaryAndTheNamedConfigForms) {
    ValueMap dictionary{
        {"maxParticles", Value(10)},
        {"emitterType", Value(1)},
        {"maxRadius", Value(120.7f)},
        {"maxRadiusVariance", Value(5.5f)},
        {"minRadius", Value(10.2f)},
        {"rotatePerSecond", Value(45.9f)},
        {"rotatePerSecondVariance", Value(3.0f)},
        {"speed", Value(60.0f)},
        {"yCoordFlipped", Value(-1)},
        {"blendFuncSource", Value(1.0f)},
        {"blendFuncDestination", Value(771)},
        {"particleLifespan", Value(1.0f)},
    };
    ProbeSystem* plain = ProbeSystem::fromDictionary(dictionary);
    EXPECT_EQ(plain->getEmitterMode(), ParticleSystem::Mode::RADIUS);
    // The orbit runs from maxRadius to minRadius: the larger key is the start and the smaller one
    // the end.
    EXPECT_FLOAT_EQ(plain->getStartRadius(), 120.7f);
    EXPECT_FLOAT_EQ(plain->getStartRadiusVar(), 5.5f);
    EXPECT_FLOAT_EQ(plain->getEndRadius(), 10.2f);
    EXPECT_FLOAT_EQ(plain->getEndRadiusVar(), 0);
    EXPECT_FLOAT_EQ(plain->getRotatePerSecond(), 45.9f);
    EXPECT_FLOAT_EQ(plain->getRotatePerSecondVar(), 3);
    EXPECT_FLOAT_EQ(plain->getSpeed(), 0); // gravity-mode keys are ignored in radius mode
    EXPECT_EQ(plain->getYCoordFlipped(), -1);
    // The source factor was given as the float 1.0 and the destination as an integer; both number
    // types are accepted.
    EXPECT_EQ(plain->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);

    // A named configuration stores the radius values as integers.
    dictionary["configName"] = Value("spark");
    ProbeSystem* named = ProbeSystem::fromDictionary(dictionary);
    EXPECT_EQ(named->getConfigName(), "spark");
    // Fractions are cut off, not rounded: 120.7 becomes 120 and 45.9 becomes 45, where rounding
    // would give 121 and 46.
    EXPECT_FLOAT_EQ(named->getStartRadius(), 120);
    EXPECT_FLOAT_EQ(named->getEndRadius(), 10);
    EXPECT_FLOAT_EQ(named->getRotatePerSecond(), 45);
    EXPECT_EQ(named->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(ParticleSystemTest, RejectsBadDictionariesAndAcceptsEmptyOnes) {
    struct Case {
        const char* name;
        ValueMap dictionary;
        bool ok;
    };
    const Case cases[] = {
        {"empty", ValueMap{}, true},
        {"zero particles", ValueMap{{"maxParticles", Value(0)}, {"particleLifespan", Value(1.0f)}}, true},
        {"unknown emitter", ValueMap{{"maxParticles", Value(5)}, {"emitterType", Value(2)}}, false},
        {"negative particles", ValueMap{{"maxParticles", Value(-3)}}, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so the check fails if initialization does
        // not report one.
        bool ok = !c.ok;
        ProbeSystem* system = ProbeSystem::fromDictionary(c.dictionary, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!ok) continue;
        EXPECT_EQ(system->getTotalParticles(), 0) << c.name;
        // The empty dictionary has neither particles nor life, and a plain 0 / 0 would be NaN; the
        // rate has to come out as zero.
        EXPECT_FLOAT_EQ(system->getEmissionRate(), 0) << c.name;
        // With no storage, both emission over time and direct adding must leave the count at zero.
        system->update(0.5f);
        system->addParticles(3);
        EXPECT_EQ(system->getParticleCount(), 0) << c.name;
    }
}

// Counts above the limit are lowered to it instead of being refused, whether stored as a number or
// as text; a count equal to the limit passes unchanged. The last text is one below the smallest
// 32-bit int, so it must stay negative and be rejected.
TEST_F(ParticleSystemTest, ParticleCountsFromFilesAreCapped) {
    struct Case {
        Value count;
        bool ok;
        int total;
    };
    const Case cases[] = {
        {Value(99999999), true, ParticleSystem::kMaxParticles},
        {Value("99999999"), true, ParticleSystem::kMaxParticles},
        {Value(ParticleSystem::kMaxParticles), true, ParticleSystem::kMaxParticles},
        {Value("-2147483649"), false, 0}, // saturates, never wraps to a huge count
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        ProbeSystem* system = ProbeSystem::fromDictionary(ValueMap{{"maxParticles", c.count}}, &ok);
        EXPECT_EQ(ok, c.ok) << c.count.asString();
        if (ok) EXPECT_EQ(system->getTotalParticles(), c.total) << c.count.asString();
    }
}

} // namespace
