#pragma once

#include <functional>
#include <string>

#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/particles3d/script/PSAbstractNode.h"
#include "ember/particles3d/script/PSScriptKeywordTable.h"

namespace ember {

class PSScriptCompiler;

// Turns one object node into a runtime object; the base holds the value readers and the
// hand-off of nested objects to their own translators.
class PSScriptTranslator {
public:
    enum ValueKind {
        VAL_REAL = 0,
        VAL_BOOL = 1,
        VAL_UINT = 2,
        VAL_INT = 3,
        VAL_STRING = 4,
        VAL_VECTOR2 = 5,
        VAL_VECTOR3 = 6,
        VAL_VECTOR4 = 7,
        VAL_COLOUR = 8,
        VAL_QUATERNION = 9,
    };

    virtual ~PSScriptTranslator() = default;
    virtual void translate(PSScriptCompiler* compiler, PSAbstractNode* node) {}
    virtual bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) { return false; }
    virtual bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) { return false; }
    virtual bool isParticleSystemTranslator() const { return false; }

    static bool getFloat(const PSAbstractNode* node, float* result);
    static bool getInt(const PSAbstractNode* node, int* result);
    static bool getUInt(const PSAbstractNode* node, unsigned int* result);
    static bool getBoolean(const PSAbstractNode* node, bool* result);
    static bool getString(const PSAbstractNode* node, std::string* result);
    static bool getVector2(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                           Vec2* result, int maxEntries = 2);
    static bool getVector3(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                           Vec3* result, int maxEntries = 3);
    static bool getVector4(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                           Vec4* result, int maxEntries = 4);
    static bool getQuaternion(PSAbstractNodeList::const_iterator begin, PSAbstractNodeList::const_iterator end,
                              Quaternion* result, int maxEntries = 4);

    bool checkPropertyValues(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop, const std::string& keyword,
                             int kind);
    bool hasValues(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop, const std::string& keyword);
    bool hasAtMostValues(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop, const std::string& keyword,
                         std::size_t count);
    bool hasValueCountBetween(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop, const std::string& keyword,
                              std::size_t min, std::size_t max);
    bool checkVector3Value(PSPropertyAbstractNode* prop);
    bool checkVector4Value(PSPropertyAbstractNode* prop);
    bool checkQuaternionValue(PSPropertyAbstractNode* prop);

    void processChildObject(PSScriptCompiler* compiler, PSAbstractNode* node);
    // The children of a component object: objects go to the component's own translator, then to
    // their own; properties to `commonProperty` (when given), then to the component's translator.
    void translateComponentChildren(PSScriptCompiler* compiler, PSObjectAbstractNode* object,
                                    PSScriptTranslator* component,
                                    const std::function<bool(PSPropertyAbstractNode*)>& commonProperty = {});
    // What no translator takes is left out with a log line naming its file and line, once
    // for each place: a script translated again does not repeat it.
    void reportUnexpectedNode(PSScriptCompiler* compiler, PSAbstractNode* node);
    void reportUnknownProperty(PSScriptCompiler* compiler, PSAbstractNode* node);
};

// The first value of a property, or null.
inline PSAbstractNode* psFirstValue(const PSPropertyAbstractNode* prop) {
    return prop->values.empty() ? nullptr : prop->values.front();
}

} // namespace ember
