#pragma once

#include "ember/core/Ref.h"
#include "ember/core/math/Vec2.h"

namespace ember {

// One finger, kept by the GL view from the moment it goes down until it is lifted.
class Touch : public Ref {
public:
    // Turns view points into the GL points that locations are given in; the director
    // installs its conversion.
    using LocationConverter = Vec2 (*)(const Vec2& viewPoint);
    static void setLocationConverter(LocationConverter converter);
    // A view point in GL coordinates, by the installed conversion.
    static Vec2 convertToGL(const Vec2& viewPoint);

    Touch() = default;

    int getId() const { return _id; }

    // View coordinates: origin top-left, design-resolution units.
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }

    // The same points in GL coordinates.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;

    float getCurrentForce() const { return _curForce; }
    float getMaxForce() const { return _maxForce; }

    void setTouchInfo(int id, float x, float y);
    void setTouchInfo(int id, float x, float y, float force, float maxForce);

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
    float _curForce = 0.0f;
    float _maxForce = 0.0f;
};

} // namespace ember
