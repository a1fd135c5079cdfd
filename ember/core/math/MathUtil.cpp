/*
 * Implements the matrix and vector arithmetic on bare float arrays, with no state and no checks on
 * pointers or sizes. Matrices are 16 floats with the column stride of 4, and the caller guarantees
 * that the arrays are long enough.
 */
#include "ember/core/math/MathUtil.h"

namespace ember {

// Every kernel forms its whole result locally before storing, so dst may alias an input.

void MathUtil::multiplyMatrix(const float* m, float scalar, float* dst) {
    float r[16];
    for (int i = 0; i < 16; ++i) r[i] = m[i] * scalar;
    for (int i = 0; i < 16; ++i) dst[i] = r[i];
}

// Computes m1 * m2, so applied to a column vector the product acts as m2 first and m1 second.
void MathUtil::multiplyMatrix(const float* m1, const float* m2, float* dst) {
    float r[16];
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Column c of the result is m1 applied to column c of m2; r[4], for instance, is row 0
            // of m1 times m2[4..7].
            r[c * 4 + row] = m1[row] * m2[c * 4] + m1[4 + row] * m2[c * 4 + 1] + m1[8 + row] * m2[c * 4 + 2] +
                             m1[12 + row] * m2[c * 4 + 3];
        }
    }
    for (int i = 0; i < 16; ++i) dst[i] = r[i];
}

void MathUtil::transposeMatrix(const float* m, float* dst) {
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r[row * 4 + c] = m[c * 4 + row];
    for (int i = 0; i < 16; ++i) dst[i] = r[i];
}

// Writes three floats and leaves the bottom row out, so dst may be a three-float vector and no
// perspective divide takes place.
void MathUtil::transformVec4(const float* m, float x, float y, float z, float w, float* dst) {
    float r0 = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    float r1 = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    float r2 = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    dst[0] = r0;
    dst[1] = r1;
    dst[2] = r2;
}

void MathUtil::transformVec4(const float* m, const float* v, float* dst) {
    float x = v[0], y = v[1], z = v[2], w = v[3];
    float r[4];
    for (int row = 0; row < 4; ++row) r[row] = x * m[row] + y * m[4 + row] + z * m[8 + row] + w * m[12 + row];
    for (int i = 0; i < 4; ++i) dst[i] = r[i];
}

// Right-handed order: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the inputs flips the sign.
void MathUtil::crossVec3(const float* v1, const float* v2, float* dst) {
    float x = v1[1] * v2[2] - v1[2] * v2[1];
    float y = v1[2] * v2[0] - v1[0] * v2[2];
    float z = v1[0] * v2[1] - v1[1] * v2[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

} // namespace ember
