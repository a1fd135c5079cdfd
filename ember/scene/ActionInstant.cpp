#include "ember/scene/ActionInstant.h"

namespace ember {

CallFunc* CallFunc::create(const std::function<void()>& func) {
    auto* action = new CallFunc();
    action->_function = func;
    action->autorelease();
    return action;
}

void CallFunc::execute() {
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

}  // namespace ember
