#pragma once

#include "ember/platform/Configuration.h"
#include "ember/platform/GLExtensions.h"

namespace ember {

// Vertex array objects serve only where the configuration allows them and the driver has them.
inline bool useVertexArrays() {
    return Configuration::getInstance()->supportsVertexArrayObject() && GLExtensions::hasVertexArrays();
}

} // namespace ember
