/*
 * Blends two view matrices or car poses by taking them apart, blending the parts and putting them
 * together again. A view is split into a quaternion, a small residual matrix and the eye; a pose
 * into a quaternion, three axis lengths and a translation. Input that is not close to a rotation
 * is refused before any quaternion is made, since quat_of and rot_of are meaningful only for
 * rotations. The matrices are stored by column: row i of column j is m[4 * j + i], with the
 * translation in m[12] to m[14].
 */
#include "race/interp.h"

#include <algorithm>
#include <cmath>

namespace vl::interp {

namespace {

double det3(const double r[3][3]) {
    return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
           r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// The inverse of r through its cofactors; false for a determinant of magnitude 1e-12 or less.
bool inverse3(const double r[3][3], double out[3][3]) {
    const double d = det3(r);
    // Written as a negated comparison so that a NaN determinant is refused too.
    if (!(std::fabs(d) > 1e-12)) return false;
    out[0][0] = (r[1][1] * r[2][2] - r[1][2] * r[2][1]) / d;
    out[0][1] = (r[0][2] * r[2][1] - r[0][1] * r[2][2]) / d;
    out[0][2] = (r[0][1] * r[1][2] - r[0][2] * r[1][1]) / d;
    out[1][0] = (r[1][2] * r[2][0] - r[1][0] * r[2][2]) / d;
    out[1][1] = (r[0][0] * r[2][2] - r[0][2] * r[2][0]) / d;
    out[1][2] = (r[0][2] * r[1][0] - r[0][0] * r[1][2]) / d;
    out[2][0] = (r[1][0] * r[2][1] - r[1][1] * r[2][0]) / d;
    out[2][1] = (r[0][1] * r[2][0] - r[0][0] * r[2][1]) / d;
    out[2][2] = (r[0][0] * r[1][1] - r[0][1] * r[1][0]) / d;
    return true;
}

// Rows of r are near unit length and near orthogonal, and its determinant is positive and not tiny.
bool near_rotation(const double r[3][3], double tolerance) {
    for (int i = 0; i < 3; ++i) {
        const double len2 = r[i][0] * r[i][0] + r[i][1] * r[i][1] + r[i][2] * r[i][2];
        // NaN fails this test as well, because the comparison inside the negation is false for it.
        if (!(std::fabs(len2 - 1.0) <= tolerance)) return false;
        for (int j = i + 1; j < 3; ++j) {
            const double dot = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
            if (!(std::fabs(dot) <= tolerance)) return false;
        }
    }
    // A mirrored matrix passes the length and dot tests but has a determinant near -1, and no
    // quaternion can represent it.
    const double d = det3(r);
    return d > 0 && std::fabs(d) > 1e-12;
}

void normalise(double q[4]) {
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero quaternion is left as it is instead of being divided by 0.
    if (n > 0)
        for (int i = 0; i < 4; ++i) q[i] /= n;
}

double dot4(const double a[4], const double b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// The normalised linear blend from qa towards qb (turned to the same hemisphere first).
void nlerp(const double qa[4], const double qb_in[4], double t, double q[4]) {
    double qb[4] = {qb_in[0], qb_in[1], qb_in[2], qb_in[3]};
    // q and -q are the same rotation. Blending (1, 0, 0, 0) with (-1, 0, 0, 0) at t = 0.5 unturned
    // would give zero; turned, it gives the common rotation. The turn also picks the shorter way
    // round.
    if (dot4(qa, qb) < 0)
        for (double& v : qb) v = -v;
    for (int i = 0; i < 4; ++i) q[i] = qa[i] + (qb[i] - qa[i]) * t;
    normalise(q);
}

// out must not be a or b, because it is written while both are still being read.
void mul3(const double a[3][3], const double b[3][3], double out[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// Rot(q)^T r: what is left of r once its quaternion's rotation is taken out.
void residual(const double q[4], const double r[3][3], double out[3][3]) {
    // The transpose serves as the inverse because rot_of of a unit quaternion is orthogonal. For
    // an exact rotation the result is the identity; otherwise it holds the slight stretch or skew,
    // and Rot(q) times it gives r back.
    double rq[3][3];
    rot_of(q, rq);
    double rt[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rt[i][j] = rq[j][i];
    mul3(rt, r, out);
}

}  // namespace

void quat_of(const double r[3][3], double q[4]) {
    const double trace = r[0][0] + r[1][1] + r[2][2];
    double& w = q[0];
    double& x = q[1];
    double& y = q[2];
    double& z = q[3];
    // Each branch derives its largest usable component first, so that the others are never divided
    // by a value near 0. A half turn about x has the diagonal 1, -1, -1 and trace -1; the second
    // branch then gives s = 4 and x = 1, where the first would divide by 0.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        w = 0.25 * s;
        x = (r[2][1] - r[1][2]) / s;
        y = (r[0][2] - r[2][0]) / s;
        z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
        w = (r[2][1] - r[1][2]) / s;
        x = 0.25 * s;
        y = (r[0][1] + r[1][0]) / s;
        z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
        w = (r[0][2] - r[2][0]) / s;
        x = (r[0][1] + r[1][0]) / s;
        y = 0.25 * s;
        z = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
        w = (r[1][0] - r[0][1]) / s;
        x = (r[0][2] + r[2][0]) / s;
        y = (r[1][2] + r[2][1]) / s;
        z = 0.25 * s;
    }
    normalise(q);
}

// q must have unit length, or the result is not a rotation. Every term is a product of two
// components, so q and -q give the same matrix.
void rot_of(const double q[4], double r[3][3]) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y - w * z);
    r[0][2] = 2 * (x * z + w * y);
    r[1][0] = 2 * (x * y + w * z);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z - w * x);
    r[2][0] = 2 * (x * z - w * y);
    r[2][1] = 2 * (y * z + w * x);
    r[2][2] = 1 - 2 * (x * x + y * y);
}

bool view_parts(const DMat4& view, double rot[3][3], double* eye) {
    const double* m = view.m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rot[i][j] = m[4 * j + i];
    if (!near_rotation(rot, 0.001)) return false;
    double inv[3][3];
    if (!inverse3(rot, inv)) return false;
    // The true inverse is used and not the transpose, since the rows may be slightly off unit
    // length. With no rotation and a translation of (0, 0, -5) the eye is (0, 0, 5).
    for (int i = 0; i < 3; ++i) eye[i] = -(inv[i][0] * m[12] + inv[i][1] * m[13] + inv[i][2] * m[14]);
    return true;
}

bool blend_view(const DMat4& a, const DMat4& b, double t, DMat4& out, double* angle, double* distance) {
    double ra[3][3], rb[3][3], ea[3], eb[3];
    if (!view_parts(a, ra, ea) || !view_parts(b, rb, eb)) return false;
    double qa[4], qb[4];
    quat_of(ra, qa);
    quat_of(rb, qb);
    // The absolute value ignores the sign ambiguity of quaternions, and the cap at 1.0 keeps
    // rounding from pushing acos out of its domain. Views a quarter turn apart have a dot product
    // near 0.7071, giving about 1.571.
    if (angle) *angle = 2.0 * std::acos(std::min(std::fabs(dot4(qa, qb)), 1.0));
    if (distance) *distance = std::sqrt((ea[0] - eb[0]) * (ea[0] - eb[0]) + (ea[1] - eb[1]) * (ea[1] - eb[1]) +
                                        (ea[2] - eb[2]) * (ea[2] - eb[2]));
    if (dot4(qa, qb) < 0)
        for (double& v : qb) v = -v;
    double q[4];
    nlerp(qa, qb, t, q);
    double da[3][3], db[3][3], mix[3][3], rq[3][3], r[3][3];
    // Taken against each end's own quaternion, so that at t = 0 the product below is ra again and
    // at t = 1 it is rb. Turning the sign of qb does not alter its residual.
    residual(qa, ra, da);
    residual(qb, rb, db);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mix[i][j] = da[i][j] + (db[i][j] - da[i][j]) * t;
    rot_of(q, rq);
    mul3(rq, mix, r);
    double e[3];
    // The eye is blended, not the translation column, which mixes eye and rotation: a camera
    // turning on the spot would otherwise drift between the two ends.
    for (int i = 0; i < 3; ++i) e[i] = ea[i] + (eb[i] - ea[i]) * t;
    out = DMat4::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[4 * j + i] = r[i][j];
        // Rebuilds the translation as -R * eye, the reverse of what view_parts solves.
        out.m[12 + i] = -(r[i][0] * e[0] + r[i][1] * e[1] + r[i][2] * e[2]);
    }
    return true;
}

bool blend_view_on(const DMat4& a, const DMat4& b, const Mat4& car_a, const Mat4& car_b, const Mat4& car_t,
                   double t, DMat4& out, double* angle, double* distance) {
    double ct[3][3], inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ct[i][j] = car_t.m[4 * j + i];
    // Checked before blending, so a singular car_t leaves out, angle and distance untouched.
    if (!inverse3(ct, inv)) return false;
    DMat4 m;
    // A view times a pose leads from the car's own space to the camera. For a camera fixed to the
    // car both products are equal, so the blend stands still and the picture follows car_t. Angle
    // and distance are then measured relative to the car. A scaled car pose is refused by the
    // rotation test.
    if (!blend_view(a * car_a, b * car_b, t, m, angle, distance)) return false;
    DMat4 car_inv = DMat4::identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) car_inv.m[4 * j + i] = inv[i][j];
        // The inverse of a rotation block with a translation: the inverted block, and minus that
        // block times the translation.
        car_inv.m[12 + i] = -(inv[i][0] * car_t.m[12] + inv[i][1] * car_t.m[13] + inv[i][2] * car_t.m[14]);
    }
    out = m * car_inv;
    return true;
}

