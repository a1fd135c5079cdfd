/*
 * Turns the settings written inside an affector's script block into setter calls on that affector.
 * For each property or child object, the affector is taken from the parent node's context, the
 * name is matched against keywords, the value is read and the setter is called. The parent's
 * context must therefore be filled in before its children are translated. Quantities held as
 * dynamic attributes can be written as a plain number or as a nested object, and both forms end in
 * the same setter. A false result means that the node changed no setting.
 */
#include "ember/particles3d/script/PSAffectorKindTranslators.h"

#include <cstdio>
#include <new>

#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSForceField.h"
#include "ember/particles3d/runtime/PSForceFieldAffector.h"
#include "ember/particles3d/runtime/PSLookAffectors.h"
#include "ember/particles3d/runtime/PSMotionAffectors.h"
#include "ember/particles3d/script/PSDynamicAttributeTranslator.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

namespace {

// Unpacks the property and its affector; false when either is missing.
template <typename T>
bool unpack(PSAbstractNode* node, PSPropertyAbstractNode** prop, T** affector) {
    *prop = psAsProperty(node);
    *affector = psParentContext<T>(node);
    // Both pointers are written before this test. Callers leave at once on false, and those that
    // also compare the name do so after || so that a null property is not dereferenced.
    return *prop && *affector;
}

// A number for a dynamic attribute becomes a fixed attribute owned by the setter.
template <typename Setter>
bool fixedAttribute(const PSScriptReader& read, Setter set) {
    // Left unset until the read succeeds. Reading comes before allocating, so a malformed value
    // leaves nothing to free.
    float value;
    if (!read.real(&value)) return false;
    PSDynamicAttributeFixed* attribute = new (std::nothrow) PSDynamicAttributeFixed(value);
    // The setter has not run yet, so the affector keeps whatever attribute it had.
    if (!attribute) return false;
    set(attribute);
    return true;
}

// A dynamic-attribute child object of one of the classes; its attribute goes to the setter.
template <typename Setter>
bool dynamicObject(PSScriptCompiler* compiler, PSObjectAbstractNode* object, Setter set) {
    // The builder makes the attribute from the child object; the setter is not called with null,
    // so a failed build leaves the affector's current attribute in place.
    PSDynamicAttribute* attribute = PSDynamicAttributeTranslator::build(compiler, object);
    if (!attribute) return false;
    set(attribute);
    return true;
}

} // namespace

// Each setting answers to two keywords, a short one and one specific to this affector. A matching
// name with an unreadable value returns false before the setter is reached, just as an unknown
// name does.
bool PSRandomiserTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSRandomiser* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    // Shared by the branches below and filled by the reader; each branch uses its variable only
    // after a successful read.
    float real;
    bool flag;
    if (psIs(key, KW_MAX_DEVIATION_X, KW_RAND_AFF_MAX_DEVIATION_X)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviationX(real);
    } else if (psIs(key, KW_MAX_DEVIATION_Y, KW_RAND_AFF_MAX_DEVIATION_Y)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviationY(real);
    } else if (psIs(key, KW_MAX_DEVIATION_Z, KW_RAND_AFF_MAX_DEVIATION_Z)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviationZ(real);
    } else if (psIs(key, KW_TIME_STEP, KW_RAND_AFF_TIME_STEP)) {
        if (!read.real(&real)) return false;
        affector->setTimeStep(real);
    } else if (psIs(key, KW_USE_DIRECTION, KW_RAND_AFF_DIRECTION)) {
        if (!read.boolean(&flag)) return false;
        affector->setRandomDirection(flag);
    } else {
        return false;
    }
    return true;
}

// Handles the acceleration written as a plain number; translateChildObject handles it written as a
// nested object.
bool PSJetAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSJetAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, KW_ACCELERATION, KW_JET_AFF_ACCEL)) return false;
    // The reader is a temporary and the lambda captures by reference. Both are used up inside this
    // call, so neither outlives the locals it refers to.
    return fixedAttribute(PSScriptReader{this, compiler, prop},
                          [&](PSDynamicAttribute* a) { affector->setDynAcceleration(a); });
}

// The nested object is recognised by its class name, which must be one of the same two keywords
// that the number form accepts.
bool PSJetAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSJetAffector>(node);
    if (!object || !affector || !psIs(object->className, KW_ACCELERATION, KW_JET_AFF_ACCEL)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynAcceleration(a); });
}

