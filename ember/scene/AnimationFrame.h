/*
 * Declares the frame data that Animation adds up and Animate plays: a picture, its length in units
 * and optional information for listeners.
 */
#pragma once

#include "ember/core/Clonable.h"
#include "ember/core/Ref.h"
#include "ember/core/Value.h"

namespace ember {

class SpriteFrame;

// One step of a frame animation: a sprite frame shown for a number of delay units.
class AnimationFrame : public Ref, public Clonable {
public:
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    ~AnimationFrame() override;
    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    AnimationFrame* clone() const override;

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    void setSpriteFrame(SpriteFrame* frame);
    float getDelayUnits() const { return _delayUnits; }
    // Neither the total of an Animation that already holds this frame nor the split times of a
    // running Animate follow this change.
    void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
    const ValueMap& getUserInfo() const { return _userInfo; }
    // Gives direct access for editing in place, so changes show the next time the frame is played.
    ValueMap& getUserInfo() { return _userInfo; }
    void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

protected:
    AnimationFrame() = default;

    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
    // Empty means that showing the frame sends no event.
    ValueMap _userInfo;
};

} // namespace ember
