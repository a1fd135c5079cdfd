/*
 * Checks the easing curves first as plain functions against values worked out in double precision,
 * then as actions that must feed those same functions to an inner action. In most action tests a
 * ProbeAction is the inner action and records the last progress it received, while the fixture's
 * log collects its events. An ease has to be started with a target before it is stepped or
 * updated; step() takes seconds and update() takes progress from 0 to 1. easeCases() pairs ease
 * classes with their curve and with the class their reverse should have.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ActionProbe.h"
#include "SceneFixture.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Node.h"
#include "ember/scene/TweenFunction.h"

using namespace ember;
using scene_test::ProbeAction;

namespace {

// Reference values in double precision; the curves run in single precision.
constexpr double kPi = 3.14159265358979;

// Elastic curve with period p, which must not be zero. The shift of p / 4 makes the sine -1 at t =
// 1, so the curve ends at 1. For t = 0.5 and p = 0.3, u is -0.5, the power is 1/32 and the sine of
// -0.575 / 0.3 turns is 0.5, giving -0.015625.
double elasticIn(double t, double p) {
    const double u = t - 1;
    return -std::pow(2, 10 * u) * std::sin((u - p / 4) * 2 * kPi / p);
}
// The mirror image of the in curve, 1 - elasticIn(1 - t, p). At t = 0.3 with p = 0.3 the power is
// 1/8 and the sine is -1, giving 0.875.
double elasticOut(double t, double p) { return std::pow(2, -10 * t) * std::sin((t - p / 4) * 2 * kPi / p) + 1; }

using scene_test::captureLog;

} // namespace

// The in-out forms of the power curves squeeze the in curve into the first half and mirror it in
// the second: quadratic at 0.25 is half of 0.5 squared, 0.125, and at 0.75 it is 1 - 0.125 =
// 0.875.
TEST(TweenFunctionTest, CurvesAtChosenPoints) {
    struct Case {
        const char* name;
        // std::function lets plain curves and lambdas that fix a period, rate or control values
        // share one table.
        std::function<float(float)> curve;
        float t;
        // Exponential in subtracts 0.001 from its power of two, so it is 1/32 - 0.001 at 0.5 and
        // ends at 0.999 rather than 1, while the out form reaches 1. Circle in at 0.6 is 1 -
        // sqrt(1 - 0.36) = 0.2. The Bezier value at 0.5 is (0 + 3 * 0.2 + 3 * 0.9 + 1) / 8 =
        // 0.5375.
        double expected;
    };
    // Bounce in is one minus bounce out at the mirrored time: 1 - 0.765625 = 0.234375 at 0.5. The
    // in-out form halves those values, giving 0.1171875 at 0.25 and 0.5 + 0.3828125 = 0.8828125 at
    // 0.75. Power out raises to the reciprocal of the rate, so 0.25 with rate 2 gives its square
    // root, 0.5.
    const Case cases[] = {
        {"linear", linearEase, 0.3f, 0.3},
        {"sine in", sineEaseIn, 0.5f, 1 - std::cos(kPi / 4)},
        {"sine out", sineEaseOut, 0.5f, std::sin(kPi / 4)},
        {"sine in-out", sineEaseInOut, 0.25f, -0.5 * (std::cos(kPi / 4) - 1)},
        {"quadratic in", quadraticEaseIn, 0.5f, 0.25},
        {"quadratic out", quadraticEaseOut, 0.5f, 0.75},
        {"quadratic in-out, first half", quadraticEaseInOut, 0.25f, 0.125},
        {"quadratic in-out, second half", quadraticEaseInOut, 0.75f, 0.875},
        {"cubic in", cubicEaseIn, 0.5f, 0.125},
        {"cubic out", cubicEaseOut, 0.5f, 0.875},
        {"cubic in-out, first half", cubicEaseInOut, 0.25f, 0.0625},
        {"cubic in-out, second half", cubicEaseInOut, 0.75f, 0.9375},
        {"quartic in", quarticEaseIn, 0.5f, 0.0625},
        {"quartic out", quarticEaseOut, 0.5f, 0.9375},
        {"quartic in-out, first half", quarticEaseInOut, 0.25f, 0.03125},
        {"quartic in-out, second half", quarticEaseInOut, 0.75f, 0.96875},
        {"quintic in", quinticEaseIn, 0.5f, 0.03125},
        {"quintic out", quinticEaseOut, 0.5f, 0.96875},
        {"quintic in-out, first half", quinticEaseInOut, 0.25f, 0.015625},
        {"quintic in-out, second half", quinticEaseInOut, 0.75f, 0.984375},
        {"exponential in at 0", exponentialEaseIn, 0.0f, 0.0},
        {"exponential in at 0.5", exponentialEaseIn, 0.5f, 1.0 / 32 - 0.001},
        {"exponential in at 1", exponentialEaseIn, 1.0f, 0.999},
        {"exponential out at 0.5", exponentialEaseOut, 0.5f, 1 - 1.0 / 32},
        {"exponential out at 1", exponentialEaseOut, 1.0f, 1.0},
        {"exponential in-out at 0", exponentialEaseInOut, 0.0f, 0.0},
        {"exponential in-out, first half", exponentialEaseInOut, 0.25f, 0.5 / 32},
        {"exponential in-out, second half", exponentialEaseInOut, 0.75f, 0.5 * (2 - 1.0 / 32)},
        {"exponential in-out at 1", exponentialEaseInOut, 1.0f, 1.0},
        {"circle in", circleEaseIn, 0.6f, 0.2},
        {"circle out", circleEaseOut, 0.4f, 0.8},
        {"circle in-out, first half", circleEaseInOut, 0.3f, 0.1},
        {"circle in-out, second half", circleEaseInOut, 0.7f, 0.9},
        {"elastic in", [](float t) { return elasticEaseIn(t, 0.3f); }, 0.5f, elasticIn(0.5, 0.3)},
        {"elastic in at 1", [](float t) { return elasticEaseIn(t, 0.3f); }, 1.0f, 1.0},
        {"elastic out", [](float t) { return elasticEaseOut(t, 0.3f); }, 0.3f, elasticOut(0.3, 0.3)},
        {"elastic out at 0", [](float t) { return elasticEaseOut(t, 0.3f); }, 0.0f, 0.0},
        {"elastic in-out, first half", [](float t) { return elasticEaseInOut(t, 0.45f); }, 0.25f,
         0.5 * (elasticIn(0.5, 0.45) - 0)},
        {"elastic in-out, second half", [](float t) { return elasticEaseInOut(t, 0.45f); }, 0.75f,
         0.5 * elasticOut(0.5, 0.45) + 0.5},
        {"back in dips below 0", backEaseIn, 0.5f, 0.25 * (2.70158 * 0.5 - 1.70158)},
        {"back out passes 1", backEaseOut, 0.5f, 0.25 * (2.70158 * -0.5 + 1.70158) + 1},
        {"back in-out, first half", backEaseInOut, 0.25f, 0.5 * 0.25 * (3.5949094 * 0.5 - 2.5949094)},
        {"back in-out, second half", backEaseInOut, 0.75f, 0.5 * 0.25 * (3.5949094 * -0.5 + 2.5949094) + 1},
        {"bounce curve at 0", bounceCurve, 0.0f, 0.0},
        {"bounce curve at 1", bounceCurve, 1.0f, 1.0},
        {"bounce in", bounceEaseIn, 0.5f, 0.234375},
        {"bounce out", bounceEaseOut, 0.5f, 0.765625},
        {"bounce out, last segment", bounceEaseOut, 0.95454544f, 0.984375},
        {"bounce in-out, first half", bounceEaseInOut, 0.25f, 0.1171875},
        {"bounce in-out, second half", bounceEaseInOut, 0.75f, 0.8828125},
        {"power in", [](float t) { return powerEaseIn(t, 2); }, 0.5f, 0.25},
        {"power out", [](float t) { return powerEaseOut(t, 2); }, 0.25f, 0.5},
        {"power in-out, first half", [](float t) { return powerEaseInOut(t, 2); }, 0.25f, 0.125},
        {"power in-out, second half", [](float t) { return powerEaseInOut(t, 2); }, 0.75f, 0.875},
        {"cubic Bezier", [](float t) { return cubicBezierValue(0, 0.2f, 0.9f, 1, t); }, 0.5f, 0.5375},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.curve(c.t), c.expected, 2e-6) << c.name;
    }
    // The ends are exact where the curve says so.
    EXPECT_EQ(exponentialEaseIn(0.0f), 0.0f);
    EXPECT_EQ(exponentialEaseOut(1.0f), 1.0f);
    // Back in follows t * t * (2.70158 * t - 1.70158), which is negative up to about t = 0.63, so
    // callers cannot assume results within 0 to 1. Back out overshoots 1 in the same way.
    EXPECT_LT(backEaseIn(0.3f), 0.0f);
    EXPECT_GT(backEaseOut(0.5f), 1.0f);
}

TEST(TweenFunctionTest, BounceSegmentsJoin) {
    // The joins lie at 1, 2 and 2.5 divided by 2.75, where the curve touches 1.
    for (float threshold : {0.36363637f, 0.72727275f, 0.90909094f}) {
        // The next smaller float falls in the segment before the join, so a jump between the two
        // formulas would show up here.
        const float before = std::nextafter(threshold, 0.0f);
        EXPECT_NEAR(bounceCurve(before), bounceCurve(threshold), 1e-5f) << threshold;
    }
}

TEST(TweenFunctionTest, ElasticPeriodZero) {
    // Only the in-out form replaces a zero period.
    EXPECT_EQ(elasticEaseInOut(0.25f, 0.0f), elasticEaseInOut(0.25f, 0.45f));
    EXPECT_EQ(elasticEaseInOut(0.75f, 0.0f), elasticEaseInOut(0.75f, 0.45f));
    // A zero period divides by zero, and the sine of the resulting infinity is NaN. std::isnan is
    // needed because NaN does not compare equal even to itself.
    EXPECT_TRUE(std::isnan(elasticEaseIn(0.5f, 0.0f)));
    EXPECT_TRUE(std::isnan(elasticEaseOut(0.5f, 0.0f)));
}

TEST(TweenFunctionTest, EaseByTweenTypeSelectsTheCurve) {
    // The position in this array is the type number, so the order matters. With null parameters
    // the elastic types use a period of 0.3, the in-out form included, although elasticEaseInOut
    // itself falls back to 0.45 for zero.
    const std::function<float(float)> byType[] = {
        linearEase,
        sineEaseIn,
        sineEaseOut,
        sineEaseInOut,
        quadraticEaseIn,
        quadraticEaseOut,
        quadraticEaseInOut,
        cubicEaseIn,
        cubicEaseOut,
        cubicEaseInOut,
        quarticEaseIn,
        quarticEaseOut,
        quarticEaseInOut,
        quinticEaseIn,
        quinticEaseOut,
        quinticEaseInOut,
        exponentialEaseIn,
        exponentialEaseOut,
        exponentialEaseInOut,
        circleEaseIn,
        circleEaseOut,
        circleEaseInOut,
        [](float t) { return elasticEaseIn(t, 0.3f); },
        [](float t) { return elasticEaseOut(t, 0.3f); },
        [](float t) { return elasticEaseInOut(t, 0.3f); },
        backEaseIn,
        backEaseOut,
        backEaseInOut,
        bounceEaseIn,
        bounceEaseOut,
        bounceEaseInOut,
    };
    // Keeps the loop below within the array: types 0 to 30 need 31 entries.
    ASSERT_EQ(std::size(byType), 31u);
    for (int type = 0; type <= 30; ++type) {
        EXPECT_EQ(easeByTweenType(0.3f, type, nullptr), byType[type](0.3f)) << "type " << type;
    }
    // Unknown type numbers fall back to sine in-out; -1 is not among them because it selects the
    // custom curve.
    for (int type : {31, -2, 1000}) EXPECT_EQ(easeByTweenType(0.3f, type, nullptr), sineEaseInOut(0.3f)) << type;

    // Custom curve: only the odd entries count.
    EXPECT_EQ(easeByTweenType(0.3f, -1, nullptr), 0.3f);
    // The control values are entries 1, 3, 5 and 7, so the array needs eight entries. The 9s at
    // the even positions would pull the result far off if they were read.
    const float values[8] = {9, 0, 9, 0.2f, 9, 0.9f, 9, 1};
    EXPECT_NEAR(easeByTweenType(0.5f, -1, values), 0.5375f, 1e-6f);
    EXPECT_EQ(customBezierEase(0.5f, values), cubicBezierValue(0, 0.2f, 0.9f, 1, 0.5f));

    // The elastic types read their period from the first entry.
    const float period[1] = {0.5f};
    EXPECT_EQ(easeByTweenType(0.4f, 22, period), elasticEaseIn(0.4f, 0.5f));
    EXPECT_EQ(easeByTweenType(0.4f, 23, period), elasticEaseOut(0.4f, 0.5f));
    EXPECT_EQ(easeByTweenType(0.4f, 24, period), elasticEaseInOut(0.4f, 0.5f));
    EXPECT_EQ(easeByTweenType(22, period, 0.4f), elasticEaseIn(0.4f, 0.5f));
}

namespace {

class EaseTest : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneFixture::SetUp());
        node = Node::create();
    }
    ProbeAction* probe(const std::string& name, float duration = 2.0f) {
        return ProbeAction::create(name, duration, &log);
    }

    Node* node = nullptr;
    std::vector<std::string> log;
};

// One row per ease class: make wraps an inner action, curve gives the values that action should
// receive, and isReverseKind tests the class of reverse(). reverseName only feeds the failure
// message.
struct EaseCase {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    std::function<float(float)> curve;
    const char* reverseName; // class of the reverse, as seen by dynamic_cast
    std::function<bool(ActionEase*)> isReverseKind;
};

// Wraps the cast in a function object, because a table row cannot store a type. A null ease gives
// false, and a class derived from T would pass too.
template <class T>
std::function<bool(ActionEase*)> kind() {
    return [](ActionEase* e) { return dynamic_cast<T*>(e) != nullptr; };
}

// Built on the first call and kept for the rest of the run. The rate-based eases and the classes
// with Action in their name reverse to their own class; the exponential, sine, elastic, bounce and
// back eases swap In and Out, and their InOut forms reverse to themselves. The rate or period in
// make and curve must agree within a row.
const std::vector<EaseCase>& easeCases() {
    static const std::vector<EaseCase> cases = {
        {"EaseIn", [](ActionInterval* a) { return EaseIn::create(a, 3); }, [](float t) { return powerEaseIn(t, 3); },
         "EaseIn", kind<EaseIn>()},
        {"EaseOut", [](ActionInterval* a) { return EaseOut::create(a, 3); }, [](float t) { return powerEaseOut(t, 3); },
         "EaseOut", kind<EaseOut>()},
        {"EaseInOut", [](ActionInterval* a) { return EaseInOut::create(a, 3); },
         [](float t) { return powerEaseInOut(t, 3); }, "EaseInOut", kind<EaseInOut>()},
        {"EaseExponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); }, exponentialEaseIn,
         "EaseExponentialOut", kind<EaseExponentialOut>()},
        {"EaseExponentialOut", [](ActionInterval* a) { return EaseExponentialOut::create(a); }, exponentialEaseOut,
         "EaseExponentialIn", kind<EaseExponentialIn>()},
        {"EaseExponentialInOut", [](ActionInterval* a) { return EaseExponentialInOut::create(a); },
         exponentialEaseInOut, "EaseExponentialInOut", kind<EaseExponentialInOut>()},
        {"EaseSineIn", [](ActionInterval* a) { return EaseSineIn::create(a); }, sineEaseIn, "EaseSineOut",
         kind<EaseSineOut>()},
        {"EaseSineOut", [](ActionInterval* a) { return EaseSineOut::create(a); }, sineEaseOut, "EaseSineIn",
         kind<EaseSineIn>()},
        {"EaseSineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); }, sineEaseInOut, "EaseSineInOut",
         kind<EaseSineInOut>()},
        {"EaseElasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a, 0.4f); },
         [](float t) { return elasticEaseIn(t, 0.4f); }, "EaseElasticOut", kind<EaseElasticOut>()},
        {"EaseElasticOut", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.4f); },
         [](float t) { return elasticEaseOut(t, 0.4f); }, "EaseElasticIn", kind<EaseElasticIn>()},
        {"EaseElasticInOut", [](ActionInterval* a) { return EaseElasticInOut::create(a, 0.4f); },
         [](float t) { return elasticEaseInOut(t, 0.4f); }, "EaseElasticInOut", kind<EaseElasticInOut>()},
        {"EaseBounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); }, bounceEaseIn, "EaseBounceOut",
         kind<EaseBounceOut>()},
        {"EaseBounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); }, bounceEaseOut, "EaseBounceIn",
         kind<EaseBounceIn>()},
        {"EaseBounceInOut", [](ActionInterval* a) { return EaseBounceInOut::create(a); }, bounceEaseInOut,
         "EaseBounceInOut", kind<EaseBounceInOut>()},
        {"EaseBackIn", [](ActionInterval* a) { return EaseBackIn::create(a); }, backEaseIn, "EaseBackOut",
         kind<EaseBackOut>()},
        {"EaseBackOut", [](ActionInterval* a) { return EaseBackOut::create(a); }, backEaseOut, "EaseBackIn",
         kind<EaseBackIn>()},
        {"EaseBackInOut", [](ActionInterval* a) { return EaseBackInOut::create(a); }, backEaseInOut, "EaseBackInOut",
         kind<EaseBackInOut>()},
        {"EaseQuadraticActionIn", [](ActionInterval* a) { return EaseQuadraticActionIn::create(a); }, quadraticEaseIn,
         "EaseQuadraticActionIn", kind<EaseQuadraticActionIn>()},
        {"EaseQuadraticActionOut", [](ActionInterval* a) { return EaseQuadraticActionOut::create(a); },
         quadraticEaseOut, "EaseQuadraticActionOut", kind<EaseQuadraticActionOut>()},
        {"EaseQuadraticActionInOut", [](ActionInterval* a) { return EaseQuadraticActionInOut::create(a); },
         quadraticEaseInOut, "EaseQuadraticActionInOut", kind<EaseQuadraticActionInOut>()},
        {"EaseCubicActionIn", [](ActionInterval* a) { return EaseCubicActionIn::create(a); }, cubicEaseIn,
         "EaseCubicActionIn", kind<EaseCubicActionIn>()},
        {"EaseCubicActionOut", [](ActionInterval* a) { return EaseCubicActionOut::create(a); }, cubicEaseOut,
         "EaseCubicActionOut", kind<EaseCubicActionOut>()},
        {"EaseCubicActionInOut", [](ActionInterval* a) { return EaseCubicActionInOut::create(a); }, cubicEaseInOut,
         "EaseCubicActionInOut", kind<EaseCubicActionInOut>()},
        {"EaseQuarticActionIn", [](ActionInterval* a) { return EaseQuarticActionIn::create(a); }, quarticEaseIn,
         "EaseQuarticActionIn", kind<EaseQuarticActionIn>()},
        {"EaseQuarticActionInOut", [](ActionInterval* a) { return EaseQuarticActionInOut::create(a); },
         quarticEaseInOut, "EaseQuarticActionInOut", kind<EaseQuarticActionInOut>()},
        {"EaseQuinticActionIn", [](ActionInterval* a) { return EaseQuinticActionIn::create(a); }, quinticEaseIn,
         "EaseQuinticActionIn", kind<EaseQuinticActionIn>()},
        {"EaseQuinticActionOut", [](ActionInterval* a) { return EaseQuinticActionOut::create(a); }, quinticEaseOut,
         "EaseQuinticActionOut", kind<EaseQuinticActionOut>()},
        {"EaseQuinticActionInOut", [](ActionInterval* a) { return EaseQuinticActionInOut::create(a); },
         quinticEaseInOut, "EaseQuinticActionInOut", kind<EaseQuinticActionInOut>()},
        {"EaseCircleActionIn", [](ActionInterval* a) { return EaseCircleActionIn::create(a); }, circleEaseIn,
         "EaseCircleActionIn", kind<EaseCircleActionIn>()},
        {"EaseCircleActionOut", [](ActionInterval* a) { return EaseCircleActionOut::create(a); }, circleEaseOut,
         "EaseCircleActionOut", kind<EaseCircleActionOut>()},
        {"EaseCircleActionInOut", [](ActionInterval* a) { return EaseCircleActionInOut::create(a); }, circleEaseInOut,
         "EaseCircleActionInOut", kind<EaseCircleActionInOut>()},
    };
    return cases;
}

} // namespace

TEST_F(EaseTest, EveryEaseHandsItsCurveToTheInnerAction) {
    for (const EaseCase& c : easeCases()) {
        SCOPED_TRACE(c.name);
        ProbeAction* inner = probe("A");
        ActionEase* ease = c.make(inner);
        ASSERT_NE(ease, nullptr);
        EXPECT_EQ(ease->getInnerAction(), inner);
        EXPECT_FLOAT_EQ(ease->getDuration(), 2.0f);

        // Stepped through its own clock: 0.6 s of 2 s is progress 0.3.
        ease->startWithTarget(node);
        EXPECT_EQ(inner->getTarget(), node);
        ease->step(0.0f);
        ease->step(0.6f);
        // Both sides run the same float function, so the comparison can be exact. That needs the
        // same input too: 0.6f / 2.0f is exactly 0.3f, since halving a float here changes only its
        // exponent.
        EXPECT_EQ(inner->last, c.curve(0.3f));
        EXPECT_FLOAT_EQ(inner->getElapsed(), 0.0f); // the inner action is never stepped

        // The clone must hold a cloned inner action instead of sharing the first one; the probe
        // marks a copy with ' and a reverse with ~ in its name.
        ActionEase* copy = ease->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<ProbeAction*>(copy->getInnerAction())->name(), "A'");
        copy->startWithTarget(node);
        copy->update(0.7f);
        EXPECT_EQ(static_cast<ProbeAction*>(copy->getInnerAction())->last, c.curve(0.7f));

        ActionEase* back = ease->reverse();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(c.isReverseKind(back)) << "expected " << c.reverseName;
        EXPECT_EQ(static_cast<ProbeAction*>(back->getInnerAction())->name(), "A~");

        // An inner action without reverse leaves the ease without one.
        EXPECT_EQ(c.make(MoveTo::create(1, Vec2(1, 1)))->reverse(), nullptr);
        EXPECT_EQ(c.make(nullptr), nullptr);
    }
}

TEST_F(EaseTest, ParametersCarryOverToCloneAndReverse) {
    EaseIn* in = EaseIn::create(probe("A"), 4);
    auto* inBack = dynamic_cast<EaseIn*>(in->reverse());
    ASSERT_NE(inBack, nullptr);
    EXPECT_FLOAT_EQ(inBack->getRate(), 0.25f);
    EXPECT_FLOAT_EQ(in->clone()->getRate(), 4.0f);

    EaseElasticOut* elastic = EaseElasticOut::create(probe("B"), 0.6f);
    auto* elasticBack = dynamic_cast<EaseElasticIn*>(elastic->reverse());
    ASSERT_NE(elasticBack, nullptr);
    EXPECT_FLOAT_EQ(elasticBack->getPeriod(), 0.6f);
    EXPECT_FLOAT_EQ(elastic->clone()->getPeriod(), 0.6f);

    // The Bezier ease starts flat at 0 and reverses its four values.
    ProbeAction* inner = probe("C");
    EaseBezierAction* bezier = EaseBezierAction::create(inner);
    ASSERT_NE(bezier, nullptr);
    bezier->startWithTarget(node);
    bezier->update(0.5f);
    EXPECT_EQ(inner->last, 0.0f);
    bezier->setBezierParameters(0, 0.2f, 0.9f, 1);
    bezier->update(0.3f);
    EXPECT_EQ(inner->last, cubicBezierValue(0, 0.2f, 0.9f, 1, 0.3f));

    // Swapping the control values end for end plays the curve backwards: at 0.3 the reverse gives
    // the forward value at 0.7, about 0.7777. The expected call uses the swapped arguments rather
    // than 0.7, so the result can be compared exactly.
    EaseBezierAction* back = bezier->reverse();
    ASSERT_NE(back, nullptr);
    back->startWithTarget(node);
    back->update(0.3f);
    EXPECT_EQ(static_cast<ProbeAction*>(back->getInnerAction())->last, cubicBezierValue(1, 0.9f, 0.2f, 0, 0.3f));
    // The values were set after create(), so the clone has to copy them as well as the inner
    // action.
    EaseBezierAction* copy = bezier->clone();
    copy->startWithTarget(node);
    copy->update(0.3f);
    EXPECT_EQ(static_cast<ProbeAction*>(copy->getInnerAction())->last, cubicBezierValue(0, 0.2f, 0.9f, 1, 0.3f));
    EXPECT_EQ(EaseBezierAction::create(nullptr), nullptr);
}

TEST_F(EaseTest, FinishingStopsTheInnerAction) {
    EaseSineIn* ease = EaseSineIn::create(probe("A", 1));
    ease->startWithTarget(node);
    ease->step(0.0f);
    ease->step(0.5f);
    EXPECT_FALSE(ease->isDone());
    ease->step(0.5f);
    EXPECT_TRUE(ease->isDone());
    // Discards what the probe logged so far, so that the next check sees the effect of stop()
    // alone.
    log.clear();
    ease->stop();
    EXPECT_EQ(log, std::vector<std::string>{"A stop"});
    EXPECT_EQ(ease->getTarget(), nullptr);

    // Starting with a null target is reported in the log. The message is searched for inside the
    // captured text, which may hold other output too.
    const std::string out = captureLog([&] { EaseSineIn::create(probe("B"))->startWithTarget(nullptr); });
    EXPECT_NE(out.find("ActionEase::startWithTarget error: target or _inner is nullptr!"), std::string::npos);
}
