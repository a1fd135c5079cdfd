/*
 * Maps character positions in UTF-8 text to byte positions by counting the bytes that are not
 * continuation bytes.
 */
#include "ember/widgets/ios/EMUIText.h"

namespace ember {
namespace emui {

static bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t length(const std::string& utf8) {
    size_t count = 0;
    for (unsigned char c : utf8)
        if (!isContinuation(c)) ++count;
    return count;
}

// In "aéb" index 2 gives byte 3, since é takes two bytes.
size_t byteOffset(const std::string& utf8, size_t index) {
    size_t seen = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(utf8[i]))) continue;
        if (seen == index) return i;
        ++seen;
    }
    return utf8.size();
}

std::string prefix(const std::string& utf8, size_t count) { return utf8.substr(0, byteOffset(utf8, count)); }

} // namespace emui
} // namespace ember
