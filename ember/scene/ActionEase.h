/*
 * Declares a small hierarchy around one wrapped action: the base forwards start, stop and
 * progress, two middle classes add a rate or a period, and the concrete eases override update to
 * apply their curve. Objects come from the static create functions, since the constructors are
 * protected, and live by reference counting. A rate or period is read at each update, so changing
 * it on a running ease alters the very next step.
 */
#pragma once

#include "ember/scene/Action.h"

namespace ember {

// Wraps an interval action and reshapes its progress through an easing curve.
// The ease keeps its own time; the inner action only ever receives update.
class ActionEase : public ActionInterval {
public:
    // Returns false for null; otherwise holds a reference to the action and takes over its
    // duration. Must succeed before the ease is started.
    bool initWithAction(ActionInterval* action);

    // The pointer is borrowed: the ease keeps its reference, so a caller who needs the action for
    // longer must retain it.
    virtual ActionInterval* getInnerAction() { return _inner; }

    // The base has no curve to copy, so clone and reverse give null here; the concrete eases
    // override both.
    ActionEase* clone() const override { return nullptr; }
    ActionEase* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    ActionEase() = default;
    // Protected, so outside code cannot delete an ease and has to go through release.
    ~ActionEase() override;

    ActionInterval* _inner = nullptr;
};

// Eases whose curve takes a rate (the power of the curve).
class EaseRateAction : public ActionEase {
public:
    void setRate(float rate) { _rate = rate; }
    float getRate() const { return _rate; }

protected:
    EaseRateAction() = default;

    // Overwritten by create with the given parameter; reverse divides by it, so it must not be 0
    // there.
    float _rate = 0.0f;
};

// Eases whose curve takes a period.
class EaseElastic : public ActionEase {
public:
    void setPeriod(float period) { _period = period; }
    float getPeriod() const { return _period; }

protected:
    EaseElastic() = default;

    float _period = 0.0f;
};

// clone returns the exact class, while reverse returns ActionEase because the opposite may be
// another class, as EaseElasticIn reverses to EaseElasticOut.
#define EMBER_EASE_WITH_PARAMETER(NAME, BASE)                         \
    class NAME : public BASE {                                        \
    public:                                                           \
        static NAME* create(ActionInterval* action, float parameter); \
        NAME* clone() const override;                                 \
        ActionEase* reverse() const override;                         \
        void update(float time) override;                             \
                                                                      \
    protected:                                                        \
        NAME() = default;                                             \
    };

EMBER_EASE_WITH_PARAMETER(EaseIn, EaseRateAction)
EMBER_EASE_WITH_PARAMETER(EaseOut, EaseRateAction)
EMBER_EASE_WITH_PARAMETER(EaseInOut, EaseRateAction)
EMBER_EASE_WITH_PARAMETER(EaseElasticIn, EaseElastic)
EMBER_EASE_WITH_PARAMETER(EaseElasticOut, EaseElastic)
EMBER_EASE_WITH_PARAMETER(EaseElasticInOut, EaseElastic)

#undef EMBER_EASE_WITH_PARAMETER

#define EMBER_EASE(NAME)                             \
    class NAME : public ActionEase {                 \
    public:                                          \
        static NAME* create(ActionInterval* action); \
        NAME* clone() const override;                \
        ActionEase* reverse() const override;        \
        void update(float time) override;            \
                                                     \
    protected:                                       \
        NAME() = default;                            \
    };

EMBER_EASE(EaseExponentialIn)
EMBER_EASE(EaseExponentialOut)
EMBER_EASE(EaseExponentialInOut)
EMBER_EASE(EaseSineIn)
EMBER_EASE(EaseSineOut)
EMBER_EASE(EaseSineInOut)
EMBER_EASE(EaseBounceIn)
EMBER_EASE(EaseBounceOut)
EMBER_EASE(EaseBounceInOut)
EMBER_EASE(EaseBackIn)
EMBER_EASE(EaseBackOut)
EMBER_EASE(EaseBackInOut)
EMBER_EASE(EaseQuadraticActionIn)
EMBER_EASE(EaseQuadraticActionOut)
EMBER_EASE(EaseQuadraticActionInOut)
EMBER_EASE(EaseCubicActionIn)
EMBER_EASE(EaseCubicActionOut)
EMBER_EASE(EaseCubicActionInOut)
// There is no quartic ease-out action.
EMBER_EASE(EaseQuarticActionIn)
EMBER_EASE(EaseQuarticActionInOut)
EMBER_EASE(EaseQuinticActionIn)
EMBER_EASE(EaseQuinticActionOut)
EMBER_EASE(EaseQuinticActionInOut)
EMBER_EASE(EaseCircleActionIn)
EMBER_EASE(EaseCircleActionOut)
EMBER_EASE(EaseCircleActionInOut)

#undef EMBER_EASE

// A cubic Bezier curve through four values (all 0 until set).
class EaseBezierAction : public ActionEase {
public:
    static EaseBezierAction* create(ActionInterval* action);

    // Call after create: with all four values at 0 the curve is 0 throughout and the inner action
    // stays at its start.
    virtual void setBezierParameters(float p0, float p1, float p2, float p3);

    EaseBezierAction* clone() const override;
    EaseBezierAction* reverse() const override;
    void update(float time) override;

protected:
    EaseBezierAction() = default;

    float _p0 = 0.0f;
    float _p1 = 0.0f;
    float _p2 = 0.0f;
    float _p3 = 0.0f;
};

} // namespace ember
