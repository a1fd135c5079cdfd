#pragma once

#include <vector>

#include "ember/core/Value.h"
#include "ember/scene/Action.h"

namespace ember {

class Animation;
class EventCustom;
class SpriteFrame;

// Plays a frame animation on a sprite: each frame is shown for its share of
// one loop, for the animation's loop count. Frames carrying user information
// announce themselves with a custom event when shown.
class Animate : public ActionInterval {
public:
    // What listeners of the frame-displayed event receive as user data.
    struct AnimationFrameDisplayedEventData {
        Node* target = nullptr;
        const ValueMap* userInfo = nullptr;
    };

    static constexpr const char* kFrameDisplayedEvent = "EMAnimationFrameDisplayedNotification";

    static Animate* create(Animation* animation);

    ~Animate() override;
    bool initWithAnimation(Animation* animation);

    Animation* getAnimation() const { return _animation; }
    void setAnimation(Animation* animation);
    int getCurrentFrameIndex() const { return _currFrameIndex; }
    const std::vector<float>& getSplitTimes() const { return _splitTimes; }

    Animate* clone() const override;
    Animate* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Animate() = default;

    std::vector<float> _splitTimes;
    int _nextFrame = 0;
    SpriteFrame* _origFrame = nullptr;
    int _currFrameIndex = 0;
    unsigned int _executedLoops = 0;
    Animation* _animation = nullptr;
    EventCustom* _frameDisplayedEvent = nullptr;
    AnimationFrameDisplayedEventData _frameDisplayedEventInfo;
};

} // namespace ember
