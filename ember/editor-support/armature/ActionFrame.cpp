/*
 * Turns a key frame into a scene-graph action that ends at the frame's value. Each concrete kind
 * makes a plain timed action in createAction and passes it through applyTween, which wraps it in
 * the ease picked by the tween type. createActionFrom does the same when the previous frame is
 * known; of the kinds here, only the rotation frame makes use of it. A null action goes through
 * applyTween as null, so callers test the result before they use it.
 */
#include "ember/editor-support/armature/ActionFrame.h"

#include <new>

#include "ember/core/Log.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"

namespace studio {

namespace {

// The quartic ease-out the scene graph lacks: 1 - (t - 1)^4.
class EaseQuarticOut : public ember::ActionEase {
public:
    static EaseQuarticOut* create(ember::ActionInterval* action) {
        auto* ease = new (std::nothrow) EaseQuarticOut();
        if (ease && ease->initWithAction(action)) {
            ease->autorelease();
            return ease;
        }
        // A failed allocation and a failed init both end here; deleting null does nothing.
        delete ease;
        return nullptr;
    }
    void update(float time) override {
        // t runs from -1 to 0, so the inner action gets 0 at time 0, 0.9375 at time 0.5 (1 -
        // 0.0625) and 1 at time 1: fast at first, settling at the end.
        const float t = time - 1;
        _inner->update(1 - t * t * t * t);
    }
};

// Shared by the three elastic eases, tween types 22 to 24, so that they swing alike.
constexpr float kElasticPeriod = 0.3f;

} // namespace

// The base frame holds no value to move to, so it logs and returns null; ActionNode leaves out
// such a step.
ember::ActionInterval* ActionFrame::createAction(float) {
    ember::log("Need a definition of <getAction> for ActionFrame");
    return nullptr;
}

// By default the previous frame is ignored and the action starts from wherever the target is.
ember::ActionInterval* ActionFrame::createActionFrom(float duration, ActionFrame*) { return createAction(duration); }

ember::ActionInterval* ActionFrame::applyTween(ember::ActionInterval* action) {
    using namespace ember;
    if (!action) return nullptr;
    switch (_tweenType) {
        case -1: {
            // Without its four control values the curve is undefined: the step stays linear.
            if (_tweenParameters.size() < 4) return action;
            // Only the first four parameters count; further ones are ignored.
            EaseBezierAction* ease = EaseBezierAction::create(action);
            ease->setBezierParameters(_tweenParameters[0], _tweenParameters[1], _tweenParameters[2],
                                      _tweenParameters[3]);
            return ease;
        }
        case 1:
            return EaseSineIn::create(action);
        case 2:
            return EaseSineOut::create(action);
        case 3:
            return EaseSineInOut::create(action);
        case 4:
            return EaseQuadraticActionIn::create(action);
        case 5:
            return EaseQuadraticActionOut::create(action);
        case 6:
            return EaseQuadraticActionInOut::create(action);
        case 7:
            return EaseCubicActionIn::create(action);
        case 8:
            return EaseCubicActionOut::create(action);
        case 9:
            return EaseCubicActionInOut::create(action);
        case 10:
            return EaseQuarticActionIn::create(action);
        case 11:
            return EaseQuarticOut::create(action);
        case 12:
            return EaseQuarticActionInOut::create(action);
        case 13:
            return EaseQuinticActionIn::create(action);
        case 14:
            return EaseQuinticActionOut::create(action);
        case 15:
            return EaseQuinticActionInOut::create(action);
        case 16:
            return EaseExponentialIn::create(action);
        case 17:
            return EaseExponentialOut::create(action);
        case 18:
            return EaseExponentialInOut::create(action);
        case 19:
            return EaseCircleActionIn::create(action);
        case 20:
            return EaseCircleActionOut::create(action);
        case 21:
            return EaseCircleActionInOut::create(action);
        case 22:
            return EaseElasticIn::create(action, kElasticPeriod);
        case 23:
            return EaseElasticOut::create(action, kElasticPeriod);
        case 24:
            return EaseElasticInOut::create(action, kElasticPeriod);
        case 25:
            return EaseBackIn::create(action);
        case 26:
            return EaseBackOut::create(action);
        case 27:
            return EaseBackInOut::create(action);
        case 28:
            return EaseBounceIn::create(action);
        case 29:
            return EaseBounceOut::create(action);
        case 30:
            return EaseBounceInOut::create(action);
        // Type 0, a new frame's default, lands here together with every number not listed, and the
        // action is returned without an ease.
        default:
            return action;
    }
}

ember::ActionInterval* ActionMoveFrame::createAction(float duration) {
    return applyTween(ember::MoveTo::create(duration, _position));
}

ember::ActionInterval* ActionScaleFrame::createAction(float duration) {
    return applyTween(ember::ScaleTo::create(duration, _scaleX, _scaleY));
}

ember::ActionInterval* ActionRotationFrame::createAction(float duration) {
    return applyTween(ember::RotateTo::create(duration, _rotation));
}

ember::ActionInterval* ActionRotationFrame::createActionFrom(float duration, ActionFrame* previous) {
    auto* from = dynamic_cast<ActionRotationFrame*>(previous);
    // With no previous frame, or one of another kind, there is no angle to subtract, so the frame
    // turns to its absolute angle.
    if (!from) return createAction(duration);
    // Turns by the plain difference of the two stored angles: from 350 to 10 that is -340, not 20.
    // The target must already stand at the previous frame's angle, which ActionNode::updateToTime
    // sees to before it calls this.
    return applyTween(ember::RotateBy::create(duration, _rotation - from->_rotation));
}

ember::ActionInterval* ActionFadeFrame::createAction(float duration) {
    // The stored int is cut to eight bits only here, so a value outside 0 to 255 wraps: 300
    // becomes 44.
    return applyTween(ember::FadeTo::create(duration, uint8_t(_opacity)));
}

ember::ActionInterval* ActionTintFrame::createAction(float duration) {
    return applyTween(ember::TintTo::create(duration, _color.r, _color.g, _color.b));
}

} // namespace studio
