/*
 * Builds a dynamic attribute, which may be fixed, random, curved or oscillating, from a script
 * object. translate picks the class by the object's name, fills it from the child properties and
 * leaves the result in the node's context. build wraps this in one call and takes the result back
 * out for its caller, which is how the emitter translator obtains its attributes.
 */
#include "ember/particles3d/script/PSDynamicAttributeTranslator.h"

#include <new>

#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

void PSDynamicAttributeTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return;
    _dynamicAttribute = nullptr;
    const std::string& kind = object->name;
    if (psKeywordIs(kind, KW_DYN_RANDOM)) {
        _dynamicAttribute = new (std::nothrow) PSDynamicAttributeRandom();
    } else if (psKeywordIs(kind, KW_DYN_CURVED_LINEAR) || psKeywordIs(kind, KW_DYN_CURVED_SPLINE)) {
        _dynamicAttribute = new (std::nothrow) PSDynamicAttributeCurved();
    } else if (psKeywordIs(kind, KW_DYN_OSCILLATE)) {
        _dynamicAttribute = new (std::nothrow) PSDynamicAttributeOscillate();
    } else {
        // Any name not matched above gives a fixed attribute rather than an error.
        _dynamicAttribute = new (std::nothrow) PSDynamicAttributeFixed();
    }
    if (!_dynamicAttribute) return;
    // Taken from the attribute itself, not from the script name, so the tests guarding the casts
    // below follow the class that was really created.
    const int type = _dynamicAttribute->getType();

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
        float value;
        // Writes value only when it returns true, so callers must skip their setter on false. The
        // property check comes first and keeps getFloat from running on values that fail it.
        auto real = [&]() { return checkPropertyValues(compiler, prop, key, VAL_REAL) && getFloat(first, &value); };
        if (psKeywordIs(key, KW_MIN) || psKeywordIs(key, KW_MAX)) {
            // A known keyword on the wrong kind of attribute is skipped without a report: a
            // minimum inside an oscillating object changes nothing. The test is also what makes
            // the cast below valid.
            if (type != PSDynamicAttribute::DAT_RANDOM) continue;
            auto* random = static_cast<PSDynamicAttributeRandom*>(_dynamicAttribute);
            if (!real()) continue;
            if (psKeywordIs(key, KW_MIN)) {
                random->setMin(value);
            } else {
                random->setMax(value);
            }
        } else if (psKeywordIs(key, KW_CONTROL_POINT)) {
            // Each such property adds one point, in script order, so a curve through three points
            // takes three properties.
            if (type != PSDynamicAttribute::DAT_CURVED) continue;
            Vec2 point;
            if (checkPropertyValues(compiler, prop, key, VAL_VECTOR2) &&
                getVector2(prop->values.begin(), prop->values.end(), &point))
                static_cast<PSDynamicAttributeCurved*>(_dynamicAttribute)->addControlPoint(point.x, point.y);
        } else if (psKeywordIs(key, KW_OSCILLATE_FREQUENCY) || psKeywordIs(key, KW_OSCILLATE_PHASE) ||
                   psKeywordIs(key, KW_OSCILLATE_BASE) || psKeywordIs(key, KW_OSCILLATE_AMPLITUDE) ||
                   psKeywordIs(key, KW_OSCILLATE_TYPE)) {
            if (type != PSDynamicAttribute::DAT_OSCILLATE) continue;
            auto* oscillate = static_cast<PSDynamicAttributeOscillate*>(_dynamicAttribute);
            if (psKeywordIs(key, KW_OSCILLATE_TYPE)) {
                std::string wave;
                if (!checkPropertyValues(compiler, prop, key, VAL_STRING) || !getString(first, &wave)) continue;
                if (psKeywordIs(wave, KW_SINE))
                    oscillate->setOscillationType(PSDynamicAttributeOscillate::OSCT_SINE);
                else if (psKeywordIs(wave, KW_SQUARE))
                    oscillate->setOscillationType(PSDynamicAttributeOscillate::OSCT_SQUARE);
                // The wave type is a word, so this branch must leave before the numeric read
                // below. An unknown word gets here too, with the oscillation type unchanged.
                continue;
            }
            if (!real()) continue;
            // The outer condition admits five keywords and the wave type has already left, so the
            // final else can only be the amplitude.
            if (psKeywordIs(key, KW_OSCILLATE_FREQUENCY))
                oscillate->setFrequency(value);
            else if (psKeywordIs(key, KW_OSCILLATE_PHASE))
                oscillate->setPhase(value);
            else if (psKeywordIs(key, KW_OSCILLATE_BASE))
                oscillate->setBase(value);
            else
                oscillate->setAmplitude(value);
        } else {
            reportUnknownProperty(compiler, prop);
        }
    }
    object->context = _dynamicAttribute;
}

// Uses a local translator, so calls do not share _dynamicAttribute. Callers must allow for null,
// which is the result for a node that is not an object.
PSDynamicAttribute* PSDynamicAttributeTranslator::build(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSDynamicAttributeTranslator translator;
    translator.translate(compiler, node);
    if (!node || node->type != ABSTRACT_OBJECT) return nullptr;
    auto* attribute = static_cast<PSDynamicAttribute*>(node->context);
    // The attribute now belongs to the caller; a later translation of this node makes its own.
    node->context = nullptr;
    return attribute;
}

} // namespace ember
