/*
 * Declares an affector that keeps the settings of a noise force field next to the field itself.
 * The values held here are the ones prepare() hands to the field, so they take the place of the
 * field's own defaults. Sampling distance, force scale and the axis flags are read on each
 * particle update, while the noise settings take a rebuild.
 */
#pragma once

#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSAffector.h"
#include "ember/particles3d/runtime/PSForceField.h"

namespace ember {

// Pushes particles with the gradient of a multi-octave noise that covers a box of space.
class PSForceFieldAffector : public PSAffector {
public:
    static PSForceFieldAffector* create();
    PSForceFieldAffector() = default;

    // Puts the swing back at the start of its cycle, where the offset is zero.
    void notifyStart() override { _movementFrequencyCount = 0.0f; }
    void prepare() override;
    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;

    void setForceFieldType(int type);
    int getForceFieldType() const { return _forceFieldType; }
    // Needs no rebuild, unlike the noise settings; the next particle update uses it.
    void setDelta(float delta) { _delta = delta; }
    float getDelta() const { return _delta; }
    void setScaleForce(float scaleForce) { _scaleForce = scaleForce; }
    float getScaleForce() const { return _scaleForce; }
    // Rebuilds the noise at once if the field already has a calculation and generation is not
    // suppressed.
    void setOctaves(unsigned short octaves);
    unsigned short getOctaves() const { return _octaves; }
    void setFrequency(double frequency);
    double getFrequency() const { return _frequency; }
    void setAmplitude(double amplitude);
    double getAmplitude() const { return _amplitude; }
    void setPersistence(double persistence);
    double getPersistence() const { return _persistence; }
    void setForceFieldSize(unsigned int size);
    unsigned int getForceFieldSize() const { return _forceFieldSize; }
    void setWorldSize(const Vec3& worldSize);
    const Vec3& getWorldSize() const { return _worldSize; }
    void setIgnoreNegativeX(bool v) { _ignoreNegativeX = v; }
    void setIgnoreNegativeY(bool v) { _ignoreNegativeY = v; }
    void setIgnoreNegativeZ(bool v) { _ignoreNegativeZ = v; }
    void setMovementFrequency(float frequency) {
        _movementFrequency = frequency;
        _movementSet = frequency > 0.0f;
    }
    float getMovementFrequency() const { return _movementFrequency; }
    void setMovement(const Vec3& movement);
    const Vec3& getMovement() const { return _movement; }
    // Holds back only the setters; prepare() builds the field regardless.
    void suppressGeneration(bool suppress) { _suppressGeneration = suppress; }
    // prepare() generates again from the affector's values, so noise settings changed directly on
    // the field last only until then.
    PSForceField& getForceField() { return _forceField; }
    // The force of the latest particle update, after the axis flags but before scaling by
    // _scaleForce and time.
    const Vec3& getForce() const { return _force; }

protected:
    PSForceField _forceField;
    int _forceFieldType = PSForceField::FF_REALTIME_CALC;
    // Sampling distance in fractions of the box, so 1 spans its whole width.
    float _delta = 1.0f;
    Vec3 _force;
    float _scaleForce = 400.0f;
    unsigned short _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    // Differs from the default of 1 in PSForceField; this value wins once prepare() runs.
    double _persistence = 3.0;
    unsigned int _forceFieldSize = 64;
    Vec3 _worldSize{500.0f, 500.0f, 500.0f};
    bool _ignoreNegativeX = false;
    bool _ignoreNegativeY = false;
    bool _ignoreNegativeZ = false;
    Vec3 _movement{500.0f, 0.0f, 0.0f};
    // Starts false, so the preset _movement has no effect until a movement setter turns this on.
    bool _movementSet = false;
    float _movementFrequency = 5.0f;
    // Time spent in the current cycle, which is _movementFrequency long.
    float _movementFrequencyCount = 0.0f;
    Vec3 _displacement;
    Vec3 _basePosition;
    bool _suppressGeneration = false;
};

} // namespace ember
