/*
 * Turns the affector blocks of a particle script into runtime affectors. translate takes the
 * block's type name, asks the singleton manager for the matching kind translator and for an
 * affector, adds the affector to the enclosing particle system and stores it as the node's
 * context. The child walk then has two readers to draw on: translateGenericProperty for settings
 * held by PSAffector itself, and the kind translator for the rest. The context must be in place
 * before that walk, because kind translators such as the collider ones find their target through
 * it.
 */
#include "ember/particles3d/script/PSAffectorTranslator.h"

#include "ember/particles3d/runtime/PSColliders.h"
#include "ember/particles3d/runtime/PSForceFieldAffector.h"
#include "ember/particles3d/runtime/PSLookAffectors.h"
#include "ember/particles3d/runtime/PSMotionAffectors.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

// The function-local static is built on the first call and lives until the program exits, so the
// translator pointers it hands out stay valid and must not be deleted.
PSAffectorManager* PSAffectorManager::getInstance() {
    static PSAffectorManager instance;
    return &instance;
}

// Matching is exact and case-sensitive: "Gravity" is found, "gravity" gives null. The result
// points to a member shared by every block of that type. A new affector kind needs an entry here
// and in createAffector, since translate gives up when either returns null.
PSScriptTranslator* PSAffectorManager::getTranslator(const std::string& type) {
    if (type == "Align") return &_alignAffectorTranslator;
    if (type == "BoxCollider") return &_boxColliderTranslator;
    if (type == "CollisionAvoidance") return &_collisionAvoidanceAffectorTranslator;
    if (type == "Colour") return &_colorAffectorTranslator;
    if (type == "Dummy01") return &_baseForceAffectorTranslator;
    if (type == "Dummy02") return &_baseColliderTranslator;
    if (type == "FlockCentering") return &_flockCenteringAffectorTranslator;
    if (type == "ForceField") return &_forceFieldAffectorTranslator;
    if (type == "GeometryRotator") return &_geometryRotatorTranslator;
    if (type == "Gravity") return &_gravityAffectorTranslator;
    if (type == "InterParticleCollider") return &_interParticleColliderTranslator;
    if (type == "Jet") return &_jetAffectorTranslator;
    if (type == "Line") return &_lineAffectorTranslator;
    if (type == "LinearForce") return &_linearForceAffectorTranslator;
    if (type == "ParticleFollower") return &_particleFollowerTranslator;
    if (type == "PathFollower") return &_pathFollowerTranslator;
    if (type == "PlaneCollider") return &_planeColliderTranslator;
    if (type == "Randomiser") return &_randomiserTranslator;
    if (type == "Scale") return &_scaleAffectorTranslator;
    if (type == "ScaleVelocity") return &_scaleVelocityAffectorTranslator;
    if (type == "SineForce") return &_sineForceAffectorTranslator;
    if (type == "SphereCollider") return &_sphereColliderTranslator;
    if (type == "TextureAnimator") return &_textureAnimatorTranslator;
    if (type == "TextureRotator") return &_textureRotatorTranslator;
    if (type == "VelocityMatching") return &_velocityMatchingAffectorTranslator;
    if (type == "Vortex") return &_vortexAffectorTranslator;
    return nullptr;
}

