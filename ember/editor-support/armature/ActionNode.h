/*
 * Declares the animation of a single widget, with hooks to load it, play it and set it to a moment
 * in time. The frames are the source data; the two actions are derived from them and are replaced
 * when the unit time changes.
 */
#pragma once

#include <array>

#include <rapidjson/fwd.h>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/armature/ActionFrame.h"

namespace ember {
class Node;
class Sequence;
class Spawn;
namespace ui {
class Widget;
}
} // namespace ember

namespace studio {

class BinaryLayoutLoader;
class BinaryLayoutNode;

// The legacy animation of one widget, found by its action tag: its key frames in one
// list per kind, and the actions that play them side by side.
class ActionNode : public ember::Ref {
public:
    // Must equal the number of ActionFrame::Kind values, since a kind is used as an index without
    // a range check.
    static constexpr int kFrameKinds = 5;

    ActionNode() = default;
    ~ActionNode() override;

    // The time is in seconds on the frame scale, so frame 0 lies at 0 even if the first key frame
    // comes later.
    virtual bool updateToTime(float time);
    virtual void play();
    virtual void stop();
    virtual void loadFromJson(const rapidjson::Value& element, ember::Ref* root);
    virtual void loadFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, ember::Ref* root);
    virtual bool isDone();
    virtual ember::Node* getTargetNode();
    virtual ember::Spawn* rebuildAction();
    virtual void runOnTarget();
    virtual void bindToRoot(ember::Ref* root);
    virtual void easeToFrame(float duration, float progress, ActionFrame* from, ActionFrame* to);

    void setUnitTime(float unitTime);
    float getUnitTime() const { return _unitTime; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setTarget(ember::Ref* target);
    ember::Ref* getTarget() const { return _target; }
    int getFirstFrameId() const;
    int getLastFrameId() const;
    void addFrame(ActionFrame* frame, ActionFrame::Kind kind);
    const ember::RefVector<ActionFrame*>& getFrames(ActionFrame::Kind kind) const { return _frames[size_t(kind)]; }
    ember::Spawn* getBuiltAction() const { return _action; }

private:
    // Seconds per frame number.
    float _unitTime = 0.1f;
    int _actionTag = 0;
    ember::Ref* _target = nullptr;
    std::array<ember::RefVector<ActionFrame*>, kFrameKinds> _frames;
    // The built spawn, reused by each play; null until rebuildAction has had a target and frames.
    ember::Spawn* _action = nullptr;
    ember::Sequence* _running = nullptr;
};

} // namespace studio
