/*
 * Turns a track's recorded frames into a car's state at a frame number or fractional time, and
 * holds the small tables for HUD slots and traffic cars. The range first..last must be up to date
 * before a lookup, through finish for a whole track or extend while frames still arrive. scene_at
 * blends two neighbouring frames with slerp_pose and relative_to, and falls back to lookup when it
 * cannot. A lookup without a usable range gives the shared empty frame.
 */
#include "drive/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/switches.h"

namespace vl {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

ReplaySwitches read_switches() {
    ReplaySwitches s;
    s.actor_shift = !switch_is("VL_EES_ACTOR_SHIFT", "off");
    s.traffic_16b = switch_is("VL_TRAFFIC_SHOWN", "16b");
    s.traffic_log = switch_set("VL_TRAFFIC_LOG");
    s.cam_offset = !switch_is("VL_EES_CAM_OFFSET", "off");
    if (switch_set("VL_ROAD_AT")) {
        s.road_at_set = true;
        s.road_at = env_text("VL_ROAD_AT");
    }
    return s;
}

// Filled on first use. A reread assigns into this same object, so references already handed out by
// replay_switches see the new values.
ReplaySwitches& switches() {
    static ReplaySwitches s = read_switches();
    return s;
}

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};

// Expects a pure rotation in the upper 3x3. The branches take the root for a component that is
// well away from zero, because the others are divided by it. A half turn about x (m0 = 1, m5 = m10
// = -1) has trace -1, so the second branch gives x = 1 and w = 0, where the first would take the
// root of zero and divide by it.
Quat quat_of(const Mat4& a) {
    const double m0 = a.m[0], m1 = a.m[1], m2 = a.m[2], m4 = a.m[4], m5 = a.m[5], m6 = a.m[6], m8 = a.m[8],
                 m9 = a.m[9], m10 = a.m[10];
    const double trace = m0 + m5 + m10;
    Quat q;
    if (trace > 0) {
        q.w = std::sqrt(trace + 1.0) / 2.0;
        const double s = 1.0 / (4.0 * q.w);
        q.x = (m6 - m9) * s;
        q.y = (m8 - m2) * s;
        q.z = (m1 - m4) * s;
    } else if (m0 > m5 && m0 > m10) {
        q.x = std::sqrt(1.0 + m0 - m5 - m10) / 2.0;
        const double s = 1.0 / (4.0 * q.x);
        q.w = (m6 - m9) * s;
        q.y = (m4 + m1) * s;
        q.z = (m8 + m2) * s;
    } else if (m5 > m10) {
        q.y = std::sqrt(1.0 + m5 - m0 - m10) / 2.0;
        const double s = 1.0 / (4.0 * q.y);
        q.w = (m8 - m2) * s;
        q.x = (m4 + m1) * s;
        q.z = (m9 + m6) * s;
    } else {
        q.z = std::sqrt(1.0 + m10 - m0 - m5) / 2.0;
        const double s = 1.0 / (4.0 * q.z);
        q.w = (m1 - m4) * s;
        q.x = (m8 + m2) * s;
        q.y = (m9 + m6) * s;
    }
    return q;
}

}  // namespace

const ReplaySwitches& replay_switches() { return switches(); }
void reread_replay_switches() { switches() = read_switches(); }

const ReplayFrame& empty_replay_frame() {
    static const ReplayFrame empty;
    return empty;
}

// The transpose stands in for the inverse only while p's rotation is orthonormal; a scaled p would
// give a wrong result. mat_mul(p, result) gives m back.
Mat4 relative_to(const Mat4& p, const Mat4& m) {
    // Rigid inverse: rotation transposed, translation minus the transposed rotation times the translation.
    Mat4 inv = Mat4::identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inv.m[4 * j + i] = p.m[4 * i + j];
    for (int i = 0; i < 3; ++i)
        inv.m[12 + i] = -(p.m[4 * i] * p.m[12] + p.m[4 * i + 1] * p.m[13] + p.m[4 * i + 2] * p.m[14]);
    return mat_mul(inv, m);
}

