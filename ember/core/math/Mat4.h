/*
 * Declares the 4x4 float matrix shared by the maths code, a plain block of 16 floats that is
 * copied by value. Static factories hand a new matrix back through a dst pointer, non-const
 * members work on the object itself, and const members return results by value or through
 * pointers. Products, rotations and vector transforms all depend on the one column-major layout,
 * so code that touches m directly has to index it the same way.
 */
#pragma once

#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"

namespace ember {

// Column-major: m[c*4 + r] is row r, column c; translation in m[12..14].
class Mat4 {
public:
    // The row-by-row constructor shows the layout: its second argument, m12 (row 0, column 1),
    // lands in m[4], and its fourth, m14, in m[12].
    float m[16];

    Mat4();
    // Arguments row by row; stored column-major.
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                   float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44} {}
    explicit Mat4(const float* mat);
    Mat4(const Mat4& copy) = default;
    Mat4& operator=(const Mat4& copy) = default;

    void set(const Mat4& mat) { *this = mat; }
    void setIdentity();

    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                             float upY, float upZ, Mat4* dst);
    // fieldOfView in degrees.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                            float zFarPlane, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createRotation(const Quaternion& q, Mat4* dst);
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);

    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    // Quaternion::createFromRotationMatrix forwards here and drops the bool, so code that must
    // know the outcome calls this directly.
    bool getRotation(Quaternion* rotation) const;
    float determinant() const;
    // Works on the object and reports a bool, whereas getInversed is const and returns a matrix
    // with no status.
    bool inverse();
    Mat4 getInversed() const;

    void multiply(const Mat4& mat);
    static void multiply(const Mat4& a, const Mat4& b, Mat4* dst);
    void rotate(const Quaternion& q);
    void scale(float xScale, float yScale, float zScale);
    void scale(const Vec3& s);
    void translate(float x, float y, float z);
    void transpose();

    // The result has no room for a fourth component. With w = 1 a point picks up the translation
    // in m[12..14]; with w = 0 a direction does not.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(const Vec3& vector, Vec3* dst) const;
    void transformVector(Vec4* vector) const;
    void transformVector(const Vec4& vector, Vec4* dst) const;

    Mat4 operator*(const Mat4& mat) const;
    Mat4& operator*=(const Mat4& mat) {
        multiply(mat);
        return *this;
    }
    bool operator==(const Mat4& mat) const;
    bool operator!=(const Mat4& mat) const { return !(*this == mat); }

    static const Mat4 IDENTITY;
};

} // namespace ember
