/*
 * Places and aims new particles for each emitter shape: point, box, sphere surface, circle, line,
 * position list, slave and mesh surface. A shape typically builds a local offset, scales it, and
 * adds it to the derived position; several also turn it by the technique's orientation. Sphere,
 * circle, line and mesh keep the unit vector, perpendicular or flag from initParticlePosition for
 * initParticleDirection, so the two must run in that order for the same particle. Line and
 * position list also limit the requested count once they are used up, until notifyStart resets
 * them. The slave kind emits when its master reports a particle.
 */
#include "ember/particles3d/runtime/PSEmitterKinds.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

namespace {
template <typename T>
T* make() {
    return ps::createAutoreleased<T>();
}
// T::create makes the same class as source, which is what the static_cast inside each
// copyAttributesTo relies on. A failed create is passed on as null.
template <typename T>
T* cloneOf(T* source) {
    T* copy = T::create();
    if (copy) source->copyAttributesTo(copy);
    return copy;
}
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

Quaternion getRotationTo(const Vec3& from, const Vec3& dest, const Vec3& fallbackAxis) {
    Vec3 v0 = ps::normalized(from);
    Vec3 v1 = ps::normalized(dest);
    float d = v0.dot(v1);
    // Parallel vectors need no turn. Testing with >= also catches a dot product that rounding
    // pushed slightly above 1.
    if (d >= 1.0f) return Quaternion();
    Quaternion q;
    // Near-opposite vectors are split off because their cross product and s both approach zero,
    // which would leave the general formula below without a reliable axis.
    if (d < 1e-6f - 1.0f) {
        if (!ps::isZero(fallbackAxis)) {
            Quaternion::createFromAxisAngle(fallbackAxis, static_cast<float>(M_PI), &q);
        } else {
            // Any axis perpendicular to from will do for a half turn. The cross product with x
            // vanishes when from lies along x, so y is tried next: for (1, 0, 0) that gives (0, 0,
            // -1).
            Vec3 axis = ps::cross(Vec3(1.0f, 0.0f, 0.0f), from);
            if (ps::lengthSquared(axis) < 1e-12f) axis = ps::cross(Vec3(0.0f, 1.0f, 0.0f), from);
            axis.normalize();
            Quaternion::createFromAxisAngle(axis, static_cast<float>(M_PI), &q);
        }
        return q;
    }
    // Half-angle form without trigonometry: s is twice the cosine of half the angle. For vectors
    // at 90 degrees d is 0, s is about 1.414, w becomes 0.707 and the unit cross product is scaled
    // by 0.707.
    float s = std::sqrt((1.0f + d) * 2.0f);
    float invs = 1.0f / s;
    Vec3 c = ps::cross(v0, v1);
    q.set(c.x * invs, c.y * invs, c.z * invs, s * 0.5f);
    q.normalize();
    return q;
}

// Two 32-bit draws form one 64-bit number, the first being the low half and the second the high
// half, so each call advances the shared engine by two steps.
double randomRealBetween(double min, double max) {
    std::mt19937& engine = utils::getRandomEngine();
    double a = static_cast<double>(engine());
    double b = static_cast<double>(engine());
    // The last factor is 2 to the power -64. With a = 0 and b = 2147483648, u is 0.5, so a range
    // of 0 to two pi gives pi. Values near the top can round to u = 1, so max itself can be
    // returned.
    double u = (a + b * 4294967296.0) * 5.421010862427522e-20;
    return min + (max - min) * u;
}

// Point

PSPointEmitter* PSPointEmitter::create() { return make<PSPointEmitter>(); }
PSPointEmitter* PSPointEmitter::clone() { return cloneOf(this); }

// Box

EMPSBoxEmitter* EMPSBoxEmitter::create() { return make<EMPSBoxEmitter>(); }
EMPSBoxEmitter* EMPSBoxEmitter::clone() { return cloneOf(this); }

// Sizes and ranges are copied side by side, so the copy's ranges match the source without being
// worked out again.
void EMPSBoxEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* box = static_cast<EMPSBoxEmitter*>(emitter);
    box->_width = _width;
    box->_height = _height;
    box->_depth = _depth;
    box->_xRange = _xRange;
    box->_yRange = _yRange;
    box->_zRange = _zRange;
}

