#pragma once

#include <rapidjson/document.h>

#include <string>

namespace testing_support {

// A server's reply read as JSON: no object when it is none.
inline rapidjson::Document parseReply(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

// The string the reply holds under the name, or empty.
inline std::string replyString(const std::string& reply, const char* name) {
    auto document = parseReply(reply);
    return document.IsObject() && document.HasMember(name) && document[name].IsString() ? document[name].GetString()
                                                                                        : "";
}

} // namespace testing_support
