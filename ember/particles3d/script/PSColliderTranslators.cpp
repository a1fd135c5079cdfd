/*
 * Reads collider properties from script nodes and applies them to the collider stored as the
 * enclosing object's context. The plane, box and sphere translators test their own keywords first
 * and pass whatever is left to a temporary PSBaseColliderTranslator, which looks the collider up
 * again from the same node. True means a value was applied; false covers a wrong node, an unknown
 * keyword and an unreadable value alike.
 */
#include "ember/particles3d/script/PSColliderTranslators.h"

#include "ember/particles3d/runtime/PSColliders.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

// The collider comes from the node's parent rather than from a member, so a call delegated by the
// plane, box or sphere translator works the same as a direct one. Friction, bouncyness and
// intersection each accept two keywords, the collision type just one.
bool PSBaseColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSBaseCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    // Holds nothing usable until a read succeeds, which is why each branch returns before its
    // setter when the read fails.
    float real;
    std::string word;
    if (psIs(key, KW_FRICTION, KW_COLLISION_FRICTION)) {
        if (!read.real(&real)) return false;
        collider->setFriction(real);
    } else if (psIs(key, KW_BOUNCYNESS, KW_COLLISION_BOUNCYNESS)) {
        if (!read.real(&real)) return false;
        collider->setBouncyness(real);
    } else if (psIs(key, KW_INTERSECTION, KW_COLLISION_INTERSECTION)) {
        if (!read.word(&word)) return false;
        // A word other than these two returns false and leaves the intersection type as it was.
        if (psIs(word, KW_POINT_2))
            collider->setIntersectionType(PSBaseCollider::IT_POINT);
        else if (psIs(word, KW_BOX))
            collider->setIntersectionType(PSBaseCollider::IT_BOX);
        else
            return false;
    } else if (psIs(key, KW_COLLISION_TYPE)) {
        if (!read.word(&word)) return false;
        if (psIs(word, KW_BOUNCE))
            collider->setCollisionType(PSBaseCollider::CT_BOUNCE);
        else if (psIs(word, KW_FLOW))
            collider->setCollisionType(PSBaseCollider::CT_FLOW);
        else
            return false;
    } else {
        return false;
    }
    return true;
}

bool PSPlaneColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSPlaneCollider>(node);
    if (!prop || !collider) return false;
    if (psIs(prop->name, KW_NORMAL, KW_PLANE_COLLIDER_NORMAL)) {
        // The vector is handed over exactly as read: a script normal of 0 2 0 reaches setNormal
        // with length 2.
        Vec3 normal;
        if (!PSScriptReader{this, compiler, prop}.vec3(&normal)) return false;
        collider->setNormal(normal);
        return true;
    }
    // This class does not inherit from PSBaseColliderTranslator, so the shared keywords need an
    // object of that type. It declares no members, so making one per call loses nothing.
    PSBaseColliderTranslator base;
    return base.translateChildProperty(compiler, node);
}

// Each dimension is a property of its own, so a block that gives only the width leaves the
// collider's height and depth untouched.
bool PSBoxColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSBoxCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    bool flag;
    if (psIs(prop->name, KW_BOX_WIDTH, KW_BOX_COLLIDER_WIDTH)) {
        if (!read.real(&real)) return false;
        collider->setWidth(real);
    } else if (psIs(prop->name, KW_BOX_HEIGHT, KW_BOX_COLLIDER_HEIGHT)) {
        if (!read.real(&real)) return false;
        collider->setHeight(real);
    } else if (psIs(prop->name, KW_BOX_DEPTH, KW_BOX_COLLIDER_DEPTH)) {
        if (!read.real(&real)) return false;
        collider->setDepth(real);
    } else if (psIs(prop->name, KW_INNER_COLLISION)) {
        if (!read.boolean(&flag)) return false;
        collider->setInnerCollision(flag);
    } else {
        // Reached only when no box keyword matched. A box keyword with a bad value has already
        // returned false and is not tried again as a shared one.
        PSBaseColliderTranslator base;
        return base.translateChildProperty(compiler, node);
    }
    return true;
}

// Works like the box translator, with a radius in place of the three dimensions and the same
// fallback to the shared keywords.
bool PSSphereColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSSphereCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    bool flag;
    if (psIs(prop->name, KW_RADIUS, KW_SPHERE_COLLIDER_RADIUS)) {
        if (!read.real(&real)) return false;
        collider->setRadius(real);
    } else if (psIs(prop->name, KW_INNER_COLLISION)) {
        if (!read.boolean(&flag)) return false;
        collider->setInnerCollision(flag);
    } else {
        PSBaseColliderTranslator base;
        return base.translateChildProperty(compiler, node);
    }
    return true;
}

bool PSInterParticleColliderTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* collider = psParentContext<PSParticle3DInterParticleCollider>(node);
    if (!prop || !collider) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_ADJUSTMENT, KW_IP_ADJUSTMENT)) {
        float real;
        if (!read.real(&real)) return false;
        collider->setAdjustment(real);
        return true;
    }
    if (psIs(prop->name, KW_COLLISION_RESPONSE, KW_IP_COLLISION_RESPONSE)) {
        std::string word;
        if (!read.word(&word)) return false;
        // The response is changed only on an exact choice between these two words; anything else
        // returns false and keeps the earlier response.
        if (psIs(word, KW_AVERAGE_VELOCITY))
            collider->setInterParticleCollisionResponse(PSParticle3DInterParticleCollider::IPCR_AVERAGE_VELOCITY);
        else if (psIs(word, KW_ANGLE_BASED_VELOCITY))
            collider->setInterParticleCollisionResponse(PSParticle3DInterParticleCollider::IPCR_ANGLE_BASED_VELOCITY);
        else
            return false;
        return true;
    }
    return false;
}

} // namespace ember
