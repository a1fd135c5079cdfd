#pragma once

#include <string>
#include <string_view>

namespace skirmora {

// UTF-8 as peers must send it: no overlong forms, no surrogates, nothing past U+10FFFF.
namespace utf8 {

bool isValid(std::string_view text);
// The text with each ill-formed piece (its longest ill-formed prefix) replaced by U+FFFD.
std::string withReplacements(std::string_view text);

} // namespace utf8

} // namespace skirmora
