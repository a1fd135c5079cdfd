#include "ember/particles3d/script/PSColliderTranslators.h"

#include "ember/particles3d/runtime/PSColliders.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

bool PSBaseColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSBaseCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    float real;
    std::string word;
    if (psIs(key, 235, 238)) {
        if (!read.real(&real)) return false;
        collider->setFriction(real);
    } else if (psIs(key, 236, 239)) {
        if (!read.real(&real)) return false;
        collider->setBouncyness(real);
    } else if (psIs(key, 237, 240)) {
        if (!read.word(&word)) return false;
        if (psIs(word, 245)) collider->setIntersectionType(PSBaseCollider::IT_POINT);
        else if (psIs(word, 246)) collider->setIntersectionType(PSBaseCollider::IT_BOX);
        else return false;
    } else if (psIs(key, 241)) {
        if (!read.word(&word)) return false;
        if (psIs(word, 242)) collider->setCollisionType(PSBaseCollider::CT_BOUNCE);
        else if (psIs(word, 243)) collider->setCollisionType(PSBaseCollider::CT_FLOW);
        else return false;
    } else {
        return false;
    }
    return true;
}

bool PSPlaneColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSPlaneCollider>(node);
    if (!prop || !collider) return false;
    if (psIs(prop->name, 20, 298)) {
        Vec3 normal;
        if (!PSScriptReader{this, compiler, prop}.vec3(&normal)) return false;
        collider->setNormal(normal);
        return true;
    }
    PSBaseColliderTranslator base;
    return base.translateChildProperty(compiler, node);
}

bool PSBoxColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSBoxCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    bool flag;
    if (psIs(prop->name, 12, 232)) {
        if (!read.real(&real)) return false;
        collider->setWidth(real);
    } else if (psIs(prop->name, 13, 233)) {
        if (!read.real(&real)) return false;
        collider->setHeight(real);
    } else if (psIs(prop->name, 14, 234)) {
        if (!read.real(&real)) return false;
        collider->setDepth(real);
    } else if (psIs(prop->name, 247)) {
        if (!read.boolean(&flag)) return false;
        collider->setInnerCollision(flag);
    } else {
        PSBaseColliderTranslator base;
        return base.translateChildProperty(compiler, node);
    }
    return true;
}

bool PSSphereColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSSphereCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    bool flag;
    if (psIs(prop->name, 28, 318)) {
        if (!read.real(&real)) return false;
        collider->setRadius(real);
    } else if (psIs(prop->name, 247)) {
        if (!read.boolean(&flag)) return false;
        collider->setInnerCollision(flag);
    } else {
        PSBaseColliderTranslator base;
        return base.translateChildProperty(compiler, node);
    }
    return true;
}

bool PSInterParticleColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSParticle3DInterParticleCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, 280, 282)) {
        float real;
        if (!read.real(&real)) return false;
        collider->setAdjustment(real);
        return true;
    }
    if (psIs(prop->name, 281, 283)) {
        std::string word;
        if (!read.word(&word)) return false;
        if (psIs(word, 284)) collider->setInterParticleCollisionResponse(PSParticle3DInterParticleCollider::IPCR_AVERAGE_VELOCITY);
        else if (psIs(word, 285))
            collider->setInterParticleCollisionResponse(PSParticle3DInterParticleCollider::IPCR_ANGLE_BASED_VELOCITY);
        else return false;
        return true;
    }
    return false;
}

} // namespace ember
