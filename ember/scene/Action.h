#pragma once

#include <string>

#include "ember/core/Clonable.h"
#include "ember/core/Ref.h"

namespace ember {

class Node;

// A time-based operation on a node (its target): bound when it starts,
// stepped once per frame by the action manager until it reports done.
// Actions hold no reference to their nodes.
class Action : public Ref, public Clonable {
public:
    static const int INVALID_TAG = -1;

    virtual std::string getDescription() const;
    // Concrete actions answer a new autoreleased copy that has not been started.
    Action* clone() const override { return nullptr; }
    virtual Action* reverse() const { return nullptr; }
    virtual bool isDone() const { return true; }
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // dt in seconds.
    virtual void step(float dt) {}
    // time is the progress: 0 at the start, 1 at the end.
    virtual void update(float time) {}

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* originalTarget) { _originalTarget = originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

protected:
    Action() = default;

    // Kept after stop, so the manager can still find the action's entry.
    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

// Runs over its duration: every step after the start calls update with the
// progress clamped to [0, 1]; the first step after a start drops its delta time.
class ActionInterval : public FiniteTimeAction {
public:
    // No lower bound on the duration: 0 finishes on the first step.
    bool initWithDuration(float d);

    float getElapsed() const { return _elapsed; }

    bool isDone() const override { return _done; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;

    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() const override { return nullptr; }

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
    bool _done = false;
};

// Happens at once: its step calls update(1). The concrete action sets the done
// flag in its update.
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return _done; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;

    ActionInstant* clone() const override { return nullptr; }
    ActionInstant* reverse() const override { return nullptr; }

protected:
    ActionInstant() = default;

    bool _done = false;
};

} // namespace ember
