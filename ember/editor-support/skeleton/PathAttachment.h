#pragma once

#include "ember/editor-support/skeleton/VertexAttachment.h"

namespace skel {

// Cubic Bezier control points in the order handle, anchor, handle: curve k runs
// through vertices 3k + 1, 3k + 2, 3k + 3 and 3k + 4; a closed path's last curve
// wraps around to vertices 0 and 1.
struct PathAttachment : VertexAttachment {
    int lengthsLength;
    float* lengths; // cumulative length at the end of each curve
    int closed;
    int constantSpeed;

    static PathAttachment* create(const char* name);
};

} // namespace skel
