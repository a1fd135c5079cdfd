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
bool unpack(PSAbstractNode* node, PSPropertyAbstractNode** prop, T** affector)
{
    *prop = psAsProperty(node);
    *affector = psParentContext<T>(node);
    return *prop && *affector;
}

// A number for a dynamic attribute becomes a fixed attribute owned by the setter.
template <typename Setter>
bool fixedAttribute(const PSScriptReader& read, Setter set)
{
    float value;
    if (!read.real(&value)) return false;
    PSDynamicAttributeFixed* attribute = new (std::nothrow) PSDynamicAttributeFixed(value);
    if (!attribute) return false;
    set(attribute);
    return true;
}

// A dynamic-attribute child object of one of the classes; its attribute goes to the setter.
template <typename Setter>
bool dynamicObject(PSScriptCompiler* compiler, PSObjectAbstractNode* object, Setter set)
{
    PSDynamicAttribute* attribute = PSDynamicAttributeTranslator::build(compiler, object);
    if (!attribute) return false;
    set(attribute);
    return true;
}

} // namespace

bool PSRandomiserTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSRandomiser* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    float real;
    bool flag;
    if (psIs(key, 302, 299)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviationX(real);
    } else if (psIs(key, 303, 300)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviationY(real);
    } else if (psIs(key, 304, 301)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviationZ(real);
    } else if (psIs(key, 11, 305)) {
        if (!read.real(&real)) return false;
        affector->setTimeStep(real);
    } else if (psIs(key, 307, 306)) {
        if (!read.boolean(&flag)) return false;
        affector->setRandomDirection(flag);
    } else {
        return false;
    }
    return true;
}

bool PSJetAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSJetAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, 1, 286)) return false;
    return fixedAttribute(PSScriptReader{this, compiler, prop}, [&](PSDynamicAttribute* a) { affector->setDynAcceleration(a); });
}

bool PSJetAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSJetAffector>(node);
    if (!object || !affector || !psIs(object->className, 1, 286)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynAcceleration(a); });
}

bool PSBaseForceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSBaseForceAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, 254, 256)) {
        Vec3 force;
        if (!read.threeNumbers(&force)) return false;
        affector->setForceVector(force);
        return true;
    }
    if (psIs(prop->name, 255, 257)) {
        std::string word;
        if (!read.word(&word)) return false;
        if (psIs(word, 258)) affector->setForceApplication(PSBaseForceAffector::FA_ADD);
        else if (psIs(word, 259)) affector->setForceApplication(PSBaseForceAffector::FA_AVERAGE);
        else return false;
        return true;
    }
    return false;
}

bool PSLinearForceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSBaseForceAffectorTranslator base;
    return base.translateChildProperty(compiler, node);
}

bool PSSineForceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSSineForceAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    if (psIs(prop->name, 316, 314)) {
        if (!read.real(&real)) return false;
        affector->setFrequencyMin(real);
        return true;
    }
    if (psIs(prop->name, 317, 315)) {
        if (!read.real(&real)) return false;
        affector->setFrequencyMax(real);
        return true;
    }
    PSBaseForceAffectorTranslator base;
    return base.translateChildProperty(compiler, node);
}

bool PSGravityAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSGravityAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, 279)) return false;
    float real;
    if (!PSScriptReader{this, compiler, prop}.real(&real)) return false;
    affector->setGravity(real);
    return true;
}

bool PSVortexAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSVortexAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, 19, 333)) {
        Vec3 axis;
        if (!read.threeNumbers(&axis)) return false;
        affector->setRotationVector(axis);
        return true;
    }
    if (psIs(prop->name, 17, 334))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    return false;
}

bool PSVortexAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSVortexAffector>(node);
    if (!object || !affector || !psIs(object->className, 17, 334)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
}

bool PSLineAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSLineAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    if (psIs(prop->name, 10, 289)) {
        if (!read.real(&real)) return false;
        affector->setMaxDeviation(real);
    } else if (psIs(prop->name, 11, 290)) {
        if (!read.real(&real)) return false;
        // A step of zero or less would make the affector update without end.
        if (!(real > 0.0f)) {
            printf("%s:%d: %s must be above 0: ignored\n", prop->file.c_str(), prop->line, prop->name.c_str());
            return false;
        }
        affector->setTimeStep(real);
    } else if (psIs(prop->name, 287, 291)) {
        Vec3 end;
        if (!read.threeNumbers(&end)) return false;
        affector->setEnd(end);
    } else if (psIs(prop->name, 288, 292)) {
        if (!read.real(&real)) return false;
        affector->setDrift(real);
    } else {
        return false;
    }
    return true;
}

