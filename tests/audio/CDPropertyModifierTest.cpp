/*
 * Checks the numbers behind gain fades and the sound-level objects they act on. The curve test
 * calls the interpolator on its own. The fixture tests build a real engine with a short sine in
 * buffer 0 and take sound sources from it, then read gain, mute and playing state back through
 * getters. Faders are driven by hand with modify(t), so no timer is involved. Sources and faders
 * are reference counted and are released before TearDown lets go of the engine.
 */
#include "AudioFixtures.h"

#include "ember/audio/CDPropertyModifier.h"
#include "ember/audio/CDSoundEngine.h"
#include "ember/audio/CDSoundSource.h"
#include "support/MainThreadPump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ember;

TEST(CDFloatInterpolator, Curves) {
    // The S curve is t*t*(3-2t), so 0.25 gives 0.0625*2.5 = 0.15625. Exponential at t=0 must give
    // the exact start: 2^-10 - 0.001 is about -0.000023, outside the 1e-5 tolerance. Times past 1
    // and NaN land on the end value, and an unknown type gives 0.
    struct Case {
        int type;
        float start, end, t, expected;
    } cases[] = {
        {kIT_Linear, 0, 1, 0.25f, 0.25f},
        {kIT_SCurve, 0, 1, 0.5f, 0.5f},
        {kIT_SCurve, 0, 1, 0.25f, 0.15625f},
        {kIT_Exponential, 0, 1, 0.0f, 0.0f},
        {kIT_Exponential, 0, 1, 0.5f, std::pow(2.0f, -5.0f) - 0.001f},
        {kIT_Exponential, 1, 0, 0.1f, 0.5f},
        {kIT_Linear, 2, 4, 1.0f, 4.0f},
        {kIT_Linear, 2, 4, 7.0f, 4.0f},
        {kIT_Linear, 2, 4, std::numeric_limits<float>::quiet_NaN(), 4.0f},
        {9, 2, 4, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        CDFloatInterpolator* i = new CDFloatInterpolator(c.type, c.start, c.end);
        EXPECT_NEAR(i->interpolate(c.t), c.expected, 1e-5) << "type " << c.type << " t " << c.t;
        i->release();
    }
}

class CDSoundSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startMainThread();
        engine = new CDSoundEngine();
        ASSERT_TRUE(engine->loadBuffer(0, audio_test::writeSine("src.wav", 22050)));
    }
    void TearDown() override { engine->release(); }
    CDSoundSource* makeSource() {
        CDSoundSource* s = engine->soundSourceForSound(0, 0);
        // The extra reference belongs to the test, which must release it before the engine goes.
        s->retain();
        return s;
    }
    CDSoundEngine* engine = nullptr;
};

TEST_F(CDSoundSourceTest, MuteKeepsTheGain) {
    CDSoundSource* s = makeSource();
    s->setGain(0.6f);
    s->setMute(true);
    EXPECT_FLOAT_EQ(s->gain(), 0.6f);
    s->setGain(0.3f); // only the restored value
    s->setMute(false);
    EXPECT_FLOAT_EQ(s->gain(), 0.3f);
    s->setPan(-0.5f);
    EXPECT_FLOAT_EQ(s->pan(), -0.5f);
    // The file holds 22050 frames, half a second at 44100 Hz.
    EXPECT_NEAR(s->durationInSeconds(), 0.5f, 1e-4);
    s->setEnabled(false);
    EXPECT_FALSE(s->play());
    s->setEnabled(true);
    EXPECT_TRUE(s->play());
    EXPECT_TRUE(s->isPlaying());
    s->release();
}

TEST_F(CDSoundSourceTest, GroupMutesEveryTargetAndNewcomers) {
    CDAudioInterruptTargetGroup* group = new CDAudioInterruptTargetGroup();
    CDSoundSource* sources[3] = {makeSource(), makeSource(), makeSource()};
    for (auto* s : sources) {
        s->setGain(0.9f);
        group->addAudioInterruptTarget(s);
    }
    group->setMute(true);
    for (auto* s : sources) EXPECT_TRUE(s->mute());
    // Joining a group that is already muted must mute the newcomer at once.
    CDSoundSource* late = makeSource();
    group->addAudioInterruptTarget(late);
    EXPECT_TRUE(late->mute());
    group->setMute(false);
    for (auto* s : sources) EXPECT_FLOAT_EQ(s->gain(), 0.9f);
    group->removeAudioInterruptTarget(late);
    group->setMute(true);
    EXPECT_FALSE(late->mute());
    group->release();
    for (auto* s : sources) s->release();
    late->release();
}

TEST_F(CDSoundSourceTest, ModifierEndsOnTheEndValueAndStopsOnlyWhenAsked) {
    CDSoundSource* s = makeSource();
    // Looping rules out a natural end, so only the fader can stop the sound.
    s->setLooping(true);
    ASSERT_TRUE(s->play());
    auto* fader = new CDSoundSourceFader(s, kIT_Linear, 1.0f, 0.2f);
    fader->modify(0.5f);
    // Linear halfway: 1.0 + (0.2 - 1.0) * 0.5 = 0.6.
    EXPECT_NEAR(s->gain(), 0.6f, 1e-5);
    fader->modify(1.0f);
    EXPECT_FLOAT_EQ(s->gain(), 0.2f);
    EXPECT_TRUE(s->isPlaying());
    fader->setStopTargetWhenComplete(true);
    fader->modify(1.0f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(fader->_allowableType() == typeid(CDSoundSource));
    fader->release();

    auto* master = new CDSoundEngineFader(engine, kIT_SCurve, 0.0f, 1.0f);
    master->modify(0.25f);
    EXPECT_NEAR(engine->masterGain(), 0.15625f, 1e-5);
    master->release();
    s->release();
}
