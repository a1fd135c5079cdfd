/*
 * Declares the two halves of affector translation: a singleton that maps type names to kind
 * translators and affectors, and the translator that uses it to handle one affector block. The
 * manager holds its kind translators by value, which is why the headers defining them are included
 * here while PSAffector is only forward declared.
 */
#pragma once

#include <string>

#include "ember/particles3d/script/PSAffectorKindTranslators.h"
#include "ember/particles3d/script/PSColliderTranslators.h"
#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSAffector;

class PSAffectorManager {
public:
    static PSAffectorManager* getInstance();
    PSScriptTranslator* getTranslator(const std::string& type);
    PSAffector* createAffector(const std::string& type);

private:
    PSAffectorManager() = default;
    // One instance of each kind translator serves every block of its type, so whatever belongs to
    // a single block has to come from the node being translated.
    PSAlignAffectorTranslator _alignAffectorTranslator;
    PSBaseColliderTranslator _baseColliderTranslator;
    PSBaseForceAffectorTranslator _baseForceAffectorTranslator;
    PSBoxColliderTranslator _boxColliderTranslator;
    PSCollisionAvoidanceAffectorTranslator _collisionAvoidanceAffectorTranslator;
    PSColorAffectorTranslator _colorAffectorTranslator;
    PSFlockCenteringAffectorTranslator _flockCenteringAffectorTranslator;
    PSForceFieldAffectorTranslator _forceFieldAffectorTranslator;
    PSGeometryRotatorTranslator _geometryRotatorTranslator;
    PSGravityAffectorTranslator _gravityAffectorTranslator;
    PSInterParticleColliderTranslator _interParticleColliderTranslator;
    PSJetAffectorTranslator _jetAffectorTranslator;
    PSLineAffectorTranslator _lineAffectorTranslator;
    PSLinearForceAffectorTranslator _linearForceAffectorTranslator;
    PSParticleFollowerTranslator _particleFollowerTranslator;
    PSPathFollowerTranslator _pathFollowerTranslator;
    PSPlaneColliderTranslator _planeColliderTranslator;
    PSRandomiserTranslator _randomiserTranslator;
    PSScaleAffectorTranslator _scaleAffectorTranslator;
    PSScaleVelocityAffectorTranslator _scaleVelocityAffectorTranslator;
    PSSineForceAffectorTranslator _sineForceAffectorTranslator;
    PSSphereColliderTranslator _sphereColliderTranslator;
    PSTextureAnimatorTranslator _textureAnimatorTranslator;
    PSTextureRotatorTranslator _textureRotatorTranslator;
    PSVelocityMatchingAffectorTranslator _velocityMatchingAffectorTranslator;
    PSVortexAffectorTranslator _vortexAffectorTranslator;
};

class PSAffectorTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    // Uses _affector without a null check, so it may run only after translate has set it.
    bool translateGenericProperty(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop);

    // The affector of the block being translated. It still points at the last one after translate
    // returns, so do not rely on it between calls.
    PSAffector* _affector = nullptr;
};

} // namespace ember