// Also called by the linear and sine force translators, so a keyword added here becomes available
// to those affectors too.
bool PSBaseForceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSBaseForceAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_FORCE_VECTOR, KW_FORCE_AFF_VECTOR)) {
        Vec3 force;
        // The vector is read into a local first, so a failed read does not hand a half-filled
        // force to the affector.
        if (!read.threeNumbers(&force)) return false;
        affector->setForceVector(force);
        return true;
    }
    if (psIs(prop->name, KW_FORCE_APPLICATION, KW_FORCE_AFF_APPLICATION)) {
        std::string word;
        if (!read.word(&word)) return false;
        // Just these two words are accepted; with another one the affector keeps its current way
        // of applying the force.
        if (psIs(word, KW_ADD))
            affector->setForceApplication(PSBaseForceAffector::FA_ADD);
        else if (psIs(word, KW_AVERAGE))
            affector->setForceApplication(PSBaseForceAffector::FA_AVERAGE);
        else
            return false;
        return true;
    }
    return false;
}

bool PSLinearForceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    // The translator keeps no state of its own, so a temporary one is enough. It fetches the
    // affector again from the same parent node, this time as a PSBaseForceAffector.
    PSBaseForceAffectorTranslator base;
    return base.translateChildProperty(compiler, node);
}

// The two frequency limits are handled here, and other names fall through to the base force
// translator, so one block can mix frequencies with a force vector and its application mode.
bool PSSineForceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSSineForceAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    // A frequency name with an unreadable value returns from here and does not go on to the base
    // translator.
    if (psIs(prop->name, KW_MIN_FREQUENCY, KW_SINEF_AFF_FREQUENCY_MIN)) {
        if (!read.real(&real)) return false;
        affector->setFrequencyMin(real);
        return true;
    }
    if (psIs(prop->name, KW_MAX_FREQUENCY, KW_SINEF_AFF_FREQUENCY_MAX)) {
        if (!read.real(&real)) return false;
        affector->setFrequencyMax(real);
        return true;
    }
    // Reached just for names that are not a frequency; the base translator's answer becomes the
    // result, so an unknown name still ends as false.
    PSBaseForceAffectorTranslator base;
    return base.translateChildProperty(compiler, node);
}

bool PSGravityAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSGravityAffector* affector;
    // The order matters: unpack fills prop, and || stops before prop->name is read when it fails.
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, KW_GRAVITY)) return false;
    float real;
    if (!PSScriptReader{this, compiler, prop}.real(&real)) return false;
    affector->setGravity(real);
    return true;
}

// The axis is three plain numbers, while the speed becomes a dynamic attribute. The speed can
// therefore also arrive as a nested object through translateChildObject, but the axis cannot.
bool PSVortexAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSVortexAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_ROTATION_AXIS, KW_VORTEX_AFF_VECTOR)) {
        Vec3 axis;
        // The numbers go to the setter as written; no normalizing takes place in this translator.
        if (!read.threeNumbers(&axis)) return false;
        affector->setRotationVector(axis);
        return true;
    }
    if (psIs(prop->name, KW_ROTATION_SPEED, KW_VORTEX_AFF_SPEED))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    return false;
}

// A nested object with a class name other than the rotation speed keywords is refused before an
// attribute is built, so nothing has to be released.
bool PSVortexAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSVortexAffector>(node);
    if (!object || !affector || !psIs(object->className, KW_ROTATION_SPEED, KW_VORTEX_AFF_SPEED)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
}

// Every setting here is a fixed value, so nested objects are refused by the class declaration. The
// time step is the one value whose range is checked before it is passed on.
bool PSLineAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSLineAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    if (psIs(prop->name, KW_MAX_DEVIATION, KW_LINE_AFF_MAX_DEVIATION)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviation(real);
    } else if (psIs(prop->name, KW_TIME_STEP, KW_LINE_AFF_TIME_STEP)) {
        if (!read.real(&real)) return false;
        // A step of zero or less would make the affector update without end.
        if (!(real > 0.0f)) {
            // Writing the test as a negated "greater than" also catches NaN, which "real <= 0"
            // would let through. A step of 0.1 passes, while 0 and -1 are reported with their
            // place in the script and the affector keeps its previous step.
            fprintf(stderr, "%s:%d: %s must be above 0: ignored\n", prop->file.c_str(), prop->line, prop->name.c_str());
            return false;
        }
        affector->setTimeStep(real);
    } else if (psIs(prop->name, KW_END, KW_LINE_AFF_END)) {
        Vec3 end;
        if (!read.threeNumbers(&end)) return false;
        affector->setEnd(end);
    } else if (psIs(prop->name, KW_DRIFT, KW_LINE_AFF_DRIFT)) {
        if (!read.real(&real)) return false;
        affector->setDrift(real);
    } else {
        return false;
    }
    return true;
}

