#pragma once

#include <cstddef>
#include <string>

namespace ember {
namespace emui {

// Text views count characters as Unicode code points of UTF-8 text.
size_t length(const std::string& utf8);
// Byte offset of the character at `index`; the size past the end.
size_t byteOffset(const std::string& utf8, size_t index);
// The first `count` characters.
std::string prefix(const std::string& utf8, size_t count);

} // namespace emui
} // namespace ember
