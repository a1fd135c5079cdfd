#pragma once

namespace skel {

// Kinds of JSON values. Prefixed because NULL, TRUE and FALSE are macros on some platforms.
enum JsonType {
    JSON_FALSE = 0,
    JSON_TRUE = 1,
    JSON_NULL = 2,
    JSON_NUMBER = 3,
    JSON_STRING = 4,
    JSON_ARRAY = 5,
    JSON_OBJECT = 6
};

// One node of a parsed JSON document. Array elements and object members are the
// `child` list, linked through `next`. The skeleton reader's own parser: member
// lookups ignore letter case and typed getters fall back to defaults.
struct Json {
    Json* next;
    Json* child;
    JsonType type;
    int size;          // children of an array or object
    char* valueString; // owned; strings only
    int valueInt;      // numbers truncated toward zero; 1 for true
    float valueFloat;
    char* name; // owned; members of an object

    // Parses one value from a NUL-terminated text; nullptr on failure (see getError).
    // Text after the value is not examined. Not thread-safe: the error position is shared.
    static Json* create(const char* text);
    // Disposes the node, its following siblings and all their children.
    static void dispose(Json* node);
    // Where the last failed parse stopped, or nullptr.
    static const char* getError();

    // First child whose name equals name ignoring case; a nameless child matches only nullptr.
    static Json* getItem(Json* object, const char* name);
    // The named child's field whatever its kind, else the default.
    static const char* getString(Json* object, const char* name, const char* defaultValue);
    static float getFloat(Json* object, const char* name, float defaultValue);
    static int getInt(Json* object, const char* name, int defaultValue);

    // Deeper documents fail at the bracket that exceeds it, so hostile input cannot overflow the stack.
    static constexpr int kMaxDepth = 512;
};

} // namespace skel
