/*
 * Computes the value of a ramp at a given time and writes it to a gain, pan, pitch or volume.
 * modify() asks the interpolator for the value while the time is below 1, then writes the exact
 * end value and optionally stops the target. The concrete modifiers come from one macro that names
 * the target type and the getter, setter and stop call to use.
 */
#include "ember/audio/CDPropertyModifier.h"

#include "ember/audio/CDLongAudioSource.h"
#include "ember/audio/CDSoundEngine.h"
#include "ember/audio/CDSoundSource.h"

#include <cmath>

namespace ember {

CDFloatInterpolator::CDFloatInterpolator(int type, float startVal, float endVal)
    : start(startVal), end(endVal), interpolationType(type) {}

// For a ramp from 0 to 10 at t = 0.25, linear gives 2.5 and the S-curve gives 10 * 0.0625 * 2.5 =
// 1.5625. Negative times are not clamped.
float CDFloatInterpolator::interpolate(float t) const {
    // Also catches a time that is not a number.
    if (!(t < 1.0f)) return end;
    switch (interpolationType) {
        case kIT_Linear:
            return start + (end - start) * t;
        case kIT_SCurve:
            return start + (end - start) * (t * t * (3.0f - 2.0f * t));
        case kIT_Exponential:
            if (end > start) {
                // Without the special case, t = 0 would give 2^-10 - 0.001, slightly below zero,
                // and the ramp would begin just under its start value.
                const float f = t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
                return start + (end - start) * f;
            }
            // Falls fast first, then levels off: from 10 to 0 at t = 0.5 the factor is 1 - 2^-5 =
            // 0.96875, which gives 0.3125.
            return start + (end - start) * (1.0f - std::pow(2.0f, -10.0f * t));
        default:
            return 0.0f;
    }
}

CDPropertyModifier::CDPropertyModifier(Ref* target, int interpolationType, float startVal, float endVal) {
    // Retains the target, so it stays alive until the destructor releases it.
    assignRetained(_target, target);
    _startValue = startVal;
    _endValue = endVal;
    _interpolator = new CDFloatInterpolator(interpolationType, startVal, endVal);
    _stopTargetWhenComplete = false;
}

CDPropertyModifier::~CDPropertyModifier() {
    safeRelease(_interpolator);
    safeRelease(_target);
}

void CDPropertyModifier::setStartValue(float v) {
    // The value is held twice, here and in the interpolator, and both copies have to change
    // together.
    _startValue = v;
    _interpolator->start = v;
}

void CDPropertyModifier::setEndValue(float v) {
    _endValue = v;
    _interpolator->end = v;
}

void CDPropertyModifier::modify(float t) {
    if (t < 1.0f) {
        _setTargetProperty(_interpolator->interpolate(t));
    } else {
        // Writes the stored end value directly, so the ramp lands on it without rounding. Each
        // further call with t at or above 1 repeats the write and the optional stop.
        _setTargetProperty(_endValue);
        if (_stopTargetWhenComplete) _stopTarget();
    }
}

// The cast is checked on every call: a null target or one of another type makes the setter and
// stop do nothing and the getter return 0.
#define EMBER_CD_MODIFIER(Class, TargetType, getter, setter, stopCall)   \
    void Class::_setTargetProperty(float v) {                            \
        if (auto* t = dynamic_cast<TargetType*>(_target)) t->setter(v);  \
    }                                                                    \
    float Class::_getTargetProperty() {                                  \
        auto* t = dynamic_cast<TargetType*>(_target);                    \
        return t ? t->getter() : 0.0f;                                   \
    }                                                                    \
    void Class::_stopTarget() {                                          \
        if (auto* t = dynamic_cast<TargetType*>(_target)) t->stopCall(); \
    }                                                                    \
    const std::type_info& Class::_allowableType() const { return typeid(TargetType); }

// The last argument is what completion calls. A long-audio channel is paused rather than stopped,
// so its resume() still works afterwards.
EMBER_CD_MODIFIER(CDSoundSourceFader, CDSoundSource, gain, setGain, stop)
EMBER_CD_MODIFIER(CDSoundSourcePanner, CDSoundSource, pan, setPan, stop)
EMBER_CD_MODIFIER(CDSoundSourcePitchBender, CDSoundSource, pitch, setPitch, stop)
EMBER_CD_MODIFIER(CDSoundEngineFader, CDSoundEngine, masterGain, setMasterGain, stopAllSounds)
EMBER_CD_MODIFIER(CDLongAudioSourceFader, CDLongAudioSource, volume, setVolume, pause)

#undef EMBER_CD_MODIFIER

} // namespace ember
