/*
 * Builds text objects, plain or printf-style, and compares, clones and visits them.
 * createWithFormat and clone both go through create, which autoreleases the object, so a caller
 * who wants to keep the result must retain it.
 */
#include "ember/core/EMString.h"

#include "ember/core/DataVisitor.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace ember {

__String::__String(const std::string& text) : _string(text) {}

__String::~__String() { _string.clear(); }

__String* __String::create(const std::string& text) {
    auto* result = new (std::nothrow) __String(text);
    if (result) result->autorelease();
    return result;
}

__String* __String::createWithFormat(const char* format, ...) {
    __String* result = create("");
    if (!result) return nullptr;
    va_list arguments;
    va_start(arguments, format);
    // If the buffer cannot be allocated, the text stays empty and the object is still returned.
    result->initWithFormatAndValist(format, arguments);
    va_end(arguments);
    return result;
}

bool __String::initWithFormatAndValist(const char* format, va_list arguments) {
    auto* buffer = static_cast<char*>(std::malloc(kMaxFormatLength));
    if (!buffer) return false;
    // Longer output is cut to 102399 characters plus the terminator, which does not count as an
    // error.
    int written = std::vsnprintf(buffer, kMaxFormatLength, format, arguments);
    // An encoding error leaves the buffer unspecified: give an empty text then.
    _string = written < 0 ? std::string() : std::string(buffer);
    std::free(buffer);
    return true;
}

bool __String::isEqual(const Ref* other) const {
    // A null pointer or an object of another kind casts to null and compares unequal.
    auto* text = dynamic_cast<const __String*>(other);
    return text && text->_string == _string;
}

void __String::acceptVisitor(DataVisitor& visitor) const { visitor.visit(this); }

__String* __String::clone() const { return create(_string); }

} // namespace ember
