/*
 * Gives particle settings one interface for a number that may vary with time, so an emitter can
 * ask for a value without knowing how it is made. The base class carries a type tag, which the
 * copy routines check before casting. Small helpers at the end cover the owner's side: reading
 * with a default, replacing and cloning a pointer that may be null. Ownership is by plain pointer,
 * so one object must not be put in two slots.
 */
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/particles3d/runtime/PSSimpleSpline.h"

namespace ember {

// A number evaluated at a time value: fixed, random, curved or oscillating. Held and
// deleted by its owner, never shared.
class PSDynamicAttribute : public Ref {
public:
    enum DynamicAttributeType { DAT_FIXED, DAT_RANDOM, DAT_CURVED, DAT_OSCILLATE };

    virtual float getValue(float x = 0) = 0;
    virtual void copyAttributesTo(PSDynamicAttribute* dynamicAttribute) = 0;
    // Returns a new object that the caller owns, or null if it could not be allocated.
    virtual PSDynamicAttribute* clone() = 0;

    DynamicAttributeType getType() const { return _type; }
    bool isValueChangedExternally() const { return _valueChangedExternally; }

protected:
    explicit PSDynamicAttribute(DynamicAttributeType type) : _type(type) {}

    // Must match the real class, because copyAttributesTo casts on the strength of it.
    DynamicAttributeType _type;
    bool _valueChangedExternally = false;
};

class PSDynamicAttributeFixed : public PSDynamicAttribute {
public:
    PSDynamicAttributeFixed() : PSDynamicAttribute(DAT_FIXED) {}
    explicit PSDynamicAttributeFixed(float value) : PSDynamicAttribute(DAT_FIXED), _value(value) {}

    float getValue(float x = 0) override { return _value; }
    virtual void setValue(float value) { _value = value; }
    void copyAttributesTo(PSDynamicAttribute* dynamicAttribute) override;
    PSDynamicAttributeFixed* clone() override;

private:
    float _value = 0.0f;
};

// The bounds are not put in order; a min above max simply draws from the same span in reverse.
class PSDynamicAttributeRandom : public PSDynamicAttribute {
public:
    PSDynamicAttributeRandom() : PSDynamicAttribute(DAT_RANDOM) {}

    float getValue(float x = 0) override;
    void setMin(float min) { _min = min; }
    float getMin() const { return _min; }
    void setMax(float max) { _max = max; }
    float getMax() const { return _max; }
    void setMinMax(float min, float max) {
        _min = min;
        _max = max;
    }
    void copyAttributesTo(PSDynamicAttribute* dynamicAttribute) override;
    PSDynamicAttributeRandom* clone() override;

private:
    float _min = 0.0f;
    float _max = 0.0f;
};

// Control points are pairs of time and value. Adding points or switching the interpolation type
// does not update the order, the range or the spline, so processControlPoints has to run before
// the next getValue.
class PSDynamicAttributeCurved : public PSDynamicAttribute {
public:
    enum InterpolationType { IT_LINEAR, IT_SPLINE };
    using ControlPoint = std::pair<float, float>;

    PSDynamicAttributeCurved() : PSDynamicAttribute(DAT_CURVED) {}
    explicit PSDynamicAttributeCurved(InterpolationType interpolationType)
        : PSDynamicAttribute(DAT_CURVED), _interpolationType(interpolationType) {}

    float getValue(float x = 0) override;
    virtual void addControlPoint(float x, float y) { _controlPoints.emplace_back(x, y); }
    const std::vector<ControlPoint>& getControlPoints() const { return _controlPoints; }
    void processControlPoints();
    size_t getNumControlPoints() const { return _controlPoints.size(); }
    void removeAllControlPoints() { _controlPoints.clear(); }
    void setInterpolationType(InterpolationType type) { _interpolationType = type; }
    InterpolationType getInterpolationType() const { return _interpolationType; }
    void copyAttributesTo(PSDynamicAttribute* dynamicAttribute) override;
    PSDynamicAttributeCurved* clone() override;

private:
    // Time from first to last control point; the spline lookup divides by it.
    float _range = 0.0f;
    PSSimpleSpline _spline;
    InterpolationType _interpolationType = IT_LINEAR;
    std::vector<ControlPoint> _controlPoints;
};

// Its sine completes _frequency cycles while x advances by 1, shifted by _phase in radians.
class PSDynamicAttributeOscillate : public PSDynamicAttribute {
public:
    enum OscillationType { OSCT_SINE, OSCT_SQUARE };

    PSDynamicAttributeOscillate() : PSDynamicAttribute(DAT_OSCILLATE) {}

    float getValue(float x = 0) override;
    void setOscillationType(OscillationType type) { _oscillationType = type; }
    OscillationType getOscillationType() const { return _oscillationType; }
    void setFrequency(float frequency) { _frequency = frequency; }
    float getFrequency() const { return _frequency; }
    void setPhase(float phase) { _phase = phase; }
    float getPhase() const { return _phase; }
    void setBase(float base) { _base = base; }
    float getBase() const { return _base; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitude() const { return _amplitude; }
    void copyAttributesTo(PSDynamicAttribute* dynamicAttribute) override;
    PSDynamicAttributeOscillate* clone() override;

private:
    OscillationType _oscillationType = OSCT_SINE;
    float _frequency = 1.0f;
    float _phase = 0.0f;
    float _base = 0.0f;
    float _amplitude = 1.0f;
};

class PSDynamicAttributeHelper {
public:
    // The default stands in only for a missing attribute; an attribute that evaluates to 0 gives
    // 0.
    static float calculate(PSDynamicAttribute* dyn, float x, float defaultValue = 0.0f) {
        return dyn ? dyn->getValue(x) : defaultValue;
    }
};

// Owner-side handling of an owned attribute: replacing deletes the old one.
inline void replaceDynamicAttribute(PSDynamicAttribute*& slot, PSDynamicAttribute* value) {
    // Without this test, storing the pointer already held would delete it and leave the slot
    // dangling.
    if (slot == value) return;
    delete slot;
    slot = value;
}
inline PSDynamicAttribute* cloneDynamicAttribute(PSDynamicAttribute* source) {
    // Null stays null, so a copied owner keeps an empty slot empty.
    return source ? source->clone() : nullptr;
}

} // namespace ember