void EMPSBoxEmitter::initParticlePosition(PSParticle3D* particle) {
    PSParticleSystem3D* technique = getTechnique();
    Mat4 rotation = ps::rotationMatrix(technique ? technique->getDerivedOrientation() : Quaternion());
    // Called for its effect on _derivedPosition, which the sum below reads.
    getDerivedPosition();
    // Scale acts on the box's own axes, before the technique's rotation. A fraction of -0.4 with a
    // range of 5 and a scale of 2 gives x = -4.
    float x = ps::signedRandFraction() * _xRange * _emitterScale.x;
    float y = ps::signedRandFraction() * _yRange * _emitterScale.y;
    float z = ps::signedRandFraction() * _zRange * _emitterScale.z;
    particle->position = _derivedPosition + ps::turn(rotation, Vec3(x, y, z));
    particle->initialPosition = particle->position;
}

// Sphere surface

PSSphereSurfaceEmitter* PSSphereSurfaceEmitter::create() { return make<PSSphereSurfaceEmitter>(); }
PSSphereSurfaceEmitter* PSSphereSurfaceEmitter::clone() { return cloneOf(this); }

void PSSphereSurfaceEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    static_cast<PSSphereSurfaceEmitter*>(emitter)->_radius = _radius;
}

// The unit vector is kept in _randomVector, because initParticleDirection uses it as the outward
// direction of this same particle.
void PSSphereSurfaceEmitter::initParticlePosition(PSParticle3D* particle) {
    PSParticleSystem3D* technique = getTechnique();
    Mat4 rotation = ps::rotationMatrix(technique ? technique->getDerivedOrientation() : Quaternion());
    float x = ps::signedRandFraction();
    float y = ps::signedRandFraction();
    float z = ps::signedRandFraction();
    _randomVector = Vec3(x, y, z);
    _randomVector.normalize();
    getDerivedPosition();
    // Scaling the unit vector before the rotation turns the sphere into an ellipsoid aligned with
    // the technique when the scale is uneven.
    particle->position = _derivedPosition + ps::turn(rotation, ps::mul(_emitterScale, _randomVector) * _radius);
    particle->initialPosition = particle->position;
}

// Needs the _randomVector left by initParticlePosition. An angle of zero skips randomDeviant and
// uses the vector unchanged.
void PSSphereSurfaceEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_autoDirection) {
        PSEmitter::initParticleDirection(particle);
        return;
    }
    float angle = generateAngle();
    particle->direction = angle != 0.0f ? randomDeviant(_randomVector, _upVector, angle) : _randomVector;
    particle->initialDirection = particle->direction;
}

// Circle

PSCircleEmitter* PSCircleEmitter::create() { return make<PSCircleEmitter>(); }
PSCircleEmitter* PSCircleEmitter::clone() { return cloneOf(this); }

// _normal and _orientation are copied as a pair, which keeps them consistent without calling
// setNormal. The current angle is copied too, so a copy continues from the source's place on the
// circle until it is started.
void PSCircleEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* circle = static_cast<PSCircleEmitter*>(emitter);
    circle->_radius = _radius;
    circle->_circleAngle = _circleAngle;
    circle->_originalCircleAngle = _originalCircleAngle;
    circle->_step = _step;
    circle->_random = _random;
    circle->_normal = _normal;
    circle->_orientation = _orientation;
}

// The circle is built in the xz plane, whose normal is y, so the stored rotation takes y onto the
// new normal. A normal of (0, -1, 0) has no unique rotation and gets a half turn about x.
void PSCircleEmitter::setNormal(const Vec3& normal) {
    _normal = normal;
    _orientation = getRotationTo(Vec3(0.0f, 1.0f, 0.0f), normal, Vec3(1.0f, 0.0f, 0.0f));
}

