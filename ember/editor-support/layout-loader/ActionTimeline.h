#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "ember/core/PlayableProtocol.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/scene/Action.h"

namespace studio {
namespace timeline {

class Frame;

// A named range of frames of an action timeline.
struct AnimationInfo {
    AnimationInfo() = default;
    AnimationInfo(const std::string& otherName, int otherStartIndex, int otherEndIndex,
                  std::function<void()> callback = nullptr)
        : name(otherName), startIndex(otherStartIndex), endIndex(otherEndIndex), clipEndCallBack(std::move(callback)) {}

    std::string name;
    int startIndex = 0;
    int endIndex = 0;
    std::function<void()> clipEndCallBack;
};

// Plays the key-frame animation of a layout: turns the time the action
// manager gives it into a frame index and moves every timeline there.
// Timelines are bound to nodes of the target's subtree by action tag when the
// action starts. Never done: it lives until its node's actions are removed.
class ActionTimeline : public ember::Action, public ember::PlayableProtocol {
public:
    using FrameEventCallFunc = std::function<void(Frame*)>;
    using FrameEndCallFunc = std::function<void()>;

    static ActionTimeline* create();

    ~ActionTimeline() override;

    // Action
    ActionTimeline* clone() const override;
    ActionTimeline* reverse() const override { return nullptr; }
    bool isDone() const override { return false; }
    void startWithTarget(ember::Node* target) override;
    // Same as pause: the target stays bound.
    void stop() override { pause(); }
    void step(float delta) override;

    // Plays a named range; an unknown name does nothing.
    virtual void play(const std::string& animationName, bool loop);
    virtual bool init() { return true; }

    virtual void gotoFrameAndPlay(int startIndex) { gotoFrameAndPlay(startIndex, true); }
    virtual void gotoFrameAndPlay(int startIndex, bool loop) { gotoFrameAndPlay(startIndex, _duration, loop); }
    virtual void gotoFrameAndPlay(int startIndex, int endIndex, bool loop) {
        gotoFrameAndPlay(startIndex, endIndex, startIndex, loop);
    }
    virtual void gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop);
    virtual void gotoFrameAndPause(int startIndex);

    virtual void pause() { _playing = false; }
    virtual void resume() { _playing = true; }
    virtual bool isPlaying() const { return _playing; }

    virtual void setTimeSpeed(float speed) { _timeSpeed = speed; }
    virtual float getTimeSpeed() const { return _timeSpeed; }
    virtual void setDuration(int duration) { _duration = duration; }
    virtual int getDuration() const { return _duration; }
    virtual int getStartFrame() const { return _startFrame; }
    virtual int getEndFrame() const { return _endFrame; }
    // Only inside the range being played; moves no timeline.
    virtual void setCurrentFrame(int frameIndex);
    virtual int getCurrentFrame() const { return _currentFrame; }

    virtual void addTimeline(Timeline* timeline);
    virtual void removeTimeline(Timeline* timeline);
    virtual const ember::Vector<Timeline*>& getTimelines() const { return _timelineList; }

    // A name already present keeps its first info.
    virtual void addAnimationInfo(const AnimationInfo& animationInfo);
    virtual void removeAnimationInfo(const std::string& animationName);
    virtual bool hasAnimationInfo(const std::string& animationName) const;
    // The name must be present (test with hasAnimationInfo).
    virtual const AnimationInfo& getAnimationInfo(const std::string& animationName) const;
    virtual void setAnimationEndCallFunc(const std::string& animationName, const FrameEndCallFunc& func);

    // Run when play lands exactly on the frame; a callback under the same key is replaced.
    virtual void addFrameEndCallFunc(int frameIndex, const std::string& funcKey, const FrameEndCallFunc& func);
    virtual void removeFrameEndCallFunc(int frameIndex, const std::string& funcKey);
    virtual void removeFrameEndCallFuncs(int frameIndex);
    virtual void clearFrameEndCallFuncs();

    // PlayableProtocol
    void start() override { gotoFrameAndPlay(0); }

    // Moves every timeline to the frame: a jump; needs a target.
    virtual void gotoFrame(int frameIndex);
    // Moves every timeline forward to the frame, entering frames passed.
    virtual void stepToFrame(int frameIndex);
    virtual void emitFrameEndCallFuncs(int frameIndex);
    virtual void emitFrameEvent(Frame* frame);

    void setFrameEventCallFunc(const FrameEventCallFunc& listener) { _frameEventListener = listener; }
    void clearFrameEventCallFunc() { _frameEventListener = nullptr; }
    void setLastFrameCallFunc(const FrameEndCallFunc& listener) { _lastFrameListener = listener; }
    void clearLastFrameCallFunc() { _lastFrameListener = nullptr; }

    float getFrameInterval() const { return _frameInterval; }
    double getTime() const { return _time; }

protected:
    ActionTimeline() = default;

    std::map<int, ember::Vector<Timeline*>> _timelineMap;
    ember::Vector<Timeline*> _timelineList;
    int _duration = 0;
    double _time = 0.0;
    float _timeSpeed = 1.0f;
    float _frameInterval = 1.0f / 60;
    bool _playing = false;
    int _currentFrame = 0;
    int _startFrame = 0;
    int _endFrame = 0;
    bool _loop = false;
    FrameEventCallFunc _frameEventListener;
    FrameEndCallFunc _lastFrameListener;
    std::map<int, std::map<std::string, FrameEndCallFunc>> _frameEndCallFuncs;
    std::map<std::string, AnimationInfo> _animationInfos;
};

} // namespace timeline
} // namespace studio