bool PSScaleVelocityAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSScaleVelocityAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    bool flag;
    if (psIs(prop->name, 312))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleVelocity(a); });
    if (psIs(prop->name, 45)) {
        if (!read.boolean(&flag)) return false;
        affector->setSinceStartSystem(flag);
        return true;
    }
    if (psIs(prop->name, 313)) {
        if (!read.boolean(&flag)) return false;
        affector->setStopAtFlip(flag);
        return true;
    }
    return false;
}

bool PSScaleVelocityAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSScaleVelocityAffector>(node);
    if (!object || !affector || !psIs(object->className, 312)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleVelocity(a); });
}

bool PSVelocityMatchingAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSVelocityMatchingAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, 28, 332)) return false;
    float real;
    if (!PSScriptReader{this, compiler, prop}.real(&real)) return false;
    affector->setRadius(real);
    return true;
}

bool PSCollisionAvoidanceAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSCollisionAvoidanceAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, 248)) return false;
    float real;
    if (!PSScriptReader{this, compiler, prop}.real(&real)) return false;
    affector->setRadius(real);
    return true;
}

bool PSParticleFollowerTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSParticleFollower* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    float real;
    if (psIs(prop->name, 296, 294)) {
        if (!read.real(&real)) return false;
        affector->setMinDistance(real);
        return true;
    }
    if (psIs(prop->name, 295, 293)) {
        if (!read.real(&real)) return false;
        affector->setMaxDistance(real);
        return true;
    }
    return false;
}

bool PSPathFollowerTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSPathFollower* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, 297)) return false;
    Vec3 point;
    if (!PSScriptReader{this, compiler, prop}.threeNumbers(&point)) return false;
    affector->addPoint(point);
    return true;
}

bool PSAlignAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSAlignAffector* affector;
    if (!unpack(node, &prop, &affector) || !psIs(prop->name, 231, 230)) return false;
    bool flag;
    if (!PSScriptReader{this, compiler, prop}.boolean(&flag)) return false;
    affector->setResize(flag);
    return true;
}

bool PSGeometryRotatorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSGeometryRotator* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, 9, 276)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        affector->setUseOwnRotationSpeed(flag);
        return true;
    }
    if (psIs(prop->name, 17, 277))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    if (psIs(prop->name, 19, 278)) {
        Vec3 axis;
        if (!read.threeNumbers(&axis)) return false;
        affector->setRotationAxis(axis);
        return true;
    }
    return false;
}

bool PSGeometryRotatorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSGeometryRotator>(node);
    if (!object || !affector || !psIs(object->className, 17, 277)) return false;
    return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
}

bool PSColorAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSColorAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    if (psIs(prop->name, 249, 250)) {
        const std::size_t count = prop->values.size();
        if (count != 4 && count != 5) return false;
        float parts[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::size_t index = 0;
        for (PSAbstractNode* value : prop->values) {
            // An unreadable part stays 0.
            if (!getFloat(value, &parts[index])) parts[index] = 0.0f;
            ++index;
        }
        affector->addColor(parts[0], Vec4(parts[1], parts[2], parts[3], parts[4]));
        return true;
    }
    if (psIs(prop->name, 251)) {
        std::string word;
        if (!PSScriptReader{this, compiler, prop}.word(&word)) return false;
        if (psIs(word, 253)) affector->setColorOperation(PSColorAffector::CAO_SET);
        else if (psIs(word, 252)) affector->setColorOperation(PSColorAffector::CAO_MULTIPLY);
        else return false;
        return true;
    }
    return false;
}

bool PSScaleAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSScaleAffector* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    if (psIs(key, 308)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleXYZ(a); });
    if (psIs(key, 309)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleX(a); });
    if (psIs(key, 310)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleY(a); });
    if (psIs(key, 311)) return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynScaleZ(a); });
    if (psIs(key, 45)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        affector->setSinceStartSystem(flag);
        return true;
    }
    return false;
}

bool PSScaleAffectorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSScaleAffector>(node);
    if (!object || !affector) return false;
    const std::string& key = object->className;
    if (psIs(key, 308)) return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleXYZ(a); });
    if (psIs(key, 309)) return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleX(a); });
    if (psIs(key, 310)) return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleY(a); });
    if (psIs(key, 311)) return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynScaleZ(a); });
    return false;
}

