/*
 * Works out attribute values for a time x and copies attributes between objects of the same kind.
 * A fixed or random attribute ignores x, while a curve looks it up among its control points and an
 * oscillation feeds it to a sine. Curves need processControlPoints after points are added, since
 * the lookup relies on sorted points and, for splines, on a range and spline built there. Cloning
 * fills a new object through the same copy routine.
 */
#include "ember/particles3d/runtime/PSDynamicAttribute.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

void PSDynamicAttributeFixed::copyAttributesTo(PSDynamicAttribute* dynamicAttribute) {
    // The type test is what makes the cast below valid; a null or different kind of target is left
    // untouched.
    if (!dynamicAttribute || dynamicAttribute->getType() != _type) return;
    static_cast<PSDynamicAttributeFixed*>(dynamicAttribute)->_value = _value;
}

PSDynamicAttributeFixed* PSDynamicAttributeFixed::clone() {
    auto* copy = new (std::nothrow) PSDynamicAttributeFixed();
    if (copy) copyAttributesTo(copy);
    return copy;
}

// A new number is drawn on every call: min 2, max 6 and a drawn fraction of 0.25 give 3.
float PSDynamicAttributeRandom::getValue(float x) { return _min + (_max - _min) * ps::engineFraction(); }

void PSDynamicAttributeRandom::copyAttributesTo(PSDynamicAttribute* dynamicAttribute) {
    if (!dynamicAttribute || dynamicAttribute->getType() != _type) return;
    auto* target = static_cast<PSDynamicAttributeRandom*>(dynamicAttribute);
    target->_min = _min;
    target->_max = _max;
}

PSDynamicAttributeRandom* PSDynamicAttributeRandom::clone() {
    auto* copy = new (std::nothrow) PSDynamicAttributeRandom();
    if (copy) copyAttributesTo(copy);
    return copy;
}

float PSDynamicAttributeCurved::getValue(float x) {
    if (_interpolationType == IT_SPLINE) {
        if (_spline.getNumPoints() == 0) return 0.0f;
        // A single point has range 0; t is then 1, which avoids a division by zero. Times past the
        // range are held at the end.
        float t = _range > 0.0f ? std::min(x / _range, 1.0f) : 1.0f;
        return _spline.interpolate(t).y;
    }
    if (_controlPoints.empty()) return 0.0f;
    auto it =
        std::find_if(_controlPoints.begin(), _controlPoints.end(), [x](const ControlPoint& p) { return p.first > x; });
    size_t lower = it == _controlPoints.end()     ? _controlPoints.size() - 1
                   : it == _controlPoints.begin() ? 0
                                                  : static_cast<size_t>(it - _controlPoints.begin()) - 1;
    // A lone point, or a time at or past the last one, gives that point's value.
    if (lower + 1 == _controlPoints.size()) return _controlPoints[lower].second;
    const ControlPoint& a = _controlPoints[lower];
    const ControlPoint& b = _controlPoints[lower + 1];
    // For points (0, 10) and (2, 30), x = 0.5 gives 10 + 20 * 0.5 / 2 = 15.
    return a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first);
}

void PSDynamicAttributeCurved::processControlPoints() {
    if (_controlPoints.empty()) return;
    std::sort(_controlPoints.begin(), _controlPoints.end(),
              [](const ControlPoint& a, const ControlPoint& b) { return a.first < b.first; });
    _range = _controlPoints.back().first - _controlPoints.front().first;
    if (_interpolationType == IT_SPLINE) {
        _spline.clear();
        for (const ControlPoint& p : _controlPoints) _spline.addPoint(Vec3(p.first, p.second, 0.0f));
    }
}

void PSDynamicAttributeCurved::copyAttributesTo(PSDynamicAttribute* dynamicAttribute) {
    if (!dynamicAttribute || dynamicAttribute->getType() != _type) return;
    auto* target = static_cast<PSDynamicAttributeCurved*>(dynamicAttribute);
    target->_interpolationType = _interpolationType;
    target->_spline = _spline;
    target->_range = _range;
    std::vector<ControlPoint> points = _controlPoints; // a copy onto itself must not grow while read
    // Points are added to those the target already has; processControlPoints then sorts the joint
    // list and rebuilds the range.
    target->_controlPoints.insert(target->_controlPoints.end(), points.begin(), points.end());
    target->processControlPoints();
}

PSDynamicAttributeCurved* PSDynamicAttributeCurved::clone() {
    auto* copy = new (std::nothrow) PSDynamicAttributeCurved();
    if (copy) copyAttributesTo(copy);
    return copy;
}

float PSDynamicAttributeOscillate::getValue(float x) {
    float fx = _frequency * x;
    // The phase is in radians and the frequency in cycles per unit of x. At frequency 0.5, phase 0
    // and x = 0.5 the sine is 1, so OSCT_SINE returns base plus amplitude.
    double s = std::sin(2.0 * M_PI * static_cast<double>(fx) + static_cast<double>(_phase));
    switch (_oscillationType) {
        case OSCT_SINE:
            return static_cast<float>(_base + _amplitude * s);
        case OSCT_SQUARE: {
            double w = s;
            if (std::fabs(s) < 0.00001) w = s > 0.0 ? 1.0 : -1.0;
            return static_cast<float>(_base + _amplitude * w);
        }
    }
    return 0.0f;
}

void PSDynamicAttributeOscillate::copyAttributesTo(PSDynamicAttribute* dynamicAttribute) {
    if (!dynamicAttribute || dynamicAttribute->getType() != _type) return;
    auto* target = static_cast<PSDynamicAttributeOscillate*>(dynamicAttribute);
    target->_oscillationType = _oscillationType;
    target->_frequency = _frequency;
    target->_phase = _phase;
    target->_base = _base;
    target->_amplitude = _amplitude;
}

PSDynamicAttributeOscillate* PSDynamicAttributeOscillate::clone() {
    auto* copy = new (std::nothrow) PSDynamicAttributeOscillate();
    if (copy) copyAttributesTo(copy);
    return copy;
}

} // namespace ember
