/*
 * Emits particles from random points on a mesh's triangles. build() makes the triangle store; for
 * each particle, initParticlePosition() picks a triangle, samples a point and a normal on it, and
 * then scales, rotates and shifts the point into place. With automatic direction on, it also sets
 * the direction from the normal and raises _directionSet, which stops initParticleDirection() from
 * replacing it. Position must therefore be initialised before direction, one particle at a time.
 */
#include "ember/particles3d/runtime/PSMeshSurfaceEmitter.h"

#include <cmath>
#include <algorithm>

#include <new>

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSPositionAndNormal PSTriangle::getRandomTrianglePosition() const {
    float t = ps::randFraction();
    float u = ps::randFraction();
    // The two fractions span a parallelogram twice the triangle's size. A sum over 1 is folded
    // back inside, so 0.8 and 0.6 become 0.2 and 0.4, which leaves a weight of 0.4 for v3.
    if (t + u > 1.0f) {
        t = 1.0f - t;
        u = 1.0f - u;
    }
    return {v1 * t + v2 * u + v3 * (1.0f - t - u), surfaceNormal};
}

PSPositionAndNormal PSTriangle::getRandomVertexAndNormal() const {
    float r = ps::randFraction() * 3.0f;
    if (r < 1.0f) return {v1, vn1};
    if (r < 2.0f) return {v2, vn2};
    return {v3, vn3};
}

PSPositionAndNormal PSTriangle::getRandomEdgePositionAndNormal() const {
    float t = ps::randFraction();
    float u = ps::randFraction() * 3.0f;
    if (u < 1.0f) return {v2 + (v1 - v2) * t, en1};
    if (u < 2.0f) return {v3 + (v2 - v3) * t, en2};
    return {v1 + (v3 - v1) * t, en3};
}

// Needs at least one triangle, since n - 1 wraps around at zero; initParticlePosition() checks for
// that first.
size_t PSMeshInfo::getTriangleIndex() const {
    size_t n = triangles.size();
    if (distribution == MSD_HOMOGENEOUS || distribution == MSD_HETEROGENEOUS_1) {
        float x, y, s;
        // Draws again for points outside the unit circle, where the root would be of a negative
        // number, and for the centre, where the division by s fails.
        do {
            x = ps::randFraction();
            y = ps::randFraction();
            s = x * x + y * y;
        } while (s >= 1.0f || s == 0.0f);
        float q = x * std::sqrt(-2.0f * std::log(s) / s);
        // Maps 0 to 4 onto the index range: with 101 triangles, 1 gives index 25, and 4 or more
        // gives 100. Small values are the likeliest, so triangles early in the list are picked
        // more often.
        return static_cast<size_t>(std::min(std::fabs(q), 4.0f) * static_cast<float>(n - 1) * 0.25f);
    }
    return static_cast<size_t>(ps::randFraction() * static_cast<float>(n - 1));
}

PSPositionAndNormal PSMeshInfo::getRandomPositionAndNormal(size_t triangleIndex) const {
    const PSTriangle& triangle = triangles[triangleIndex];
    switch (distribution) {
        case MSD_HOMOGENEOUS:
        case MSD_HETEROGENEOUS_1:
        case MSD_HETEROGENEOUS_2:
            return triangle.getRandomTrianglePosition();
        case MSD_VERTEX:
            return triangle.getRandomVertexAndNormal();
        case MSD_EDGE:
            return triangle.getRandomEdgePositionAndNormal();
    }
    return {};
}

PSMeshSurfaceEmitter* PSMeshSurfaceEmitter::create() { return ps::createAutoreleased<PSMeshSurfaceEmitter>(); }
PSMeshSurfaceEmitter* PSMeshSurfaceEmitter::clone() { return ps::cloneOf(this); }

PSMeshSurfaceEmitter::~PSMeshSurfaceEmitter() { delete _meshInfo; }

// The triangle store is not handed over, because both destructors would delete it; the target
// makes its own in build().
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

void PSMeshSurfaceEmitter::build() {
    delete _meshInfo;
    _meshInfo = new (std::nothrow) PSMeshInfo();
    // The distribution is copied at this point, so a later setDistribution() takes effect only
    // after another build().
    if (_meshInfo) _meshInfo->distribution = _distribution;
}

void PSMeshSurfaceEmitter::prepare() {
    PSEmitter::prepare();
    if (!_meshName.empty()) build();
}

unsigned int PSMeshSurfaceEmitter::calculateRequestedParticles(float timeElapsed) {
    return _meshInfo ? PSEmitter::calculateRequestedParticles(timeElapsed) : 0;
}

void PSMeshSurfaceEmitter::initParticlePosition(PSParticle3D* particle) {
    // The flag is shared by all particles of this emitter, so the previous particle's answer must
    // be cleared first.
    _directionSet = false;
    if (!_meshInfo || _meshInfo->triangles.empty()) return;
    _triangleIndex = _meshInfo->getTriangleIndex();
    PSPositionAndNormal sample = _meshInfo->getRandomPositionAndNormal(_triangleIndex);
    PSParticleSystem3D* technique = getTechnique();
    Mat4 rotation = ps::rotationMatrix(technique ? technique->getDerivedOrientation() : Quaternion());
    getDerivedPosition();
    if (_autoDirection) {
        if (ps::isZero(sample.normal)) return;
        float angle = generateAngle();
        particle->direction = angle != 0.0f ? randomDeviant(sample.normal, _upVector, angle) : sample.normal;
        particle->initialDirection = particle->direction;
        _directionSet = true;
    }
    particle->position = _derivedPosition + ps::turn(rotation, ps::mul(_emitterScale, sample.position));
    particle->initialPosition = particle->position;
}

void PSMeshSurfaceEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_directionSet) PSEmitter::initParticleDirection(particle);
}

} // namespace ember
