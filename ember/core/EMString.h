/*
 * Declares a text object that is shared by reference count and duplicated through Clonable; the
 * static create functions hand it out autoreleased.
 */
#pragma once

#include "ember/core/Clonable.h"
#include "ember/core/Ref.h"

#include <cstdarg>
#include <string>

namespace ember {

class DataVisitor;

// Reference-counted text, mostly built printf-style by the game.
class __String : public Ref, public Clonable {
public:
    // Longest formatted text, terminator included.
    static constexpr size_t kMaxFormatLength = 1024 * 100;

    explicit __String(const std::string& text = std::string());
    ~__String() override;

    static __String* create(const std::string& text);
    // The attribute makes the compiler check the arguments against `format`; a static function has
    // no hidden `this`, so counting starts at 1.
    static __String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    bool initWithFormatAndValist(const char* format, va_list arguments);

    // The pointer holds until the text is replaced or the object dies.
    const char* getCString() const { return _string.c_str(); }
    const std::string& getString() const { return _string; }
    size_t length() const { return _string.length(); }

    virtual bool isEqual(const Ref* other) const;
    virtual void acceptVisitor(DataVisitor& visitor) const;
    __String* clone() const override;

private:
    std::string _string;
};

} // namespace ember
