/*
 * Builds composite actions out of simpler ones: two run in turn, two run together, or one repeated
 * without end, plus a no-op and a wait used as padding. Lists are folded into nested pairs, so the
 * pair logic handles two children however long the list is. Pairs retain their children, start
 * them on the node and feed them progress through update, while the endless repeat passes frame
 * time through step instead. A child must be started before it is updated, and clone and reverse
 * build new trees from the children's own clones and reverses.
 */
#include "ember/scene/ActionSequence.h"

#include <cfloat>
#include <cmath>

#include "ember/core/Log.h"

namespace ember {

// ExtraAction

ExtraAction* ExtraAction::create() {
    auto* action = new ExtraAction();
    action->autorelease();
    return action;
}

ExtraAction* ExtraAction::clone() const { return ExtraAction::create(); }

ExtraAction* ExtraAction::reverse() const { return ExtraAction::create(); }

// DelayTime

DelayTime* DelayTime::create(float d) {
    return autoreleasedIfInit(new DelayTime(), [d](DelayTime* a) { return a->initWithDuration(d); });
}

DelayTime* DelayTime::clone() const { return DelayTime::create(_duration); }

// Waiting looks the same in both directions, so the reverse is an equal wait.
DelayTime* DelayTime::reverse() const { return DelayTime::create(_duration); }

// Sequence

Sequence::~Sequence() {
    safeRelease(_actions[0]);
    safeRelease(_actions[1]);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo) {
    return autoreleasedIfInit(new Sequence(), [&](Sequence* s) { return s->initWithTwoActions(actionOne, actionTwo); });
}

Sequence* Sequence::create(FiniteTimeAction* action1, ...) {
    va_list args;
    va_start(args, action1);
    Sequence* result = createWithVariableList(action1, args);
    va_end(args);
    return result;
}

// Folds from the left: a, b, c becomes ((a, b), c). The first nullptr ends the list, so a null in
// the middle silently drops what follows it.
Sequence* Sequence::createWithVariableList(FiniteTimeAction* action1, va_list args) {
    if (!action1) return nullptr;
    FiniteTimeAction* previous = action1;
    bool single = true;
    while (FiniteTimeAction* now = va_arg(args, FiniteTimeAction*)) {
        previous = createWithTwoActions(previous, now);
        single = false;
        if (!previous) return nullptr;
    }
    if (single) return createWithTwoActions(previous, ExtraAction::create());
    // The cast holds because at least one pass of the loop ran, which left a pair from
    // createWithTwoActions in previous.
    return static_cast<Sequence*>(previous);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& arrayOfActions) {
    return autoreleasedIfInit(new Sequence(), [&](Sequence* s) { return s->init(arrayOfActions); });
}

bool Sequence::init(const Vector<FiniteTimeAction*>& arrayOfActions) {
    const size_t count = arrayOfActions.size();
    if (count == 0) return false;
    if (count == 1) return initWithTwoActions(arrayOfActions.at(0), ExtraAction::create());

    FiniteTimeAction* previous = arrayOfActions.at(0);
    // Stops before the last element, because this object is itself the outermost pair. With a, b,
    // c, d the loop builds ((a, b), c) and this sequence then adds d.
    for (size_t i = 1; i + 1 < count; ++i) {
        previous = createWithTwoActions(previous, arrayOfActions.at(i));
    }
    return initWithTwoActions(previous, arrayOfActions.at(count - 1));
}

bool Sequence::initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo) {
    if (!actionOne || !actionTwo) {
        log("Sequence::initWithTwoActions error: action is nullptr!!");
        return false;
    }
    initWithDuration(actionOne->getDuration() + actionTwo->getDuration());
    assignRetained(_actions[0], actionOne);
    assignRetained(_actions[1], actionTwo);
    return true;
}

Sequence* Sequence::clone() const {
    if (!_actions[0] || !_actions[1]) return nullptr;
    return Sequence::create(_actions[0]->clone(), _actions[1]->clone(), nullptr);
}

// Swaps the order as well as reversing each child. A child whose reverse is nullptr, such as
// MoveTo, makes initWithTwoActions refuse the pair.
Sequence* Sequence::reverse() const {
    if (!_actions[0] || !_actions[1]) return nullptr;
    return Sequence::createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse());
}

