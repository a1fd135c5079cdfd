/*
 * Builds, combines, inverts and takes apart 4x4 matrices stored column by column, with the
 * translation in m[12] to m[14]. The static create functions write into a destination; rotate,
 * scale and translate build such a matrix and multiply it onto this one from the right. Products,
 * transposition and vector transforms are handed to MathUtil, in places with the same array as
 * source and destination. determinant and inverse share the 2x2 determinants gathered by Minors,
 * and decompose uses the determinant to detect mirroring.
 */
#include "ember/core/math/Mat4.h"

#include <cmath>
#include <cstring>

#include "ember/core/math/MathBase.h"
#include "ember/core/math/MathUtil.h"

namespace ember {

const Mat4 Mat4::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          1.0f);

Mat4::Mat4() { *this = IDENTITY; }

Mat4::Mat4(const float* mat) { std::memcpy(m, mat, sizeof(m)); }

void Mat4::setIdentity() { *this = IDENTITY; }

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst) {
    createLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z, dst);
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                        float upY, float upZ, Mat4* dst) {
    const Vec3 eye(eyeX, eyeY, eyeZ);
    Vec3 up(upX, upY, upZ);
    up.normalize();

    Vec3 zaxis;
    // z points from the target back to the eye, so the view looks along negative z. With the eye
    // at (0, 0, 5), the target at the origin and up (0, 1, 0), the axes equal the world axes and
    // d[14] is -5.
    Vec3::subtract(eye, Vec3(targetX, targetY, targetZ), &zaxis);
    zaxis.normalize();

    Vec3 xaxis;
    // up must not be parallel to the view direction: the cross product would be zero and give no x
    // axis.
    Vec3::cross(up, zaxis, &xaxis);
    xaxis.normalize();

    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    float* d = dst->m;
    // The axes fill the rows, not the columns: the view undoes the camera's rotation, and the
    // inverse of a rotation is its transpose.
    d[0] = xaxis.x;
    d[1] = yaxis.x;
    d[2] = zaxis.x;
    d[3] = 0.0f;
    d[4] = xaxis.y;
    d[5] = yaxis.y;
    d[6] = zaxis.y;
    d[7] = 0.0f;
    d[8] = xaxis.z;
    d[9] = yaxis.z;
    d[10] = zaxis.z;
    d[11] = 0.0f;
    d[12] = -Vec3::dot(xaxis, eye);
    d[13] = -Vec3::dot(yaxis, eye);
    d[14] = -Vec3::dot(zaxis, eye);
    d[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst) {
    const float theta = fieldOfView * 0.017453292f * 0.5f;
    // No finite projection at 0 or 180 degrees: the destination keeps what it held.
    if (std::fabs(std::fmod(theta, 1.5707964f)) < kMathFloatSmall) return;

    const float factor = 1.0f / std::tan(theta);
    const float f_n = 1.0f / (zFarPlane - zNearPlane);

    std::memset(dst->m, 0, sizeof(dst->m));
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    // Depth runs from -1 at the near plane to 1 at the far one after division by w, which m[11]
    // makes equal to -z. With planes at 1 and 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1
    // and z = -3 gives 3 / 3.
    dst->m[10] = -(zNearPlane + zFarPlane) * f_n;
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFarPlane * zNearPlane * f_n;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst) {
    std::memset(dst->m, 0, sizeof(dst->m));
    // The bounds of each pair must differ, as their difference is a divisor. left 0 and right 800
    // give a scale of 0.0025 and an offset of -1, so x = 800 lands on 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNearPlane + zFarPlane) / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst) {
    *dst = IDENTITY;
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

void Mat4::createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst) {
    *dst = IDENTITY;
    dst->m[12] = xTranslation;
    dst->m[13] = yTranslation;
    dst->m[14] = zTranslation;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst) {
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    // q must have unit length, as nothing here normalizes it. A quarter turn about z, with z = w =
    // 0.7071, gives zz2 = wz2 = 1, so the first column is (0, 1, 0): x turns into y.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;

    const float xx2 = q.x * x2, yy2 = q.y * y2, zz2 = q.z * z2;
    const float xy2 = q.x * y2, xz2 = q.x * z2, yz2 = q.y * z2;
    const float wx2 = q.w * x2, wy2 = q.w * y2, wz2 = q.w * z2;

    float* d = dst->m;
    d[0] = 1.0f - yy2 - zz2;
    d[1] = xy2 + wz2;
    d[2] = xz2 - wy2;
    d[3] = 0.0f;
    d[4] = xy2 - wz2;
    d[5] = 1.0f - xx2 - zz2;
    d[6] = yz2 + wx2;
    d[7] = 0.0f;
    d[8] = xz2 + wy2;
    d[9] = yz2 - wx2;
    d[10] = 1.0f - xx2 - yy2;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst) {
    float x = axis.x, y = axis.y, z = axis.z;

    float n = x * x + y * y + z * z;
    // The axis is brought to unit length, except one too short to divide by, which is used as it
    // stands. The angle is in radians.
    if (n != 1.0f) {
        n = std::sqrt(n);
        if (n > kMathFloatSmall) {
            n = 1.0f / n;
            x *= n;
            y *= n;
            z *= n;
        }
    }

    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;

    float* d = dst->m;
    d[0] = t * x * x + c;
    d[1] = t * x * y + s * z;
    d[2] = t * x * z - s * y;
    d[3] = 0.0f;
    d[4] = t * x * y - s * z;
    d[5] = t * y * y + c;
    d[6] = t * y * z + s * x;
    d[7] = 0.0f;
    d[8] = t * x * z + s * y;
    d[9] = t * y * z - s * x;
    d[10] = t * z * z + c;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    if (translation) {
        translation->x = m[12];
        translation->y = m[13];
        translation->z = m[14];
    }
    if (!scale && !rotation) return true;

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    const float scaleX = std::sqrt(xaxis.dot(xaxis));
    const float scaleY = std::sqrt(yaxis.dot(yaxis));
    float scaleZ = std::sqrt(zaxis.dot(zaxis));
    // A mirrored basis is reported as a negative z scale.
    if (determinant() < 0.0f) scaleZ = -scaleZ;

    if (scale) {
        scale->x = scaleX;
        scale->y = scaleY;
        scale->z = scaleZ;
    }
    if (!rotation) return true;

    // Axes this short have no usable direction. *scale and *translation are already written when
    // this returns false; *rotation is not.
    if (scaleX < kMathTolerance || scaleY < kMathTolerance || std::fabs(scaleZ) < kMathTolerance) return false;

    xaxis = xaxis * (1.0f / scaleX);
    yaxis = yaxis * (1.0f / scaleY);
    // A negative scaleZ also flips this axis, which turns a mirrored basis into a proper rotation
    // that a quaternion can express.
    zaxis = zaxis * (1.0f / scaleZ);

    // For a rotation this is 4 * w * w. Near zero it is no use as a divisor, so the other branches
    // start from the largest diagonal entry. The identity gives trace 4, s 0.25 and w 1; a half
    // turn about x has the diagonal 1, -1, -1, so trace 0, and the next branch yields x = 1, w =
    // 0.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    if (trace > kMathFloatSmall) {
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

bool Mat4::getRotation(Quaternion* rotation) const { return decompose(nullptr, rotation, nullptr); }

namespace {
// 2x2 determinants over the row pairs 01, 02, 03, 12, 13, 23: a from the first two columns, b from
// the last two. Pairing each a with the b of the other two rows gives the full determinant.
struct Minors {
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14]) {}

    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};
} // namespace

