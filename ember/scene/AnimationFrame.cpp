/*
 * Creates and copies single animation frames, holding a reference to the sprite frame and a copy
 * of the user information.
 */
#include "ember/scene/AnimationFrame.h"

#include <new>

#include "ember/scene/SpriteFrame.h"

namespace ember {

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    auto* frame = new (std::nothrow) AnimationFrame();
    if (!frame) return nullptr;
    frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame() { safeRelease(_spriteFrame); }

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo) {
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    // The map may be this frame's own, as getUserInfo hands out a reference; it then needs no
    // copying.
    if (&userInfo != &_userInfo) _userInfo = userInfo;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame) { assignRetained(_spriteFrame, frame); }

AnimationFrame* AnimationFrame::clone() const {
    auto* copy = new (std::nothrow) AnimationFrame();
    if (!copy) return nullptr;
    // The sprite frame is cloned as well, so the copy can be changed apart from the original. A
    // frame without one is copied as such.
    copy->initWithSpriteFrame(_spriteFrame ? _spriteFrame->clone() : nullptr, _delayUnits, _userInfo);
    copy->autorelease();
    return copy;
}

} // namespace ember
