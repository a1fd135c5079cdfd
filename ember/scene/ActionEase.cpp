/*
 * Changes the pace of an interval action by standing in front of it: the ease's update receives
 * plain progress, puts it through a curve function and passes the result to the inner action's
 * update. Creation goes through wrap, which ties the ease to the inner action and hands back an
 * autoreleased object, or null if there is no inner action. startWithTarget must run before
 * update, because it gives the inner action its target. Macros generate the concrete classes, with
 * or without a curve parameter; the Bezier ease is written out because it carries four values.
 */
#include "ember/scene/ActionEase.h"

#include "ember/core/Log.h"
#include "ember/scene/TweenFunction.h"

namespace ember {

namespace {

// Takes over the single reference that new gives the ease. On failure that reference is released,
// which destroys the ease; on success it goes to the autorelease pool, so a caller that wants to
// keep the ease must retain it.
template <class T>
T* wrap(T* ease, ActionInterval* action) {
    if (!ease->initWithAction(action)) {
        ease->release();
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

} // namespace

ActionEase::~ActionEase() { safeRelease(_inner); }

bool ActionEase::initWithAction(ActionInterval* action) {
    // A null action is the one failure here, and it is what turns a missing inner action into a
    // null result from create.
    if (!action) return false;
    // The duration is copied once, so easing a 2-second move gives a 2-second ease, and a later
    // change to the inner action's duration is not picked up.
    ActionInterval::initWithDuration(action->getDuration());
    assignRetained(_inner, action);
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    // Without both pointers nothing is started, neither the ease nor the inner action.
    if (!target || !_inner) {
        log("ActionEase::startWithTarget error: target or _inner is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    // The inner action reads its own start values here, such as the node's position for a move;
    // its updates would otherwise work from stale ones.
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    if (_inner) _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float time) {
    if (_inner) _inner->update(time);
}

// Eases with a rate or a period: the reverse of each is named with the
// parameter it keeps.
#define EMBER_EASE_WITH_PARAMETER_IMPL(NAME, FIELD, CURVE, REVERSE, REVERSED_PARAMETER)           \
    NAME* NAME::create(ActionInterval* action, float parameter) {                                 \
        NAME* ease = wrap(new NAME(), action);                                                    \
        if (ease) ease->FIELD = parameter;                                                        \
        return ease;                                                                              \
    }                                                                                             \
    NAME* NAME::clone() const { return _inner ? NAME::create(_inner->clone(), FIELD) : nullptr; } \
    ActionEase* NAME::reverse() const {                                                           \
        return REVERSE::create(_inner ? _inner->reverse() : nullptr, REVERSED_PARAMETER);         \
    }                                                                                             \
    void NAME::update(float time) {                                                               \
        if (_inner) _inner->update(CURVE(time, FIELD));                                           \
    }

// The reverse keeps the same class and inverts the rate: rate 2 gives 0.5, and reversing again
// gives 2. A rate of 0 would divide to infinity. The elastic eases swap In and Out instead and
// keep their period, while the InOut one maps to itself. When the inner action has no reverse, as
// with ProgressTo, create receives null and the caller gets null back.
EMBER_EASE_WITH_PARAMETER_IMPL(EaseIn, _rate, powerEaseIn, EaseIn, 1.0f / _rate)
EMBER_EASE_WITH_PARAMETER_IMPL(EaseOut, _rate, powerEaseOut, EaseOut, 1.0f / _rate)
EMBER_EASE_WITH_PARAMETER_IMPL(EaseInOut, _rate, powerEaseInOut, EaseInOut, 1.0f / _rate)
EMBER_EASE_WITH_PARAMETER_IMPL(EaseElasticIn, _period, elasticEaseIn, EaseElasticOut, _period)
EMBER_EASE_WITH_PARAMETER_IMPL(EaseElasticOut, _period, elasticEaseOut, EaseElasticIn, _period)
EMBER_EASE_WITH_PARAMETER_IMPL(EaseElasticInOut, _period, elasticEaseInOut, EaseElasticInOut, _period)

#undef EMBER_EASE_WITH_PARAMETER_IMPL

#define EMBER_EASE_IMPL(NAME, CURVE, REVERSE)                                                           \
    NAME* NAME::create(ActionInterval* action) { return wrap(new NAME(), action); }                     \
    NAME* NAME::clone() const { return _inner ? NAME::create(_inner->clone()) : nullptr; }              \
    ActionEase* NAME::reverse() const { return REVERSE::create(_inner ? _inner->reverse() : nullptr); } \
    void NAME::update(float time) {                                                                     \
        if (_inner) _inner->update(CURVE(time));                                                        \
    }

EMBER_EASE_IMPL(EaseExponentialIn, exponentialEaseIn, EaseExponentialOut)
EMBER_EASE_IMPL(EaseExponentialOut, exponentialEaseOut, EaseExponentialIn)
EMBER_EASE_IMPL(EaseExponentialInOut, exponentialEaseInOut, EaseExponentialInOut)
EMBER_EASE_IMPL(EaseSineIn, sineEaseIn, EaseSineOut)
EMBER_EASE_IMPL(EaseSineOut, sineEaseOut, EaseSineIn)
EMBER_EASE_IMPL(EaseSineInOut, sineEaseInOut, EaseSineInOut)
EMBER_EASE_IMPL(EaseBounceIn, bounceEaseIn, EaseBounceOut)
EMBER_EASE_IMPL(EaseBounceOut, bounceEaseOut, EaseBounceIn)
EMBER_EASE_IMPL(EaseBounceInOut, bounceEaseInOut, EaseBounceInOut)
EMBER_EASE_IMPL(EaseBackIn, backEaseIn, EaseBackOut)
EMBER_EASE_IMPL(EaseBackOut, backEaseOut, EaseBackIn)
EMBER_EASE_IMPL(EaseBackInOut, backEaseInOut, EaseBackInOut)
// The polynomial and circle eases reverse to their own kind.
EMBER_EASE_IMPL(EaseQuadraticActionIn, quadraticEaseIn, EaseQuadraticActionIn)
EMBER_EASE_IMPL(EaseQuadraticActionOut, quadraticEaseOut, EaseQuadraticActionOut)
EMBER_EASE_IMPL(EaseQuadraticActionInOut, quadraticEaseInOut, EaseQuadraticActionInOut)
EMBER_EASE_IMPL(EaseCubicActionIn, cubicEaseIn, EaseCubicActionIn)
EMBER_EASE_IMPL(EaseCubicActionOut, cubicEaseOut, EaseCubicActionOut)
EMBER_EASE_IMPL(EaseCubicActionInOut, cubicEaseInOut, EaseCubicActionInOut)
EMBER_EASE_IMPL(EaseQuarticActionIn, quarticEaseIn, EaseQuarticActionIn)
EMBER_EASE_IMPL(EaseQuarticActionInOut, quarticEaseInOut, EaseQuarticActionInOut)
EMBER_EASE_IMPL(EaseQuinticActionIn, quinticEaseIn, EaseQuinticActionIn)
EMBER_EASE_IMPL(EaseQuinticActionOut, quinticEaseOut, EaseQuinticActionOut)
EMBER_EASE_IMPL(EaseQuinticActionInOut, quinticEaseInOut, EaseQuinticActionInOut)
EMBER_EASE_IMPL(EaseCircleActionIn, circleEaseIn, EaseCircleActionIn)
EMBER_EASE_IMPL(EaseCircleActionOut, circleEaseOut, EaseCircleActionOut)
EMBER_EASE_IMPL(EaseCircleActionInOut, circleEaseInOut, EaseCircleActionInOut)

#undef EMBER_EASE_IMPL

// EaseBezierAction

EaseBezierAction* EaseBezierAction::create(ActionInterval* action) { return wrap(new EaseBezierAction(), action); }

void EaseBezierAction::setBezierParameters(float p0, float p1, float p2, float p3) {
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

// The four values are copied after create, which takes only the inner action and leaves them at 0.
EaseBezierAction* EaseBezierAction::clone() const {
    if (!_inner) return nullptr;
    EaseBezierAction* ease = create(_inner->clone());
    if (ease) ease->setBezierParameters(_p0, _p1, _p2, _p3);
    return ease;
}

EaseBezierAction* EaseBezierAction::reverse() const {
    EaseBezierAction* ease = create(_inner ? _inner->reverse() : nullptr);
    if (ease) ease->setBezierParameters(_p3, _p2, _p1, _p0);
    return ease;
}

void EaseBezierAction::update(float time) {
    if (_inner) _inner->update(cubicBezierValue(_p0, _p1, _p2, _p3, time));
}

} // namespace ember