Mat4 slerp_pose(const Mat4& a, const Mat4& b, double t) {
    const Quat qa = quat_of(a);
    Quat qb = quat_of(b);
    double d = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
    // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
    if (d < 0) {
        qb = {-qb.x, -qb.y, -qb.z, -qb.w};
        d = -d;
    }
    double wa = 1.0 - t, wb = t;
    // For nearly equal rotations sin(theta) approaches zero, so the plain linear weights stay.
    // This also keeps a dot product rounded just above 1 away from the square root.
    if (d < 0.99999) {
        const double theta = std::atan2(std::sqrt(1.0 - d * d), d);
        const double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    const double x = wa * qa.x + wb * qb.x, y = wa * qa.y + wb * qb.y, z = wa * qa.z + wb * qb.z,
                 w = wa * qa.w + wb * qb.w;
    Mat4 r = a;
    r.m[0] = static_cast<float>(1.0 - 2.0 * (y * y + z * z));
    r.m[1] = static_cast<float>(2.0 * (x * y + z * w));
    r.m[2] = static_cast<float>(2.0 * (x * z - y * w));
    r.m[4] = static_cast<float>(2.0 * (x * y - z * w));
    r.m[5] = static_cast<float>(1.0 - 2.0 * (x * x + z * z));
    r.m[6] = static_cast<float>(2.0 * (y * z + x * w));
    r.m[8] = static_cast<float>(2.0 * (x * z + y * w));
    r.m[9] = static_cast<float>(2.0 * (y * z - x * w));
    r.m[10] = static_cast<float>(1.0 - 2.0 * (x * x + y * y));
    for (int i = 12; i < 15; ++i) r.m[i] = static_cast<float>(a.m[i] + (double{b.m[i]} - a.m[i]) * t);
    return r;
}

// ---- Tracks ----

const ReplayFrame& ReplayTrack::lookup(int frame) const {
    const int count = static_cast<int>(std::min<size_t>(frames.size(), INT32_MAX));
    // Covers a track that never held the car and a first that lies beyond the present frames.
    if (first < 0 || first >= count) return empty_replay_frame();
    const int hi = std::min(std::max(last, first), count - 1);
    const int g = frame < first ? first : (frame > hi ? hi : frame);
    // Gaps inside the range repeat the last good frame: with first 3 and frames 6 and 7 without
    // the car, a request for 7 returns frame 5.
    for (int i = g; i > first; --i)
        if (frames[i].has_car & 1) return frames[i];
    return frames[first];
}

Vec3 ReplayTrack::position(int frame) const {
    const Mat4& p = at(frame);
    return {p.m[12], p.m[13], p.m[14]};
}

ReplayFrame ReplayTrack::scene_at(double t) const {
    // A time that is no frame number at all stands for frame 0; far times are clamped to the int range.
    const double fl = std::isfinite(t) ? std::floor(std::clamp(t, -2147483648.0, 2147483647.0)) : 0.0;
    const int i = static_cast<int>(fl);
    const float f = std::isfinite(t) ? static_cast<float>(t - fl) : 0.0f;
    const size_t n = frames.size();
    // Blending needs a real fraction and two usable neighbours. Whole times, negative times and
    // the last frame go to lookup, which clamps. The sum is done in size_t because i can be the
    // largest int.
    if (i < 0 || !(f > 0) || static_cast<size_t>(i) + 1 >= n || frames[i].has_car != 1 ||
        !(frames[i + 1].has_car & 1))
        return lookup(i);
    const ReplayFrame& A = frames[i];
    const ReplayFrame& B = frames[i + 1];
    ReplayFrame r = A;
    r.pose = slerp_pose(A.pose, B.pose, f);
    for (int k = 0; k < 4; ++k) {
        // Wheels are blended as full poses, body times wheel, and then made relative to the
        // blended body again, so that the wheel and body motions stay consistent.
        const Mat4 blended = slerp_pose(mat_mul(A.pose, A.wheels[k]), mat_mul(B.pose, B.wheels[k]), f);
        r.wheels[k] = relative_to(r.pose, blended);
        const float a = A.spin[k], b = B.spin[k];
        // A step from a negative to a positive angle is taken as running down through -pi. From
        // -3.0 to 3.0, d is about -0.283; at f = 0.75 the sum is about -3.212, which the wrap
        // below turns into 3.071.
        const float d = (a < 0 && b > 0) ? b - a - kTwoPi : b - a;
        float s = a + d * f;
        if (s > kPi) s -= kTwoPi;
        if (s < -kPi) s += kTwoPi;
        r.spin[k] = s;
        r.extra[k] = A.extra[k] + (B.extra[k] - A.extra[k]) * f;
    }
    r.speed = r.extra[0];
    return r;
}

void ReplayTrack::finish() {
    first = last = -1;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].has_car == 1) {
            if (first < 0) first = static_cast<int32_t>(i);
            last = static_cast<int32_t>(i);
        }
}

