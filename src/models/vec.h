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

// The same layout in doubles, for view and projection products.
struct DMat4 {
    double m[16] = {};
    static DMat4 identity() {
        DMat4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
};

}  // namespace vl
