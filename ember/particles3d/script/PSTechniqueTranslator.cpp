/*
 * Builds one PSParticleSystem3D from a technique node, attaches it to the parent's runtime object
 * and applies the node's properties to it. Children are handled in script order: nested objects go
 * to their own translators, and properties are compared with one keyword after another. A property
 * whose value fails its check is passed over without a log line, so the technique keeps its
 * earlier setting; a name that matches no keyword is reported.
 */
#include "ember/particles3d/script/PSTechniqueTranslator.h"

#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

void PSTechniqueTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    // Held in a member of a translator that the manager shares between technique nodes, so each
    // call replaces the last one. Nested translation must not come back here, or the remaining
    // properties would land on the other technique.
    _technique = PSParticleSystem3D::create();
    if (!_technique) return;
    // With no parent, or a parent without a context, the technique is still built and filled but
    // not attached. The cast relies on the parent's context being a PSParticleSystem3D.
    if (PSParticleSystem3D* system = psParentContext<PSParticleSystem3D>(object)) system->addChild(_technique);
    _technique->setName(object->name);
    // Set before the loop, so that it is in place for psParentContext when the nested objects are
    // translated.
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
        // Null when the property has no values; the checks below refuse an empty list before it is
        // read, and the getters also accept null.
        PSAbstractNode* first = psFirstValue(prop);
        bool flag;
        float real;
        unsigned int count;
        if (psKeywordIs(key, KW_ENABLED)) {
            if (checkPropertyValues(compiler, prop, key, VAL_BOOL) && getBoolean(first, &flag))
                _technique->setEnabled(flag);
        } else if (psKeywordIs(key, KW_POSITION)) {
            Vec3 position;
            if (checkPropertyValues(compiler, prop, key, VAL_VECTOR3) &&
                getVector3(prop->values.begin(), prop->values.end(), &position))
                _technique->setPosition3D(position);
        } else if (psKeywordIs(key, KW_KEEP_LOCAL)) {
            if (checkPropertyValues(compiler, prop, key, VAL_BOOL) && getBoolean(first, &flag))
                _technique->setKeepLocal(flag);
        } else if (psKeywordIs(key, KW_VISUAL_PARTICLE_QUOTA)) {
            if (checkPropertyValues(compiler, prop, key, VAL_UINT) && getUInt(first, &count))
                _technique->setParticleQuota(count);
        } else if (psKeywordIs(key, KW_EMITTED_EMITTER_QUOTA)) {
            if (checkPropertyValues(compiler, prop, key, VAL_UINT) && getUInt(first, &count))
                _technique->setEmittedEmitterQuota(count);
        } else if (psKeywordIs(key, KW_EMITTED_TECHNIQUE_QUOTA)) {
            // A technique is itself a PSParticleSystem3D here, so the quota for emitted techniques
            // goes to the setter for emitted systems.
            if (checkPropertyValues(compiler, prop, key, VAL_UINT) && getUInt(first, &count))
                _technique->setEmittedSystemQuota(count);
        } else if (psKeywordIs(key, KW_MATERIAL)) {
            std::string name;
            if (checkPropertyValues(compiler, prop, key, VAL_STRING) && getString(first, &name)) {
                _technique->setMaterialName(name);
                // The name is kept even when the cache has no such material. The blend function is
                // copied during this lookup, so the material must be in the cache by now to supply
                // it.
                if (PSMaterial* material = PSMaterialCache::getInstance()->getMaterial(name))
                    _technique->setBlendFunc(material->blendFunc);
            }
        } else if (psKeywordIs(key, KW_DEFAULT_PARTICLE_WIDTH)) {
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real))
                _technique->setDefaultWidth(real);
        } else if (psKeywordIs(key, KW_DEFAULT_PARTICLE_HEIGHT)) {
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real))
                _technique->setDefaultHeight(real);
        } else if (psKeywordIs(key, KW_DEFAULT_PARTICLE_DEPTH)) {
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real))
                _technique->setDefaultDepth(real);
        } else if (psKeywordIs(key, KW_MAX_VELOCITY)) {
            if (checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &real))
                _technique->setMaxVelocity(real);
        } else if (psKeywordIs(key, KW_EMITTED_AFFECTOR_QUOTA) || psKeywordIs(key, KW_EMITTED_SYSTEM_QUOTA) ||
                   psKeywordIs(key, KW_LOD_INDEX) || psKeywordIs(key, KW_SPATIAL_HASHING_CELL_DIMENSION) ||
                   psKeywordIs(key, KW_SPATIAL_HASHING_CELL_OVERLAP) || psKeywordIs(key, KW_SPATIAL_HASHTABLE_SIZE) ||
                   psKeywordIs(key, KW_SPATIAL_HASHING_UPDATE_INTERVAL) || psKeywordIs(key, KW_USE_ALIAS)) {
            // Recognised and not used by this runtime.
        } else {
            reportUnknownProperty(compiler, prop);
        }
    }
}

} // namespace ember