// The velocity scale is a dynamic attribute; the two flags are plain booleans, passed on
// independently of it and of each other.
bool PSScaleVelocityAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSScaleVelocityAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    bool flag;
    // The number form: a scale of 2 becomes a fixed attribute holding 2, which replaces the need
    // for a nested object.
    if (psIs(prop->name, KW_VELOCITY_SCALE))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleVelocity(a); });
    if (psIs(prop->name, KW_SINCE_START_SYSTEM)) {
        if (!read.boolean(&flag)) return false;
        affector->setSinceStartSystem(flag);
        return true;
    }
    if (psIs(prop->name, KW_STOP_AT_FLIP)) {
        if (!read.boolean(&flag)) return false;
        affector->setStopAtFlip(flag);
        return true;
    }
    return false;
}

// Covers just the velocity scale; the flags have no object form.
bool PSScaleVelocityAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSScaleVelocityAffector>(node);
    if (!object || !affector || !psIs(object->className, KW_VELOCITY_SCALE)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleVelocity(a); });
}

bool PSVelocityMatchingAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSVelocityMatchingAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, KW_RADIUS, KW_VELOCITY_MATCHING_RADIUS)) return false;
    float real;
    // The reader is built for this single value; the name has already matched, so false here means
    // that the radius could not be read.
    if (!PSScriptReader{this, compiler, prop}.real(&real)) return false;
    affector->setRadius(real);
    return true;
}

// Follows the same steps as the velocity matching radius, but accepts a single keyword.
bool PSCollisionAvoidanceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSCollisionAvoidanceAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, KW_AVOIDANCE_RADIUS)) return false;
    float real;
    if (!PSScriptReader{this, compiler, prop}.real(&real)) return false;
    affector->setRadius(real);
    return true;
}

// The two distances are passed on one at a time as their properties arrive, so they may be written
// in either order and one may be given without the other.
bool PSParticleFollowerTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSParticleFollower* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    if (psIs(prop->name, KW_MIN_DISTANCE, KW_FOLLOWER_MIN_DISTANCE)) {
        if (!read.real(&real)) return false;
        affector->setMinDistance(real);
        return true;
    }
    if (psIs(prop->name, KW_MAX_DISTANCE, KW_FOLLOWER_MAX_DISTANCE)) {
        if (!read.real(&real)) return false;
        affector->setMaxDistance(real);
        return true;
    }
    return false;
}

// Each property carries one point and calls addPoint once, so a path of three points is written as
// three properties with the same name.
bool PSPathFollowerTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSPathFollower* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, KW_PATH_FOLLOWER_POINT)) return false;
    Vec3 point;
    if (!PSScriptReader{this, compiler, prop}.threeNumbers(&point)) return false;
    affector->addPoint(point);
    return true;
}

// Resize is the one setting taken from the script for this affector; other names return false.
bool PSAlignAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSAlignAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, KW_RESIZE, KW_ALIGN_AFF_RESIZE)) return false;
    bool flag;
    if (!PSScriptReader{this, compiler, prop}.boolean(&flag)) return false;
    affector->setResize(flag);
    return true;
}

// The axis and the flag are plain values, while the speed can be a number here or a nested object
// in translateChildObject.
bool PSGeometryRotatorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSGeometryRotator* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_USE_OWN_ROTATION, KW_GEOM_ROT_USE_OWN_ROTATION)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        affector->setUseOwnRotationSpeed(flag);
        return true;
    }
    // Once the name has matched, the attribute helper's result is final: a bad number returns
    // false without trying the axis below.
    if (psIs(prop->name, KW_ROTATION_SPEED, KW_GEOM_ROT_ROTATION_SPEED))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    if (psIs(prop->name, KW_ROTATION_AXIS, KW_GEOM_ROT_AXIS)) {
        Vec3 axis;
        if (!read.threeNumbers(&axis)) return false;
        affector->setRotationAxis(axis);
        return true;
    }
    return false;
}

bool PSGeometryRotatorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSGeometryRotator>(node);
    if (!object || !affector || !psIs(object->className, KW_ROTATION_SPEED, KW_GEOM_ROT_ROTATION_SPEED)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
}

