#pragma once

#include <string>
#include <vector>

#include "ember/core/ObjectFactory.h"

namespace ember {

// The 28 reader classes a layout file may lead to; the layout loader registers every one of
// them with each class factory it meets. Seven live in libraries above the loader (the
// armature node reader, the five 3D readers, the 3D particle reader): the loader names them
// here, and the library that owns each gives it its create function when the library is
// linked in (at its static initialisation, or by its register function).
class LayoutReaderTable {
public:
    // Fills the slot of one of the seven readers from above. A name the table does not leave
    // open, a null function or a second, different function is refused with a log line.
    static bool provide(const std::string& name, ObjectFactory::Instance create);

    // Registers every reader whose create function is known with the current class factory,
    // in the table's order, and returns the names no linked library has provided.
    static std::vector<std::string> registerAll();

    // All 28 names, in the order they are registered.
    static std::vector<std::string> names();
};

} // namespace ember