void Sequence::startWithTarget(Node* target) {
    if (!target) {
        log("Sequence::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_actions[0] || !_actions[1]) {
        log("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!");
        return;
    }
    if (_duration > FLT_EPSILON) {
        const float first = _actions[0]->getDuration();
        // The split is the share of the progress that belongs to the first child: 1 s followed by
        // 3 s gives 0.25. A first child of no length gets 0, so the first update at 0 or later
        // runs it to its end and goes straight on to the second.
        _split = first > FLT_EPSILON ? first / _duration : 0.0f;
    }
    ActionInterval::startWithTarget(target);
    // Neither child is started here. update starts each one when its turn comes, so the second
    // reads the node as the first left it.
    _last = -1;
}

// Only the child of the latest update can still be running; update has already stopped the other
// one.
void Sequence::stop() {
    if (_last != -1 && _actions[_last]) _actions[_last]->stop();
    Action::stop();
}

bool Sequence::isDone() const {
    // An instant last child finishes only once it has actually run.
    if (dynamic_cast<ActionInstant*>(_actions[1])) return _done && _actions[1]->isDone();
    return _done;
}

// Maps the overall progress to one child's own 0..1. With a split of 0.25, t = 0.125 gives the
// first child 0.5, and t = 0.625 gives the second (0.625 - 0.25) / 0.75 = 0.5. The child being
// left is brought to its boundary and stopped before the other starts.
void Sequence::update(float t) {
    int found;
    float newT;

    if (t < _split) {
        found = 0;
        // With a split of 0 this branch is reached only by a negative t, and the test avoids
        // dividing by zero.
        newT = _split != 0.0f ? t / _split : 1.0f;
        if (_last == 1) {
            // Running backwards into the first child: rewind the second.
            _actions[1]->update(0.0f);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        // A split of 1 means the second child has no length, so it goes straight to its end
        // instead of dividing by zero.
        newT = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
        if (_last == -1) {
            // The first child was skipped over in one frame: run it to its end.
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        } else if (_last == 0) {
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
    }

    FiniteTimeAction* current = _actions[found];
    if (found == _last && current->isDone()) return;
    // Changing child in either direction starts the new one afresh, so it reads its starting
    // values from the node again.
    if (found != _last) current->startWithTarget(_target);
    current->update(newT);
    _last = found;
}

// Spawn

Spawn::~Spawn() {
    safeRelease(_one);
    safeRelease(_two);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2) {
    return autoreleasedIfInit(new Spawn(), [&](Spawn* s) { return s->initWithTwoActions(action1, action2); });
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& arrayOfActions) {
    return autoreleasedIfInit(new Spawn(), [&](Spawn* s) { return s->init(arrayOfActions); });
}

bool Spawn::init(const Vector<FiniteTimeAction*>& arrayOfActions) {
    const size_t count = arrayOfActions.size();
    if (count == 0) return false;
    if (count == 1) return initWithTwoActions(arrayOfActions.at(0), ExtraAction::create());

    FiniteTimeAction* previous = arrayOfActions.at(0);
    for (size_t i = 1; i + 1 < count; ++i) {
        previous = createWithTwoActions(previous, arrayOfActions.at(i));
    }
    return initWithTwoActions(previous, arrayOfActions.at(count - 1));
}

bool Spawn::initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2) {
    if (!action1 || !action2) {
        log("Spawn::initWithTwoActions error: action is nullptr!");
        return false;
    }
    const float d1 = action1->getDuration();
    const float d2 = action2->getDuration();
    // Both children receive the same progress, so they must be equally long. For 3 s and 1 s the
    // spawn lasts 3 s, and the shorter action becomes a sequence with a 2 s delay after it.
    initWithDuration(std::fmax(d1, d2));

    FiniteTimeAction* one = action1;
    FiniteTimeAction* two = action2;
    if (d1 > d2) {
        two = Sequence::createWithTwoActions(action2, DelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = Sequence::createWithTwoActions(action1, DelayTime::create(d2 - d1));
    }
    assignRetained(_one, one);
    assignRetained(_two, two);
    return true;
}

Spawn* Spawn::clone() const {
    if (!_one || !_two) return nullptr;
    return Spawn::createWithTwoActions(_one->clone(), _two->clone());
}

// Reversing a padded child puts its delay first: an action that ran for 1 s and waited 2 s now
// waits 2 s and then runs, mirroring the original timing.
Spawn* Spawn::reverse() const {
    if (!_one || !_two) return nullptr;
    return Spawn::createWithTwoActions(_one->reverse(), _two->reverse());
}

void Spawn::startWithTarget(Node* target) {
    if (!target) {
        log("Spawn::startWithTarget error: target is nullptr!");
        return;
    }
    if (!_one || !_two) {
        log("Spawn::startWithTarget error: _one or _two is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    // Both children start before either is updated, so neither sees changes the other's updates
    // make to the node.
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop() {
    if (_one) _one->stop();
    if (_two) _two->stop();
    Action::stop();
}

void Spawn::update(float time) {
    if (_one) _one->update(time);
    if (_two) _two->update(time);
}

// RepeatForever

RepeatForever::~RepeatForever() { safeRelease(_innerAction); }

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return autoreleasedIfInit(new RepeatForever(), [action](RepeatForever* r) { return r->initWithAction(action); });
}

bool RepeatForever::initWithAction(ActionInterval* action) {
    if (!action) {
        log("RepeatForever::initWithAction error:action is nullptr!");
        return false;
    }
    assignRetained(_innerAction, action);
    return true;
}

RepeatForever* RepeatForever::clone() const {
    return RepeatForever::create(_innerAction ? _innerAction->clone() : nullptr);
}

RepeatForever* RepeatForever::reverse() const {
    return RepeatForever::create(_innerAction ? _innerAction->reverse() : nullptr);
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (_innerAction) _innerAction->startWithTarget(target);
}

// Drives the inner action by frame time, since the repeat has no length of its own to derive
// progress from. An inner action with zero duration is never restarted.
void RepeatForever::step(float dt) {
    if (!_innerAction) return;
    _innerAction->step(dt);
    const float duration = _innerAction->getDuration();
    if (_innerAction->isDone() && duration > 0.0f) {
        float overshoot = _innerAction->getElapsed() - duration;
        // Drops whole cycles missed in a long frame: with a duration of 2 and 7 elapsed, the
        // overshoot of 5 becomes 1. The skipped cycles are not played.
        if (overshoot > duration) overshoot = std::fmod(overshoot, duration);
        _innerAction->startWithTarget(_target);
        // Consumes the restarted action's first tick, which would drop the overshoot.
        _innerAction->step(0.0f);
        _innerAction->step(overshoot);
    }
}

} // namespace ember
