#pragma once

#include <cstdint>

namespace ember {

// GL names mean something only in the context that made them, and a new context numbers its
// objects from 1 again. A holder marks its names when it makes them; once the director has ended
// (its context goes with it) the mark has passed, and the holder forgets its names without
// calling GL on them: the old objects went with their context, and the same numbers may now
// name the new context's objects. A holder used again makes what it needs anew.
class GLContextGeneration {
public:
    // The names are being made in the context that is current.
    void markCurrent() { _value = s_current; }
    bool isCurrent() const { return _value == s_current; }

    // The context goes: every mark made until now has passed.
    static void advance();

private:
    static uint32_t s_current;
    uint32_t _value = 0;
};

} // namespace ember
