#pragma once

#include <cstdint>

#include "ember/core/Types.h"

namespace ember {

// Draws an indexed triangle mesh. Only the geometry record exists so far;
// the command itself joins the renderer's queue later.
class TrianglesCommand {
public:
    // Geometry handed to the command; the arrays are not owned by it.
    struct Triangles {
        TexturedVertex* verts = nullptr;
        unsigned short* indices = nullptr;
        int32_t vertCount = 0;
        int32_t indexCount = 0;
    };
};

} // namespace ember
