#pragma once

#include "rapidjson/fwd.h"

namespace studio {

// Typed reads of parsed JSON layout values. Every reader falls back to the caller's
// default when the value is missing, null or of another kind, so callers never
// have to test a document's shape before reading it.
class JsonDictionaryHelper {
public:
    static JsonDictionaryHelper* getInstance();

    // The member, or a shared null value when root is no object or lacks it.
    const rapidjson::Value& getSubDictionary(const rapidjson::Value& root, const char* key) const;
    // Element index of the array member; the shared null value when out of range.
    const rapidjson::Value& getSubDictionaryAt(const rapidjson::Value& root, const char* key, int index) const;
    // Element index of the array root; the shared null value when out of range.
    const rapidjson::Value& getArrayElement(const rapidjson::Value& root, int index) const;
    const rapidjson::Value& getDictionaryFromArray(const rapidjson::Value& root, const char* key, int index) const;

    int getIntValue(const rapidjson::Value& root, const char* key, int def = 0) const;
    float getFloatValue(const rapidjson::Value& root, const char* key, float def = 0.0f) const;
    // True only for JSON true: numbers read as false.
    bool getBooleanValue(const rapidjson::Value& root, const char* key, bool def = false) const;
    const char* getStringValue(const rapidjson::Value& root, const char* key, const char* def = nullptr) const;
    int getArrayCount(const rapidjson::Value& root, const char* key, int def = 0) const;
    float getFloatValueFromArray(const rapidjson::Value& root, const char* key, int index, float def = 0.0f) const;
    const char* getStringValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                        const char* def = nullptr) const;

    bool isNonNull(const rapidjson::Value& value) const;
    bool hasMember(const rapidjson::Value& root, const char* key) const;
    bool hasArrayElement(const rapidjson::Value& value, int index) const;

private:
    JsonDictionaryHelper() = default;
    // The member when present and not null, else nullptr.
    const rapidjson::Value* member(const rapidjson::Value& root, const char* key) const;
    // Element index of the array member when present and not null, else nullptr.
    const rapidjson::Value* element(const rapidjson::Value& root, const char* key, int index) const;
};

} // namespace studio
