// Blending of view matrices and car poses between two logic steps, for pictures shown between them: a
// rotation blended through quaternions (normalised linear blend) with the small non-rigid remainder of
// each end carried along, so that t = 0 and t = 1 give back the two inputs exactly. Pure computation.
#pragma once

#include "base/vec.h"

namespace vl::interp {

// Splits a world-to-camera matrix into its rotation rows (rot[i] = row i of the upper-left block) and the
// eye position -R^-1 (m12, m13, m14). False when a row's squared length is more than 0.001 from 1, two
// rows have a dot product above 0.001 in magnitude, or the determinant is not positive or not above 1e-12.
bool view_parts(const DMat4& view, double rot[3][3], double* eye);

// The view between a and b at t. `angle` (radians between the two rotations) and `distance` (between the
// two eyes) are written when given. False when either matrix is not a rigid view.
bool blend_view(const DMat4& a, const DMat4& b, double t, DMat4& out, double* angle = nullptr,
                double* distance = nullptr);

// The same blend made in a car's frame of reference: the views taken relative to car_a and car_b, blended,
// and put back into the world through car_t (the car's blended pose). False when car_t's rotation block is
// singular or the blend fails.
bool blend_view_on(const DMat4& a, const DMat4& b, const Mat4& car_a, const Mat4& car_b, const Mat4& car_t,
                   double t, DMat4& out, double* angle = nullptr, double* distance = nullptr);

// The pose between a and b at t, for matrices whose first three columns are the (possibly scaled) axes:
// the rotation blended through quaternions, each axis length and the translation linearly. The bottom
// row is a's. A pose that is not near a rotation after its axis lengths are divided out gives a unchanged.
Mat4 blend_pose(const Mat4& a, const Mat4& b, float t);

// A unit quaternion (w, x, y, z) of a rotation matrix r[row][col] by the trace method, and back.
void quat_of(const double r[3][3], double q[4]);
void rot_of(const double q[4], double r[3][3]);

}  // namespace vl::interp
