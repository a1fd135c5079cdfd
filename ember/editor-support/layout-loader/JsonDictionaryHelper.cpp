/*
 * Reads values from parsed JSON without tripping rapidjson's assertions on an unexpected shape.
 * Typed reads share one lookup that treats a missing key, a null value and a root that is no
 * object alike, then test the value's kind before taking it. Lookups of nested values return
 * references and use one shared null value for failure, so they can be chained and still end in
 * the caller's default.
 */
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"

#include <cmath>

#include "rapidjson/document.h"

#include "ember/core/Utils.h"

namespace studio {

namespace {

// Being static, the value outlives the call, so the references handed out stay valid.
const rapidjson::Value& nullValue() {
    static const rapidjson::Value value;
    return value;
}

// rapidjson asserts on GetInt of a non-int; narrow other numbers without overflow.
int toInt(const rapidjson::Value& v, int def) {
    if (v.IsInt()) return v.GetInt();
    if (!v.IsNumber()) return def;
    // IsInt is false for 3.0 and for 3000000000, so both arrive here. NaN has no integer
    // counterpart and gives the default.
    const double d = v.GetDouble();
    return std::isnan(d) ? def : ember::utils::truncateToward0<int>(d);
}

} // namespace

JsonDictionaryHelper* JsonDictionaryHelper::getInstance() {
    static JsonDictionaryHelper* instance = new JsonDictionaryHelper();
    return instance;
}

// The pointer leads into the parsed document, so it is good only while that document lives
// unchanged.
const rapidjson::Value* JsonDictionaryHelper::member(const rapidjson::Value& root, const char* key) const {
    if (!key || !root.IsObject()) return nullptr;
    auto it = root.FindMember(key);
    if (it == root.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

const rapidjson::Value* JsonDictionaryHelper::element(const rapidjson::Value& root, const char* key, int index) const {
    const rapidjson::Value* array = member(root, key);
    if (!array || !hasArrayElement(*array, index)) return nullptr;
    const rapidjson::Value& v = (*array)[rapidjson::SizeType(index)];
    return v.IsNull() ? nullptr : &v;
}

// Unlike member, this does not filter out a null member, but the caller sees a null value in
// either case.
const rapidjson::Value& JsonDictionaryHelper::getSubDictionary(const rapidjson::Value& root, const char* key) const {
    if (!key || !root.IsObject()) return nullValue();
    auto it = root.FindMember(key);
    return it == root.MemberEnd() ? nullValue() : it->value;
}

// If the first step fails it yields a null value, which is no array, so the second step fails the
// same way.
const rapidjson::Value& JsonDictionaryHelper::getSubDictionaryAt(const rapidjson::Value& root, const char* key,
                                                                 int index) const {
    return getArrayElement(getSubDictionary(root, key), index);
}

const rapidjson::Value& JsonDictionaryHelper::getArrayElement(const rapidjson::Value& root, int index) const {
    // Callers are meant to stay below the count; a file that lies must not crash us.
    if (!hasArrayElement(root, index)) return nullValue();
    return root[rapidjson::SizeType(index)];
}

const rapidjson::Value& JsonDictionaryHelper::getDictionaryFromArray(const rapidjson::Value& root, const char* key,
                                                                     int index) const {
    return getSubDictionaryAt(root, key, index);
}

int JsonDictionaryHelper::getIntValue(const rapidjson::Value& root, const char* key, int def) const {
    const rapidjson::Value* v = member(root, key);
    return v ? toInt(*v, def) : def;
}

float JsonDictionaryHelper::getFloatValue(const rapidjson::Value& root, const char* key, float def) const {
    const rapidjson::Value* v = member(root, key);
    return v && v->IsNumber() ? float(v->GetDouble()) : def;
}

// The default covers only a missing or null value: with def true, the number 1 still reads as
// false.
bool JsonDictionaryHelper::getBooleanValue(const rapidjson::Value& root, const char* key, bool def) const {
    const rapidjson::Value* v = member(root, key);
    if (!v) return def;
    return v->IsTrue();
}

// The text is not copied: it belongs to the document, or to the caller when the default is
// returned.
const char* JsonDictionaryHelper::getStringValue(const rapidjson::Value& root, const char* key, const char* def) const {
    const rapidjson::Value* v = member(root, key);
    return v && v->IsString() ? v->GetString() : def;
}

int JsonDictionaryHelper::getArrayCount(const rapidjson::Value& root, const char* key, int def) const {
    const rapidjson::Value* v = member(root, key);
    return v && v->IsArray() ? int(v->Size()) : def;
}

float JsonDictionaryHelper::getFloatValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                                   float def) const {
    const rapidjson::Value* v = element(root, key, index);
    return v && v->IsNumber() ? float(v->GetDouble()) : def;
}

const char* JsonDictionaryHelper::getStringValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                                          const char* def) const {
    const rapidjson::Value* v = element(root, key, index);
    return v && v->IsString() ? v->GetString() : def;
}

bool JsonDictionaryHelper::isNonNull(const rapidjson::Value& value) const { return !value.IsNull(); }

// A member whose value is null counts as present here, though the typed reads treat it as missing.
bool JsonDictionaryHelper::hasMember(const rapidjson::Value& root, const char* key) const {
    return key && root.IsObject() && root.HasMember(key);
}

// The sign is tested before the cast to the unsigned SizeType. For three elements, 0 to 2 pass,
// while -1 and 3 fail.
bool JsonDictionaryHelper::hasArrayElement(const rapidjson::Value& value, int index) const {
    return value.IsArray() && index >= 0 && rapidjson::SizeType(index) < value.Size();
}

} // namespace studio
