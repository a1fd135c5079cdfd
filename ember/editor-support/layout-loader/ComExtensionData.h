#pragma once

#include <string>

#include "ember/scene/Component.h"

namespace ember {
class Ref;
}

namespace studio {

namespace timeline {
class ActionTimelineData;
}

// Sits on every node a binary layout creates: the node's custom property and
// the action tag its timelines are bound by.
class ComExtensionData : public ember::Component {
public:
    static const std::string COMPONENT_NAME;

    static ComExtensionData* create();
    static ember::Ref* createInstance();

    ComExtensionData();
    ~ComExtensionData() override;

    bool init() override;
    void onEnter() override {}
    void onExit() override { onRemove(); }
    void onAdd() override {}
    void onRemove() override {}

    virtual void setCustomProperty(const std::string& customProperty) { _customProperty = customProperty; }
    virtual std::string getCustomProperty() const { return _customProperty; }
    virtual void setActionTag(int actionTag);
    virtual int getActionTag() const;

protected:
    std::string _customProperty;
    timeline::ActionTimelineData* _timelineData = nullptr;
};

} // namespace studio
