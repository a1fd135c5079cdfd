#pragma once

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/layout-loader/Frame.h"

namespace ember {
class Node;
}

namespace studio {
namespace timeline {

class ActionTimeline;

// One animated property of one node: key frames in ascending frame index
// order, and the search state that finds the key frame in force.
class Timeline : public ember::Ref {
public:
    static Timeline* create();

    ~Timeline() override;

    // Jumps: binary search, enters the key frame found when it changed.
    virtual void gotoFrame(int frameIndex);
    // Steps forward from the last position, entering frames passed on the way.
    virtual void stepToFrame(int frameIndex);

    virtual const ember::Vector<Frame*>& getFrames() const { return _frames; }
    virtual void addFrame(Frame* frame);
    // 0 <= index <= frame count.
    virtual void insertFrame(Frame* frame, int index);
    virtual void removeFrame(Frame* frame);

    virtual void setActionTag(int tag) { _actionTag = tag; }
    virtual int getActionTag() const { return _actionTag; }
    // Frames added later do not receive the node.
    virtual void setNode(ember::Node* node);
    virtual ember::Node* getNode() const { return _node; }
    virtual void setActionTimeline(ActionTimeline* action) { _actionTimeline = action; }
    virtual ActionTimeline* getActionTimeline() const { return _actionTimeline; }

    virtual Timeline* clone();

    Frame* getCurrentKeyFrame() const { return _currentKeyFrame; }
    unsigned int getCurrentKeyFrameIndex() const { return _currentKeyFrameIndex; }
    unsigned int getBetweenDuration() const { return _betweenDuration; }

protected:
    Timeline() = default;

    virtual void apply(unsigned int frameIndex);
    virtual void binarySearchKeyFrame(unsigned int frameIndex);
    virtual void updateCurrentKeyFrame(unsigned int frameIndex);

    ember::Vector<Frame*> _frames;
    Frame* _currentKeyFrame = nullptr;
    unsigned int _currentKeyFrameIndex = 0;
    unsigned int _fromIndex = 0;
    unsigned int _toIndex = 0;
    unsigned int _betweenDuration = 0;
    int _actionTag = 0;
    ActionTimeline* _actionTimeline = nullptr;
    ember::Node* _node = nullptr;
};

} // namespace timeline
} // namespace studio
