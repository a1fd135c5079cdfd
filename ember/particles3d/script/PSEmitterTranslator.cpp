/*
 * Turns emitter blocks into runtime emitters. PSEmitterTranslator::translate resolves the type
 * name through the singleton manager, creates the emitter, adds it to the enclosing particle
 * system and stores it as the node's context. It then walks the children itself: a property goes
 * first to translateCommonProperty, then to the kind translator, and is reported as unknown if
 * neither takes it. Objects that describe a dynamic attribute are built by
 * PSDynamicAttributeTranslator and passed to the matching setter. The kind translators find their
 * emitter through the node context, so that has to be set before the walk.
 */
#include "ember/particles3d/script/PSEmitterTranslator.h"

#include "ember/particles3d/runtime/EMPSBoxEmitter.h"
#include "ember/particles3d/runtime/PSCircleEmitter.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSLineEmitter.h"
#include "ember/particles3d/runtime/PSMeshSurfaceEmitter.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/PSPointEmitter.h"
#include "ember/particles3d/runtime/PSPositionEmitter.h"
#include "ember/particles3d/runtime/PSSlaveEmitter.h"
#include "ember/particles3d/runtime/PSSphereSurfaceEmitter.h"
#include "ember/particles3d/script/PSDynamicAttributeTranslator.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

// The child walk offers a property here after translateCommonProperty has turned it down. An
// unreadable width returns false just as an unknown keyword does, and both end in
// reportUnknownProperty.
bool EMPSBoxEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<EMPSBoxEmitter>(node);
    // Both are needed: the property to read from, and the emitter that translate stored in the
    // parent object's context before walking the children.
    if (!prop || !emitter) return false;
    const PSScriptReader read{this, compiler, prop};
    float value;
    if (psIs(prop->name, KW_BOX_WIDTH, KW_BOX_EM_WIDTH)) {
        if (!read.real(&value)) return false;
        emitter->setWidth(value);
    } else if (psIs(prop->name, KW_BOX_HEIGHT, KW_BOX_EM_HEIGHT)) {
        if (!read.real(&value)) return false;
        emitter->setHeight(value);
    } else if (psIs(prop->name, KW_BOX_DEPTH, KW_BOX_EM_DEPTH)) {
        if (!read.real(&value)) return false;
        emitter->setDepth(value);
    } else {
        return false;
    }
    return true;
}

// Every setting is applied as soon as its property is met, so a property given twice calls its
// setter twice, in script order.
bool PSCircleEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<PSCircleEmitter>(node);
    if (!prop || !emitter) return false;
    const PSScriptReader read{this, compiler, prop};
    float value;
    bool flag;
    if (psIs(prop->name, KW_RADIUS, KW_CIRCLE_EM_RADIUS)) {
        if (!read.real(&value)) return false;
        emitter->setRadius(value);
    } else if (psIs(prop->name, KW_STEP, KW_CIRCLE_EM_STEP)) {
        if (!read.real(&value)) return false;
        emitter->setStep(value);
    } else if (psIs(prop->name, KW_ANGLE, KW_CIRCLE_EM_ANGLE)) {
        if (!read.real(&value)) return false;
        emitter->setCircleAngle(value);
    } else if (psIs(prop->name, KW_EMIT_RANDOM, KW_CIRCLE_EM_RANDOM)) {
        if (!read.boolean(&flag)) return false;
        emitter->setRandom(flag);
    } else if (psIs(prop->name, KW_NORMAL, KW_CIRCLE_EM_NORMAL)) {
        // Passed on as read, with no normalising here: 0 0 3 reaches setNormal with length 3.
        Vec3 normal;
        if (!getVector3(prop->values.begin(), prop->values.end(), &normal)) return false;
        emitter->setNormal(normal);
    } else {
        return false;
    }
    return true;
}

