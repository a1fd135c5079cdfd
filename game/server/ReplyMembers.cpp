/*
 * Checks the members of a JSON reply against a list of rules, then reads them as plain C++ values.
 * check goes first and uses isKind for each member present; integer asks isKind again, so both
 * apply the same range. The readers give an empty text or 0 for a missing or mismatched member,
 * but they need an object as root, which check establishes and only has tests for itself.
 */
#include "game/server/ReplyMembers.h"

#include "ember/core/Log.h"
#include "ember/core/Value.h"

#include <climits>

bool ReplyMembers::isKind(const rapidjson::Value& value, Kind kind) {
    switch (kind) {
        // Only being a string is tested for DecimalText, not that it holds digits.
        case Kind::Text:
        case Kind::DecimalText:
            return value.IsString();
        case Kind::Integer:
            // IsNumber must come first, as GetDouble asserts on other kinds. The range makes the
            // later cast to int defined; a fraction such as 2.7 passes.
            return value.IsNumber() && value.GetDouble() >= INT_MIN && value.GetDouble() <= INT_MAX;
        case Kind::Array:
            return value.IsArray();
        case Kind::Boolean:
            return value.IsBool();
        case Kind::Any:
            return true;
    }
    return false;
}

bool ReplyMembers::check(const rapidjson::Value& root, std::initializer_list<Rule> rules, const char* what) {
    if (!root.IsObject()) {
        ember::log("sm %s: the reply is not an object", what);
        return false;
    }
    for (const Rule& rule : rules) {
        auto member = root.FindMember(rule.name);
        if (member == root.MemberEnd()) {
            if (rule.required) {
                ember::log("sm %s: the reply has no member %s", what, rule.name);
                return false;
            }
            // An optional member may be absent, but one that is present must still match its kind.
            continue;
        }
        if (!isKind(member->value, rule.kind)) {
            ember::log("sm %s: the reply member %s is of the wrong kind", what, rule.name);
            return false;
        }
    }
    return true;
}

bool ReplyMembers::has(const rapidjson::Value& root, const char* name) {
    return root.IsObject() && root.HasMember(name);
}

std::string ReplyMembers::text(const rapidjson::Value& root, const char* name) {
    auto member = root.FindMember(name);
    if (member == root.MemberEnd() || !member->value.IsString()) return "";
    // The explicit length keeps any zero characters inside the text.
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

int ReplyMembers::integer(const rapidjson::Value& root, const char* name) {
    auto member = root.FindMember(name);
    if (member == root.MemberEnd() || !isKind(member->value, Kind::Integer)) return 0;
    // A number written with a fraction is not an Int to RapidJSON and is cut towards zero: 2.7
    // reads as 2.
    return member->value.IsInt() ? member->value.GetInt() : static_cast<int>(member->value.GetDouble());
}

int ReplyMembers::decimalText(const rapidjson::Value& root, const char* name) {
    return ember::Value(text(root, name)).asInt();
}
