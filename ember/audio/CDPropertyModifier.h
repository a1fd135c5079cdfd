/*
 * Declares time-driven ramps for audio properties. CDFloatInterpolator holds the curve,
 * CDPropertyModifier owns one and a retained target, and each subclass binds that pair to one
 * property of one target type. There is no timer here: the caller calls modify() with a time
 * running from 0 to 1, and only a time of 1 or more finishes the ramp.
 */
#pragma once

#include <typeinfo>

#include "ember/core/Ref.h"

namespace ember {

enum tCDInterpolationType { kIT_Linear = 0, kIT_SCurve = 1, kIT_Exponential = 2 };

// A ramp from start to end over normalised time 0..1.
class CDFloatInterpolator : public Ref {
public:
    CDFloatInterpolator(int type, float startVal, float endVal);
    // Returns the end value for any time that is not below 1, and 0 for an unknown interpolation
    // type.
    float interpolate(float t) const;

    float start = 0.0f;
    float end = 0.0f;
    float lastValue = 0.0f;
    int interpolationType = kIT_Linear;
};

// Drives one float property of a target along a ramp; the caller supplies the time.
class CDPropertyModifier : public Ref {
public:
    CDPropertyModifier(Ref* target, int interpolationType, float startVal, float endVal);
    ~CDPropertyModifier() override;

    // The value goes out through the virtual _setTargetProperty(), so this one method serves every
    // subclass.
    void modify(float t);

    float startValue() const { return _startValue; }
    // Takes effect at the next modify() call. Changing it in mid-ramp moves the value at once, as
    // the curve is recomputed from both ends each time.
    void setStartValue(float v);
    float endValue() const { return _endValue; }
    void setEndValue(float v);
    int interpolationType() const { return _interpolator->interpolationType; }
    // Not checked. A value outside tCDInterpolationType makes the ramp write 0 until its end is
    // reached.
    void setInterpolationType(int type) { _interpolator->interpolationType = type; }
    bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }
    // Returned without a retain; the modifier's own reference ends with the modifier.
    Ref* target() const { return _target; }

    // The base versions do nothing, so a plain CDPropertyModifier runs through its ramp without
    // touching the target.
    virtual void _setTargetProperty(float) {}
    virtual float _getTargetProperty() { return 0.0f; }
    virtual void _stopTarget() {}
    virtual const std::type_info& _allowableType() const { return typeid(Ref); }

protected:
    // Owned by the modifier: created in the constructor, released in the destructor and not null
    // in between.
    CDFloatInterpolator* _interpolator = nullptr;
    float _startValue = 0.0f;
    float _endValue = 0.0f;
    Ref* _target = nullptr;
    bool _stopTargetWhenComplete = false;
};

class CDSoundSourceFader : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

class CDSoundSourcePanner : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

class CDSoundSourcePitchBender : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

// While the engine is muted, setMasterGain() just stores the value, so a fade keeps advancing
// silently and its latest value is heard on unmuting.
class CDSoundEngineFader : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

// Works on a muted channel in the same way: the volume is remembered and applied when mute is
// lifted.
class CDLongAudioSourceFader : public CDPropertyModifier {
public:
    using CDPropertyModifier::CDPropertyModifier;
    void _setTargetProperty(float v) override;
    float _getTargetProperty() override;
    void _stopTarget() override;
    const std::type_info& _allowableType() const override;
};

} // namespace ember
