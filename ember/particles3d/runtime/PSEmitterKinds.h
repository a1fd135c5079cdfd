/*
 * Declares emitters that differ in where a new particle starts: a point, a box, a sphere, a
 * circle, a line, a list of positions, another emitter's particles or a mesh surface. They share
 * the PSEmitter interface and override just the hooks in which they differ: initParticlePosition
 * for the place, initParticleDirection for the heading, calculateRequestedParticles for the count,
 * and notifyStart or prepare for set-up. Setters store settings in plain members, several of which
 * have derived or running partners that must stay in step with them. Each kind has its own clone
 * and copyAttributesTo, so a new setting has to be added to the copy as well.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits at the emitter's derived position.
class PSPointEmitter : public PSEmitter {
public:
    static PSPointEmitter* create();
    PSPointEmitter* clone() override;
    // Forwards to the base because this class adds no fields of its own. A field added here would
    // need copying here too, or clones would lose it.
    void copyAttributesTo(PSEmitter* emitter) override { PSEmitter::copyAttributesTo(emitter); }

public:
    PSPointEmitter() = default;

protected:
};

// Emits at random points inside a box.
class EMPSBoxEmitter : public PSEmitter {
public:
    static EMPSBoxEmitter* create();
    EMPSBoxEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void initParticlePosition(PSParticle3D* particle) override;

    // Stores the full width together with its half, so a width of 100 gives an _xRange of 50.
    // Height and depth work the same way. Code that changes a size has to go through the setter,
    // or the two members disagree.
    void setWidth(float width) { _width = width; _xRange = width * 0.5f; }
    float getWidth() const { return _width; }
    void setHeight(float height) { _height = height; _yRange = height * 0.5f; }
    float getHeight() const { return _height; }
    void setDepth(float depth) { _depth = depth; _zRange = depth * 0.5f; }
    float getDepth() const { return _depth; }

public:
    EMPSBoxEmitter() = default;

protected:

    // The defaults repeat by hand what the setters would compute, 100 and its half 50, because the
    // setters don't run for an emitter left at its defaults. Change a size here and its range
    // below must change with it.
    float _width = 100.0f;
    float _height = 100.0f;
    float _depth = 100.0f;
    float _xRange = 50.0f;
    float _yRange = 50.0f;
    float _zRange = 50.0f;
};

// Emits at random points on a sphere.
class PSSphereSurfaceEmitter : public PSEmitter {
public:
    static PSSphereSurfaceEmitter* create();
    PSSphereSurfaceEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }

public:
    PSSphereSurfaceEmitter() = default;

protected:

    float _radius = 10.0f;
    // Kept in the object rather than in a local variable, so a value written in one call can still
    // be read in a later one. It is working state and has no setter or getter.
    Vec3 _randomVector;
};

// Emits on a circle, stepping along it or at random angles.
class PSCircleEmitter : public PSEmitter {
public:
    static PSCircleEmitter* create();
    PSCircleEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    // Writes both angles, so a call replaces the current angle at once as well as the stored
    // original. getCircleAngle returns the current one, not the original.
    void setCircleAngle(float angle) { _originalCircleAngle = angle; _circleAngle = angle; }
    float getCircleAngle() const { return _circleAngle; }
    void setStep(float step) { _step = step; }
    float getStep() const { return _step; }
    void setRandom(bool random) { _random = random; }
    bool isRandom() const { return _random; }
    // The normal has a setter but the orientation has only a getter, so callers can't set the
    // orientation directly.
    void setNormal(const Vec3& normal);
    const Vec3& getNormal() const { return _normal; }
    const Quaternion& getOrientation() const { return _orientation; }

public:
    PSCircleEmitter() = default;

protected:

    float _radius = 100.0f;
    float _circleAngle = 0.0f;
    float _originalCircleAngle = 0.0f;
    float _step = 0.1f;
    float _x = 0.0f;
    float _z = 0.0f;
    // A new circle emitter starts in random mode; stepping along the circle has to be asked for
    // with setRandom(false).
    bool _random = true;
    Quaternion _orientation;
    Vec3 _normal;
};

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
    // Stores the unscaled value and leaves _scaledMinIncrement alone. The setters for the maximum
    // increment and the deviation likewise write only their unscaled member.
    void setMinIncrement(float minIncrement) { _minIncrement = minIncrement; }
    float getMinIncrement() const { return _minIncrement; }
    void setMaxIncrement(float maxIncrement) { _maxIncrement = maxIncrement; }
    float getMaxIncrement() const { return _maxIncrement; }
    void setMaxDeviation(float maxDeviation) { _maxDeviation = maxDeviation; }
    float getMaxDeviation() const { return _maxDeviation; }

public:
    PSLineEmitter() = default;

protected:

    Vec3 _end;
    Vec3 _perpendicular;
    float _maxDeviation = 0.0f;
    float _minIncrement = 0.0f;
    float _maxIncrement = 0.0f;
    float _increment = 0.0f;
    float _length = 0.0f;
    bool _incrementsLeft = true;
    bool _first = true;
    // The scaled members are kept apart from the configured ones, so a new scale can be applied to
    // the original values instead of piling up on values already scaled. With an end of 10 and
    // scales of 2 and then 3, working from the original gives 30, not 60.
    Vec3 _scaledEnd;
    float _scaledMaxDeviation = 0.0f;
    float _scaledMinIncrement = 0.0f;
    float _scaledMaxIncrement = 0.0f;
    float _scaledLength = 0.0f;
};

// Emits at listed positions, in order or at random.
class PSPositionEmitter : public PSEmitter {
public:
    static PSPositionEmitter* create();
    PSPositionEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    unsigned int calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PSParticle3D* particle) override;

    // Appends without looking for duplicates, so the list keeps the order of the calls and may
    // hold the same position more than once.
    void addPosition(const Vec3& position) { _positionList.push_back(position); }
    const std::vector<Vec3>& getPositions() const { return _positionList; }
    void removeAllPositions() { _positionList.clear(); }
    void setRandomized(bool randomized) { _randomized = randomized; }
    bool isRandomized() const { return _randomized; }

public:
    PSPositionEmitter() = default;

protected:

    std::vector<Vec3> _positionList;
    bool _randomized = true;
    size_t _index = 0;
};

// Emits one particle at each particle that a master emitter of a sibling technique emits.
class PSSlaveEmitter : public PSEmitter, public PSListener {
public:
    static PSSlaveEmitter* create();
    ~PSSlaveEmitter() override;

    PSSlaveEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    void prepare() override;
    void unPrepare() override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;
    void particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override;
    // The end of a master particle needs no work here, so the body is empty.
    void particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override {}
    void listenedSystemDestroyed(PSParticleSystem3D* particleSystem) override;

    void setMasterTechniqueName(const std::string& name) { _masterTechniqueName = name; }
    const std::string& getMasterTechniqueName() const { return _masterTechniqueName; }
    // Also records that a name was given. The flag, not the text, tells a named master from none,
    // so passing an empty string still counts as setting a name.
    void setMasterEmitterName(const std::string& name) { _masterEmitterName = name; _masterEmitterNameSet = true; }
    const std::string& getMasterEmitterName() const { return _masterEmitterName; }

public:
    PSSlaveEmitter() = default;

protected:
    PSParticleSystem3D* findMasterTechnique() const;
    void withdraw();

    PSParticle3D* _masterParticle = nullptr;
    std::string _masterTechniqueName;
    std::string _masterEmitterName;
    Vec3 _masterPosition;
    Vec3 _masterDirection;
    bool _masterEmitterNameSet = false;
    // The technique this emitter listens to, so that it withdraws when it goes.
    PSParticleSystem3D* _registeredWith = nullptr;
};

// The numbers are written out, so reordering the entries doesn't change their values.
enum PSMeshSurfaceDistribution {
    MSD_HOMOGENEOUS = 0,
    MSD_HETEROGENEOUS_1 = 1,
    MSD_HETEROGENEOUS_2 = 2,
    MSD_VERTEX = 3,
    MSD_EDGE = 4,
};

// Returns a point together with its normal, so both come from the same random pick. Two separate
// calls could choose different places.
struct PSPositionAndNormal {
    Vec3 position;
    Vec3 normal;
};

struct PSTriangle {
    float squareSurface = 0.0f;
    Vec3 surfaceNormal;
    Vec3 v1, v2, v3;
    Vec3 vn1, vn2, vn3;
    Vec3 en1, en2, en3;

    // The three pickers are const and return by value, so sampling leaves the triangle unchanged
    // and the result doesn't refer back to it.
    PSPositionAndNormal getRandomTrianglePosition() const;
    PSPositionAndNormal getRandomVertexAndNormal() const;
    PSPositionAndNormal getRandomEdgePositionAndNormal() const;
};

struct PSMeshInfo {
    std::vector<PSTriangle> triangles;
    PSMeshSurfaceDistribution distribution = MSD_HOMOGENEOUS;

    // Sampling takes two steps: choose a triangle, then pass its index to
    // getRandomPositionAndNormal. The split lets a caller keep the index between calls. An empty
    // triangle list has no valid index, so callers must deal with that case first.
    size_t getTriangleIndex() const;
    PSPositionAndNormal getRandomPositionAndNormal(size_t triangleIndex) const;
};

// Emits on the triangles of a named mesh; no mesh data is read into it here.
class PSMeshSurfaceEmitter : public PSEmitter {
public:
    static PSMeshSurfaceEmitter* create();
    ~PSMeshSurfaceEmitter() override;

    PSMeshSurfaceEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void prepare() override;
    unsigned int calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    void setMeshName(const std::string& meshName, bool doBuild = true);
    const std::string& getMeshName() const { return _meshName; }
    // Changes only the emitter's own member. PSMeshInfo holds a separate distribution, which this
    // setter doesn't touch.
    void setDistribution(PSMeshSurfaceDistribution distribution) { _distribution = distribution; }
    PSMeshSurfaceDistribution getDistribution() const { return _distribution; }
    void setScale(const Vec3& scale) { _scale = scale; }
    const Vec3& getScale() const { return _scale; }
    void build();
    // The pointer starts as null, so callers have to check it before use.
    PSMeshInfo* getMeshInfo() const { return _meshInfo; }

public:
    PSMeshSurfaceEmitter() = default;

protected:

    std::string _meshName;
    Quaternion _orientation;
    Vec3 _scale{1.0f, 1.0f, 1.0f};
    PSMeshSurfaceDistribution _distribution = MSD_HOMOGENEOUS;
    PSMeshInfo* _meshInfo = nullptr;
    size_t _triangleIndex = 0;
    bool _directionSet = false;
};

// Two opposite vectors don't fix an axis to turn around, which is the case a fallbackAxis given by
// the caller can settle.
Quaternion getRotationTo(const Vec3& from, const Vec3& dest, const Vec3& fallbackAxis = Vec3());
// Works in double, while the emitters' members are float, so storing a result in one of them
// narrows it.
double randomRealBetween(double min, double max);

}  // namespace ember
