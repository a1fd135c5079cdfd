/*
 * Declares an emitter that spreads particles along a segment. Settings are kept unscaled, and a
 * second set of scaled values, derived from them on rescaling, drives the placement.
 */
#pragma once

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits along a segment, at random or in increasing steps, optionally pushed sideways.
class PSLineEmitter : public PSEmitter {
public:
    static PSLineEmitter* create();
    PSLineEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    void notifyRescaled(const Vec3& scale) override;
    unsigned int calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    void setEnd(const Vec3& end);
    const Vec3& getEnd() const { return _end; }
    // Like the maximum and the deviation, this reaches placement only at the next
    // notifyRescaled().
    void setMinIncrement(float minIncrement) { _minIncrement = minIncrement; }
    float getMinIncrement() const { return _minIncrement; }
    void setMaxIncrement(float maxIncrement) { _maxIncrement = maxIncrement; }
    float getMaxIncrement() const { return _maxIncrement; }
    void setMaxDeviation(float maxDeviation) { _maxDeviation = maxDeviation; }
    float getMaxDeviation() const { return _maxDeviation; }

public:
    PSLineEmitter() = default;

protected:
    // Offset from the emitter's position to the end of the line, not a point in space.
    Vec3 _end;
    Vec3 _perpendicular;
    float _maxDeviation = 0.0f;
    float _minIncrement = 0.0f;
    float _maxIncrement = 0.0f;
    float _increment = 0.0f;
    float _length = 0.0f;
    // Turns false when the summed steps reach _scaledLength; notifyStart() sets it again.
    bool _incrementsLeft = true;
    // True until the first particle after a start has been placed.
    bool _first = true;
    Vec3 _scaledEnd;
    float _scaledMaxDeviation = 0.0f;
    float _scaledMinIncrement = 0.0f;
    float _scaledMaxIncrement = 0.0f;
    float _scaledLength = 0.0f;
};

} // namespace ember