// The minimum and maximum increment are separate properties, applied in whatever order the script
// lists them, so neither branch can count on the other having run.
bool PSLineEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<PSLineEmitter>(node);
    if (!prop || !emitter) return false;
    const PSScriptReader read{this, compiler, prop};
    float value;
    if (psIs(prop->name, KW_END, KW_LINE_EM_END)) {
        Vec3 end;
        if (!read.vec3(&end)) return false;
        emitter->setEnd(end);
    } else if (psIs(prop->name, KW_MAX_INCREMENT, KW_LINE_EM_MAX_INCREMENT)) {
        if (!read.real(&value)) return false;
        emitter->setMaxIncrement(value);
    } else if (psIs(prop->name, KW_MIN_INCREMENT, KW_LINE_EM_MIN_INCREMENT)) {
        if (!read.real(&value)) return false;
        emitter->setMinIncrement(value);
    } else if (psIs(prop->name, KW_MAX_DEVIATION, KW_LINE_EM_MAX_DEVIATION)) {
        if (!read.real(&value)) return false;
        emitter->setMaxDeviation(value);
    } else {
        return false;
    }
    return true;
}

bool PSMeshSurfaceEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<PSMeshSurfaceEmitter>(node);
    if (!prop || !emitter) return false;
    const PSScriptReader read{this, compiler, prop};
    std::string word;
    if (psIs(prop->name, KW_MESH_NAME, KW_MESH_SURFACE_MESH_NAME)) {
        if (!read.word(&word)) return false;
        emitter->setMeshName(word, true);
    } else if (psIs(prop->name, KW_MESH_SURFACE_DISTRIBUTION)) {
        // The distribution is chosen by word. One that matches no choice returns false, so the
        // walk reports the property and the emitter keeps its earlier distribution.
        if (!read.word(&word)) return false;
        if (psIs(word, KW_HOMOGENEOUS))
            emitter->setDistribution(MSD_HOMOGENEOUS);
        else if (psIs(word, KW_HETEROGENEOUS_1))
            emitter->setDistribution(MSD_HETEROGENEOUS_1);
        else if (psIs(word, KW_HETEROGENEOUS_2))
            emitter->setDistribution(MSD_HETEROGENEOUS_2);
        else if (psIs(word, KW_EDGE))
            emitter->setDistribution(static_cast<PSMeshSurfaceDistribution>(4));
        else
            return false;
    } else if (psIs(prop->name, KW_MESH_SURFACE_SCALE)) {
        // Takes a number for each axis, so an even scale of 2 is written as 2 2 2.
        Vec3 scale;
        if (!read.vec3(&scale)) return false;
        emitter->setScale(scale);
    } else {
        return false;
    }
    return true;
}

bool PSPositionEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<PSPositionEmitter>(node);
    if (!prop || !emitter) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_ADD_POSITION)) {
        // Adds to the emitter instead of replacing, so a script lists several positions by
        // repeating the property: three of them make three addPosition calls.
        Vec3 position;
        if (!read.vec3(&position)) return false;
        emitter->addPosition(position);
    } else if (psIs(prop->name, KW_RANDOM_POSITION)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        emitter->setRandomized(flag);
    } else {
        return false;
    }
    return true;
}

// Passes on the master's technique and emitter purely as names. Nothing here checks that either
// exists, so a misspelt name is not reported at this point.
bool PSSlaveEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<PSSlaveEmitter>(node);
    if (!prop || !emitter) return false;
    const PSScriptReader read{this, compiler, prop};
    std::string word;
    if (psIs(prop->name, KW_MASTER_TECHNIQUE_NAME)) {
        if (!read.word(&word)) return false;
        emitter->setMasterTechniqueName(word);
    } else if (psIs(prop->name, KW_MASTER_EMITTER_NAME)) {
        if (!read.word(&word)) return false;
        emitter->setMasterEmitterName(word);
    } else {
        return false;
    }
    return true;
}

bool PSSphereSurfaceEmitterTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* emitter = psParentContext<PSSphereSurfaceEmitter>(node);
    if (!prop || !emitter) return false;
    float value;
    if (!psIs(prop->name, KW_RADIUS, KW_SPHERE_SURFACE_EM_RADIUS)) return false;
    // False for a bad number is the same answer as for a foreign keyword, so the walk reports both
    // alike.
    if (!PSScriptReader{this, compiler, prop}.real(&value)) return false;
    emitter->setRadius(value);
    return true;
}

