/*
 * Does one-shot work inside a single update: the action marks itself done, then calls its function
 * or flips its sprite. CallFuncN reuses CallFunc's update and overrides execute, so the virtual
 * call picks the function that takes a node. The create functions return autoreleased objects.
 */
#include "ember/scene/ActionInstant.h"

#include "ember/scene/Sprite.h"

namespace ember {

CallFunc* CallFunc::create(const std::function<void()>& func) {
    auto* action = new CallFunc();
    action->_function = func;
    action->autorelease();
    return action;
}

void CallFunc::execute() {
    // Calling an empty std::function would throw, so an action made without a function does
    // nothing.
    if (_function) _function();
}

void CallFunc::update(float time) {
    _done = true;
    execute();
}

CallFunc* CallFunc::clone() const { return create(_function); }

CallFunc* CallFunc::reverse() const { return clone(); }

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func) {
    auto* action = new CallFuncN();
    action->_functionN = func;
    action->autorelease();
    return action;
}

void CallFuncN::execute() {
    if (_functionN) _functionN(_target);
}

CallFuncN* CallFuncN::clone() const { return create(_functionN); }

CallFuncN* CallFuncN::reverse() const { return clone(); }

FlipX* FlipX::create(bool flip) {
    auto* action = new FlipX();
    action->_flip = flip;
    action->autorelease();
    return action;
}

void FlipX::update(float time) {
    _done = true;
    if (auto* sprite = dynamic_cast<Sprite*>(_target)) sprite->setFlippedX(_flip);
}

FlipX* FlipX::clone() const { return create(_flip); }

// Gives the opposite flip, not the earlier state: FlipX(true) reverses to false even on a sprite
// that was flipped before.
FlipX* FlipX::reverse() const { return create(!_flip); }

FlipY* FlipY::create(bool flip) {
    auto* action = new FlipY();
    action->_flip = flip;
    action->autorelease();
    return action;
}

void FlipY::update(float time) {
    _done = true;
    if (auto* sprite = dynamic_cast<Sprite*>(_target)) sprite->setFlippedY(_flip);
}

FlipY* FlipY::clone() const { return create(_flip); }

FlipY* FlipY::reverse() const { return create(!_flip); }

} // namespace ember
