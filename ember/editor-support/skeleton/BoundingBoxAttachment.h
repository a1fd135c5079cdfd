#pragma once

#include "ember/editor-support/skeleton/VertexAttachment.h"

namespace skel {

// A polygon for hit tests, in the slot bone's space (or weighted).
struct BoundingBoxAttachment : VertexAttachment {
    static BoundingBoxAttachment* create(const char* name);
};

} // namespace skel