float Mat4::determinant() const { return Minors(m).determinant(); }

bool Mat4::inverse() {
    const Minors k(m);
    const float det = k.determinant();
    // On false the matrix is unchanged. The limit applies to the determinant itself, which shrinks
    // with the cube of a uniform scale: 0.01 gives 0.000001.
    if (std::fabs(det) <= kMathTolerance) return false;

    float adj[16];
    adj[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    adj[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    adj[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    adj[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;
    adj[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    adj[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    adj[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    adj[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;
    adj[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    adj[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    adj[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    adj[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;
    adj[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    adj[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    adj[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    adj[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;

    MathUtil::multiplyMatrix(adj, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const {
    Mat4 mat(*this);
    // The result is dropped: a matrix that inverse turns down comes back as a plain copy. Call
    // inverse directly where that matters.
    mat.inverse();
    return mat;
}

// this is both left operand and destination, so multiplyMatrix has to read its inputs before it
// overwrites them.
void Mat4::multiply(const Mat4& mat) { multiply(*this, mat, this); }

void Mat4::multiply(const Mat4& a, const Mat4& b, Mat4* dst) { MathUtil::multiplyMatrix(a.m, b.m, dst->m); }

void Mat4::rotate(const Quaternion& q) {
    Mat4 r;
    createRotation(q, &r);
    multiply(r);
}

void Mat4::scale(float xScale, float yScale, float zScale) {
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(s);
}

void Mat4::scale(const Vec3& s) { scale(s.x, s.y, s.z); }

void Mat4::translate(float x, float y, float z) {
    Mat4 t;
    createTranslation(x, y, z, &t);
    multiply(t);
}

void Mat4::transpose() { MathUtil::transposeMatrix(m, m); }

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const {
    MathUtil::transformVec4(m, x, y, z, w, &dst->x);
}

void Mat4::transformVector(const Vec3& vector, Vec3* dst) const {
    // w is 0, so a Vec3 is treated as a direction and translation has no effect; a point needs the
    // overload that takes w, with 1.
    transformVector(vector.x, vector.y, vector.z, 0.0f, dst);
}

void Mat4::transformVector(Vec4* vector) const { transformVector(*vector, vector); }

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const { MathUtil::transformVec4(m, &vector.x, &dst->x); }

Mat4 Mat4::operator*(const Mat4& mat) const {
    Mat4 result(*this);
    result.multiply(mat);
    return result;
}

bool Mat4::operator==(const Mat4& mat) const {
    // Exact comparison without tolerance: matrices that differ by rounding alone are unequal, and
    // one holding a NaN is unequal even to itself.
    for (int i = 0; i < 16; ++i)
        if (m[i] != mat.m[i]) return false;
    return true;
}

} // namespace ember
