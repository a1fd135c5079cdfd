/*
 * Holds a node's action tag in a retained ActionTimelineData record, which init creates and the
 * destructor releases. create runs init and returns nullptr if that fails, while a directly
 * constructed component has no record until init is called.
 */
#include "ember/editor-support/layout-loader/ComExtensionData.h"

#include <new>

#include "ember/editor-support/layout-loader/ActionTimelineData.h"

namespace studio {

const std::string ComExtensionData::COMPONENT_NAME = "ComExtensionData";

ComExtensionData* ComExtensionData::create() {
    auto* component = new (std::nothrow) ComExtensionData();
    if (!component) return nullptr;
    if (!component->init()) {
        delete component;
        return nullptr;
    }
    component->autorelease();
    return component;
}

ember::Ref* ComExtensionData::createInstance() { return create(); }

ComExtensionData::ComExtensionData() { _name = COMPONENT_NAME; }

ComExtensionData::~ComExtensionData() { ember::safeRelease(_timelineData); }

bool ComExtensionData::init() {
    // The component needs its own reference to keep the record alive; the destructor's safeRelease
    // gives it back.
    ember::assignRetained(_timelineData, timeline::ActionTimelineData::create(0));
    return _timelineData != nullptr;
}

// Built without init (a plain constructor call), the component has no record: tag 0.
void ComExtensionData::setActionTag(int actionTag) {
    if (_timelineData) _timelineData->setActionTag(actionTag);
}

int ComExtensionData::getActionTag() const { return _timelineData ? _timelineData->getActionTag() : 0; }

} // namespace studio
