/*
 * Plays key-frame animation by turning elapsed time into a frame index and passing that index to
 * its timelines. The timelines are held twice, in a list that drives playback and in a map by
 * action tag that binds them to nodes at the start, so adding or removing has to change both.
 * Methods that jump set the time from the frame, while step derives the frame from the time. Frame
 * callbacks run after the timelines have moved and so see the new state.
 */
#include "ember/editor-support/layout-loader/ActionTimeline.h"

#include <cmath>
#include <new>

#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/Frame.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/core/Utils.h"
#include "ember/scene/Node.h"

namespace studio {
namespace timeline {

namespace {

// Each node before its children, children in list order.
template <class Visit>
void visitSubtree(ember::Node* node, const Visit& visit) {
    visit(node);
    const auto& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i) visitSubtree(children.at(i), visit);
}

} // namespace

ActionTimeline* ActionTimeline::create() {
    auto* action = new (std::nothrow) ActionTimeline();
    if (!action) return nullptr;
    if (!action->init()) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

ActionTimeline::~ActionTimeline() {
    // Timelines held elsewhere (by a cache) must not point back at a dead action.
    for (Timeline* timeline : _timelineList)
        if (timeline->getActionTimeline() == this) timeline->setActionTimeline(nullptr);
}

// The copy begins as create leaves it: paused at frame 0, without target or listeners. Callbacks
// added by frame alone are not carried over, but those held in animation infos are registered
// again by addAnimationInfo. Timelines are copied in map order, so tags added as 7 then 3 end up
// as 3 then 7 in the copy's list.
ActionTimeline* ActionTimeline::clone() const {
    ActionTimeline* action = create();
    if (!action) return nullptr;
    action->setDuration(_duration);
    action->setTimeSpeed(_timeSpeed);
    for (const auto& entry : _timelineMap)
        for (Timeline* timeline : entry.second)
            if (Timeline* copy = timeline->clone()) action->addTimeline(copy);
    for (const auto& entry : _animationInfos) action->addAnimationInfo(entry.second);
    return action;
}

// Binding uses the action tag in a node's extension data; nodes without that component or with an
// unknown tag are passed over. If two nodes carry the same tag, setNode runs for both, the later
// visited last.
void ActionTimeline::startWithTarget(ember::Node* target) {
    Action::startWithTarget(target);
    if (!target) return;
    setTag(target->getTag());
    visitSubtree(target, [this](ember::Node* node) {
        auto* data = dynamic_cast<ComExtensionData*>(node->getComponent(ComExtensionData::COMPONENT_NAME));
        if (!data) return;
        auto it = _timelineMap.find(data->getActionTag());
        if (it == _timelineMap.end()) return;
        const ember::Vector<Timeline*> timelines = it->second;
        for (Timeline* timeline : timelines) timeline->setNode(node);
    });
}

void ActionTimeline::step(float delta) {
    if (!_playing || _timelineMap.empty() || _duration == 0) return;

    _time += delta * _timeSpeed;
    // Nothing to move until a whole frame has passed since the current one.
    const float currentOffset = static_cast<float>(_time - _frameInterval * _currentFrame);
    // At frame 10 the time is about 0.1667. A step of 0.01 stays below the interval of 0.0167 and
    // returns with the time kept; another 0.01 makes the offset 0.02 and leads to frame 11, as
    // 0.1867 / 0.0167 is about 11.2. The absolute value lets a negative speed move backwards.
    if (_frameInterval > std::fabs(currentOffset)) return;

    const float endOffset = static_cast<float>(_time - _frameInterval * _endFrame);
    // The end frame is held for one full interval before the range counts as finished.
    if (endOffset < _frameInterval) {
        // A file's time speed may be any float, taking the time far below the start.
        _currentFrame = ember::utils::truncateToward0<int>(_time / _frameInterval);
        stepToFrame(_currentFrame);
        emitFrameEndCallFuncs(_currentFrame);
        if (endOffset >= 0 && _lastFrameListener) _lastFrameListener();
        return;
    }

    _playing = _loop;
    if (_playing) {
        // Looping resets the time to the start frame, so whatever ran past the end is dropped.
        gotoFrameAndPlay(_startFrame, _endFrame, true);
        return;
    }
    _time = _frameInterval * _endFrame;
    // A step that landed on the end frame has already run its callbacks and the listener;
    // returning here keeps them from running twice.
    if (_currentFrame == _endFrame) return;
    _currentFrame = _endFrame;
    stepToFrame(_endFrame);
    emitFrameEndCallFuncs(_endFrame);
    if (_lastFrameListener) _lastFrameListener();
}

void ActionTimeline::play(const std::string& animationName, bool loop) {
    auto it = _animationInfos.find(animationName);
    if (it == _animationInfos.end()) return;
    gotoFrameAndPlay(it->second.startIndex, it->second.endIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop) {
    _startFrame = startIndex;
    _endFrame = endIndex;
    _currentFrame = currentFrameIndex;
    _loop = loop;
    _time = _frameInterval * _currentFrame;
    // Playing is set before the jump, so a frame callback that pauses the action during gotoFrame
    // is not overruled.
    resume();
    gotoFrame(_currentFrame);
}

void ActionTimeline::gotoFrameAndPause(int startIndex) {
    // The end frame is left as it was, so a later resume plays from here up to the old end.
    _startFrame = _currentFrame = startIndex;
    _time = _frameInterval * _currentFrame;
    pause();
    gotoFrame(_currentFrame);
}

void ActionTimeline::setCurrentFrame(int frameIndex) {
    if (frameIndex < _startFrame || frameIndex > _endFrame) return;
    _currentFrame = frameIndex;
    // Without this the next step would derive the frame from the old time and undo the move.
    _time = _frameInterval * _currentFrame;
}

void ActionTimeline::addTimeline(Timeline* timeline) {
    if (!timeline) return;
    // Filed under the tag the timeline has now; if the tag changed later, removeTimeline would
    // look under another key and not find it.
    ember::Vector<Timeline*>& entry = _timelineMap[timeline->getActionTag()];
    if (entry.contains(timeline)) return;
    _timelineList.pushBack(timeline);
    entry.pushBack(timeline);
    timeline->setActionTimeline(this);
}

void ActionTimeline::removeTimeline(Timeline* timeline) {
    if (!timeline) return;
    auto it = _timelineMap.find(timeline->getActionTag());
    if (it == _timelineMap.end() || !it->second.contains(timeline)) return;
    timeline->setActionTimeline(nullptr);
    // One of the two references keeps the timeline alive across both erases.
    it->second.eraseObject(timeline);
    _timelineList.eraseObject(timeline);
}

void ActionTimeline::addAnimationInfo(const AnimationInfo& animationInfo) {
    if (_animationInfos.count(animationInfo.name)) return;
    _animationInfos[animationInfo.name] = animationInfo;
    // The animation name doubles as the callback key, which is how removeAnimationInfo finds the
    // callback again.
    addFrameEndCallFunc(animationInfo.endIndex, animationInfo.name, animationInfo.clipEndCallBack);
}

void ActionTimeline::removeAnimationInfo(const std::string& animationName) {
    auto it = _animationInfos.find(animationName);
    if (it == _animationInfos.end()) return;
    removeFrameEndCallFunc(it->second.endIndex, animationName);
    _animationInfos.erase(it);
}

bool ActionTimeline::hasAnimationInfo(const std::string& animationName) const {
    return _animationInfos.count(animationName) != 0;
}

const AnimationInfo& ActionTimeline::getAnimationInfo(const std::string& animationName) const {
    // An absent name answers an empty range rather than reading past the map.
    static const AnimationInfo none;
    auto it = _animationInfos.find(animationName);
    return it == _animationInfos.end() ? none : it->second;
}

void ActionTimeline::setAnimationEndCallFunc(const std::string& animationName, const FrameEndCallFunc& func) {
    auto it = _animationInfos.find(animationName);
    if (it == _animationInfos.end()) return;
    it->second.clipEndCallBack = func;
    addFrameEndCallFunc(it->second.endIndex, animationName, func);
}

void ActionTimeline::addFrameEndCallFunc(int frameIndex, const std::string& funcKey, const FrameEndCallFunc& func) {
    if (!func) return;
    _frameEndCallFuncs[frameIndex][funcKey] = func;
}

void ActionTimeline::removeFrameEndCallFunc(int frameIndex, const std::string& funcKey) {
    auto it = _frameEndCallFuncs.find(frameIndex);
    if (it == _frameEndCallFuncs.end()) return;
    it->second.erase(funcKey);
    if (it->second.empty()) _frameEndCallFuncs.erase(it);
}

void ActionTimeline::removeFrameEndCallFuncs(int frameIndex) { _frameEndCallFuncs.erase(frameIndex); }

void ActionTimeline::clearFrameEndCallFuncs() { _frameEndCallFuncs.clear(); }

void ActionTimeline::gotoFrame(int frameIndex) {
    if (!_target) return;
    // A copy: a frame's callback may remove timelines.
    const ember::Vector<Timeline*> timelines = _timelineList;
    for (Timeline* timeline : timelines) timeline->gotoFrame(frameIndex);
}

void ActionTimeline::stepToFrame(int frameIndex) {
    const ember::Vector<Timeline*> timelines = _timelineList;
    for (Timeline* timeline : timelines) timeline->stepToFrame(frameIndex);
}

void ActionTimeline::emitFrameEndCallFuncs(int frameIndex) {
    auto it = _frameEndCallFuncs.find(frameIndex);
    if (it == _frameEndCallFuncs.end()) return;
    // A copy: callbacks may add or remove callbacks while they run.
    const auto callbacks = it->second;
    // Callbacks of one frame run in ascending order of their keys, not in the order they were
    // added.
    for (const auto& entry : callbacks) entry.second();
}

void ActionTimeline::emitFrameEvent(Frame* frame) {
    if (_frameEventListener) _frameEventListener(frame);
}

} // namespace timeline
} // namespace studio