// Built on first use and kept until the program exits. The kind translators are its members, so
// their pointers stay valid from one block to the next.
PSEmitterManager* PSEmitterManager::getInstance() {
    static PSEmitterManager instance;
    return &instance;
}

// Names are compared exactly, so "box" does not find "Box". The same eight names have to appear in
// createEmitter: translate needs both a translator and an emitter, and stops without adding
// anything if one is missing.
PSScriptTranslator* PSEmitterManager::getTranslator(const std::string& type) {
    if (type == "Box") return &_boxEmitterTranslator;
    if (type == "Circle") return &_circleEmitterTranslator;
    if (type == "Line") return &_lineEmitterTranslator;
    if (type == "MeshSurface") return &_meshSurfaceEmitterTranslator;
    if (type == "Point") return &_pointEmitterTranslator;
    if (type == "Position") return &_positionEmitterTranslator;
    if (type == "Slave") return &_slaveEmitterTranslator;
    if (type == "SphereSurface") return &_sphereSurfaceEmitterTranslator;
    return nullptr;
}

// translate calls this only after getTranslator has accepted the name, so the final null matters
// when a type was added to one list and not to the other.
PSEmitter* PSEmitterManager::createEmitter(const std::string& type) {
    if (type == "Box") return EMPSBoxEmitter::create();
    if (type == "Circle") return PSCircleEmitter::create();
    if (type == "Line") return PSLineEmitter::create();
    if (type == "MeshSurface") return PSMeshSurfaceEmitter::create();
    if (type == "Point") return PSPointEmitter::create();
    if (type == "Position") return PSPositionEmitter::create();
    if (type == "Slave") return PSSlaveEmitter::create();
    if (type == "SphereSurface") return PSSphereSurfaceEmitter::create();
    return nullptr;
}

