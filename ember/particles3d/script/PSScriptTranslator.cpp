/*
 * Reads script values out of syntax tree nodes and routes nested objects to the translator that
 * knows them. The static getters turn atoms into numbers, flags, text and vectors, and
 * checkPropertyValues runs many of the same getters on throwaway variables, so a derived
 * translator can test a property before applying it. Nested objects go through processChildObject
 * to PSTranslateManager, whose choice is then called with the same node. A node that nobody claims
 * ends in reportOnce, which logs it and lets translation go on.
 */
#include "ember/particles3d/script/PSScriptTranslator.h"

#include <cstdio>
#include <set>
#include <tuple>

#include "ember/core/Log.h"

#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSTranslateManager.h"

namespace ember {

namespace {

// Logs a left-out node the first time its file, line and text are met.
void reportOnce(const char* what, const PSAbstractNode* node, const std::string& text) {
    // Lives until the program ends, so it spans repeated translations. The text is part of the
    // key, so two different leftovers on one line are both logged; the what argument is not part
    // of it.
    static std::set<std::tuple<std::string, int, std::string>> reported;
    if (!node || !reported.emplace(node->file, node->line, text).second) return;
    log("PSScriptTranslator: %s %s in %s line %d is left out", what, text.c_str(), node->file.c_str(), node->line);
}

// Null for a missing node or one that is no atom, which each getter turns into false. The pointer
// refers into the node and is good only while the node lives.
const std::string* atomText(const PSAbstractNode* node) {
    if (!node || node->type != ABSTRACT_ATOM) return nullptr;
    return &static_cast<const PSAtomAbstractNode*>(node)->value;
}

// Reads up to maxEntries numbers into out; how many were read, or -1 on a value that is no number.
int readFloats(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end, float* out,
               int components, int maxEntries) {
    int read = 0;
    // Stops at the shortest of the range, components and maxEntries, so surplus values are
    // ignored. For "1 2 x" with both limits at 3, out[0] and out[1] are written before the third
    // value returns -1.
    for (auto it = begin; it != end && read < maxEntries && read < components; ++it) {
        if (!PSScriptTranslator::getFloat(*it, &out[read])) return -1;
        ++read;
    }
    return read;
}

} // namespace

// A leading number is enough for sscanf: "12px" gives 12. Text that starts with no number returns
// false and leaves result as it was.
bool PSScriptTranslator::getFloat(const PSAbstractNode* node, float* result) {
    const std::string* text = atomText(node);
    return text && sscanf(text->c_str(), "%f", result) >= 1;
}

// Reading stops at the first character that cannot belong to a decimal integer, so "2.9" succeeds
// with 2.
bool PSScriptTranslator::getInt(const PSAbstractNode* node, int* result) {
    const std::string* text = atomText(node);
    return text && sscanf(text->c_str(), "%d", result) >= 1;
}

bool PSScriptTranslator::getUInt(const PSAbstractNode* node, unsigned int* result) {
    const std::string* text = atomText(node);
    return text && sscanf(text->c_str(), "%u", result) >= 1;
}

// Only an exact "true" gives true. Another atom, such as "True" or "1", still succeeds and gives
// false, so the return value tells whether there was an atom, not which flag it held.
bool PSScriptTranslator::getBoolean(const PSAbstractNode* node, bool* result) {
    const std::string* text = atomText(node);
    if (!text) return false;
    *result = *text == "true";
    return true;
}

bool PSScriptTranslator::getString(const PSAbstractNode* node, std::string* result) {
    const std::string* text = atomText(node);
    if (!text) return false;
    *result = *text;
    return true;
}

// Starts from the current contents of result, so components that are not supplied keep their
// values. One value with maxEntries 1 sets x, keeps y and succeeds; one value with maxEntries 2
// also sets x but returns false.
bool PSScriptTranslator::getVector2(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                                    Vec2* result, int maxEntries) {
    float v[2] = {result->x, result->y};
    const int read = readFloats(begin, end, v, 2, maxEntries);
    if (read < 0) {
        // Components read before the bad value stay written.
        result->x = v[0];
        result->y = v[1];
        return false;
    }
    result->x = v[0];
    result->y = v[1];
    return read == 2 || read == maxEntries;
}

bool PSScriptTranslator::getVector3(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                                    Vec3* result, int maxEntries) {
    float v[3] = {result->x, result->y, result->z};
    const int read = readFloats(begin, end, v, 3, maxEntries);
    // Written back before success is judged: "5 6" with the default limit changes x and y, keeps z
    // and returns false.
    result->x = v[0];
    result->y = v[1];
    result->z = v[2];
    return read >= 0 && (read == 3 || read == maxEntries);
}

bool PSScriptTranslator::getVector4(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                                    Vec4* result, int maxEntries) {
    float v[4] = {result->x, result->y, result->z, result->w};
    const int read = readFloats(begin, end, v, 4, maxEntries);
    result->x = v[0];
    result->y = v[1];
    result->z = v[2];
    result->w = v[3];
    return read >= 0 && (read == 4 || read == maxEntries);
}

// Script order is w, x, y, z, so "1 0 0 0" is the identity rotation.
bool PSScriptTranslator::getQuaternion(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                                       Quaternion* result, int maxEntries) {
    float v[4] = {result->w, result->x, result->y, result->z};
    const int read = readFloats(begin, end, v, 4, maxEntries);
    result->w = v[0];
    result->x = v[1];
    result->y = v[2];
    result->z = v[3];
    return read >= 0 && (read == 4 || read == maxEntries);
}

bool PSScriptTranslator::checkPropertyValues(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop,
                                             const std::string& keyword, int kind) {
    const std::size_t count = prop->values.size();
    // Rejects an empty list for every kind, which also keeps front() from being called on an empty
    // list.
    if (count == 0) return false;
    const PSAbstractNode* first = prop->values.front();
    switch (kind) {
        case VAL_REAL: {
            float value;
            return count == 1 && getFloat(first, &value);
        }
        case VAL_BOOL: {
            bool value;
            return count == 1 && getBoolean(first, &value);
        }
        case VAL_UINT: {
            unsigned int value;
            return count == 1 && getUInt(first, &value);
        }
        case VAL_INT: {
            int value;
            return count == 1 && getInt(first, &value);
        }
        case VAL_STRING:
            return count == 1;
        case VAL_VECTOR2: {
            Vec2 value;
            // The count sets just the upper bound; a single value fails inside getVector2, since
            // one read is neither 2 nor maxEntries.
            return count <= 2 && getVector2(prop->values.begin(), prop->values.end(), &value, 2);
        }
        case VAL_VECTOR3:
            return count <= 3 && checkVector3Value(prop);
        case VAL_VECTOR4:
            return count <= 4 && checkVector4Value(prop);
        case VAL_COLOUR:
            // Only the count is tested, so a caller still has to look at the result of the reader.
            return count == 3 || count == 4;
        case VAL_QUATERNION:
            return count <= 4 && checkQuaternionValue(prop);
        default:
            return true;
    }
}

bool PSScriptTranslator::hasValues(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop,
                                   const std::string& keyword) {
    return !prop->values.empty();
}

bool PSScriptTranslator::hasAtMostValues(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop,
                                         const std::string& keyword, std::size_t count) {
    return prop->values.size() <= count;
}

bool PSScriptTranslator::hasValueCountBetween(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop,
                                              const std::string& keyword, std::size_t min, std::size_t max) {
    return prop->values.size() >= min && prop->values.size() <= max;
}

bool PSScriptTranslator::checkVector3Value(PSPropertyAbstractNode* prop) {
    Vec3 value;
    return getVector3(prop->values.begin(), prop->values.end(), &value, 3);
}

bool PSScriptTranslator::checkVector4Value(PSPropertyAbstractNode* prop) {
    Vec4 value;
    return getVector4(prop->values.begin(), prop->values.end(), &value, 4);
}

bool PSScriptTranslator::checkQuaternionValue(PSPropertyAbstractNode* prop) {
    Quaternion value;
    return getQuaternion(prop->values.begin(), prop->values.end(), &value, 4);
}

// Abstract objects are skipped without a log line, while an object for which the manager has no
// translator is reported.
void PSScriptTranslator::processChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) {
    if (!node || node->type != ABSTRACT_OBJECT) return;
    if (static_cast<PSObjectAbstractNode*>(node)->isAbstract) return;
    if (PSScriptTranslator* translator = PSTranslateManager::getInstance()->getTranslator(node))
        translator->translate(compiler, node);
    else
        reportUnexpectedNode(compiler, node);
}

