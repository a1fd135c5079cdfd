#pragma once

#include "ember/editor-support/skeleton/Color.h"
#include "ember/editor-support/skeleton/VertexAttachment.h"

namespace skel {

// A single point with a direction, in its bone's space.
struct PointAttachment : VertexAttachment {
    float x, y, rotation;
    Color color;

    static PointAttachment* create(const char* name);
};

} // namespace skel
