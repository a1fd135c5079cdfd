#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/core/Value.h"
#include "ember/core/math/Vec2.h"

namespace ember {

// One object group of a TMX map: its name, pixel offset, properties and the
// objects, each a Value holding a ValueMap.
class TMXObjectGroup : public Ref {
public:
    TMXObjectGroup();
    ~TMXObjectGroup() override;

    const std::string& getGroupName() const { return _groupName; }
    void setGroupName(const std::string& groupName) { _groupName = groupName; }

    const Vec2& getPositionOffset() const { return _positionOffset; }
    void setPositionOffset(const Vec2& offset) { _positionOffset = offset; }

    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    ValueVector& getObjects() { return _objects; }
    const ValueVector& getObjects() const { return _objects; }
    void setObjects(const ValueVector& objects) { _objects = objects; }

protected:
    std::string _groupName;
    Vec2 _positionOffset;
    ValueMap _properties;
    ValueVector _objects;
};

} // namespace ember
