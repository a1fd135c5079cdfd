#pragma once

namespace ember {

class Ref;
class __String;

// Double dispatch over the engine's data objects; unhandled kinds fall back to visitObject.
class DataVisitor {
public:
    virtual ~DataVisitor() = default;
    virtual void visitObject(const Ref* object) = 0;
    virtual void visit(const __String* value);
};

} // namespace ember
