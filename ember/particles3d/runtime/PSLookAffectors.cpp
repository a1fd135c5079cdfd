/*
 * Changes how particles look while they live: orientation, size, colour, texture cell and texture
 * rotation. The affectors work independently of each other and write their results straight into
 * the particle. Several set up per-particle values in initParticleForEmission() and advance them
 * in updatePSAffector(), so emission has to come first. Rates and angles come from dynamic
 * attributes evaluated at a time, which is the particle's own life fraction or the time since the
 * system started. The copy methods duplicate those attributes instead of sharing them.
 */
#include "ember/particles3d/runtime/PSLookAffectors.h"

#include <algorithm>

#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

// Align

PSAlignAffector* PSAlignAffector::create() { return ps::createAutoreleased<PSAlignAffector>(); }

void PSAlignAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    // The first particle is its own predecessor, so its distance is zero and, with _resize, its
    // height becomes 0.
    if (!_previousParticle) _previousParticle = particle;
    Vec3 toPrevious = _previousParticle->position - particle->position;
    // The height becomes the gap to the previous particle, which makes the particles join up into
    // a chain. The length has to be read before toPrevious is normalised.
    if (_resize) particle->setOwnDimensions(particle->width, ps::length(toPrevious), particle->depth);
    toPrevious.normalize();
    // x, y and z carry a direction here, not a rotation; w keeps its old value.
    particle->orientation.x = toPrevious.x;
    particle->orientation.y = toPrevious.y;
    particle->orientation.z = toPrevious.z;
    // Makes the result depend on the order in which particles are updated.
    _previousParticle = particle;
}

void PSAlignAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    static_cast<PSAlignAffector*>(affector)->_resize = _resize;
}

// Geometry rotator

PSGeometryRotator* PSGeometryRotator::create() { return ps::createAutoreleased<PSGeometryRotator>(); }

void PSGeometryRotator::initParticleForEmission(PSParticle3D* particle) {
    // With no fixed axis set, each particle gets its own random start orientation and its own axis
    // to turn around. With one set, both are left as they are.
    if (!_rotationAxisSet) {
        float x = ps::signedRandFraction();
        float y = ps::signedRandFraction();
        float z = ps::signedRandFraction();
        float w = ps::signedRandFraction();
        particle->orientation.set(x, y, z, w);
        particle->orientation.normalize();
        float ax = ps::randFraction();
        float ay = ps::randFraction();
        float az = ps::randFraction();
        particle->rotationAxis = ps::normalized(Vec3(ax, ay, az));
    }
    // The speed is drawn once and kept for life; otherwise updatePSAffector() evaluates the
    // attribute anew on each update.
    if (_useOwnRotationSpeed)
        particle->rotationSpeed = PSDynamicAttributeHelper::calculate(_dynRotationSpeed, particle->timeFraction);
}

void PSGeometryRotator::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    float speed = _useOwnRotationSpeed ? particle->rotationSpeed
                                       : PSDynamicAttributeHelper::calculate(_dynRotationSpeed, particle->timeFraction);
    Quaternion q;
    // Builds only the turn for this step, which is then combined with the current orientation, so
    // the rotation accumulates over the updates.
    Quaternion::createFromAxisAngle(_rotationAxisSet ? _rotationAxis : particle->rotationAxis, speed * deltaTime, &q);
    particle->orientation = ps::mul(q, particle->orientation);
}

void PSGeometryRotator::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSGeometryRotator*>(affector);
    // The target gets a clone, so the two affectors do not share one attribute object.
    target->setDynRotationSpeed(cloneDynamicAttribute(_dynRotationSpeed));
    target->_useOwnRotationSpeed = _useOwnRotationSpeed;
    target->_rotationAxis = _rotationAxis;
    target->_rotationAxisSet = _rotationAxisSet;
}

// Colour

PSColorAffector* PSColorAffector::create() { return ps::createAutoreleased<PSColorAffector>(); }

void PSColorAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (_colorMap.empty()) return;
    // Share of the life already used up: with a total of 4 and 3 left, t is 0.25.
    float t = (particle->totalTimeToLive - particle->timeToLive) / particle->totalTimeToLive;
    auto upper = _colorMap.upper_bound(t);
    // upper is the first key above t, so the entry before it is the one to blend from. Past the
    // last key that is the last entry.
    auto lower = upper == _colorMap.begin() ? upper : upper == _colorMap.end() ? std::prev(upper) : std::prev(upper);
    auto next = std::next(lower);
    Vec4 color = lower->second;
    // With keys at 0 and 0.5 and t at 0.25, factor is 0.5 and the colour lies halfway between the
    // two. After the last key there is nothing to blend with, so its colour holds.
    if (next != _colorMap.end()) {
        float factor = (t - lower->first) / (next->first - lower->first);
        color = lower->second + (next->second - lower->second) * factor;
    }
    // The other mode multiplies by the initial colour, not the current one, so the tint does not
    // build up from update to update.
    particle->color = _colorOperation == CAO_SET ? color : ps::mul(color, particle->initialColor);
}

void PSColorAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSColorAffector*>(affector);
    target->_colorMap = _colorMap;
    target->_colorOperation = _colorOperation;
}

// Scale

PSScaleAffector* PSScaleAffector::create() { return ps::createAutoreleased<PSScaleAffector>(); }

// Each attribute starts as a fixed 1, so none of the pointers is null even if no scale is ever
// set. The separate set flags decide which ones are used.
PSScaleAffector::PSScaleAffector()
    : _dynScaleX(new PSDynamicAttributeFixed(1.0f)),
      _dynScaleY(new PSDynamicAttributeFixed(1.0f)),
      _dynScaleZ(new PSDynamicAttributeFixed(1.0f)),
      _dynScaleXYZ(new PSDynamicAttributeFixed(1.0f)) {}

PSScaleAffector::~PSScaleAffector() {
    delete _dynScaleX;
    delete _dynScaleY;
    delete _dynScaleZ;
    delete _dynScaleXYZ;
}

void PSScaleAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    PSParticleSystem3D* technique = getTechnique();
    // Falls back to the particle's life fraction when there is no system to ask for its time.
    float t = _sinceStartSystem && technique ? technique->getTimeElapsedSinceStart() : particle->timeFraction;
    float width, height, depth;
    if (_dynScaleXYZSet) {
        // One growth amount serves all three axes, weighted per axis by _affectorScale. The
        // attribute is a rate per unit of time: a rate of 5 over a step of 0.1 adds 0.5.
        float ds = PSDynamicAttributeHelper::calculate(_dynScaleXYZ, t) * deltaTime *
                   calculateAffectSpecialisationFactor(particle);
        // Clamped so that a negative rate shrinks a particle to nothing but never below zero.
        width = std::max(particle->width + ds * _affectorScale.x, 0.0f);
        height = std::max(particle->height + ds * _affectorScale.y, 0.0f);
        depth = std::max(particle->depth + ds * _affectorScale.z, 0.0f);
    } else {
        auto grown = [&](bool set, PSDynamicAttribute* a, float value, float scale) {
            if (!set) return 0.0f;
            float v = value + PSDynamicAttributeHelper::calculate(a, t) * deltaTime * scale;
            return v > 0.0f ? v : 0.0f;
        };
        width = grown(_dynScaleXSet, _dynScaleX, particle->width, _affectorScale.x);
        height = grown(_dynScaleYSet, _dynScaleY, particle->height, _affectorScale.y);
        depth = grown(_dynScaleZSet, _dynScaleZ, particle->depth, _affectorScale.z);
    }
    particle->setOwnDimensions(width, height, depth);
}

void PSScaleAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSScaleAffector*>(affector);
    // The destructor deletes these attributes, so sharing a pointer between source and target
    // would delete it twice.
    replaceDynamicAttribute(target->_dynScaleX, cloneDynamicAttribute(_dynScaleX));
    replaceDynamicAttribute(target->_dynScaleY, cloneDynamicAttribute(_dynScaleY));
    replaceDynamicAttribute(target->_dynScaleZ, cloneDynamicAttribute(_dynScaleZ));
    replaceDynamicAttribute(target->_dynScaleXYZ, cloneDynamicAttribute(_dynScaleXYZ));
    target->_dynScaleXSet = _dynScaleXSet;
    target->_dynScaleYSet = _dynScaleYSet;
    target->_dynScaleZSet = _dynScaleZSet;
    target->_dynScaleXYZSet = _dynScaleXYZSet;
    target->_sinceStartSystem = _sinceStartSystem;
}

// Texture animator

PSTextureAnimator* PSTextureAnimator::create() { return ps::createAutoreleased<PSTextureAnimator>(); }

unsigned short PSTextureAnimator::randomCell() const {
    float start = _textureCoordsStart;
    float end = _textureCoordsEnd;
    return static_cast<unsigned short>(start + (end + 0.999f - start) * ps::engineFraction());
}

void PSTextureAnimator::initParticleForEmission(PSParticle3D* particle) {
    particle->textureCoordsCurrent = _startRandom ? randomCell() : _textureCoordsStart;
    // A fixed time step runs on the affector's shared clock, so no step per particle is needed.
    if (_animationTimeStepSet) return;
    int span = static_cast<int>(_textureCoordsEnd) - static_cast<int>(_textureCoordsStart);
    switch (_textureAnimationType) {
        case TAT_LOOP:
            // Fits one pass into the life: cells 0 to 3 and a life of 4 give a step of 1.
            particle->textureAnimationTimeStep = particle->timeToLive / static_cast<float>(span + 1);
            break;
        case TAT_UP_DOWN:
            // Fits one trip up and back: cells 0 to 3 are shown as 0, 1, 2, 3, 2, 1, 0, which is
            // seven steps.
            particle->textureAnimationTimeStep = particle->timeToLive / static_cast<float>(2 * span + 1);
            break;
        case TAT_RANDOM:
            // A step as long as the whole life, so the cell drawn at emission is kept while the
            // particle lives.
            particle->textureAnimationTimeStep = particle->timeToLive;
            break;
    }
}