// The type names have to agree with those in getTranslator. Dummy01 and Dummy02 appear only there,
// so translate stops at its second null check for them and adds nothing to the particle system.
PSAffector* PSAffectorManager::createAffector(const std::string& type) {
    if (type == "Align") return PSAlignAffector::create();
    if (type == "BoxCollider") return PSBoxCollider::create();
    if (type == "CollisionAvoidance") return PSCollisionAvoidanceAffector::create();
    if (type == "Colour") return PSColorAffector::create();
    if (type == "FlockCentering") return PSFlockCenteringAffector::create();
    if (type == "ForceField") return PSForceFieldAffector::create();
    if (type == "GeometryRotator") return PSGeometryRotator::create();
    if (type == "Gravity") return PSGravityAffector::create();
    if (type == "InterParticleCollider") return PSParticle3DInterParticleCollider::create();
    if (type == "Jet") return PSJetAffector::create();
    if (type == "Line") return PSLineAffector::create();
    if (type == "LinearForce") return PSLinearForceAffector::create();
    if (type == "ParticleFollower") return PSParticleFollower::create();
    if (type == "PathFollower") return PSPathFollower::create();
    if (type == "PlaneCollider") return PSPlaneCollider::create();
    if (type == "Randomiser") return PSRandomiser::create();
    if (type == "Scale") return PSScaleAffector::create();
    if (type == "ScaleVelocity") return PSScaleVelocityAffector::create();
    if (type == "SineForce") return PSSineForceAffector::create();
    if (type == "SphereCollider") return PSSphereCollider::create();
    if (type == "TextureAnimator") return PSTextureAnimator::create();
    if (type == "TextureRotator") return PSTextureRotator::create();
    if (type == "VelocityMatching") return PSVelocityMatchingAffector::create();
    if (type == "Vortex") return PSVortexAffector::create();
    return nullptr;
}

// The result tells whether the keyword belongs to this group, not whether its value could be read.
// A known keyword with a bad value still gives true and leaves the affector's setting as it was.
bool PSAffectorTranslator::translateGenericProperty(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop) {
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    if (psIs(key, KW_ENABLED)) {
        bool flag;
        if (read.boolean(&flag)) _affector->setEnabled(flag);
    } else if (psIs(key, KW_POSITION)) {
        Vec3 position;
        if (read.threeNumbers(&position)) _affector->setLocalPosition(position);
    } else if (psIs(key, KW_MASS_AFFECTOR)) {
        float mass;
        if (read.real(&mass)) _affector->setMass(mass);
    } else if (psIs(key, KW_AFFECT_SPECIALISATION)) {
        std::string word;
        // The keyword is already recognised, so an unreadable value ends with true. A readable
        // word that matches none of the three below is accepted too, without changing the setting.
        if (!read.word(&word)) return true;
        if (psIs(word, KW_SPECIAL_DEFAULT))
            _affector->setAffectSpecialisation(PSAffector::AFSP_DEFAULT);
        else if (psIs(word, KW_SPECIAL_TTL_INCREASE))
            _affector->setAffectSpecialisation(PSAffector::AFSP_TTL_INCREASE);
        else if (psIs(word, KW_SPECIAL_TTL_DECREASE))
            _affector->setAffectSpecialisation(PSAffector::AFSP_TTL_DECREASE);
    } else if (psIs(key, KW_EXCLUDE_EMITTER)) {
        // Takes any number of names. A value that cannot be read as a string is skipped and the
        // others still count, so a bad second value out of three leaves the first and third
        // excluded.
        for (PSAbstractNode* value : prop->values) {
            std::string name;
            if (getString(value, &name)) _affector->addEmitterToExclude(name);
        }
    } else {
        return false;
    }
    return true;
}

void PSAffectorTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    const std::string& type = object->name;
    // Looked up before the affector is created, so an unknown type returns without creating
    // anything.
    PSScriptTranslator* sub = PSAffectorManager::getInstance()->getTranslator(type);
    if (!sub) return;
    _affector = PSAffectorManager::getInstance()->createAffector(type);
    if (!_affector) return;
    _affector->setAffectorType(type);
    if (PSParticleSystem3D* technique = psParentContext<PSParticleSystem3D>(object)) technique->addAffector(_affector);
    // The name is optional, and only the first value is used for it.
    if (!object->values.empty()) {
        std::string name;
        getString(object->values.front(), &name);
        _affector->setName(name);
    }
    // Has to precede the child walk: PSBaseColliderTranslator, for one, fetches its collider with
    // psParentContext and declines every property when that is null.
    object->context = _affector;

    // The callback gives the walk access to the generic reader, which writes to _affector, while
    // sub gets its target from the node context.
    translateComponentChildren(compiler, object, sub,
                               [&](PSPropertyAbstractNode* prop) { return translateGenericProperty(compiler, prop); });
}

} // namespace ember
