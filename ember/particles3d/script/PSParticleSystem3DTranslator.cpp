/*
 * Fills a particle system supplied beforehand from a named script object: its name, scale,
 * velocity scale and keep-local flag. Child objects are handed on to processChildObject, and other
 * children are matched as properties.
 */
#include "ember/particles3d/script/PSParticleSystem3DTranslator.h"

#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

void PSParticleSystem3DTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    // Without a system from setParticleSystem there is nothing to fill, so the node is left
    // untouched.
    if (!object || object->name.empty() || !_system) return;
    // Set before the loop so that translators of child objects can reach the system through their
    // parent's context.
    object->context = _system;
    _system->setName(object->name);

    for (PSAbstractNode* child : object->children) {
        if (child->type == ABSTRACT_OBJECT) {
            processChildObject(compiler, child);
            continue;
        }
        PSPropertyAbstractNode* prop = psAsProperty(child);
        if (!prop) {
            reportUnexpectedNode(compiler, child);
            continue;
        }
        if (psKeywordIs(prop->name, KW_SCALE)) {
            Vec3 scale;
            // The check runs first and the setters only after all three numbers were read, so a
            // bad value never leaves the scale half changed.
            if (checkPropertyValues(compiler, prop, prop->name, VAL_VECTOR3) &&
                getVector3(prop->values.begin(), prop->values.end(), &scale)) {
                _system->setScaleX(scale.x);
                _system->setScaleY(scale.y);
                _system->setScaleZ(scale.z);
            }
        } else if (psKeywordIs(prop->name, KW_SCALE_VELOCITY)) {
            float value;
            if (checkPropertyValues(compiler, prop, prop->name, VAL_REAL) && getFloat(psFirstValue(prop), &value))
                _system->setParticleSystemScaleVelocity(value);
        } else if (psKeywordIs(prop->name, KW_KEEP_LOCAL)) {
            bool value;
            if (checkPropertyValues(compiler, prop, prop->name, VAL_BOOL) && getBoolean(psFirstValue(prop), &value))
                _system->setKeepLocal(value);
        }
    }
}

} // namespace ember
