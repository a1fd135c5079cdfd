/*
 * Moves a progress timer's percentage in a straight line to a fixed end, reading the start value
 * each time the action starts.
 */
#include "ember/scene/ActionProgressTimer.h"

#include <new>

#include "ember/scene/ProgressTimer.h"

namespace ember {

ProgressTo* ProgressTo::create(float duration, float percent) {
    auto* action = new (std::nothrow) ProgressTo();
    if (action && action->initWithDuration(duration, percent)) {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool ProgressTo::initWithDuration(float duration, float percent) {
    if (!ActionInterval::initWithDuration(duration)) return false;
    _to = percent;
    return true;
}

ProgressTo* ProgressTo::clone() const { return ProgressTo::create(_duration, _to); }

ProgressTo* ProgressTo::reverse() const { return nullptr; }

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The cast is unchecked, so the target must be a ProgressTimer and not null.
    _from = static_cast<ProgressTimer*>(target)->getPercentage();
}

void ProgressTo::update(float time) {
    // From 20 to 80, a time of 0.5 gives 50.
    static_cast<ProgressTimer*>(_target)->setPercentage(_from + (_to - _from) * time);
}

} // namespace ember
