// Positions and matrices of the world: plain values shared by everything that places things in the world.
#pragma once

namespace vl {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// 4x4 floats in column order (element 4j + i is row i of column j); translation in elements 12 to 14.
struct Mat4 {
    float m[16] = {};
    static Mat4 identity() {
        Mat4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
};

// The column-major product a * b in float.
inline Mat4 mat_mul(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[4 * k + i] * b.m[4 * j + k];
            r.m[4 * j + i] = s;
        }
    return r;
}

// The same layout in doubles, for view and projection products.
struct DMat4 {
    double m[16] = {};
    static DMat4 identity() {
        DMat4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    // Column-major products in double precision (a float operand is widened first).
    DMat4 operator*(const Mat4& b) const {
        DMat4 r;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += m[4 * k + i] * double(b.m[4 * j + k]);
                r.m[4 * j + i] = s;
            }
        return r;
    }
    DMat4 operator*(const DMat4& b) const {
        DMat4 r;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += m[4 * k + i] * b.m[4 * j + k];
                r.m[4 * j + i] = s;
            }
        return r;
    }
};

}  // namespace vl