// Handles the settings held by PSEmitter itself. True means the keyword is known, even when its
// value could not be read and the emitter was left alone; the walk then moves on, and neither the
// kind translator nor reportUnknownProperty sees the property. A keyword added here is therefore
// taken away from every kind translator.
bool PSEmitterTranslator::translateCommonProperty(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop) {
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    // Scratch values shared by the branches. Each is used only after a successful read has filled
    // it.
    float real;
    bool flag;
    unsigned int count;
    Vec3 vector;
    Vec4 colour;
    Quaternion rotation;
    // Wraps a plain number in a fixed attribute, because these setters take a PSDynamicAttribute
    // and not a float. With emission_rate 50, real becomes 50 and setDynEmissionRate receives a
    // PSDynamicAttributeFixed holding 50. The object form of the same settings is handled in
    // translate.
    auto fixed = [&](auto set) {
        if (!read.real(&real)) return;
        // The nothrow form gives null when memory runs out; the setter is then not called and the
        // emitter keeps its earlier attribute.
        if (auto* attribute = new (std::nothrow) PSDynamicAttributeFixed(real)) set(attribute);
    };
    if (psIs(key, KW_ENABLED)) {
        if (read.boolean(&flag)) _emitter->setEnabled(flag);
    } else if (psIs(key, KW_POSITION)) {
        if (read.vec3(&vector)) _emitter->setEmitterPosition(vector);
    } else if (psIs(key, KW_DIRECTION)) {
        if (read.vec3(&vector)) _emitter->setParticleDirection(vector);
    } else if (psIs(key, KW_ORIENTATION)) {
        if (read.quaternion(&rotation)) _emitter->setParticleOrientation(rotation);
    } else if (psIs(key, KW_START_ORIENTATION_RANGE, KW_RANGE_START_ORIENTATION)) {
        if (read.quaternion(&rotation)) _emitter->setParticleOrientationRangeStart(rotation);
    } else if (psIs(key, KW_END_ORIENTATION_RANGE, KW_RANGE_END_ORIENTATION)) {
        if (read.quaternion(&rotation)) _emitter->setParticleOrientationRangeEnd(rotation);
    } else if (psIs(key, KW_TIME_TO_LIVE)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynTotalTimeToLive(a); });
    } else if (psIs(key, KW_MASS)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynParticleMass(a); });
    } else if (psIs(key, KW_EMISSION_RATE)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynEmissionRate(a); });
    } else if (psIs(key, KW_START_TEXTURE_COORDS_RANGE, KW_START_TEXTURE_COORDS)) {
        // The cast keeps only what fits an unsigned short. With the usual 16 bits, 65535 is the
        // largest index that arrives unchanged.
        if (read.uint(&count)) _emitter->setParticleTextureCoordsRangeStart(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_END_TEXTURE_COORDS_RANGE, KW_END_TEXTURE_COORDS)) {
        if (read.uint(&count)) _emitter->setParticleTextureCoordsRangeEnd(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_TEXTURE_COORDS)) {
        if (read.uint(&count)) _emitter->setParticleTextureCoords(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_START_COLOUR_RANGE)) {
        if (read.colour(&colour)) _emitter->setParticleColorRangeStart(colour);
    } else if (psIs(key, KW_END_COLOUR_RANGE)) {
        if (read.colour(&colour)) _emitter->setParticleColorRangeEnd(colour);
    } else if (psIs(key, KW_COLOUR)) {
        if (read.colour(&colour)) _emitter->setParticleColor(colour);
    } else if (psIs(key, KW_VELOCITY)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynVelocity(a); });
    } else if (psIs(key, KW_DURATION)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynDuration(a); });
    } else if (psIs(key, KW_REPEAT_DELAY)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynRepeatDelay(a); });
    } else if (psIs(key, KW_EMITS)) {
        // Expects a kind of particle and, optionally, the name of what to emit. No values, or more
        // than two, change nothing, yet still give true because the keyword is known.
        if (!hasAtMostValues(compiler, prop, key, 2) || prop->values.empty()) return true;
        std::string word;
        if (getString(prop->values.front(), &word)) {
            // The position in this table is the number given to setEmitsType: a word matching
            // KW_EMITTER_PARTICLE sends 2. Reordering the entries would change what scripts emit.
            static const std::size_t kinds[] = {KW_VISUAL_PARTICLE, KW_TECHNIQUE_PARTICLE, KW_EMITTER_PARTICLE,
                                                KW_AFFECTOR_PARTICLE, KW_SYSTEM_PARTICLE};
            // A word that matches no entry leaves the emitted type as it was.
            for (int kind = 0; kind < 5; ++kind) {
                if (psIs(word, kinds[kind])) _emitter->setEmitsType(kind);
            }
        }
        // The size test keeps a lone value, which is front and back at once, from being taken as
        // the name. The name is set even if the first word matched no kind.
        if (prop->values.size() == 2 && getString(prop->values.back(), &word)) _emitter->setEmitsName(word);
    } else if (psIs(key, KW_ANGLE)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynAngle(a); });
    } else if (psIs(key, KW_ALL_PARTICLE_DIMENSIONS)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynParticleAllDimensions(a); });
    } else if (psIs(key, KW_PARTICLE_WIDTH)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynParticleWidth(a); });
    } else if (psIs(key, KW_PARTICLE_HEIGHT)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynParticleHeight(a); });
    } else if (psIs(key, KW_PARTICLE_DEPTH)) {
        fixed([&](PSDynamicAttribute* a) { _emitter->setDynParticleDepth(a); });
    } else if (psIs(key, KW_AUTO_DIRECTION)) {
        if (read.boolean(&flag)) _emitter->setAutoDirection(flag);
    } else if (psIs(key, KW_KEEP_LOCAL)) {
        if (read.boolean(&flag)) _emitter->setKeepLocal(flag);
    } else if (psIs(key, KW_FORCE_EMISSION)) {
        if (read.boolean(&flag)) _emitter->setForceEmission(flag);
    } else {
        return false;
    }
    return true;
}

