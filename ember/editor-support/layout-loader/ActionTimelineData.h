#pragma once

#include "ember/core/Ref.h"

namespace studio {
namespace timeline {

// The action tag by which a layout's timelines find their node.
class ActionTimelineData : public ember::Ref {
public:
    static ActionTimelineData* create(int actionTag);

    virtual void setActionTag(int actionTag) { _actionTag = actionTag; }
    virtual int getActionTag() const { return _actionTag; }
    virtual bool init(int actionTag);

protected:
    ActionTimelineData() = default;

    int _actionTag = 0;
};

} // namespace timeline
} // namespace studio