// Going back to the original angle makes each start repeat the same sequence of stepped positions.
void PSCircleEmitter::notifyStart() {
    PSEmitter::notifyStart();
    _circleAngle = _originalCircleAngle;
}

void PSCircleEmitter::initParticlePosition(PSParticle3D* particle) {
    float angle;
    if (_random) {
        angle = static_cast<float>(randomRealBetween(0.0, kTwoPi));
    } else {
        // The step is added before use, so the first particle sits one step past the original
        // angle. From 6.0 with a step of 1.0, the sum 7.0 exceeds two pi and wraps to about 0.717.
        // One turn at most is subtracted.
        float a = _step + _circleAngle;
        angle = static_cast<double>(a) > kTwoPi ? static_cast<float>(a - kTwoPi) : a;
        _circleAngle = angle;
    }
    // Kept as members so that initParticleDirection can rebuild the outward direction without
    // knowing the angle.
    _x = std::cos(angle);
    _z = std::sin(angle);
    PSParticleSystem3D* technique = getTechnique();
    Quaternion techniqueOrientation = technique ? technique->getDerivedOrientation() : Quaternion();
    Mat4 rotation = ps::rotationMatrix(ps::mul(techniqueOrientation, _orientation));
    getDerivedPosition();
    particle->position = _derivedPosition +
                         ps::turn(rotation, Vec3(_x * _radius * _emitterScale.x, 0.0f, _radius * _z * _emitterScale.z));
    particle->initialPosition = particle->position;
}

// The outward direction comes from the _x and _z of the last position, without radius or scale, so
// it stays a unit vector before any deviation.
void PSCircleEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_autoDirection) {
        PSEmitter::initParticleDirection(particle);
        return;
    }
    float angle = generateAngle();
    Vec3 radial = ps::turn(_orientation, Vec3(_x, 0.0f, _z));
    particle->direction = angle != 0.0f ? randomDeviant(radial, _upVector, angle) : radial;
    particle->initialDirection = particle->direction;
}

// Line

PSLineEmitter* PSLineEmitter::create() { return make<PSLineEmitter>(); }
PSLineEmitter* PSLineEmitter::clone() { return cloneOf(this); }

// Going through setEnd keeps _length in step with _end. The scaled values are not copied;
// notifyRescaled works them out for the copy.
void PSLineEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* line = static_cast<PSLineEmitter*>(emitter);
    line->setEnd(_end);
    line->setMinIncrement(_minIncrement);
    line->setMaxIncrement(_maxIncrement);
    line->setMaxDeviation(_maxDeviation);
}

// Changes only the unscaled end and length. Positions are computed from _scaledEnd, so a new end
// shows there after the next notifyRescaled.
void PSLineEmitter::setEnd(const Vec3& end) {
    _end = end;
    _length = ps::length(end);
}

// Puts the walk back at the start of the line and lifts the stop that calculateRequestedParticles
// applies after the end was reached.
void PSLineEmitter::notifyStart() {
    PSEmitter::notifyStart();
    _increment = 0.0f;
    _incrementsLeft = true;
    _first = true;
}

void PSLineEmitter::notifyRescaled(const Vec3& scale) {
    PSEmitter::notifyRescaled(scale);
    float scaleLength = ps::length(scale);
    _scaledEnd = ps::mul(_end, scale);
    _scaledMaxDeviation = _maxDeviation * scaleLength;
    _scaledMinIncrement = _minIncrement * scaleLength;
    // Despite its name this holds the span between minimum and maximum, to be added to the scaled
    // minimum. With increments 2 to 5 and a scale vector of length 2, the minimum is 4 and the
    // span 6, so steps run from 4 up to 10.
    _scaledMaxIncrement = (_maxIncrement - _minIncrement) * scaleLength;
    _scaledLength = ps::length(_scaledEnd);
}

