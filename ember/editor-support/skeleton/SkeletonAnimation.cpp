/*
 * Connects a skeleton node to an animation state. Each frame the state is advanced and applied to
 * the skeleton, and the world transforms are then recomputed from the new pose. Events come back
 * from the state through a plain function that finds the node in the state's rendererObject and
 * passes them to the node's listeners. The same dispatch code also serves listener records
 * attached to single track entries.
 */
#include "ember/editor-support/skeleton/SkeletonAnimation.h"

#include "ember/core/Log.h"
#include "ember/editor-support/skeleton/AnimationStateData.h"
#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/SkeletonData.h"

namespace skel {

namespace {
// Depends on initialize having stored the node in rendererObject; the cast is unchecked.
void stateHandler(AnimationState* state, EventType type, TrackEntry* entry, Event* event) {
    static_cast<SkeletonAnimation*>(state->rendererObject)->onAnimationStateEvent(entry, type, event);
}

// Works on any type with these six member names. An empty std::function throws when called, so
// each listener is tested first.
template <class Listeners>
void dispatch(Listeners& l, TrackEntry* entry, EventType type, Event* event) {
    switch (type) {
        case EventType::START:
            if (l.startListener) l.startListener(entry);
            break;
        case EventType::INTERRUPT:
            if (l.interruptListener) l.interruptListener(entry);
            break;
        case EventType::END:
            if (l.endListener) l.endListener(entry);
            break;
        case EventType::COMPLETE:
            if (l.completeListener) l.completeListener(entry);
            break;
        case EventType::DISPOSE:
            if (l.disposeListener) l.disposeListener(entry);
            break;
        case EventType::EVENT:
            if (l.eventListener) l.eventListener(entry, event);
            break;
    }
}

// The node's own listeners under the names the per-entry record uses.
struct NodeListeners {
    // The field order must match the initialiser list in onAnimationStateEvent. References avoid
    // copying six std::function objects per event.
    StartListener& startListener;
    InterruptListener& interruptListener;
    EndListener& endListener;
    DisposeListener& disposeListener;
    CompleteListener& completeListener;
    EventListener& eventListener;
};
} // namespace

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const char* skeletonJsonFile, const char* atlasFile,
                                                         float scale) {
    auto* node = new SkeletonAnimation();
    Atlas* atlas = Atlas::createFromFile(atlasFile, nullptr);
    node->initWithJsonFile(skeletonJsonFile, atlas, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation::~SkeletonAnimation() {
    if (_state) {
        // The state may still read its mix table while telling DISPOSE: free the table last.
        AnimationStateData* data = _state->data;
        AnimationState::dispose(_state);
        // Frees the table only if initialize made it.
        if (_ownsAnimationStateData) AnimationStateData::dispose(data);
    }
}

void SkeletonAnimation::initialize() {
    SkeletonRenderer::initialize();
    // Without a skeleton there is no data to build a state from, so _state stays null and update
    // checks for that.
    if (!_skeleton) return;
    _ownsAnimationStateData = true;
    _state = AnimationState::create(AnimationStateData::create(_skeleton->data));
    _state->rendererObject = this;
    _state->listener = stateHandler;
}

void SkeletonAnimation::update(float dt) {
    SkeletonRenderer::update(dt);
    if (!_state) return;
    // The time scale affects the animation state alone; the base class received the unscaled dt.
    // Apply must follow the advance, and the transforms must follow apply, or the drawn pose would
    // lag behind.
    AnimationState::update(_state, dt * _timeScale);
    AnimationState::apply(_state, _skeleton);
    Skeleton::updateWorldTransform(_skeleton);
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const char* name, bool loop) {
    // A missing skeleton is treated like an unknown animation, which also keeps a null _state from
    // being used below.
    Animation* animation = _skeleton ? SkeletonData::findAnimation(_skeleton->data, name) : nullptr;
    if (!animation) {
        ember::log("Skeleton: Animation not found: %s", name ? name : "(null)");
        return nullptr;
    }
    return AnimationState::setAnimation(_state, trackIndex, animation, loop);
}

void SkeletonAnimation::onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event) {
    NodeListeners listeners{_startListener,   _interruptListener, _endListener,
                            _disposeListener, _completeListener,  _eventListener};
    dispatch(listeners, entry, type, event);
}

void SkeletonAnimation::onTrackEntryEvent(TrackEntry* entry, EventType type, Event* event) {
    // An entry without a record has no callbacks of its own. A rendererObject that is set must
    // point to a TrackEntryListeners, as the cast cannot check it.
    if (!entry || !entry->rendererObject) return;
    dispatch(*static_cast<TrackEntryListeners*>(entry->rendererObject), entry, type, event);
}

} // namespace skel
