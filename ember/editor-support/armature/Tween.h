#pragma once

#include "ember/editor-support/armature/ProcessBase.h"

namespace studio {

class ArmatureAnimation;
class Bone;
class FrameData;
class MovementBoneData;

// One bone's walk through its key frames: blends in from wherever the bone is, then
// eases between key frames, raising their events and switching displays.
class Tween : public ProcessBase {
public:
    static Tween* create(Bone* bone);
    ~Tween() override;

    virtual bool init(Bone* bone);
    virtual void play(MovementBoneData* track, int durationTo, int durationTween, int loop, int easing);
    virtual void playFromFrame(int frameIndex);
    virtual void pauseAtFrame(int frameIndex);
    virtual void setTrack(MovementBoneData* track) { _track = track; }
    virtual MovementBoneData* getTrack() const { return _track; }
    void setAnimation(ArmatureAnimation* animation) { _animation = animation; }
    ArmatureAnimation* getAnimation() const { return _animation; }

    FrameData* getSpanStart() const { return _spanStart; }
    FrameData* getSpanDelta() const { return _spanDelta; }

protected:
    // Out of the public interface: a tween plays a track.
    using ProcessBase::play;
    Tween() = default;

    void onProgress(float progress) override;
    virtual float advanceKeyFrames(float progress);
    virtual void setSpan(FrameData* from, FrameData* to, bool limit);
    virtual FrameData* interpolateTo(float fraction, FrameData* node = nullptr);
    virtual void interpolateColorTo(float fraction, FrameData* node);
    virtual void enterKeyFrame(FrameData* frame);

private:
    void resetSpan();

    MovementBoneData* _track = nullptr;
    FrameData* _target = nullptr;
    FrameData* _spanStart = nullptr;
    FrameData* _spanDelta = nullptr;
    Bone* _bone = nullptr;
    int _keyFrameEasing = 0;
    int _spanFrames = 0;
    int _spanStartFrame = 0;
    int _fromIndex = 0;
    int _toIndex = 0;
    ArmatureAnimation* _animation = nullptr;
    bool _pastLastKeyFrame = false;
};

} // namespace studio
