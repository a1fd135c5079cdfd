/*
 * Binds actions to a node and turns frame times into progress. Starting sets both target pointers
 * and resets the run state, step then drives update, and stop clears only _target.
 */
#include "ember/scene/Action.h"

#include <cmath>

#include "ember/core/StringUtils.h"

namespace ember {

std::string Action::getDescription() const { return StringUtils::formatString("<Action | Tag = %d", _tag); }

void Action::startWithTarget(Node* target) { _originalTarget = _target = target; }

void Action::stop() { _target = nullptr; }

bool ActionInterval::initWithDuration(float d) {
    _duration = d;
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
}

void ActionInterval::step(float dt) {
    if (_firstTick) {
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        // With a duration of 2, steps of 0.5 give progress 0, 0.25, 0.5.
        _elapsed += dt;
    }

    // The number-preferring min and max: 0/0 becomes 1, as does +inf; -inf becomes 0.
    float progress = _elapsed / _duration;
    // Must precede the lower clamp: NaN fails both comparisons, so the reverse order would turn
    // 0/0 into 0.
    if (!(progress < 1.0f)) progress = 1.0f;
    if (!(progress > 0.0f)) progress = 0.0f;
    update(progress);

    _done = _elapsed >= _duration;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float dt) { update(1.0f); }

} // namespace ember