// Each time-colour property adds one entry through addColor, so a gradient is built from several
// of them; the colour operation is a single word that applies to the affector as a whole.
bool PSColorAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSColorAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    if (psIs(prop->name, KW_TIME_COLOUR, KW_COLOUR_AFF_TIME_COLOUR)) {
        const std::size_t count = prop->values.size();
        // The first value is the time and the rest are colour components. This check also keeps
        // the loop below inside the five-element array.
        if (count != 4 && count != 5) return false;
        // With four values the last component keeps this 0: "0.5 1 0 0" gives time 0.5 and colour
        // (1, 0, 0, 0).
        float parts[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::size_t index = 0;
        for (PSAbstractNode* value : prop->values) {
            // An unreadable part stays 0.
            if (!getFloat(value, &parts[index])) parts[index] = 0.0f;
            // Advances for unreadable values too, so later ones keep their positions: if the
            // second of "0.5 x 1 0" cannot be read, the colour becomes (0, 1, 0, 0).
            ++index;
        }
        affector->addColor(parts[0], Vec4(parts[1], parts[2], parts[3], parts[4]));
        return true;
    }
    if (psIs(prop->name, KW_COLOUR_OPERATION)) {
        std::string word;
        if (!PSScriptReader{this, compiler, prop}.word(&word)) return false;
        // An unknown word returns false and leaves the current operation in place.
        if (psIs(word, KW_SET))
            affector->setColorOperation(PSColorAffector::CAO_SET);
        else if (psIs(word, KW_MULTIPLY))
            affector->setColorOperation(PSColorAffector::CAO_MULTIPLY);
        else
            return false;
        return true;
    }
    return false;
}

// The uniform scale and the three axis scales are separate attributes with separate setters.
// Writing one does not touch the others in this translator.
bool PSScaleAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSScaleAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    // The captured affector pointer is still valid when the setter runs, because the helper calls
    // it before returning.
    if (psIs(key, KW_XYZ_SCALE))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleXYZ(a); });
    if (psIs(key, KW_X_SCALE)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleX(a); });
    if (psIs(key, KW_Y_SCALE)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleY(a); });
    if (psIs(key, KW_Z_SCALE)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleZ(a); });
    if (psIs(key, KW_SINCE_START_SYSTEM)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        affector->setSinceStartSystem(flag);
        return true;
    }
    return false;
}

// Mirrors the four scale names of the number form, matched against the object's class name; the
// start-of-system flag is accepted only as a property.
bool PSScaleAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSScaleAffector>(node);
    if (!object || !affector) return false;
    // For a nested object the setting's name stands in className, where a property has it in name.
    const std::string& key = object->className;
    if (psIs(key, KW_XYZ_SCALE))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleXYZ(a); });
    if (psIs(key, KW_X_SCALE))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleX(a); });
    if (psIs(key, KW_Y_SCALE))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleY(a); });
    if (psIs(key, KW_Z_SCALE))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleZ(a); });
    return false;
}

// One variable of each value type serves all branches. A branch that fails to read returns
// directly, and the shared return at the end is reached just when a setter was called.
bool PSTextureAnimatorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSTextureAnimator* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    float real;
    unsigned int count;
    bool flag;
    std::string word;
    if (psIs(key, KW_TIME_STEP, KW_TIME_STEP_ANIMATION)) {
        if (!read.real(&real)) return false;
        affector->setAnimationTimeStep(real);
    } else if (psIs(key, KW_START_TEXTURE_COORDS_RANGE, KW_TEXTURE_COORDS_START)) {
        if (!read.uint(&count)) return false;
        // The setter takes a 16-bit coordinate index: 65535 is the largest value that passes
        // unchanged, and larger ones wrap modulo 65536.
        affector->setTextureCoordsStart(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_END_TEXTURE_COORDS_RANGE, KW_TEXTURE_COORDS_END)) {
        if (!read.uint(&count)) return false;
        affector->setTextureCoordsEnd(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_TEXTURE_ANIMATION_TYPE)) {
        if (!read.word(&word)) return false;
        // The animation type is chosen by one of three words; another word returns false and
        // leaves the type as it was.
        if (psIs(word, KW_LOOP))
            affector->setTextureAnimationType(PSTextureAnimator::TAT_LOOP);
        else if (psIs(word, KW_UP_DOWN))
            affector->setTextureAnimationType(PSTextureAnimator::TAT_UP_DOWN);
        else if (psIs(word, KW_RANDOM))
            affector->setTextureAnimationType(PSTextureAnimator::TAT_RANDOM);
        else
            return false;
    } else if (psIs(key, KW_TEXTURE_START_RANDOM)) {
        if (!read.boolean(&flag)) return false;
        affector->setStartRandom(flag);
    } else {
        return false;
    }
    return true;
}

