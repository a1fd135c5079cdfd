#pragma once

#include <cstring>

#include "ember/core/math/Mat4.h"

namespace ember {
namespace plane {

// What most of a 2D scene's matrices are: no depth, no perspective.
inline bool isAffine(const float* m) {
    return m[2] == 0.f && m[3] == 0.f && m[6] == 0.f && m[7] == 0.f && m[8] == 0.f && m[9] == 0.f && m[10] == 1.f &&
           m[11] == 0.f && m[14] == 0.f && m[15] == 1.f;
}

// A column of a matrix as one 16-byte value. Columns are loaded and stored whole: stored float
// by float, a column loaded whole right after waits for the stores to drain.
using Column = float __attribute__((vector_size(16)));

inline Column loadColumn(const float* m) {
    Column c;
    std::memcpy(&c, m, sizeof c);
    return c;
}

inline void storeColumn(float* m, Column c) { std::memcpy(m, &c, sizeof c); }

// parent * (a, b, c, d, tx, ty) for a parent in the plane: the local matrix's first column is
// (a, b), its second (c, d) and its translation (tx, ty).
inline void compose(const Mat4& parent, float a, float b, float c, float d, float tx, float ty, Mat4* out) {
    const float* p = parent.m;
    const Column x = loadColumn(p), y = loadColumn(p + 4);
    const Column depth = loadColumn(p + 8), origin = loadColumn(p + 12);
    float* r = out->m;
    storeColumn(r, x * a + y * b);
    storeColumn(r + 4, x * c + y * d);
    storeColumn(r + 8, depth);
    storeColumn(r + 12, x * tx + y * ty + origin);
}

} // namespace plane
} // namespace ember
