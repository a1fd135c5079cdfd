#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"

namespace ember {

// What a sprite keeps only when it was made from a file or is drawn in nine slices: made on
// first use, so that a plain sprite carries a pointer instead.
struct SpriteColdState {
    ~SpriteColdState() {
        delete[] sliceVertices;
        delete[] sliceIndices;
    }

    std::string fileName;
    int32_t fileType = 0;
    // Kept from the bottom of the image.
    Rect centerRectNormalized{0.f, 0.f, 1.f, 1.f};
    // Only while in nine slices.
    TexturedVertex* sliceVertices = nullptr;
    unsigned short* sliceIndices = nullptr;
};

} // namespace ember
