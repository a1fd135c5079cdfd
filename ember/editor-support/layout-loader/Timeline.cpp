/*
 * Finds the key frame in force for a frame index, enters it, and applies it with the fraction
 * covered of the way to the next. gotoFrame locates the interval by binary search, while
 * stepToFrame walks on from the last position; both leave the result in the same fields, which
 * apply then reads. Frames must stand in ascending index order, and neither addFrame nor
 * insertFrame sorts them. Adding and removing also keep each frame's pointer back to the timeline
 * in step with the vector.
 */
#include "ember/editor-support/layout-loader/Timeline.h"

#include <new>

#include "ember/editor-support/layout-loader/Frame.h"

namespace studio {
namespace timeline {

Timeline* Timeline::create() {
    auto* timeline = new (std::nothrow) Timeline();
    if (timeline) timeline->autorelease();
    return timeline;
}

Timeline::~Timeline() {
    // Frames outliving the timeline (held by a cache) must not reach back into it.
    for (Frame* frame : _frames)
        if (frame->getTimeline() == this) frame->setTimeline(nullptr);
}

void Timeline::gotoFrame(int frameIndex) {
    if (_frames.empty()) return;
    binarySearchKeyFrame(static_cast<unsigned int>(frameIndex));
    apply(static_cast<unsigned int>(frameIndex));
}

void Timeline::stepToFrame(int frameIndex) {
    if (_frames.empty()) return;
    updateCurrentKeyFrame(static_cast<unsigned int>(frameIndex));
    apply(static_cast<unsigned int>(frameIndex));
}

void Timeline::addFrame(Frame* frame) {
    if (!frame) return;
    _frames.pushBack(frame);
    frame->setTimeline(this);
}

void Timeline::insertFrame(Frame* frame, int index) {
    if (!frame || index < 0 || static_cast<size_t>(index) > _frames.size()) return;
    _frames.insert(static_cast<size_t>(index), frame);
    frame->setTimeline(this);
}

void Timeline::removeFrame(Frame* frame) {
    if (!frame || !_frames.contains(frame)) return;
    frame->setTimeline(nullptr);
    // The key frame in force is not owned: drop it before it can be freed.
    if (frame == _currentKeyFrame) _currentKeyFrame = nullptr;
    _frames.eraseObject(frame);
}

void Timeline::setNode(ember::Node* node) {
    _node = node;
    for (Frame* frame : _frames) frame->setNode(node);
}

// The copy takes the action tag and cloned frames; its node, action timeline and search position
// start at their defaults.
Timeline* Timeline::clone() {
    Timeline* timeline = create();
    if (!timeline) return nullptr;
    timeline->_actionTag = _actionTag;
    for (Frame* frame : _frames)
        if (Frame* copy = frame->clone()) timeline->addFrame(copy);
    return timeline;
}

void Timeline::apply(unsigned int frameIndex) {
    if (!_currentKeyFrame) return;
    // Key frames at 10 and 20 with index 15 give 5 / 10 = 0.5. A zero duration, as on the last key
    // frame, leaves nothing to blend towards and must not be divided by.
    const float percent = _betweenDuration == 0 ? 0.0f
                                                : static_cast<float>(frameIndex - _currentKeyFrameIndex) /
                                                      static_cast<float>(_betweenDuration);
    _currentKeyFrame->apply(percent);
}

void Timeline::binarySearchKeyFrame(unsigned int frameIndex) {
    const unsigned int count = static_cast<unsigned int>(_frames.size());
    Frame* first = _frames.front();
    Frame* last = _frames.back();
    Frame* from = nullptr;
    Frame* to = nullptr;
    bool needEnter = false;

    if (frameIndex < first->getFrameIndex()) {
        // Read before the position is overwritten: coming back from at or past the first frame
        // must enter it again, even if it is already current.
        needEnter = _currentKeyFrameIndex >= first->getFrameIndex();
        _fromIndex = _toIndex = 0;
        from = to = first;
        // The stretch before the first key frame counts from 0: with that frame at 10, index 5
        // applies it at 0.5.
        _currentKeyFrameIndex = 0;
        _betweenDuration = first->getFrameIndex();
    } else if (frameIndex >= last->getFrameIndex()) {
        needEnter = last->isEnterWhenPassed();
        _fromIndex = count - 1;
        // A later step starts its walk at _toIndex, so it resumes from the first frame.
        _toIndex = 0;
        from = to = last;
        _currentKeyFrameIndex = last->getFrameIndex();
        _betweenDuration = 0;
    } else {
        // Here frameIndex < last index, so the last position never reads past the end.
        int low = 0;
        int high = static_cast<int>(count) - 1;
        int target = -1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            // Intervals are half open. With frames 0, 10, 20, 30 and index 25, mid 1 ends at 20,
            // so low becomes 2, and mid 2 covers 20 to 29.
            if (_frames.at(mid)->getFrameIndex() <= frameIndex && frameIndex < _frames.at(mid + 1)->getFrameIndex()) {
                target = mid;
                break;
            }
            if (_frames.at(mid)->getFrameIndex() > frameIndex)
                high = mid - 1;
            else
                low = mid + 1;
        }
        // Frames out of order: no interval holds the index, keep what is in force.
        if (target < 0) return;

        _fromIndex = static_cast<unsigned int>(target);
        _toIndex = count == 1 ? _fromIndex : _fromIndex + 1;
        from = _frames.at(_fromIndex);
        to = _frames.at(_toIndex);
        // Before its own index the first frame was entered with itself as the next one. Crossing
        // that index leaves the pointer unchanged, so this forces another onEnter with the real
        // successor.
        needEnter = target == 0 && _currentKeyFrameIndex < from->getFrameIndex();
        _currentKeyFrameIndex = from->getFrameIndex();
        _betweenDuration = to->getFrameIndex() - from->getFrameIndex();
    }