// Rotation and rotation speed are two independent dynamic attributes, each with its own keywords;
// both can be given as a number or as a nested object.
bool PSTextureRotatorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSTextureRotator* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_USE_OWN_ROTATION, KW_TEX_ROT_USE_OWN_ROTATION)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        affector->setUseOwnRotationSpeed(flag);
        return true;
    }
    if (psIs(prop->name, KW_ROTATION_SPEED, KW_TEX_ROT_SPEED))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    if (psIs(prop->name, KW_ROTATION, KW_TEX_ROT_ROTATION))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotation(a); });
    return false;
}

// Since two settings have an object form, the class name decides which setter receives the
// attribute; an object matching neither is refused before anything is built.
bool PSTextureRotatorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSTextureRotator>(node);
    if (!object || !affector) return false;
    if (psIs(object->className, KW_ROTATION_SPEED, KW_TEX_ROT_SPEED))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    if (psIs(object->className, KW_ROTATION, KW_TEX_ROT_ROTATION))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotation(a); });
    return false;
}

// Unlike the other translators, this one records its outcome in a variable instead of returning
// from the branches, because generation is suppressed at the start and has to be allowed again at
// the end.
bool PSForceFieldAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop;
    PSForceFieldAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    float real;
    unsigned int count;
    bool flag;
    Vec3 vector;
    std::string word;
    // No noise is built while the script is read.
    affector->suppressGeneration(true);
    // Starts as true; a matching branch replaces it with the result of its read, and an unknown
    // name sets it to false.
    bool applied = true;
    if (psIs(key, KW_FORCEFIELD_TYPE)) {
        applied = read.word(&word);
        // The read result is tested before the word, so a failed read goes to the last branch and
        // no type is set.
        if (applied && psIs(word, KW_REALTIME))
            affector->setForceFieldType(PSForceField::FF_REALTIME_CALC);
        else if (applied && psIs(word, KW_MATRIX))
            affector->setForceFieldType(PSForceField::FF_MATRIX_CALC);
        else
            applied = false;
    } else if (psIs(key, KW_DELTA)) {
        // The single = is intended: it stores the read result for the return value and tests it in
        // one step, so the setter runs just after a successful read. The numeric, vector and flag
        // branches below follow the same pattern.
        if ((applied = read.real(&real))) affector->setDelta(real);
    } else if (psIs(key, KW_FORCE)) {
        if ((applied = read.real(&real))) affector->setScaleForce(real);
    } else if (psIs(key, KW_OCTAVES)) {
        if ((applied = read.uint(&count))) affector->setOctaves(static_cast<unsigned short>(count));
    } else if (psIs(key, KW_FREQUENCY)) {
        if ((applied = read.real(&real))) affector->setFrequency(real);
    } else if (psIs(key, KW_AMPLITUDE)) {
        if ((applied = read.real(&real))) affector->setAmplitude(real);
    } else if (psIs(key, KW_PERSISTENCE)) {
        if ((applied = read.real(&real))) affector->setPersistence(real);
    } else if (psIs(key, KW_FORCEFIELD_SIZE)) {
        // Passed on as a full unsigned int, whereas the octave count is narrowed to unsigned
        // short.
        if ((applied = read.uint(&count))) affector->setForceFieldSize(count);
    } else if (psIs(key, KW_WORLDSIZE)) {
        if ((applied = read.threeNumbers(&vector))) affector->setWorldSize(vector);
    } else if (psIs(key, KW_IGNORE_NEGATIVE_X)) {
        if ((applied = read.boolean(&flag))) affector->setIgnoreNegativeX(flag);
    } else if (psIs(key, KW_IGNORE_NEGATIVE_Y)) {
        if ((applied = read.boolean(&flag))) affector->setIgnoreNegativeY(flag);
    } else if (psIs(key, KW_IGNORE_NEGATIVE_Z)) {
        if ((applied = read.boolean(&flag))) affector->setIgnoreNegativeZ(flag);
    } else if (psIs(key, KW_MOVEMENT)) {
        if ((applied = read.threeNumbers(&vector))) affector->setMovement(vector);
    } else if (psIs(key, KW_MOVEMENT_FREQUENCY)) {
        if ((applied = read.real(&real))) affector->setMovementFrequency(real);
    } else {
        applied = false;
    }
    // Has to run for failed and unknown properties as well; a return added in a branch above would
    // leave generation suppressed for this affector.
    affector->suppressGeneration(false);
    return applied;
}

} // namespace ember