// The stop applies to stepped emission only. When the span is zero, particles are spread at random
// and the line never runs out.
unsigned int PSLineEmitter::calculateRequestedParticles(float timeElapsed) {
    unsigned int requested = PSEmitter::calculateRequestedParticles(timeElapsed);
    if (_scaledMaxIncrement > 0 && !_incrementsLeft) return 0;
    return requested;
}

void PSLineEmitter::initParticlePosition(PSParticle3D* particle) {
    // The perpendicular is needed to aim particles or to push them off the line. The first
    // particle sits exactly on the start, so it needs one only for aiming.
    if (_autoDirection || (_scaledMaxDeviation > 0.0f && !_first)) {
        float x = ps::signedRandFraction();
        float y = ps::signedRandFraction();
        float z = ps::signedRandFraction();
        _perpendicular = ps::normalized(ps::cross(_end, Vec3(x, y, z)));
    }
    float fraction;
    // Three ways to place a particle: anywhere at random when there is no span, at the start for
    // the first one, and otherwise a random step beyond the previous one.
    if (_scaledMaxIncrement <= 0.0f) {
        fraction = ps::randFraction();
    } else if (_first) {
        fraction = 0.0f;
    } else {
        // _increment is a running distance in scaled units. On a scaled length of 10, two steps of
        // 4 give fractions 0.4 and 0.8. A step reaching the length clears _incrementsLeft, which
        // ends emission until the next start.
        _increment += _scaledMinIncrement + ps::randFraction() * _scaledMaxIncrement;
        if (_increment >= _scaledLength) _incrementsLeft = false;
        fraction = _scaledLength != 0.0f ? _increment / _scaledLength : 0.0f;
    }
    getDerivedPosition();
    if (_scaledMaxDeviation > 0.0f && _incrementsLeft) {
        if (_first) {
            particle->position = _derivedPosition;
            particle->initialPosition = _derivedPosition;
        } else {
            Vec3 base = _derivedPosition + _scaledEnd * fraction;
            particle->position = base + _perpendicular * (_scaledMaxDeviation * ps::randFraction());
            // initialPosition keeps the point on the line, while position carries the sideways
            // offset.
            particle->initialPosition = base;
        }
    } else {
        particle->position = _derivedPosition + _scaledEnd * fraction;
        particle->initialPosition = particle->position;
    }
    // Cleared last, because the choices of perpendicular, fraction and offset above all depend on
    // it.
    _first = false;
}

// Relies on initParticlePosition having refreshed _perpendicular, which it does for every particle
// while _autoDirection is set.
void PSLineEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_autoDirection) {
        PSEmitter::initParticleDirection(particle);
        return;
    }
    float angle = generateAngle();
    particle->direction = angle != 0.0f ? randomDeviant(_perpendicular, _upVector, angle) : _perpendicular;
    particle->initialDirection = particle->direction;
}

// Position list

PSPositionEmitter* PSPositionEmitter::create() { return make<PSPositionEmitter>(); }
PSPositionEmitter* PSPositionEmitter::clone() { return cloneOf(this); }

void PSPositionEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* target = static_cast<PSPositionEmitter*>(emitter);
    target->_randomized = _randomized;
    // The list is skipped when the target is the source itself. _index is not copied, since
    // notifyStart resets it.
    if (target != this) target->_positionList = _positionList;
}

void PSPositionEmitter::notifyStart() {
    PSEmitter::notifyStart();
    _index = 0;
}

// In list order each entry is used once per start, so the request is cut to what is left: with 10
// entries, _index at 7 and 5 requested, the result is 3. Randomized emission reuses entries and
// has no such limit.
unsigned int PSPositionEmitter::calculateRequestedParticles(float timeElapsed) {
    if (_positionList.empty()) return 0;
    unsigned int requested = PSEmitter::calculateRequestedParticles(timeElapsed);
    if (_randomized) return requested;
    if (_index >= _positionList.size()) return 0;
    auto left = static_cast<unsigned short>(_positionList.size() - _index);
    return std::min(static_cast<unsigned short>(requested), left);
}

