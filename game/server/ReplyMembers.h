#pragma once

#include <initializer_list>
#include <string>

#include <rapidjson/document.h>

// Typed reads of game-server replies. A completion first checks the kinds of
// the members it will read; a missing required member or a member of another
// kind makes the whole reply a failed one, so nothing is half applied.
class ReplyMembers {
public:
    enum class Kind { Text, Integer, DecimalText, Array, Boolean, Any };
    struct Rule {
        const char* name;
        Kind kind;
        bool required;
    };

    // False (and a log line) when the root is not an object or a rule is broken.
    static bool check(const rapidjson::Value& root, std::initializer_list<Rule> rules, const char* what);
    static bool has(const rapidjson::Value& root, const char* name);
    static bool isKind(const rapidjson::Value& value, Kind kind);
    // Reads of members already checked.
    static std::string text(const rapidjson::Value& root, const char* name);
    static int integer(const rapidjson::Value& root, const char* name);
    static int decimalText(const rapidjson::Value& root, const char* name);
};
