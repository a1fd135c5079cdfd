/*
 * Computes a force for a point by differencing 3D noise inside a box of space. PSForceField keeps
 * the settings and the corner of the box, subtracts that corner from a queried position and passes
 * the rest to the one calculation object it owns. Its setters store a value and forward it if that
 * object exists, and the calculation then rebuilds its noise through generate(). Until a
 * calculation has been created, queries give a zero force.
 */
#include "ember/particles3d/runtime/PSForceField.h"

#include <new>

#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

void PSForceFieldCalculationFactory::setOctaves(unsigned short octaves) {
    _octaves = octaves;
    // generate() rebuilds the noise from all settings together, so the new value must be stored
    // before this call.
    regenerate();
}

void PSForceFieldCalculationFactory::setFrequency(double frequency) {
    _frequency = frequency;
    regenerate();
}

void PSForceFieldCalculationFactory::setAmplitude(double amplitude) {
    _amplitude = amplitude;
    regenerate();
}

void PSForceFieldCalculationFactory::setPersistence(double persistence) {
    _persistence = persistence;
    regenerate();
}

void PSForceFieldCalculationFactory::setForceFieldSize(unsigned int forceFieldSize) {
    // A zero size is dropped and leaves the noise as it was. Other sizes go straight to
    // generate(), because this base class has no field to keep them in.
    if (forceFieldSize == 0) return;
    generate(forceFieldSize, _octaves, _frequency, _amplitude, _persistence, _worldSize);
}

void PSForceFieldCalculationFactory::setWorldSize(const Vec3& worldSize) {
    // Rejecting a zero size keeps the previous box and its mapping in force.
    if (ps::isZero(worldSize)) return;
    _worldSize = worldSize;
    regenerate();
}

void PSRealTimeForceFieldCalculationFactory::generate(unsigned int forceFieldSize, unsigned short octaves,
                                                      double frequency, double amplitude, double persistence,
                                                      const Vec3& worldSize) {
    // Storing the arguments lets a later call to a single setter regenerate with the other values
    // unchanged. This calculation makes no use of forceFieldSize.
    _octaves = octaves;
    _frequency = frequency;
    _amplitude = amplitude;
    _persistence = persistence;
    _worldSize = worldSize;
    _noise.initialise(octaves, frequency, amplitude, persistence);
    // The scale turns distances from the box corner into fractions of the box: with a size of 500,
    // a coordinate of 250 maps to 0.5. A zero size would divide by zero, so the old scale stays.
    if (!ps::isZero(worldSize)) _mapScale = Vec3(1.0f / worldSize.x, 1.0f / worldSize.y, 1.0f / worldSize.z);
}

void PSRealTimeForceFieldCalculationFactory::determineForce(const Vec3& position, Vec3& force, float delta) {
    _mappedPosition = ps::mul(_mapScale, position);
    const Vec3& m = _mappedPosition;
    // Points outside the box leave force untouched, so the caller has to clear it first, as
    // PSForceField::determineForce() does. Both 0 and 1 count as inside.
    if (m.x < 0.0f || m.x > 1.0f || m.y < 0.0f || m.y > 1.0f || m.z < 0.0f || m.z > 1.0f) return;
    auto d = [](float v) { return static_cast<double>(v); };
    // Each component is the difference of two noise samples taken delta either side of the point
    // on that axis, not divided by their distance. delta is added after the mapping, so with a
    // size of 500 a delta of 0.1 reaches 50 world units each way.
    force.x = static_cast<float>(_noise.noise3D(d(m.x + delta), d(m.y), d(m.z)) -
                                 _noise.noise3D(d(m.x - delta), d(m.y), d(m.z)));
    force.y = static_cast<float>(_noise.noise3D(d(m.x), d(m.y + delta), d(m.z)) -
                                 _noise.noise3D(d(m.x), d(m.y - delta), d(m.z)));
    force.z = static_cast<float>(_noise.noise3D(d(m.x), d(m.y), d(m.z + delta)) -
                                 _noise.noise3D(d(m.x), d(m.y), d(m.z - delta)));
}

PSForceField::~PSForceField() { delete _forceFieldCalculationFactory; }

PSForceFieldCalculationFactory* PSForceField::createForceFieldCalculationFactory(int type) {
    _forceFieldType = type;
    // This type builds nothing and hands back the calculation that exists, which may be null. For
    // other values the old one is deleted, so pointers obtained earlier become invalid.
    if (type == FF_MATRIX_CALC) return _forceFieldCalculationFactory;
    delete _forceFieldCalculationFactory;
    // A failed allocation gives null instead of throwing, which is why the callers here test the
    // pointer.
    _forceFieldCalculationFactory = new (std::nothrow) PSRealTimeForceFieldCalculationFactory();
    return _forceFieldCalculationFactory;
}

void PSForceField::initialise(int type, unsigned int forceFieldSize, unsigned short octaves, double frequency,
                              double amplitude, double persistence, const Vec3& worldSize) {
    _forceFieldCalculationFactory = createForceFieldCalculationFactory(type);
    if (_forceFieldCalculationFactory)
        _forceFieldCalculationFactory->generate(forceFieldSize, octaves, frequency, amplitude, persistence, worldSize);
}

void PSForceField::initialise(int type, const Vec3& position, unsigned int forceFieldSize, unsigned short octaves,
                              double frequency, double amplitude, double persistence, const Vec3& worldSize) {
    initialise(type, forceFieldSize, octaves, frequency, amplitude, persistence, worldSize);
    // The base is the minimum corner, so the given position becomes the centre: position 0 with
    // size 500 gives a base of -250, and a query at 0 maps to 0.5.
    _forceFieldPositionBase = position - worldSize * 0.5f;
}

void PSForceField::setForceFieldType(int type) {
    _forceFieldType = type;
    // Without a calculation only the type is recorded; none is created here.
    if (_forceFieldCalculationFactory)
        initialise(type, _forceFieldSize, _octaves, _frequency, _amplitude, _persistence, _worldSize);
}

void PSForceField::determineForce(const Vec3& position, Vec3& force, float delta) {
    // Clearing first means that a missing calculation or a point outside the box yields zero
    // instead of an old value.
    force = Vec3();
    if (_forceFieldCalculationFactory)
        _forceFieldCalculationFactory->determineForce(position - _forceFieldPositionBase, force, delta);
}

void PSForceField::setOctaves(unsigned short octaves) {
    _octaves = octaves;
    if (_forceFieldCalculationFactory) _forceFieldCalculationFactory->setOctaves(octaves);
}

void PSForceField::setFrequency(double frequency) {
    _frequency = frequency;
    if (_forceFieldCalculationFactory) _forceFieldCalculationFactory->setFrequency(frequency);
}

void PSForceField::setAmplitude(double amplitude) {
    _amplitude = amplitude;
    if (_forceFieldCalculationFactory) _forceFieldCalculationFactory->setAmplitude(amplitude);
}

void PSForceField::setPersistence(double persistence) {
    _persistence = persistence;
    if (_forceFieldCalculationFactory) _forceFieldCalculationFactory->setPersistence(persistence);
}

void PSForceField::setForceFieldSize(unsigned int forceFieldSize) {
    _forceFieldSize = forceFieldSize;
    if (_forceFieldCalculationFactory) _forceFieldCalculationFactory->setForceFieldSize(forceFieldSize);
}

void PSForceField::setWorldSize(const Vec3& worldSize) {
    _worldSize = worldSize;
    if (_forceFieldCalculationFactory) _forceFieldCalculationFactory->setWorldSize(worldSize);
}

} // namespace ember