void PSPositionEmitter::initParticlePosition(PSParticle3D* particle) {
    // Must come first: size() - 1 below would wrap around on an empty list.
    if (_positionList.empty()) return;
    if (_randomized) {
        // Multiplying by the last index rather than the size keeps even a fraction of 1 in range:
        // with 5 entries it gives 4.
        auto i = static_cast<size_t>(ps::randFraction() * static_cast<float>(_positionList.size() - 1));
        particle->position = getDerivedPosition() + ps::mul(_emitterScale, _positionList[i]);
    } else if (_index < _positionList.size()) {
        particle->position = getDerivedPosition() + ps::mul(_emitterScale, _positionList[_index]);
        ++_index;
    }
    particle->initialPosition = particle->position;
}

// Slave

PSSlaveEmitter* PSSlaveEmitter::create() { return make<PSSlaveEmitter>(); }
PSSlaveEmitter* PSSlaveEmitter::clone() { return cloneOf(this); }

// The master was given a raw pointer to this emitter, so it has to be taken back before the object
// goes away.
PSSlaveEmitter::~PSSlaveEmitter() { withdraw(); }

// Only the names are copied, not _registeredWith: the copy registers itself with a master in its
// own prepare.
void PSSlaveEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* slave = static_cast<PSSlaveEmitter*>(emitter);
    slave->_masterTechniqueName = _masterTechniqueName;
    slave->_masterEmitterName = _masterEmitterName;
    slave->_masterEmitterNameSet = _masterEmitterNameSet;
}

void PSSlaveEmitter::notifyStart() {
    PSEmitter::notifyStart();
    // Comes after the base call so that being disabled is the final state; a slave emits on its
    // master's events, not on its own rate.
    setEnabled(false);
}

PSParticleSystem3D* PSSlaveEmitter::findMasterTechnique() const {
    PSParticleSystem3D* technique = getTechnique();
    PSParticleSystem3D* system = technique ? technique->getParentParticleSystem() : nullptr;
    if (!system) return nullptr;
    Vector<Node*> children = system->getChildren();
    for (Node* child : children) {
        // The first child with this name decides. If it is not a particle system the cast gives
        // null, and no further child is tried.
        if (child->getName() == _masterTechniqueName) return dynamic_cast<PSParticleSystem3D*>(child);
    }
    return nullptr;
}

// Can be called repeatedly, since clearing _registeredWith turns the next call into a no-op.
void PSSlaveEmitter::withdraw() {
    if (_registeredWith) _registeredWith->removeListener(this);
    _registeredWith = nullptr;
}

// Looks the master up by name among the children of the parent system, so the technique must
// already have its parent; otherwise nothing is registered and the enabled state is left alone.
void PSSlaveEmitter::prepare() {
    PSEmitter::prepare();
    PSParticleSystem3D* technique = getTechnique();
    if (!technique || !technique->getParentParticleSystem()) return;
    if (PSParticleSystem3D* master = findMasterTechnique()) {
        // Leaves the previous master before joining another, so that one slave does not react to
        // two systems.
        if (master != _registeredWith) withdraw();
        master->addListener(this);
        _registeredWith = master;
    }
    _isEnabled = false;
}

void PSSlaveEmitter::unPrepare() {
    PSEmitter::unPrepare();
    withdraw();
}

// Forgets the master without calling removeListener on it, which keeps a later withdraw from using
// a destroyed object.
void PSSlaveEmitter::listenedSystemDestroyed(PSParticleSystem3D* particleSystem) {
    if (particleSystem == _registeredWith) _registeredWith = nullptr;
}