Mat4 blend_pose(const Mat4& a, const Mat4& b, float t) {
    double ra[3][3], rb[3][3], la[3], lb[3];
    auto split = [](const Mat4& p, double r[3][3], double len[3]) {
        for (int j = 0; j < 3; ++j) {
            const double x = p.m[4 * j], y = p.m[4 * j + 1], z = p.m[4 * j + 2];
            len[j] = std::sqrt(x * x + y * y + z * z);
            // A collapsed axis has no direction to divide out, so the pose counts as not
            // blendable.
            if (!(len[j] > 1e-9)) return false;
            r[0][j] = x / len[j];
            r[1][j] = y / len[j];
            r[2][j] = z / len[j];
        }
        return near_rotation(r, 0.01);
    };
    if (!split(a, ra, la) || !split(b, rb, lb)) return a;
    double qa[4], qb[4], q[4], r[3][3];
    quat_of(ra, qa);
    quat_of(rb, qb);
    nlerp(qa, qb, t, q);
    rot_of(q, r);
    // Starting from a copy supplies the bottom row, which the loops below do not write.
    Mat4 out = a;
    for (int j = 0; j < 3; ++j) {
        // Lengths are blended apart from the directions, so an axis of length 1 going to 2 has
        // 1.25 at t = 0.25 and does not shrink while it turns.
        const double len = la[j] + (lb[j] - la[j]) * double(t);
        for (int i = 0; i < 3; ++i) out.m[4 * j + i] = float(r[i][j] * len);
    }
    for (int i = 12; i < 15; ++i) out.m[i] = float(double(a.m[i]) + (double(b.m[i]) - double(a.m[i])) * double(t));
    return out;
}

}  // namespace vl::interp