bool PSTextureAnimatorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSTextureAnimator* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    const std::string& key = prop->name;
    float real;
    unsigned int count;
    bool flag;
    std::string word;
    if (psIs(key, 11, 319)) {
        if (!read.real(&real)) return false;
        affector->setAnimationTimeStep(real);
    } else if (psIs(key, 101, 320)) {
        if (!read.uint(&count)) return false;
        affector->setTextureCoordsStart(static_cast<unsigned short>(count));
    } else if (psIs(key, 102, 321)) {
        if (!read.uint(&count)) return false;
        affector->setTextureCoordsEnd(static_cast<unsigned short>(count));
    } else if (psIs(key, 324)) {
        if (!read.word(&word)) return false;
        if (psIs(word, 326)) affector->setTextureAnimationType(PSTextureAnimator::TAT_LOOP);
        else if (psIs(word, 327)) affector->setTextureAnimationType(PSTextureAnimator::TAT_UP_DOWN);
        else if (psIs(word, 328)) affector->setTextureAnimationType(PSTextureAnimator::TAT_RANDOM);
        else return false;
    } else if (psIs(key, 325)) {
        if (!read.boolean(&flag)) return false;
        affector->setStartRandom(flag);
    } else {
        return false;
    }
    return true;
}

bool PSTextureRotatorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSPropertyAbstractNode* prop;
    PSTextureRotator* affector;
    if (!unpack(node, &prop, &affector)) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, 9, 329)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        affector->setUseOwnRotationSpeed(flag);
        return true;
    }
    if (psIs(prop->name, 17, 330))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    if (psIs(prop->name, 18, 331))
        return fixedAttribute(read, [&](PSDynamicAttribute* a) { affector->setDynRotation(a); });
    return false;
}

bool PSTextureRotatorTranslator::translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    auto* affector = psParentContext<PSTextureRotator>(node);
    if (!object || !affector) return false;
    if (psIs(object->className, 17, 330))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotationSpeed(a); });
    if (psIs(object->className, 18, 331))
        return dynamicObject(compiler, object, [&](PSDynamicAttribute* a) { affector->setDynRotation(a); });
    return false;
}

bool PSForceFieldAffectorTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node)
{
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
    bool applied = true;
    if (psIs(key, 260)) {
        applied = read.word(&word);
        if (applied && psIs(word, 261)) affector->setForceFieldType(PSForceField::FF_REALTIME_CALC);
        else if (applied && psIs(word, 262)) affector->setForceFieldType(PSForceField::FF_MATRIX_CALC);
        else applied = false;
    } else if (psIs(key, 263)) {
        if ((applied = read.real(&real))) affector->setDelta(real);
    } else if (psIs(key, 264)) {
        if ((applied = read.real(&real))) affector->setScaleForce(real);
    } else if (psIs(key, 265)) {
        if ((applied = read.uint(&count))) affector->setOctaves(static_cast<unsigned short>(count));
    } else if (psIs(key, 266)) {
        if ((applied = read.real(&real))) affector->setFrequency(real);
    } else if (psIs(key, 267)) {
        if ((applied = read.real(&real))) affector->setAmplitude(real);
    } else if (psIs(key, 268)) {
        if ((applied = read.real(&real))) affector->setPersistence(real);
    } else if (psIs(key, 269)) {
        if ((applied = read.uint(&count))) affector->setForceFieldSize(count);
    } else if (psIs(key, 270)) {
        if ((applied = read.threeNumbers(&vector))) affector->setWorldSize(vector);
    } else if (psIs(key, 271)) {
        if ((applied = read.boolean(&flag))) affector->setIgnoreNegativeX(flag);
    } else if (psIs(key, 272)) {
        if ((applied = read.boolean(&flag))) affector->setIgnoreNegativeY(flag);
    } else if (psIs(key, 273)) {
        if ((applied = read.boolean(&flag))) affector->setIgnoreNegativeZ(flag);
    } else if (psIs(key, 274)) {
        if ((applied = read.threeNumbers(&vector))) affector->setMovement(vector);
    } else if (psIs(key, 275)) {
        if ((applied = read.real(&real))) affector->setMovementFrequency(real);
    } else {
        applied = false;
    }
    affector->suppressGeneration(false);
    return applied;
}

} // namespace ember