// Runs for each particle the master reports. Position, direction and pointer must be stored before
// forceEmission, because the init methods below read them for the new particle.
void PSSlaveEmitter::particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) {
    // With a master emitter name set, particles from other emitters, or without a parent emitter,
    // are ignored.
    if (_masterEmitterNameSet &&
        (!particle->parentEmitter || particle->parentEmitter->getName() != _masterEmitterName))
        return;
    _masterPosition = particle->position;
    _masterDirection = particle->direction;
    _masterParticle = particle;
    // The flag is up only while forceEmission runs, so that exactly this one requested particle
    // can be emitted. It is written directly rather than through setEnabled.
    _isEnabled = true;
    if (PSParticleSystem3D* technique = getTechnique()) technique->forceEmission(this, 1);
    _isEnabled = false;
}

void PSSlaveEmitter::initParticlePosition(PSParticle3D* particle) {
    particle->position = _masterPosition;
    particle->initialPosition = _masterPosition;
}

void PSSlaveEmitter::initParticleDirection(PSParticle3D* particle) {
    particle->direction = _masterDirection;
    particle->initialDirection = _masterDirection;
    // The master's direction is copied without normalizing, so its actual length is recorded.
    particle->initialDirectionLength = ps::length(_masterDirection);
    for (PSBehaviour* behaviour : particle->behaviours) {
        // The static_cast depends on this type string: any behaviour reporting "Slave" has to be a
        // PSSlaveBehaviour. This links the new particle's behaviour to the particle it follows.
        if (behaviour->getBehaviourType() == "Slave")
            static_cast<PSSlaveBehaviour*>(behaviour)->masterParticle = _masterParticle;
    }
}

// Mesh surface

PSPositionAndNormal PSTriangle::getRandomTrianglePosition() const {
    float t = ps::randFraction();
    float u = ps::randFraction();
    // Folds points from the outer half of the unit square back into the triangle, so no weight
    // turns negative. For t = 0.7 and u = 0.6 the weights become 0.3, 0.4 and 0.3.
    if (t + u > 1.0f) {
        t = 1.0f - t;
        u = 1.0f - u;
    }
    return {v1 * t + v2 * u + v3 * (1.0f - t - u), surfaceNormal};
}

PSPositionAndNormal PSTriangle::getRandomVertexAndNormal() const {
    // One draw stretched to 0 to 3 picks a corner. A fraction of exactly 1 falls through to the
    // third, so every draw has a result.
    float r = ps::randFraction() * 3.0f;
    if (r < 1.0f) return {v1, vn1};
    if (r < 2.0f) return {v2, vn2};
    return {v3, vn3};
}

PSPositionAndNormal PSTriangle::getRandomEdgePositionAndNormal() const {
    float t = ps::randFraction();
    float u = ps::randFraction() * 3.0f;
    // Each edge normal belongs to the edge its position lies on: en1 between v1 and v2, en2
    // between v2 and v3, en3 between v3 and v1.
    if (u < 1.0f) return {v2 + (v1 - v2) * t, en1};
    if (u < 2.0f) return {v3 + (v2 - v3) * t, en2};
    return {v1 + (v3 - v1) * t, en3};
}

// Requires at least one triangle, since n - 1 would wrap around at zero; initParticlePosition
// checks this beforehand.
size_t PSMeshInfo::getTriangleIndex() const {
    size_t n = triangles.size();
    if (distribution == MSD_HOMOGENEOUS || distribution == MSD_HETEROGENEOUS_1) {
        float x, y, s;
        do {
            x = ps::randFraction();
            y = ps::randFraction();
            // Zero and values of 1 or more are redrawn, because the polar method below takes the
            // logarithm of s and divides by it.
            s = x * x + y * y;
        } while (s >= 1.0f || s == 0.0f);
        float q = x * std::sqrt(-2.0f * std::log(s) / s);
        // The normal deviate is made positive, capped at 4 and mapped onto the indices, so low
        // indices are picked more often. With 101 triangles, a value of 1 gives index 25, and 4 or
        // more gives 100.
        return static_cast<size_t>(std::min(std::fabs(q), 4.0f) * static_cast<float>(n - 1) * 0.25f);
    }
    return static_cast<size_t>(ps::randFraction() * static_cast<float>(n - 1));
}

