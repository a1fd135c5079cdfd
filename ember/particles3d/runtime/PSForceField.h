/*
 * Declares a noise-based force field in two layers: an abstract calculation that maps a point into
 * a unit box and samples noise there, and PSForceField, which positions the box and owns the
 * calculation. The settings exist in both layers; the setters of PSForceField write its own copy
 * first and then pass the value down. Moving the box touches only the outer layer, while changing
 * a noise setting rebuilds the noise in the inner one.
 */
#pragma once

#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSNoise3D.h"

namespace ember {

// Turns a position inside the noise box into a force.
class PSForceFieldCalculationFactory {
public:
    // Virtual because PSForceField deletes its calculation through a pointer to this base.
    virtual ~PSForceFieldCalculationFactory() = default;

    // An implementation also has to store the settings, as regenerate() later reads them back from
    // the fields.
    virtual void generate(unsigned int forceFieldSize, unsigned short octaves, double frequency, double amplitude,
                          double persistence, const Vec3& worldSize) = 0;
    // position is relative to the corner of the box, not to the world. An implementation may leave
    // force unwritten, so it must hold a valid value on entry.
    virtual void determineForce(const Vec3& position, Vec3& force, float delta) = 0;
    virtual unsigned short getOctaves() const { return _octaves; }
    virtual void setOctaves(unsigned short octaves);
    virtual double getFrequency() const { return _frequency; }
    virtual void setFrequency(double frequency);
    virtual double getAmplitude() const { return _amplitude; }
    virtual void setAmplitude(double amplitude);
    virtual double getPersistence() const { return _persistence; }
    virtual void setPersistence(double persistence);
    // Fixed at 1 here, so regenerate() hands on a non-zero size although none is stored.
    virtual unsigned int getForceFieldSize() const { return 1; }
    virtual void setForceFieldSize(unsigned int forceFieldSize);
    virtual Vec3 getWorldSize() const { return _worldSize; }
    virtual void setWorldSize(const Vec3& worldSize);

protected:
    // Goes through the virtual generate(), so a derived class rebuilds in its own way. _worldSize
    // is passed as a reference to the very field that generate() assigns.
    void regenerate() { generate(getForceFieldSize(), _octaves, _frequency, _amplitude, _persistence, _worldSize); }

    PSNoise3D _noise;
    unsigned short _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 1.0;
    // Reciprocal of the world size per axis, filled by generate(), so that determineForce() can
    // multiply instead of dividing for each particle.
    Vec3 _mapScale;
    Vec3 _worldSize{500.0f, 500.0f, 500.0f};
    // Rewritten by determineForce(), so one object must not serve two threads at once.
    Vec3 _mappedPosition;
};

// Evaluates the noise for every particle in every frame.
class PSRealTimeForceFieldCalculationFactory : public PSForceFieldCalculationFactory {
public:
    void generate(unsigned int forceFieldSize, unsigned short octaves, double frequency, double amplitude,
                  double persistence, const Vec3& worldSize) override;
    void determineForce(const Vec3& position, Vec3& force, float delta) override;
};

// Places the noise box in space and owns one calculation.
class PSForceField {
public:
    enum ForceFieldType { FF_REALTIME_CALC = 0, FF_MATRIX_CALC = 1 };

    PSForceField() = default;
    // Copying is ruled out because the destructor deletes the calculation, and two copies would
    // delete the same one.
    PSForceField(const PSForceField&) = delete;
    PSForceField& operator=(const PSForceField&) = delete;
    virtual ~PSForceField();

    virtual void initialise(int type, const Vec3& position, unsigned int forceFieldSize, unsigned short octaves,
                            double frequency, double amplitude, double persistence, const Vec3& worldSize);
    virtual void initialise(int type, unsigned int forceFieldSize, unsigned short octaves, double frequency,
                            double amplitude, double persistence, const Vec3& worldSize);
    virtual unsigned short getOctaves() const { return _octaves; }
    virtual void setOctaves(unsigned short octaves);
    virtual double getFrequency() const { return _frequency; }
    virtual void setFrequency(double frequency);
    virtual double getAmplitude() const { return _amplitude; }
    virtual void setAmplitude(double amplitude);
    virtual double getPersistence() const { return _persistence; }
    virtual void setPersistence(double persistence);
    virtual unsigned int getForceFieldSize() const { return _forceFieldSize; }
    virtual void setForceFieldSize(unsigned int forceFieldSize);
    virtual Vec3 getWorldSize() const { return _worldSize; }
    virtual void setWorldSize(const Vec3& worldSize);

    const Vec3& getForceFieldPositionBase() const { return _forceFieldPositionBase; }
    // Moves the box without rebuilding the noise, which keeps it cheap enough for a call in each
    // frame.
    void setForceFieldPositionBase(const Vec3& base) { _forceFieldPositionBase = base; }
    // force is overwritten, not added to. delta is measured in fractions of the box, not in world
    // units.
    void determineForce(const Vec3& position, Vec3& force, float delta);
    void setForceFieldType(int type);
    int getForceFieldType() const { return _forceFieldType; }
    PSForceFieldCalculationFactory* createForceFieldCalculationFactory(int type);
    PSForceFieldCalculationFactory* getForceFieldCalculationFactory() const { return _forceFieldCalculationFactory; }

protected:
    unsigned short _octaves = 2;
    double _frequency = 1.0;
    double _amplitude = 1.0;
    double _persistence = 1.0;
    Vec3 _worldSize{500.0f, 500.0f, 500.0f};
    unsigned int _forceFieldSize = 64;
    // Owned. Null until createForceFieldCalculationFactory() makes one, and null again if that
    // allocation fails.
    PSForceFieldCalculationFactory* _forceFieldCalculationFactory = nullptr;
    // Minimum corner of the box, in the same space as the queried positions.
    Vec3 _forceFieldPositionBase;
    int _forceFieldType = FF_REALTIME_CALC;
};

} // namespace ember