// The order matters: both lookups must succeed before anything is added to the particle system,
// and the context must be set before the children are read.
void PSEmitterTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object || object->name.empty()) return;
    const std::string& type = object->name;
    PSScriptTranslator* sub = PSEmitterManager::getInstance()->getTranslator(type);
    if (!sub) return;
    _emitter = PSEmitterManager::getInstance()->createEmitter(type);
    if (!_emitter) return;
    _emitter->setEmitterType(type);
    if (PSParticleSystem3D* technique = psParentContext<PSParticleSystem3D>(object)) technique->addEmitter(_emitter);
    // The name is optional and comes from the first value; further values are ignored.
    if (!object->values.empty()) {
        std::string name;
        getString(object->values.front(), &name);
        _emitter->setName(name);
    }
    // From here on psParentContext gives the kind translators this emitter. Without it they would
    // find none and decline every property.
    object->context = _emitter;

    // Dynamic-attribute objects by class keyword, and the setter each goes to.
    struct DynamicSetter {
        // Compared with the child object's class name, which says which setting is meant, not with
        // its name, which says what sort of attribute it is.
        std::size_t keyword;
        // A pointer to member, so every setter in the table must have this exact signature.
        void (PSEmitter::*setter)(PSDynamicAttribute*);
    };
    // The same eleven settings also have a plain-number branch in translateCommonProperty. A new
    // dynamic setting needs a row here for the object form and a branch there for the number form.
    static const DynamicSetter dynamicSetters[] = {
        {KW_EMISSION_RATE, &PSEmitter::setDynEmissionRate},
        {KW_TIME_TO_LIVE, &PSEmitter::setDynTotalTimeToLive},
        {KW_MASS, &PSEmitter::setDynParticleMass},
        {KW_VELOCITY, &PSEmitter::setDynVelocity},
        {KW_DURATION, &PSEmitter::setDynDuration},
        {KW_REPEAT_DELAY, &PSEmitter::setDynRepeatDelay},
        {KW_ANGLE, &PSEmitter::setDynAngle},
        {KW_ALL_PARTICLE_DIMENSIONS, &PSEmitter::setDynParticleAllDimensions},
        {KW_PARTICLE_WIDTH, &PSEmitter::setDynParticleWidth},
        {KW_PARTICLE_HEIGHT, &PSEmitter::setDynParticleHeight},
        {KW_PARTICLE_DEPTH, &PSEmitter::setDynParticleDepth},
    };

    for (PSAbstractNode* child : object->children) {
        if (PSObjectAbstractNode* inner = psAsObject(child)) {
            bool handled = false;
            for (const DynamicSetter& entry : dynamicSetters) {
                // For "emission_rate dyn_random { ... }" the class name emission_rate selects the
                // setter, and PSDynamicAttributeTranslator reads dyn_random to choose the random
                // attribute.
                if (!psIs(inner->className, entry.keyword)) continue;
                // build gives up ownership of the attribute, and the setter call passes it on to
                // the emitter. On null the setter is skipped and the emitter keeps what it had.
                if (PSDynamicAttribute* attribute = PSDynamicAttributeTranslator::build(compiler, inner))
                    (_emitter->*entry.setter)(attribute);
                // Set even when no attribute was built, since the class name has been recognised
                // and the object must not go on to the kind translator.
                handled = true;
                break;
            }
            if (handled || psIs(inner->className, KW_CAMERA_DEPENDENCY)) continue; // skipped with its children
            // The kind translator gets the first chance at an object; only one it declines goes to
            // the general processing.
            if (!sub->translateChildObject(compiler, inner)) processChildObject(compiler, inner);
        } else if (PSPropertyAbstractNode* prop = psAsProperty(child)) {
            // The common settings come first, so the kind translator sees only keywords that
            // translateCommonProperty does not know.
            if (translateCommonProperty(compiler, prop)) continue;
            if (!sub->translateChildProperty(compiler, prop)) reportUnknownProperty(compiler, prop);
        } else {
            // Neither an object nor a property, so there is nothing to apply; it is reported and
            // the walk carries on with the next child.
            reportUnexpectedNode(compiler, child);
        }
    }
}

} // namespace ember
