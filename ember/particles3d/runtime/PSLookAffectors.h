/*
 * Declares affectors that alter a particle's orientation, colour, size or texture, and holds their
 * settings with inline setters and defaults. Per-particle work enters through updatePSAffector();
 * the two rotators and the texture animator also hook into emission, and the animator has a
 * further step, preUpdateAffector(), that takes no particle. State kept in an affector, such as a
 * timer or the link to a previous particle, is shared by the particles it handles. Several classes
 * own heap-allocated dynamic attributes and delete them when destroyed.
 */
#pragma once

#include <map>

#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/particles3d/runtime/PSAffector.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"

namespace ember {

// Affectors that change how particles look: orientation, colour, size and texture.

class PSAlignAffector : public PSAffector {
public:
    static PSAlignAffector* create();
    PSAlignAffector() = default;

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    // Overwrites the stored link with the given particle, so a pointer kept from an earlier pass
    // is not carried on into this one.
    void firstParticleUpdate(PSParticle3D* particle, float deltaTime) override { _previousParticle = particle; }
    void copyAttributesTo(PSAffector* affector) override;
    void setResize(bool resize) { _resize = resize; }
    bool isResize() const { return _resize; }

protected:
    bool _resize = false;
    // Borrowed, not owned: the class declares no destructor to free it, so the particle must
    // outlive its use here.
    PSParticle3D* _previousParticle = nullptr;
};

class PSGeometryRotator : public PSAffector {
public:
    static PSGeometryRotator* create();
    // Starts with a fixed speed of 10, so the pointer is non-null before a setter has run.
    PSGeometryRotator() : _dynRotationSpeed(new PSDynamicAttributeFixed(10.0f)) {}
    ~PSGeometryRotator() override { delete _dynRotationSpeed; }

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void initParticleForEmission(PSParticle3D* particle) override;
    void copyAttributesTo(PSAffector* affector) override;
    // Records that an axis was chosen as well as the axis itself, since the vector alone cannot
    // tell a chosen axis from the default. Writing _rotationAxis directly would leave the flag
    // down.
    void setRotationAxis(const Vec3& axis) {
        _rotationAxis = axis;
        _rotationAxisSet = true;
    }
    const Vec3& getRotationAxis() const { return _rotationAxis; }
    void setDynRotationSpeed(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynRotationSpeed, a); }
    void setUseOwnRotationSpeed(bool v) { _useOwnRotationSpeed = v; }
    bool useOwnRotationSpeed() const { return _useOwnRotationSpeed; }

protected:
    bool _useOwnRotationSpeed = false;
    // Owned: the destructor deletes it, so it must come from new and belong to no other affector.
    PSDynamicAttribute* _dynRotationSpeed;
    Vec3 _rotationAxis;
    bool _rotationAxisSet = false;
};

class PSColorAffector : public PSAffector {
public:
    enum ColorOperation { CAO_MULTIPLY, CAO_SET };
    using ColorMap = std::map<float, Vec4>;

    static PSColorAffector* create();
    PSColorAffector() = default;

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    // A key that is already present is overwritten: 0.5 with red and then 0.5 with blue leaves one
    // blue entry. Colours may be added in any order, as the map keeps them sorted by time
    // fraction.
    void addColor(float timeFraction, const Vec4& color) { _colorMap[timeFraction] = color; }
    const ColorMap& getTimeAndColor() const { return _colorMap; }
    void clearColorMap() { _colorMap.clear(); }
    void setColorOperation(ColorOperation op) { _colorOperation = op; }
    ColorOperation getColorOperation() const { return _colorOperation; }

protected:
    ColorMap _colorMap;
    ColorOperation _colorOperation = CAO_SET;
};

