#pragma once

#include <rapidjson/document.h>

#include <string>

namespace studio {
namespace jsonfield {

// Typed reads of an object's members for the armature and action files; a missing member or
// one of another kind gives the fallback.

inline const rapidjson::Value* member(const rapidjson::Value& json, const char* key) {
    if (!json.IsObject()) return nullptr;
    auto it = json.FindMember(key);
    return it == json.MemberEnd() ? nullptr : &it->value;
}

inline float number(const rapidjson::Value& json, const char* key, float fallback = 0) {
    const rapidjson::Value* value = member(json, key);
    return value && value->IsNumber() ? value->GetFloat() : fallback;
}

// Numbers beyond the int range give the fallback.
inline int integer(const rapidjson::Value& json, const char* key, int fallback = 0) {
    const rapidjson::Value* value = member(json, key);
    if (!value || !value->IsNumber()) return fallback;
    if (value->IsInt()) return value->GetInt();
    const double d = value->GetDouble();
    return d > -2147483648.0 && d < 2147483648.0 ? int(d) : fallback;
}

inline bool flag(const rapidjson::Value& json, const char* key, bool fallback = false) {
    const rapidjson::Value* value = member(json, key);
    return value && value->IsBool() ? value->GetBool() : fallback;
}

inline std::string text(const rapidjson::Value& json, const char* key) {
    const rapidjson::Value* value = member(json, key);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

} // namespace jsonfield
} // namespace studio