    if (needEnter || from != _currentKeyFrame) {
        _currentKeyFrame = from;
        _currentKeyFrame->onEnter(to, static_cast<int>(frameIndex));
    }
}

void Timeline::updateCurrentKeyFrame(unsigned int frameIndex) {
    // With position 10 and duration 10, indices 10 to 19 need neither a search nor another
    // onEnter.
    if (frameIndex >= _currentKeyFrameIndex && frameIndex < _currentKeyFrameIndex + _betweenDuration) return;

    const unsigned int count = static_cast<unsigned int>(_frames.size());
    Frame* first = _frames.front();
    Frame* last = _frames.back();
    Frame* from = nullptr;
    Frame* to = nullptr;

    if (frameIndex < first->getFrameIndex()) {
        from = to = first;
        _currentKeyFrameIndex = 0;
        _betweenDuration = first->getFrameIndex();
    } else {
        if (frameIndex >= last->getFrameIndex()) {
            if (_currentKeyFrameIndex >= last->getFrameIndex()) return;
            frameIndex = last->getFrameIndex();
        }
        // Frames removed since the last step may leave the position past the end.
        if (_toIndex >= count) _toIndex = 0;
        // The walk wraps past the last frame; it always meets an interval that
        // holds the index, since first <= index <= last here.
        for (;;) {
            _fromIndex = _toIndex;
            from = _frames.at(_fromIndex);
            _currentKeyFrameIndex = from->getFrameIndex();
            _toIndex = _fromIndex + 1 >= count ? 0 : _fromIndex + 1;
            to = _frames.at(_toIndex);
            if (frameIndex == from->getFrameIndex()) break;
            if (from->getFrameIndex() < frameIndex && frameIndex < to->getFrameIndex()) break;
            // With frames 0, 10, 20, standing on 0 and stepping to 25, the target is clamped to
            // 20; 10 is entered in passing if it asks for that, and the walk stops on 20.
            if (from->isEnterWhenPassed()) from->onEnter(to, static_cast<int>(from->getFrameIndex()));
        }
        // The successor of the last frame has wrapped to position 0, and its smaller index would
        // make the unsigned subtraction below wrap around.
        if (_fromIndex == count - 1) to = from;
        _betweenDuration = to->getFrameIndex() - from->getFrameIndex();
    }

    _currentKeyFrame = from;
    _currentKeyFrame->onEnter(to, static_cast<int>(frameIndex));
}

} // namespace timeline
} // namespace studio