void ReplayTrack::extend(int frame) {
    const int64_t n = std::min<int64_t>(int64_t{frame} + 1, static_cast<int64_t>(frames.size()));
    // Going back must forget the old range, since last could lie beyond the requested frame.
    if (n < scanned) {
        first = last = -1;
        scanned = 0;
    }
    // With scanned at 100 and frame 100 this looks at frames 92 to 100, so a frame whose has_car
    // became 1 after its first look still counts. The range only widens here, hence the test
    // against first as well as last.
    for (int64_t i = std::max<int64_t>(0, int64_t{scanned} - 8); i < n; ++i)
        if (frames[i].has_car == 1) {
            if (first < 0 || i < first) first = static_cast<int32_t>(i);
            if (i > last) last = static_cast<int32_t>(i);
        }
    scanned = static_cast<int32_t>(std::max<int64_t>(n, 0));
}

// ---- Small tables ----

int hud_slot_of(int kind) {
    for (int s = 0; s < kHudSlots; ++s)
        if (kHudKind[s] == kind) return s;
    return -1;
}

bool replay_kind_kept(int kind) {
    return kind == 1 || kind == 3 || (kind >= 10 && kind <= 15) || (kind >= 17 && kind <= 20) || kind == 22 ||
           (kind >= 24 && kind <= 31) || (kind >= 35 && kind <= 37) || (kind >= 39 && kind <= 41);
}

std::string traffic_model_of(int type) {
    switch (type) {
        case 141: return "OTH_RC2";
        case 142: return "OTH_NZE121";
        case 143: return "OTH_V55WO";
        case 145: return "OTH_KDH201V";
        case 146: return "OTH_TRUCK";
        default: return {};
    }
}

// Each model has a band of twelve slots, filled in call order from the caller's counters, which
// this advances.
int traffic_disp_index(int type, int32_t c[5]) {
    switch (type) {
        case 142: return c[0]++;
        case 141: return 12 + c[1]++;
        case 146: return 24 + c[2]++;
        case 143: return 36 + c[3]++;
        case 145: return 48 + c[4]++;
        case 144: {
            // Returns the second of the two slots taken: after one type-145 car in slot 48, c[4]
            // is 1, so this car gets 50 and the next type-145 car gets 51.
            const int slot = 49 + c[4];
            c[4] += 2;  // a type-144 car takes two slots of the last band
            return slot;
        }
        default: return -1;
    }
}

// Reverses the bands of traffic_disp_index, except that type 144 comes back as 145: slot 50 / 12
// is 4. That gives such a car a model, as traffic_model_of has none for 144.
int traffic_disp_type(int slot) {
    static const int kType[5] = {142, 141, 146, 143, 145};
    return slot >= 0 && slot <= 59 ? kType[slot / 12] : 0;
}

// ---- Replay ----

Replay::Replay() : tracks(4) {}

const ReplayTrack& Replay::player_track() const {
    static const ReplayTrack empty;
    // A player index outside the tracks gives an empty track, whose lookups end at the shared
    // empty frame.
    return player >= 0 && static_cast<size_t>(player) < tracks.size() ? tracks[player] : empty;
}

}  // namespace vl
