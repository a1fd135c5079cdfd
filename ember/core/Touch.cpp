/*
 * Records a finger's current, previous and start points in view coordinates and converts them to
 * GL coordinates only when asked. The conversion is one function pointer shared by all touches.
 */
#include "ember/core/Touch.h"

#include "ember/core/EngineBootstrap.h"

namespace ember {

namespace {
Touch::LocationConverter s_converter = nullptr;

Vec2 toGL(const Vec2& point) {
    // The bootstrap gets a chance to install a converter; if there is still none, the point is
    // returned unconverted.
    if (!s_converter) runEngineBootstrap();
    return s_converter ? s_converter(point) : point;
}
} // namespace

void Touch::setLocationConverter(LocationConverter converter) { s_converter = converter; }

Vec2 Touch::convertToGL(const Vec2& viewPoint) { return toGL(viewPoint); }

Vec2 Touch::getLocation() const { return toGL(_point); }

Vec2 Touch::getPreviousLocation() const { return toGL(_prevPoint); }

Vec2 Touch::getStartLocation() const { return toGL(_startPoint); }

Vec2 Touch::getDelta() const { return getLocation() - getPreviousLocation(); }

void Touch::setTouchInfo(int id, float x, float y) { setTouchInfo(id, x, y, 0.0f, 0.0f); }

void Touch::setTouchInfo(int id, float x, float y, float force, float maxForce) {
    _id = id;
    _prevPoint = _point;
    _point.x = x;
    _point.y = y;
    _curForce = force;
    _maxForce = maxForce;
    // The first call has no earlier point, so all three are made equal and the first delta is
    // zero. Later calls leave the start point alone.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
        _prevPoint = _point;
    }
}

} // namespace ember
