#include "NameRule.h"

#include "Utf8.h"

namespace skirmora {

bool NameRule::isClean(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return utf8::isValid(text);
}

bool NameRule::accepts(std::string_view name) { return !name.empty() && isClean(name); }

} // namespace skirmora
