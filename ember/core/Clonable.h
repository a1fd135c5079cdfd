#pragma once

namespace ember {

class Ref;

// Objects that can make a copy of themselves; the copy is autoreleased.
class Clonable {
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

} // namespace ember
