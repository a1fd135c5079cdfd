#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <flatbuffers/flatbuffers.h>

namespace studio {

// Editor documents write booleans as "True"/"False"; only the exact "True" is true.
inline bool isTrue(const char* text) { return std::strcmp(text, "True") == 0; }
inline float asFloat(const char* text) { return static_cast<float>(std::atof(text)); }
// A number from a file cut toward zero to an int. A plain cast of NaN or of a value past an
// int's range is undefined, and a file may hold any number: NaN counts as 0, and values past
// the range stop at its ends.
inline int toIntSaturated(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
// An absent string of an option table reads as empty.
inline std::string textOf(const flatbuffers::String* text) { return text ? text->str() : std::string(); }

} // namespace studio
