/*
 * Gives a particle counted ownership of its behaviours and its carried entity, and runs those
 * behaviours on it at each process call.
 */
#include "ember/particles3d/runtime/PSParticle3D.h"

#include <algorithm>

#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSParticle3D::~PSParticle3D() {
    for (PSBehaviour* behaviour : behaviours) behaviour->release();
    if (particleEntity) particleEntity->release();
}

void PSParticle3D::setParticleEntity(Ref* entity) {
    if (entity == particleEntity) return;
    if (entity) entity->retain();
    // The new entity is retained before this release, so it survives even if the old one held its
    // last reference.
    if (particleEntity) particleEntity->release();
    particleEntity = entity;
}

void PSParticle3D::setOwnDimensions(float newWidth, float newHeight, float newDepth) {
    ownDimensions = true;
    // Zero means keep the current value, so (0, 4, 0) changes only the height.
    if (newWidth) width = newWidth;
    if (newHeight) height = newHeight;
    if (newDepth) depth = newDepth;
    calculateBoundingSphereRadius();
}

void PSParticle3D::calculateBoundingSphereRadius() { radius = 0.5f * std::max(depth, std::max(width, height)); }

float PSParticle3D::calculateVelocity() const {
    // With initialVelocity 10, a direction of length 3 and a scaled length of 2 the result is 15;
    // a zero scaled length counts as 1.
    float scaledLength = initialScaledDirectionLength != 0.0f ? initialScaledDirectionLength : 1.0f;
    return initialVelocity * ps::length(direction) / scaledLength;
}

void PSParticle3D::process(float timeElapsed) {
    // Set before the loop so that the behaviours see the new value: 7.5 left of 10 gives 0.25.
    timeFraction = (totalTimeToLive - timeToLive) / totalTimeToLive;
    for (PSBehaviour* behaviour : behaviours) behaviour->updateBehaviour(this, timeElapsed);
}

void PSParticle3D::copyBehaviours(const std::vector<PSBehaviour*>& templates) {
    for (PSBehaviour* behaviour : templates) {
        PSBehaviour* copy = behaviour->clone();
        if (!copy) continue;
        // This is the reference the destructor gives up. Copies are appended to whatever the list
        // already holds.
        copy->retain();
        behaviours.push_back(copy);
    }
}

} // namespace ember
