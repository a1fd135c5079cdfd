#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <flatbuffers/flatbuffers.h>

namespace studio {

// Editor documents write booleans as "True"/"False"; only the exact "True" is true.
inline bool isTrue(const char* text) { return std::strcmp(text, "True") == 0; }
inline float asFloat(const char* text) { return static_cast<float>(std::atof(text)); }
// An absent string of an option table reads as empty.
inline std::string textOf(const flatbuffers::String* text) { return text ? text->str() : std::string(); }

// An editor element's resource: its file, the sheet it is a frame of, its resource type.
struct ResourceData {
    std::string path, plist;
    int type = 0;
};

} // namespace studio
