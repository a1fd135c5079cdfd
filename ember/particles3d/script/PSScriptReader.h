/*
 * Pairs each value check with the matching static reader of PSScriptTranslator, so a component
 * translator can test and fetch a property in one call. Each reader first asks the translator
 * whether the values fit the kind, or counts them itself, and only then writes through the
 * pointer. A false result means the value is not to be applied; the check and the readers log
 * nothing.
 */
#pragma once

#include <string>

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

// Checks a property's values against a kind and reads them, for the component translators.
struct PSScriptReader {
    // The pointers are borrowed, and translator and prop must be set before the readers are used,
    // as check dereferences both.
    PSScriptTranslator* translator;
    PSScriptCompiler* compiler;
    PSPropertyAbstractNode* prop;

    bool check(int kind) const { return translator->checkPropertyValues(compiler, prop, prop->name, kind); }
    bool real(float* value) const {
        return check(PSScriptTranslator::VAL_REAL) && PSScriptTranslator::getFloat(psFirstValue(prop), value);
    }
    bool boolean(bool* value) const {
        return check(PSScriptTranslator::VAL_BOOL) && PSScriptTranslator::getBoolean(psFirstValue(prop), value);
    }
    bool uint(unsigned int* value) const {
        return check(PSScriptTranslator::VAL_UINT) && PSScriptTranslator::getUInt(psFirstValue(prop), value);
    }
    bool word(std::string* value) const {
        return check(PSScriptTranslator::VAL_STRING) && PSScriptTranslator::getString(psFirstValue(prop), value);
    }
    bool vec3(Vec3* value) const {
        return check(PSScriptTranslator::VAL_VECTOR3) &&
               PSScriptTranslator::getVector3(prop->values.begin(), prop->values.end(), value);
    }
    // Exactly three numbers.
    bool threeNumbers(Vec3* value) const {
        // A bad third number returns false with x and y already overwritten.
        return prop->values.size() == 3 &&
               PSScriptTranslator::getVector3(prop->values.begin(), prop->values.end(), value);
    }
    bool quaternion(Quaternion* value) const {
        return check(PSScriptTranslator::VAL_QUATERNION) &&
               PSScriptTranslator::getQuaternion(prop->values.begin(), prop->values.end(), value);
    }
    // Three or four values pass the check; only four numbers are applied.
    bool colour(Vec4* value) const {
        return check(PSScriptTranslator::VAL_COLOUR) && prop->values.size() == 4 &&
               PSScriptTranslator::getVector4(prop->values.begin(), prop->values.end(), value);
    }
};

inline bool psIs(const std::string& key, std::size_t a) { return psKeywordIs(key, a); }
// Either entry is enough, so one branch can serve two keywords.
inline bool psIs(const std::string& key, std::size_t a, std::size_t b) {
    return psKeywordIs(key, a) || psKeywordIs(key, b);
}

} // namespace ember