void PSScriptTranslator::reportUnexpectedNode(PSScriptCompiler* compiler, PSAbstractNode* node) {
    if (!node) return;
    std::string text = node->getValue();
    if (node->type == ABSTRACT_OBJECT) {
        const auto* object = static_cast<const PSObjectAbstractNode*>(node);
        text = object->className + (object->name.empty() ? "" : " " + object->name);
    }
    reportOnce("unexpected", node, text);
}

void PSScriptTranslator::reportUnknownProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    const auto* prop =
        node && node->type == ABSTRACT_PROPERTY ? static_cast<const PSPropertyAbstractNode*>(node) : nullptr;
    if (prop)
        reportOnce("unknown property", node, prop->name);
    else
        reportUnexpectedNode(compiler, node);
}

void PSScriptTranslator::translateComponentChildren(
    PSScriptCompiler* compiler, PSObjectAbstractNode* object, PSScriptTranslator* component,
    const std::function<bool(PSPropertyAbstractNode*)>& commonProperty) {
    for (PSAbstractNode* child : object->children) {
        if (child->type == ABSTRACT_OBJECT) {
            // The component gets the first say; its false passes the object on to the translator
            // the manager picks.
            if (!component->translateChildObject(compiler, child)) processChildObject(compiler, child);
        } else if (child->type == ABSTRACT_PROPERTY) {
            auto* prop = static_cast<PSPropertyAbstractNode*>(child);
            // An empty function tests false, so without a commonProperty each property goes
            // straight to the component. A true result ends the handling of that property, which
            // keeps the component from applying it as well.
            if (commonProperty && commonProperty(prop)) continue;
            if (!component->translateChildProperty(compiler, prop)) reportUnknownProperty(compiler, prop);
        } else {
            reportUnexpectedNode(compiler, child);
        }
    }
}

} // namespace ember
