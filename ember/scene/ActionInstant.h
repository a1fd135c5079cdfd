#pragma once

#include <functional>

#include "ember/scene/Action.h"

namespace ember {

// Calls a function once. The done flag is set before the call, so a call-back
// that removes its own action finds it finished.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);

    virtual void execute();

    void update(float time) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override;

protected:
    CallFunc() = default;

    std::function<void()> _function;
};

// Calls a function with the node it runs on (a sequence's node for a child).
class CallFuncN : public CallFunc {
public:
    static CallFuncN* create(const std::function<void(Node*)>& func);

    void execute() override;

    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;

protected:
    CallFuncN() = default;

    std::function<void(Node*)> _functionN;
};

// Sets a sprite's horizontal flip; on any other node it does nothing.
class FlipX : public ActionInstant {
public:
    static FlipX* create(bool flip);

    void update(float time) override;
    FlipX* clone() const override;
    FlipX* reverse() const override;

    bool getFlip() const { return _flip; }

protected:
    FlipX() = default;

    bool _flip = false;
};

// Sets a sprite's vertical flip; on any other node it does nothing.
class FlipY : public ActionInstant {
public:
    static FlipY* create(bool flip);

    void update(float time) override;
    FlipY* clone() const override;
    FlipY* reverse() const override;

    bool getFlip() const { return _flip; }

protected:
    FlipY() = default;

    bool _flip = false;
};

} // namespace ember
