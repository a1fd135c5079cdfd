/*
 * Pushes particles with a noise force field whose box can swing back and forth around a resting
 * place. The setters keep each value here and, unless generation is suppressed, also pass it to
 * the field. prepare() builds the field from the kept values and records its corner, so it has to
 * run before the other steps have an effect. preUpdateAffector() then shifts the corner once per
 * step, and updatePSAffector() reads the force for one particle.
 */
#include "ember/particles3d/runtime/PSForceFieldAffector.h"

#include <cmath>

#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"

namespace ember {

PSForceFieldAffector* PSForceFieldAffector::create() { return ps::createAutoreleased<PSForceFieldAffector>(); }

void PSForceFieldAffector::setForceFieldType(int type) {
    _forceFieldType = type;
    // With generation suppressed the value is only kept and reaches the field at the next
    // prepare(). This spares a noise rebuild per call when several setters run in a row.
    if (!_suppressGeneration) _forceField.setForceFieldType(type);
}

void PSForceFieldAffector::setOctaves(unsigned short octaves) {
    _octaves = octaves;
    if (!_suppressGeneration) _forceField.setOctaves(octaves);
}

void PSForceFieldAffector::setFrequency(double frequency) {
    _frequency = frequency;
    if (!_suppressGeneration) _forceField.setFrequency(frequency);
}

void PSForceFieldAffector::setAmplitude(double amplitude) {
    _amplitude = amplitude;
    if (!_suppressGeneration) _forceField.setAmplitude(amplitude);
}

void PSForceFieldAffector::setPersistence(double persistence) {
    _persistence = persistence;
    if (!_suppressGeneration) _forceField.setPersistence(persistence);
}

void PSForceFieldAffector::setForceFieldSize(unsigned int size) {
    _forceFieldSize = size;
    if (!_suppressGeneration) _forceField.setForceFieldSize(size);
}

void PSForceFieldAffector::setWorldSize(const Vec3& worldSize) {
    _worldSize = worldSize;
    if (!_suppressGeneration) _forceField.setWorldSize(worldSize);
}

void PSForceFieldAffector::setMovement(const Vec3& movement) {
    _movement = movement;
    // A zero vector switches the swing off, so preUpdateAffector() leaves the box where it is.
    _movementSet = !ps::isZero(movement);
}

void PSForceFieldAffector::prepare() {
    // Uses the kept values whether or not generation is suppressed, and centres the box on the
    // derived position.
    _forceField.initialise(_forceFieldType, getDerivedPosition(), _forceFieldSize, _octaves, _frequency, _amplitude,
                           _persistence, _worldSize);
    // Kept as the resting corner, so that later offsets are measured from it and do not add up.
    _basePosition = _forceField.getForceFieldPositionBase();
}

void PSForceFieldAffector::preUpdateAffector(float deltaTime) {
    // _movementFrequency serves as the length of one cycle. A step longer than a cycle is skipped,
    // so the single subtraction below is enough to bring the count back into range.
    if (!_movementSet || _movementFrequency < deltaTime) return;
    _movementFrequencyCount += deltaTime;
    if (_movementFrequencyCount > _movementFrequency) _movementFrequencyCount -= _movementFrequency;
    // One cycle is a full sine wave: with a cycle of 5 and a count of 1.25, s is 1 and the box is
    // shifted by the whole of _movement; at 3.75 it is shifted as far the opposite way.
    auto s = static_cast<float>(std::sin(static_cast<double>(_movementFrequencyCount) * 6.283185307179586 /
                                         static_cast<double>(_movementFrequency)));
    _displacement = _movement * s;
    _forceField.setForceFieldPositionBase(_basePosition + _displacement);
}

void PSForceFieldAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    _forceField.determineForce(particle->position, _force, _delta);
    // A set flag removes the push on its axis, whatever the sign of the force.
    if (_ignoreNegativeX) _force.x = 0.0f;
    if (_ignoreNegativeY) _force.y = 0.0f;
    if (_ignoreNegativeZ) _force.z = 0.0f;
    // Scaled by the step time, so the push follows elapsed time and not the frame count: a force
    // of 0.5 with a scale of 400 and a step of 0.02 adds 4.
    particle->direction += _force * (_scaleForce * deltaTime);
}

void PSForceFieldAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSForceFieldAffector*>(affector);
    // Written straight to the fields, so the target's own force field stays untouched until its
    // prepare() runs.
    target->_forceFieldType = _forceFieldType;
    target->_delta = _delta;
    target->_scaleForce = _scaleForce;
    target->_octaves = _octaves;
    target->_frequency = _frequency;
    target->_amplitude = _amplitude;
    target->_persistence = _persistence;
    target->_forceFieldSize = _forceFieldSize;
    target->_worldSize = _worldSize;
    target->_ignoreNegativeX = _ignoreNegativeX;
    target->_ignoreNegativeY = _ignoreNegativeY;
    target->_ignoreNegativeZ = _ignoreNegativeZ;
    target->_movementSet = _movementSet;
    target->_movementFrequency = _movementFrequency;
    target->_movement = _movement;
}

} // namespace ember