class PSScaleAffector : public PSAffector {
public:
    static PSScaleAffector* create();
    PSScaleAffector();
    ~PSScaleAffector() override;

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    // Raises a flag along with storing the attribute, so that an axis given here can be told from
    // one that was never set. The other three scale setters follow the same pattern, each with its
    // own flag.
    void setDynScaleX(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynScaleX, a);
        _dynScaleXSet = true;
    }
    void setDynScaleY(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynScaleY, a);
        _dynScaleYSet = true;
    }
    void setDynScaleZ(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynScaleZ, a);
        _dynScaleZSet = true;
    }
    void setDynScaleXYZ(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynScaleXYZ, a);
        _dynScaleXYZSet = true;
    }
    void setSinceStartSystem(bool v) { _sinceStartSystem = v; }
    bool isSinceStartSystem() const { return _sinceStartSystem; }

protected:
    PSDynamicAttribute* _dynScaleX;
    PSDynamicAttribute* _dynScaleY;
    PSDynamicAttribute* _dynScaleZ;
    PSDynamicAttribute* _dynScaleXYZ;
    bool _dynScaleXSet = false;
    bool _dynScaleYSet = false;
    bool _dynScaleZSet = false;
    bool _dynScaleXYZSet = false;
    bool _sinceStartSystem = false;
};

class PSTextureAnimator : public PSAffector {
public:
    enum TextureAnimationType { TAT_LOOP, TAT_UP_DOWN, TAT_RANDOM };

    static PSTextureAnimator* create();
    PSTextureAnimator() = default;

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void initParticleForEmission(PSParticle3D* particle) override;
    void copyAttributesTo(PSAffector* affector) override;
    // A step of 0 given here still differs from the default 0, because the flag goes up too.
    void setAnimationTimeStep(float step) {
        _animationTimeStep = step;
        _animationTimeStepSet = true;
    }
    float getAnimationTimeStep() const { return _animationTimeStep; }
    void setTextureAnimationType(TextureAnimationType type) { _textureAnimationType = type; }
    TextureAnimationType getTextureAnimationType() const { return _textureAnimationType; }
    void setTextureCoordsStart(unsigned short start) { _textureCoordsStart = start; }
    unsigned short getTextureCoordsStart() const { return _textureCoordsStart; }
    void setTextureCoordsEnd(unsigned short end) { _textureCoordsEnd = end; }
    unsigned short getTextureCoordsEnd() const { return _textureCoordsEnd; }
    void setStartRandom(bool v) { _startRandom = v; }
    bool isStartRandom() const { return _startRandom; }

protected:
    // Both helpers are const, so they leave the timer and index fields alone; advance() passes its
    // result on through the particle.
    unsigned short randomCell() const;
    void advance(PSParticle3D* particle) const;

    float _animationTimeStep = 0.0f;
    bool _animationTimeStepSet = false;
    float _animationTimeStepCount = 0.0f;
    bool _nextIndex = false;
    TextureAnimationType _textureAnimationType = TAT_LOOP;
    unsigned short _textureCoordsStart = 0;
    unsigned short _textureCoordsEnd = 0;
    bool _startRandom = true;
};

class PSTextureRotator : public PSAffector {
public:
    static PSTextureRotator* create();
    PSTextureRotator()
        : _dynRotation(new PSDynamicAttributeFixed(0.0f)), _dynRotationSpeed(new PSDynamicAttributeFixed(10.0f)) {}
    // Both attributes are owned and must be separate objects, or the same one would be deleted
    // twice.
    ~PSTextureRotator() override {
        delete _dynRotation;
        delete _dynRotationSpeed;
    }

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void initParticleForEmission(PSParticle3D* particle) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setUseOwnRotationSpeed(bool v) { _useOwnRotationSpeed = v; }
    bool useOwnRotationSpeed() const { return _useOwnRotationSpeed; }
    void setDynRotation(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynRotation, a); }
    void setDynRotationSpeed(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynRotationSpeed, a); }

protected:
    bool _useOwnRotationSpeed = false;
    PSDynamicAttribute* _dynRotation;
    PSDynamicAttribute* _dynRotationSpeed;
    // 2π to float precision, a full turn in radians.
    float _twoPiRad = 6.2831855f;
};

} // namespace ember
