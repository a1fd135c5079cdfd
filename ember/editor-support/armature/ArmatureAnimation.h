/*
 * Declares the player that drives an armature's movements, with its event records and playlist
 * state. Events are stored as records by the queue methods and delivered from update, through a
 * member-function callback on a target, a std::function listener, or both when both are set. The
 * playlist fields are filled by playList and read each time a one-shot movement completes. Of the
 * objects it points to, only the animation data and the user object are retained.
 */
#pragma once

#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "ember/editor-support/armature/ProcessBase.h"

namespace studio {

class AnimationData;
class Armature;
class Bone;
class MovementData;
class Tween;

// START is queued when the entry phase gives way to the body, COMPLETE when a one-shot movement
// ends. LOOP_COMPLETE comes from the branch of onProgress that takes the remaining loop types,
// Loop among them.
enum MovementEventType { START = 0, COMPLETE = 1, LOOP_COMPLETE = 2 };

using SEL_MovementEventCallFunc = void (ember::Ref::*)(Armature*, MovementEventType, const std::string&);
using SEL_FrameEventCallFunc = void (ember::Ref::*)(Bone*, const std::string&, int, int);

struct FrameEventRecord {
    Bone* bone;
    std::string frameEventName;
    int originFrameIndex;
    int currentFrameIndex;
};

struct MovementEventRecord {
    Armature* armature;
    MovementEventType movementType;
    std::string movementID;
};

// Plays an armature's movements: the movement clock, the bones' tweens, and the frame
// and movement events handed to the owner once per frame, after every bone has moved.
class ArmatureAnimation : public ProcessBase {
public:
    static ArmatureAnimation* create(Armature* armature);
    ~ArmatureAnimation() override;

    virtual bool init(Armature* armature);
    void pause() override;
    void resume() override;
    void stop() override;
    void update(float dt) override;

    // Another name for the speed scale, with no value of its own. The call is virtual, so an
    // override of setSpeedScale is honoured here too.
    virtual void setPlaybackScale(float scale) { setSpeedScale(scale); }
    virtual float getPlaybackScale() const { return getSpeedScale(); }
    virtual void setSpeedScale(float speedScale);
    virtual float getSpeedScale() const { return _speedScale; }
    virtual void setClockInterval(float) {}

    // With -1, durationTo comes from the movement data. A negative loop takes the movement's own
    // flag, 0 plays once and a positive value repeats.
    virtual void play(const std::string& animationName, int durationTo = -1, int loop = -1);
    virtual void playAt(int animationIndex, int durationTo = -1, int loop = -1);
    virtual void playByIndex(int animationIndex, int durationTo = -1, int loop = -1);
    // Here loop repeats the whole list; the single movements are always played once each.
    virtual void playList(const std::vector<std::string>& movementNames, int durationTo = -1, bool loop = true);
    virtual void playListByIndex(const std::vector<int>& movementIndexes, int durationTo = -1, bool loop = true);
    virtual void playFromFrame(int frameIndex);
    virtual void pauseAtFrame(int frameIndex);

    virtual void setAnimationData(AnimationData* data);
    virtual AnimationData* getAnimationData() const { return _animationData; }
    virtual ember::Ref* getUserObject() { return _userObject; }
    virtual const ember::Ref* getUserObject() const { return _userObject; }
    virtual void setUserObject(ember::Ref* userObject);

    void setMovementEventCallback(ember::Ref* target, SEL_MovementEventCallFunc callback);
    void setFrameEventCallback(ember::Ref* target, SEL_FrameEventCallFunc callback);
    void setMovementEventListener(
        const std::function<void(Armature*, MovementEventType, const std::string&)>& listener);
    void setFrameEventListener(const std::function<void(Bone*, const std::string&, int, int)>& listener);

    void queueMovementEvent(Armature* armature, MovementEventType type, const std::string& movementName);
    void queueFrameEvent(Bone* bone, const std::string& eventName, int originFrame, int currentFrame);
    // queueFrameEvent does not test this flag, so code that queues frame events has to ask here
    // first.
    bool isFrameEventsSuppressed() const { return _suppressFrameEvents; }

    MovementData* getCurrentMovementData() const { return _movementData; }
    const std::string& getCurrentMovementID() const { return _movementID; }
    ssize_t getMovementCount() const;

protected:
    // Out of the public interface: the clock's start alone plays no movement.
    using ProcessBase::play;
    ArmatureAnimation() = default;
    void onProgress(float progress) override;
    void playNextInList();

private:
    AnimationData* _animationData = nullptr;
    // The caller's factor alone. The rate in use is _timeScale, which also includes the movement's
    // scale.
    float _speedScale = 1;
    MovementData* _movementData = nullptr;
    Armature* _armature = nullptr;
    std::string _movementID;
    // Bare pointers to tweens that the bones hand out, refilled by each play that finds its
    // movement and emptied by stop.
    std::vector<Tween*> _activeTweens;
    bool _suppressFrameEvents = false;
    std::queue<FrameEventRecord> _frameEventQueue;
    std::queue<MovementEventRecord> _movementEventQueue;
    std::vector<std::string> _playlist;
    bool _playlistActive = false;
    bool _playlistLoop = false;
    // Index of the next name to play, not of the one now playing.
    int _playlistIndex = 0;
    int _playlistDurationTo = -1;
    ember::Ref* _userObject = nullptr;
    // Neither event target is retained, so the owner must reset the callback before the target is
    // destroyed.
    ember::Ref* _movementEventTarget = nullptr;
    SEL_MovementEventCallFunc _movementEventCallback = nullptr;
    ember::Ref* _frameEventTarget = nullptr;
    SEL_FrameEventCallFunc _frameEventCallback = nullptr;
    std::function<void(Armature*, MovementEventType, const std::string&)> _movementEventListener;
    std::function<void(Bone*, const std::string&, int, int)> _frameEventListener;
};

} // namespace studio
