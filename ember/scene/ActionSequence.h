#pragma once

#include <cstdarg>

#include "ember/core/Vector.h"
#include "ember/scene/Action.h"

namespace ember {

// Does nothing, at once: pads sequences and spawns built from a single action.
class ExtraAction : public FiniteTimeAction {
public:
    static ExtraAction* create();

    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void update(float time) override {}
    void step(float dt) override {}

protected:
    ExtraAction() = default;
};

// Waits for its duration.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);

    void update(float time) override {}
    DelayTime* clone() const override;
    DelayTime* reverse() const override;

protected:
    DelayTime() = default;
};

// Runs two actions one after the other; longer lists are nested pairs.
// The children are driven only through update, with a progress derived from
// the sequence's own.
class Sequence : public ActionInterval {
public:
    static Sequence* createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);
    // The argument list ends with nullptr.
    static Sequence* create(FiniteTimeAction* action1, ...) __attribute__((sentinel));
    static Sequence* createWithVariableList(FiniteTimeAction* action1, va_list args);
    static Sequence* create(const Vector<FiniteTimeAction*>& arrayOfActions);

    bool init(const Vector<FiniteTimeAction*>& arrayOfActions);
    bool initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo);

    Sequence* clone() const override;
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override;
    void update(float t) override;

    FiniteTimeAction* getFirstAction() const { return _actions[0]; }
    FiniteTimeAction* getSecondAction() const { return _actions[1]; }
    float getSplit() const { return _split; }

protected:
    Sequence() = default;
    ~Sequence() override;

    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    float _split = 0.0f;
    // Child of the latest update: -1 none since the start, else 0 or 1.
    int _last = -1;
};

// Runs two actions at once; the shorter is padded with a delay.
class Spawn : public ActionInterval {
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);
    static Spawn* create(const Vector<FiniteTimeAction*>& arrayOfActions);

    bool init(const Vector<FiniteTimeAction*>& arrayOfActions);
    bool initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2);

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

    FiniteTimeAction* getFirstAction() const { return _one; }
    FiniteTimeAction* getSecondAction() const { return _two; }

protected:
    Spawn() = default;
    ~Spawn() override;

    FiniteTimeAction* _one = nullptr;
    FiniteTimeAction* _two = nullptr;
};

// Restarts its inner action whenever it finishes, carrying the overshoot into
// the next cycle. Never done; stopping it leaves the inner action alone.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);

    bool initWithAction(ActionInterval* action);

    ActionInterval* getInnerAction() const { return _innerAction; }

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void update(float time) override {}

protected:
    RepeatForever() = default;
    ~RepeatForever() override;

    ActionInterval* _innerAction = nullptr;
};

} // namespace ember