void PSTextureAnimator::preUpdateAffector(float deltaTime) {
    if (!_animationTimeStepSet) return;
    // Cleared on each call, so the signal to advance lasts for one update only.
    _nextIndex = false;
    _animationTimeStepCount += deltaTime;
    if (_animationTimeStepCount > _animationTimeStep) {
        // The remainder is kept, so the timing does not drift: a count of 0.11 with a step of 0.1
        // leaves 0.01. At most one cell is advanced per call.
        _animationTimeStepCount -= _animationTimeStep;
        _nextIndex = true;
    }
}

void PSTextureAnimator::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (_animationTimeStepSet) {
        // The shared clock moves all particles updated in this pass on together.
        if (_nextIndex) advance(particle);
        return;
    }
    particle->textureAnimationTimeStepCount += deltaTime;
    if (particle->textureAnimationTimeStepCount > particle->textureAnimationTimeStep) {
        // Same carrying over as in the shared clock, but with a count and a step held by the
        // particle.
        particle->textureAnimationTimeStepCount -= particle->textureAnimationTimeStep;
        advance(particle);
    }
}

void PSTextureAnimator::advance(PSParticle3D* particle) const {
    unsigned short& cell = particle->textureCoordsCurrent;
    switch (_textureAnimationType) {
        case TAT_LOOP:
            // For cells 0 to 3, cell 3 is followed by 0.
            cell = cell < _textureCoordsEnd ? static_cast<unsigned short>(cell + 1) : _textureCoordsStart;
            break;
        case TAT_UP_DOWN:
            if (particle->textureAnimationDirectionUp) {
                // Turning around steps off the end cell at once, so it is not shown twice: 2, 3,
                // 2.
                if (cell >= _textureCoordsEnd) {
                    --cell;
                    particle->textureAnimationDirectionUp = false;
                } else {
                    ++cell;
                }
            } else {
                if (cell <= _textureCoordsStart) {
                    ++cell;
                    particle->textureAnimationDirectionUp = true;
                } else {
                    --cell;
                }
            }
            break;
        case TAT_RANDOM:
            // Draws without regard to the current cell, so the same one can come up again.
            cell = randomCell();
            break;
    }
}

void PSTextureAnimator::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSTextureAnimator*>(affector);
    // Settings only; the running count and the advance signal of the target are left alone.
    target->_animationTimeStep = _animationTimeStep;
    target->_animationTimeStepSet = _animationTimeStepSet;
    target->_textureAnimationType = _textureAnimationType;
    target->_textureCoordsStart = _textureCoordsStart;
    target->_textureCoordsEnd = _textureCoordsEnd;
    target->_startRandom = _startRandom;
}

// Texture rotator

PSTextureRotator* PSTextureRotator::create() { return ps::createAutoreleased<PSTextureRotator>(); }

void PSTextureRotator::initParticleForEmission(PSParticle3D* particle) {
    PSParticleSystem3D* technique = getTechnique();
    // The start angle follows the system's time, so particles emitted at different moments can
    // start at different angles, while the speed below follows the particle's own life fraction.
    particle->zRotation =
        PSDynamicAttributeHelper::calculate(_dynRotation, technique ? technique->getTimeElapsedSinceStart() : 0.0f);
    particle->zRotationSpeed = PSDynamicAttributeHelper::calculate(_dynRotationSpeed, particle->timeFraction);
}

void PSTextureRotator::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    float speed = _useOwnRotationSpeed ? particle->zRotationSpeed
                                       : PSDynamicAttributeHelper::calculate(_dynRotationSpeed, particle->timeFraction);
    float r = particle->zRotation + speed * deltaTime;
    // Takes off one _twoPiRad when the angle passes it, which keeps a steadily growing angle from
    // losing float precision.
    particle->zRotation = r > _twoPiRad ? r - _twoPiRad : r;
}

void PSTextureRotator::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSTextureRotator*>(affector);
    // Both attributes are cloned for the target, as in the geometry rotator.
    target->setDynRotation(cloneDynamicAttribute(_dynRotation));
    target->setDynRotationSpeed(cloneDynamicAttribute(_dynRotationSpeed));
    target->_useOwnRotationSpeed = _useOwnRotationSpeed;
}

} // namespace ember
