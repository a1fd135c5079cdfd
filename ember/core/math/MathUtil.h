#pragma once

namespace ember {

// Kernels on raw column-major arrays; dst may alias any input.
class MathUtil {
public:
    static void multiplyMatrix(const float* m, float scalar, float* dst);
    static void multiplyMatrix(const float* m1, const float* m2, float* dst);
    static void transposeMatrix(const float* m, float* dst);
    static void transformVec4(const float* m, float x, float y, float z, float w, float* dst);
    static void transformVec4(const float* m, const float* v, float* dst);
    static void crossVec3(const float* v1, const float* v2, float* dst);
};

} // namespace ember
