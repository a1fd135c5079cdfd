#pragma once

#include <functional>

#include "ember/editor-support/skeleton/AnimationState.h"
#include "ember/editor-support/skeleton/SkeletonRenderer.h"

namespace skel {

using StartListener = std::function<void(TrackEntry*)>;
using InterruptListener = std::function<void(TrackEntry*)>;
using EndListener = std::function<void(TrackEntry*)>;
using DisposeListener = std::function<void(TrackEntry*)>;
using CompleteListener = std::function<void(TrackEntry*)>;
using EventListener = std::function<void(TrackEntry*, Event*)>;

// What a track entry's renderer object may carry to get its own callbacks.
struct TrackEntryListeners {
    StartListener startListener;
    InterruptListener interruptListener;
    EndListener endListener;
    DisposeListener disposeListener;
    CompleteListener completeListener;
    EventListener eventListener;
};

// A skeleton renderer that plays animations: each frame advances the state, applies it
// and recomputes world transforms before the scene is drawn.
class SkeletonAnimation : public SkeletonRenderer {
public:
    // Autoreleased; a node whose files could not be read draws nothing.
    static SkeletonAnimation* createWithJsonFile(const char* skeletonJsonFile, const char* atlasFile, float scale = 1);

    ~SkeletonAnimation() override;

    void update(float dt) override;
    void initialize() override;

    // Null (logged) when the skeleton data has no animation of that name.
    TrackEntry* setAnimation(int trackIndex, const char* name, bool loop);

    virtual void onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event);
    virtual void onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event);

    void setStartListener(const StartListener& listener) { _startListener = listener; }
    void setInterruptListener(const InterruptListener& listener) { _interruptListener = listener; }
    void setEndListener(const EndListener& listener) { _endListener = listener; }
    void setDisposeListener(const DisposeListener& listener) { _disposeListener = listener; }
    void setCompleteListener(const CompleteListener& listener) { _completeListener = listener; }
    void setEventListener(const EventListener& listener) { _eventListener = listener; }

    AnimationState* getState() const { return _state; }

protected:
    SkeletonAnimation() = default;

    AnimationState* _state = nullptr;
    bool _ownsAnimationStateData = false;
    StartListener _startListener;
    InterruptListener _interruptListener;
    EndListener _endListener;
    DisposeListener _disposeListener;
    CompleteListener _completeListener;
    EventListener _eventListener;
};

} // namespace skel
