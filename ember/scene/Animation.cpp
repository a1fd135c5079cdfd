/*
 * Fills an animation with its frames and adds up their delay units at that moment, so that the
 * duration of a pass is later a single multiplication.
 */
#include "ember/scene/Animation.h"

#include <new>

namespace ember {

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops) {
    auto* animation = new (std::nothrow) Animation();
    if (!animation) return nullptr;
    animation->initWithAnimationFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

Animation::~Animation() = default;

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops) {
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    _frames = frames;
    // Units of 1, 2 and 1 give 4; changing a frame's units afterwards does not alter this total.
    for (AnimationFrame* frame : frames) _totalDelayUnits += frame->getDelayUnits();
    return true;
}

Animation* Animation::clone() const {
    auto* copy = new (std::nothrow) Animation();
    if (!copy) return nullptr;
    // The copy receives the same frame pointers, not cloned frames.
    copy->initWithAnimationFrames(_frames, _delayPerUnit, _loops);
    copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    copy->autorelease();
    return copy;
}

} // namespace ember