// The index is not checked and must be below triangles.size(), as one from getTriangleIndex is.
PSPositionAndNormal PSMeshInfo::getRandomPositionAndNormal(size_t triangleIndex) const {
    const PSTriangle& triangle = triangles[triangleIndex];
    switch (distribution) {
        case MSD_HOMOGENEOUS:
        case MSD_HETEROGENEOUS_1:
        case MSD_HETEROGENEOUS_2: return triangle.getRandomTrianglePosition();
        case MSD_VERTEX: return triangle.getRandomVertexAndNormal();
        case MSD_EDGE: return triangle.getRandomEdgePositionAndNormal();
    }
    return {};
}

PSMeshSurfaceEmitter* PSMeshSurfaceEmitter::create() { return make<PSMeshSurfaceEmitter>(); }
PSMeshSurfaceEmitter* PSMeshSurfaceEmitter::clone() { return cloneOf(this); }

// The emitter is the sole owner of _meshInfo, which is why copyAttributesTo leaves it out: sharing
// the pointer would delete it twice.
PSMeshSurfaceEmitter::~PSMeshSurfaceEmitter() { delete _meshInfo; }

void PSMeshSurfaceEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* mesh = static_cast<PSMeshSurfaceEmitter*>(emitter);
    mesh->_meshName = _meshName;
    mesh->_distribution = _distribution;
    mesh->_orientation = _orientation;
    mesh->_scale = _scale;
}

void PSMeshSurfaceEmitter::setMeshName(const std::string& meshName, bool doBuild) {
    _meshName = meshName;
    if (doBuild) build();
}

// Replaces the old data and takes over the distribution as it is at this moment. The nothrow
// allocation may leave _meshInfo null, in which case calculateRequestedParticles returns 0.
void PSMeshSurfaceEmitter::build() {
    delete _meshInfo;
    _meshInfo = new (std::nothrow) PSMeshInfo();
    if (_meshInfo) _meshInfo->distribution = _distribution;
}

// Rebuilds on every call when a name is set, so pointers into the previous _meshInfo do not
// survive a prepare.
void PSMeshSurfaceEmitter::prepare() {
    PSEmitter::prepare();
    if (!_meshName.empty()) build();
}

unsigned int PSMeshSurfaceEmitter::calculateRequestedParticles(float timeElapsed) {
    return _meshInfo ? PSEmitter::calculateRequestedParticles(timeElapsed) : 0;
}

void PSMeshSurfaceEmitter::initParticlePosition(PSParticle3D* particle) {
    // Reset before the early returns, so that a flag left by the previous particle cannot keep
    // initParticleDirection from setting this one's direction.
    _directionSet = false;
    if (!_meshInfo || _meshInfo->triangles.empty()) return;
    _triangleIndex = _meshInfo->getTriangleIndex();
    PSPositionAndNormal sample = _meshInfo->getRandomPositionAndNormal(_triangleIndex);
    PSParticleSystem3D* technique = getTechnique();
    Mat4 rotation = ps::rotationMatrix(technique ? technique->getDerivedOrientation() : Quaternion());
    getDerivedPosition();
    // The direction is set here rather than in initParticleDirection because the normal belongs to
    // the same random sample as the position.
    if (_autoDirection) {
        // A zero normal gives no direction, so _directionSet stays false and the base class
        // chooses one.
        if (ps::isZero(sample.normal)) return;
        float angle = generateAngle();
        particle->direction = angle != 0.0f ? randomDeviant(sample.normal, _upVector, angle) : sample.normal;
        particle->initialDirection = particle->direction;
        _directionSet = true;
    }
    particle->position = _derivedPosition + ps::turn(rotation, ps::mul(_emitterScale, sample.position));
    particle->initialPosition = particle->position;
}

// Leaves alone a direction already taken from the surface normal; the base version would overwrite
// it.
void PSMeshSurfaceEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_directionSet) PSEmitter::initParticleDirection(particle);
}

}  // namespace ember
