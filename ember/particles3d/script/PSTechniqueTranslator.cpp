#include "ember/particles3d/script/PSTechniqueTranslator.h"

#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

void PSTechniqueTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    _technique = PSParticleSystem3D::create();
    if (!_technique) return;
    if (PSParticleSystem3D* system = psParentContext<PSParticleSystem3D>(object)) system->addChild(_technique);
    _technique->setName(object->name);
    object->context = _technique;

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
        const std::string& key = prop->name;
        PSAbstractNode* first = psFirstValue(prop);
        bool flag;
        float real;
        unsigned int count;
        if (psKeywordIs(key, 29)) {  // enabled
            if (checkPropertyValues(compiler, prop, key, VAL_BOOL) && getBoolean(first, &flag)) _technique->setEnabled(flag);
        } else if (psKeywordIs(key, 30)) {  // position
            Vec3 position;
            if (checkPropertyValues(compiler, prop, key, VAL_VECTOR3) &&
                getVector3(prop->values.begin(), prop->values.end(), &position))
                _technique->setPosition3D(position);
        } else if (psKeywordIs(key, 31)) {  // keep_local
            if (checkPropertyValues(compiler, prop, key, VAL_BOOL) && getBoolean(first, &flag)) _technique->setKeepLocal(flag);
        } else if (psKeywordIs(key, 60)) {  // visual_particle_quota
            if (checkPropertyValues(compiler, prop, key, VAL_UINT) && getUInt(first, &count))
                _technique->setParticleQuota(count);
        } else if (psKeywordIs(key, 61)) {  // emitted_emitter_quota
            if (checkPropertyValues(compiler, prop, key, VAL_UINT) && getUInt(first, &count))
                _technique->setEmittedEmitterQuota(count);
        } else if (psKeywordIs(key, 63)) {  // emitted_technique_quota
            if (checkPropertyValues(compiler, prop, key, VAL_UINT) && getUInt(first, &count))
                _technique->setEmittedSystemQuota(count);
        } else if (psKeywordIs(key, 26)) {  // material
            std::string name;
            if (checkPropertyValues(compiler, prop, key, VAL_STRING) && getString(first, &name)) {
                _technique->setMaterialName(name);
                if (PSMaterial* material = PSMaterialCache::getInstance()->getMaterial(name))
                    _technique->setBlendFunc(material->blendFunc);
            }
        } else if (psKeywordIs(key, 66)) {  // default_particle_width
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real)) _technique->setDefaultWidth(real);
        } else if (psKeywordIs(key, 67)) {  // default_particle_height
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real)) _technique->setDefaultHeight(real);
        } else if (psKeywordIs(key, 68)) {  // default_particle_depth
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real)) _technique->setDefaultDepth(real);
        } else if (psKeywordIs(key, 73)) {  // max_velocity
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real)) _technique->setMaxVelocity(real);
        } else if (psKeywordIs(key, 62) || psKeywordIs(key, 64) || psKeywordIs(key, 65) || psKeywordIs(key, 69) ||
                   psKeywordIs(key, 70) || psKeywordIs(key, 71) || psKeywordIs(key, 72) || psKeywordIs(key, 44)) {
            // Recognised and not used by this runtime.
        } else {
            reportUnknownProperty(compiler, prop);
        }
    }
}

} // namespace ember
