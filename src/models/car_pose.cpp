// Posing a car between loading and drawing: wheel placement from the race logic's wheel matrices, the
// shadow laid on the road from the wheel contacts and stretched away from up to two lights.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "models/car.h"

namespace vl {

namespace {

bool finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool finite(const DMat4& m) {
    for (double v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 minus(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float len2(V3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
// A zero vector comes back unchanged, which avoids a division by zero.
V3 normalised(V3 a) {
    const float l = std::sqrt(len2(a));
    return l > 0 ? V3{a.x / l, a.y / l, a.z / l} : a;
}

bool wheel_run_on() {
    static const bool on = !switch_is("VL_WHEEL_RUN", "off");
    return on;
}

bool shadow_log_on() {
    static const bool on = switch_set("VL_SHADOW_LOG");
    return on;
}

// The limits are exclusive: 20 gives 0, 40 gives 1. A NaN speed fails both comparisons and gives
// 0.
int run_level(float speed) { return speed > 40 ? 2 : speed > 20 ? 1 : 0; }

}  // namespace

// Moves a wheel sideways to suit the tyre width; height and z stay as loaded. Wheels 0 and 1 use
// the axle values at index 0, wheels 2 and 3 those at index 1.
Vec3 Car::wheel_position(int i) const {
    if (i < 0 || i > 3) return {};
    const Vec3& p = wheel_pos[i];
    const int a = i < 2 ? 0 : 1;
    const float sign = p.x < 0 ? -1.0f : 1.0f;
    // Half of the width that the tyre lacks: tire_width 0.8 gives 0.2 * 2.45 * 0.5 = 0.245, so
    // with wheel_fit 1 and no further offset a wheel at x -0.7 moves out to -0.945.
    const float b = (1.0f - tire_width[a]) * 2.45f * 0.5f;
    Vec3 out = p;
    if (wheel_fit == 1) {
        out.x = p.x + sign * (b + (id_below_149 ? aero_tire_offset[a] : 0.0f));
    } else if (wheel_fit != 0) {
        // Both wheels of an axle start from the distance of wheel 1 or 3, so they end up
        // symmetrical even if their loaded positions differ.
        const float track = std::fabs(wheel_pos[a == 0 ? 1 : 3].x);
        out.x = sign * (track + b + (id_below_149 ? aero_tire_offset[a] - tire_offset_base[a] : 0.0f));
    }
    return out;
}

// Takes four wheel matrices with optional spin angles and speeds. Null or non-finite matrices
// clear wheel_pose_set and both run levels and leave wheel_matrices as they were.
void Car::set_wheel_pose(const Mat4* wheels, const float* spin, const float* speed) {
    // Matrices that are not finite would scatter the wheels across the screen: the loaded positions serve.
    if (wheels)
        for (int u = 0; u < 4; ++u)
            if (!finite(wheels[u].m, 16)) {
                wheels = nullptr;
                break;
            }
    wheel_pose_set = wheels != nullptr;
    if (wheels && speed && wheel_run_on()) {
        run_levels[0] = run_level(speed[0]);
        run_levels[1] = run_level(speed[2]);
    } else {
        run_levels[0] = run_levels[1] = 0;
    }
    if (!wheels) return;
    for (int i = 0; i < 4; ++i) {
        const Vec3 centre = wheel_position(i);
        const bool neg_x = wheel_pos[i].x < 0, neg_z = wheel_pos[i].z < 0;
        int u = 0;
        // The incoming matrices may be in another order than the model's wheels, so they are
        // paired by the signs of x and z: a wheel at x -0.7, z 1.2 takes a matrix with negative x
        // and non-negative z. Matrix 0 serves when none of the others fits.
        for (int k = 3; k >= 1; --k)
            if ((wheels[k].m[12] < 0) == neg_x && (wheels[k].m[14] < 0) == neg_z) {
                u = k;
                break;
            }
        const float angle = spin && std::isfinite(spin[u]) ? spin[u] : 0.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        const float* m = wheels[u].m;
        float* o = wheel_matrices[i].m;
        // Turns the wheel about its own x axis by mixing columns 1 and 2, while column 0, the
        // axle, stays. A quarter turn makes the new column 1 the old column 2.
        for (int r = 0; r < 4; ++r) {
            o[r] = m[r];
            o[4 + r] = c * m[4 + r] + s * m[8 + r];
            o[8 + r] = c * m[8 + r] - s * m[4 + r];
        }
        // Sideways and lengthwise the fitted position counts; only in height is the incoming
        // movement added, so 0.05 on a centre at 0.3 gives 0.35.
        o[12] = centre.x;
        o[13] = m[13] + centre.y;
        o[14] = centre.z;
        o[15] = m[15];
    }
}

// Builds the shadow's axes from the four contacts. The diagonals a and b add up to the direction
// from contacts 2 and 3 towards 0 and 1, and their difference points across the car. When it
// returns false, a frame set earlier is left in place.
bool Car::set_shadow_frame_from_contacts(const Vec3* c, const DMat4& pose, float lift) {
    for (int i = 0; i < 4; ++i)
        if (!finite(c[i])) return false;
    if (!finite(pose) || !std::isfinite(lift)) return false;
    const V3 a = sub(c[0], c[3]), b = sub(c[1], c[2]);
    V3 f = add(a, b);
    if (len2(f) == 0) return false;
    V3 d = minus(a, b);
    V3 n = cross(b, a);
    // The normal has to point up. It lies along f x d, so d is turned with it to keep the axes
    // right-handed.
    if (n.y <= 0) {
        n = {-n.x, -n.y, -n.z};
        d = {-d.x, -d.y, -d.z};
    }
    if (len2(d) == 0) return false;
    f = normalised(f);
    d = normalised(d);
    n = normalised(n);
    DMat4 m;
    m.m[0] = d.x, m.m[1] = d.y, m.m[2] = d.z;
    m.m[4] = n.x, m.m[5] = n.y, m.m[6] = n.z;
    m.m[8] = f.x, m.m[9] = f.y, m.m[10] = f.z;
    // The origin is the pose's position moved against the road normal: a lift of 0.5 lowers it by
    // 0.3.
    const float drop = -0.6f * lift;
    m.m[12] = pose.m[12] + double(n.x * drop);
    m.m[13] = pose.m[13] + double(n.y * drop);
    m.m[14] = pose.m[14] + double(n.z * drop);
    m.m[15] = 1;
    shadow_frame = m;
    contact_centre = {(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4,
                      (c[0].z + c[1].z + c[2].z + c[3].z) / 4};
    shadow_frame_set = contact_centre_set = true;
    return true;
}

// A frame from the contacts takes precedence; until one is set, the pose with a shift of -1.903 in
// y stands in.
DMat4 Car::shadow_frame_for(const DMat4& pose) const {
    if (shadow_frame_set) return shadow_frame;
    DMat4 down = DMat4::identity();
    down.m[13] = -1.903;
    return down * pose;
}

// Brings each light into the shadow frame, works out how far the four outer corners slide away
// from it, sets the density, and rebuilds a piece's vertex buffer when its offsets changed.
void Car::update_shadow(const DMat4& pose) {
    const DMat4 f = shadow_frame_for(pose);
    if (shadow_pieces.empty()) return;
    const double* m = f.m;
    // Inverse of the upper 3x3 part (column-major: element (row i, column j) at m[4j + i]).
    const double a00 = m[0], a10 = m[1], a20 = m[2], a01 = m[4], a11 = m[5], a21 = m[6], a02 = m[8], a12 = m[9],
                 a22 = m[10];
    const double c00 = a11 * a22 - a12 * a21, c01 = a02 * a21 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const double det = a00 * c00 + a10 * c01 + a20 * c02;
    // A flattened frame, such as one from contacts in a straight line with a zero normal, has no
    // inverse; density and buffers then keep their last values.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return;
    const double inv[3][3] = {
        {c00 / det, c01 / det, c02 / det},
        {(a12 * a20 - a10 * a22) / det, (a00 * a22 - a02 * a20) / det, (a02 * a10 - a00 * a12) / det},
        {(a10 * a21 - a11 * a20) / det, (a01 * a20 - a00 * a21) / det, (a00 * a11 - a01 * a10) / det},
    };

    const int count = shadow_light_count < 0 ? 0 : shadow_light_count > 2 ? 2 : shadow_light_count;
    const float y_offset = shadow_points[2].y;
    // Indexed by light and then by vertex tag. Tags 3 to 6 are the movable corners, so entries 0
    // to 2 stay zero.
    float offsets[2][7][2] = {};
    float fade = 1.0f;
    for (int j = 0; j < count; ++j) {
        Vec3 v = shadow_lights[j];
        if (shadow_lights_are_points) v = {float(v.x - m[12]), float(v.y - m[13]), float(v.z - m[14])};
        // The sign is turned so that l runs from the light towards the scene; for a point light,
        // adding the corner then gives the ray from light to corner.
        const double l[3] = {-(inv[0][0] * v.x + inv[0][1] * v.y + inv[0][2] * v.z),
                             -(inv[1][0] * v.x + inv[1][1] * v.y + inv[1][2] * v.z),
                             -(inv[2][0] * v.x + inv[2][1] * v.y + inv[2][2] * v.z)};
        for (int k = 0; k < 4; ++k) {
            const Vec3& corner = shadow_points[3 + k];
            const float h = corner.y + y_offset;
            const float r[3] = {shadow_lights_are_points ? float(corner.x + l[0]) : float(l[0]),
                                shadow_lights_are_points ? float(h + 12 + l[1]) : float(l[1]),
                                shadow_lights_are_points ? float(corner.z + l[2]) : float(l[2])};
            const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            float corner_fade = 0.0f;
            // A light that is not finite casts nothing (its offsets would rebuild the buffers every frame).
            if (std::isfinite(len) && len > 0 && r[1] / len < -0.00001f) {
                const float down = r[1] / len;
                // t is the length along the ray that changes the height by h - 12. With h 2 and a
                // directional ray (3, -4, 0), down is -0.8, t is 12.5 and the corner moves 7.5 in
                // x.
                const float t = (h - 12) / down;
                offsets[j][3 + k][0] = t * r[0] / len;
                offsets[j][3 + k][1] = t * r[2] / len;
                // Low light weakens the shadow: down -0.5 gives 0.75, and from about -0.67 on it
                // is full.
                corner_fade = std::fmin(std::fabs(down) * 1.5f, 1.0f);
            }
            // The weakest corner of any light decides, so one light without a downward ray takes
            // the whole density to 0.
            fade = std::fmin(fade, corner_fade);
        }
    }
    // For point lights a base of 0.6 or more counts as 1: fade 0.75 with base 0.8 gives 0.75, but
    // 0.6 for directional lights. Without lights the density is 0.
    shadow_density = (count > 0 ? fade : 0.0f) * (!shadow_lights_are_points || shadow_base < 0.6f ? shadow_base : 1.0f);

    if (shadow_log_on()) {
        std::fprintf(stderr, "shadow density %.5f (corner fade %.5f, w %.5f)%s\n", shadow_density, fade, shadow_base,
                     shadow_frame_set ? " frame given" : "");
        if (shadow_frame_set && contact_centre_set) {
            const double d[3] = {contact_centre.x - m[12], contact_centre.y - m[13], contact_centre.z - m[14]};
            double p[3];
            for (int axis = 0; axis < 3; ++axis)
                p[axis] = d[0] * m[4 * axis] + d[1] * m[4 * axis + 1] + d[2] * m[4 * axis + 2];
            std::fprintf(stderr, "shadow road part at (%.3f, %.3f, %.3f) in the frame\n", p[0], p[1], p[2]);
        }
        for (int j = 0; j < count; ++j) {
            std::fprintf(stderr, "shadow light %d (%.3f, %.3f, %.3f):", j, shadow_lights[j].x, shadow_lights[j].y,
                         shadow_lights[j].z);
            for (int k = 0; k < 4; ++k) std::fprintf(stderr, " (%.3f, %.3f)", offsets[j][3 + k][0], offsets[j][3 + k][1]);
            std::fprintf(stderr, "\n");
        }
    }

    for (ShadowPiece& piece : shadow_pieces) {
        if (!piece.item) continue;
        for (int j = 0; j < count; ++j) {
            // An unchanged shadow keeps its buffer; a buffer that is no longer valid is made again
            // even with equal offsets.
            const bool alive = piece.valid[j] && gfx::query_buffer_state(piece.buffers[j]) == gfx::State::valid;
            if (alive && std::memcmp(piece.offsets[j], offsets[j], sizeof offsets[j]) == 0) continue;
            // Starts from the unmoved vertices each time, so offsets do not add up over frames.
            std::vector<Vertex> moved = piece.item->skin_vertices;
            const std::vector<uint8_t>& tags = piece.item->bones;
            for (size_t v = 0; v < moved.size() && v < tags.size(); ++v) {
                const uint8_t tag = tags[v];
                if (tag < 3 || tag > 6) continue;
                moved[v].position[0] += offsets[j][tag][0];
                moved[v].position[2] += offsets[j][tag][1];
            }
            gfx::destroy_buffer(piece.buffers[j]);
            // Handle and flag are cleared before the empty check, so a piece without vertices does
            // not keep a destroyed buffer.
            piece.buffers[j] = {};
            piece.valid[j] = false;
            std::memcpy(piece.offsets[j], offsets[j], sizeof offsets[j]);
            if (moved.empty()) continue;
            gfx::BufferDesc desc;
            desc.type = gfx::BufferType::vertex;
            desc.data = {moved.data(), moved.size() * sizeof(Vertex)};
            desc.label = "car shadow";
            piece.buffers[j] = gfx::make_buffer(desc);
            // A failed creation leaves the flag false, so the next update tries again although the
            // offsets are already stored.
            piece.valid[j] = piece.buffers[j].id != 0;
        }
    }
}

}  // namespace vl
